// Emptying a container whose children may be handling the click that caused it.
#ifndef MORVANE_APP_UI_WIDGETS_COMMON_CONTAINER_CHILDREN_H_
#define MORVANE_APP_UI_WIDGETS_COMMON_CONTAINER_CHILDREN_H_

#include <gtkmm.h>

#include <functional>
#include <utility>

namespace morvane {

// A scrolled area's fading scroll indicators run timers that GTK leaves behind when the area is
// taken off the screen while they show; they then act on the freed area. Areas about to be released
// drop the indicators first, which stops their timers.
inline void dropScrollIndicators(GtkWidget* widget) {
  if (GTK_IS_SCROLLED_WINDOW(widget)) {
    gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(widget), FALSE);
  }
  if (GTK_IS_CONTAINER(widget)) {
    gtk_container_forall(
        GTK_CONTAINER(widget), [](GtkWidget* inner, gpointer) { dropScrollIndicators(inner); },
        nullptr);
  }
}

// The accessibility bridge queues what was just shown (a child added, a stack's page switched to)
// and lists it on its next idle turn. When a widget is destroyed the bridge stops watching its
// object and drops it from its list, but keeps the id it gave it; a widget it had listed, shown
// again and destroyed before that idle turn, is then listed anew under the old id, without the
// watch that would drop it once freed, and an assistive tool reading the list (a screen reader, an
// on-screen keyboard) touches freed memory some seconds later, when the object goes. The widget
// tests catch the relisting itself (tests/ui/support/accessibility_reader.h).
//
// A stack shows its next page when the shown one goes, and a screen's member widgets go one by
// one: taken apart, a stack would show (and the bridge queue) page after page as each is freed.
// With every page hidden first, the last shown one hidden last, a stack being taken apart shows
// none.
inline void hideStackPages(GtkWidget* widget) {
  if (GTK_IS_STACK(widget)) {
    GtkWidget* shown = gtk_stack_get_visible_child(GTK_STACK(widget));
    gtk_container_foreach(
        GTK_CONTAINER(widget),
        [](GtkWidget* page, gpointer shown) {
          if (page != shown) gtk_widget_hide(page);
        },
        shown);
    if (shown != nullptr) gtk_widget_hide(shown);
  }
  if (GTK_IS_CONTAINER(widget)) {
    gtk_container_forall(
        GTK_CONTAINER(widget), [](GtkWidget* inner, gpointer) { hideStackPages(inner); }, nullptr);
  }
}

// Readies `widget`, just taken off the screen, to be freed: its scroll indicators and stacks are
// stilled.
inline void readyForRelease(Gtk::Widget& widget) {
  dropScrollIndicators(widget.gobj());
  hideStackPages(widget.gobj());
}

// Runs `release` (freeing widgets taken off the screen, readied by readyForRelease) once every
// idle task already due has run, the bridge's among them.
inline void releaseAfterIdleWork(std::function<void()> release) {
  Glib::signal_idle().connect_once(std::move(release), Glib::PRIORITY_LOW);
}

// Removes every child; each is released on a later turn of the loop, so a child whose own signal
// handler led here is still alive when that handler returns.
inline void removeChildLater(Gtk::Container& container, Gtk::Widget& child) {
  readyForRelease(child);
  child.reference();
  container.remove(child);
  Gtk::Widget* held = &child;
  releaseAfterIdleWork([held] { held->unreference(); });
}

inline void removeChildrenLater(Gtk::Container& container) {
  for (Gtk::Widget* child : container.get_children()) removeChildLater(container, *child);
}

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_COMMON_CONTAINER_CHILDREN_H_

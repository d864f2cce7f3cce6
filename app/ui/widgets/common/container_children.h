// Emptying a container whose children may be handling the click that caused it.
#ifndef MORVANE_APP_UI_WIDGETS_COMMON_CONTAINER_CHILDREN_H_
#define MORVANE_APP_UI_WIDGETS_COMMON_CONTAINER_CHILDREN_H_

#include <gtkmm.h>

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

// Removes every child; each is released on the next turn of the loop, so a child whose own signal
// handler led here is still alive when that handler returns.
inline void removeChildLater(Gtk::Container& container, Gtk::Widget& child) {
  dropScrollIndicators(child.gobj());
  child.reference();
  container.remove(child);
  Gtk::Widget* held = &child;
  Glib::signal_idle().connect_once([held] { held->unreference(); });
}

inline void removeChildrenLater(Gtk::Container& container) {
  for (Gtk::Widget* child : container.get_children()) removeChildLater(container, *child);
}

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_COMMON_CONTAINER_CHILDREN_H_

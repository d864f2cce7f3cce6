#include "app/ui/widgets/common/taps_keep_scroll.h"

namespace morvane {
namespace {

// Whether the event being handled now is a key's: the focus moved by Tab or an arrow.
bool keyEventNow() {
  GdkEvent* event = gtk_get_current_event();
  if (event == nullptr) return false;
  const GdkEventType type = event->type;
  gdk_event_free(event);
  return type == GDK_KEY_PRESS || type == GDK_KEY_RELEASE;
}

// The widget holding the keyboard focus at or below `widget`.
Gtk::Widget& deepestFocus(Gtk::Widget& widget) {
  Gtk::Widget* focused = &widget;
  while (auto* container = dynamic_cast<Gtk::Container*>(focused)) {
    Gtk::Widget* next = container->get_focus_child();
    if (next == nullptr) break;
    focused = next;
  }
  return *focused;
}

}  // namespace

void tapsKeepScroll(Gtk::ScrolledWindow& scroll) {
  auto* viewport = dynamic_cast<Gtk::Viewport*>(scroll.get_child());
  if (viewport == nullptr) return;
  // The area's own following, which cannot tell a tap from a key, gives way to the one below.
  gtk_container_set_focus_hadjustment(GTK_CONTAINER(viewport->gobj()), nullptr);
  gtk_container_set_focus_vadjustment(GTK_CONTAINER(viewport->gobj()), nullptr);
  viewport->signal_set_focus_child().connect([&scroll](Gtk::Widget* child) {
    if (child == nullptr || !keyEventNow()) return;
    Gtk::Widget& focused = deepestFocus(*child);
    int x = 0, y = 0;
    if (!focused.translate_coordinates(*child, 0, 0, x, y)) return;
    const Gtk::Allocation placed = child->get_allocation();
    x += placed.get_x();
    y += placed.get_y();
    const Gtk::Allocation size = focused.get_allocation();
    scroll.get_hadjustment()->clamp_page(x, x + size.get_width());
    scroll.get_vadjustment()->clamp_page(y, y + size.get_height());
  });
}

}  // namespace morvane

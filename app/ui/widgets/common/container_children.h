// Emptying a container whose children may be handling the click that caused it.
#ifndef MORVANE_APP_UI_WIDGETS_COMMON_CONTAINER_CHILDREN_H_
#define MORVANE_APP_UI_WIDGETS_COMMON_CONTAINER_CHILDREN_H_

#include <gtkmm.h>

namespace morvane {

// Removes every child; each is released on the next turn of the loop, so a child whose own signal
// handler led here is still alive when that handler returns.
inline void removeChildLater(Gtk::Container& container, Gtk::Widget& child) {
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

// Switching a style class on or off as a state changes (selected, muted, error).
#ifndef MORVANE_APP_UI_WIDGETS_COMMON_STYLE_CLASS_H_
#define MORVANE_APP_UI_WIDGETS_COMMON_STYLE_CLASS_H_

#include <gtkmm.h>

namespace morvane {

inline void setStyleClass(Gtk::Widget& widget, const Glib::ustring& name, bool on) {
  auto style = widget.get_style_context();
  if (on) {
    style->add_class(name);
  } else {
    style->remove_class(name);
  }
}

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_COMMON_STYLE_CLASS_H_

// Every interactive widget carries a stable name (for widget tests) and an accessible name (for
// tests and assistive tools that go through the accessibility bus, which does not see names).
#ifndef MORVANE_APP_UI_WIDGETS_COMMON_WIDGET_NAMES_H_
#define MORVANE_APP_UI_WIDGETS_COMMON_WIDGET_NAMES_H_

#include <gtkmm.h>

namespace morvane {

inline void nameWidget(Gtk::Widget& widget, const Glib::ustring& name,
                       const Glib::ustring& accessibleName) {
  widget.set_name(name);
  if (auto accessible = widget.get_accessible()) accessible->set_name(accessibleName);
}

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_COMMON_WIDGET_NAMES_H_

// A text field for a quantity typed on the decimal keypad: only the digits 0-9 and "." go in,
// whether typed, pasted or set; anything else leaves the field as it was.
#ifndef MORVANE_APP_UI_WIDGETS_COMMON_DECIMAL_ENTRY_H_
#define MORVANE_APP_UI_WIDGETS_COMMON_DECIMAL_ENTRY_H_

#include <gtkmm.h>

namespace morvane {

void acceptDecimalTextOnly(Gtk::Entry& entry);

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_COMMON_DECIMAL_ENTRY_H_

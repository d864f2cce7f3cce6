// A quantity field that takes only what a decimal number is typed with: the digits and ".".
#ifndef MORVANE_APP_UI_WIDGETS_COMMON_DECIMAL_ENTRY_H_
#define MORVANE_APP_UI_WIDGETS_COMMON_DECIMAL_ENTRY_H_

#include <gtkmm.h>

namespace morvane {

// Refuses any insertion (typed or pasted) holding another character, and asks for a number pad.
void acceptDecimalOnly(Gtk::Entry& entry);

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_COMMON_DECIMAL_ENTRY_H_

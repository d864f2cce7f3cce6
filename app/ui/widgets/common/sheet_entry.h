// One entry of a bottom sheet's list: an icon and a label on a flat button that closes the sheet
// with its result.
#ifndef MORVANE_APP_UI_WIDGETS_COMMON_SHEET_ENTRY_H_
#define MORVANE_APP_UI_WIDGETS_COMMON_SHEET_ENTRY_H_

#include <gtkmm.h>

#include <string>

namespace morvane {

// Appends the entry to `into`; the button is named `name`.
Gtk::Button& addSheetEntry(Gtk::Box& into, const std::string& name, const std::string& icon,
                           const std::string& label, const std::string& result);

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_COMMON_SHEET_ENTRY_H_

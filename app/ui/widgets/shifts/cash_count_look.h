// The looks of the cash counting panels and screens: the note table, the keypad, the mode
// buttons, the amber hint and notice. Installed once for the screen, on top of the app theme.
#ifndef MORVANE_APP_UI_WIDGETS_SHIFTS_CASH_COUNT_LOOK_H_
#define MORVANE_APP_UI_WIDGETS_SHIFTS_CASH_COUNT_LOOK_H_

#include <gtkmm.h>

#include <string>

namespace morvane {

class CashCountLook {
 public:
  static void install(Gtk::Widget& widget);
  static std::string css();
  // The text scale the user chose for the desktop (1 by default): the font resolution over 96 dpi.
  static double textScale();
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_SHIFTS_CASH_COUNT_LOOK_H_

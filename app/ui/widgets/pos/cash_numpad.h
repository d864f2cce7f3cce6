// The keypad on which the cashier types the cash handed over. It keeps no text of its own: each
// key goes to its owner, which appends, removes and reads the amount.
#ifndef MORVANE_APP_UI_WIDGETS_POS_CASH_NUMPAD_H_
#define MORVANE_APP_UI_WIDGETS_POS_CASH_NUMPAD_H_

#include <gtkmm.h>

#include <functional>
#include <string>

namespace morvane {

class CashNumpad : public Gtk::Grid {
 public:
  // Keys are named "cash-key-<text>" ("0"-"9", "00", "000", "."), "cash-key-backspace" and
  // "cash-key-clear".
  CashNumpad(std::function<void(const std::string&)> onKey, std::function<void()> onBackspace,
             std::function<void()> onClear);

 private:
  Gtk::Button& key(const std::string& label, const std::string& name, int column, int row,
                   int width);

  std::function<void(const std::string&)> onKey_;
  std::function<void()> onBackspace_;
  std::function<void()> onClear_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_POS_CASH_NUMPAD_H_

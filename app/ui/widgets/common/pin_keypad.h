// The digit keypad of every PIN entry. It knows nothing of a PIN: the screen using it keeps the
// digits, decides when a PIN is complete and hides the keypad while a check runs.
#ifndef MORVANE_APP_UI_WIDGETS_COMMON_PIN_KEYPAD_H_
#define MORVANE_APP_UI_WIDGETS_COMMON_PIN_KEYPAD_H_

#include <gtkmm.h>

#include <functional>
#include <string>

namespace morvane {

class PinKeypad : public Gtk::Grid {
 public:
  static constexpr int kWidth = 300;
  static constexpr int kKeyHeight = 60;
  static constexpr int kSpacing = 12;

  // Keys are named "pin-key-0" to "pin-key-9", "pin-key-clear" and "pin-key-backspace".
  PinKeypad(std::function<void(const std::string& digit)> onDigit,
            std::function<void()> onBackspace, std::function<void()> onClear);

 private:
  Gtk::Button& addKey(int row, int column, const Glib::ustring& name,
                      const Glib::ustring& accessibleName, const char* extraClass);

  std::function<void(const std::string&)> onDigit_;
  std::function<void()> onBackspace_;
  std::function<void()> onClear_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_COMMON_PIN_KEYPAD_H_

// A manager's PIN typed on the shared keypad: four dots, the keypad and a line for a refusal. It
// keeps the digits and runs the one manager check (ManagerAuthorizer); its owner decides when to
// check (a button, or the fourth digit) and what an accepted PIN leads to.
#ifndef MORVANE_APP_UI_WIDGETS_AUTH_MANAGER_PIN_ENTRY_H_
#define MORVANE_APP_UI_WIDGETS_AUTH_MANAGER_PIN_ENTRY_H_

#include <gtkmm.h>

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "app/core/task.h"
#include "app/ui/widgets/common/alive_guard.h"
#include "app/ui/widgets/common/pin_keypad.h"

namespace morvane {

class ManagerAuthorizer;

class ManagerPinEntry : public Gtk::Box {
 public:
  static constexpr int kPinLength = 4;

  // `onChange` runs after every change of the digits or of the checking state; `onAccepted` with
  // the PIN once a check accepts it. The error line is named "manager-pin-error".
  ManagerPinEntry(std::shared_ptr<ManagerAuthorizer> authorizer, std::function<void()> onChange,
                  std::function<void(const std::string& pin)> onAccepted);

  const std::string& digits() const { return digits_; }
  bool complete() const { return static_cast<int>(digits_.size()) == kPinLength; }
  bool checking() const { return checking_; }
  Glib::ustring error() const { return error_.get_text(); }

  // Checks the four digits (nothing while incomplete or while a check runs). The answer empties
  // the digits: a refused PIN shows why, an accepted one is handed to `onAccepted`. Nothing is
  // checked again until a person types four digits anew.
  void authorize();
  // No digits and no error line.
  void reset();

 private:
  void digit(const std::string& d);
  void changed();
  void setError(const std::string& text);
  static Task<void> check(ManagerPinEntry* self, AliveGuard guard, std::string pin);

  std::shared_ptr<ManagerAuthorizer> authorizer_;
  std::function<void()> onChange_;
  std::function<void(const std::string&)> onAccepted_;
  AliveGuard guard_;
  std::string digits_;
  bool checking_ = false;

  Gtk::Box dots_{Gtk::ORIENTATION_HORIZONTAL, 16};
  std::array<Gtk::Box, kPinLength> dot_;
  PinKeypad keypad_;
  Gtk::Label error_;
};

// The manager PIN dialog ("manager-pin-dialog", with "manager-pin-cancel"): `prompt` above the
// entry; true once a manager's PIN was accepted, false on Cancel. It checks the PIN itself when
// the fourth digit is typed; wrong PINs count towards the manager lock.
Task<bool> askManagerPin(Gtk::Widget& anchor, std::shared_ptr<ManagerAuthorizer> authorizer,
                         std::string prompt);

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_AUTH_MANAGER_PIN_ENTRY_H_

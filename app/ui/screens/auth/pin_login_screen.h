// Route "/login": staff sign in with a four-digit PIN. The fourth digit starts the attempt (online
// first, then against the cached users); the redirect leaves for the dashboard once signed in.
// Two side doors: "Server" edits the server address, "Switch Device" wipes the enrolment.
#ifndef MORVANE_APP_UI_SCREENS_AUTH_PIN_LOGIN_SCREEN_H_
#define MORVANE_APP_UI_SCREENS_AUTH_PIN_LOGIN_SCREEN_H_

#include <gtkmm.h>

#include <array>
#include <string>

#include "app/core/state_notifier.h"
#include "app/core/task.h"
#include "app/ui/router/screen_context.h"
#include "app/ui/widgets/common/pin_keypad.h"

namespace morvane {

class PinLoginScreen : public Gtk::Box {
 public:
  static constexpr int kPinLength = 4;
  static constexpr int kColumnWidth = 400;

  explicit PinLoginScreen(ScreenContext context);

  const std::string& pin() const { return pin_; }

 private:
  Gtk::Widget& buildRegistration();
  Gtk::Widget& buildDots();
  Gtk::Widget& buildError();
  Gtk::Widget& buildDoors();
  Gtk::Widget& buildServerHost();
  void onDigit(const std::string& digit);
  void onBackspace();
  void onClear();
  void showPin();
  void showRegistration();
  void showAuth();

  Task<void> onPinComplete(std::string pin);
  // Whether this terminal holds a registration: its server door and reset need a manager.
  bool enrolled() const;
  Task<void> editServerUrl();
  Task<void> reactivateDevice();

  ScreenContext context_;
  std::string pin_;
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL, 16};
  Gtk::Spinner registrationLoading_;
  Gtk::Label businessName_;
  Gtk::Label deviceName_;
  Gtk::Box dots_{Gtk::ORIENTATION_HORIZONTAL, 16};
  std::array<Gtk::Box, kPinLength> dot_;
  Gtk::Label error_;
  Gtk::Spinner loading_;
  Gtk::Label serverHost_;
  PinKeypad keypad_;
  Gtk::Box doors_{Gtk::ORIENTATION_HORIZONTAL, 24};
  Gtk::Button server_{"Server"};
  Gtk::Button switchDevice_{"Switch Device"};
  Subscription authSubscription_;
  Subscription registrationSubscription_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_SCREENS_AUTH_PIN_LOGIN_SCREEN_H_

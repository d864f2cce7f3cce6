// Route "/activate": enrols this terminal with an activation code from the business's
// administrator, then moves on to the PIN sign-in.
#ifndef MORVANE_APP_UI_SCREENS_AUTH_DEVICE_ACTIVATION_SCREEN_H_
#define MORVANE_APP_UI_SCREENS_AUTH_DEVICE_ACTIVATION_SCREEN_H_

#include <gtkmm.h>

#include <optional>
#include <string>

#include "app/core/task.h"
#include "app/ui/router/screen_context.h"

namespace morvane {

// Edits of the activation code come out in upper case, the selection kept.
class UpperCaseTextFormatter {
 public:
  struct Value {
    std::string text;
    int selectionStart = 0;
    int selectionEnd = 0;
  };
  Value formatEditUpdate(const Value& oldValue, const Value& newValue) const;
};

class DeviceActivationScreen : public Gtk::Box {
 public:
  static constexpr int kColumnWidth = 420;
  static constexpr int kMaxCodeLength = 14;

  explicit DeviceActivationScreen(ScreenContext context);

 private:
  void buildCodeField();
  void buildDeviceNameField();
  void buildError();
  void buildActivateButton();
  void onCodeChanged();
  void refresh();
  Task<void> activate();

  ScreenContext context_;
  bool busy_ = false;
  std::optional<std::string> error_;
  bool formatting_ = false;
  std::string previousCode_;
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL, 16};
  Gtk::Entry code_;
  Gtk::Entry deviceName_;
  Gtk::Box errorBox_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Label errorText_;
  Gtk::Button activate_;
  Gtk::Stack activateContent_;
  Gtk::Spinner busySpinner_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_SCREENS_AUTH_DEVICE_ACTIVATION_SCREEN_H_

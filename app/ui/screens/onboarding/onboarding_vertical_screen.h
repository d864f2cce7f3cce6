// Route "/onboarding/vertical": the kind of business being set up.
#ifndef MORVANE_APP_UI_SCREENS_ONBOARDING_ONBOARDING_VERTICAL_SCREEN_H_
#define MORVANE_APP_UI_SCREENS_ONBOARDING_ONBOARDING_VERTICAL_SCREEN_H_

#include <gtkmm.h>

#include <string>
#include <vector>

#include "app/ui/router/screen_context.h"

namespace morvane {

// One choice of the page: the vertical key, its label and its icon character.
struct VerticalOption {
  std::string key;
  std::string label;
  std::string icon;
};

class OnboardingVerticalScreen : public Gtk::Box {
 public:
  // In the order shown; each card is named "vertical-option-<key>".
  static const std::vector<VerticalOption>& options();

  explicit OnboardingVerticalScreen(ScreenContext context);

 private:
  ScreenContext context_;
  Gtk::Box body_{Gtk::ORIENTATION_VERTICAL, 10};
  Gtk::Button useCode_{"Use an activation code instead"};
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_SCREENS_ONBOARDING_ONBOARDING_VERTICAL_SCREEN_H_

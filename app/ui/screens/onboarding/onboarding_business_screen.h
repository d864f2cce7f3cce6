// Route "/onboarding/business": the business's name and the owner's name.
#ifndef MORVANE_APP_UI_SCREENS_ONBOARDING_ONBOARDING_BUSINESS_SCREEN_H_
#define MORVANE_APP_UI_SCREENS_ONBOARDING_ONBOARDING_BUSINESS_SCREEN_H_

#include <gtkmm.h>

#include <string>

#include "app/ui/router/screen_context.h"

namespace morvane {

// Carries the vertical through unchanged while the two names are typed; nothing is stored
// elsewhere until continueToAccount() hands all three to the account route. canContinue() is the
// one rule behind both the button's state and the navigation, so change it there.
class OnboardingBusinessScreen : public Gtk::Box {
 public:
  OnboardingBusinessScreen(ScreenContext context, std::string vertical);

  const std::string& vertical() const { return vertical_; }

 private:
  bool canContinue() const;
  void refresh();
  void continueToAccount();

  ScreenContext context_;
  std::string vertical_;
  Gtk::Box body_{Gtk::ORIENTATION_VERTICAL, 12};
  Gtk::Entry businessName_;
  Gtk::Entry yourName_;
  Gtk::Button continue_{"Continue"};
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_SCREENS_ONBOARDING_ONBOARDING_BUSINESS_SCREEN_H_

// Route "/onboarding": the first page of a terminal that is not enrolled. A new business starts
// the sign-up; an existing one goes to the activation screen.
#ifndef MORVANE_APP_UI_SCREENS_ONBOARDING_ONBOARDING_WELCOME_SCREEN_H_
#define MORVANE_APP_UI_SCREENS_ONBOARDING_ONBOARDING_WELCOME_SCREEN_H_

#include <gtkmm.h>

#include "app/ui/router/screen_context.h"

namespace morvane {

class OnboardingWelcomeScreen : public Gtk::Box {
 public:
  explicit OnboardingWelcomeScreen(ScreenContext context);

 private:
  ScreenContext context_;
  Gtk::Box body_{Gtk::ORIENTATION_VERTICAL, 12};
  Gtk::Button start_{"Get Started Free"};
  Gtk::Button haveCode_{"I already have an activation code"};
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_SCREENS_ONBOARDING_ONBOARDING_WELCOME_SCREEN_H_

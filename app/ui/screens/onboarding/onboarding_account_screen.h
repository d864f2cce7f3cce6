// Route "/onboarding/account": the owner's e-mail, password and till PIN; "Create My Business"
// signs the business up, enrols this terminal and signs the owner in.
#ifndef MORVANE_APP_UI_SCREENS_ONBOARDING_ONBOARDING_ACCOUNT_SCREEN_H_
#define MORVANE_APP_UI_SCREENS_ONBOARDING_ONBOARDING_ACCOUNT_SCREEN_H_

#include <gtkmm.h>

#include <chrono>
#include <optional>
#include <string>

#include "app/core/clock.h"
#include "app/core/state_notifier.h"
#include "app/core/task.h"
#include "app/services/auth/signup_service.h"
#include "app/ui/router/screen_context.h"

namespace morvane {

class OnboardingScaffold;

class OnboardingAccountScreen : public Gtk::Box {
 public:
  static constexpr std::chrono::milliseconds kDoneDelay{1200};

  OnboardingAccountScreen(ScreenContext context, std::string vertical, std::string businessName,
                          std::string yourName);

  // The rules of the form: an at sign in the trimmed e-mail, at least 6 characters of password
  // (untrimmed), exactly four ASCII digits of PIN.
  static bool canSubmit(const std::string& email, const std::string& password,
                        const std::string& pin);
  const std::optional<SignupResult>& result() const { return result_; }

 private:
  void buildEmail();
  void buildPassword();
  void buildPin();
  void buildSubmit();
  void buildDone();
  void refresh();
  Task<void> submit();

  ScreenContext context_;
  std::string vertical_;
  std::string businessName_;
  std::string yourName_;
  bool passwordHidden_ = true;
  std::optional<std::string> pageError_;
  bool submitting_ = false;
  std::optional<SignupResult> result_;

  OnboardingScaffold* scaffold_ = nullptr;
  Gtk::Stack body_;
  Gtk::Box form_{Gtk::ORIENTATION_VERTICAL, 12};
  Gtk::Entry email_;
  Gtk::Box passwordRow_{Gtk::ORIENTATION_HORIZONTAL, 6};
  Gtk::Entry password_;
  Gtk::Button showPassword_;
  Gtk::Entry pin_;
  Gtk::Label error_;
  Gtk::Button create_{"Create My Business"};
  Gtk::Spinner busy_;
  Gtk::Box done_{Gtk::ORIENTATION_VERTICAL, 10};
  Gtk::Label welcome_;
  Gtk::Label doneBusiness_;
  Subscription signupSubscription_;
  Timer toDashboard_;  // stops with the screen, which the sign-in usually replaces first
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_SCREENS_ONBOARDING_ONBOARDING_ACCOUNT_SCREEN_H_

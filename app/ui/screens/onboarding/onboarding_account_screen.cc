/*
 * Collects the owner's e-mail, password and till PIN, registers the business through the notifier
 * read from signupProvider, then swaps the form for a short welcome before going to the dashboard.
 * The constructor builds both views into one stack and ends with refresh(), which works out the
 * widgets' state from the entries, the provider's state and the page's own flags. Edits, provider
 * changes and submit() lead back to refresh(), so a new condition on the button or the error text
 * belongs there. submit() is a coroutine and may resume after the screen has gone.
 */
#include "app/ui/screens/onboarding/onboarding_account_screen.h"

#include <glib.h>

#include <algorithm>

#include "app/providers/auth/signup_provider.h"
#include "app/providers/platform/clock_provider.h"
#include "app/ui/screens/auth/sign_in_look.h"
#include "app/ui/screens/onboarding/onboarding_scaffold.h"
#include "app/ui/widgets/common/alive_guard.h"
#include "app/ui/widgets/common/press_settle.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/utils/text.h"

namespace morvane {

// Takes the raw entry texts, so that refresh() can gate the button and submit() can gate itself by
// the same rules. The PIN is not trimmed here: " 123" has size 4 but fails on the space.
bool OnboardingAccountScreen::canSubmit(const std::string& email, const std::string& password,
                                        const std::string& pin) {
  // size() counts bytes and the range test accepts ASCII only, so digits of other scripts, which
  // take several bytes each, are refused.
  const bool digits = pin.size() == 4 && std::all_of(pin.begin(), pin.end(),
                                                     [](char c) { return c >= '0' && c <= '9'; });
  // Counts characters rather than bytes: "ééé" is 6 bytes in UTF-8 but 3 characters, so it is too
  // short. The -1 makes the count run to the terminating NUL.
  return trimmedText(email).find('@') != std::string::npos &&
         g_utf8_strlen(password.c_str(), -1) >= 6 && digits;
}

OnboardingAccountScreen::OnboardingAccountScreen(ScreenContext context, std::string vertical,
                                                 std::string businessName, std::string yourName)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      context_(context),
      vertical_(std::move(vertical)),
      businessName_(std::move(businessName)),
      yourName_(std::move(yourName)) {
  set_name("onboarding-account-screen");
  buildEmail();
  buildPassword();
  buildPin();
  for (auto* entry : {&email_, &password_, &pin_}) {
    entry->signal_changed().connect([this] { refresh(); });
  }
  buildSubmit();
  buildDone();
  body_.add(form_, "form");
  body_.add(done_, "done");
  // The pointer is kept because submit() reframes this same scaffold for the done view.
  scaffold_ = Gtk::make_managed<OnboardingScaffold>(
      context, 4, "Create your account",
      Glib::ustring("This is the owner sign-in. You can add staff later."), true, body_);
  pack_start(*scaffold_, Gtk::PACK_EXPAND_WIDGET);
  show_all_children();
  // A Gtk::Stack switches only to a child that is itself visible, so this has to follow
  // show_all_children().
  body_.set_visible_child("form");

  signupSubscription_ =
      context_.container.read(signupProvider)->listen([this](const SignupState&) { refresh(); });
  // Must come after show_all_children(), which also shows the error label and the spinner; this
  // hides whichever the current state does not call for.
  refresh();
}

void OnboardingAccountScreen::buildEmail() {
  form_.pack_start(*SignInLook::fieldLabel("Email"), Gtk::PACK_SHRINK);
  nameWidget(email_, "email-entry", "Email");
  email_.set_placeholder_text("owner@example.com");
  email_.set_input_purpose(Gtk::INPUT_PURPOSE_EMAIL);
  email_.set_input_hints(Gtk::INPUT_HINT_NO_SPELLCHECK);
  form_.pack_start(email_, Gtk::PACK_SHRINK);
}

void OnboardingAccountScreen::buildPassword() {
  form_.pack_start(*SignInLook::fieldLabel("Password"), Gtk::PACK_SHRINK);
  nameWidget(password_, "password-entry", "Password");
  password_.set_placeholder_text("At least 6 characters");
  password_.set_input_purpose(Gtk::INPUT_PURPOSE_PASSWORD);
  password_.set_visibility(false);
  nameWidget(showPassword_, "password-visibility-button", "Show password");
  showPassword_.get_style_context()->add_class("icon");
  // Only the flag flips here; refresh() applies it to both the entry and the icon, which keeps the
  // two in step.
  showPassword_.signal_clicked().connect([this] {
    passwordHidden_ = !passwordHidden_;
    refresh();
  });
  passwordRow_.pack_start(password_, Gtk::PACK_EXPAND_WIDGET);
  passwordRow_.pack_start(showPassword_, Gtk::PACK_SHRINK);
  form_.pack_start(passwordRow_, Gtk::PACK_SHRINK);
}

void OnboardingAccountScreen::buildPin() {
  form_.pack_start(*SignInLook::fieldLabel("Till PIN"), Gtk::PACK_SHRINK);
  nameWidget(pin_, "pin-entry", "Till PIN");
  pin_.set_placeholder_text("4 digits — use this at login");
  pin_.set_input_purpose(Gtk::INPUT_PURPOSE_PIN);
  pin_.set_visibility(false);
  // Limits the length only. "12a4" still fits and is turned down by canSubmit().
  pin_.set_max_length(4);
  // Enter does not pass through the button, so its insensitive state gives no protection here;
  // submit() repeats the checks itself.
  pin_.signal_activate().connect([this] { spawn(submit(), "sign-up"); });
  form_.pack_start(pin_, Gtk::PACK_SHRINK);
}

void OnboardingAccountScreen::buildSubmit() {
  error_.set_name("account-error");
  error_.get_style_context()->add_class("signin-error-text");
  error_.set_line_wrap(true);
  error_.set_justify(Gtk::JUSTIFY_CENTER);
  form_.pack_start(error_, Gtk::PACK_SHRINK);

  nameWidget(create_, "create-business-button", "Create My Business");
  PressSettle::kind(create_, PressKind::Commits);
  create_.get_style_context()->add_class("filled");
  create_.signal_clicked().connect([this] { spawn(submit(), "sign-up"); });
  busy_.set_name("account-busy");
  busy_.set_size_request(28, 28);
  form_.pack_start(create_, Gtk::PACK_SHRINK);
  form_.pack_start(busy_, Gtk::PACK_SHRINK);
  form_.pack_start(
      *SignInLook::text("account-plan-note",
                        "Free plan includes 1 device and 1 business. No card required.",
                        "body-small"),
      Gtk::PACK_SHRINK);
}

// The welcome and business labels stay blank until submit() fills them from a successful result.
void OnboardingAccountScreen::buildDone() {
  auto* check = Gtk::make_managed<Gtk::Label>("✓");
  check->get_style_context()->add_class("signin-done-check");
  welcome_.set_name("done-welcome");
  welcome_.get_style_context()->add_class("title-large");
  doneBusiness_.set_name("done-business-name");
  doneBusiness_.get_style_context()->add_class("body-large");
  done_.pack_start(*check, Gtk::PACK_SHRINK);
  done_.pack_start(welcome_, Gtk::PACK_SHRINK);
  done_.pack_start(doneBusiness_, Gtk::PACK_SHRINK);
  done_.pack_start(*SignInLook::text("done-plan", "Free plan · 1 device", "body-medium"),
                   Gtk::PACK_SHRINK);
  done_.set_name("account-done");
}

void OnboardingAccountScreen::refresh() {
  const SignupState& signup = context_.container.read(signupProvider)->state();
  password_.set_visibility(!passwordHidden_);
  // The icon shows what a press will do: reveal while the password is hidden, conceal while it is
  // shown.
  showPassword_.set_image_from_icon_name(
      passwordHidden_ ? "view-reveal-symbolic" : "view-conceal-symbolic", Gtk::ICON_SIZE_BUTTON);
  // The page's own error wins over the provider's, so a stale pageError_ would mask a newer
  // provider error. That is why submit() resets it first.
  const std::optional<std::string> error = pageError_ ? pageError_ : signup.error;
  error_.set_text(error.value_or(""));
  error_.set_visible(error.has_value());
  // The button and the spinner take turns: exactly one of them is visible, depending on isLoading.
  create_.set_visible(!signup.isLoading);
  busy_.set_visible(signup.isLoading);
  if (signup.isLoading) {
    busy_.start();
  } else {
    busy_.stop();
  }
  // submitting_ covers the stretches when the provider is not loading but a submit is still under
  // way or has already succeeded.
  create_.set_sensitive(canSubmit(email_.get_text(), password_.get_text(), pin_.get_text()) &&
                        !signup.isLoading && !submitting_);
}

// Runs one sign-up at a time. submitting_ is set before the first suspension and cleared only on
// failure, so after a success neither the button nor Enter can register the business again while
// the done view is showing.
Task<void> OnboardingAccountScreen::submit() {
  if (submitting_ || !canSubmit(email_.get_text(), password_.get_text(), pin_.get_text())) {
    co_return;
  }
  AliveGuard alive(*this);
  // get_toplevel() returns a widget that is not a window when the screen is not inside one; the
  // cast then gives null and the step is skipped.
  if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) window->unset_focus();
  submitting_ = true;
  pageError_.reset();
  refresh();
  ProviderContainer& container = context_.container;
  auto notifier = container.read(signupProvider);
  notifier->clearError();
  // The entries are read before the coroutine suspends. The e-mail is trimmed, as in canSubmit(),
  // but the password goes out exactly as typed, since spaces in it count.
  Task<std::optional<SignupResult>> signup = notifier->registerBusiness(
      businessName_, trimmedText(email_.get_text()), password_.get_text(),
      trimmedText(pin_.get_text()), vertical_, yourName_);
  std::optional<SignupResult> result = co_await std::move(signup);
  // The screen may have been destroyed during the wait. No member may be touched before this
  // check; the locals used up to here live in the coroutine's own frame.
  if (!alive.alive()) co_return;
  if (!result) {
    submitting_ = false;
    // Copies the notifier's message, which may be empty; then no error is shown, but the form
    // becomes usable again.
    pageError_ = notifier->state().error;
    refresh();
    co_return;
  }
  result_ = result;
  welcome_.set_text("Welcome, " + (yourName_.empty() ? std::string("business owner") : yourName_));
  doneBusiness_.set_text(result->businessName);
  body_.set_visible_child("done");
  // Step 4 keeps all four segments filled, nullopt hides the subtitle, and false swaps the back
  // arrow for its spacer, so the finished form cannot be reached by the arrow.
  scaffold_->reframe(4, "You're all set!", std::nullopt, false);
  std::shared_ptr<Clock> clock = container.read(clockProvider);
  toDashboard_ = Timer::once(*clock, kDoneDelay, [this] { context_.router.go("/dashboard"); });
}

}  // namespace morvane

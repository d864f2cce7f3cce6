/*
 * Drives the sign-up flow through named widgets, from the welcome page over the kind of business
 * and the two names to the account form, and checks what the pages show, what is posted to the
 * server and what the auth state holds afterwards. OnboardingTest runs inside the app with its own
 * router and starts on the welcome page. AccountDoneViewTest instead presents the account page by
 * itself, so its done view can be timed with the test clock. Both read state from the fixture's
 * container and requests from its server, and they pump the event loop before expecting a page to
 * change.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/core/event_loop.h"
#include "app/providers/auth/auth_provider.h"
#include "app/providers/auth/signup_provider.h"
#include "app/providers/router/router_notifier.h"
#include "app/ui/screens/onboarding/onboarding_account_screen.h"
#include "app/ui/screens/onboarding/onboarding_business_screen.h"
#include "app/ui/screens/onboarding/onboarding_vertical_screen.h"
#include "tests/ui/support/signin_app_fixture.h"

namespace morvane {
namespace {

using ::testing::ElementsAre;
using testing::findAs;
using testing::pump;
using testing::SignInAppTest;

class OnboardingTest : public SignInAppTest {
 protected:
  // A failed ASSERT in SetUp makes gtest skip the test body, so the tests can rely on standing at
  // the welcome page.
  void SetUp() override {
    SignInAppTest::SetUp();
    waitRegistrationRead();
    ASSERT_TRUE(waitForScreen("onboarding-welcome-screen"));
  }
  // Gives the indexes of the filled segments in ascending order. A segment that isn't found counts
  // as unfilled, so a page without a progress bar gives an empty list.
  std::vector<int> filledSegments() {
    std::vector<int> filled;
    for (int i = 0; i < 4; ++i) {
      auto* segment = find("progress-segment-" + std::to_string(i));
      if (segment && segment->get_style_context()->has_class("filled")) filled.push_back(i);
    }
    return filled;
  }
  // Expects the welcome page and walks the real taps, which leaves the business page beneath the
  // account page for a later pop(). It returns void because ASSERT_TRUE needs that; a failed wait
  // ends this helper, not the calling test.
  void toAccountPage(const char* vertical, const char* business, const char* owner) {
    tap("get-started-button");
    ASSERT_TRUE(waitForScreen("onboarding-vertical-screen"));
    tap(std::string("vertical-option-") + vertical);
    ASSERT_TRUE(waitForScreen("onboarding-business-screen"));
    setText("business-name-entry", business);
    setText("your-name-entry", owner);
    tap("continue-button");
    ASSERT_TRUE(waitForScreen("onboarding-account-screen"));
  }
};

TEST_F(OnboardingTest, AFreshTerminalSignsUpANewBusinessAndLandsOnTheDashboard) {
  EXPECT_EQ(labelText("onboarding-title"), "Welcome to Morvane");
  EXPECT_EQ(labelText("onboarding-subtitle"), "Set up your till and start selling in minutes.");
  EXPECT_FALSE(shown("onboarding-back-button"));
  EXPECT_THAT(filledSegments(), ElementsAre(0));
  expectLaidOut("the welcome screen");

  tap("get-started-button");
  ASSERT_TRUE(waitForScreen("onboarding-vertical-screen"));
  EXPECT_EQ(labelText("onboarding-title"), "What kind of business?");
  EXPECT_TRUE(shown("onboarding-back-button"));
  EXPECT_THAT(filledSegments(), ElementsAre(0, 1));
  expectLaidOut("the kinds of business");
  tap("vertical-option-spa");
  ASSERT_TRUE(waitForScreen("onboarding-business-screen"));
  // The choice tapped on the previous page has to arrive here, since it ends up as the vertical of
  // the signed-up business.
  EXPECT_EQ(dynamic_cast<OnboardingBusinessScreen&>(screen()).vertical(), "spa");
  EXPECT_THAT(filledSegments(), ElementsAre(0, 1, 2));
  EXPECT_FALSE(sensitive("continue-button"));
  // The stray spaces are deliberate: the auth state and the posted body must hold "Lotus Spa" and
  // "Aung".
  setText("business-name-entry", "  Lotus Spa ");
  setText("your-name-entry", " Aung ");
  expectLaidOut("the business form filled");
  tap("continue-button");
  ASSERT_TRUE(waitForScreen("onboarding-account-screen"));
  EXPECT_EQ(labelText("onboarding-title"), "Create your account");
  EXPECT_THAT(filledSegments(), ElementsAre(0, 1, 2, 3));

  setText("email-entry", " Owner@Lotus.TEST");
  setText("password-entry", "secret1");
  setText("pin-entry", "2468");
  ASSERT_TRUE(sensitive("create-business-button"));
  expectLaidOut("the account form filled");
  tap("create-business-button");
  ASSERT_TRUE(waitForScreen("dashboard-screen"));
  const AuthState& auth = container.read(authProvider)->state();
  EXPECT_TRUE(auth.isAuthenticated);
  EXPECT_EQ(auth.businessName, "Lotus Spa");
  EXPECT_EQ(auth.vertical, "spa");
  EXPECT_EQ(auth.userRole, "owner");
  const auto body =
      nlohmann::json::parse(w.server.received("POST", "/api/v1/auth/signup").at(0).body);
  EXPECT_EQ(body.at("business_name"), "Lotus Spa");
  EXPECT_EQ(body.at("your_name"), "Aung");
  EXPECT_EQ(body.at("email"), "owner@lotus.test");
  EXPECT_EQ(w.count("device_registration"), 1);
  // ElementsAre with one slug also fails if the initial sync ran twice or for a second business.
  EXPECT_THAT(w.initialSync.slugs, ElementsAre("lotus-spa"));

  // The owner signs in with the till PIN next time.
  container.read(authProvider)->logout();
  ASSERT_TRUE(waitForScreen("pin-login-screen"));
  typePin("2468");
  ASSERT_TRUE(waitForScreen("dashboard-screen"));
  EXPECT_EQ(container.read(authProvider)->state().userName, "Aung");
}

TEST_F(OnboardingTest, TheActivationDoorsAndTheBackArrow) {
  tap("have-activation-code-button");
  ASSERT_TRUE(waitForScreen("device-activation-screen"));
  // Enters by route, so the business page opened next has the vertical page beneath it and not the
  // welcome page.
  app_->router().go("/onboarding/vertical");
  ASSERT_TRUE(waitForScreen("onboarding-vertical-screen"));
  tap("vertical-option-ktv");
  ASSERT_TRUE(waitForScreen("onboarding-business-screen"));
  tap("onboarding-back-button");  // pops back to the choice beneath
  ASSERT_TRUE(waitForScreen("onboarding-vertical-screen"));
  tap("use-activation-code-button");
  ASSERT_TRUE(waitForScreen("device-activation-screen"));
}

TEST_F(OnboardingTest, TheVerticalCardsInTheirOrder) {
  tap("get-started-button");
  ASSERT_TRUE(waitForScreen("onboarding-vertical-screen"));
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"fnb", "Restaurant / Café"},
      {"quick_sale", "Mini-mart / Retail"},
      {"push_cart", "Push Cart / Kiosk"},
      {"spa", "Spa & Salon"},
      {"hotel", "Hotel"},
      {"ktv", "KTV / Night Club"},
      {"gym", "Gym & Fitness"},
      {"rental", "Rental"}};
  const auto& options = OnboardingVerticalScreen::options();
  // Fatal on a mismatch, because the loop below indexes options by the length of the expected
  // list.
  ASSERT_EQ(options.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(options[i].key, expected[i].first);
    EXPECT_EQ(options[i].label, expected[i].second);
    EXPECT_TRUE(shown("vertical-option-" + expected[i].first));
  }
}

TEST_F(OnboardingTest, ContinueNeedsBothNamesAndTheAccountFormItsRules) {
  toAccountPage("fnb", "Cafe", "Mya");
  struct Case {
    const char* email;
    const char* password;
    const char* pin;
    bool enabled;
  };
  // The refused rows break one rule apiece. Six spaces pass as a password, so it is measured
  // untrimmed, while "12345" is one character short; the e-mail may carry outer spaces but needs
  // its "@".
  const std::vector<Case> cases = {
      {"a@b", "secret", "1234", true},  {" a@b ", "      ", "1234", true},
      {"ab", "secret", "1234", false},  {"a@b", "12345", "1234", false},
      {"a@b", "secret", "123", false},  {"a@b", "secret", "12a4", false},
      {"a@b", "secret", "١٢٣٤", false},  // digits, but not ASCII ones
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.email) + "|" + c.password + "|" + c.pin);
    setText("email-entry", c.email);
    setText("password-entry", c.password);
    setText("pin-entry", c.pin);
    // The button and the static rule are checked on the same input, so a form that stops following
    // canSubmit() fails here.
    EXPECT_EQ(sensitive("create-business-button"), c.enabled);
    EXPECT_EQ(OnboardingAccountScreen::canSubmit(c.email, c.password, c.pin), c.enabled);
  }
  auto* password = dynamic_cast<Gtk::Entry*>(find("password-entry"));
  EXPECT_FALSE(password->get_visibility());
  tap("password-visibility-button");
  EXPECT_TRUE(password->get_visibility());

  // Lands on the business form that toAccountPage() left beneath this page.
  app_->router().pop();
  ASSERT_TRUE(waitForScreen("onboarding-business-screen"));
  // A name of nothing but spaces counts as missing, whichever of the two fields holds it.
  for (const auto& [business, owner, enabled] :
       std::vector<std::tuple<const char*, const char*, bool>>{
           {"Cafe", "Mya", true}, {"   ", "Mya", false}, {"Cafe", " ", false}}) {
    setText("business-name-entry", business);
    setText("your-name-entry", owner);
    EXPECT_EQ(sensitive("continue-button"), enabled) << business << "|" << owner;
  }
}

TEST_F(OnboardingTest, ARefusedSignUpShowsTheServersTextAndKeepsTheForm) {
  // Set before the form is sent, so the sign-up meets the 422 and its text.
  w.server.answerAlways("POST", "/api/v1/auth/signup",
                        dev::DevReply::error(422, "Email has already been taken"));
  toAccountPage("fnb", "Cafe", "Mya");
  setText("email-entry", "a@b.c");
  setText("password-entry", "secret");
  setText("pin-entry", "1234");
  tap("create-business-button");
  ASSERT_TRUE(pumpUntil([&] { return shown("account-error"); }, 10000));
  EXPECT_EQ(labelText("account-error"), "Email has already been taken");
  EXPECT_EQ(dynamic_cast<Gtk::Entry*>(find("email-entry"))->get_text(), "a@b.c");
  // The button must come back after the refusal, or the owner could not correct the form and send
  // it again.
  EXPECT_TRUE(sensitive("create-business-button"));
  EXPECT_FALSE(container.read(authProvider)->state().isAuthenticated);
}

// The account page on its own, under a router that never redirects: the done view and its
// delayed move to the dashboard.
class AccountDoneViewTest : public SignInAppTest {};

TEST_F(AccountDoneViewTest, TheDoneViewGreetsTheOwnerAndMovesOnAfterADelay) {
  // An empty owner name falls back to "business owner" in the greeting.
  for (const auto& [owner, greeting] : std::vector<std::pair<std::string, std::string>>{
           {"", "Welcome, business owner"}, {"Mya", "Welcome, Mya"}}) {
    SCOPED_TRACE(greeting);
    // The redirect answers nullopt for every location, so signing in can't move the page and a
    // change of route comes from the page's own delay.
    AppRouter router([](const std::string&) { return std::nullopt; }, "/onboarding/account",
                     std::make_shared<RouterNotifier>());
    router.start();
    testing::TestWindow window;
    auto* page = Gtk::make_managed<OnboardingAccountScreen>(ScreenContext{container, router}, "gym",
                                                            "Iron Gym", owner);
    window.present(*page);
    findAs<Gtk::Entry>(*page, "email-entry")->set_text("o@gym.test" + owner);
    findAs<Gtk::Entry>(*page, "password-entry")->set_text("secret");
    findAs<Gtk::Entry>(*page, "pin-entry")->set_text("1234");
    auto* create = findAs<Gtk::Button>(*page, "create-business-button");
    // No pump runs between the two presses, so the second comes while the first is still being
    // submitted; the request count below must stay at 1.
    create->clicked();
    create->clicked();                   // a second press while submitting: nothing
    EXPECT_FALSE(create->is_visible());  // the progress ring stands in for it
    EXPECT_TRUE(testing::findByName(*page, "account-busy")->is_visible());
    // If no result comes, the failure message carries the page's own error text.
    ASSERT_TRUE(pumpUntil([&] { return page->result().has_value(); }, 10000))
        << testing::findAs<Gtk::Label>(*page, "account-error")->get_text();
    EXPECT_EQ(w.server.count("POST", "/api/v1/auth/signup"), 1u);
    EXPECT_EQ(testing::findAs<Gtk::Label>(*page, "onboarding-title")->get_text(),
              "You're all set!");
    EXPECT_FALSE(testing::findByName(*page, "onboarding-subtitle")->is_visible());
    EXPECT_FALSE(testing::findByName(*page, "onboarding-back-button")->is_visible());
    EXPECT_EQ(testing::findAs<Gtk::Label>(*page, "done-welcome")->get_text(), greeting);
    EXPECT_EQ(testing::findAs<Gtk::Label>(*page, "done-business-name")->get_text(), "Iron Gym");
    EXPECT_EQ(router.current().location, "/onboarding/account");
    // The move is due at 1200 ms: after 1199 the route must be unchanged, and 1 more reaches it.
    // The clock is advanced by hand, and the pump lets the due work run.
    w.clock->advance(std::chrono::milliseconds(1199));
    testing::pump();
    EXPECT_EQ(router.current().location, "/onboarding/account");
    w.clock->advance(std::chrono::milliseconds(1));
    testing::pump();
    EXPECT_EQ(router.current().location, "/dashboard");
    // Both rounds share the container and the server: the next one must start signed out, and with
    // an empty request log for its count of 1.
    container.read(authProvider)->logout();
    w.server.clearReceived();
    // Takes the page out of the window while the router it was given still exists.
    window.window().remove();
  }
}

}  // namespace
}  // namespace morvane

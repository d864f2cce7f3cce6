/*
 * Runs the provided router together with the sign-in, registration and shift state it depends on.
 * Changes to the first two reach the router as a pair of flags and can move the current page
 * without navigation. The shift is read only while a navigation is being checked. Two counters
 * separate refresh notifications from page changes, so a test can tell that nothing was triggered
 * from a trigger that moved nothing.
 */
#include "app/providers/router/router_provider.h"

#include <gtest/gtest.h>

#include "app/providers/auth/auth_provider.h"
#include "app/providers/auth/registration_status.h"
#include "app/providers/shifts/shift_status.h"

namespace morvane {
namespace {

class RouterProviderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The override comes before the first read of routerProvider, so the router is built with this
    // shift status. The callback reads shiftOpen_ at the time of the call, which lets a test open
    // or close the shift by setting the field.
    container_.overrideWith(shiftStatusProvider, [this](Ref&) {
      return std::make_shared<ShiftStatus>([this] {
        return ShiftStatus::Snapshot{shiftOpen_, "s1"};
      });
    });
    router_ = container_.read(routerProvider);
    auth_ = container_.read(authProvider);
    registration_ = container_.read(registrationStatusProvider);
    refreshSub_ = router_->refreshListenable().addListener([this] { ++refreshes_; });
    changeSub_ = router_->listen([this] { ++changes_; });
  }
  void signIn() { auth_->setAuthenticated("b", "Cafe", "cafe", "u", "Aye", "cashier"); }
  std::string location() const { return router_->current().location; }

  ProviderContainer container_;
  bool shiftOpen_ = false;
  std::shared_ptr<AppRouter> router_;
  std::shared_ptr<AuthNotifier> auth_;
  std::shared_ptr<RegistrationStatus> registration_;
  int refreshes_ = 0, changes_ = 0;
  Subscription refreshSub_, changeSub_;
};

TEST_F(RouterProviderTest, OpensOnOnboardingAndFollowsTheTwoFlagsWithoutNavigation) {
  EXPECT_EQ(location(), "/onboarding");  // registration still loading

  registration_->update(AsyncValue<bool>::data(true));  // the read finds a row
  EXPECT_EQ(location(), "/login");
  EXPECT_EQ(refreshes_, 1);

  auth_->setLoading();
  auth_->setError("Wrong PIN");
  EXPECT_EQ(refreshes_, 1);  // same signed-in flag twice: no redirect
  // The single change so far is the move from onboarding to login. Counting starts in SetUp after
  // the router exists, so its opening page is not included.
  EXPECT_EQ(changes_, 1);

  signIn();
  EXPECT_EQ(location(), "/dashboard");
  auth_->logout();
  EXPECT_EQ(location(), "/login");
  // Three flag changes happened: registered became true, signed in became true, and signed in
  // became false again.
  EXPECT_EQ(refreshes_, 3);
}

TEST_F(RouterProviderTest, ReReadsKeepTheFlagAndAFailedReadCountsAsUnregistered) {
  registration_->update(AsyncValue<bool>::data(true));
  auto reloading = AsyncValue<bool>::data(true);
  reloading.isLoading = true;  // a re-read after invalidation shows the previous value
  registration_->update(reloading);
  registration_->update(AsyncValue<bool>::data(true));
  EXPECT_EQ(refreshes_, 1);
  EXPECT_EQ(location(), "/login");

  auto failed = AsyncValue<bool>::failure(std::make_exception_ptr(std::runtime_error("x")));
  // The failure still carries the earlier true, as a failed re-read would. The error has to win
  // over that value, or the terminal would stay on the login page.
  failed.value = true;
  registration_->update(failed);
  EXPECT_EQ(refreshes_, 2);
  EXPECT_EQ(location(), "/onboarding");
}

TEST_F(RouterProviderTest, ShiftChangesTakeEffectOnTheNextNavigationOnly) {
  registration_->update(AsyncValue<bool>::data(true));
  signIn();
  router_->go("/pos?table_id=T1");
  EXPECT_EQ(location(), "/shift/open");

  shiftOpen_ = true;
  router_->go("/pos?table_id=T1");
  EXPECT_EQ(location(), "/pos?table_id=T1");
  // Setting the field notifies nobody, so the sale screen stays until the push below runs the
  // rules again and finds the shift closed.
  shiftOpen_ = false;          // closed elsewhere while the sale screen shows
  auth_->setError("ignored");  // a sign-in change with the same flag
  EXPECT_EQ(location(), "/pos?table_id=T1");
  router_->push("/pos/payment");
  EXPECT_EQ(location(), "/shift/open");
  router_->go("/POS");
  EXPECT_EQ(location(), "/shift/open");
}

TEST_F(RouterProviderTest, SignedInTerminalIsNeverSentAwayForItsRegistration) {
  signIn();  // e.g. a fresh sign-up before the registration is re-read
  EXPECT_EQ(location(), "/dashboard");
  // Loading already counted as unregistered, so this answer leaves the flag as it was; the
  // signed-in state alone keeps the dashboard.
  registration_->update(AsyncValue<bool>::data(false));
  EXPECT_EQ(location(), "/dashboard");
  router_->go("/activate");
  EXPECT_EQ(location(), "/dashboard");
}

}  // namespace
}  // namespace morvane

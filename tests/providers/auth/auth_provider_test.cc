/*
 * Drives AuthNotifier through loading, error, sign-in and logout, checking both the resulting
 * state and how often listeners hear of it. Each change replaces the state object as a whole, and
 * notification depends on the object's identity, not on its values. Loading and error changes
 * carry the signed-in user along, whereas signing in starts from nothing and logging out returns
 * to one shared initial object.
 */
#include "app/providers/auth/auth_provider.h"

#include <gtest/gtest.h>

namespace morvane {
namespace {

class AuthNotifierTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Listening does not itself call the listener, so the count starts at zero and grows by one
    // for each replacement.
    subscription_ = notifier_.listen([this](const AuthState&) { ++notified_; });
  }
  void signIn() {
    notifier_.setAuthenticated("b1", "Cafe One", "cafe-one", "u1", "Aye", "cashier", "fnb", true);
  }

  AuthNotifier notifier_;
  int notified_ = 0;
  // Declared last and so destroyed first, before the counter and the notifier that its callback
  // depends on.
  Subscription subscription_;
};

TEST_F(AuthNotifierTest, StartsOnTheSharedInitialStateAndLogoutThereChangesNothing) {
  EXPECT_EQ(notifier_.stateObject(), AuthState::initial());
  const auto& s = notifier_.state();
  EXPECT_FALSE(s.isAuthenticated);
  EXPECT_FALSE(s.isLoading);
  EXPECT_FALSE(s.isOffline);
  // Each optional is tested for presence, so even an empty string in one of them would fail here.
  EXPECT_FALSE(s.userId || s.userName || s.userRole || s.businessId || s.businessSlug ||
               s.businessName || s.vertical || s.error);
  notifier_.logout();
  EXPECT_EQ(notified_, 0);
}

TEST_F(AuthNotifierTest, LoadingClearsTheErrorAndErrorEndsLoading) {
  notifier_.setLoading();
  EXPECT_TRUE(notifier_.state().isLoading);
  notifier_.setError("Wrong PIN");
  EXPECT_FALSE(notifier_.state().isLoading);
  EXPECT_EQ(notifier_.state().error, "Wrong PIN");
  EXPECT_FALSE(notifier_.state().isAuthenticated);
  notifier_.setLoading();
  EXPECT_TRUE(notifier_.state().isLoading);
  EXPECT_EQ(notifier_.state().error, std::nullopt);
  // Both loading calls and the error count, one notification each.
  EXPECT_EQ(notified_, 3);
}

TEST_F(AuthNotifierTest, ErrorWhileSignedInKeepsTheUser) {
  signIn();
  notifier_.setError("Server unreachable");
  const auto& s = notifier_.state();
  EXPECT_TRUE(s.isAuthenticated);
  EXPECT_EQ(s.userName, "Aye");
  EXPECT_EQ(s.businessSlug, "cafe-one");
  EXPECT_EQ(s.error, "Server unreachable");
}

TEST_F(AuthNotifierTest, SetAuthenticatedBuildsFromItsArgumentsAlone) {
  notifier_.setLoading();
  notifier_.setError("Wrong PIN");
  signIn();
  auto s = notifier_.state();
  EXPECT_TRUE(s.isAuthenticated);
  EXPECT_FALSE(s.isLoading);
  EXPECT_EQ(s.error, std::nullopt);
  EXPECT_EQ(s.businessId, "b1");
  EXPECT_EQ(s.businessName, "Cafe One");
  EXPECT_EQ(s.businessSlug, "cafe-one");
  EXPECT_EQ(s.userId, "u1");
  EXPECT_EQ(s.userName, "Aye");
  EXPECT_EQ(s.userRole, "cashier");
  EXPECT_EQ(s.vertical, "fnb");
  EXPECT_TRUE(s.isOffline);

  // The vertical and the offline flag are left out; they take their defaults instead of keeping
  // "fnb" and true from the sign-in before.
  notifier_.setAuthenticated("b2", "Spa", "spa", "u2", "Mya", "owner");
  EXPECT_EQ(notifier_.state().vertical, std::nullopt);
  EXPECT_FALSE(notifier_.state().isOffline);
}

TEST_F(AuthNotifierTest, EveryReplacementNotifiesButTheSameObjectDoesNot) {
  signIn();
  const auto first = notifier_.stateObject();
  signIn();
  EXPECT_EQ(notified_, 2);  // equal values, new object
  EXPECT_NE(notifier_.stateObject(), first);

  notifier_.logout();
  EXPECT_EQ(notifier_.stateObject(), AuthState::initial());
  EXPECT_EQ(notified_, 3);
  // The state is already the shared initial object, so this second logout replaces nothing and the
  // count stays at 3.
  notifier_.logout();
  EXPECT_EQ(notified_, 3);
}

TEST(AuthStateTest, CopyWithKeepsEverythingButLoadingAndError) {
  AuthState s;
  s.isAuthenticated = true;
  s.userName = "Aye";
  s.error = "old";
  // The error is not passed and is therefore dropped; callers that want to keep one must hand it
  // over again.
  auto next = s.copyWith(true);
  EXPECT_TRUE(next.isAuthenticated);
  EXPECT_EQ(next.userName, "Aye");
  EXPECT_TRUE(next.isLoading);
  EXPECT_EQ(next.error, std::nullopt);
  EXPECT_EQ(s.copyWith(false, "new").error, "new");
}

}  // namespace
}  // namespace morvane

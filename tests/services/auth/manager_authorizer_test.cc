// A manager's approval by PIN: who may approve, how the PIN is compared, and the lock on guessing.
#include "app/services/auth/manager_authorizer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "app/core/pin_hash.h"
#include "app/database/daos/sync_dao.h"
#include "app/services/auth/offline_sign_in_guard.h"
#include "tests/support/signin_world.h"

namespace morvane {
namespace {

using testing::SignInWorld;

class ManagerAuthorizerTest : public ::testing::Test {
 protected:
  // Pulled from the server as the sync stores users: the digest, kept under the slow hash.
  void addUser(const std::string& id, const std::string& role, const std::string& pin,
               bool active = true) {
    runUntilDone(w.db->syncDao().upsertMasterRecord("users", {{"id", id},
                                                              {"business_id", "biz-demo"},
                                                              {"name", id},
                                                              {"role", role},
                                                              {"is_active", active},
                                                              {"pin", PinHash::digest(pin)}}));
  }
  ManagerPinCheck check(std::string pin) { return runUntilDone(authorizer.check(std::move(pin))); }

  SignInWorld w;
  ManagerAuthorizer authorizer{
      w.db, std::make_shared<OfflineSignInGuard>(w.clock, w.store, ManagerAuthorizer::kGuardKey)};
};

TEST(ManagerRoleTest, OnlyTheThreeApprovingRolesExactly) {
  const struct {
    std::optional<std::string> role;
    bool manager;
  } cases[] = {{"manager", true}, {"admin", true},     {"owner", true},
               {"Manager", false}, {"cashier", false}, {"waiter", false},
               {"staff", false},   {"", false},        {std::nullopt, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(isManagerRole(c.role), c.manager) << c.role.value_or("(none)");
  }
}

TEST_F(ManagerAuthorizerTest, AcceptsTheStoredPinOfAnActiveManagerAdminOrOwnerOnly) {
  addUser("m", "manager", "1001");
  addUser("a", "admin", "1002");
  addUser("o", "owner", "1003");
  addUser("c", "cashier", "2001");
  addUser("old", "manager", "2002", false);
  const struct {
    const char* pin;
    bool accepted;
  } cases[] = {{"1001", true},  {"1002", true},  {"1003", true},
               {"2001", false}, {"2002", false}, {"9999", false}};
  for (const auto& c : cases) {
    const ManagerPinCheck result = check(c.pin);
    EXPECT_EQ(result.accepted(), c.accepted) << c.pin;
    if (!c.accepted) EXPECT_EQ(result.operatorText(), "Invalid PIN") << c.pin;
  }
}

TEST_F(ManagerAuthorizerTest, ABareDigestInTheUsersTableMatchesNothing) {
  addUser("m", "manager", "0000");
  w.sql("UPDATE users SET pin = '" + PinHash::digest("1001") + "' WHERE id = 'm'");
  EXPECT_FALSE(check("1001").accepted());
  EXPECT_FALSE(check(PinHash::digest("1001")).accepted());
}

TEST_F(ManagerAuthorizerTest, FiveWrongPinsLockTheCheckForThirtySecondsApartFromSignIn) {
  addUser("m", "manager", "1001");
  for (int i = 1; i < OfflineSignInGuard::kMaxFailures; ++i) {
    EXPECT_EQ(check("9999").outcome, ManagerPinOutcome::refused);
  }
  const ManagerPinCheck fifth = check("9999");
  EXPECT_EQ(fifth.outcome, ManagerPinOutcome::refused);
  EXPECT_EQ(fifth.lockedFor, std::chrono::seconds(30));

  // Locked: even the right PIN is not looked at.
  const ManagerPinCheck sixth = check("1001");
  EXPECT_EQ(sixth.outcome, ManagerPinOutcome::locked);
  EXPECT_EQ(sixth.operatorText(), "Too many wrong PINs. Try again in 30 seconds.");
  // Offline sign-in keeps its own count.
  EXPECT_EQ(runUntilDone(OfflineSignInGuard(w.clock, w.store).remaining()),
            std::chrono::seconds(0));

  w.clock->advance(std::chrono::seconds(29));
  EXPECT_EQ(check("1001").outcome, ManagerPinOutcome::locked);
  w.clock->advance(std::chrono::seconds(1));
  EXPECT_TRUE(check("1001").accepted());
  // An accepted PIN starts the count again.
  for (int i = 1; i < OfflineSignInGuard::kMaxFailures; ++i) check("9999");
  EXPECT_TRUE(check("1001").accepted());
}

// While the terminal runs, a lock ends by elapsed time: setting the wall clock forward once
// ended it, and setting it back lengthened it. A stored lock runs at most 15 minutes from when
// it is read, whatever end it names.
TEST_F(ManagerAuthorizerTest, TheLockFollowsElapsedTimeNotTheWallClock) {
  using std::chrono::hours;
  using std::chrono::seconds;
  Clock::Duration elapsed{0};
  const auto guard = [&] {
    return std::make_shared<OfflineSignInGuard>(w.clock, w.store, ManagerAuthorizer::kGuardKey,
                                                [&elapsed] { return elapsed; });
  };
  ManagerAuthorizer steady{w.db, guard()};
  const auto checkAt = [&](ManagerAuthorizer& a, std::string pin) {
    return runUntilDone(a.check(std::move(pin)));
  };
  addUser("m", "manager", "1001");
  for (int i = 0; i < OfflineSignInGuard::kMaxFailures; ++i) checkAt(steady, "9999");
  w.clock->advance(hours(1));  // the wall clock set forward; no time has passed
  EXPECT_EQ(checkAt(steady, "1001").outcome, ManagerPinOutcome::locked);
  EXPECT_EQ(checkAt(steady, "1001").lockedFor, seconds(30));
  elapsed += seconds(30);
  EXPECT_TRUE(checkAt(steady, "1001").accepted());

  const auto nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                         w.clock->now().time_since_epoch())
                         .count();
  w.store->values[ManagerAuthorizer::kGuardKey] =
      R"({"failures":0,"last_lock_s":900,"locked_until_ms":)" +
      std::to_string(nowMs + 10 * 3600 * 1000) + "}";
  ManagerAuthorizer restarted{w.db, guard()};
  EXPECT_EQ(checkAt(restarted, "1001").lockedFor, seconds(15 * 60));
  elapsed += seconds(15 * 60);
  EXPECT_TRUE(checkAt(restarted, "1001").accepted());
}

}  // namespace
}  // namespace morvane

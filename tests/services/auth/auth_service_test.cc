/*
 * Drives PIN sign-in against a scripted server, a local database and a key store that records its
 * operations. Every sign-in through the fixture uses a new AuthService, so whatever carries over
 * to the next one lives in the shared database, store and guard. Many tests sign in online first
 * to cache a user, then stop the server or make it fail so that the same PIN is judged locally.
 * The results are read from the returned record, the users table and the stored keys.
 */
#include "app/services/auth/auth_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/core/event_loop.h"
#include "app/core/pin_hash.h"
#include "app/database/daos/sync_dao.h"
#include "app/services/auth/offline_sign_in_guard.h"
#include "database/tables/device_registration.h"
#include "tests/support/signin_world.h"

namespace morvane {
namespace {

using dev::DevReply;
using nlohmann::json;
using ::testing::ElementsAre;
using testing::SignInWorld;

class AuthServiceTest : public ::testing::Test {
 protected:
  // The terminal is registered for biz-demo before each test, because answers and cached users are
  // matched against that business.
  void SetUp() override {
    runUntilDone(w.db->syncDao().saveDeviceRegistration(
        DeviceRegistrationCompanion::insert("dev-1", "Till", "biz-demo", "demo-cafe",
                                            "Morvane Demo Cafe", DateTime::local(2026, 1, 1))));
  }
  // An empty result means the PIN was refused; a lock or an answer for another business arrives as
  // an exception instead. The guard is shared between calls, so wrong PINs add up although the
  // service is new each time.
  std::optional<SignInRecord> login(std::string pin, std::string slug = "demo-cafe") {
    AuthService service(w.db, w.store, guard, w.api());
    return runUntilDone(service.loginWithPin(std::move(pin), std::move(slug)));
  }
  // The reply stays in force for all later sign-ins until another one replaces it or the scripts
  // are cleared.
  void answerLogin(DevReply reply) {
    w.server.answerAlways("POST", "/api/v1/auth/pin_login", std::move(reply));
  }
  std::string storedPin(const std::string& userId) {
    return w.scalar("SELECT pin FROM users WHERE id = '" + userId + "'");
  }

  SignInWorld w;
  // Must stay below w, since members are initialised in order of declaration and this one takes
  // its clock and store from w. It is a pointer so that a test can swap in a new guard.
  std::shared_ptr<OfflineSignInGuard> guard =
      std::make_shared<OfflineSignInGuard>(w.clock, w.store);
};

TEST_F(AuthServiceTest, OnlineSignInCachesTheUserUnderASlowHashAndStoresTheKeys) {
  const auto record = login("1234");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->userId, "user-owner");
  EXPECT_EQ(record->userName, "Aye Owner");
  EXPECT_EQ(record->userRole, "owner");
  EXPECT_EQ(record->businessId, "biz-demo");
  EXPECT_EQ(record->businessSlug, "demo-cafe");
  EXPECT_EQ(record->businessName, "Morvane Demo Cafe");
  EXPECT_EQ(record->vertical, "fnb");
  EXPECT_FALSE(record->isOffline);

  // The PIN goes out as typed; only a salted hash of its digest stays on the terminal.
  EXPECT_EQ(w.server.received("POST", "/api/v1/auth/pin_login").at(0).body,
            R"({"pin":"1234","business_slug":"demo-cafe"})");
  const std::string stored = storedPin("user-owner");
  EXPECT_TRUE(PinHash::isProtected(stored)) << stored;
  // The digest must not appear anywhere in the stored text, not even as a part of it.
  EXPECT_EQ(stored.find(PinHash::digest("1234")), std::string::npos);
  EXPECT_TRUE(PinHash::matches(PinHash::digest("1234"), stored));
  // ElementsAre fixes the order as well as the contents: token_origin is written before the tokens
  // it belongs with, and one extra write would fail the test.
  EXPECT_THAT(w.store->ops,
              ElementsAre("write token_origin", "write jwt", "write refresh_token",
                          "write business_slug",
                          "write business_id", "write business_name", "write vertical"));
  EXPECT_TRUE(w.server.isValidAccessToken(w.store->values.at("jwt")));
}

// An answer is only as trustworthy as the server that gave it: a known user's role and PIN hash
// (which approves voids offline) change only with a pull.
TEST_F(AuthServiceTest, AnOnlineSignInNeverRewritesAUserThisTerminalKnows) {
  // The local row differs from the server's answer in role (waiter, not owner) and PIN (4321, not
  // 1234), so an overwrite of either would show.
  runUntilDone(w.db->syncDao().upsertMasterRecord("users", {{"id", "user-owner"},
                                                            {"business_id", "biz-demo"},
                                                            {"name", "Aye Owner"},
                                                            {"role", "waiter"},
                                                            {"pin", PinHash::digest("4321")}}));
  // The snapshot holds the stored hash itself, so even hashing the PIN again with a new salt would
  // be noticed.
  const std::string before = w.scalar("SELECT role || ' ' || pin || ' ' || name FROM users");
  const auto record = login("1234");  // the server names the same id, as owner, with 1234
  ASSERT_TRUE(record);
  EXPECT_EQ(record->userId, "user-owner");
  EXPECT_EQ(w.scalar("SELECT role || ' ' || pin || ' ' || name FROM users"), before);
  EXPECT_EQ(w.count("users", "1"), 1);
  // The new PIN works online only; for a local check this user still has the old one.
  EXPECT_FALSE(PinHash::matches(PinHash::digest("1234"), storedPin("user-owner")));
}

// The nested business object wins, then the flat fields, then the defaults: the slug as the name
// and "fnb" as the vertical. In the first case both forms are present, and "From Map" beats
// "Flat".
TEST_F(AuthServiceTest, TheBusinessNameAndVerticalFallBackInOrder) {
  struct Case {
    json extra;
    std::string name;
    std::string vertical;
  };
  const std::vector<Case> cases = {
      {{{"business", {{"name", "From Map"}, {"vertical", "hotel"}}},
        {"business_name", "Flat"},
        {"vertical", "ktv"}},
       "From Map",
       "hotel"},
      {{{"business", json::object()}, {"business_name", "Flat"}, {"vertical", "ktv"}},
       "Flat",
       "ktv"},
      {json::object(), "demo-cafe", "fnb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The base answer has to name biz-demo, or it would be refused before any name is chosen.
    json answer = {
        {"token", "t"},
        {"user", {{"id", "u1"}, {"name", "N"}, {"role", "cashier"}, {"business_id", "biz-demo"}}}};
    // Merges the top-level keys of the case into the answer; the empty object of the last case
    // adds nothing, which leaves only the defaults.
    answer.update(c.extra);
    answerLogin(DevReply::json(answer));
    const auto record = login("5555");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->businessName, c.name);
    EXPECT_EQ(record->vertical, c.vertical);
    EXPECT_EQ(w.store->values.at("business_name"), c.name);
    // An answer without a refresh token removes the stored one.
    EXPECT_EQ(w.store->values.count("refresh_token"), 0u);
  }
}

// Server errors and JSON answers that lack a usable user all lead to the local check. The case
// that stops the server has to be last, because nothing starts it again and the scripted cases
// need it running.
TEST_F(AuthServiceTest, OfflineSignInWhenTheServerIsGoneOrFailing) {
  ASSERT_TRUE(login("1111"));  // caches the cashier
  struct Case {
    const char* what;
    std::function<void()> breakServer;
  };
  const std::vector<Case> cases = {
      {"status 500", [this] { answerLogin(DevReply::error(500, "boom")); }},
      {"status 503", [this] { answerLogin(DevReply::error(503, "maintenance")); }},
      {"no user in the answer",
       [this] {
         answerLogin(DevReply::json({{"token", "t"}}));
       }},
      {"user without business",
       [this] {
         answerLogin(DevReply::json({{"user", {{"id", "u"}, {"name", "n"}}}}));
       }},
      {"no server", [this] { w.server.stop(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.breakServer();
    const auto record = login("1111");
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->isOffline);
    EXPECT_EQ(record->userId, "user-cashier");
    EXPECT_EQ(record->userName, "Ko Cashier");
    EXPECT_EQ(record->userRole, "cashier");
    EXPECT_EQ(record->businessId, "biz-demo");
    EXPECT_EQ(record->businessName, "Morvane Demo Cafe");
  }
}

// A 401, 403 or 422 is a decision by the server, so it ends the sign-in, whereas the 500 and 503
// of the previous test fall back to the cached user.
TEST_F(AuthServiceTest, RefusalsAreInvalidPinsWithoutAnOfflineTry) {
  ASSERT_TRUE(login("1111"));
  for (int status : {401, 403, 422}) {
    SCOPED_TRACE(status);
    answerLogin(DevReply::error(status, "Invalid PIN"));
    EXPECT_FALSE(login("1111"));  // the cached user matches, but the server said no
  }
  // An empty 200 is refused as well, unlike a JSON answer without a user, which falls back to the
  // cached one.
  answerLogin(DevReply::empty(200));
  EXPECT_FALSE(login("1111"));
}

TEST_F(AuthServiceTest, OfflineSignInNeedsTheSameBusinessAndAnActiveMatchingUser) {
  ASSERT_TRUE(login("1111"));
  w.server.stop();
  // The slug asked for must equal the stored one. This line changes the first and the next step
  // changes the second, and either mismatch is enough to refuse a PIN that is otherwise right.
  EXPECT_FALSE(login("1111", "other-slug"));
  w.store->values["business_slug"] = "other-slug";
  EXPECT_FALSE(login("1111"));
  w.store->values["business_slug"] = "demo-cafe";
  // These two keys only supply display values, so their absence does not block the sign-in;
  // defaults take their place.
  w.store->values.erase("business_name");
  w.store->values.erase("vertical");
  auto record = login("1111");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->businessName, "Business");
  EXPECT_EQ(record->vertical, "fnb");
  w.sql("UPDATE users SET is_active = 0");
  EXPECT_FALSE(login("1111"));
  // A bare digest (not our hash) never matches.
  w.sql("UPDATE users SET is_active = 1, pin = '" + PinHash::digest("1111") + "'");
  EXPECT_FALSE(login("1111"));
}

// Both users share the PIN 4321, so the PIN alone cannot tell them apart and the result has to be
// predictable.
TEST_F(AuthServiceTest, UsersPulledFromTheServerSignInOfflineAndTheFirstOfTwoWins) {
  for (const char* id : {"u-first", "u-second"}) {
    runUntilDone(w.db->syncDao().upsertMasterRecord("users", {{"id", id},
                                                              {"business_id", "biz-demo"},
                                                              {"name", id},
                                                              {"role", "waiter"},
                                                              {"pin", PinHash::digest("4321")}}));
  }
  // Replaces the whole store: the slug and the business id are enough for a local sign-in, with no
  // earlier online one on this terminal.
  w.store->values = {{"business_slug", "demo-cafe"}, {"business_id", "biz-demo"}};
  w.server.stop();
  const auto record = login("4321");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->userId, "u-first");
  // The pull handed over a bare digest, yet the row holds the slow hash, which is the only form a
  // local sign-in accepts.
  EXPECT_TRUE(PinHash::isProtected(storedPin("u-second")));
}

TEST_F(AuthServiceTest, FiveWrongOfflinePinsLockOfflineSignInForThirtySeconds) {
  ASSERT_TRUE(login("1111"));
  w.server.stop();
  // The fifth wrong PIN is still answered as a plain refusal; the lock it sets shows from the next
  // attempt on.
  for (int i = 0; i < OfflineSignInGuard::kMaxFailures; ++i) EXPECT_FALSE(login("9999"));
  try {
    login("1111");
    ADD_FAILURE() << "not locked";
  } catch (const OfflineSignInLockedError& e) {
    EXPECT_STREQ(e.what(), "Too many wrong PINs. Offline sign-in is locked for 30 more seconds.");
  }
  // Checks the exact edge: after 29 seconds the right PIN is still locked out, after 30 it is
  // accepted.
  w.clock->advance(std::chrono::seconds(29));
  EXPECT_THROW(login("1111"), OfflineSignInLockedError);
  w.clock->advance(std::chrono::seconds(1));
  EXPECT_TRUE(login("1111"));
  // A success starts the count again: four wrong PINs then a right one do not lock.
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(login("9999"));
  EXPECT_TRUE(login("1111"));
  // Without the reset this would be the fifth failure after the four above, and the right PIN
  // below would throw.
  EXPECT_FALSE(login("9999"));
  EXPECT_TRUE(login("1111"));
}

// A stranger's server (or one reached by a changed address) must not sign anyone in to this
// terminal, cache its users or hand it tokens.
TEST_F(AuthServiceTest, AnAnswerForAnotherBusinessIsRefusedAndStoresNothing) {
  const auto user = [](const char* businessId) {
    return json{{"id", "intruder"}, {"name", "Mallory"}, {"role", "owner"},
                {"business_id", businessId}};
  };
  // Either mismatch alone is enough. The second answer carries the right business id but a
  // different slug.
  const std::vector<std::pair<const char*, json>> answers = {
      {"another business id", {{"token", "t"}, {"user", user("biz-other")}}},
      {"another slug",
       {{"token", "t"}, {"business", {{"slug", "other-cafe"}}}, {"user", user("biz-demo")}}},
  };
  for (const auto& [name, answer] : answers) {
    SCOPED_TRACE(name);
    answerLogin(DevReply::json(answer));
    // Emptied for each answer, so that anything found afterwards was written by this sign-in.
    w.store->ops.clear();
    try {
      login("0000");
      ADD_FAILURE() << "signed in";
    } catch (const ForeignBusinessError& e) {
      EXPECT_STREQ(e.what(), "This server does not know this terminal's business.");
    }
    EXPECT_EQ(w.count("users", "1"), 0);
    EXPECT_TRUE(w.store->ops.empty());
  }
}

// The copied row carries the cashier's own PIN hash, and the cashier is then deleted. The PIN
// would therefore match, and only the business id can cause the refusal.
TEST_F(AuthServiceTest, OfflineSignInMatchesOnlyUsersOfTheRegisteredBusiness) {
  ASSERT_TRUE(login("1111"));
  w.server.stop();
  // A row of another business with the same PIN, as an earlier version could have cached it.
  w.sql("INSERT INTO users (id, business_id, name, role, pin, is_active, permissions) "
        "SELECT 'stranger', 'biz-other', 'S', 'owner', pin, 1, '{}' FROM users");
  w.sql("DELETE FROM users WHERE business_id = 'biz-demo'");
  EXPECT_FALSE(login("1111"));
}

TEST_F(AuthServiceTest, TheOfflineLockSurvivesARestartAndGrowsWithEachWrongPin) {
  ASSERT_TRUE(login("1111"));
  answerLogin(DevReply::empty(503));  // a failing server: offline sign-in decides
  for (int i = 0; i < OfflineSignInGuard::kMaxFailures; ++i) EXPECT_FALSE(login("9999"));
  // A restart: a new guard over the same key store.
  guard = std::make_shared<OfflineSignInGuard>(w.clock, w.store);
  EXPECT_THROW(login("1111"), OfflineSignInLockedError);

  // Each wrong PIN after a lock doubles it, up to 15 minutes.
  for (const int seconds : {30, 60, 120, 240, 480, 900, 900}) {
    SCOPED_TRACE(seconds);
    w.clock->advance(std::chrono::seconds(seconds - 1));
    EXPECT_THROW(login("1111"), OfflineSignInLockedError);
    w.clock->advance(std::chrono::seconds(1));
    EXPECT_FALSE(login("9999"));
  }
  // An online sign-in that succeeds ends it.
  w.server.clearScripts();
  ASSERT_TRUE(login("1111"));
  answerLogin(DevReply::empty(503));
  // Four failures fit again before a lock, so the online success cleared the remembered lock
  // length as well as the count; otherwise one wrong PIN would lock at once.
  for (int i = 0; i < OfflineSignInGuard::kMaxFailures - 1; ++i) EXPECT_FALSE(login("9999"));
  EXPECT_TRUE(login("1111"));
}

// The business id and the PIN digest come from the arguments, which is why the user's own
// "ignored" is dropped. Comparing the dumped text also fixes the order of the members, and email
// and permissions appear only when the user has them.
TEST(CachedUserRecordTest, CopiesOnlyTheMembersTheUserHas) {
  const json user = {{"id", "u"}, {"name", "N"}, {"role", "r"}, {"business_id", "ignored"}};
  EXPECT_EQ(
      cachedUserRecord("b", "digest", user).dump(),
      R"({"id":"u","business_id":"b","name":"N","role":"r","pin":"digest","is_active":true})");
  const json full = {
      {"id", "u"}, {"name", "N"}, {"email", "e@x"}, {"role", "r"}, {"permissions", {"sell"}}};
  EXPECT_EQ(
      cachedUserRecord("b", "d", full).dump(),
      R"({"id":"u","business_id":"b","name":"N","email":"e@x","role":"r","permissions":["sell"],"pin":"d","is_active":true})");
}

}  // namespace
}  // namespace morvane

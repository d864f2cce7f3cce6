/*
 * Runs a business sign-up against a fake server, first through the service alone and then through
 * the notifier in a provider container. The service tests follow one request out and its reply
 * back into the result, the device registration row, the secure store and the first load. The
 * notifier tests add the state around that call: busy, then signed in or holding an error text.
 */
#include "app/services/auth/signup_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/core/event_loop.h"
#include "app/database/app_database.h"
#include "app/database/daos/sync_dao.h"
#include "app/providers/auth/auth_provider.h"
#include "app/providers/auth/device_registration_provider.h"
#include "app/providers/auth/sign_in_providers.h"
#include "app/providers/auth/signup_provider.h"
#include "app/providers/platform/secure_store_provider.h"
#include "app/services/api/answer_fields.h"
#include "tests/support/signin_world.h"

namespace morvane {
namespace {

using dev::DevReply;
using nlohmann::json;
using ::testing::ElementsAre;
using testing::SignInWorld;

class SignupServiceTest : public ::testing::Test {
 protected:
  // The default email has outer blanks and capitals and the password has blanks, so that the
  // request shows which of them gets normalised.
  SignupResult signup(std::string pin = "1357", std::string email = "  Owner@Shop.TEST ") {
    SignupService service(w.db, w.api(), w.store, w.initialSync.factory());
    return runUntilDone(service.signup("Golden Lotus", std::move(email), " secret ", std::move(pin),
                                       "hotel", "Aung"));
  }
  std::string signupError() {
    try {
      signup();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "(no error)";
  }
  void answerSignup(DevReply reply) {
    w.server.answerAlways("POST", "/api/v1/auth/signup", std::move(reply));
  }

  SignInWorld w;
};

TEST_F(SignupServiceTest, ASignUpEnrolsTheTerminalAndRunsTheFirstLoad) {
  const SignupResult result = signup();
  // The body is compared as text, so the key order counts as well. The email arrives trimmed and
  // in lower case; the password keeps its blanks.
  EXPECT_EQ(w.server.received("POST", "/api/v1/auth/signup").at(0).body,
            R"({"business_name":"Golden Lotus","your_name":"Aung","email":"owner@shop.test",)"
            R"("password":" secret ","vertical":"hotel","device_name":"POS Terminal",)"
            R"("device_type":"android_tablet","pin":"1357"})");
  EXPECT_EQ(result.userId, "user-new-1");
  EXPECT_EQ(result.userName, "Aung");
  EXPECT_EQ(result.userRole, "owner");
  EXPECT_EQ(result.businessId, "biz-new-1");
  EXPECT_EQ(result.businessSlug, "golden-lotus");
  EXPECT_EQ(result.businessName, "Golden Lotus");
  EXPECT_EQ(result.vertical, "hotel");

  const auto row = runUntilDone(w.db->syncDao().getDeviceRegistration());
  ASSERT_TRUE(row);
  EXPECT_EQ(row->deviceId, "dev-1");
  EXPECT_EQ(row->deviceName, "POS Terminal");
  EXPECT_EQ(row->businessSlug, "golden-lotus");
  EXPECT_EQ(row->locationId, "loc-golden-lotus");
  EXPECT_EQ(row->activationCode, "");
  EXPECT_EQ(row->vertical, "hotel");
  // ElementsAre fixes the order and allows no further store operation. The origin goes in before
  // the token, so the store never holds this jwt without its origin.
  EXPECT_THAT(w.store->ops,
              ElementsAre("write token_origin", "write jwt", "write refresh_token",
                          "write business_slug", "write business_id", "write business_name",
                          "write vertical"));
  EXPECT_THAT(w.initialSync.slugs, ElementsAre("golden-lotus"));
  EXPECT_EQ(w.count("users"), 0);  // the owner's PIN arrives with the users from the server
}

TEST_F(SignupServiceTest, AnEmptyPinIsLeftOutAndMissingOptionalsGetDefaults) {
  // The reply has no role, vertical, location or tokens. The request asked for "hotel", yet the
  // result is "fnb": a missing vertical falls back to the fixed default, not to what was asked
  // for.
  answerSignup(DevReply::json({{"user", {{"id", "u"}, {"name", "N"}}},
                               {"business_id", "b"},
                               {"business_slug", "s"},
                               {"business_name", "B"},
                               {"device_id", "d"}}));
  const SignupResult result = signup("");
  EXPECT_FALSE(json::parse(w.server.received().back().body).contains("pin"));
  EXPECT_EQ(result.userRole, "owner");
  EXPECT_EQ(result.vertical, "fnb");
  const auto row = runUntilDone(w.db->syncDao().getDeviceRegistration());
  EXPECT_EQ(row->locationId, "");
  EXPECT_EQ(w.store->values.at("vertical"), "fnb");
  EXPECT_EQ(w.store->values.count("jwt"), 0u);
}

TEST_F(SignupServiceTest, FailuresCarryTheOperatorText) {
  struct Case {
    DevReply reply;
    std::string message;
  };
  // An "error" text is shown as it came, even with status 200, where it still means failure. A
  // "message" key is not used, so that 422 gives the general text, as does a 500 with an empty
  // object.
  const std::vector<Case> cases = {
      {DevReply::error(422, "Email has already been taken"), "Email has already been taken"},
      {DevReply::json(422, {{"message", "no error key"}}), "Registration failed"},
      {DevReply::json(200, {{"error", "Plan limit reached"}}), "Plan limit reached"},
      {DevReply::json(500, json::object()), "Registration failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    answerSignup(c.reply);
    EXPECT_EQ(signupError(), c.message);
  }
  // A reply that lacks a needed key fails with an error that names the key.
  answerSignup(DevReply::json({{"user", {{"id", "u"}, {"name", "N"}}}, {"business_id", "b"}}));
  EXPECT_THAT(signupError(), ::testing::HasSubstr("business_slug"));
  w.server.stop();
  EXPECT_EQ(signupError(), SignupService::kNoAnswerMessage);
  EXPECT_EQ(w.count("device_registration"), 0);
}

// The notifier over a container: busy while it runs, then signed in and registered, or the error.
class SignupNotifierTest : public SignupServiceTest {
 protected:
  void SetUp() override {
    container.overrideWithValue(databaseProvider, w.db);
    container.overrideWithValue<SecureStore>(secureStoreProvider, w.store);
    container.overrideWithValue(initialSyncFactoryProvider,
                                std::make_shared<InitialSyncFactory>(w.initialSync.factory()));
    // ApiClient keeps its address and store in static state, so what an earlier test left is
    // dropped first. The address has to be in the store before configure() runs, so that the
    // client points at the fake server.
    ApiClient::resetBaseUrl();
    ApiClient::setSecureStore(w.store);
    w.store->values["server_url"] = w.server.rootUrl();
    runUntilDone(ApiClient::configure());
  }
  void TearDown() override {
    container.dispose();
    ApiClient::setSecureStore(nullptr);
    ApiClient::resetBaseUrl();
  }
  ProviderContainer container;
};

TEST_F(SignupNotifierTest, SuccessSignsTheOwnerInAndRereadsTheRegistration) {
  auto notifier = container.read(signupProvider);
  auto registration = container.read(deviceRegistrationProvider);
  // Waiting here lets the provider finish its first read while there is no row yet, so the row
  // seen at the end has to come from a reread.
  ASSERT_TRUE(pumpUntil([&] { return !registration->state().isLoading; }));
  std::vector<bool> busy;
  // Only changes are recorded, not the state at the time of listening, which is why exactly two
  // entries are expected.
  auto subscription = notifier->listen([&](const SignupState& s) { busy.push_back(s.isLoading); });

  const auto result = runUntilDone(
      notifier->registerBusiness("Golden Lotus", "a@b.c", "secret", "1357", "spa", "Aung"));
  ASSERT_TRUE(result);
  EXPECT_THAT(busy, ElementsAre(true, false));
  const AuthState& auth = container.read(authProvider)->state();
  EXPECT_TRUE(auth.isAuthenticated);
  EXPECT_EQ(auth.businessSlug, "golden-lotus");
  EXPECT_EQ(auth.userName, "Aung");
  EXPECT_EQ(auth.vertical, "spa");
  EXPECT_FALSE(auth.isOffline);
  registration = container.read(deviceRegistrationProvider);
  // Two layers are checked: the provider has finished loading, and the value it loaded holds a
  // row, as an empty one also counts as a value.
  ASSERT_TRUE(pumpUntil([&] {
    return registration->state().hasValue() && registration->state().value->has_value();
  }));
}

TEST_F(SignupNotifierTest, FailureKeepsTheTextWithoutTheExceptionPrefixUntilCleared) {
  // The prefix is part of the server's text here, and it is cut off before the message is kept in
  // the state.
  answerSignup(DevReply::error(422, "Exception: Email has already been taken"));
  auto notifier = container.read(signupProvider);
  EXPECT_FALSE(runUntilDone(
      notifier->registerBusiness("Golden Lotus", "a@b.c", "secret", "1357", "spa", "Aung")));
  EXPECT_FALSE(notifier->state().isLoading);
  EXPECT_EQ(notifier->state().error, "Email has already been taken");
  EXPECT_FALSE(container.read(authProvider)->state().isAuthenticated);
  auto before = notifier->stateObject();
  notifier->clearError();
  EXPECT_EQ(notifier->state().error, std::nullopt);
  auto cleared = notifier->stateObject();
  notifier->clearError();  // nothing to clear: the very same state stays
  EXPECT_EQ(notifier->stateObject(), cleared);
  EXPECT_NE(before, cleared);
}

}  // namespace
}  // namespace morvane

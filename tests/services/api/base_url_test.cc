// The base URL rules: the build's default, the configured server URL, and what derives from it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "app/core/event_loop.h"
#include "app/services/api/api_client.h"
#include "app/services/api/app_constants.h"
#include "tests/support/fake_secure_store.h"

namespace morvane {
namespace {

using testing::FakeSecureStore;

// The base URL and the secure store are shared by the whole process through ApiClient, and the
// environment variable is too, so both ends of each test clear them. Tests change the address with
// configureWith, which stores the value first and then lets configure read it.
class BaseUrlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A variable set in the shell that runs the tests would otherwise replace the built-in address
    // they expect.
    unsetenv(AppConstants::kDefaultServerUrlEnv);
    ApiClient::resetBaseUrl();
    ApiClient::setSecureStore(store);
  }
  void TearDown() override {
    unsetenv(AppConstants::kDefaultServerUrlEnv);
    ApiClient::resetBaseUrl();
    // Takes this test's store out of ApiClient, so that later tests don't read or change it.
    ApiClient::setSecureStore(nullptr);
  }
  // An empty optional removes the key, while an empty string is stored as it is; configure must
  // treat both as no address. The loop runs until configure is done, so the new base holds on
  // return.
  void configureWith(std::optional<std::string> serverUrl) {
    if (serverUrl) {
      store->values["server_url"] = *serverUrl;
    } else {
      store->values.erase("server_url");
    }
    runUntilDone(ApiClient::configure());
  }

  // Held by the test and by ApiClient together, so a test can plant values and see which ones
  // configure removed.
  std::shared_ptr<FakeSecureStore> store = std::make_shared<FakeSecureStore>();
};

TEST_F(BaseUrlTest, ConfiguredServerUrlBecomesTheBaseOfNewClients) {
  struct Case {
    std::string stored;
    std::string base;
  };
  const Case cases[] = {
      {"http://192.168.1.20:3200", "http://192.168.1.20:3200/api/v1"},
      {"http://192.168.1.20:3200/", "http://192.168.1.20:3200/api/v1"},
      {"https://pos.example.test/api/v1", "https://pos.example.test/api/v1"},
      {"https://pos.example.test/api/v1/", "https://pos.example.test/api/v1"},
      {"https://pos.example.test//", "https://pos.example.test//api/v1"},  // one slash cut only
      {"https://pos.example.test/pos", "https://pos.example.test/pos/api/v1"},
      {" http://pos.local ", " http://pos.local /api/v1"},  // configure does not trim
  };
  for (const auto& c : cases) {
    configureWith(c.stored);
    EXPECT_EQ(ApiClient::currentBaseUrl(), c.base) << c.stored;
    EXPECT_EQ(ApiClient().baseUrl(), c.base) << c.stored;
  }
}

TEST_F(BaseUrlTest, EmptyOrMissingServerUrlMeansTheBuiltInServerAtOnce) {
  // The default already holds before configure has run.
  EXPECT_EQ(ApiClient::currentBaseUrl(), std::string(AppConstants::kBuiltInApiBaseUrl));
  EXPECT_TRUE(ApiClient::currentBaseUrl().starts_with("https://"));
  configureWith("http://pos.local:3000");
  EXPECT_EQ(ApiClient::currentBaseUrl(), "http://pos.local:3000/api/v1");
  for (const std::optional<std::string>& cleared : {std::optional<std::string>(""),
                                                    std::optional<std::string>()}) {
    // Sets a real address in each round. Without it the second round would start from the default
    // and pass even if a missing key were ignored.
    configureWith("http://pos.local:3000");
    configureWith(cleared);
    EXPECT_EQ(ApiClient::currentBaseUrl(), std::string(AppConstants::kBuiltInApiBaseUrl));
  }
}

TEST_F(BaseUrlTest, EveryClientFollowsAChangeOfAddressAtOnce) {
  configureWith("http://one.local");
  // Built while the first address holds; it must look the address up on use, not keep its own
  // copy.
  ApiClient before;
  configureWith("http://two.local");
  EXPECT_EQ(before.baseUrl(), "http://two.local/api/v1");
  EXPECT_EQ(ApiClient().baseUrl(), "http://two.local/api/v1");
}

TEST_F(BaseUrlTest, FailingKeyStoreReadPropagates) {
  // A failed read must not pass for a missing key, or the clients would quietly move to the
  // built-in server.
  store->failWith("Cannot create an item in a locked collection");
  EXPECT_ANY_THROW(runUntilDone(ApiClient::configure()));
}

TEST_F(BaseUrlTest, NormalizeApiBaseUrlTrimsAndFallsBackToTheDefault) {
  EXPECT_EQ(AppConstants::normalizeApiBaseUrl(""), AppConstants::kBuiltInApiBaseUrl);
  EXPECT_EQ(AppConstants::normalizeApiBaseUrl("  \t"), AppConstants::kBuiltInApiBaseUrl);
  // Unlike configure, this trims the blanks first, so the slash is at the end when it is cut.
  EXPECT_EQ(AppConstants::normalizeApiBaseUrl(" https://a.test/ "), "https://a.test/api/v1");
  EXPECT_EQ(AppConstants::normalizeApiBaseUrl("https://a.test/api/v1"), "https://a.test/api/v1");
}

TEST_F(BaseUrlTest, EnvironmentPointsTheDefaultAtTheDevServer) {
  setenv(AppConstants::kDefaultServerUrlEnv, "http://127.0.0.1:8077", 1);
  EXPECT_EQ(AppConstants::normalizeApiBaseUrl(""), "http://127.0.0.1:8077/api/v1");
  // No configure has run since the variable was set, so the default must be worked out at the
  // call.
  EXPECT_EQ(ApiClient::currentBaseUrl(), "http://127.0.0.1:8077/api/v1");
  configureWith("https://pos.example.test");  // a stored server URL still wins
  EXPECT_EQ(ApiClient::currentBaseUrl(), "https://pos.example.test/api/v1");
}

TEST_F(BaseUrlTest, RealtimeAndUploadAddressesFollowTheConfiguredServer) {
  // https gives wss and http gives ws; "/cable" takes the place of "/api/v1", and an explicit port
  // stays.
  EXPECT_EQ(AppConstants::deriveWsUrl("https://pos.example.test/api/v1"),
            "wss://pos.example.test/cable");
  EXPECT_EQ(AppConstants::deriveWsUrl("http://10.0.0.5:3000/api/v1"), "ws://10.0.0.5:3000/cable");
  EXPECT_EQ(AppConstants::wsBaseUrl(), AppConstants::deriveWsUrl(AppConstants::kBuiltInApiBaseUrl));
  configureWith("https://pos.example.test/");
  EXPECT_EQ(AppConstants::wsBaseUrl(), "wss://pos.example.test/cable");
  EXPECT_EQ(AppConstants::serverRoot(ApiClient().baseUrl()), "https://pos.example.test");
}

TEST_F(BaseUrlTest, TokensAreDroppedWhenTheServerMovesToAnotherOrigin) {
  store->values = {{"jwt", "access"}, {"refresh_token", "refresh"}};
  // SetUp has reset the base, so this is a first configure, and the default it replaces is not
  // held to be an earlier origin.
  configureWith("https://pos.example.test");  // start-up: the tokens belong to this server
  EXPECT_EQ(store->values.count("jwt"), 1u);

  // Host case, path and trailing slash don't count in the comparison.
  configureWith("https://POS.example.test/api/v1/");  // same origin, other spelling
  EXPECT_EQ(store->values.count("jwt"), 1u);

  configureWith("https://other.example.test");
  EXPECT_EQ(store->values.count("jwt"), 0u);
  // The refresh token must go too, as it could otherwise be sent to the new server.
  EXPECT_EQ(store->values.count("refresh_token"), 0u);

  // The move above removed the jwt, so a new one is planted to show that going back to the default
  // is a change of origin as well.
  store->values["jwt"] = "issued by other";
  configureWith("");  // the build's default server from the next start on
  EXPECT_EQ(store->values.count("jwt"), 0u);
}

TEST_F(BaseUrlTest, PortOrSchemeChangeIsAnotherOrigin) {
  configureWith("http://pos.local:3000");
  store->values["jwt"] = "a";
  // Only the port differs here, and only the scheme in the next move, so each is shown to count by
  // itself.
  configureWith("http://pos.local:3001");
  EXPECT_EQ(store->values.count("jwt"), 0u);
  store->values["jwt"] = "b";
  configureWith("https://pos.local:3001");
  EXPECT_EQ(store->values.count("jwt"), 0u);
}

}  // namespace
}  // namespace morvane

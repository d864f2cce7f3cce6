/*
 * Checks which server addresses can be stored and what storing one does to the clients. The first
 * test calls the validator on plain text; the others run save against a fake key store, then look
 * at that store and at the base URL in ApiClient. An accepted address is stored and takes effect
 * at once, a blank one removes the stored address, and a refused one changes nothing. Base URL and
 * store are shared through ApiClient, so the fixture resets them around each test.
 */
#include "app/services/api/server_address.h"

#include <gtest/gtest.h>

#include "app/core/event_loop.h"
#include "app/services/api/api_client.h"
#include "app/services/api/app_constants.h"
#include "tests/support/fake_secure_store.h"

namespace morvane {
namespace {

TEST(ServerAddressTest, OnlyHttpAndHttpsUrlsWithAHostAreAccepted) {
  struct Case {
    const char* text;
    std::optional<std::string> accepted;
  };
  const std::vector<Case> cases = {
      {"http://192.168.1.10:3200", "http://192.168.1.10:3200"},
      {"  https://pos.example.com/  ", "https://pos.example.com/"},
      {"HTTPS://POS.EXAMPLE.COM/api/v1", "HTTPS://POS.EXAMPLE.COM/api/v1"},
      {"http://[::1]:3200", "http://[::1]:3200"},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"192.168.1.10:3200", std::nullopt},
      {"pos.example.com", std::nullopt},
      {"ftp://pos.example.com", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
      {"javascript:alert(1)", std::nullopt},
      {"http://", std::nullopt},
      {"http:///path", std::nullopt},
      {"http://exa mple.com", std::nullopt},
  };
  for (const auto& c : cases) {
    // The quotes make the blank rows visible in a failure message.
    EXPECT_EQ(ServerAddress::validate(c.text), c.accepted) << '"' << c.text << '"';
  }
}

class ServerAddressSaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ApiClient::resetBaseUrl();
    ApiClient::setSecureStore(store);
  }
  void TearDown() override {
    ApiClient::setSecureStore(nullptr);
    ApiClient::resetBaseUrl();
  }
  // Runs the loop until the save is done, so its effects can be checked straight after.
  ServerAddress::SaveResult save(std::string text) {
    return runUntilDone(ServerAddress::save(store, std::move(text)));
  }
  std::shared_ptr<testing::FakeSecureStore> store = std::make_shared<testing::FakeSecureStore>();
};

TEST_F(ServerAddressSaveTest, AnotherOriginDropsTheTokensAndARefusedAddressChangesNothing) {
  store->values = {{"server_url", "http://10.0.0.1:3200"}, {"jwt", "j"}, {"refresh_token", "r"}};
  // Puts the stored address in force, so the first save has an origin to be compared with.
  runUntilDone(ApiClient::configure());

  EXPECT_EQ(save("  http://10.0.0.1:3200/ "), ServerAddress::SaveResult::saved);  // same origin
  EXPECT_EQ(store->values.at("server_url"), "http://10.0.0.1:3200/");
  EXPECT_EQ(store->values.at("jwt"), "j");

  // Without a scheme the text fails validation, so address, token and base URL must all keep their
  // values.
  EXPECT_EQ(save("10.0.0.2:3200"), ServerAddress::SaveResult::invalid);
  EXPECT_EQ(store->values.at("server_url"), "http://10.0.0.1:3200/");
  EXPECT_EQ(store->values.at("jwt"), "j");
  EXPECT_EQ(ApiClient::currentBaseUrl(), "http://10.0.0.1:3200/api/v1");

  EXPECT_EQ(save("https://pos.example.com"), ServerAddress::SaveResult::saved);
  EXPECT_EQ(ApiClient::currentBaseUrl(), "https://pos.example.com/api/v1");
  EXPECT_EQ(store->values.count("jwt"), 0u);
  EXPECT_EQ(store->values.count("refresh_token"), 0u);

  // Blank text is a wish to go back to the default, not an error, and the key is erased rather
  // than stored empty.
  EXPECT_EQ(save(" "), ServerAddress::SaveResult::cleared);
  EXPECT_EQ(store->values.count("server_url"), 0u);
  // The clients go to the built-in server at once.
  EXPECT_EQ(ApiClient::currentBaseUrl(), AppConstants::buildApiBaseUrl());
}

// Plain http carries PINs and tokens readable on the way: only to a host on the local network.
TEST_F(ServerAddressSaveTest, HttpOnlyForLoopbackAndPrivateHosts) {
  struct Case {
    const char* text;
    ServerAddress::SaveResult result;
  };
  using R = ServerAddress::SaveResult;
  const std::vector<Case> cases = {
      {"http://192.168.1.10:3200", R::saved}, {"http://10.0.0.5", R::saved},
      {"http://localhost:3200", R::saved},    {"https://pos.example.com", R::saved},
      {"http://127.0.0.1:8077", R::saved},    {"http://172.20.1.2", R::saved},
      {"http://[::1]:3200", R::saved},        {"https://8.8.8.8", R::saved},
      {"http://pos.example.com", R::insecure}, {"http://8.8.8.8", R::insecure},
      {"http://172.32.0.1", R::insecure},     {"http://192.169.1.1", R::insecure},
      {"http://localhost.example.com", R::insecure},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Each row starts from the same stored address, so a refused save can be seen to leave it
    // alone.
    store->values = {{"server_url", "https://before.example.com"}};
    EXPECT_EQ(save(c.text), c.result);
    if (c.result == R::saved) {
      EXPECT_EQ(store->values.at("server_url"), c.text);
    } else {
      EXPECT_EQ(store->values.at("server_url"), "https://before.example.com");
      EXPECT_EQ(ServerAddress::refusalText(c.result), ServerAddress::kInsecureMessage);
    }
  }
}

}  // namespace
}  // namespace morvane

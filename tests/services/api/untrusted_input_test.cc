// What the terminal does with answers it cannot trust: bodies nested or sized to kill the
// process, and tokens that must reach only the server that issued them.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "app/core/event_loop.h"
#include "app/services/api/api_client.h"
#include "app/services/api/app_constants.h"
#include "app/services/api/server_address.h"
#include "app/utils/bounded_json.h"
#include "tests/support/fake_secure_store.h"
#include "tools/dev_server/dev_server.h"

namespace morvane {
namespace {

using dev::DevReply;
using testing::FakeSecureStore;

std::string nested(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

TEST(BoundedJsonTest, NestingIsMeasuredOutsideStringsOnly) {
  struct Case {
    std::string text;
    bool within;
  };
  const std::vector<Case> cases = {
      {nested(kMaxJsonDepth), true},
      {nested(kMaxJsonDepth + 1), false},
      {"{\"a\":" + nested(kMaxJsonDepth) + "}", false},
      {"\"" + std::string(1000, '[') + "\"", true},            // brackets inside a string
      {"[\"\\\"" + std::string(1000, '{') + "\"]", true},      // after an escaped quote
      {std::string(100000, '[') + std::string(100000, ']'), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(jsonNestingWithin(c.text), c.within) << c.text.substr(0, 40);
  }
  EXPECT_TRUE(parseBoundedJson(nested(100000)).is_discarded());
  EXPECT_EQ(parseBoundedJson("{\"a\":[1]}")["a"][0], 1);
}

// Each value the strict parser refuses costs only itself: it reads as kUnreadableValue and the
// rest of the text parses.
TEST(BoundedJsonTest, UnreadableValuesAreMarkedAndTheRestParses) {
  struct Case {
    const char* label;
    std::string value;
    bool unreadable;
  };
  const std::vector<Case> cases = {
      {"a number past a double", "1e400", true},
      {"a negative one", "-1e400", true},
      {"an integer of 400 digits", "1" + std::string(400, '0'), true},
      {"a number too small reads as 0", "1e-400", false},
      {"a lone high surrogate", R"("a\ud800b")", true},
      {"a lone low surrogate", R"("\udc00")", true},
      {"a pair", R"("\ud83d\ude00")", false},
      {"a byte that is not UTF-8", "\"caf\xFF\"", true},
      {"an overlong form", "\"\xC0\xAF\"", true},
      {"UTF-8", "\"caf\xC3\xA9\"", false},
      {"a raw control character", "\"a\tb\"", true},
      {"an escaped quote and brackets", R"("say \"[{\"")", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string text = R"({"records":[{"id":"bad","v":)" + c.value +
                             R"(},{"id":"good","v":1}],"version":7})";
    EXPECT_TRUE(parseBoundedJson(text).is_discarded() == c.unreadable);
    const nlohmann::json marked = parseBoundedJson(markUnreadableValues(text));
    ASSERT_TRUE(marked.is_object());
    EXPECT_EQ(holdsUnreadableValue(marked["records"][0]), c.unreadable);
    EXPECT_FALSE(holdsUnreadableValue(marked["records"][1]));
    EXPECT_EQ(marked["version"], 7);
  }
  // Text without such a value is left exactly as it was.
  const std::string clean = R"({"a":[1.5,-2,3e10,"x\"y",true,null]})";
  EXPECT_EQ(markUnreadableValues(clean), clean);
}

class UntrustedAnswerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server.start();
  }
  ApiClient client() {
    ApiClientOptions options;
    options.baseUrl = server.apiUrl();
    options.store = store;
    options.retryDelays = {};
    return ApiClient(std::move(options));
  }
  static dev::DevServer::Options open() {
    dev::DevServer::Options options;
    options.requireAuth = false;
    return options;
  }

  dev::DevServer server{open()};
  std::shared_ptr<FakeSecureStore> store = std::make_shared<FakeSecureStore>();
};

// Each answer once killed the process on the parser's recursion or filled its memory; now each is
// no usable answer, sent once, and the next good answer is read.
TEST_F(UntrustedAnswerTest, DeepOrHugeBodiesAreNoUsableAnswer) {
  const std::vector<std::pair<const char*, DevReply>> answers = {
      {"nested 100,000 deep", DevReply::text(200, nested(100000), "application/json")},
      {"nested under a key nobody reads",
       DevReply::text(200, "{\"unknown\":" + nested(100000) + "}", "application/json")},
      {"100 MiB", DevReply::text(200, "[" + std::string(100u << 20, ' ') + "]",
                                 "application/json")},
  };
  ApiClient api = client();
  for (const auto& [name, answer] : answers) {
    SCOPED_TRACE(name);
    server.clearReceived();
    server.script("GET", "/api/v1/sync/pull", {answer});
    const ApiResponse response = runUntilDone(api.getResult("/sync/pull"));
    EXPECT_FALSE(response.isSuccess());
    EXPECT_FALSE(response.statusCode.has_value());
    EXPECT_EQ(server.count("GET", "/api/v1/sync/pull"), 1u);  // not sent again
  }
  server.script("GET", "/api/v1/sync/pull", {DevReply::json({{"updates", {{"a", 1}}}})});
  const auto good = runUntilDone(api.get("/sync/pull"));
  ASSERT_TRUE(good);
  EXPECT_EQ((*good)["updates"]["a"], 1);
}

// Tokens carry the origin that issued them; the process has one base URL, read per request.
class TokenOriginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv(AppConstants::kDefaultServerUrlEnv);
    ApiClient::resetBaseUrl();
    ApiClient::setSecureStore(store);
    first.start();
    second.start();
    for (dev::DevServer* s : {&first, &second}) {
      s->answerAlways("GET", "/api/v1/ping", DevReply::json({{"ok", true}}));
    }
  }
  void TearDown() override {
    unsetenv(AppConstants::kDefaultServerUrlEnv);
    ApiClient::setSecureStore(nullptr);
    ApiClient::resetBaseUrl();
  }
  static dev::DevServer::Options open() {
    dev::DevServer::Options options;
    options.requireAuth = false;
    return options;
  }
  void point(const dev::DevServer& server) {
    ASSERT_EQ(runUntilDone(ServerAddress::save(store, server.rootUrl())),
              ServerAddress::SaveResult::saved);
  }
  std::vector<std::optional<std::string>> bearers(const dev::DevServer& server) {
    std::vector<std::optional<std::string>> out;
    for (const auto& r : server.received("GET", "/api/v1/ping")) {
      out.push_back(r.header("authorization"));
    }
    return out;
  }
  // What a stale copy of the first server's tokens would look like.
  void plantFirstServersTokens() {
    store->values["jwt"] = "first-jwt";
    store->values["refresh_token"] = "first-refresh";
    store->values["token_origin"] = ApiClient::originOf(first.apiUrl());
  }

  std::shared_ptr<FakeSecureStore> store = std::make_shared<FakeSecureStore>();
  dev::DevServer first{open()};
  dev::DevServer second{open()};
};

TEST_F(TokenOriginTest, AfterAnAddressChangeNoRequestCarriesTheOldServersToken) {
  point(first);
  ApiClient api;  // built before the change, like the sync service's client
  runUntilDone(api.saveTokens("first-jwt", "first-refresh"));
  runUntilDone(api.get("/ping"));
  EXPECT_EQ(bearers(first), (std::vector<std::optional<std::string>>{"Bearer first-jwt"}));

  point(second);
  EXPECT_EQ(store->values.count("jwt"), 0u);  // dropped with the change
  plantFirstServersTokens();                   // and even if they were still there
  runUntilDone(api.get("/ping"));
  runUntilDone(ApiClient().get("/ping"));
  EXPECT_EQ(first.count("GET", "/api/v1/ping"), 1u);  // the old client moved too
  EXPECT_EQ(bearers(second), (std::vector<std::optional<std::string>>{std::nullopt, std::nullopt}));

  // A 401 from the new server does not fetch a refresh with the old server's refresh token.
  second.script("GET", "/api/v1/ping", {DevReply::error(401, "who are you")});
  runUntilDone(api.getResult("/ping"));
  EXPECT_EQ(second.count("POST", "/api/v1/auth/refresh"), 0u);
}

TEST_F(TokenOriginTest, AfterClearingTheAddressAndARestartTheDefaultServerGetsNoForeignToken) {
  point(first);
  runUntilDone(ApiClient().saveTokens("first-jwt", "first-refresh"));
  ASSERT_EQ(runUntilDone(ServerAddress::save(store, "")), ServerAddress::SaveResult::cleared);

  // The next start, with the default server being the second one.
  ApiClient::resetBaseUrl();
  setenv(AppConstants::kDefaultServerUrlEnv, second.rootUrl().c_str(), 1);
  plantFirstServersTokens();
  runUntilDone(ApiClient::configure());
  plantFirstServersTokens();
  runUntilDone(ApiClient().get("/ping"));
  EXPECT_EQ(bearers(second), (std::vector<std::optional<std::string>>{std::nullopt}));

  // Tokens the second server issues go to it.
  runUntilDone(ApiClient().saveTokens("second-jwt", "second-refresh"));
  runUntilDone(ApiClient().get("/ping"));
  EXPECT_EQ(bearers(second).back(), "Bearer second-jwt");
}

}  // namespace
}  // namespace morvane

/*
 * Runs ApiClient over loopback against a DevServer and checks both what the caller gets and what
 * the server received. The fixture supplies a fake key store seeded with tokens, a fake clock and
 * a log sink that collects lines. A typical test sets the server's replies first, then starts a
 * request and drives it to its end, with retry waits and time limits passing on the fake clock.
 * Tests that depend on real socket timing clear the clock option and pump the main loop instead.
 * Where a test replaces the server, it has to build its client afterwards, because the address is
 * copied into the options.
 */
#include "app/services/api/api_client.h"

#include <gtest/gtest.h>

#include <coroutine>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/core/event_loop.h"
#include "app/core/log.h"
#include "tests/support/api_test_support.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_secure_store.h"
#include "tests/support/started_task.h"
#include "tools/dev_server/dev_server.h"

namespace morvane {
namespace {

using dev::DevReply;
using dev::DevServer;
using nlohmann::json;
using testing::driveWithClock;
using testing::FakeClock;
using testing::FakeSecureStore;
using testing::StartedTask;
using namespace std::chrono_literals;

// What a test sends, by method, so one table can cover every kind of request.
Task<ApiResponse> sendAs(ApiClient* client, std::string method, std::string path,
                         std::optional<std::string> key) {
  // The text parameters are taken by value so that they live in the coroutine frame while the
  // request is suspended. The client is only pointed to and must outlive the task. The key reaches
  // the server on a POST alone; the other methods ignore it.
  if (method == "GET") co_return co_await client->getResult(path);
  if (method == "PUT") co_return co_await client->putResult(path, JsonBody::object());
  // patch gives back only a body or nothing, so a response is put together from that: 200 when
  // there is a body, no status when there is none. A caller therefore can't learn the real status
  // of a PATCH here and should check what the server counted.
  if (method == "PATCH") {
    auto body = co_await client->patch(path, JsonBody::object());
    co_return ApiResponse{body ? std::optional<int>(200) : std::nullopt, nullptr, {}, {}};
  }
  co_return co_await client->postResult(path, JsonBody::object(), key);
}

// A key store whose reads wait until the test lets them go, as a keyring does while its unlock
// prompt waits for somebody.
class PromptingSecureStore : public SecureStore {
 public:
  Task<std::optional<std::string>> read(std::string) override {
    // The awaiter lives in the coroutine frame, so it stays valid for as long as the read is
    // suspended. Once resumed, the read finds no value.
    Prompt prompt{this};
    co_await prompt;
    co_return std::nullopt;
  }
  Task<void> write(std::string, std::optional<std::string>) override { co_return; }
  Task<void> remove(std::string) override { co_return; }
  Task<std::map<std::string, std::string>> readAll() override {
    co_return std::map<std::string, std::string>();
  }
  // True from the moment a read suspends until answer() lets it go.
  bool prompting() const { return static_cast<bool>(waiting_); }
  void answer() {
    // The handle is cleared before the resume, so a second answer() does nothing, and a read begun
    // during the resume can store its own handle without losing it.
    if (auto h = std::exchange(waiting_, {})) h.resume();
  }

 private:
  struct Prompt {
    PromptingSecureStore* store;
    // Never ready, so every read suspends and control returns to whoever started it.
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) { store->waiting_ = h; }
    void await_resume() const noexcept {}
  };
  // There is room for one suspended read, so a test may have only one waiting at a time.
  std::coroutine_handle<> waiting_;
};

class ApiClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server = startServer();
    // The sink captures the fixture, so TearDown has to put the previous one back before the
    // fixture is destroyed.
    previousSink = setLogSink([this](const std::string& line) { logs.push_back(line); });
    // The origin is computed from the running server's address, which is why the server starts
    // first.
    store->values = {{"jwt", "access-1"},
                     {"refresh_token", "refresh-1"},
                     {"token_origin", ApiClient::originOf(server->apiUrl())}};
  }
  void TearDown() override { setLogSink(previousSink); }

  // Authentication is switched off even in options that a caller passes in. The server then
  // accepts any token or none, and each test decides for itself which replies are a 401.
  static std::unique_ptr<DevServer> startServer(DevServer::Options options = {}) {
    options.requireAuth = false;
    auto server = std::make_unique<DevServer>(options);
    server->start();
    return server;
  }

  // Limits and retry delays are left at the client's defaults, so tests that don't set them check
  // the real values, such as the thirty-second limit. The clock is a plain pointer into the
  // fixture, and the store is shared, so a test can change its values between requests.
  ApiClientOptions options() {
    ApiClientOptions o;
    o.baseUrl = server->apiUrl();
    o.store = store;
    o.clock = &clock;
    return o;
  }
  ApiClient client() { return ApiClient(options()); }

  template <typename T>
  T finish(StartedTask<T>& task) {
    // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void.
    EXPECT_TRUE(driveWithClock(task, clock));
    return task.get();
  }
  template <typename T>
  T run(Task<T> task) {
    // The task is moved into a StartedTask local to this call and driven to its end before the
    // call returns. A client that the task refers to only has to live through the full expression.
    StartedTask<T> started(std::move(task));
    return finish(started);
  }

  std::unique_ptr<DevServer> server;
  std::shared_ptr<FakeSecureStore> store = std::make_shared<FakeSecureStore>();
  FakeClock clock;
  std::vector<std::string> logs;
  LogSink previousSink;
};

TEST_F(ApiClientTest, SendsJsonHeadersAndTheTokenStoredAtTheMomentOfEachRequest) {
  server->answerAlways("GET", "/api/v1/me", DevReply::json({{"id", "u1"}}));
  auto api = client();
  EXPECT_EQ(run(api.get("/me")), json({{"id", "u1"}}));
  // Changing the store without telling the client shows that the token is not cached: the second
  // request already carries "access-2". After the erase the header is left out altogether, not
  // sent empty.
  store->values["jwt"] = "access-2";
  run(api.get("me"));  // a path without its leading slash lands in the same place
  store->values.erase("jwt");
  run(api.get("/me"));

  const auto sent = server->received("GET", "/api/v1/me");
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].header("authorization"), "Bearer access-1");
  EXPECT_EQ(sent[0].header("accept"), "application/json");
  EXPECT_EQ(sent[0].header("content-type"), "application/json");
  EXPECT_EQ(sent[1].header("authorization"), "Bearer access-2");
  EXPECT_EQ(sent[2].header("authorization"), std::nullopt);
}

TEST_F(ApiClientTest, QueryValuesAndBodiesTravelIntact) {
  server->answerAlways("GET", "/api/v1/sync/pull", DevReply::json({{"ok", true}}));
  server->answerAlways("POST", "/api/v1/accounts/charge_to_room", DevReply::json({{"id", 7}}));
  auto api = client();
  // The values hold quotes, an ampersand, an equals sign, a space, a slash and a letter outside
  // ASCII. Left unescaped, "a&b=c d/é" would split into a second parameter named b.
  run(api.get("/sync/pull", {{"current_versions", R"({"products":3})"}, {"q", "a&b=c d/é"}}));
  // JsonBody keeps insertion order, while nlohmann::json sorts its keys and would put "items"
  // first. The body is compared as text below, so the type matters.
  JsonBody body;
  body["reservation_id"] = "r1";
  body["outlet_type"] = "pos";
  body["items"] = JsonBody::array({{{"name", "Tea"}}});
  run(api.post("/accounts/charge_to_room", body));

  const auto pull = server->received("GET", "/api/v1/sync/pull");
  ASSERT_EQ(pull.size(), 1u);
  EXPECT_EQ(pull[0].query.at("current_versions"), R"({"products":3})");
  EXPECT_EQ(pull[0].query.at("q"), "a&b=c d/é");
  const auto charge = server->received("POST", "/api/v1/accounts/charge_to_room");
  ASSERT_EQ(charge.size(), 1u);
  // Members keep the order they were built in.
  EXPECT_EQ(charge[0].body,
            R"({"reservation_id":"r1","outlet_type":"pos","items":[{"name":"Tea"}]})");
}

TEST_F(ApiClientTest, EncodesIdsAsOnePathSegment) {
  EXPECT_EQ(encodePathSegment("3f2a-9c"), "3f2a-9c");
  // The slash, space, question mark, hash and percent sign each become an escape. Without this the
  // slash would add a path segment, and the question mark would start a query.
  EXPECT_EQ(encodePathSegment("a/b c?d#e%"), "a%2Fb%20c%3Fd%23e%25");
  // Dot segments would be resolved away and send the request elsewhere.
  EXPECT_EQ(encodePathSegment(".."), "%252E%252E");
  // URL parsers also read %2E as a dot, so one round of escaping would not be enough. The percent
  // sign is escaped as well: "." becomes "%2E" and then "%252E".
  EXPECT_EQ(encodePathSegment("."), "%252E");
  // Only a segment that is nothing but dots is special; a dot inside a longer id stays as it is.
  EXPECT_EQ(encodePathSegment("v1.2"), "v1.2");
}

// ---- token refresh ----

TEST_F(ApiClientTest, A401RefreshesOnceAndResendsWithTheNewToken) {
  // Scripted replies are used in order: the first GET meets the 401 and the resent one gets the
  // data. The caller sees only the second answer.
  server->script("GET", "/api/v1/products",
                 {DevReply::error(401, "expired"), DevReply::json({{"data", json::array()}})});
  server->script("POST", "/api/v1/auth/refresh",
                 {DevReply::json({{"token", "access-2"}, {"refresh_token", "refresh-2"}})});
  auto api = client();
  EXPECT_EQ(run(api.get("/products")), json({{"data", json::array()}}));

  const auto sent = server->received("GET", "/api/v1/products");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].header("authorization"), "Bearer access-1");
  EXPECT_EQ(sent[1].header("authorization"), "Bearer access-2");
  const auto refresh = server->received("POST", "/api/v1/auth/refresh");
  ASSERT_EQ(refresh.size(), 1u);
  EXPECT_EQ(refresh[0].json(), json({{"refresh_token", "refresh-1"}}));
  EXPECT_EQ(refresh[0].header("authorization"), std::nullopt);  // the refresh goes out bare
  // Both tokens are replaced in the store, so the next refresh would send "refresh-2".
  EXPECT_EQ(store->values["jwt"], "access-2");
  EXPECT_EQ(store->values["refresh_token"], "refresh-2");
}

TEST_F(ApiClientTest, A401OnTheResentRequestIsTheResult) {
  // The server refuses the new token too. Two GETs and one refresh show that a request gets a
  // single refresh, which keeps a server that always answers 401 from causing an endless loop.
  server->answerAlways("GET", "/api/v1/products", DevReply::error(401, "still expired"));
  server->answerAlways("POST", "/api/v1/auth/refresh",
                       DevReply::json({{"token", "access-2"}, {"refresh_token", "refresh-2"}}));
  auto api = client();
  const ApiResponse response = run(api.getResult("/products"));
  EXPECT_EQ(response.statusCode, 401);
  EXPECT_EQ(response.errorMessage(), "still expired");
  EXPECT_EQ(server->count("GET", "/api/v1/products"), 2u);
  EXPECT_EQ(server->count("POST", "/api/v1/auth/refresh"), 1u);
}

TEST_F(ApiClientTest, RefreshOutcomes) {
  struct Case {
    std::string name;
    std::optional<DevReply> refreshReply;  // none: no refresh token stored
    bool refreshed;
    // An empty value here means that the key is absent from the store.
    std::optional<std::string> jwtAfter;
    std::optional<std::string> refreshAfter;
  };
  // Only a 200 whose body is a JSON object of the right types counts as a refresh; in the failing
  // rows the stored tokens stay untouched. An object without a token still counts: the stored
  // token is removed, the refresh token becomes "r2" and the request is sent again.
  const std::vector<Case> cases = {
      {"201 counts as failed", DevReply::json(201, {{"token", "new"}}), false, "access-1",
       "refresh-1"},
      {"refused", DevReply::error(401, "revoked"), false, "access-1", "refresh-1"},
      {"server error is not retried", DevReply::error(503, "down"), false, "access-1", "refresh-1"},
      {"no new refresh token keeps the old", DevReply::json({{"token", "new"}}), true, "new",
       "refresh-1"},
      {"null refresh token keeps the old",
       DevReply::json({{"token", "new"}, {"refresh_token", nullptr}}), true, "new", "refresh-1"},
      {"no token removes the stored one", DevReply::json({{"refresh_token", "r2"}}), true,
       std::nullopt, "r2"},
      {"answer that is not JSON", DevReply::text(200, "ok"), false, "access-1", "refresh-1"},
      {"token of the wrong type", DevReply::json({{"token", 5}}), false, "access-1", "refresh-1"},
      {"nothing to refresh with", std::nullopt, false, "access-1", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new server for each row makes the counts start from zero. The store is then rebuilt as
    // well, since its origin has to name the new address.
    server = startServer();
    store->values = {{"jwt", "access-1"}, {"token_origin", ApiClient::originOf(server->apiUrl())}};
    if (c.refreshReply) {
      store->values["refresh_token"] = "refresh-1";
      server->script("POST", "/api/v1/auth/refresh", {*c.refreshReply});
    }
    // The second reply is used only when a refresh leads to a resend, so the final status, 200 or
    // 401, tells which way the request went.
    server->script("GET", "/api/v1/x", {DevReply::error(401, "expired"), DevReply::json({})});
    auto api = client();
    const ApiResponse response = run(api.getResult("/x"));
    EXPECT_EQ(response.statusCode, c.refreshed ? 200 : 401);
    EXPECT_EQ(server->count("GET", "/api/v1/x"), c.refreshed ? 2u : 1u);
    // Without a stored refresh token the refresh endpoint is not called at all.
    EXPECT_EQ(server->count("POST", "/api/v1/auth/refresh"), c.refreshReply ? 1u : 0u);
    // Looks keys up with find, because operator[] would insert an empty text and make a removed
    // token look present.
    auto stored = [&](const char* key) -> std::optional<std::string> {
      auto it = store->values.find(key);
      return it == store->values.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    EXPECT_EQ(stored("jwt"), c.jwtAfter);
    EXPECT_EQ(stored("refresh_token"), c.refreshAfter);
  }
}

// ---- retries ----

TEST_F(ApiClientTest, OnlyTransientFailuresOfRepeatableRequestsAreSentAgain) {
  // Three sends are the first attempt and two retries. The retried statuses are 408, 429 and the
  // listed 5xx ones except 501; the other 4xx rows end at once. GET, PUT and PATCH can be repeated
  // as they are, whereas a POST needs a key before even a 503 is retried, and a key does not make
  // 422 or 409 retryable.
  struct Case {
    std::string method;
    bool idempotencyKey;
    int status;
    std::size_t sends;
  };
  const Case cases[] = {
      {"GET", false, 503, 3},   {"GET", false, 500, 3},  {"GET", false, 429, 3},
      {"GET", false, 408, 3},   {"GET", false, 599, 3},  {"GET", false, 409, 1},
      {"GET", false, 422, 1},   {"GET", false, 400, 1},  {"GET", false, 403, 1},
      {"GET", false, 404, 1},   {"GET", false, 501, 1},  {"PUT", false, 502, 3},
      {"PATCH", false, 504, 3}, {"POST", false, 503, 1}, {"POST", false, 500, 1},
      {"POST", true, 503, 3},   {"POST", true, 422, 1},  {"POST", true, 409, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + std::to_string(c.status) + (c.idempotencyKey ? " keyed" : ""));
    server = startServer();
    server->answerAlways(c.method, "/api/v1/thing", DevReply::error(c.status, "no"));
    auto api = client();
    const std::optional<std::string> key =
        c.idempotencyKey ? std::optional<std::string>("row-1") : std::nullopt;
    // The task holds a pointer to api, which is declared first and so is destroyed after it.
    StartedTask<ApiResponse> call(sendAs(&api, c.method, "/thing", key));
    ASSERT_TRUE(driveWithClock(call, clock));
    EXPECT_EQ(server->count(c.method, "/api/v1/thing"), c.sends);
  }
}

TEST_F(ApiClientTest, RetriesComeOneAndThenThreeSecondsLater) {
  std::vector<FakeClock::TimePoint> arrivals;
  // Notes the fake time at which each attempt reaches the server. That clock moves only when it is
  // advanced, so the gaps can be compared exactly, and the four seconds of waiting cost no real
  // time.
  server->onRequest([&](const dev::DevRequest&) { arrivals.push_back(clock.now()); });
  server->answerAlways("GET", "/api/v1/settings", DevReply::error(503, "busy"));
  auto api = client();
  const ApiResponse response = run(api.getResult("/settings"));
  EXPECT_EQ(response.statusCode, 503);
  ASSERT_EQ(arrivals.size(), 3u);
  EXPECT_EQ(arrivals[1] - arrivals[0], 1s);
  EXPECT_EQ(arrivals[2] - arrivals[1], 3s);
}

TEST_F(ApiClientTest, AThirdAttemptThatSucceedsIsTheResult) {
  // A lost connection and a 502 draw on the same budget of three attempts, so the third is the
  // last that could succeed.
  server->script("PUT", "/api/v1/products/p1",
                 {DevReply::drop(), DevReply::error(502, "gateway"), DevReply::json({{"ok", 1}})});
  auto api = client();
  EXPECT_EQ(run(api.put("/products/p1", JsonBody::object())), json({{"ok", 1}}));
  // Attempts that a later one makes good leave no log line.
  EXPECT_TRUE(logs.empty());
}

TEST_F(ApiClientTest, APostWithoutIdempotencyKeyIsNotResentAfterALostReply) {
  // The server gets the request and drops the connection without a reply, so the client can't know
  // whether the push was carried out. Sending it again could apply it twice.
  server->answerAlways("POST", "/api/v1/sync/push", DevReply::drop());
  auto api = client();
  const ApiResponse response = run(api.postResult("/sync/push", JsonBody::object()));
  EXPECT_FALSE(response.statusCode);
  EXPECT_EQ(response.errorType, ApiErrorKind::connectionError);
  EXPECT_EQ(server->count("POST", "/api/v1/sync/push"), 1u);
}

TEST_F(ApiClientTest, AKeyedPostIsResentWithTheSameKey) {
  // Two lost replies use up both retries, and the 201 comes on the last attempt.
  server->script("POST", "/api/v1/hotel_reservations",
                 {DevReply::drop(), DevReply::drop(), DevReply::json(201, {{"id", "srv-1"}})});
  auto api = client();
  const auto created =
      run(api.post("/hotel_reservations", JsonBody{{"client_uuid", "c-1"}}, "c-1"));
  EXPECT_EQ(created, json({{"id", "srv-1"}}));
  const auto sent = server->received("POST", "/api/v1/hotel_reservations");
  ASSERT_EQ(sent.size(), 3u);
  for (const auto& request : sent) {
    // The key has to be the same on each attempt, or the server could not recognise a repeat of
    // the same creation.
    EXPECT_EQ(request.header("idempotency-key"), "c-1");
    EXPECT_EQ(request.json(), json({{"client_uuid", "c-1"}}));  // the body keeps its fields
  }
}

TEST_F(ApiClientTest, AnAnswerThatIsNotTheJsonItClaimsIsNotRetried) {
  server->answerAlways("GET", "/api/v1/settings", DevReply::text(200, "{oops", "application/json"));
  auto api = client();
  const ApiResponse response = run(api.getResult("/settings"));
  // The server did send a 200, but a body that can't be parsed leaves the response without a
  // status. The failure kind is not a connection error, and the same broken answer is not asked
  // for again.
  EXPECT_FALSE(response.statusCode);
  EXPECT_EQ(response.errorType, ApiErrorKind::other);
  EXPECT_EQ(server->count("GET", "/api/v1/settings"), 1u);
}

// ---- time limits ----

TEST_F(ApiClientTest, ASilentServerEndsTheRequestAfterThirtySeconds) {
  server->answerAlways("POST", "/api/v1/sync/push", DevReply::hang());
  auto api = client();
  StartedTask<ApiResponse> call(api.postResult("/sync/push", JsonBody::object()));
  // Reaching the server takes real time while the fake clock stands still. Waiting for the arrival
  // first makes sure that the timer examined below is the one for the answer.
  ASSERT_TRUE(pumpUntil([&] { return server->count("POST", "/api/v1/sync/push") == 1; }));
  // Once the server holds the whole request the client waits for the answer, on one timer.
  const auto sent = clock.now();
  EXPECT_EQ(clock.nextDue(), sent + 30s);
  // Stops one millisecond short of the limit and then crosses it, which pins the limit to exactly
  // thirty seconds.
  clock.advance(29'999ms);
  EXPECT_FALSE(call.done());
  clock.advance(1ms);
  // The clock only makes the timer due; the main loop still has to run before the task finishes.
  ASSERT_TRUE(pumpUntil([&] { return call.done(); }));
  const ApiResponse response = call.get();
  EXPECT_FALSE(response.statusCode);
  ASSERT_TRUE(response.errorType);
  EXPECT_TRUE(isTimeout(*response.errorType));
  EXPECT_EQ(server->count("POST", "/api/v1/sync/push"), 1u);  // a plain POST is not resent
}

TEST_F(ApiClientTest, TheTokenRefreshHasTheSameTimeLimit) {
  server->answerAlways("GET", "/api/v1/products", DevReply::error(401, "expired"));
  server->answerAlways("POST", "/api/v1/auth/refresh", DevReply::hang());
  auto api = client();
  StartedTask<ApiResponse> call(api.getResult("/products"));
  ASSERT_TRUE(pumpUntil([&] { return server->count("POST", "/api/v1/auth/refresh") == 1; }));
  const auto sent = clock.now();
  EXPECT_EQ(clock.nextDue(), sent + 30s);
  clock.advance(29'999ms);
  EXPECT_FALSE(call.done());
  clock.advance(1ms);
  ASSERT_TRUE(pumpUntil([&] { return call.done(); }));
  // A refresh that times out is treated like a refused one: the caller gets the original 401 and
  // the stored token is kept.
  EXPECT_EQ(call.get().statusCode, 401);
  EXPECT_EQ(store->values["jwt"], "access-1");
}

TEST_F(ApiClientTest, ASlowAnswerInsideTheLimitArrives) {
  server->answerAlways("GET", "/api/v1/settings",
                       DevReply::json({{"name", "Cafe"}}).after(std::chrono::milliseconds(50)));
  ApiClientOptions o = options();
  o.clock = nullptr;  // the real clock, with limits far above the delay
  ApiClient api(o);
  // runUntilDone is used because advancing the fake clock would not move a client that runs on
  // real time.
  EXPECT_EQ(runUntilDone(api.get("/settings")), json({{"name", "Cafe"}}));
}

// ---- failure texts, produced for real on loopback ----

TEST_F(ApiClientTest, FailureTextsOnLoopback) {
  GTlsCertificate* certificate = testing::makeSelfSignedCertificate();
  ASSERT_NE(certificate, nullptr) << "openssl is needed to make the test certificate";
  DevServer::Options tlsOptions;
  tlsOptions.tls = certificate;
  auto tlsServer = startServer(tlsOptions);
  // Gives up the test's own reference once the server has been started with the certificate.
  g_object_unref(certificate);
  auto closed = startServer();
  // The address is copied out before the server is destroyed, so its port is known to have been
  // free a moment ago and a connection there is refused.
  const std::string closedUrl = closed->apiUrl();
  closed.reset();  // nothing listens on that port any more
  server->answerAlways("GET", "/api/v1/ping", DevReply::hang());

  struct Case {
    std::string base;
    ApiErrorKind kind;
    std::string text;
    std::chrono::milliseconds limit = 20s;  // far above a loaded machine's TLS start-up
  };
  const std::string silent = server->apiUrl();
  const auto label = [](const std::string& url) {
    return url.substr(std::string("http://").size(), url.find("/api") - 7);
  };
  const std::string tlsLabel = tlsServer->apiUrl().substr(8, tlsServer->apiUrl().find("/api") - 8);
  // Each row brings about one failure for real: a closed port, a name under the reserved .invalid
  // domain that can't be resolved, a server that never replies and a self-signed certificate. The
  // silent row shortens its limit to 300 ms, since it has to wait the limit out.
  const Case cases[] = {
      {closedUrl, ApiErrorKind::connectionError,
       "Can't reach the server at " + label(closedUrl) +
           " \u2014 the connection was refused. Check the server is running and reachable."},
      {"http://morvane-test.invalid:3200/api/v1", ApiErrorKind::connectionError,
       "Can't reach the server: the tablet couldn't look up \"morvane-test.invalid:3200\". Check "
       "its Wi-Fi or internet connection."},
      {silent, ApiErrorKind::receiveTimeout,
       "The server at " + label(silent) +
           " took too long to respond. Check the connection and try again.",
       300ms},
      {tlsServer->apiUrl(), ApiErrorKind::badCertificate,
       "Couldn't establish a secure connection to " + tlsLabel + " (certificate problem)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base);
    ApiClientOptions o = options();
    o.baseUrl = c.base;
    o.clock = nullptr;
    o.limits = {c.limit, c.limit, c.limit};
    // With no retries each row makes one attempt.
    o.retryDelays = {};
    ApiClient api(o);
    // Cleared for each row, so that the count below covers this request alone.
    logs.clear();
    const ApiResponse response = runUntilDone(api.getResult("/ping"));
    EXPECT_FALSE(response.statusCode);
    EXPECT_EQ(response.errorType, c.kind) << response.message.value_or("");
    EXPECT_EQ(response.describeFailure(api.baseUrl()), c.text) << response.message.value_or("");
    ASSERT_EQ(logs.size(), 1u);
    // The word null stands where the status would be when no answer came.
    EXPECT_EQ(logs[0], "[API] GET /ping error: null " + response.message.value_or(""));
  }
}

// A server that trickles its answer a byte at a time keeps every single wait far below the receive
// limit; one that never answers, or holds the line, reaches no limit of a phase in time either.
// The whole request still ends at its own limit, and says why.
TEST_F(ApiClientTest, EveryRequestEndsAtItsOverallLimitWhateverTheServerDoes) {
  server->answerAlways("GET", "/api/v1/trickle", DevReply::trickle(40ms));
  server->answerAlways("POST", "/api/v1/trickle", DevReply::trickle(40ms, 201));
  server->answerAlways("GET", "/api/v1/silent", DevReply::hang());
  const std::string host = server->apiUrl().substr(7, server->apiUrl().find("/api") - 7);
  struct Case {
    std::string method;
    std::string path;
  };
  for (const Case& c :
       {Case{"GET", "/trickle"}, Case{"POST", "/trickle"}, Case{"GET", "/silent"}}) {
    SCOPED_TRACE(c.method + " " + c.path);
    ApiClientOptions o = options();
    o.clock = nullptr;  // the real clock: the server's bytes come in real time
    // The receive limit is far above both the 40 ms between bytes and the 400 ms total, so it
    // can't be what ends the request.
    o.limits.receive = 20s;
    o.limits.total = 400ms;
    o.retryDelays = {};
    ApiClient api(o);
    // The key matters only for the POST row. With the retry delays emptied, even that repeatable
    // request gets one attempt.
    StartedTask<ApiResponse> request(sendAs(&api, c.method, c.path, std::string("k-1")));
    ASSERT_TRUE(pumpUntil([&] { return request.done(); }, 10000)) << "the request never ended";
    const ApiResponse response = request.get();
    EXPECT_FALSE(response.statusCode);
    // Running into the overall limit is reported as a receive timeout, so the user reads the same
    // text for a trickling server as for a silent one. The message for the log is what tells them
    // apart, by naming the 400 ms.
    EXPECT_EQ(response.errorType, ApiErrorKind::receiveTimeout);
    EXPECT_EQ(response.message,
              "The request to " + host + " timed out: no complete answer within 400 ms");
    EXPECT_EQ(response.describeFailure(api.baseUrl()),
              "The server at " + host +
                  " took too long to respond. Check the connection and try "
                  "again.");
  }
}

// One owner can end every request it started: the one under way at once, a later one before it is
// sent, through any copy of the client.
TEST_F(ApiClientTest, ACancelEndsTheRequestUnderWayAndKeepsLaterOnesFromLeaving) {
  server->answerAlways("GET", "/api/v1/silent", DevReply::hang());
  auto api = client();
  // The copy is made before cancelWith is called on the original, and the cancel still reaches it.
  // Copies share this setting instead of each keeping its own.
  ApiClient copy = api;
  auto cancel = std::make_shared<RequestCancel>();
  api.cancelWith(cancel);
  StartedTask<ApiResponse> waiting(copy.getResult("/silent"));
  // Waits until the server holds the request, so the cancel meets one that is under way and not
  // one still being prepared.
  ASSERT_TRUE(pumpUntil([&] { return server->count("GET", "/api/v1/silent") == 1; }));
  cancel->cancel();
  ASSERT_TRUE(pumpUntil([&] { return waiting.done(); }));
  EXPECT_EQ(waiting.get().errorType, ApiErrorKind::cancelled);
  // A cancelled RequestCancel stays cancelled: a request started afterwards fails with the same
  // kind.
  EXPECT_EQ(run(copy.getResult("/silent")).errorType, ApiErrorKind::cancelled);
  EXPECT_EQ(server->count("GET", "/api/v1/silent"), 1u);  // the later one never left

  // Passing null detaches the cancel for every copy, and requests work again. The new reply
  // replaces the hanging one for the same path.
  api.cancelWith(nullptr);
  server->answerAlways("GET", "/api/v1/silent", DevReply::json({{"ok", true}}));
  EXPECT_EQ(run(copy.getResult("/silent")).statusCode, 200);
}

// The token is read before every request; a key store that never answers fails the request,
// unsent, at the connect limit instead of holding it (and the sync run behind it) for good.
TEST_F(ApiClientTest, AKeyStoreThatNeverAnswersFailsTheRequestUnsentAtTheConnectLimit) {
  server->answerAlways("GET", "/api/v1/me", DevReply::json({{"id", "u1"}}));
  auto keyring = std::make_shared<PromptingSecureStore>();
  ApiClientOptions o = options();
  o.store = keyring;
  o.retryDelays = {};
  ApiClient api(o);
  StartedTask<ApiResponse> request(api.getResult("/me"));
  // Starting the task runs it straight to the token read, so the key store is already waiting
  // before the loop has turned once.
  ASSERT_TRUE(keyring->prompting());
  clock.advance(29s);
  // Runs whatever is ready without blocking. Otherwise the check that follows could pass merely
  // because a finished request had not been processed yet.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_FALSE(request.done());
  // Together with the 29 seconds before, this reaches the thirty-second limit.
  clock.advance(1s);
  ASSERT_TRUE(pumpUntil([&] { return request.done(); }));
  const ApiResponse response = request.get();
  EXPECT_FALSE(response.statusCode);
  // Tells the caller that the server never saw the request, which a missing status alone does not
  // say.
  EXPECT_FALSE(response.requestSent);
  EXPECT_EQ(response.message, "The key store did not give the sign-in token within 30000 ms");
  EXPECT_TRUE(server->received("GET", "/api/v1/me").empty());

  // The read resumes long after its request has failed, so its late result must not start a send.
  // The loop is drained again to give a stray request the chance to show up.
  keyring->answer();  // the prompt is answered at last: nothing more goes out
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_TRUE(server->received("GET", "/api/v1/me").empty());
}

// ---- results and log lines ----

TEST_F(ApiClientTest, LogLinesNameMethodPathStatusAndMessageButNeverTheToken) {
  // The replies use 4xx statuses that are not retried, so each call logs exactly one line. The
  // server's own words, such as "missing", do not appear in the lines, which carry the standard
  // reason phrase instead.
  server->answerAlways("GET", "/api/v1/a", DevReply::error(404, "missing"));
  server->answerAlways("POST", "/api/v1/a", DevReply::error(422, "invalid"));
  server->answerAlways("PUT", "/api/v1/a", DevReply::error(409, "stale"));
  server->answerAlways("PATCH", "/api/v1/a", DevReply::error(403, "forbidden"));
  auto api = client();
  run(api.get("/a"));
  // The raw variant has its own label in the log, while get and getResult share one.
  run(api.getRaw("/a"));
  run(api.getResult("/a"));
  // Gives the body a recognisable word, so that the search below would notice if bodies were
  // logged.
  run(api.post("/a", JsonBody{{"secret", "body"}}));
  run(api.put("/a", JsonBody::object()));
  run(api.patch("/a"));
  const std::vector<std::string> expected = {
      "[API] GET /a error: 404 Bad response: 404 Not Found",
      "[API] GET(raw) /a error: 404 Bad response: 404 Not Found",
      "[API] GET /a error: 404 Bad response: 404 Not Found",
      "[API] POST /a error: 422 Bad response: 422 Unprocessable Entity",
      "[API] PUT /a error: 409 Bad response: 409 Conflict",
      "[API] PATCH /a error: 403 Bad response: 403 Forbidden",
  };
  EXPECT_EQ(logs, expected);
  for (const auto& line : logs) {
    EXPECT_EQ(line.find("access-1"), std::string::npos);
    EXPECT_EQ(line.find("secret"), std::string::npos);
  }
}

TEST_F(ApiClientTest, PlainMethodsGiveNothingForEveryFailureAndResultMethodsTellThemApart) {
  server->answerAlways("POST", "/api/v1/refused", DevReply::error(422, "Out of stock", "oos"));
  server->answerAlways("POST", "/api/v1/lost", DevReply::drop());
  auto api = client();
  // A refusal by the server and a lost reply look the same here. A caller that has to react
  // differently needs postResult, which keeps the status, message and code of the refusal.
  EXPECT_EQ(run(api.post("/refused")), std::nullopt);
  EXPECT_EQ(run(api.post("/lost")), std::nullopt);

  const ApiResponse refused = run(api.postResult("/refused"));
  EXPECT_EQ(refused.statusCode, 422);
  EXPECT_EQ(refused.errorType, ApiErrorKind::badResponse);
  EXPECT_EQ(refused.errorMessage(), "Out of stock");
  EXPECT_EQ(refused.errorCode(), "oos");
  const ApiResponse lost = run(api.postResult("/lost"));
  EXPECT_FALSE(lost.statusCode);
  // With no answer there is no body, so the data is null, but a message still says what went
  // wrong.
  EXPECT_TRUE(lost.data.is_null());
  EXPECT_TRUE(lost.message);
}

TEST_F(ApiClientTest, BodiesOfEveryShape) {
  server->answerAlways("GET", "/api/v1/list", DevReply::json(json::array({1, 2})));
  server->answerAlways("GET", "/api/v1/empty", DevReply::empty(200));
  server->answerAlways("GET", "/api/v1/text", DevReply::text(200, "plain words"));
  server->answerAlways("POST", "/api/v1/list", DevReply::json(201, json::array({1})));
  server->answerAlways("POST", "/api/v1/empty", DevReply::empty(204));
  auto api = client();
  // The raw call passes on any JSON value, and plain text as a JSON string.
  EXPECT_EQ(run(api.getRaw("/list")), json::array({1, 2}));
  EXPECT_EQ(run(api.getRaw("/text")), json("plain words"));
  // An empty body gives nothing, just as a failure does, although the request succeeded and no
  // error is logged.
  EXPECT_EQ(run(api.get("/empty")), std::nullopt);
  EXPECT_EQ(run(api.post("/empty")), std::nullopt);
  // get and post promise an object. A list or a text in a successful answer is thrown as an
  // exception, so it can't be mistaken for a failed request.
  EXPECT_THROW(run(api.get("/list")), std::runtime_error);
  EXPECT_THROW(run(api.get("/text")), std::runtime_error);
  EXPECT_THROW(run(api.post("/list")), std::runtime_error);
  EXPECT_TRUE(logs.empty());  // shape faults are raised, not logged
}

TEST_F(ApiClientTest, RedirectsAreFollowedOnlyWithinTheServer) {
  auto elsewhere = startServer();
  server->answerAlways("GET", "/api/v1/old",
                       DevReply::empty(302).withHeader("Location", "/api/v1/new"));
  server->answerAlways("GET", "/api/v1/new", DevReply::json({{"moved", true}}));
  // The other server runs on its own port, which makes it a different origin even on the same
  // machine.
  server->answerAlways("GET", "/api/v1/away",
                       DevReply::empty(302).withHeader("Location", elsewhere->apiUrl() + "/steal"));
  auto api = client();
  EXPECT_EQ(run(api.get("/old")), json({{"moved", true}}));
  const auto moved = server->received("GET", "/api/v1/new");
  ASSERT_EQ(moved.size(), 1u);
  // The token goes along on a redirect within the server, or the new address would see an
  // unauthenticated request.
  EXPECT_EQ(moved[0].header("authorization"), "Bearer access-1");

  // A redirect that leaves the server is handed back as the plain 302. The second server received
  // nothing at all, so the token did not reach it either.
  EXPECT_EQ(run(api.getResult("/away")).statusCode, 302);
  EXPECT_TRUE(elsewhere->received().empty());
}

// An answer long enough to be parsed on a worker thread reads exactly as a short one: whole when
// it is JSON, and refused with the same words when it is not.
TEST_F(ApiClientTest, ALongAnswerReadsAsAShortOne) {
  nlohmann::json lines = nlohmann::json::array();
  // Each line takes at least 39 bytes with its comma, as in {"amount":1000,"description":"Dish
  // 0"}, so 8000 of them come to at least 312,000 bytes.
  for (int i = 0; i < 8000; ++i) {
    lines.push_back({{"description", "Dish " + std::to_string(i)}, {"amount", 1000 + i}});
  }
  const nlohmann::json folio = {{"charges", lines}};
  const std::string text = folio.dump();
  // Guards the premise of the test: a text of 262,144 bytes or less could be handled as a short
  // answer, and the checks would then pass without covering the worker thread.
  ASSERT_GT(text.size(), 256u * 1024);
  server->api("GET", "/long", [text](dev::DevRequest&) {
    return dev::DevReply::text(200, text, "application/json");
  });
  server->api("GET", "/broken", [text](dev::DevRequest&) {
    // Leaves out only the closing brace, so the fault shows up at the very end, after the parser
    // has read all the rest.
    return dev::DevReply::text(200, text.substr(0, text.size() - 1), "application/json");
  });
  ApiClientOptions o = options();
  // No retries, so each result comes from a single attempt.
  o.retryDelays = {};
  ApiClient api(o);
  const ApiResponse whole = run(api.getResult("/long"));
  EXPECT_TRUE(whole.isSuccess());
  EXPECT_EQ(whole.data, folio);
  const ApiResponse broken = run(api.getResult("/broken"));
  EXPECT_FALSE(broken.isSuccess());
  EXPECT_EQ(broken.message.value_or(""),
            "FormatException: the answer to GET /broken is not valid JSON or nests too deep");
}

}  // namespace
}  // namespace morvane

// The dev_server program as `make run` starts it, and the demo world it serves: every screen of
// every demo business loads with content, a restart keeps the terminals signed in (from a state
// file of an earlier server too) and never reuses an id, a walk-in of several services is listed
// whole at its full price and a catalog edit at its higher version, both after a new sign-in and
// a restart, and the bodies in the log hide their secrets.
#include <gio/gio.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/event_loop.h"
#include "app/core/log.h"
#include "app/services/api/action_cable_client.h"
#include "app/services/api/api_client.h"
#include "app/services/api/http_transport.h"
#include "tests/support/build_paths.h"
#include "tests/support/fake_secure_store.h"
#include "tools/dev_server/demo_business.h"
#include "tools/dev_server/demo_display.h"
#include "tools/dev_server/demo_service_desk.h"
#include "tools/dev_server/dev_server.h"

namespace morvane {
namespace {

using dev::DemoBusiness;
using dev::DevServer;
using nlohmann::json;
using testing::FakeSecureStore;

// One run of build/dev_server on a free port; stopped (SIGTERM) when destroyed. Its log lines
// after the banner are read on request.
class DevServerProgram {
 public:
  explicit DevServerProgram(std::vector<std::string> flags) {
    const std::string program = testing::buildDir() + "/dev_server";
    std::vector<const char*> argv = {program.c_str(), "--port", "0"};
    for (const auto& flag : flags) argv.push_back(flag.c_str());
    argv.push_back(nullptr);
    GError* error = nullptr;
    process_ = g_subprocess_newv(argv.data(), G_SUBPROCESS_FLAGS_STDERR_PIPE, &error);
    if (process_ == nullptr) {
      ADD_FAILURE() << error->message;
      g_error_free(error);
      return;
    }
    err_ = g_data_input_stream_new(g_subprocess_get_stderr_pipe(process_));
    // "dev_server: serving <name> at http://127.0.0.1:<port>/api/v1 (...)", after what it said of
    // its state file.
    std::string banner;
    for (int line = 0; line < 50 && banner.find("http://") == std::string::npos; ++line) {
      const std::optional<std::string> next = readLine();
      if (!next) break;
      banner = *next;
    }
    const auto from = banner.find("http://");
    const auto to = banner.find(' ', from);
    if (from == std::string::npos) {
      ADD_FAILURE() << "no banner: " << banner;
      return;
    }
    apiUrl_ = banner.substr(from, to - from);
  }
  ~DevServerProgram() { stop(); }
  DevServerProgram(const DevServerProgram&) = delete;
  DevServerProgram& operator=(const DevServerProgram&) = delete;

  const std::string& apiUrl() const { return apiUrl_; }

  std::optional<std::string> readLine() {
    if (err_ == nullptr) return std::nullopt;
    gchar* line = g_data_input_stream_read_line(err_, nullptr, nullptr, nullptr);
    if (line == nullptr) return std::nullopt;
    std::string text = line;
    g_free(line);
    return text;
  }

  // Stops the program and waits for it to exit.
  void stop() {
    if (process_ == nullptr) return;
    g_subprocess_send_signal(process_, SIGTERM);
    EXPECT_TRUE(g_subprocess_wait(process_, nullptr, nullptr));
    EXPECT_TRUE(g_subprocess_get_if_exited(process_));
    if (err_ != nullptr) g_object_unref(err_);
    g_object_unref(process_);
    err_ = nullptr;
    process_ = nullptr;
  }

 private:
  GSubprocess* process_ = nullptr;
  GDataInputStream* err_ = nullptr;
  std::string apiUrl_;
};

ApiClient clientOf(const std::string& apiUrl, std::shared_ptr<FakeSecureStore> store) {
  ApiClientOptions options;
  options.baseUrl = apiUrl;
  options.store = std::move(store);
  options.retryDelays = {};
  return ApiClient(options);
}

// Enrols with `code` and signs the owner in on `slug`; false when either is refused.
bool enrolAndSignIn(ApiClient& api, std::string_view code, std::string_view slug) {
  const ApiResponse enrolled = runUntilDone(
      api.postResult("/auth/activate_device",
                     JsonBody{{"activation_code", code}, {"device_name", "POS Terminal"}}));
  EXPECT_EQ(enrolled.statusCode, 200) << code;
  const auto answer = runUntilDone(api.post(
      "/auth/pin_login", JsonBody{{"pin", DemoBusiness::kOwnerPin}, {"business_slug", slug}}));
  EXPECT_TRUE(answer) << slug;
  if (enrolled.statusCode != 200 || !answer) return false;
  runUntilDone(api.saveTokens(answer->at("token").get<std::string>(),
                              answer->at("refresh_token").get<std::string>()));
  return true;
}

// Whether an answer holds something to show: a list with an entry, or an object with a member
// that is not an empty list.
bool hasContent(const json& body) {
  if (body.is_array()) return !body.empty();
  if (!body.is_object() || body.empty()) return false;
  for (const auto& [key, value] : body.items()) {
    if (!value.is_array() || !value.empty()) return true;
  }
  return false;
}

// The port of a program's address: a restarted server comes back on it, as tokens go only to the
// origin they came from.
std::string portOf(const DevServerProgram& program) {
  const std::string port = program.apiUrl().substr(program.apiUrl().rfind(':') + 1);
  return port.substr(0, port.find('/'));
}

json findById(const json& list, const std::string& id) {
  for (const json& item : list) {
    if (item.value("id", "") == id) return item;
  }
  return json();
}

class DevServerProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousSink = setLogSink([](const std::string&) {});
    folder = g_dir_make_tmp("dev-server-state-XXXXXX", nullptr);
    ASSERT_NE(folder, nullptr);
    state = std::string(folder) + "/state.json";
  }
  void TearDown() override {
    setLogSink(previousSink);
    if (folder == nullptr) return;
    g_remove(state.c_str());
    g_rmdir(folder);
    g_free(folder);
  }
  LogSink previousSink;
  gchar* folder = nullptr;
  std::string state;  // a state file in a folder of the test's own
};

TEST_F(DevServerProgramTest, StartsOnItsOwnWithTheDemoBusinessAndStopsOnATerm) {
  DevServerProgram program({"--quiet"});
  ASSERT_FALSE(program.apiUrl().empty());
  ApiClient api = clientOf(program.apiUrl(), std::make_shared<FakeSecureStore>());
  EXPECT_TRUE(enrolAndSignIn(api, DemoBusiness::kActivationCode, DemoBusiness::kSlug));
  program.stop();  // checks that it exits
}

TEST_F(DevServerProgramTest, EveryCardsScreenOfEveryDemoBusinessLoadsWithContent) {
  DevServerProgram program({"--quiet"});
  ASSERT_FALSE(program.apiUrl().empty());
  struct Business {
    std::string_view code;
    std::string_view slug;
    std::vector<std::string> paths;
  };
  // What the dashboard's cards open and load from the server (the POS, Products and Stock read
  // the first load and the pull; Tables, Delivery, Chat and the vertical's own screen their
  // lists).
  const std::vector<std::string> everyone = {"/settings",
                                             "/categories",
                                             "/products",
                                             "/sync/pull",
                                             "/chat/channels",
                                             "/chat/channels/ch-general/messages",
                                             "/delivery_orders?active=true",
                                             "/locations"};
  const Business businesses[] = {
      {DemoBusiness::kActivationCode, DemoBusiness::kSlug, {"/modifier_groups", "/assets/tables"}},
      {dev::DemoHotel::kActivationCode,
       dev::DemoHotel::kSlug,
       {"/ktv_rooms", "/ktv_packages", "/event_bookings?scope=today"}},
      {dev::DemoSpa::kActivationCode,
       dev::DemoSpa::kSlug,
       {"/appointments", "/users?role=staff", "/products?vertical=service",
        "/entities?entity_type=customer", "/entities/cust-2/summary", "/entities/cust-2/timeline"}},
      {dev::DemoGym::kActivationCode,
       dev::DemoGym::kSlug,
       {"/gym_reception/today_summary", "/class_schedules", "/membership_tiers",
        "/entities?entity_type=member"}},
  };
  for (const Business& business : businesses) {
    SCOPED_TRACE(std::string(business.slug));
    ApiClient api = clientOf(program.apiUrl(), std::make_shared<FakeSecureStore>());
    ASSERT_TRUE(enrolAndSignIn(api, business.code, business.slug));
    std::vector<std::string> paths = everyone;
    paths.insert(paths.end(), business.paths.begin(), business.paths.end());
    for (const std::string& path : paths) {
      SCOPED_TRACE(path);
      const auto query = path.find('?');
      QueryParams params;
      if (query != std::string::npos) {
        const std::string pair = path.substr(query + 1);
        params[pair.substr(0, pair.find('='))] = pair.substr(pair.find('=') + 1);
      }
      const ApiResponse answer = runUntilDone(api.getResult(path.substr(0, query), params));
      EXPECT_GE(answer.statusCode, 200);
      EXPECT_LT(answer.statusCode, 300) << answer.data.dump();
      EXPECT_TRUE(hasContent(answer.data)) << answer.data.dump().substr(0, 200);
    }
  }
}

TEST_F(DevServerProgramTest, EachBusinessSellsItsOwnCatalog) {
  DevServerProgram program({"--quiet"});
  struct Case {
    std::string_view code;
    std::string_view slug;
    const char* sold;     // a product of its own
    const char* notSold;  // one of another business
  };
  const Case cases[] = {
      {DemoBusiness::kActivationCode, DemoBusiness::kSlug, "Cappuccino", "Day Pass"},
      {dev::DemoSpa::kActivationCode, dev::DemoSpa::kSlug, "Swedish Massage", "Cappuccino"},
      {dev::DemoGym::kActivationCode, dev::DemoGym::kSlug, "Day Pass", "Cappuccino"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.slug));
    ApiClient api = clientOf(program.apiUrl(), std::make_shared<FakeSecureStore>());
    ASSERT_TRUE(enrolAndSignIn(api, c.code, c.slug));
    std::vector<std::string> firstLoad;
    const auto products = runUntilDone(api.getRaw("/products"));
    ASSERT_TRUE(products);
    for (const json& p : (*products)["data"]) firstLoad.push_back(p["name"]);
    std::vector<std::string> pulled;
    const auto pull = runUntilDone(api.get("/sync/pull"));
    ASSERT_TRUE(pull);
    for (const json& p : (*pull)["updates"]["products"]["records"]) pulled.push_back(p["name"]);
    for (const auto* names : {&firstLoad, &pulled}) {
      EXPECT_NE(std::find(names->begin(), names->end(), c.sold), names->end());
      EXPECT_EQ(std::find(names->begin(), names->end(), c.notSold), names->end());
    }
    // Only the café has a floor of tables.
    const auto tables = runUntilDone(api.getRaw("/assets/tables"));
    ASSERT_TRUE(tables);
    EXPECT_EQ(tables->empty(), c.slug != DemoBusiness::kSlug) << tables->dump().substr(0, 100);
  }
}

TEST_F(DevServerProgramTest, ARestartedServerKeepsItsTerminalsSignedInAndNeverReusesAnId) {
  auto store = std::make_shared<FakeSecureStore>();
  std::string firstMessage;
  std::string port;
  {
    DevServerProgram program({"--quiet", "--state", state});
    port = portOf(program);
    ApiClient api = clientOf(program.apiUrl(), store);
    ASSERT_TRUE(enrolAndSignIn(api, DemoBusiness::kActivationCode, DemoBusiness::kSlug));
    const auto sent = runUntilDone(
        api.post("/chat/messages", JsonBody{{"channel_id", "ch-general"}, {"body", "Before"}}));
    ASSERT_TRUE(sent);
    firstMessage = (*sent)["message"]["id"];
  }
  GStatBuf info;
  ASSERT_EQ(g_stat(state.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  DevServerProgram restarted({"--quiet", "--state", state, "--port", port});
  ApiClient api = clientOf(restarted.apiUrl(), store);
  EXPECT_EQ(runUntilDone(api.getResult("/settings")).statusCode, 200);
  const auto sent = runUntilDone(
      api.post("/chat/messages", JsonBody{{"channel_id", "ch-general"}, {"body", "After"}}));
  ASSERT_TRUE(sent);
  EXPECT_NE((*sent)["message"]["id"], firstMessage);
  // The refresh token of the first run still works once.
  const auto refreshed = runUntilDone(
      api.post("/auth/refresh", JsonBody{{"refresh_token", store->values["refresh_token"]}}));
  EXPECT_TRUE(refreshed);
}

// A server of an earlier build kept its tokens alone in the file.
TEST_F(DevServerProgramTest, AStateFileOfTokensAloneStillKeepsTheTerminalSignedIn) {
  const std::string tokensAlone =
      R"({"access":{"at-kept":"user-owner"},"refresh":{"rt-kept":"user-owner"}})";
  ASSERT_TRUE(g_file_set_contents(state.c_str(), tokensAlone.c_str(), -1, nullptr));
  DevServerProgram program({"--quiet", "--state", state});
  ApiClient api = clientOf(program.apiUrl(), std::make_shared<FakeSecureStore>());
  runUntilDone(api.saveTokens("at-kept", std::nullopt));
  EXPECT_EQ(runUntilDone(api.getResult("/settings")).statusCode, 200);
  EXPECT_TRUE(runUntilDone(api.post("/auth/refresh", JsonBody{{"refresh_token", "rt-kept"}})));
  // The catalog and the desk begin as the demo's own.
  const auto products = runUntilDone(api.getRaw("/products"));
  ASSERT_TRUE(products);
  EXPECT_GE((*products)["data"].size(), 40u);
}

// A state file edited by hand, or left by a server of another shape: a kept part it cannot read is
// left out, and the server starts and serves what it could read.
TEST_F(DevServerProgramTest, AKeptPartOfTheWrongShapeIsLeftOutAndTheServerStarts) {
  const json good = {{"id", "apt-kept"},
                     {"status", "upcoming"},
                     {"scheduled_at", "2026-12-17T09:00:00Z"},
                     {"duration", 60},
                     {"price", 40000}};
  const json file = {
      {"access", {{"at-kept", "user-owner"}}},
      {"refresh", json::object()},
      {"kept",
       {{"service_desk",
         {{"version", 2147483647},
          {"appointments", json::array({{{"id", "apt-x"}, {"status", json::array()}},
                                        {{"id", "apt-y"},
                                         {"status", "upcoming"},
                                         {"price", "a lot"},
                                         {"scheduled_at", "2026-12-17T10:00:00Z"}},
                                        {{"id", "apt-z"}, {"status", "upcoming"}},
                                        good})}}},
        {"catalog", {{"products", "not a list"}, {"categories", json::array({1, "two"})}}}}}};
  ASSERT_TRUE(g_file_set_contents(state.c_str(), file.dump().c_str(), -1, nullptr));
  DevServerProgram program({"--quiet", "--state", state});
  ASSERT_FALSE(program.apiUrl().empty()) << "the server did not start";
  auto store = std::make_shared<FakeSecureStore>();
  ApiClient api = clientOf(program.apiUrl(), store);
  ASSERT_TRUE(enrolAndSignIn(api, dev::DemoSpa::kActivationCode, dev::DemoSpa::kSlug));
  const auto pull = runUntilDone(api.get("/sync/pull"));
  ASSERT_TRUE(pull);
  const json rows = (*pull)["updates"]["appointments"]["records"];
  EXPECT_FALSE(findById(rows, "apt-kept").is_null());
  for (const char* left : {"apt-x", "apt-y", "apt-z"}) {
    EXPECT_TRUE(findById(rows, left).is_null()) << left;
  }
  // A step taken now keeps counting versions within range.
  for (const json& row : rows) EXPECT_LT(row["data_version"].get<std::int64_t>(), 1LL << 31);
}

// A write that comes without its body (a client restarting a request without it) is refused as a
// real API refuses it, and the server goes on serving every till.
TEST_F(DevServerProgramTest, AWriteWithoutItsBodyIsRefusedAndTheServerServesOn) {
  DevServerProgram program({"--quiet"});
  auto store = std::make_shared<FakeSecureStore>();
  ApiClient api = clientOf(program.apiUrl(), store);
  ASSERT_TRUE(enrolAndSignIn(api, DemoBusiness::kActivationCode, DemoBusiness::kSlug));
  const std::string token = runUntilDone(store->read("jwt")).value_or("");
  for (const char* path : {"/products/prod-espresso", "/categories/cat-coffee"}) {
    HttpRequest empty;
    empty.method = "PUT";
    empty.url = program.apiUrl() + path;
    empty.headers = {{"Authorization", "Bearer " + token}, {"Content-Type", "application/json"}};
    const HttpReply reply = runUntilDone(HttpTransport::send(std::move(empty)));
    EXPECT_EQ(reply.status, 422) << path << " " << reply.message;
  }
  const auto products = runUntilDone(api.getRaw("/products"));
  ASSERT_TRUE(products) << "the server stopped serving";
  EXPECT_GE((*products)["data"].size(), 40u);
}

TEST_F(DevServerProgramTest, AWalkInOfFourServicesIsListedWholeAtItsFullPriceAfterARestart) {
  auto store = std::make_shared<FakeSecureStore>();
  const JsonBody walkIn{
      {"services", json::array({{{"id", "svc-stone"}, {"name", "Hot Stone Therapy"}},
                                {{"id", "svc-stone"}, {"name", "Hot Stone Therapy"}},
                                {{"id", "svc-stone"}, {"name", "Hot Stone Therapy"}},
                                {{"id", "svc-facial"}, {"name", "Signature Facial"}}})},
      {"staff_id", "spa-staff-3"},
      {"entity_id", "cust-2"}};
  // As the desk lists it and the pull carries it: 3 × 65,000 + 38,000, 3 × 90 + 45 minutes.
  auto expectWhole = [](ApiClient& api, const std::string& id) {
    const auto schedule = runUntilDone(api.getRaw("/appointments"));
    ASSERT_TRUE(schedule);
    const json listed = findById((*schedule)["data"], id);
    ASSERT_FALSE(listed.is_null()) << schedule->dump().substr(0, 300);
    EXPECT_EQ(listed["price"], 233000.0);
    EXPECT_EQ(listed["duration"], 315);
    EXPECT_EQ(listed["service_name"], "Hot Stone Therapy \u00d73, Signature Facial");
    EXPECT_EQ(listed["services"].size(), 4u);
    EXPECT_EQ(listed["status"], "waiting");
    const auto pull = runUntilDone(api.get("/sync/pull"));
    ASSERT_TRUE(pull);
    const json row = findById((*pull)["updates"]["appointments"]["records"], id);
    EXPECT_EQ(row["price"], 233000.0);
    EXPECT_EQ(row["duration_minutes"], 315);
  };
  std::string id;
  std::string port;
  {
    DevServerProgram program({"--quiet", "--state", state});
    port = portOf(program);
    ApiClient api = clientOf(program.apiUrl(), store);
    ASSERT_TRUE(enrolAndSignIn(api, dev::DemoSpa::kActivationCode, dev::DemoSpa::kSlug));
    const auto queued = runUntilDone(api.post("/walk_in_queue", walkIn, "walk-in-key-1"));
    ASSERT_TRUE(queued);
    id = (*queued)["id"];
    expectWhole(api, id);
  }
  DevServerProgram restarted({"--quiet", "--state", state, "--port", port});
  ApiClient api = clientOf(restarted.apiUrl(), store);
  expectWhole(api, id);
  // The walk-in sent again under its key (its answer was lost) is the one already queued.
  const auto again = runUntilDone(api.post("/walk_in_queue", walkIn, "walk-in-key-1"));
  ASSERT_TRUE(again);
  EXPECT_EQ((*again)["id"], id);
  const auto schedule = runUntilDone(api.getRaw("/appointments"));
  ASSERT_TRUE(schedule);
  int waiting = 0;
  for (const json& a : (*schedule)["data"]) waiting += a.value("source", "") == "walk_in";
  EXPECT_EQ(waiting, 1);
}

TEST_F(DevServerProgramTest, APriceEditIsServedAtAHigherVersionAfterASignInAndARestart) {
  auto store = std::make_shared<FakeSecureStore>();
  // The highest version of the pull's products, and the product with this id in it.
  auto pulled = [](ApiClient& api, std::int64_t since, const std::string& id) {
    const auto pull = runUntilDone(
        api.get("/sync/pull", {{"current_versions", json{{"products", since}}.dump()}}));
    EXPECT_TRUE(pull);
    const json part = pull ? (*pull)["updates"].value("products", json()) : json();
    return std::make_pair(part.is_object() ? part["version"].get<std::int64_t>() : since,
                          part.is_object() ? findById(part["records"], id) : json());
  };
  auto listed = [](ApiClient& api, const std::string& id) {
    const auto products = runUntilDone(api.getRaw("/products"));
    return products ? findById((*products)["data"], id) : json();
  };
  auto priceEdit = [](ApiClient& api, const std::string& id, double price) {
    return runUntilDone(api.put("/products/" + id, JsonBody{{"product", {{"price", price}}}}))
        .value_or(json());
  };
  std::string port;
  std::int64_t teaVersion = 0;
  {
    DevServerProgram program({"--quiet", "--state", state});
    port = portOf(program);
    ApiClient api = clientOf(program.apiUrl(), store);
    ASSERT_TRUE(enrolAndSignIn(api, DemoBusiness::kActivationCode, DemoBusiness::kSlug));
    const auto [start, untouched] = pulled(api, 0, "prod-green-tea");
    ASSERT_EQ(untouched["price"], 2000.0);

    // Each accepted change takes a version above every one the pull served before it, so a
    // terminal that pulls from the highest it holds takes each.
    const json tea = priceEdit(api, "prod-green-tea", 2300);
    ASSERT_TRUE(tea.is_object());
    teaVersion = tea["data_version"];
    EXPECT_GT(teaVersion, start);
    const auto [afterTea, teaPulled] = pulled(api, start, "prod-green-tea");
    EXPECT_EQ(teaPulled["price"], 2300.0);
    const json espresso = priceEdit(api, "prod-espresso", 2600);
    EXPECT_GT(espresso["data_version"].get<std::int64_t>(), teaVersion);
    EXPECT_EQ(pulled(api, afterTea, "prod-espresso").second["price"], 2600.0);
    const json again = priceEdit(api, "prod-green-tea", 2350);
    EXPECT_GT(again["data_version"].get<std::int64_t>(),
              espresso["data_version"].get<std::int64_t>());
    teaVersion = again["data_version"];

    // Another sign-in (a shift change) reads the first load again: the edit, not the start.
    ApiClient cashier = clientOf(program.apiUrl(), std::make_shared<FakeSecureStore>());
    ASSERT_TRUE(enrolAndSignIn(cashier, DemoBusiness::kActivationCode, DemoBusiness::kSlug));
    const json listedTea = listed(cashier, "prod-green-tea");
    EXPECT_EQ(listedTea["price"], 2350.0);
    EXPECT_EQ(listedTea["data_version"], teaVersion);
    EXPECT_TRUE(listedTea["category"].is_object()) << listedTea.dump();
  }
  DevServerProgram restarted({"--quiet", "--state", state, "--port", port});
  ApiClient api = clientOf(restarted.apiUrl(), store);
  const json listedTea = listed(api, "prod-green-tea");
  EXPECT_EQ(listedTea["price"], 2350.0);
  EXPECT_EQ(listedTea["data_version"], teaVersion);
  EXPECT_EQ(listed(api, "prod-espresso")["price"], 2600.0);
  EXPECT_EQ(pulled(api, 0, "prod-green-tea").second["price"], 2350.0);
  // The versions go on growing from where the first run left them.
  EXPECT_GT(priceEdit(api, "prod-espresso", 2650)["data_version"].get<std::int64_t>(), teaVersion);
}

TEST_F(DevServerProgramTest, TheLogShowsBodiesWithTheirSecretsMasked) {
  DevServerProgram program({"--log-bodies"});
  ApiClient api = clientOf(program.apiUrl(), std::make_shared<FakeSecureStore>());
  ASSERT_TRUE(enrolAndSignIn(api, DemoBusiness::kActivationCode, DemoBusiness::kSlug));
  std::string activation;
  std::string login;
  for (int i = 0; i < 10 && login.empty(); ++i) {
    const auto line = program.readLine();
    if (!line) break;
    if (line->find("POST /api/v1/auth/activate_device") != std::string::npos) activation = *line;
    if (line->find("POST /api/v1/auth/pin_login") != std::string::npos) login = *line;
  }
  // The code that enrols a terminal is shown neither as asked nor as answered.
  ASSERT_FALSE(activation.empty());
  EXPECT_NE(activation.find("\"activation_code\":\"***\""), std::string::npos) << activation;
  EXPECT_EQ(activation.find(DemoBusiness::kActivationCode), std::string::npos) << activation;
  ASSERT_FALSE(login.empty());
  EXPECT_NE(login.find("\"business_slug\":\"demo-cafe\""), std::string::npos) << login;
  EXPECT_NE(login.find("\"pin\":\"***\""), std::string::npos) << login;
  EXPECT_EQ(login.find(DemoBusiness::kOwnerPin), std::string::npos) << login;
}

}  // namespace
}  // namespace morvane

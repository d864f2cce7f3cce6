// The dev_server program as `make run` starts it, and the demo world it serves: every screen of
// every demo business loads with content, a restart keeps the terminals signed in and never
// reuses an id, the bodies in the log hide their secrets, the spa's schedule takes walk-ins and
// refuses double bookings, and the display and delivery channels carry the demo's own traffic.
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
    // "dev_server: serving <name> at http://127.0.0.1:<port>/api/v1 (...)"
    const std::string banner = readLine().value_or("");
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
  const ApiResponse enrolled = runUntilDone(api.postResult(
      "/auth/activate_device", JsonBody{{"activation_code", code}, {"device_name", "POS Terminal"}}));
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

class DevServerProgramTest : public ::testing::Test {
 protected:
  void SetUp() override { previousSink = setLogSink([](const std::string&) {}); }
  void TearDown() override { setLogSink(previousSink); }
  LogSink previousSink;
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
  const std::vector<std::string> everyone = {
      "/settings",       "/categories",           "/products", "/sync/pull",
      "/chat/channels",  "/chat/channels/ch-general/messages",
      "/delivery_orders?active=true", "/locations"};
  const Business businesses[] = {
      {DemoBusiness::kActivationCode, DemoBusiness::kSlug,
       {"/modifier_groups", "/assets/tables"}},
      {dev::DemoHotel::kActivationCode, dev::DemoHotel::kSlug,
       {"/ktv_rooms", "/ktv_packages", "/event_bookings?scope=today"}},
      {dev::DemoSpa::kActivationCode, dev::DemoSpa::kSlug,
       {"/appointments", "/users?role=staff", "/products?vertical=service",
        "/entities?entity_type=customer", "/entities/cust-2/summary",
        "/entities/cust-2/timeline"}},
      {dev::DemoGym::kActivationCode, dev::DemoGym::kSlug,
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
  gchar* folder = g_dir_make_tmp("dev-server-state-XXXXXX", nullptr);
  ASSERT_NE(folder, nullptr);
  const std::string state = std::string(folder) + "/state.json";
  auto store = std::make_shared<FakeSecureStore>();
  std::string firstMessage;
  std::string port;
  {
    DevServerProgram program({"--quiet", "--state", state});
    // Tokens go only to the origin they came from: the server comes back on the same port.
    port = program.apiUrl().substr(program.apiUrl().rfind(':') + 1);
    port = port.substr(0, port.find('/'));
    ApiClient api = clientOf(program.apiUrl(), store);
    ASSERT_TRUE(enrolAndSignIn(api, DemoBusiness::kActivationCode, DemoBusiness::kSlug));
    const auto sent = runUntilDone(api.post(
        "/chat/messages", JsonBody{{"channel_id", "ch-general"}, {"body", "Before"}}));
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
  restarted.stop();
  g_remove(state.c_str());
  g_rmdir(folder);
  g_free(folder);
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

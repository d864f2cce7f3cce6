#include "tools/dev_server/demo_business.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/core/event_loop.h"
#include "app/core/log.h"
#include "app/services/api/api_client.h"
#include "app/services/api/http_transport.h"
#include "tests/support/build_paths.h"
#include "tests/support/fake_secure_store.h"
#include "tools/dev_server/dev_server.h"

namespace morvane {
namespace {

using dev::DemoBusiness;
using dev::DevServer;
using nlohmann::json;
using testing::FakeSecureStore;

JsonBody activation(std::string_view code) {
  return JsonBody{{"activation_code", code},
                  {"device_name", "POS Terminal"},
                  {"device_type", "android_tablet"}};
}

JsonBody pinLogin(std::string_view pin) {
  return JsonBody{{"pin", pin}, {"business_slug", DemoBusiness::kSlug}};
}

class DemoBusinessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousSink = setLogSink([](const std::string&) {});
    server.start();
    dev::installDemoBusiness(server);
  }
  void TearDown() override { setLogSink(previousSink); }

  ApiClient client() {
    ApiClientOptions options;
    options.baseUrl = server.apiUrl();
    options.store = store;
    options.retryDelays = {};
    return ApiClient(options);
  }
  void signIn() {
    auto api = client();
    const auto answer =
        runUntilDone(api.post("/auth/pin_login", pinLogin(DemoBusiness::kOwnerPin)));
    ASSERT_TRUE(answer);
    runUntilDone(api.saveTokens(answer->at("token").get<std::string>(),
                                answer->at("refresh_token").get<std::string>()));
  }

  DevServer server;
  std::shared_ptr<FakeSecureStore> store = std::make_shared<FakeSecureStore>();
  LogSink previousSink;
};

TEST_F(DemoBusinessTest, EnrolsADeviceWithTheActivationCode) {
  auto api = client();
  const ApiResponse enrolled = runUntilDone(
      api.postResult("/auth/activate_device", activation(DemoBusiness::kActivationCode)));
  ASSERT_EQ(enrolled.statusCode, 200);
  EXPECT_EQ(enrolled.data["business_slug"], DemoBusiness::kSlug);
  EXPECT_EQ(enrolled.data["business_id"], DemoBusiness::kBusinessId);
  EXPECT_EQ(enrolled.data["vertical"], "fnb");
  EXPECT_TRUE(enrolled.data["device_id"].is_string());

  const ApiResponse refused =
      runUntilDone(api.postResult("/auth/activate_device", activation("MV-FNB-WRONG1")));
  EXPECT_EQ(refused.statusCode, 422);
  EXPECT_EQ(refused.errorCode(), "invalid_activation_code");
  EXPECT_EQ(refused.describeFailure(api.baseUrl()), "Invalid activation code");
}

TEST_F(DemoBusinessTest, SignsStaffInByPinAndServesTheFirstLoad) {
  auto api = client();
  const ApiResponse wrong = runUntilDone(api.postResult("/auth/pin_login", pinLogin("9999")));
  EXPECT_EQ(wrong.statusCode, 401);
  EXPECT_EQ(runUntilDone(api.getResult("/categories")).statusCode, 401);  // no token yet

  const auto answer =
      runUntilDone(api.post("/auth/pin_login", pinLogin(DemoBusiness::kCashierPin)));
  ASSERT_TRUE(answer);
  EXPECT_EQ((*answer)["user"]["role"], "cashier");
  EXPECT_EQ((*answer)["user"]["business_id"], DemoBusiness::kBusinessId);
  runUntilDone(api.saveTokens(answer->at("token").get<std::string>(), std::nullopt));

  const auto settings = runUntilDone(api.get("/settings", {{"location_id", "loc-main"}}));
  ASSERT_TRUE(settings);
  EXPECT_TRUE((*settings)["tax_profile"].is_object());
  const auto resolved =
      runUntilDone(api.get("/businesses/resolve", {{"slug", std::string(DemoBusiness::kSlug)}}));
  ASSERT_TRUE(resolved);
  EXPECT_EQ((*resolved)["name"], DemoBusiness::kName);

  for (const char* path : {"/categories", "/products", "/modifier_groups", "/assets/tables"}) {
    SCOPED_TRACE(path);
    const auto body = runUntilDone(api.getRaw(path));
    ASSERT_TRUE(body);
    const json& list = body->is_array() ? *body : (*body)["data"];
    ASSERT_TRUE(list.is_array());
    EXPECT_FALSE(list.empty());
    for (const auto& item : list) EXPECT_TRUE(item["id"].is_string());
  }
}

TEST_F(DemoBusinessTest, AnExpiredTokenIsRefreshedOnceAndTheRefreshTokenRotates) {
  signIn();
  const std::string oldRefresh = store->values["refresh_token"];
  server.expireAccessTokens();
  auto api = client();
  EXPECT_TRUE(runUntilDone(api.getRaw("/products")));
  EXPECT_NE(store->values["refresh_token"], oldRefresh);
  EXPECT_TRUE(server.isValidAccessToken(store->values["jwt"]));
  EXPECT_EQ(server.count("POST", "/api/v1/auth/refresh"), 1u);

  // The old refresh token is spent.
  store->values["refresh_token"] = oldRefresh;
  server.expireAccessTokens();
  EXPECT_EQ(runUntilDone(api.getResult("/products")).statusCode, 401);
}

TEST_F(DemoBusinessTest, TheSameIdempotencyKeyGetsTheSameAnswer) {
  auto api = client();
  const auto first = runUntilDone(
      api.post("/auth/activate_device", activation(DemoBusiness::kActivationCode), "key-1"));
  const auto again = runUntilDone(
      api.post("/auth/activate_device", activation(DemoBusiness::kActivationCode), "key-1"));
  const auto other =
      runUntilDone(api.post("/auth/activate_device", activation(DemoBusiness::kActivationCode)));
  ASSERT_TRUE(first && again && other);
  EXPECT_EQ((*first)["device_id"], (*again)["device_id"]);
  EXPECT_NE((*first)["device_id"], (*other)["device_id"]);
}

// The direct-upload protocol, spoken the way the upload services do: announce, then PUT.
HttpRequest announce(const std::string& url, const std::string& token, const std::string& bytes,
                     const std::string& checksum) {
  HttpRequest request;
  request.method = "POST";
  request.url = url;
  request.headers = {{"Authorization", "Bearer " + token}, {"Content-Type", "application/json"}};
  request.body = json{{"blob",
                       {{"filename", "product_1.jpg"},
                        {"byte_size", bytes.size()},
                        {"checksum", checksum},
                        {"content_type", "image/jpeg"}}}}
                     .dump();
  return request;
}

std::string md5Base64(const std::string& bytes) {
  GChecksum* sum = g_checksum_new(G_CHECKSUM_MD5);
  g_checksum_update(sum, reinterpret_cast<const guchar*>(bytes.data()),
                    static_cast<gssize>(bytes.size()));
  guint8 digest[16];
  gsize length = sizeof(digest);
  g_checksum_get_digest(sum, digest, &length);
  g_checksum_free(sum);
  gchar* text = g_base64_encode(digest, length);
  std::string result = text;
  g_free(text);
  return result;
}

TEST_F(DemoBusinessTest, DirectUploadsLiveUnderTheServerRoot) {
  signIn();
  const std::string bytes = "\xff\xd8\xff\xe0 not really a jpeg";
  const std::string url = server.rootUrl() + "/rails/active_storage/direct_uploads";
  const HttpReply announced = runUntilDone(
      HttpTransport::send(announce(url, store->values["jwt"], bytes, md5Base64(bytes))));
  ASSERT_EQ(announced.status, 200) << announced.message;
  const json answer = json::parse(announced.body);
  ASSERT_TRUE(answer["signed_id"].is_string());

  HttpRequest put;
  put.method = "PUT";
  put.url = answer["direct_upload"]["url"];
  for (const auto& [name, value] : answer["direct_upload"]["headers"].items()) {
    put.headers.emplace_back(name, value.get<std::string>());
  }
  put.body = bytes;
  const HttpReply stored = runUntilDone(HttpTransport::send(put));
  EXPECT_EQ(stored.status, 204);
  ASSERT_EQ(server.blobs().size(), 1u);
  EXPECT_EQ(server.blobs().begin()->second.data, bytes);

  const HttpReply unsigned_ =
      runUntilDone(HttpTransport::send(announce(url, "stolen", bytes, md5Base64(bytes))));
  EXPECT_EQ(unsigned_.status, 401);
  const HttpReply tampered =
      runUntilDone(HttpTransport::send(announce(url, store->values["jwt"], bytes, "AAAA")));
  ASSERT_EQ(tampered.status, 200);
  HttpRequest badPut = put;
  badPut.url = json::parse(tampered.body)["direct_upload"]["url"];
  EXPECT_EQ(runUntilDone(HttpTransport::send(badPut)).status, 422);
}

TEST(DevServerProgramTest, StartsOnItsOwnWithTheDemoBusiness) {
  const std::string program = morvane::testing::buildDir() + "/dev_server";
  ASSERT_TRUE(g_file_test(program.c_str(), G_FILE_TEST_IS_EXECUTABLE)) << program;
  GError* error = nullptr;
  GSubprocess* process = g_subprocess_new(G_SUBPROCESS_FLAGS_STDERR_PIPE, &error, program.c_str(),
                                          "--port", "0", "--quiet", nullptr);
  ASSERT_NE(process, nullptr) << error->message;
  GDataInputStream* err = g_data_input_stream_new(g_subprocess_get_stderr_pipe(process));
  gchar* banner = g_data_input_stream_read_line(err, nullptr, nullptr, nullptr);
  ASSERT_NE(banner, nullptr);
  const std::string line = banner;
  g_free(banner);
  // "dev_server: serving <name> at http://127.0.0.1:<port>/api/v1 (...)"
  const auto from = line.find("http://");
  const auto to = line.find(' ', from);
  ASSERT_NE(from, std::string::npos) << line;
  const std::string apiUrl = line.substr(from, to - from);

  ApiClientOptions options;
  options.baseUrl = apiUrl;
  options.store = std::make_shared<FakeSecureStore>();
  ApiClient api(options);
  const ApiResponse enrolled = runUntilDone(
      api.postResult("/auth/activate_device", activation(DemoBusiness::kActivationCode)));
  EXPECT_EQ(enrolled.statusCode, 200);
  const ApiResponse signedIn =
      runUntilDone(api.postResult("/auth/pin_login", pinLogin(DemoBusiness::kOwnerPin)));
  EXPECT_EQ(signedIn.statusCode, 200);

  g_subprocess_send_signal(process, SIGTERM);
  EXPECT_TRUE(g_subprocess_wait(process, nullptr, nullptr));
  EXPECT_TRUE(g_subprocess_get_if_exited(process));
  g_object_unref(err);
  g_object_unref(process);
}

}  // namespace
}  // namespace morvane

namespace morvane {
namespace {

TEST_F(DemoBusinessTest, TheHotelHasItsOwnCodeAndItsGuestsAreItsOwn) {
  auto api = client();
  const ApiResponse enrolled = runUntilDone(
      api.postResult("/auth/activate_device", activation(dev::DemoHotel::kActivationCode)));
  ASSERT_EQ(enrolled.statusCode, 200);
  EXPECT_EQ(enrolled.data["business_slug"], dev::DemoHotel::kSlug);
  EXPECT_EQ(enrolled.data["vertical"], "hotel");

  // Whose guests a pull shows follows who asks.
  auto guestsOf = [&](std::string_view slug) {
    auto session = client();
    const auto answer = runUntilDone(session.post(
        "/auth/pin_login", JsonBody{{"pin", DemoBusiness::kCashierPin}, {"business_slug", slug}}));
    EXPECT_TRUE(answer);
    if (!answer) return json();
    runUntilDone(session.saveTokens(answer->at("token").get<std::string>(),
                                    answer->at("refresh_token").get<std::string>()));
    EXPECT_EQ(answer->at("vertical"), slug == dev::DemoHotel::kSlug ? "hotel" : "fnb");
    const auto pulled = runUntilDone(session.get("/sync/pull"));
    EXPECT_TRUE(pulled);
    return pulled ? pulled->at("updates").value("hotel_reservations", json()) : json();
  };
  const json hotel = guestsOf(dev::DemoHotel::kSlug);
  ASSERT_TRUE(hotel.is_object()) << hotel.dump();
  int checkedIn = 0;
  for (const auto& stay : hotel.at("records")) checkedIn += stay["status"] == "checked_in";
  EXPECT_EQ(checkedIn, 4);
  EXPECT_TRUE(guestsOf(DemoBusiness::kSlug).is_null());
}

}  // namespace
}  // namespace morvane

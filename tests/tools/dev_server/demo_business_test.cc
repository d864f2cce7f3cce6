/*
 * Drives the demo server over HTTP, through the terminal's ApiClient and, for uploads, through
 * HttpTransport, and checks the answers and the state the server keeps. The fixture starts a
 * server for each test, installs the demo business and keeps the DemoWorld it returns, which tests
 * read and set while the server runs. Clients from client() share one store, so the tokens of a
 * sign-in serve the clients used after it until the next sign-in replaces them. sale() and
 * payment() build pushed records; announce() and upload() speak the two-step upload. The catalog
 * tests at the end do without the fixture.
 */
#include "tools/dev_server/demo_business.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "app/core/event_loop.h"
#include "app/core/log.h"
#include "app/services/api/api_client.h"
#include "app/services/api/http_transport.h"
#include "tests/support/build_paths.h"
#include "tests/support/fake_secure_store.h"
#include "tools/dev_server/demo_catalog.h"
#include "tools/dev_server/demo_gateway.h"
#include "tools/dev_server/demo_menu.h"
#include "tools/dev_server/demo_payments.h"
#include "tools/dev_server/demo_shifts.h"
#include "tools/dev_server/dev_server.h"

namespace morvane {
namespace {

using dev::DemoBusiness;
using dev::DevServer;
using nlohmann::json;
using testing::FakeSecureStore;

// The device fields are fixed, so two calls with one code give equal bodies. The idempotency test
// relies on that and changes device_name to get a different one.
JsonBody activation(std::string_view code) {
  return JsonBody{{"activation_code", code},
                  {"device_name", "POS Terminal"},
                  {"device_type", "android_tablet"}};
}

// The slug is part of the sign-in because a PIN does not identify a business: the cashier's PIN
// signs in at the demo hotel as well.
JsonBody pinLogin(std::string_view pin) {
  return JsonBody{{"pin", pin}, {"business_slug", DemoBusiness::kSlug}};
}

// The server here is built with its default options and does ask for a token, so a test has to
// sign in before it reads the catalog or pushes anything.
class DemoBusinessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousSink = setLogSink([](const std::string&) {});
    server.start();
    demo = dev::installDemoBusiness(server);
  }
  void TearDown() override { setLogSink(previousSink); }

  // Each call gives a new client on the same shared store. Tests use this to act as a terminal
  // that finds its tokens already saved, and also to look at or replace them through
  // store->values. No retry delays are set, so a refused request does not hold up the test.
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
    // A fatal assertion leaves only this helper, not the test that called it; the failure is
    // recorded all the same.
    ASSERT_TRUE(answer);
    runUntilDone(api.saveTokens(answer->at("token").get<std::string>(),
                                answer->at("refresh_token").get<std::string>()));
  }

  // Signs `api` in with `pin`; the sign-in answer's user.
  json signInAs(ApiClient& api, std::string_view pin) {
    // ASSERT_TRUE needs a function returning void, so this helper records the failure with
    // EXPECT_TRUE and returns null instead of reading an empty answer.
    const auto answer = runUntilDone(api.post("/auth/pin_login", pinLogin(pin)));
    EXPECT_TRUE(answer);
    if (!answer) return json();
    runUntilDone(api.saveTokens(answer->at("token").get<std::string>(),
                                answer->at("refresh_token").get<std::string>()));
    return answer->at("user");
  }
  // The records of `table` in a first pull.
  json pulled(ApiClient& api, const std::string& table) {
    // No current_versions are sent, which makes the server treat the caller as having nothing yet.
    const auto answer = runUntilDone(api.get("/sync/pull"));
    EXPECT_TRUE(answer);
    if (!answer) return json::array();
    // A table that is absent from the updates gives null here and an empty array below, so callers
    // can loop over the result or take its size without a check of their own. A table that is
    // present has to have "records".
    const json part = answer->at("updates").value(table, json());
    return part.is_object() ? part["records"] : json::array();
  }

  // The fixture's shared state. `demo` leads to the live catalog, payments, shifts and gateway
  // behind the server's routes, so a value set there changes the next answer, and a value read
  // there is what the requests have left behind.
  DevServer server;
  dev::DemoWorld demo;
  std::shared_ptr<FakeSecureStore> store = std::make_shared<FakeSecureStore>();
  LogSink previousSink;
};

// An accepted code tells the terminal which business it belongs to and gives it a device id. A
// wrong one is a 422 with a code for the program and a sentence for the user, and
// describeFailure() has to pick that sentence.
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
  // A wrong PIN and a request without a token are both 401, and neither leaves anything in the
  // store.
  const ApiResponse wrong = runUntilDone(api.postResult("/auth/pin_login", pinLogin("9999")));
  EXPECT_EQ(wrong.statusCode, 401);
  EXPECT_EQ(runUntilDone(api.getResult("/categories")).statusCode, 401);  // no token yet

  const auto answer =
      runUntilDone(api.post("/auth/pin_login", pinLogin(DemoBusiness::kCashierPin)));
  ASSERT_TRUE(answer);
  EXPECT_EQ((*answer)["user"]["role"], "cashier");
  EXPECT_EQ((*answer)["user"]["business_id"], DemoBusiness::kBusinessId);
  // Only the access token is saved, and the store was empty before, so the reads below have to
  // succeed on that token without a refresh.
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
    // A list may come bare or wrapped in "data", and both forms are accepted. It must not be
    // empty, and each record needs a string id.
    const json& list = body->is_array() ? *body : (*body)["data"];
    ASSERT_TRUE(list.is_array());
    EXPECT_FALSE(list.empty());
    for (const auto& item : list) EXPECT_TRUE(item["id"].is_string());
  }
}

TEST_F(DemoBusinessTest, AnExpiredTokenIsRefreshedOnceAndTheRefreshTokenRotates) {
  signIn();
  // Copied now, because the refresh below overwrites the stored token.
  const std::string oldRefresh = store->values["refresh_token"];
  // The stored access token is now stale while the refresh token still works, so the next request
  // can only succeed if the client refreshes and sends it again.
  server.expireAccessTokens();
  auto api = client();
  EXPECT_TRUE(runUntilDone(api.getRaw("/products")));
  EXPECT_NE(store->values["refresh_token"], oldRefresh);
  EXPECT_TRUE(server.isValidAccessToken(store->values["jwt"]));
  // Exactly one refresh: the repeated request was accepted with the new token and did not start a
  // second round.
  EXPECT_EQ(server.count("POST", "/api/v1/auth/refresh"), 1u);

  // The old refresh token is spent.
  store->values["refresh_token"] = oldRefresh;
  // The access token has to be expired again, or the request would pass without touching the
  // refresh token. With the spent one in the store the refresh is refused, and the caller sees the
  // 401.
  server.expireAccessTokens();
  EXPECT_EQ(runUntilDone(api.getResult("/products")).statusCode, 401);
}

// The first two requests share key and body and must give one device. The third sends the same
// body without the key and must give another, which shows that the equal ids come from the key and
// not from the body.
TEST_F(DemoBusinessTest, TheSameIdempotencyKeyGetsTheSameAnswerAndRefusesAnotherBody) {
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

  // The key names the first request: another body under it is refused, not given its answer.
  JsonBody changed = activation(DemoBusiness::kActivationCode);
  changed["device_name"] = "Back till";
  const ApiResponse reused =
      runUntilDone(api.postResult("/auth/activate_device", changed, "key-1"));
  EXPECT_EQ(reused.statusCode, 422);
  EXPECT_EQ(reused.data.value("code", ""), "idempotency_key_reused");
  // Asked once more after the refusal, to show that the refused body did not replace the answer
  // kept under the key.
  const auto still = runUntilDone(
      api.post("/auth/activate_device", activation(DemoBusiness::kActivationCode), "key-1"));
  ASSERT_TRUE(still);
  EXPECT_EQ((*still)["device_id"], (*first)["device_id"]);
}

// Each pair of bodies differs in one value and keeps its client_uuid, so the refusal has to come
// from comparing bodies, not from a new record id. In the first pair only the price moves, from
// 4000 to 4500.
TEST_F(DemoBusinessTest, EveryCreateTheTerminalKeysRefusesItsKeyOverAnotherBody) {
  signIn();
  auto api = client();
  struct Case {
    const char* path;
    JsonBody body;
    JsonBody changed;
  };
  const Case cases[] = {
      {"/products", {{"product", {{"name", "Oolong"}, {"price", 4000}, {"client_uuid", "p-9"}}}},
       {{"product", {{"name", "Oolong"}, {"price", 4500}, {"client_uuid", "p-9"}}}}},
      {"/categories", {{"category", {{"name", "Teas"}, {"client_uuid", "c-9"}}}},
       {{"category", {{"name", "Tea"}, {"client_uuid", "c-9"}}}}},
      {"/supplier_price_lists",
       {{"supplier_price_list", {{"item_id", "prod-latte"}, {"unit_cost", 1}, {"client_uuid", "l-9"}}}},
       {{"supplier_price_list", {{"item_id", "prod-latte"}, {"unit_cost", 2}, {"client_uuid", "l-9"}}}}},
      {"/stock_transfers",
       {{"stock_transfer",
         {{"to_location_id", "loc-2"}, {"items", json::array()}, {"client_uuid", "d-9"}}}},
       {{"stock_transfer",
         {{"to_location_id", "loc-3"}, {"items", json::array()}, {"client_uuid", "d-9"}}}}},
  };
  // The same "key-9" is used on all four paths. The first request on each path must succeed, so a
  // key has to count per path and not for the whole server.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const ApiResponse first = runUntilDone(api.postResult(c.path, c.body, "key-9"));
    ASSERT_TRUE(first.isSuccess()) << first.answerSummary();
    const ApiResponse again = runUntilDone(api.postResult(c.path, c.body, "key-9"));
    EXPECT_EQ(again.statusCode, first.statusCode);
    // Equal data includes the created record's fields, so a repeat that quietly made a second
    // record with its own id would fail here.
    EXPECT_EQ(again.data, first.data);
    const ApiResponse reused = runUntilDone(api.postResult(c.path, c.changed, "key-9"));
    EXPECT_EQ(reused.statusCode, 422);
    EXPECT_EQ(reused.data.value("code", ""), "idempotency_key_reused");
  }
}

// The direct-upload protocol, spoken the way the upload services do: announce, then PUT.
HttpRequest announce(const std::string& url, const std::string& token, const std::string& bytes,
                     const std::string& checksum) {
  // HttpTransport sends a request as it stands, without the client's base URL or token, so the
  // address is absolute and the Authorization header is written by hand. The announcement carries
  // the size and checksum of the bytes, not the bytes themselves.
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

// The checksum is the Base64 text of the 16 raw digest bytes, which is 24 characters long, and not
// of the 32-character hexadecimal form.
std::string md5Base64(const std::string& bytes) {
  GChecksum* sum = g_checksum_new(G_CHECKSUM_MD5);
  g_checksum_update(sum, reinterpret_cast<const guchar*>(bytes.data()),
                    static_cast<gssize>(bytes.size()));
  guint8 digest[16];
  // Goes in as the room in `digest` and comes back as the number of bytes written.
  gsize length = sizeof(digest);
  g_checksum_get_digest(sum, digest, &length);
  g_checksum_free(sum);
  // GLib allocates the text, so it is copied into the result and then freed.
  gchar* text = g_base64_encode(digest, length);
  std::string result = text;
  g_free(text);
  return result;
}

TEST_F(DemoBusinessTest, DirectUploadsLiveUnderTheServerRoot) {
  signIn();
  const std::string bytes = "\xff\xd8\xff\xe0 not really a jpeg";
  // Built from rootUrl(), as this path lies outside the /api/v1 prefix that apiUrl() adds.
  const std::string url = server.rootUrl() + "/rails/active_storage/direct_uploads";
  const HttpReply announced = runUntilDone(
      HttpTransport::send(announce(url, store->values["jwt"], bytes, md5Base64(bytes))));
  ASSERT_EQ(announced.status, 200) << announced.message;
  const json answer = json::parse(announced.body);
  ASSERT_TRUE(answer["signed_id"].is_string());

  // The second step goes to the address from the answer, with exactly the headers the answer
  // lists. No bearer token is added by the test.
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

  // An unknown token is refused at the announcement, before there is an address to send bytes to.
  const HttpReply unsigned_ =
      runUntilDone(HttpTransport::send(announce(url, "stolen", bytes, md5Base64(bytes))));
  EXPECT_EQ(unsigned_.status, 401);
  // A wrong checksum cannot be noticed at the announcement, which has no bytes to compare, so it
  // answers 200. The PUT that brings the bytes is what gets the 422.
  const HttpReply tampered =
      runUntilDone(HttpTransport::send(announce(url, store->values["jwt"], bytes, "AAAA")));
  ASSERT_EQ(tampered.status, 200);
  // Keeps the method, headers and body of the upload that succeeded and changes only the address,
  // so the outcome turns on the checksum announced for it.
  HttpRequest badPut = put;
  badPut.url = json::parse(tampered.body)["direct_upload"]["url"];
  EXPECT_EQ(runUntilDone(HttpTransport::send(badPut)).status, 422);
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
    // A client of its own but on the fixture's store: the café sign-in of the second call replaces
    // the hotel's tokens, so each pull is answered for the slug just signed in.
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
    // A business without the table yields null, not an empty list. The last check uses this to
    // show that the café is sent no hotel stays whatsoever.
    return pulled ? pulled->at("updates").value("hotel_reservations", json()) : json();
  };
  const json hotel = guestsOf(dev::DemoHotel::kSlug);
  ASSERT_TRUE(hotel.is_object()) << hotel.dump();
  int checkedIn = 0;
  // The comparison adds 1 for a guest who is checked in and 0 for any other stay.
  for (const auto& stay : hotel.at("records")) checkedIn += stay["status"] == "checked_in";
  EXPECT_EQ(checkedIn, 4);
  EXPECT_TRUE(guestsOf(DemoBusiness::kSlug).is_null());
}


// Recomputes the check digit from the first twelve digits. For 8850000000010 these are
// 885000000001; weighted 1 and 3 in turn they sum to 8 + 24 + 5 + 3 = 40, so the check digit is 0
// and the code holds. Length and digits are tested first, so ean13() is only given twelve digits.
bool validEan13(const std::string& code) {
  if (code.size() != 13 || code.find_first_not_of("0123456789") != std::string::npos) return false;
  return dev::ean13(code.substr(0, 12)) == code;
}

// Mostly lower bounds, so the demo menu can grow without touching the test. What is exact is the
// structure: valid and distinct barcodes, a positive price, and two modifier groups on each
// coffee.
TEST_F(DemoBusinessTest, TheMenuIsASmallRealShop) {
  auto api = client();
  signInAs(api, DemoBusiness::kOwnerPin);
  const auto products = runUntilDone(api.getRaw("/products"));
  const auto categories = runUntilDone(api.getRaw("/categories"));
  ASSERT_TRUE(products && categories);
  const json& menu = (*products)["data"];
  EXPECT_GE(menu.size(), 40u);
  EXPECT_GE((*categories)["data"].size(), 5u);

  std::set<std::string> barcodes;
  // Collected from the products, so a category that exists but holds nothing does not count
  // towards the five.
  std::set<std::string> categoriesUsed;
  std::set<std::string> taxClasses;
  int coffees = 0;
  int tracked = 0;
  for (const auto& product : menu) {
    SCOPED_TRACE(product["name"].get<std::string>());
    EXPECT_TRUE(validEan13(product["barcode"])) << product["barcode"];
    barcodes.insert(product["barcode"].get<std::string>());
    categoriesUsed.insert(product["category"]["id"].get<std::string>());
    taxClasses.insert(product["tax_class"].get<std::string>());
    EXPECT_GT(product["price"].get<double>(), 0);
    if (product["category"]["id"] == "cat-coffee") {
      ++coffees;
      EXPECT_EQ(product["modifier_groups"].size(), 2u);
    }
    // A product without the flag counts as untracked, and a true flag adds one.
    tracked += product.value("is_trackable", false);
  }
  EXPECT_EQ(barcodes.size(), menu.size());  // no two products share a code
  EXPECT_GE(categoriesUsed.size(), 5u);
  EXPECT_GE(taxClasses.size(), 2u);
  EXPECT_GE(coffees, 5);
  EXPECT_GE(tracked, 3);

  const auto settings = runUntilDone(api.get("/settings"));
  ASSERT_TRUE(settings);
  EXPECT_EQ((*settings)["settings"]["recipe_consumption_enabled"], true);
  // Recipe consumption is switched on in the settings, which would have nothing to work with if
  // the pull brought no recipes.
  EXPECT_GE(pulled(api, "recipes").size(), 10u);
}

TEST_F(DemoBusinessTest, CustomersMembersAndSuppliersComeWithThePull) {
  auto api = client();
  signInAs(api, DemoBusiness::kCashierPin);
  std::map<std::string, int> byType;
  std::map<std::string, std::string> tierOf;
  for (const auto& entity : pulled(api, "entities")) {
    ++byType[entity["entity_type"]];
    // Customers without a tier have no string here and are left out, so tierOf holds the members
    // only, by name.
    if (entity["membership_tier_id"].is_string()) tierOf[entity["name"]] = entity["membership_tier_id"];
  }
  EXPECT_EQ(byType["customer"], 8);
  EXPECT_EQ(byType["supplier"], 3);
  EXPECT_EQ(tierOf.size(), 3u);
  std::map<std::string, double> percentOf;
  for (const auto& tier : pulled(api, "membership_tiers")) percentOf[tier["id"]] = tier["discount_percent"];
  EXPECT_EQ(percentOf.size(), 2u);
  // A tier id that the pull did not bring reads as 0 through operator[], so this catches a member
  // pointing at an unknown tier as well as a tier without a discount. It comes after the size
  // check because that read may add an entry.
  for (const auto& [name, tier] : tierOf) EXPECT_GT(percentOf[tier], 0) << name;

  // The member Hnin Wai holds a completed card; others hold none.
  const auto cards = runUntilDone(api.get("/stamp_cards", {{"entity_id", "cust-2"}, {"status", "completed"}}));
  ASSERT_TRUE(cards);
  ASSERT_EQ((*cards)["data"].size(), 1u);
  // Completed means that the stamps have reached the number the card's template asks for.
  EXPECT_EQ((*cards)["data"][0]["current_stamps"], (*cards)["data"][0]["template"]["required_stamps"]);
  EXPECT_EQ(tierOf.count("Hnin Wai"), 1u);
  const auto none = runUntilDone(api.get("/stamp_cards", {{"entity_id", "cust-4"}, {"status", "completed"}}));
  ASSERT_TRUE(none);
  EXPECT_TRUE((*none)["data"].empty());
}

TEST_F(DemoBusinessTest, EachRoleSignsInWithPermissionsTheTerminalReads) {
  const std::map<std::string_view, double> ceilings = {
      {DemoBusiness::kOwnerPin, 20}, {DemoBusiness::kCashierPin, 10}, {DemoBusiness::kWaiterPin, 5}};
  // Each round signs in with a different PIN and looks only at the user in the answer, so it does
  // not matter that the tokens of the round before are replaced.
  for (const auto& [pin, ceiling] : ceilings) {
    SCOPED_TRACE(pin);
    auto api = client();
    const json user = signInAs(api, pin);
    ASSERT_TRUE(user["permissions"].is_object()) << user.dump();
    EXPECT_EQ(user["permissions"]["max_discount_percent"], ceiling);
  }
}

// Two sales of one shift and a void, pushed as the terminal pushes them.
json sale(const std::string& id, const std::string& user, double subtotal, double grand,
          json payments, json extra = json::object()) {
  // One latte line priced at the whole subtotal stands for the bill, and the discount is what lies
  // between subtotal and grand total: 4000 and 3200 give 800. Tests that care about the goods
  // replace "items" afterwards.
  json body = {{"client_uuid", id},
               {"business_id", DemoBusiness::kBusinessId},
               {"user_id", user},
               {"device_id", "dev-1"},
               {"txn_type", "sale"},
               {"subtotal", subtotal},
               {"tax_total", 0},
               {"govt_tax_total", 0},
               {"service_tax_total", 0},
               {"discount_total", subtotal - grand},
               {"grand_total", grand},
               {"membership_pricing", "applied"},
               {"items",
                json::array({{{"product_id", "prod-latte"},
                              {"product_name", "Cafe Latte"},
                              {"quantity", 1},
                              {"unit_price", subtotal},
                              {"line_total", subtotal},
                              {"modifiers", json::array()}}})},
               {"payments", payments}};
  // Merged last, so `extra` can override a field set above as well as add one. refundOf() turns
  // the record into a refund this way.
  body.update(extra);
  return body;
}

// `amount` is what the customer handed over and `change` what went back, so the drawer keeps the
// difference: 5000 with 1800 change leaves 3200.
json payment(const char* method, double amount, double change = 0) {
  return {{"payment_method", method}, {"amount", amount}, {"change_amount", change}, {"tip_amount", 0}};
}

TEST_F(DemoBusinessTest, TheShiftReportCountsWhatTheServerTookForItsShift) {
  auto cashier = client();
  const json user = signInAs(cashier, DemoBusiness::kCashierPin);
  // The drawer starts with five notes of 10000, which is the 50000 that the expected cash below
  // builds on.
  const auto opened = runUntilDone(cashier.post(
      "/shifts/open", JsonBody{{"opening_balance", 50000}, {"denomination_counts", {{"10000", 5}}}}));
  ASSERT_TRUE(opened);
  const std::string shift = (*opened)["shift"]["id"];
  const std::string me = user["id"];

  // A member's latte at 10 % off paid in cash; a latte on the stamp card paid by wallet; one voided.
  const json sales = json::array(
      {sale("s1", me, 4000, 3200, json::array({payment("cash", 5000, 1800)}),
            {{"customer_id", "cust-1"}, {"discount_type", "percentage"}, {"discount_value", 10}}),
       sale("s2", me, 3500, 3500, json::array({payment("kbzpay", 3500)}), {{"stamp_card_id", "sc-1"}}),
       sale("s3", me, 2500, 2500, json::array({payment("cash", 2500)}))});
  const auto pushed = runUntilDone(cashier.post("/sync/push", JsonBody{{"device_id", "dev-1"}, {"transactions", sales}}));
  ASSERT_TRUE(pushed);
  // The reward is priced by the server, and the card is spent.
  EXPECT_EQ((*pushed)["succeeded"][1]["grand_total"], 0.0);
  // Shows that the card is gone from the server's own state, so the same reward cannot be claimed
  // by a later sale.
  EXPECT_TRUE(demo.payments->stampCards["cust-2"].empty());
  // The void names the sale by the client_uuid it was pushed with. From here on s3 and its 2500 in
  // cash drop out of the figures.
  ASSERT_TRUE(runUntilDone(cashier.post("/sync/voids", JsonBody{{"client_uuid", "s3"}, {"reason", "Wrong item"}})));

  const auto x = runUntilDone(cashier.get("/shifts/" + shift + "/report", {{"kind", "x"}}));
  ASSERT_TRUE(x);
  EXPECT_EQ((*x)["shift"]["cashier"], "Ko Cashier");
  // s1 and s2 are counted and the voided s3 is not. The total is 3200 + 0, as the server prices
  // the stamp card latte at nothing.
  EXPECT_EQ((*x)["sales"]["transaction_count"], 2);
  EXPECT_EQ((*x)["sales"]["total"], 3200.0);
  // Payments are reported as they were taken, net of change: 5000 - 1800 = 3200 in cash, and the
  // 3500 the wallet paid for s2 although its total became 0.
  EXPECT_EQ((*x)["payment_breakdown"], (json{{"cash", 3200.0}, {"kbzpay", 3500.0}}));
  // Opening balance plus net cash: 50000 + 3200. The voided sale's 2500 is left out.
  EXPECT_EQ((*x)["cash"]["expected_cash"], 53200.0);
  // s1 was 800 off 4000: 10 % of it, 400, is the discount keyed on the cart and the other 400
  // comes from the membership. The total adds the 3500 of the free latte.
  EXPECT_EQ((*x)["discounts"]["cart_discounts"], 400.0);
  EXPECT_EQ((*x)["discounts"]["membership_discounts"], 400.0);  // Gold, 10 %
  EXPECT_EQ((*x)["discounts"]["stamp_discounts"], 3500.0);
  EXPECT_EQ((*x)["discounts"]["total"], 800.0 + 3500.0);
  EXPECT_EQ((*x)["voids"]["count"], 1);
  EXPECT_EQ((*x)["voids"]["transactions"][0]["reason"], "Wrong item");

  // An order received from another terminal: what that terminal took is in no method of this
  // drawer, and the report names it, so that the breakdown adds up to the sales.
  json elsewhere = payment("cash", 500);
  // Marks the 500 as taken elsewhere; the remaining 1500 of this 2000 sale is cash in this drawer.
  elsewhere["taken_on_other_terminal"] = true;
  ASSERT_TRUE(runUntilDone(cashier.post(
      "/sync/push",
      JsonBody{{"device_id", "dev-1"},
               {"transactions", json::array({sale("s5", me, 2000, 2000,
                                                  json::array({elsewhere, payment("cash", 1500)}))})}})));
  const auto received = runUntilDone(cashier.get("/shifts/" + shift + "/report", {{"kind", "x"}}));
  ASSERT_TRUE(received);
  // Sales rise by the full 2000, from 3200 to 5200, but cash only by the 1500 taken here, from
  // 3200 to 4700. Expected cash follows the drawer: 53200 + 1500 = 54700.
  EXPECT_EQ((*received)["sales"]["total"], 5200.0);
  EXPECT_EQ((*received)["sales"]["paid_on_other_terminals"], 500.0);
  EXPECT_EQ((*received)["payment_breakdown"], (json{{"cash", 4700.0}, {"kbzpay", 3500.0}}));
  EXPECT_EQ((*received)["cash"]["expected_cash"], 54700.0);

  // A sale pushed after the close still counts for the shift its cashier closed.
  const auto closed = runUntilDone(cashier.put(
      "/shifts/" + shift + "/close", JsonBody{{"closing_balance", 54700}, {"denomination_counts", json::object()}}));
  ASSERT_TRUE(closed);
  // The count entered at the close, 54700, equals the expected cash, so nothing is over or short.
  EXPECT_EQ((*closed)["report"]["counted"]["variance"], 0.0);
  ASSERT_TRUE(runUntilDone(cashier.post(
      "/sync/push", JsonBody{{"device_id", "dev-1"},
                             {"transactions", json::array({sale("s4", me, 1000, 1000, json::array({payment("card", 1000)}))})}})));
  const auto z = runUntilDone(cashier.get("/shifts/" + shift + "/report", {{"kind", "z"}}));
  ASSERT_TRUE(z);
  // s1, s2, s5 and the late s4. The Z report is worked out again when it is read, so it takes in a
  // sale that came after the close.
  EXPECT_EQ((*z)["sales"]["transaction_count"], 4);
  EXPECT_EQ((*z)["payment_breakdown"]["card"], 1000.0);

  // Another shift starts from nothing.
  auto owner = client();
  // Replaces the cashier's tokens in the shared store, which is why the cashier client is not used
  // beyond this point.
  signInAs(owner, DemoBusiness::kOwnerPin);
  const auto next = runUntilDone(owner.post(
      "/shifts/open", JsonBody{{"opening_balance", 0}, {"denomination_counts", json::object()}}));
  ASSERT_TRUE(next);
  const auto fresh = runUntilDone(owner.get("/shifts/" + (*next)["shift"]["id"].get<std::string>() + "/report"));
  ASSERT_TRUE(fresh);
  EXPECT_EQ((*fresh)["sales"]["transaction_count"], 0);
  EXPECT_EQ((*fresh)["shift"]["cashier"], "Aye Owner");
}

// A refund is money that moves when it is made. Pushed after its shift closed, it is filed in the
// shift open now, or, with none open, in none; a closed shift's X and Z read as at its close. It
// used to be filed like a late sale, in the user's closed shift, whose Z then took the refund's cash
// out of a drawer counted before it was paid.
TEST_F(DemoBusinessTest, ARefundPushedAfterItsShiftClosedNeverChangesThatShift) {
  auto cashier = client();
  const json user = signInAs(cashier, DemoBusiness::kCashierPin);
  const std::string me = user["id"];
  // Gives the new shift's id, or an empty string after a recorded failure, as a fatal assertion
  // cannot be used in a lambda that returns a value.
  const auto openShift = [&] {
    const auto opened = runUntilDone(cashier.post(
        "/shifts/open", JsonBody{{"opening_balance", 50000}, {"denomination_counts", json::object()}}));
    EXPECT_TRUE(opened);
    return opened ? (*opened)["shift"]["id"].get<std::string>() : std::string();
  };
  // Removes the time of generation, which belongs to the reading and not to the shift. Two
  // readings of an unchanged shift then compare equal as whole documents.
  const auto report = [&](const std::string& shift, const char* kind) {
    const auto read = runUntilDone(cashier.get("/shifts/" + shift + "/report", {{"kind", kind}}));
    EXPECT_TRUE(read);
    json body = read ? json(*read) : json();
    body.erase("generated_at");
    return body;
  };
  const auto push = [&](json record) {
    EXPECT_TRUE(runUntilDone(cashier.post(
        "/sync/push", JsonBody{{"device_id", "dev-1"}, {"transactions", json::array({record})}})));
  };
  // The cash paid out is written as change on a payment of 0, so the drawer's net is 0 - 5000 =
  // -5000. `extra` replaces the "sale" type and names the sale refunded.
  const auto refundOf = [&](const std::string& id, const std::string& of) {
    return sale(id, me, 0, 0, json::array({payment("cash", 0, 5000)}),
                {{"txn_type", "refund"}, {"refund_of", of}, {"reason", "Wrong item"}});
  };

  const std::string first = openShift();
  push(sale("s1", me, 5000, 5000, json::array({payment("cash", 5000)})));
  ASSERT_TRUE(runUntilDone(cashier.put(
      "/shifts/" + first + "/close",
      JsonBody{{"closing_balance", 55000}, {"denomination_counts", json::object()}})));
  // Taken after the close and before any refund, as the reading the later ones must equal. 50000 +
  // 5000 is the 55000 counted, so the variance is 0.
  const json closedZ = report(first, "z");
  EXPECT_EQ(closedZ["counted"]["variance"], 0.0);

  // The order of the rows matters: the first refund has to arrive while no shift is open, and the
  // second row then opens one that stays open.
  struct Row {
    const char* name;
    bool shiftOpen;
  } rows[] = {{"no shift open", false}, {"the next shift open", true}};
  std::string next;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.shiftOpen) next = openShift();
    // Separate ids, so the second refund is a new record and not a repeat of the first.
    const std::string id = row.shiftOpen ? "r-open" : "r-none";
    push(refundOf(id, "s1"));
    // The whole report is compared, so a refund that leaked into any figure of the closed shift
    // would show.
    EXPECT_EQ(report(first, "z"), closedZ) << "the closed shift reads as at its close";
    const bool unfiled =
        std::find(demo.shifts->unfiledRefunds.begin(), demo.shifts->unfiledRefunds.end(), id) !=
        demo.shifts->unfiledRefunds.end();
    // With no shift open the refund is kept in the unfiled list; with one open it must not be
    // there as well.
    EXPECT_EQ(unfiled, !row.shiftOpen);
    if (row.shiftOpen) {
      const json x = report(next, "x");
      // One and not two: opening a shift does not draw in the refund that was left unfiled before
      // it.
      EXPECT_EQ(x["refunds"]["count"], 1) << "filed in the shift open now, once";
      // The next shift opened with 50000 and paid out 5000.
      EXPECT_EQ(x["cash"]["expected_cash"], 45000.0);
    }
  }
}

// The Coffee Lover card names the coffees it gives: a free coffee comes off the dearest coffee of
// the bill, never off a croissant; a bill with no coffee leaves the card to its customer and is
// charged what the till took off.
TEST_F(DemoBusinessTest, TheCoffeeLoverRewardGivesACoffeeNeverACroissant) {
  auto cashier = client();
  const std::string me = signInAs(cashier, DemoBusiness::kCashierPin)["id"];
  const auto listed =
      runUntilDone(cashier.get("/stamp_cards", {{"entity_id", "cust-2"}, {"status", "completed"}}));
  ASSERT_TRUE(listed);
  // The card's own list of rewarded products decides what may be free, so the test first makes
  // sure that espresso is on it and croissant is not.
  const json config = (*listed)["data"][0]["template"]["reward_config"];
  EXPECT_EQ(config["item_type"], "product");
  EXPECT_NE(std::find(config["item_ids"].begin(), config["item_ids"].end(), "prod-espresso"),
            config["item_ids"].end());
  EXPECT_EQ(std::find(config["item_ids"].begin(), config["item_ids"].end(), "prod-croissant"),
            config["item_ids"].end());
  auto line = [](const char* id, const char* name, double price) {
    return json{{"product_id", id},    {"product_name", name}, {"quantity", 1},
                {"unit_price", price}, {"line_total", price},  {"modifiers", json::array()}};
  };
  // A croissant alone, the till having taken 3,000 off it.
  json croissant = sale("c1", me, 3000, 0, json::array({payment("cash", 0)}),
                        {{"stamp_card_id", "sc-1"}, {"stamp_discount", 3000}});
  // sale() always writes a latte line, which would itself be a coffee, so the goods are replaced
  // before the push.
  croissant["items"] = json::array({line("prod-croissant", "Croissant", 3000)});
  auto pushed = runUntilDone(
      cashier.post("/sync/push", JsonBody{{"device_id", "dev-1"}, {"transactions", {croissant}}}));
  ASSERT_TRUE(pushed);
  // The till sent a total of 0 after taking 3000 off. The server finds no coffee to give and
  // charges the full 3000.
  EXPECT_EQ((*pushed)["succeeded"][0]["grand_total"], 3000.0);
  // The card is still with its customer and is not recorded as redeemed, so it can be used for the
  // next bill.
  EXPECT_EQ(demo.payments->stampCards["cust-2"].size(), 1u);
  EXPECT_EQ(demo.payments->redeemed.count("sc-1"), 0u);
  // A croissant and an espresso: the espresso is the free one.
  json both = sale("c2", me, 5500, 2500, json::array({payment("cash", 2500)}),
                   {{"stamp_card_id", "sc-1"}, {"stamp_discount", 3000}});
  // The bill is 3000 + 2500 = 5500. The till took off the croissant's 3000 and reached 2500; the
  // server takes off the espresso's 2500 and reaches 3000.
  both["items"] = json::array(
      {line("prod-croissant", "Croissant", 3000), line("prod-espresso", "Espresso", 2500)});
  pushed = runUntilDone(
      cashier.post("/sync/push", JsonBody{{"device_id", "dev-1"}, {"transactions", {both}}}));
  ASSERT_TRUE(pushed);
  EXPECT_EQ((*pushed)["succeeded"][0]["grand_total"], 3000.0);
  EXPECT_EQ(demo.payments->redeemed["sc-1"]["reward"], 2500.0);
  EXPECT_TRUE(demo.payments->stampCards["cust-2"].empty());
}

// Two tills edit one price: the second, made against the version both had, is refused as the
// conflict the terminals show, with the server's copy. Bodies of the wrong shape are refused as a
// real API refuses them, and the server goes on serving.
TEST_F(DemoBusinessTest, AStaleUpdateIsAConflictAndABodyOfTheWrongShapeIsRefused) {
  auto owner = client();
  signInAs(owner, DemoBusiness::kOwnerPin);
  const auto listed = runUntilDone(owner.getRaw("/products"));
  ASSERT_TRUE(listed);
  json croissant;
  for (const json& p : (*listed)["data"]) {
    if (p["id"] == "prod-croissant") croissant = p;
  }
  // Read once and sent by both tills, which is what makes the second update stale.
  const std::int64_t base = croissant["data_version"];
  const ApiResponse tillB = runUntilDone(
      owner.putResult("/products/prod-croissant",
                      JsonBody{{"product", {{"price", 3300}}}, {"base_data_version", base}}));
  ASSERT_EQ(tillB.statusCode, 200);
  const ApiResponse tillA = runUntilDone(
      owner.putResult("/products/prod-croissant",
                      JsonBody{{"product", {{"price", 3150}}}, {"base_data_version", base}}));
  // The first update moved the product on from `base`, so this one is refused. The answer carries
  // the server's copy, from which the terminal can show the other price and take the version for
  // another try.
  EXPECT_EQ(tillA.statusCode, 409);
  EXPECT_EQ(tillA.data["code"], "stale_version");
  EXPECT_EQ(tillA.data["server"]["price"], 3300.0);
  // The server's own record confirms that the refused price was not stored.
  EXPECT_EQ(demo.catalog->products["prod-croissant"]["price"], 3300.0);
  // Against the server's version, as "Keep mine" sends it: taken.
  const ApiResponse kept = runUntilDone(
      owner.putResult("/products/prod-croissant",
                      JsonBody{{"product", {{"price", 3150}}},
                               {"base_data_version", tillA.data["server"]["data_version"]}}));
  EXPECT_EQ(kept.statusCode, 200);
  EXPECT_EQ(demo.catalog->products["prod-croissant"]["price"], 3150.0);

  // Null, an array, a bare string, a product that is a number, and an object with no product at
  // all.
  for (const JsonBody& body : {JsonBody(nullptr), JsonBody::array({1, 2}), JsonBody("price"),
                               JsonBody{{"product", 5}}, JsonBody{{"base_data_version", 1}}}) {
    SCOPED_TRACE(body.dump());
    EXPECT_EQ(runUntilDone(owner.putResult("/products/prod-croissant", body)).statusCode, 422);
    // Each body gets a key of its own, made from its text. A key reused with another body is also
    // a 422, so one shared key would let the test pass for the wrong reason.
    EXPECT_EQ(runUntilDone(owner.postResult("/products", body, std::string("k-") + body.dump()))
                  .statusCode,
              422);
    EXPECT_EQ(runUntilDone(
                  owner.postResult("/supplier_price_lists", body, std::string("l-") + body.dump()))
                  .statusCode,
              422);
  }
  // Still the price from the last accepted update: none of the refused bodies changed the record.
  EXPECT_EQ(demo.catalog->products["prod-croissant"]["price"], 3150.0);
}

TEST_F(DemoBusinessTest, TheWalletGatewaySettlesAfterAFewPolls) {
  auto api = client();
  signInAs(api, DemoBusiness::kCashierPin);
  // Asks for the state of one payment, named by both references that its opening returned. A
  // failed request gives "(none)", which matches no expected state.
  auto poll = [&](const json& opened) {
    const auto answer = runUntilDone(api.post(
        "/gateway/check_status", JsonBody{{"provider", "kbzpay"},
                                          {"reference", opened["reference"]},
                                          {"reference_number", opened["reference_number"]}}));
    return answer ? (*answer)["status"].get<std::string>() : std::string("(none)");
  };
  auto initiate = [&] {
    const auto answer = runUntilDone(api.post(
        "/gateway/initiate", JsonBody{{"provider", "kbzpay"}, {"amount", 3500}, {"description", "POS payment 3,500 K"}}));
    EXPECT_TRUE(answer);
    return answer ? *answer : json();
  };
  const json first = initiate();
  EXPECT_TRUE(first["qr_data"].is_string());
  EXPECT_EQ(poll(first), "pending");
  // The first poll of a payment is pending and the second brings the outcome, confirmed unless a
  // test scripts another.
  EXPECT_EQ(poll(first), "confirmed");

  // Scripted: refused, or run out, from the next payment on; counted per payment.
  for (const char* outcome : {"failed", "expired"}) {
    // Set before the payment is opened. Its first poll is pending again, which shows that polls
    // are counted for each payment and not for the gateway.
    demo.gateway->outcome = outcome;
    const json next = initiate();
    EXPECT_EQ(poll(next), "pending");
    EXPECT_EQ(poll(next), outcome);
  }
}

// Uploads `bytes` as the terminal's direct upload does; the blob's signed id.
std::string upload(const DevServer& server, const std::string& token, const std::string& bytes) {
  // Both steps in one: announce with the right checksum, then PUT to the address in the answer
  // with the headers it names. The blob exists on the server once the PUT is answered with 204,
  // and its signed id is what an attachment request refers to.
  const HttpReply announced = runUntilDone(HttpTransport::send(
      announce(server.rootUrl() + "/rails/active_storage/direct_uploads", token, bytes,
               md5Base64(bytes))));
  const json answer = json::parse(announced.body);
  HttpRequest put;
  put.method = "PUT";
  put.url = answer["direct_upload"]["url"];
  for (const auto& [name, value] : answer["direct_upload"]["headers"].items()) {
    put.headers.emplace_back(name, value.get<std::string>());
  }
  put.body = bytes;
  EXPECT_EQ(runUntilDone(HttpTransport::send(put)).status, 204);
  return answer["signed_id"];
}

TEST_F(DemoBusinessTest, AnUploadedPhotoBecomesTheProductsImage) {
  auto api = client();
  signInAs(api, DemoBusiness::kOwnerPin);
  // The space after the last escape is needed: the "a" that follows is a hexadecimal digit and
  // would be read as part of it.
  const std::string bytes = "\xff\xd8\xff\xe0 a photo of a latte";
  const std::string blob = upload(server, store->values["jwt"], bytes);

  const ApiResponse attached =
      runUntilDone(api.postResult("/products/prod-latte/attachment", JsonBody{{"blob", blob}}));
  ASSERT_EQ(attached.statusCode, 200);
  EXPECT_EQ(attached.data["id"], "prod-latte");
  // Attaching a photo counts as an edit of the product and moves its version on, so terminals can
  // tell that their copy is old.
  EXPECT_EQ(attached.data["data_version"], 2);
  const std::string url = attached.data["image_url"];
  HttpRequest fetch;
  // Only the address is set: the image is fetched without a token, and its bytes must be those
  // uploaded.
  fetch.url = url;
  EXPECT_EQ(runUntilDone(HttpTransport::send(fetch)).body, bytes);
  // The next pull carries the photo to every terminal.
  bool seen = false;
  for (const auto& product : pulled(api, "products")) {
    // `seen` stays false both when the product is missing from the pull and when it still has
    // another image address.
    if (product["id"] == "prod-latte") seen = product["image_url"] == url;
  }
  EXPECT_TRUE(seen);

  // A product the server does not know, and a blob whose bytes never came.
  EXPECT_EQ(runUntilDone(api.postResult("/products/prod-nothing/attachment", JsonBody{{"blob", blob}})).statusCode, 404);
  // The product exists here, so an unknown blob is a 422 about the body, while the unknown product
  // above is a 404 about the path.
  EXPECT_EQ(runUntilDone(api.postResult("/products/prod-latte/attachment", JsonBody{{"blob", "blob-999"}})).statusCode, 422);

  // The seeded products are the server's own: a lookup and an edit find them.
  const ApiResponse found = runUntilDone(api.getResult("/products/lookup", {{"barcode", attached.data["barcode"]}}));
  EXPECT_EQ(found.statusCode, 200);
  // Sent without base_data_version, and accepted: the version check applies to an update that
  // names the version it was made against.
  EXPECT_EQ(runUntilDone(api.putResult("/products/prod-espresso", JsonBody{{"product", {{"price", 2600}}}})).statusCode, 200);
}

// Sets as large as the list prove that no id and no barcode occurs twice. The last product stands
// for the generated ones, the first for the menu they follow, and a size of 3 shows that the menu
// itself is cut when fewer are asked for.
TEST(DemoCatalogTest, AGeneratedCatalogHasTheSizeAskedForWithItsOwnCodes) {
  const json products = dev::demoProducts(10000);
  ASSERT_EQ(products.size(), 10000u);
  std::set<std::string> ids;
  std::set<std::string> barcodes;
  for (const auto& product : products) {
    ids.insert(product["id"].get<std::string>());
    barcodes.insert(product["barcode"].get<std::string>());
  }
  EXPECT_EQ(ids.size(), 10000u);
  EXPECT_EQ(barcodes.size(), 10000u);
  EXPECT_TRUE(validEan13(products[9999]["barcode"]));
  EXPECT_EQ(products[0]["id"], "prod-espresso");  // the café's menu comes first
  EXPECT_EQ(dev::demoProducts(3).size(), 3u);
}

TEST(DemoCatalogTest, APullPagesThroughTenThousandProducts) {
  DevServer server{{.requireAuth = false}};
  server.start();
  // The fixture installs the default menu, so this test builds its own server with the larger
  // catalog, and without the token check.
  dev::installDemoBusiness(server, {.products = 10000});
  ApiClientOptions options;
  options.baseUrl = server.apiUrl();
  options.store = std::make_shared<FakeSecureStore>();
  ApiClient api(options);
  const auto first = runUntilDone(api.getRaw("/products"));
  ASSERT_TRUE(first);
  // The product list comes whole in one answer; it is the pull that is divided into pages.
  EXPECT_EQ((*first)["data"].size(), 10000u);

  std::size_t rows = 0;
  // Maps a table to the version reached so far. It starts empty, which asks for everything.
  json versions = json::object();
  // The limit ends the loop if the server never reports the last page. It leaves room for pages of
  // 250 rows on average, as 40 x 250 = 10000.
  for (int page = 0; page < 40; ++page) {
    const auto answer = runUntilDone(api.get("/sync/pull", {{"current_versions", versions.dump()}}));
    ASSERT_TRUE(answer);
    const json part = (*answer)["updates"].value("products", json());
    // No products in the updates means that the terminal is up to date.
    if (!part.is_object()) break;
    rows += part["records"].size();
    // The next request continues from this version. Without it each round would ask for the first
    // page again.
    versions["products"] = part["version"];
    if (!part["records_truncated"].get<bool>()) break;
  }
  // An exact count: rows skipped between pages would leave it short, and rows sent twice would
  // take it over.
  EXPECT_EQ(rows, 10000u);
}

}  // namespace
}  // namespace morvane

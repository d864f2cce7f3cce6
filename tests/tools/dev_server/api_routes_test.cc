// Every request the terminal's API services make, walked against the demo server's routes, so
// that a route the terminal calls and the dev server lacks shows at once. The plain services are
// called as they are; the calls made inside the sync run, sign-in and the wallet screen are
// named here with the request they send, and a scan of the sources keeps that list whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/core/event_loop.h"
#include "app/core/documents_dir.h"
#include "app/core/log.h"
#include "app/database/app_database.h"
#include "app/services/api/api_client.h"
#include "app/services/catalog/catalog_api_service.h"
#include "app/services/chat/chat_api_service.h"
#include "app/services/delivery/delivery_api_service.h"
#include "app/services/hospitality/vertical_api_service.h"
#include "app/services/payments/stamp_card_api.h"
#include "app/services/payments/voucher_api.h"
#include "app/services/shifts/shift_service.h"
#include "app/services/stock/stock_api_service.h"
#include "app/services/sync/reconcile_service.h"
#include "tests/support/build_paths.h"
#include "tests/support/fake_secure_store.h"
#include "tests/support/temp_dir.h"
#include "tools/dev_server/demo_business.h"
#include "tools/dev_server/dev_server.h"

namespace morvane {
namespace {

using dev::DevServer;
using nlohmann::json;

// One step of the walk. The label names the failure in the lists below, and its "Class." prefix is
// what ARemovedRouteIsListed filters by, so a new entry has to keep that form.
struct Call {
  std::string service;  // "ShiftService.openShift"
  // Makes the call through the service, or (for calls made inside the sync run and the
  // screens) sends the request the terminal sends.
  std::function<void(ApiClient& api)> make;
};

// A request sent as the terminal sends it from inside a larger step.
Call sent(std::string service, std::string method, std::string path) {
  // Method and path are captured by value because the Call outlives this function's parameters.
  // GET goes without a body and the other three with an empty JSON object. A method outside these
  // four sends nothing, which unserved() reports as a failure. The answer is dropped: the walk
  // asks whether a route exists, not whether it liked the request.
  return {std::move(service), [method, path](ApiClient& api) {
            if (method == "GET") runUntilDone(api.getResult(path));
            if (method == "POST") runUntilDone(api.postResult(path, JsonBody::object()));
            if (method == "PUT") runUntilDone(api.putResult(path, JsonBody::object()));
            if (method == "PATCH") runUntilDone(api.patchResult(path, JsonBody::object()));
          }};
}

// Builds the list in two ways. Entries made with sent() name the request by hand and have to be
// kept equal to what the terminal sends; the others run the service itself, so their method and
// path follow the service's code. Nothing is sent until a caller runs make(), and each entry works
// on the client it is given then.
std::vector<Call> terminalCalls() {
  // ShiftService takes a shared client, so each call wraps a copy of `api` in a new shared_ptr and
  // builds a service that lives for that one call.
  auto shifts = [](ApiClient& api) { return ShiftService(std::make_shared<ApiClient>(api)); };
  std::vector<Call> calls = {
      sent("DeviceActivationService.activate", "POST", "/auth/activate_device"),
      sent("AuthService.signIn", "POST", "/auth/pin_login"),
      sent("SignupService.signup", "POST", "/auth/signup"),
      sent("ApiClient.refreshToken", "POST", "/auth/refresh"),
      sent("UpdateService.checkForUpdate", "GET", "/app_releases/latest"),
      sent("InitialSyncService.syncBusinessFromSettings", "GET", "/settings"),
      sent("InitialSyncService.syncBusinessFromResolve", "GET", "/businesses/resolve"),
      sent("InitialSyncService.syncCategories", "GET", "/categories"),
      sent("InitialSyncService.syncProducts", "GET", "/products"),
      sent("InitialSyncService.syncModifierGroups", "GET", "/modifier_groups"),
      sent("InitialSyncService.syncAssets", "GET", "/assets/tables"),
      sent("SyncService.pushTransactions", "POST", "/sync/push"),
      sent("SyncService.pushVoids", "POST", "/sync/voids"),
      sent("SyncService.pushWasteRecords", "POST", "/waste_records"),
      sent("SyncService.pushCatalogOps (product create)", "POST", "/products"),
      sent("SyncService.pushCatalogOps (product update)", "PUT", "/products/prod-latte"),
      sent("SyncService.pushCatalogOps (category create)", "POST", "/categories"),
      sent("SyncService.pushCatalogOps (category update)", "PUT", "/categories/cat-tea"),
      sent("SyncService.pushCatalogOps (supplier link)", "POST", "/supplier_price_lists"),
      sent("SyncService.attachStagedImages", "POST", "/products/prod-latte/attachment"),
      sent("SyncService.pullMasterData", "GET", "/sync/pull"),
      sent("SyncService.refreshIngredientStock", "GET", "/inventory"),
      sent("SyncService.sendHeartbeat", "PATCH", "/devices/dev-1/heartbeat"),
      sent("SyncService.pushReservations", "POST", "/hotel_reservations"),
      sent("SyncService.pushHousekeeping", "PATCH", "/housekeeping_tasks/hk-1"),
      sent("SyncService.pushWorkOrders", "POST", "/maintenance_work_orders"),
      sent("SyncService.pushRoomService", "POST", "/room_service_orders"),
      sent("SyncService.pushAppointments", "POST", "/appointments"),
      sent("SyncService.pushServiceNotes", "POST", "/service_notes"),
      sent("QrPaymentScreen.initiateGateway", "POST", "/gateway/initiate"),
      sent("QrPaymentScreen.startPolling", "POST", "/gateway/check_status"),
      {"ShiftService.openShift",
       [shifts](ApiClient& api) { runUntilDone(shifts(api).openShift({}, 0)); }},
      {"ShiftService.closeShift",
       [shifts](ApiClient& api) { runUntilDone(shifts(api).closeShift({}, "shift-1", 0)); }},
      {"ShiftService.getShiftReport",
       [shifts](ApiClient& api) { runUntilDone(shifts(api).getShiftReport("shift-1", "x")); }},
      {"StampCardApi.fetchCompletedCards",
       [](ApiClient& api) { runUntilDone(StampCardApi(api).fetchCompletedCards("cust-2")); }},
      {"VoucherApi.validate",
       [](ApiClient& api) { runUntilDone(VoucherApi(api).validate("WELCOME1000", std::nullopt, 5000)); }},
      {"ReconcileService.reconcile",
       [](ApiClient& api) {
         // An accepted reconciliation marks the local sale, so the service needs a database.
         testing::TempDir dir;
         // `dir` is declared before `db`, so it is destroyed after it, and the database is closed
         // before the directory that holds its files is removed.
         auto db = std::make_shared<AppDatabase>(std::make_shared<FixedDocumentsDir>(dir.path()));
         runUntilDone(ReconcileService(std::make_shared<ApiClient>(api), db).reconcile("s1", 1, 1, "r"));
         db->close();
       }},
      {"CatalogApiService.lookupProduct",
       [](ApiClient& api) { runUntilDone(CatalogApiService(api).lookupProduct("8850000000010")); }},
      {"CatalogApiService.reorderCategory",
       [](ApiClient& api) { runUntilDone(CatalogApiService(api).reorderCategory("cat-tea", 2, std::nullopt)); }},
  };
  // The services with many methods are listed as name and call on a service reference. The loop
  // after each table turns the rows into Calls, adding the class name to the label and building
  // the service from the client.
  const std::vector<std::pair<std::string, std::function<void(StockApiService&)>>> stock = {
      {"pushStockOps", [](StockApiService& s) { runUntilDone(s.pushStockOps({})); }},
      {"approveStockTake", [](StockApiService& s) { runUntilDone(s.approveStockTake("st-1")); }},
      {"completeStockTake", [](StockApiService& s) { runUntilDone(s.completeStockTake("st-1")); }},
      {"recountStockTake",
       [](StockApiService& s) { runUntilDone(s.recountStockTake("st-1", std::nullopt)); }},
      {"availability", [](StockApiService& s) { runUntilDone(s.availability("product", "prod-latte")); }},
      {"createStockTransfer",
       [](StockApiService& s) { runUntilDone(s.createStockTransfer(JsonBody::object())); }},
      {"shipStockTransfer", [](StockApiService& s) { runUntilDone(s.shipStockTransfer("tr-1")); }},
      {"locations", [](StockApiService& s) { runUntilDone(s.locations()); }},
  };
  for (const auto& [name, call] : stock) {
    // `call = call` copies the function into the closure. The table is a local that is gone when
    // the returned Calls run, so a reference into it would dangle.
    calls.push_back({"StockApiService." + name, [call = call](ApiClient& api) {
                       StockApiService service(api);
                       call(service);
                     }});
  }
  using Vertical = VerticalApiService;
  // The ids and bodies here only have to form the right path. For example
  // checkOutReservation("r1") needs a route for its method and path, not a reservation called r1.
  const std::vector<std::pair<std::string, std::function<void(Vertical&)>>> vertical = {
      {"getFolio", [](Vertical& v) { runUntilDone(v.getFolio("r1")); }},
      {"checkOutReservation", [](Vertical& v) { runUntilDone(v.checkOutReservation("r1")); }},
      {"updateRoom", [](Vertical& v) { runUntilDone(v.updateRoom("room-1", JsonBody::object())); }},
      {"chargeToRoom",
       [](Vertical& v) { runUntilDone(v.chargeToRoom(JsonBody::array(), "restaurant", "res-101")); }},
      {"getEventBookings", [](Vertical& v) { runUntilDone(v.getEventBookings("today")); }},
      {"getKtvRooms", [](Vertical& v) { runUntilDone(v.getKtvRooms()); }},
      {"getKtvPackages", [](Vertical& v) { runUntilDone(v.getKtvPackages()); }},
      {"startKtvSession", [](Vertical& v) { runUntilDone(v.startKtvSession("k1", JsonBody::object())); }},
      {"extendKtvSession", [](Vertical& v) { runUntilDone(v.extendKtvSession("k1", JsonBody::object())); }},
      {"endKtvSession", [](Vertical& v) { runUntilDone(v.endKtvSession("k1")); }},
      {"getAppointments", [](Vertical& v) { runUntilDone(v.getAppointments()); }},
      {"checkInAppointment", [](Vertical& v) { runUntilDone(v.checkInAppointment("a1")); }},
      {"startAppointment", [](Vertical& v) { runUntilDone(v.startAppointment("a1")); }},
      {"completeAppointment", [](Vertical& v) { runUntilDone(v.completeAppointment("a1")); }},
      {"cancelAppointment", [](Vertical& v) { runUntilDone(v.cancelAppointment("a1")); }},
      {"createWalkIn", [](Vertical& v) { runUntilDone(v.createWalkIn(JsonBody::object())); }},
      {"getStaffUsers", [](Vertical& v) { runUntilDone(v.getStaffUsers()); }},
      {"getServices", [](Vertical& v) { runUntilDone(v.getServices()); }},
      {"searchEntities", [](Vertical& v) { runUntilDone(v.searchEntities("customer", "Aung")); }},
      {"getEntitySummary", [](Vertical& v) { runUntilDone(v.getEntitySummary("cust-1")); }},
      {"getEntityTimeline", [](Vertical& v) { runUntilDone(v.getEntityTimeline("cust-1")); }},
      {"getMembershipTiers", [](Vertical& v) { runUntilDone(v.getMembershipTiers()); }},
      {"getGymTodaySummary", [](Vertical& v) { runUntilDone(v.getGymTodaySummary()); }},
      {"getClassSchedules", [](Vertical& v) { runUntilDone(v.getClassSchedules()); }},
      {"gymCheckIn", [](Vertical& v) { runUntilDone(v.gymCheckIn(JsonBody::object())); }},
      {"enrollClass", [](Vertical& v) { runUntilDone(v.enrollClass(JsonBody::object())); }},
      {"registerMember", [](Vertical& v) { runUntilDone(v.registerMember(JsonBody::object())); }},
      {"renewMembership", [](Vertical& v) { runUntilDone(v.renewMembership(JsonBody::object())); }},
      {"freezeMembership", [](Vertical& v) { runUntilDone(v.freezeMembership(JsonBody::object())); }},
  };
  using Delivery = DeliveryApiService;
  // dlv-101 fills the id part of each order path. An order already cancelled or picked up would
  // not matter to the walk, because unserved() looks at the route and not at the status of the
  // answer.
  const std::vector<std::pair<std::string, std::function<void(Delivery&)>>> delivery = {
      {"fetchActiveOrders", [](Delivery& d) { runUntilDone(d.fetchActiveOrders()); }},
      {"confirmOrder", [](Delivery& d) { runUntilDone(d.confirmOrder("dlv-101")); }},
      {"prepareOrder", [](Delivery& d) { runUntilDone(d.prepareOrder("dlv-101")); }},
      {"markReady", [](Delivery& d) { runUntilDone(d.markReady("dlv-101")); }},
      {"markPickedUp", [](Delivery& d) { runUntilDone(d.markPickedUp("dlv-101")); }},
      {"cancelOrder", [](Delivery& d) { runUntilDone(d.cancelOrder("dlv-101")); }},
  };
  for (const auto& [name, call] : delivery) {
    calls.push_back({"DeliveryApiService." + name, [call = call](ApiClient& api) {
                       Delivery service(api);
                       call(service);
                     }});
  }
  using Chat = ChatApiService;
  const std::vector<std::pair<std::string, std::function<void(Chat&)>>> chat = {
      {"getChannels", [](Chat& c) { runUntilDone(c.getChannels()); }},
      {"getMessages", [](Chat& c) { runUntilDone(c.getMessages("ch-general")); }},
      {"markRead", [](Chat& c) { runUntilDone(c.markRead("ch-general")); }},
      {"sendTextMessage", [](Chat& c) { runUntilDone(c.sendTextMessage("Hello", "ch-general")); }},
  };
  for (const auto& [name, call] : chat) {
    calls.push_back({"ChatApiService." + name, [call = call](ApiClient& api) {
                       // The chat service also takes a clock; the walk has no times to control, so
                       // it gets the system clock.
                       Chat service(api, systemClock());
                       call(service);
                     }});
  }
  // These rows are appended after the chat ones although their table comes first. The order of the
  // list does not show in the results, since both users of the walk collect into sorted sets.
  for (const auto& [name, call] : vertical) {
    calls.push_back({"VerticalApiService." + name, [call = call](ApiClient& api) {
                       Vertical service(api);
                       call(service);
                     }});
  }
  return calls;
}

// "service: METHOD path" of every request of `calls` that no route of `server` answers.
std::set<std::string> unserved(DevServer& server, const std::vector<Call>& calls) {
  // A client of its own for the walk, with an empty store and so no saved tokens; the servers
  // passed in are built with requireAuth off. The empty retryDelays leaves no pause to wait
  // through when a request is refused.
  ApiClientOptions options;
  options.baseUrl = server.apiUrl();
  options.store = std::make_shared<testing::FakeSecureStore>();
  options.retryDelays = {};
  ApiClient api(options);
  std::set<std::string> missing;
  for (const auto& call : calls) {
    // Cleared before each call so that what received() holds afterwards belongs to this call alone
    // and can be filed under its label.
    server.clearReceived();
    call.make(api);
    // A call that sent nothing would leave the loop below with no request to check and pass
    // unnoticed, so silence is a failure of its own.
    EXPECT_FALSE(server.received().empty()) << call.service << " sent nothing";
    for (const auto& request : server.received()) {
      // The route table is asked instead of the response status, because a route that exists may
      // well answer 404 for an id it does not know or 422 for an empty body. Each request of the
      // call is checked, as a service may send more than one.
      if (!server.hasRoute(request.method, request.path)) {
        // A line reads like "ShiftService.openShift: POST /api/v1/shifts/open". The set keeps one
        // copy when a call repeats a request.
        missing.insert(call.service + ": " + request.method + " " + request.path);
      }
    }
  }
  return missing;
}

// Starts each entry on a new indented line, so that the list can follow the colon of a failure
// message. An empty set gives an empty string.
std::string listed(const std::set<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += "\n  " + line;
  return text;
}

// Runs a demo server with the demo business installed for each test. The log sink is silenced
// meanwhile, since the walk provokes refusals on purpose, and the sink it replaced is put back
// afterwards so that later tests log as before.
class ApiRoutesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousSink = setLogSink([](const std::string&) {});
    server.start();
    dev::installDemoBusiness(server);
  }
  void TearDown() override { setLogSink(previousSink); }

  // Without the token check the walk needs no sign-in, and the order of its calls does not depend
  // on one.
  DevServer server{{.requireAuth = false}};
  LogSink previousSink;
};

// The main check: an empty set means that the demo server has a route for each request the walk
// sent. Otherwise the message lists the service, method and path to add.
TEST_F(ApiRoutesTest, TheDevServerAnswersEveryRouteOfTheBuiltScreens) {
  const std::set<std::string> missing = unserved(server, terminalCalls());
  EXPECT_TRUE(missing.empty()) << "the dev server lacks routes the terminal calls:"
                               << listed(missing);
}

// Proves that unserved() can fail. Without this, a walk that overlooked missing routes would leave
// the test above passing for nothing.
TEST_F(ApiRoutesTest, ARemovedRouteIsListed) {
  // Started without installDemoBusiness(), so the shift routes are absent.
  DevServer bare{{.requireAuth = false}};
  bare.start();
  // A server without the shift endpoints: the three calls of the shift service show.
  const std::vector<Call> calls = terminalCalls();
  // Only the shift entries are walked, which keeps the expected set to three lines. The dot in the
  // prefix ties the match to the whole class name.
  std::vector<Call> shiftCalls;
  for (const auto& call : calls) {
    if (call.service.starts_with("ShiftService.")) shiftCalls.push_back(call);
  }
  // The expected paths carry the /api/v1 prefix and the ids that terminalCalls() passes, so a
  // change of "shift-1" there has to be repeated here.
  EXPECT_EQ(unserved(bare, shiftCalls),
            (std::set<std::string>{"ShiftService.closeShift: PUT /api/v1/shifts/shift-1/close",
                                   "ShiftService.getShiftReport: GET /api/v1/shifts/shift-1/report",
                                   "ShiftService.openShift: POST /api/v1/shifts/open"}));
}

// Every API path written out in the terminal's sources begins a request of the walk, so a call
// added to the terminal cannot be left out of it.
TEST(ApiRoutesSourceTest, TheWalkCoversEveryPathTheSourcesCall) {
  // Paths the walk sent, with the API prefix cut off, to be compared with the literals found in
  // the sources.
  std::set<std::string> walked;
  {
    // This server installs no demo routes: a request is recorded whether or not something answers
    // it, and only the recorded paths are wanted. The block ends the server's life once they are
    // copied out.
    DevServer recorder{{.requireAuth = false}};
    recorder.start();
    ApiClientOptions options;
    options.baseUrl = recorder.apiUrl();
    options.store = std::make_shared<testing::FakeSecureStore>();
    options.retryDelays = {};
    ApiClient api(options);
    // This test has no fixture, so it silences the log around the walk and restores it by hand.
    const LogSink previous = setLogSink([](const std::string&) {});
    // Unlike unserved(), this loop never clears the record, so received() holds the requests of
    // the whole walk when it ends.
    for (const auto& call : terminalCalls()) call.make(api);
    setLogSink(previous);
    for (const auto& request : recorder.received()) {
      // Turns "/api/v1/shifts/open" into "/shifts/open", the form in which the sources write a
      // path. The cut is by length and relies on the recorded path beginning with kApi.
      walked.insert(request.path.substr(DevServer::kApi.size()));
    }
  }
  // A literal that starts a request: the first argument of an API client call, or a path
  // constant or prefix handed to one ("/shifts/" + id, withId("/rooms/", id)).
  const std::regex literal(
      R"re((?:(?:get|getRaw|getResult|post|postResult|put|putResult|patch|patchResult|list|action|withId)\(\s*|kPath = |return |collection = isCategory \? )"(/[a-z_/]+)")re");
  // The pattern captures the quoted path without its quotes. It accepts lower-case letters,
  // underscores and slashes up to the closing quote, so "/shifts/" + id yields "/shifts/", and a
  // literal with a digit, hyphen or capital in it is not picked up.
  std::set<std::string> uncovered;
  const std::filesystem::path root = testing::sourceDir() + "/app";
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    // Directories and other file types found by the recursive walk are passed over here.
    if (entry.path().extension() != ".cc" && entry.path().extension() != ".h") continue;
    std::ifstream file(entry.path());
    std::stringstream text;
    text << file.rdbuf();
    // The text has to be a named string: the regex iterators and their matches point into it for
    // the whole scan.
    const std::string source = text.str();
    // Only files that hold an API client: a router's "/dashboard" is no request.
    bool client = false;
    // One of these marks anywhere in the text, even in a comment, is enough for the file to be
    // scanned.
    for (const char* mark : {"ApiClient", "client_", "api_", "api()"}) {
      client = client || source.find(mark) != std::string::npos;
    }
    if (!client) continue;
    // `end` is default constructed, which is how a regex iterator says there are no more matches.
    for (std::sregex_iterator it(source.begin(), source.end(), literal), end; it != end; ++it) {
      const std::string path = (*it)[1];
      bool covered = false;
      // A prefix test, because a source literal is often only the start of a path: "/shifts/" is
      // covered by the walked "/shifts/open". Only the path is compared, not the method.
      for (const auto& sentPath : walked) covered = covered || sentPath.starts_with(path);
      // Reported by file name and literal, so the same literal repeated in one file is listed
      // once.
      if (!covered) uncovered.insert(entry.path().filename().string() + ": " + path);
    }
  }
  // A failure here is mended by adding the new call to terminalCalls(), after which the route test
  // checks that the demo server answers it.
  EXPECT_TRUE(uncovered.empty()) << "API paths of the sources that the walk does not make:"
                                 << listed(uncovered);
}

}  // namespace
}  // namespace morvane

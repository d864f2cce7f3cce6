/*
 * Checks VerticalApiService from both ends: which HTTP request a call sends, and what the caller
 * gets back for a given reply. The fixture runs a local DevServer and a service whose client
 * points at it, with a fake store and a fake clock. A test first arms the server with replies,
 * then hands the service's coroutine to run(), which drives it on the fake clock, and finally
 * looks at the result or at the requests the server recorded. One test talks to a raw capture
 * instead, because the dev server shows paths already decoded.
 */
#include "app/services/hospitality/vertical_api_service.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/core/log.h"
#include "tests/support/api_test_support.h"
#include "tests/support/fake_secure_store.h"
#include "tools/dev_server/dev_server.h"

namespace morvane {
namespace {

using dev::DevReply;
using dev::DevServer;
using nlohmann::json;
using testing::driveWithClock;
using testing::FakeClock;
using testing::StartedTask;
using Call = std::function<Task<void>(VerticalApiService*)>;

// Holds one server and one service aimed at it. Armed replies and recorded requests belong to the
// server, so a restart drops both, while the clock and the saved log sink last for the whole test.
class VerticalApiServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Log output is swallowed from before the first server starts. The sink in place until now is
    // kept because the setting outlasts the fixture, and TearDown has to put it back for later
    // tests.
    previousSink = setLogSink([](const std::string&) {});
    restart();
  }
  void TearDown() override { setLogSink(previousSink); }

  // Replaces the server first and the service second, because the client's base URL is read from
  // the new server after start(). Until the last line the old service still aims at the server
  // just destroyed, so no call may be in flight here, and a pointer to the service must not be
  // kept across a restart.
  void restart() {
    DevServer::Options options;
    // No test here signs in, so the server is told not to ask for authentication.
    options.requireAuth = false;
    server = std::make_unique<DevServer>(options);
    server->start();
    ApiClientOptions o;
    o.baseUrl = server->apiUrl();
    o.store = std::make_shared<testing::FakeSecureStore>();
    // The client gets the very clock that run() drives, so a wait it takes on that clock costs no
    // real time.
    o.clock = &clock;
    service = std::make_unique<VerticalApiService>(ApiClient(o));
  }

  // Starts a service call and drives it to its end on the fake clock. get() then hands over the
  // result or rethrows what the coroutine threw, which the EXPECT_THROW checks below depend on.
  // The check is an EXPECT because ASSERT returns without a value and would not compile in a
  // function that returns T.
  template <typename T>
  T run(Task<T> task) {
    StartedTask<T> started(std::move(task));
    EXPECT_TRUE(driveWithClock(started, clock));
    return started.get();
  }

  std::unique_ptr<DevServer> server;
  std::unique_ptr<VerticalApiService> service;
  // Not set back by restart(): the rows of a table share one running time.
  FakeClock clock;
  LogSink previousSink;
};

TEST_F(VerticalApiServiceTest, EachCallSendsItsMethodPathQueryAndBody) {
  // One row of the table. The lambdas take the service as a parameter instead of capturing it,
  // since restart() builds a new one for each row. `path` leaves out the /api/v1 prefix and is
  // written decoded, as the dev server reports it. `query` is compared as a whole map, so an
  // unexpected extra parameter fails the row too.
  struct Case {
    std::string name;
    Call call;
    std::string method;
    std::string path;
    std::map<std::string, std::string> query;
    std::string body;  // exact text; empty: no body
  };
  const std::vector<Case> cases = {
      {"getFolio",
       [](VerticalApiService* s) -> Task<void> { co_await s->getFolio("res/7"); },
       "GET",
       "/hotel_reservations/res/7/folio",
       {},
       ""},  // the fake server decodes paths
      {"checkOutReservation",
       [](VerticalApiService* s) -> Task<void> { co_await s->checkOutReservation("res-1"); },
       "POST",
       "/hotel_reservations/res-1/check_out",
       {},
       ""},
      {"updateRoom",
       [](VerticalApiService* s) -> Task<void> {
         // Only the field to change goes into the body; the room's id travels in the path alone.
         JsonBody fields = JsonBody::object();
         fields["status"] = "available";
         co_await s->updateRoom("room 1", fields);
       },
       "PATCH",
       "/rooms/room 1",
       {},
       R"({"status":"available"})"},
      {"chargeToRoom",
       [](VerticalApiService* s) -> Task<void> {
         // The argument order (items, outlet, reservation, transaction) is not the order on the
         // wire, where reservation_id comes first and items third. The expected text pins the wire
         // order.
         JsonBody items = JsonBody::array();
         items.push_back(JsonBody::object());
         items[0]["name"] = "Tea";
         co_await s->chargeToRoom(items, "pos", "res-1", std::string("txn-1"));
       },
       "POST",
       "/accounts/charge_to_room",
       {},
       R"({"reservation_id":"res-1","outlet_type":"pos","items":[{"name":"Tea"}],"transaction_id":"txn-1"})"},
      {"chargeToRoom without transaction",
       [](VerticalApiService* s) -> Task<void> {
         // With no transaction given, the transaction_id key is left out instead of being sent as
         // null, while an empty item list still goes out as [].
         co_await s->chargeToRoom(JsonBody::array(), "events", "res-1");
       },
       "POST",
       "/accounts/charge_to_room",
       {},
       R"({"reservation_id":"res-1","outlet_type":"events","items":[]})"},
      {"getEventBookings",
       [](VerticalApiService* s) -> Task<void> { co_await s->getEventBookings("upcoming"); },
       "GET",
       "/event_bookings",
       {{"scope", "upcoming"}},
       ""},
      {"getKtvRooms",
       [](VerticalApiService* s) -> Task<void> { co_await s->getKtvRooms(); },
       "GET",
       "/ktv_rooms",
       {},
       ""},
      {"getKtvPackages",
       [](VerticalApiService* s) -> Task<void> { co_await s->getKtvPackages(); },
       "GET",
       "/ktv_packages",
       {},
       ""},
      {"startKtvSession",
       [](VerticalApiService* s) -> Task<void> {
         // The body is compared as text, so the order of these assignments counts. The expected
         // string keeps it, with planned_minutes before guest_count, where an alphabetical order
         // would swap the two.
         JsonBody body = JsonBody::object();
         body["planned_minutes"] = 60;
         body["guest_count"] = 4;
         body["package_id"] = "pkg-1";
         co_await s->startKtvSession("k1", body);
       },
       "POST",
       "/ktv_rooms/k1/start_session",
       {},
       R"({"planned_minutes":60,"guest_count":4,"package_id":"pkg-1"})"},
      {"extendKtvSession",
       [](VerticalApiService* s) -> Task<void> {
         JsonBody body = JsonBody::object();
         body["additional_minutes"] = 30;
         co_await s->extendKtvSession("k1", body);
       },
       "POST",
       "/ktv_rooms/k1/extend",
       {},
       R"({"additional_minutes":30})"},
      {"endKtvSession",
       [](VerticalApiService* s) -> Task<void> { co_await s->endKtvSession("k1"); },
       "POST",
       "/ktv_rooms/k1/end_session",
       {},
       ""},
      {"getAppointments",
       [](VerticalApiService* s) -> Task<void> { co_await s->getAppointments(); },
       "GET",
       "/appointments",
       {},
       ""},
      {"checkInAppointment",
       [](VerticalApiService* s) -> Task<void> { co_await s->checkInAppointment("a1"); },
       "POST",
       "/appointments/a1/check_in",
       {},
       ""},
      {"startAppointment",
       [](VerticalApiService* s) -> Task<void> { co_await s->startAppointment("a1"); },
       "POST",
       "/appointments/a1/start",
       {},
       ""},
      {"completeAppointment",
       [](VerticalApiService* s) -> Task<void> { co_await s->completeAppointment("a1"); },
       "POST",
       "/appointments/a1/complete",
       {},
       ""},
      {"cancelAppointment",
       [](VerticalApiService* s) -> Task<void> { co_await s->cancelAppointment("a1"); },
       "POST",
       "/appointments/a1/cancel",
       {},
       ""},
      {"createWalkIn",
       [](VerticalApiService* s) -> Task<void> {
         // An empty list of services is passed on as [] and not dropped from the body.
         JsonBody body = JsonBody::object();
         body["services"] = JsonBody::array();
         body["staff_id"] = "u2";
         co_await s->createWalkIn(body);
       },
       "POST",
       "/walk_in_queue",
       {},
       R"({"services":[],"staff_id":"u2"})"},
      {"getStaffUsers",
       [](VerticalApiService* s) -> Task<void> { co_await s->getStaffUsers(); },
       "GET",
       "/users",
       {{"role", "staff"}},
       ""},
      {"getServices",
       [](VerticalApiService* s) -> Task<void> { co_await s->getServices(); },
       "GET",
       "/products",
       {{"vertical", "service"}},
       ""},
      {"searchEntities empty",
       [](VerticalApiService* s) -> Task<void> {
         // A search text that is present but empty adds no `q` parameter, so the query holds
         // entity_type alone.
         co_await s->searchEntities("customer", std::string());
       },
       "GET",
       "/entities",
       {{"entity_type", "customer"}},
       ""},
      {"searchEntities with text",
       [](VerticalApiService* s) -> Task<void> {
         // The ampersand belongs to the value. Sent as it is, it would end `q` after "Ann " and
         // begin another parameter, and the map compared below would differ.
         co_await s->searchEntities("customer", std::string("Ann & Co"));
       },
       "GET",
       "/entities",
       {{"entity_type", "customer"}, {"q", "Ann & Co"}},
       ""},
      {"searchMembers",
       [](VerticalApiService* s) -> Task<void> { co_await s->searchMembers(std::string("09")); },
       "GET",
       "/entities",
       {{"entity_type", "member"}, {"q", "09"}},
       ""},
      {"getEntitySummary",
       [](VerticalApiService* s) -> Task<void> { co_await s->getEntitySummary("e1"); },
       "GET",
       "/entities/e1/summary",
       {},
       ""},
      {"getEntityTimeline",
       [](VerticalApiService* s) -> Task<void> { co_await s->getEntityTimeline("e1"); },
       "GET",
       "/entities/e1/timeline",
       {},
       ""},
      {"getMembershipTiers",
       [](VerticalApiService* s) -> Task<void> { co_await s->getMembershipTiers(); },
       "GET",
       "/membership_tiers",
       {},
       ""},
      {"getGymTodaySummary",
       [](VerticalApiService* s) -> Task<void> { co_await s->getGymTodaySummary(); },
       "GET",
       "/gym_reception/today_summary",
       {},
       ""},
      {"getClassSchedules",
       [](VerticalApiService* s) -> Task<void> { co_await s->getClassSchedules(); },
       "GET",
       "/class_schedules",
       {},
       ""},
      {"gymCheckIn",
       [](VerticalApiService* s) -> Task<void> {
         JsonBody body = JsonBody::object();
         body["entity_id"] = "e1";
         co_await s->gymCheckIn(body);
       },
       "POST",
       "/gym_check_ins",
       {},
       R"({"entity_id":"e1"})"},
      {"enrollClass",
       [](VerticalApiService* s) -> Task<void> {
         JsonBody body = JsonBody::object();
         body["class_schedule_id"] = "c1";
         body["entity_id"] = "e1";
         co_await s->enrollClass(body);
       },
       "POST",
       "/gym_reception/enroll_class",
       {},
       R"({"class_schedule_id":"c1","entity_id":"e1"})"},
      {"registerMember",
       [](VerticalApiService* s) -> Task<void> {
         // The phone number is a JSON string, so its leading zero survives; the expected text has
         // it in quotes.
         JsonBody body = JsonBody::object();
         body["name"] = "Ann";
         body["phone"] = "09";
         body["email"] = "a@b.test";
         co_await s->registerMember(body);
       },
       "POST",
       "/gym_reception/register_member",
       {},
       R"({"name":"Ann","phone":"09","email":"a@b.test"})"},
      {"renewMembership",
       [](VerticalApiService* s) -> Task<void> {
         JsonBody body = JsonBody::object();
         body["entity_id"] = "e1";
         co_await s->renewMembership(body);
       },
       "POST",
       "/gym_reception/renew_membership",
       {},
       R"({"entity_id":"e1"})"},
      {"freezeMembership",
       [](VerticalApiService* s) -> Task<void> {
         JsonBody body = JsonBody::object();
         body["entity_id"] = "e1";
         co_await s->freezeMembership(body);
       },
       "POST",
       "/gym_reception/freeze_membership",
       {},
       R"({"entity_id":"e1"})"},
  };
  // Each row gets a fresh server, so the recorded requests are those of that row alone and index 0
  // is the call under test.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    const std::string path = "/api/v1" + c.path;
    // An object with an empty `data` list suits both kinds of read: the list reads take the list
    // inside it, and the object reads take the object itself. Either way the call ends without an
    // exception and only the request is judged.
    server->answerAlways(c.method, path, DevReply::json({{"data", json::array()}}));
    run(c.call(service.get()));
    // Exactly one request per call. ASSERT also stops the test before received()[0] would read an
    // empty list.
    ASSERT_EQ(server->received().size(), 1u);
    const auto& request = server->received()[0];
    EXPECT_EQ(request.method, c.method);
    EXPECT_EQ(request.path, path);
    EXPECT_EQ(request.query, c.query);
    EXPECT_EQ(request.body, c.body);
  }
}

// Looks at the raw request lines, since encoding can't be judged on the dev server's decoded
// paths. An id has to stay a single path segment and a query value a single value, whatever
// characters they contain.
TEST_F(VerticalApiServiceTest, IdsAndQueryValuesAreEncodedOnTheWire) {
  testing::RawHttpCapture wire;
  ApiClientOptions o;
  o.baseUrl = wire.baseUrl();
  o.store = std::make_shared<testing::FakeSecureStore>();
  o.clock = &clock;
  // The braces matter: with parentheses, `direct(ApiClient(o))` would be parsed as the declaration
  // of a function taking an ApiClient named o.
  VerticalApiService direct{ApiClient(o)};
  // Unencoded, the slash would add a path segment, the question mark would begin the query and the
  // hash would cut off the rest. They are expected as %2F, %3F and %23.
  run(direct.getFolio("res/7?x#y"));
  run(direct.searchEntities("customer", std::string("Ann & Co=1")));
  run(direct.extendKtvSession("k 1", JsonBody::object()));
  // Dots are not touched by ordinary percent-encoding, and URL parsers may treat %2E%2E like "..",
  // which would turn /appointments/../start into /start. Hence the doubly encoded %252E%252E:
  // decoded once it gives %2E%2E, which is still not a step upwards.
  run(direct.startAppointment(".."));
  const std::vector<std::string> expected = {
      "GET /api/v1/hotel_reservations/res%2F7%3Fx%23y/folio HTTP/1.1",
      "GET /api/v1/entities?entity_type=customer&q=Ann%20%26%20Co%3D1 HTTP/1.1",
      "POST /api/v1/ktv_rooms/k%201/extend HTTP/1.1",
      "POST /api/v1/appointments/%252E%252E/start HTTP/1.1",  // still under /appointments
  };
  // Comparing the whole list also pins the number of requests: four calls, four lines, in call
  // order.
  EXPECT_EQ(wire.requestLines(), expected);
}

TEST_F(VerticalApiServiceTest, ListReadsTakeAListOrTheDataOfAnObject) {
  // A reply and the rooms the caller should see for it. Empty braces stand for an empty list,
  // which is also what a 500 or a dropped connection yields, so a caller can't tell those from a
  // venue without rooms.
  struct Case {
    std::string name;
    DevReply reply;
    std::vector<json> rooms;
  };
  // As JSON: [{"id":"k1"},{"id":"k2"}].
  const json two = json::array({{{"id", "k1"}}, {{"id", "k2"}}});
  const std::vector<Case> cases = {
      {"bare list", DevReply::json(two), two.get<std::vector<json>>()},
      {"data member", DevReply::json({{"data", two}}), two.get<std::vector<json>>()},
      {"other member", DevReply::json({{"rooms", two}}), {}},
      {"null data", DevReply::json({{"data", nullptr}}), {}},
      {"refused", DevReply::error(500, "boom"), {}},
      {"no answer", DevReply::drop(), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    // The reply is armed for good, not for one request, so the outcome is the same if the client
    // asks again after the 500 or the drop.
    server->answerAlways("GET", "/api/v1/ktv_rooms", c.reply);
    EXPECT_EQ(run(service->getKtvRooms()), c.rooms);
  }
}

// Null or absent `data` counts as an empty list, but a value of the wrong type does not: a number
// under `data` or a bare JSON string raises an error.
TEST_F(VerticalApiServiceTest, ListBodiesOfAnotherShapeThrow) {
  server->answerAlways("GET", "/api/v1/ktv_rooms", DevReply::json({{"data", 5}}));
  EXPECT_THROW(run(service->getKtvRooms()), std::runtime_error);
  server->answerAlways("GET", "/api/v1/ktv_packages", DevReply::json(json("text")));
  EXPECT_THROW(run(service->getKtvPackages()), std::runtime_error);
}

// The replies can all be armed up front because each has its own method and path.
TEST_F(VerticalApiServiceTest, ActionsAndObjectReadsGiveTheObjectOrNothing) {
  server->answerAlways("POST", "/api/v1/ktv_rooms/k1/end_session",
                       DevReply::json({{"total", 15000}}));
  server->answerAlways("POST", "/api/v1/appointments/a1/start", DevReply::error(409, "busy"));
  server->answerAlways("POST", "/api/v1/appointments/a1/cancel", DevReply::empty(204));
  server->answerAlways("GET", "/api/v1/entities/e1/summary", DevReply::error(404, "gone"));
  server->answerAlways("GET", "/api/v1/gym_reception/today_summary", DevReply::json(json::array()));
  // The end of a KTV session and the appointment steps hand back the whole answer: a refusal
  // keeps its status and text.
  const ApiResponse ended = run(service->endKtvSession("k1"));
  EXPECT_EQ(ended.statusCode, 200);
  EXPECT_EQ(ended.data, json({{"total", 15000}}));
  const ApiResponse refused = run(service->startAppointment("a1"));
  EXPECT_EQ(refused.statusCode, 409);
  EXPECT_EQ(refused.errorMessage(), "busy");
  // A 204 has no body to parse and still counts as success.
  EXPECT_TRUE(run(service->cancelAppointment("a1")).isSuccess());
  // Unlike the actions above, an object read gives up the status: a 404 turns into nullopt.
  EXPECT_EQ(run(service->getEntitySummary("e1")), std::nullopt);
  // A successful answer that is a list where an object is due throws, as with the list reads.
  EXPECT_THROW(run(service->getGymTodaySummary()), std::runtime_error);
}

TEST_F(VerticalApiServiceTest, AWalkInHandsBackTheWholeResponseAndIsNeverSentTwiceByItself) {
  // Replies are used up in order, one per request. The 201 at the end is there to expose a resend:
  // a client that repeated the dropped request would receive it, and the lost call would look
  // successful.
  server->script("POST", "/api/v1/walk_in_queue",
                 {DevReply::error(422, "Therapist is off today"), DevReply::drop(),
                  DevReply::json(201, {{"id", 7}})});
  const ApiResponse refused = run(service->createWalkIn(JsonBody::object()));
  EXPECT_EQ(refused.statusCode, 422);
  EXPECT_EQ(refused.errorMessage(), "Therapist is off today");
  // A lost answer comes back as such: sent, unanswered, and not sent again by the client.
  const ApiResponse lost = run(service->createWalkIn(JsonBody::object()));
  // No status together with requestSent means the server may have acted on the request, which the
  // caller has to treat differently from one that never left.
  EXPECT_EQ(lost.statusCode, std::nullopt);
  EXPECT_TRUE(lost.requestSent);
  const auto sent = server->received("POST", "/api/v1/walk_in_queue");
  // Two calls, two requests: neither the refusal nor the drop led to another.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].header("idempotency-key"), std::nullopt);
}

TEST_F(VerticalApiServiceTest, ChargeToRoomHandsBackTheWholeResponse) {
  // The first call uses up the 422. The second meets the drop and then, on its resend, the 201.
  server->script("POST", "/api/v1/accounts/charge_to_room",
                 {DevReply::error(422, "Guest checked out", "reservation_closed"), DevReply::drop(),
                  DevReply::json(201, {{"id", 42}})});
  const ApiResponse refused = run(service->chargeToRoom(JsonBody::array(), "pos", "res-1"));
  EXPECT_EQ(refused.statusCode, 422);
  EXPECT_EQ(refused.errorCode(), "reservation_closed");
  // A queued charge passes its row id, so a lost reply may be sent again safely.
  const ApiResponse charged = run(service->chargeToRoom(JsonBody::array(), "pos", "res-1",
                                                        std::nullopt, std::string("charge-9")));
  // The caller sees only the final 201; the lost attempt shows up just in the server's record.
  EXPECT_EQ(charged.statusCode, 201);
  const auto sent = server->received("POST", "/api/v1/accounts/charge_to_room");
  ASSERT_EQ(sent.size(), 3u);
  // Without a key from the caller the client adds none. With one, the resend carries it unchanged,
  // so that the server can recognise the same charge.
  EXPECT_EQ(sent[0].header("idempotency-key"), std::nullopt);
  EXPECT_EQ(sent[2].header("idempotency-key"), "charge-9");
}

}  // namespace
}  // namespace morvane

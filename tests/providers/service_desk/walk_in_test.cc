// A walk-in's request, total and sending: what the server is sent, what staff are told for each
// answer it can give, and how a walk-in whose answer was lost is found instead of sent twice.
#include "app/providers/service_desk/walk_in.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/providers/service_desk/service_desk_world.h"
#include "app/core/event_loop.h"
#include "tests/support/started_task.h"

namespace morvane {
namespace {

using dev::DevReply;
using nlohmann::json;

const JsonMaps kServices = {{{"id", "s1"}, {"name", "Massage"}, {"price", 150}},
                            {{"id", "s2"}, {"name", "Facial"}, {"price", 200.0}},
                            {{"id", "s3"}}};

TEST(WalkInBodyTest, TotalAndBodyFollowThePicksInOrder) {
  EXPECT_DOUBLE_EQ(walkInTotal(kServices), 350);
  EXPECT_DOUBLE_EQ(walkInTotal({{{"price", "150"}}}), 0);  // a text price counts nothing
  // The same service twice goes twice; a missing name goes as null; no customer, no key.
  const JsonMaps twice = {kServices[0], kServices[0], kServices[2]};
  EXPECT_EQ(walkInBody(twice, {{"id", "u2"}, {"name", "Thiri"}}, std::nullopt).dump(),
            R"({"services":[{"id":"s1","name":"Massage"},{"id":"s1","name":"Massage"},)"
            R"({"id":"s3","name":null}],"staff_id":"u2"})");
  EXPECT_EQ(walkInBody({}, {{"id", 7}}, json{{"id", "cust-1"}, {"name", "Hnin"}}).dump(),
            R"({"entity_id":"cust-1","services":[],"staff_id":7})");
}

// A price from the server that no till charges leaves its service off the list, and out of the
// total; a service without a price is still offered.
TEST(WalkInBodyTest, ServicesPricedOutOfBoundsAreNotOfferedNorSummed) {
  JsonMaps listed = kServices;
  for (const json& price : {json(-1), json(1e15), json(1e308), json(-1e308), json(1e9),
                            json("abc"), json(true)}) {
    listed.push_back({{"id", "bad"}, {"price", price}});
  }
  const JsonMaps offered = offerableServices(listed);
  ASSERT_EQ(offered.size(), 3u);
  EXPECT_EQ(offered[2], kServices[2]);
  EXPECT_DOUBLE_EQ(walkInTotal(listed), 350);
}

// A server like the one the walk-in queue is written against: it keeps every walk-in it receives
// (it cannot tell a resend) and lists each as a "waiting" appointment of the day.
struct QueueServer {
  explicit QueueServer(dev::DevServer& server) {
    server.api("GET", "/appointments", [this](dev::DevRequest&) {
      json list = json::array({{{"id", "apt-old"}, {"status", "waiting"}, {"entity_id", "cust-1"},
                                {"staff_id", "u1"}}});
      for (std::size_t i = 0; i < kept.size(); ++i) {
        json appointment = {{"id", "apt-walk-" + std::to_string(i + 1)},
                            {"status", "waiting"},
                            {"staff_id", kept[i]["staff_id"]}};
        if (kept[i].contains("entity_id")) appointment["entity_id"] = kept[i]["entity_id"];
        list.push_back(appointment);
      }
      return listAnswers.empty() ? DevReply::json({{"data", list}}) : next(listAnswers);
    });
    server.api("POST", "/walk_in_queue", [this](dev::DevRequest& r) {
      DevReply reply = answers.empty() ? DevReply::json(201, {{"id", "w"}}) : next(answers);
      // A lost or unusable answer still came from a server that kept the walk-in, unless it was
      // refused.
      if (!keepNone && (reply.kind != DevReply::Kind::answer || reply.status < 400)) {
        kept.push_back(r.json());
      }
      return reply;
    });
  }
  static DevReply next(std::vector<DevReply>& queue) {
    DevReply reply = queue.front();
    queue.erase(queue.begin());
    return reply;
  }
  std::vector<json> kept;
  std::vector<DevReply> answers;      // for the POSTs, in order; then 201
  std::vector<DevReply> listAnswers;  // for the GETs, in order; then the list
  bool keepNone = false;              // answers without keeping anything (a maintenance page)
};

TEST(SendWalkInTest, EachAnswerIsToldApart) {
  testing::ServiceDeskWorld world;
  QueueServer queue(*world.server);
  queue.answers = {DevReply::error(422, "Thiri is fully booked"), DevReply::empty(503),
                   DevReply::json(201, {{"id", "w1"}})};
  auto ledger = std::make_shared<WalkInLedger>();
  const json body = walkInBody(kServices, {{"id", "u1"}}, std::nullopt);
  struct Step {
    WalkInResult result;
    std::string message;
  };
  const std::vector<Step> steps = {
      {WalkInResult::refused, "Thiri is fully booked"},
      {WalkInResult::refused, "Walk-in refused by the server (503)"},
      {WalkInResult::created, "Walk-in session created"},
  };
  for (const Step& step : steps) {
    const WalkInOutcome outcome = runUntilDone(sendWalkIn(world.api, ledger, body));
    EXPECT_EQ(outcome.result, step.result) << step.message;
    EXPECT_EQ(outcome.message, step.message);
  }
  EXPECT_EQ(queue.kept.size(), 1u);
  EXPECT_EQ(queue.kept[0], body);
  EXPECT_FALSE(ledger->unsettled().has_value());

  // A server that is not there: nothing left, nothing to look for later.
  world.server->stop();
  const WalkInOutcome down = runUntilDone(sendWalkIn(world.api, ledger, body));
  EXPECT_EQ(down.result, WalkInResult::unreachable);
  EXPECT_EQ(down.message, kWalkInUnreachable);
  EXPECT_FALSE(ledger->unsettled().has_value());
}

// A walk-in started again while one is out sends nothing: the first one's answer is what counts,
// and the customer is queued once.
TEST(SendWalkInTest, AWalkInStartedAgainWhileOneIsOutIsSentOnce) {
  testing::ServiceDeskWorld world;
  QueueServer queue(*world.server);
  queue.answers = {DevReply::json(201, {{"id", "w1"}}).held()};
  auto ledger = std::make_shared<WalkInLedger>();
  const json body = walkInBody(kServices, {{"id", "u1"}}, std::nullopt);
  testing::StartedTask<WalkInOutcome> first(sendWalkIn(world.api, ledger, body));
  testing::StartedTask<WalkInOutcome> second(sendWalkIn(world.api, ledger, body));
  ASSERT_TRUE(pumpUntil([&] { return second.done(); }));
  const WalkInOutcome refused = second.get();
  EXPECT_EQ(refused.result, WalkInResult::alreadyOut);
  EXPECT_EQ(refused.message, kWalkInAlreadyOut);
  ASSERT_TRUE(pumpUntil([&] { return queue.kept.size() == 1; }));
  ASSERT_TRUE(world.server->answerDelayedNow());
  ASSERT_TRUE(pumpUntil([&] { return first.done(); }));
  EXPECT_EQ(first.get().result, WalkInResult::created);
  EXPECT_EQ(world.server->received("POST", "/api/v1/walk_in_queue").size(), 1u);
}

// An answer lost after the server kept the walk-in, or before; a page that is not the server's
// answer; a schedule that cannot be read: once staff have retried where they were told to, the
// server holds the customer once, and "created" was never said of a walk-in it did not hold.
TEST(SendWalkInTest, ALostAnswerThenTheStaffsRetryQueuesTheCustomerOnce) {
  struct Case {
    const char* name;
    std::vector<DevReply> answers;
    std::vector<DevReply> listAnswers;
    bool keptBeforeTheLoss;
    WalkInOutcome first;
    bool answeredUnkept = false;  // the server answers at once and keeps nothing
  };
  const DevReply portal = DevReply::text(200, "<html>Sign in to the Wi-Fi</html>", "text/html");
  const std::vector<Case> cases = {
      {"kept, then the answer lost", {DevReply::drop()}, {}, true,
       {WalkInResult::created, kWalkInCreated}},
      {"answered by a page", {portal}, {}, true, {WalkInResult::created, kWalkInCreated}},
      {"kept, the schedule unreadable after", {DevReply::drop()},
       {DevReply::json({{"data", json::array({{{"id", "apt-old"}, {"entity_id", "cust-1"}}})}}),
        DevReply::error(500, "down")},
       true,
       {WalkInResult::unconfirmed, kWalkInMayBeQueued}},
      {"lost before it was kept", {}, {}, false,
       {WalkInResult::unconfirmed, kWalkInNotShown}},
      // A 200 that names no appointment queued nobody, whatever else it holds.
      {"a maintenance notice", {DevReply::json(200, {{"error", "maintenance"}})}, {}, false,
       {WalkInResult::unconfirmed, kWalkInAnsweredNotShown}, true},
      {"not ok", {DevReply::json(200, {{"ok", false}})}, {}, false,
       {WalkInResult::unconfirmed, kWalkInAnsweredNotShown}, true},
      {"not ok, the schedule unreadable after", {DevReply::json(200, {{"ok", false}})},
       {DevReply::json({{"data", json::array({{{"id", "apt-old"}, {"entity_id", "cust-1"}}})}}),
        DevReply::error(500, "down")},
       false,
       {WalkInResult::unconfirmed, kWalkInAnsweredMayBeQueued}, true},
      {"another status", {DevReply::json(201, {{"id", "w9"}, {"status", "cancelled"}})}, {},
       false, {WalkInResult::unconfirmed, kWalkInAnsweredNotShown}, true},
      {"not ok, kept all the same", {DevReply::json(200, {{"ok", false}})}, {}, true,
       {WalkInResult::created, kWalkInCreated}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ServiceDeskWorld world;
    // The client gives up waiting at once rather than after 30 s.
    ApiClientOptions options;
    options.baseUrl = world.server->apiUrl();
    options.store = std::make_shared<testing::FakeSecureStore>();
    options.retryDelays = {};
    options.limits.receive = std::chrono::milliseconds(200);
    auto api = std::make_shared<VerticalApiService>(ApiClient(options));
    QueueServer queue(*world.server);
    queue.answers = c.answers;
    queue.listAnswers = c.listAnswers;
    queue.keepNone = c.answeredUnkept;
    if (!c.keptBeforeTheLoss && !c.answeredUnkept) {
      // The server never got as far as keeping it.
      world.server->script("POST", "/api/v1/walk_in_queue", {DevReply::hang()});
    }
    auto ledger = std::make_shared<WalkInLedger>();
    const json body =
        walkInBody(kServices, {{"id", "u1"}}, json{{"id", "cust-1"}, {"name", "Hnin"}});

    const WalkInOutcome first = runUntilDone(sendWalkIn(api, ledger, body));
    EXPECT_EQ(first.result, c.first.result);
    EXPECT_EQ(first.message, c.first.message);
    EXPECT_EQ(queue.kept.size(), c.keptBeforeTheLoss ? 1u : 0u);

    if (first.result == WalkInResult::unconfirmed) {
      queue.keepNone = false;
      // The staff press "Start Session" again with the same picks.
      const WalkInOutcome retry = runUntilDone(sendWalkIn(api, ledger, body));
      EXPECT_EQ(retry.result, WalkInResult::created);
    }
    EXPECT_EQ(queue.kept.size(), 1u);
    EXPECT_FALSE(ledger->unsettled().has_value());
  }
}

TEST(SendWalkInTest, TheWalkInIsTheNewAppointmentOfItsCustomerAndStaff) {
  const json withCustomer = walkInBody(kServices, {{"id", "u1"}}, json{{"id", "cust-1"}});
  const json anonymous = walkInBody(kServices, {{"id", "u1"}}, std::nullopt);
  const std::set<std::string> before = {"a1"};
  const std::vector<json> listed = {
      {{"id", "a1"}, {"entity_id", "cust-1"}, {"staff_id", "u1"}},  // there before
      {{"id", "a2"}, {"entity_id", "cust-2"}, {"staff_id", "u1"}},  // another customer
      {{"id", "a3"}, {"entity_id", "cust-1"}, {"staff_id", "u9"}},  // another staff member
      {{"id", "a4"}, {"entity", {{"id", "cust-1"}}}},               // no staff named
      {{"id", 5}, {"staff_id", "u1"}},                              // no customer
  };
  EXPECT_EQ(newWalkInAmong(listed, before, withCustomer).value_or(json())["id"], "a4");
  EXPECT_EQ(newWalkInAmong(listed, before, anonymous).value_or(json())["id"], 5);
  EXPECT_FALSE(newWalkInAmong(listed, {"a1", "a4", "5"}, withCustomer).has_value());
}

}  // namespace
}  // namespace morvane

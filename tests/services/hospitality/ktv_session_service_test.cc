// KTV sessions on a scratch database under a fake clock, against the fake server: what each step
// stores, logs and tells the server, and that a step interrupted part-way leaves nothing.
#include "app/services/hospitality/ktv_session_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "app/core/event_loop.h"
#include "app/core/log.h"
#include "app/database/app_database.h"
#include "app/database/daos/ktv_dao.h"
#include "app/database/relational/connection.h"
#include "app/models/ktv_bill.h"
#include "app/services/api/api_client.h"
#include "tests/support/api_test_support.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_secure_store.h"
#include "tests/support/first_value_text.h"
#include "tests/support/started_task.h"
#include "tests/support/temp_dir.h"
#include "tools/dev_server/demo_ktv.h"
#include "tools/dev_server/dev_server.h"

namespace morvane {
namespace {

using nlohmann::json;
using testing::FakeClock;

// One minute in microseconds, the unit plusMicroseconds takes.
constexpr std::int64_t kMinute = 60'000'000;

// A step run for what it writes, its result dropped.
template <typename T>
Task<void> dropped(Task<T> step) {
  // Awaiting here lets an exception of the step pass through to the caller, so a refusal is still
  // seen. Wrapping steps this way gives those with different results the one type Task<void>,
  // which the case tables below need.
  T result = co_await std::move(step);
  (void)result;
}

// Two sides are kept apart here: the terminal's own database, read through text(), session() and
// ops(), and the fake server's record of calls, read through calls(). A step is run to its end on
// the event loop, then both sides are compared. Time moves only when a test moves the fake clock,
// so stored times and bills come out exact.
class KtvSessionServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousSink = setLogSink([](const std::string&) {});
    server.start();
    ktv = dev::installDemoKtv(server);
    // The terminal's copy of the room has the same id as the first room of the demo server, so a
    // step on it can be checked on both sides. The row names no grace and no peak hours.
    exec(
        "INSERT INTO ktv_rooms (id, business_id, name, tier, rate_per_hour) "
        "VALUES ('ktv-1', 'b1', 'Aria', 'VIP', 120)");
  }
  void TearDown() override { setLogSink(previousSink); }

  DateTime now() const { return DateTime::fromTimePoint(clock->now()); }
  // The statement is copied into the lambda because it runs later, on the event loop, and not
  // during this call's argument evaluation.
  void exec(const std::string& sql) {
    runUntilDone(db->run([sql](Connection& c) { c.execute(sql, {}); }));
  }
  std::string text(const std::string& sql) {
    return runUntilDone(db->run([sql](Connection& c) { return testing::firstValueText(c, sql); }));
  }
  // Everything of both tables, to compare before and after a step.
  std::string everything() {
    // In SQLite a NULL joined to text gives NULL, and group_concat skips NULLs, so without IFNULL
    // a single empty column would drop its whole row from the picture and hide a change. The outer
    // IFNULL does the same for a session table with no rows.
    return text(
        "SELECT (SELECT IFNULL(group_concat(id || status || planned_minutes || IFNULL(ends_at, '') "
        "|| IFNULL(ended_at, '') || fb_charges || fb_total || time_charges || grand_total || "
        "pending_ops, ';'), '') FROM ktv_sessions) || '/' || (SELECT group_concat(id || status || "
        "IFNULL(current_session_id, '') || IFNULL(session_ends_at, '') || IFNULL(guest_count, '') "
        "|| IFNULL(updated_at, ''), ';') FROM ktv_rooms)");
  }
  // An ordered_json keeps the keys in their stored order, so a dump of one entry can be compared
  // with the exact text the service wrote.
  nlohmann::ordered_json ops(const std::string& id) {
    return nlohmann::ordered_json::parse(text("SELECT pending_ops FROM ktv_sessions WHERE id = '" + id + "'"));
  }
  KtvSession start(KtvSessionStart args) { return runUntilDone(service.startSession(std::move(args))); }
  // A one-hour booking at 120 an hour, which makes the sums easy to follow: one minute costs 2.
  // Passing 0 asks for a session without a booked length.
  KtvSessionStart aria(std::int64_t planned = 60) {
    return KtvSessionStart{.roomId = "ktv-1",
                           .roomName = "Aria",
                           .roomTier = "VIP",
                           .ratePerHour = 120,
                           .plannedMinutes = planned,
                           .guestCount = 4};
  }
  // The result is dereferenced unchecked, so the id must belong to a session that is stored.
  KtvSession session(const std::string& id) {
    return *runUntilDone(db->ktvDao().getSession(id));
  }
  // Fills the request from the stored session, as read just before the call. Fields set here
  // overwrite whatever the caller put in them, so a test passes in only what the session does not
  // hold, such as the peak rate and peak hours.
  KtvBillingBreakdown end(const KtvSession& s, KtvSessionEnd more = {}) {
    more.sessionId = s.id;
    more.startedAt = s.startedAt;
    more.plannedMinutes = s.plannedMinutes;
    more.ratePerHour = s.ratePerHour;
    more.fbTotal = s.fbTotal;
    more.fbItems = KtvSessionService::parseFbItems(s.fbCharges);
    return runUntilDone(service.endSession(std::move(more)));
  }
  // A bare request with the id and start time alone, for tests that look at how often an end
  // happens or whether it is undone, not at the amounts.
  static KtvSessionEnd endOf(const KtvSession& s) {
    return KtvSessionEnd{.sessionId = s.id, .startedAt = s.startedAt};
  }
  // Each call becomes one line of name, room and body. A plain json object keeps its keys sorted,
  // so guest_count stands before planned_minutes here whatever order was sent; a test of the order
  // on the wire has to read the raw body.
  std::vector<std::string> calls() {
    std::vector<std::string> seen;
    for (const json& call : ktv->sessionCalls) {
      seen.push_back(call["call"].get<std::string>() + " " + call["room_id"].get<std::string>() +
                     " " + call["body"].dump());
    }
    return seen;
  }

  LogSink previousSink;
  dev::DevServer server{{.requireAuth = false}};
  std::shared_ptr<dev::DemoKtv> ktv;
  // The clock starts at 19:00 local time, outside the 22:00 to 02:00 window used in the peak
  // tests.
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(
      DateTime::local(2026, 3, 1, 19, 0).toTimePoint());
  testing::TempDir dir;
  // Members are built in the order they are declared: the database needs the directory and the
  // clock, and the service needs the database. Moving one of them above what it uses would hand
  // over an object that does not exist yet.
  std::shared_ptr<AppDatabase> db =
      std::make_shared<AppDatabase>(std::make_shared<FixedDocumentsDir>(dir.path()), *clock);
  // The service reads this through a lambda, so a test can change it between two steps and the
  // next question gets the new value.
  bool isOnline = true;
  KtvSessionService service{KtvSessionService::Dependencies{
      .db = db,
      .clock = clock,
      .isOnline = [this] { return isOnline; },
      .makeClient =
          [this] { return testing::oneAttemptClient(server.apiUrl()); }}};
};

TEST_F(KtvSessionServiceTest, StartExtendAndFoodAreStoredOnSessionRoomAndLog) {
  const DateTime startedAt = now();
  const KtvSession started = start(aria());
  // The id is "ktv-" and a random UUID of version 4: the third group must begin with 4 and the
  // fourth with 8, 9, a or b.
  EXPECT_TRUE(std::regex_match(
      started.id, std::regex("ktv-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
      << started.id;
  EXPECT_EQ(started.status, "active");
  EXPECT_EQ(started.roomName, "Aria");
  EXPECT_EQ(started.roomTier, "VIP");
  EXPECT_EQ(started.ratePerHour, 120);
  EXPECT_EQ(started.guestCount, 4);
  EXPECT_EQ(started.startedAt.unixSeconds(), startedAt.unixSeconds());
  EXPECT_EQ(started.endsAt->unixSeconds(), startedAt.plusMicroseconds(60 * kMinute).unixSeconds());
  // Time costs nothing while the session runs; the charge is written when it ends.
  EXPECT_EQ(started.timeCharges, 0);
  // The room row carries its own copy of the session's times, in seconds: 60 booked minutes give a
  // difference of 3600.
  EXPECT_EQ(text("SELECT status || ' ' || current_session_id || ' ' || guest_count || ' ' || "
                 "(session_ends_at - session_started_at) FROM ktv_rooms WHERE id = 'ktv-1'"),
            "occupied " + started.id + " 4 3600");
  // The log text is compared whole, so key order counts, a missing package is written as null
  // rather than left out, and the time is local, with milliseconds and no offset.
  EXPECT_EQ(text("SELECT pending_ops FROM ktv_sessions"),
            R"([{"op":"start","at":"2026-03-01T19:00:00.000","room_id":"ktv-1","package_id":null,)"
            R"("planned_minutes":60,"guest_count":4}])");

  clock->advance(std::chrono::minutes(50));
  // The extra time is added to the booked end, not to the present moment. At 19:50 a booking to
  // 20:00 extended by 30 minutes ends at 20:30; counted from now it would end at 20:20.
  runUntilDone(service.extendSession(started.id, *started.endsAt, 30));
  const KtvSession extended = session(started.id);
  EXPECT_EQ(extended.plannedMinutes, 90);
  EXPECT_EQ(extended.endsAt->unixSeconds(), startedAt.plusMicroseconds(90 * kMinute).unixSeconds());
  EXPECT_EQ(text("SELECT (session_ends_at - session_started_at) || ' ' || status FROM ktv_rooms"),
            "5400 occupied");

  runUntilDone(service.addFbItem(started.id, KtvFbItem{"Beer", 2, 12.5}));
  const KtvSession fed = session(started.id);
  // Two beers at 12.5 make 25. The running grand total is the food alone, as the time charge is
  // still 0.
  EXPECT_EQ(fed.fbTotal, 25);
  EXPECT_EQ(fed.grandTotal, 25);
  EXPECT_EQ(fed.timeCharges, 0);
  EXPECT_EQ(fed.fbCharges, R"([{"name":"Beer","qty":2,"price":12.5}])");
  EXPECT_EQ(KtvSessionService::parseFbItems(fed.fbCharges),
            (std::vector<KtvFbItem>{{"Beer", 2, 12.5}}));
  // The log grows by one entry a step and keeps their order: start, extend, add_fb.
  const auto all = ops(started.id);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[1]["op"], "extend");
  EXPECT_EQ(all[1]["additional_minutes"], 30);
  EXPECT_EQ(all[2]["op"], "add_fb");
  EXPECT_EQ(all[2]["item"].dump(), R"({"name":"Beer","qty":2,"price":12.5})");
}

TEST_F(KtvSessionServiceTest, EndBillsTheTimeUsedAndSendsTheRoomToCleaning) {
  const KtvSession started = start(aria());
  runUntilDone(service.addFbItem(started.id, KtvFbItem{"Platter", 2, 25}));
  // 125 minutes and 40 seconds: the 40 seconds must not count as another minute.
  clock->advance(std::chrono::seconds(125 * 60 + 40));
  const KtvBillingBreakdown bill = end(session(started.id));
  // From 125 minutes the grace of 5 is taken off, leaving 120 billable. The 60 booked minutes cost
  // 120, and the 60 beyond them are overtime at one and a half times the rate, 180. With two
  // platters at 25 the total is 120 + 180 + 50 = 350. Note that billableMinutes includes the
  // overtime.
  EXPECT_EQ(bill, (KtvBillingBreakdown{.elapsedMinutes = 125,
                                       .rate = 120,
                                       .isPeak = false,
                                       .graceMinutes = 5,
                                       .billableMinutes = 120,
                                       .overtimeMinutes = 60,
                                       .timeCharge = 120,
                                       .overtimeCharge = 180,
                                       .fbTotal = 50,
                                       .grandTotal = 350,
                                       .fbItems = {{"Platter", 2, 25}}}));
  const KtvSession ended = session(started.id);
  EXPECT_EQ(ended.status, "ended");
  // The session row stores one figure for time, the plain and the overtime charge together: 120 +
  // 180.
  EXPECT_EQ(ended.timeCharges, 300);
  EXPECT_EQ(ended.grandTotal, 350);
  EXPECT_EQ(ended.endedAt->unixSeconds(), now().unixSeconds());
  // The columns after the bar are joined with NULL read as empty, so a bare "cleaning|" proves
  // that session id, times, guests and package were all cleared.
  EXPECT_EQ(text("SELECT status || '|' || IFNULL(current_session_id, '') || "
                 "IFNULL(session_started_at, '') || IFNULL(session_ends_at, '') || "
                 "IFNULL(guest_count, '') || IFNULL(package_name, '') FROM ktv_rooms"),
            "cleaning|");
  // The log entry of the end repeats the figures of the bill, so the entry can be read without
  // working the bill out again.
  const auto last = ops(started.id).back();
  EXPECT_EQ(last["op"], "end");
  EXPECT_EQ(last["elapsed_minutes"], 125);
  EXPECT_EQ(last["billable_minutes"], 120);
  EXPECT_EQ(last["overtime_minutes"], 60);
  EXPECT_EQ(last["time_charges"], 300.0);
  EXPECT_EQ(last["fb_total"], 50.0);
  EXPECT_EQ(last["grand_total"], 350.0);
  EXPECT_EQ(last["is_peak"], false);

  // Once ended, food and drink is refused silently and the bill stands.
  const std::string before = everything();
  // Neither call throws, unlike the refusals of bad amounts further down: an ended session and an
  // id that is not stored are passed over without a write.
  runUntilDone(service.addFbItem(started.id, KtvFbItem{"Late beer", 1, 9}));
  runUntilDone(service.addFbItem("no-such-session", KtvFbItem{"Beer", 1, 9}));
  EXPECT_EQ(everything(), before);
}

// The end bills by the clock at that moment: whole minutes, the fraction cut off; the peak window of
// the end time, across midnight too; the room's grace taken off every session.
// Planned minutes 0: a session without a booked length runs with no booked end and is billed by
// the minutes used, with no overtime however long it ran.
TEST_F(KtvSessionServiceTest, ASessionWithoutABookedLengthRunsWithoutAnEndAndBillsTheTimeUsed) {
  const KtvSession started = start(aria(0));
  EXPECT_EQ(started.plannedMinutes, 0);
  EXPECT_EQ(started.endsAt, std::nullopt);
  // The room gets no end either, so a NULL here means an open session and not a free room; the
  // status tells the two apart.
  EXPECT_EQ(text("SELECT status || '|' || IFNULL(session_ends_at, 'none') FROM ktv_rooms"),
            "occupied|none");
  clock->advance(std::chrono::minutes(185));
  const KtvBillingBreakdown bill = end(session(started.id));
  EXPECT_EQ(bill.elapsedMinutes, 185);
  EXPECT_EQ(bill.billableMinutes, 180);
  EXPECT_EQ(bill.overtimeMinutes, 0);
  EXPECT_EQ(bill.timeCharge, 360);  // 180 minutes at 120 an hour
  EXPECT_EQ(bill.overtimeCharge, 0);
  EXPECT_EQ(session(started.id).grandTotal, 360);
}

TEST_F(KtvSessionServiceTest, TheEndBillsTheMinutesAndTheWindowOfTheEndTime) {
  // One row gives the start, the time used and the booked length, then the expected figures. The
  // timeCharges column is the plain and the overtime charge added up.
  struct Case {
    const char* what;
    int startHour, startMinute;
    std::chrono::seconds used;
    std::int64_t planned;
    std::int64_t elapsed, billable, overtime;
    bool peak;
    double timeCharges;
  };
  // Base rate 120, peak rate 240 from 22:00 to 02:00, grace 5.
  const std::vector<Case> cases = {
      {"inside the grace", 20, 0, std::chrono::seconds(4 * 60 + 59), 60, 4, 0, 0, false, 0},
      {"the grace's last minute", 20, 0, std::chrono::seconds(5 * 60 + 59), 60, 5, 0, 0, false, 0},
      {"one billable minute", 20, 0, std::chrono::minutes(6), 60, 6, 1, 0, false, 2},
      {"over midnight, ending in the window", 23, 30, std::chrono::minutes(100), 120, 100, 95, 0,
       true, 380},
      {"ending as the window closes", 1, 0, std::chrono::minutes(60), 30, 60, 55, 25, false,
       60 + 75},
      // A session stored without a booked length (started before lengths were bounded).
      {"no booked length, no overtime", 12, 0, std::chrono::minutes(245), 0, 245, 240, 0, false,
       480},
  };
  // In the midnight case 23:30 plus 100 minutes is 01:10, inside the window, so 95 billable
  // minutes at 240 an hour cost 380. In the closing case the session ends at 02:00 exactly, which
  // is already outside, so the base rate holds for the whole bill although the hour before was
  // peak: 30 minutes cost 60 and 25 of overtime at 180 an hour cost 75.
  for (const Case& c : cases) {
    const DateTime::Fields today = now().fields();
    // Starting each case on the day after the last one keeps the clock moving forward, even after
    // the case that runs past midnight.
    DateTime startAt = DateTime::local(today.year, today.month, today.day + 1, c.startHour,
                                       c.startMinute);
    clock->set(startAt.toTimePoint());
    // The case without a booked length is started with 1 minute and then rewritten to 0 in the
    // table, so its row keeps an end one minute after its start. The bill must go by the planned
    // minutes and still find no overtime in 245 minutes. For the other cases the update writes
    // back the same number.
    const KtvSession started = start(aria(std::max<std::int64_t>(c.planned, 1)));
    exec("UPDATE ktv_sessions SET planned_minutes = " + std::to_string(c.planned) +
         " WHERE id = '" + started.id + "'");
    clock->advance(c.used);
    // The peak rate and window come with the request to end, and here they differ from the base
    // rate so that the choice shows in the amount.
    KtvSessionEnd room;
    room.peakRatePerHour = 240;
    room.peakHours = {"22:00-02:00"};
    const KtvBillingBreakdown bill = end(session(started.id), room);
    EXPECT_EQ(bill.elapsedMinutes, c.elapsed) << c.what;
    // Below the grace the result stops at 0: 4 minutes less 5 is not billed as minus 1.
    EXPECT_EQ(bill.billableMinutes, c.billable) << c.what;
    EXPECT_EQ(bill.overtimeMinutes, c.overtime) << c.what;
    EXPECT_EQ(bill.isPeak, c.peak) << c.what;
    EXPECT_DOUBLE_EQ(bill.timeCharge + bill.overtimeCharge, c.timeCharges) << c.what;
    EXPECT_DOUBLE_EQ(session(started.id).timeCharges, c.timeCharges) << c.what;
    // The end left the room in cleaning; it is put back so that the next case starts from a free
    // room.
    exec("UPDATE ktv_rooms SET status = 'available'");
  }
}

TEST_F(KtvSessionServiceTest, TheServerHearsOfEachStepOnlyWhileOnlineAtThatStep) {
  // Offline, the step is still stored and logged with its package; just the call to the server is
  // left out.
  isOnline = false;
  KtvSessionStart withPackage = aria(90);
  withPackage.packageId = "pkg-party";
  withPackage.packageName = "Party pack";
  const KtvSession first = start(withPackage);
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(ops(first.id)[0]["package_id"], "pkg-party");

  // Came online after the first step: the next steps are told.
  isOnline = true;
  // The server is told of this extension although it did not hear of the start. The expected calls
  // below hold no start for this session, so going online does not send the missed step
  // afterwards.
  runUntilDone(service.extendSession(first.id, *first.endsAt, 15));
  end(session(first.id));
  exec("UPDATE ktv_rooms SET status = 'available'");
  start(aria());
  EXPECT_EQ(calls(), (std::vector<std::string>{
                         R"(extend ktv-1 {"additional_minutes":15})",
                         "end_session ktv-1 null",
                         R"(start_session ktv-1 {"guest_count":4,"planned_minutes":60})",
                     }));
  // The raw body shows the order of the keys on the wire, and that a start without a package sends
  // no package key at all.
  const auto startBody = server.received("POST", "/api/v1/ktv_rooms/ktv-1/start_session");
  ASSERT_EQ(startBody.size(), 1u);
  EXPECT_EQ(startBody[0].body, R"({"planned_minutes":60,"guest_count":4})");

  // A failing server changes nothing of the local result.
  const KtvSession running = *runUntilDone(db->ktvDao().getActiveSessionForRoom("ktv-1"));
  server.answerAlways("POST", "/api/v1/ktv_rooms/ktv-1/extend", dev::DevReply::error(500, "down"));
  // The 500 does not come back as an exception, and the 10 minutes are kept: 60 + 10 = 70.
  runUntilDone(service.extendSession(running.id, *running.endsAt, 10));
  EXPECT_EQ(session(running.id).plannedMinutes, 70);

  // A session whose room is not stored here is billed, and the server, told of its start, hears
  // of its end.
  exec("DELETE FROM ktv_rooms");
  ktv->sessionCalls.clear();
  const KtvBillingBreakdown bill = end(session(running.id));
  EXPECT_EQ(session(running.id).status, "ended");
  // With the room row gone the grace is still 5 minutes, so billing does not depend on that row
  // being there.
  EXPECT_EQ(bill.graceMinutes, 5);
  EXPECT_EQ(calls(), std::vector<std::string>{"end_session ktv-1 null"});
}

// An end pressed again while the first is out is refused: the session is billed once and the
// server hears of one end.
TEST_F(KtvSessionServiceTest, AnEndPressedAgainWhileItIsOutIsBilledAndSentOnce) {
  const KtvSession running = start(aria());
  clock->advance(std::chrono::minutes(30));
  const std::string path = "/api/v1/ktv_rooms/ktv-1/end_session";
  // One answer is held back, which keeps the first end in flight while the second is tried.
  server.delayAnswers("POST", path, std::chrono::minutes(10), 1);
  testing::StartedTask<KtvBillingBreakdown> first(service.endSession(endOf(running)));
  // The second press must wait until the request has reached the server; before that the test
  // would not prove that the first end was out.
  ASSERT_TRUE(pumpUntil([&] { return server.received("POST", path).size() == 1; }));
  clock->advance(std::chrono::minutes(30));  // a second bill would count an hour
  testing::StartedTask<KtvBillingBreakdown> second(service.endSession(endOf(running)));
  // The second must finish while the first is still waiting, so it is refused at once instead of
  // queuing behind it.
  ASSERT_TRUE(pumpUntil([&] { return second.done(); }));
  // The inner catch checks the words and throws again, so that EXPECT_THROW can check the type as
  // well.
  EXPECT_THROW(
      {
        try {
          second.get();
        } catch (const KtvRefusal& refused) {
          EXPECT_STREQ(refused.what(),
                       "The end of this session is already being sent: its bill will show here.");
          throw;
        }
      },
      KtvRefusal);
  ASSERT_TRUE(server.answerDelayedNow());
  ASSERT_TRUE(pumpUntil([&] { return first.done(); }));
  // The bill is that of the moment the first end was pressed, 30 minutes, although the clock stood
  // at 60 when its answer came.
  EXPECT_EQ(first.get().elapsedMinutes, 30);
  EXPECT_EQ(server.received("POST", path).size(), 1u);
  EXPECT_EQ(ops(running.id).size(), 2u);  // the start and one end
}

// A session the server holds and this terminal does not: ended there first, then the stored room
// goes to cleaning. An answer that names nothing is settled by reading the room again, so a lost
// answer is never taken for "not ended" (whose retry the server refuses for ever).
TEST_F(KtvSessionServiceTest, ASessionOnlyTheServerHoldsIsEndedThereThenHere) {
  using ServerEnd = KtvSessionService::ServerEnd;
  // The room points at srv-9, but no such row exists in ktv_sessions: this is the state in which
  // there is nothing here to bill.
  exec("UPDATE ktv_rooms SET status = 'occupied', current_session_id = 'srv-9', guest_count = 6");
  const std::string before = everything();
  const std::string endPath = "/api/v1/ktv_rooms/ktv-1/end_session";
  struct Case {
    const char* what;
    std::function<void()> arrange;
    ServerEnd expected;
    std::size_t endCalls;
  };
  // Seven of these cases reach the server and get a reply that does not name the room. The service
  // then reads the room list, finds the room still in session, and reports notEnded. Only when
  // that read fails too is the outcome unknown, since the end may or may not have happened.
  for (const Case& c : std::vector<Case>{
           {"offline", [&] { isOnline = false; }, ServerEnd::notEnded, 0},
           {"refused, the room still in session there",
            [&] { server.script("POST", endPath, {dev::DevReply::error(503, "Busy")}); },
            ServerEnd::notEnded, 1},
           {"an answer that names nothing, the room still in session there",
            [&] {
              server.script("POST", endPath, {dev::DevReply::text(200, "<html>Sign in to the Wi-Fi</html>",
                                                                  "text/html")});
            },
            ServerEnd::notEnded, 1},
           // A 200 with a JSON object names no end unless it names the room: settled by the room,
           // which the server still shows in session.
           {"not ok", [&] { server.script("POST", endPath, {dev::DevReply::json(200, {{"ok", false}})}); },
            ServerEnd::notEnded, 1},
           {"a maintenance notice",
            [&] {
              server.script("POST", endPath,
                            {dev::DevReply::json(200, {{"error", "maintenance"}})});
            },
            ServerEnd::notEnded, 1},
           {"an empty object",
            [&] { server.script("POST", endPath, {dev::DevReply::json(200, nlohmann::json::object())}); },
            ServerEnd::notEnded, 1},
           {"another room",
            [&] {
              server.script("POST", endPath,
                            {dev::DevReply::json(200, {{"id", "ktv-9"}, {"status", "cleaning"}})});
            },
            ServerEnd::notEnded, 1},
           {"a session without its room",
            [&] {
              server.script("POST", endPath,
                            {dev::DevReply::json(200, {{"session", {{"id", "srv-9"}}}})});
            },
            ServerEnd::notEnded, 1},
           {"no answer, and the rooms cannot be read",
            [&] {
              server.script("POST", endPath, {dev::DevReply::drop()});
              server.script("GET", "/api/v1/ktv_rooms", {dev::DevReply::error(500, "Down")});
            },
            ServerEnd::unknown, 1}}) {
    SCOPED_TRACE(c.what);
    // Everything a case may have changed is set back first, and arrange() comes last so that its
    // scripts and its offline switch are not wiped by the reset.
    isOnline = true;
    ktv->rooms[0]["status"] = "occupied";
    ktv->rooms[0]["current_session_id"] = "srv-9";
    server.clearScripts();
    server.clearReceived();
    c.arrange();
    EXPECT_EQ(runUntilDone(service.endServerSession("ktv-1")), c.expected);
    // Short of a certain end the terminal's room must stay as it is, or it would show as cleaning
    // while the server still counts the session.
    EXPECT_EQ(everything(), before);
    // One POST at most: an unclear answer is settled by reading, not by sending the end again.
    EXPECT_EQ(server.count("POST", endPath), c.endCalls);
  }
  // The server ends it and the answer is lost: the room read again shows it ended, here too, and
  // nothing is sent twice.
  isOnline = true;
  server.clearScripts();
  server.clearReceived();
  // Here the server does carry out the end and just its answer is lost, unlike the dropped request
  // in the table above, after which the room was still in session.
  server.loseAnswers("POST", endPath, 1);
  EXPECT_EQ(runUntilDone(service.endServerSession("ktv-1")), ServerEnd::ended);
  EXPECT_EQ(server.count("POST", endPath), 1u);
  EXPECT_EQ(text("SELECT status || '|' || IFNULL(current_session_id, '') || IFNULL(guest_count, '') "
                 "FROM ktv_rooms"),
            "cleaning|");
  // Asked again (another terminal, or a press before the room was read): the server refuses the
  // end of a session it no longer holds, and the room it shows settles it as ended.
  exec("UPDATE ktv_rooms SET status = 'occupied', current_session_id = 'srv-9'");
  // The demo's room is still ended from the step before, so the read that follows the 409 finds no
  // session in it. The same kind of refusal with the room occupied would count as notEnded, as in
  // the 503 case.
  server.script("POST", endPath, {dev::DevReply::error(409, "No active session")});
  EXPECT_EQ(runUntilDone(service.endServerSession("ktv-1")), ServerEnd::ended);
  // The room named under "room", beside the server's own bill of the session, is the end itself:
  // nothing is read again, even while the server's list still shows the room in session.
  exec("UPDATE ktv_rooms SET status = 'occupied', current_session_id = 'srv-9'");
  // The list is made to say the opposite of the answer: had the service read it, the result would
  // be notEnded. So ended can only have come from the answer itself.
  ktv->rooms[0]["status"] = "occupied";
  server.clearReceived();
  server.script("POST", endPath,
                {dev::DevReply::json(200, {{"session", {{"id", "srv-9"}, {"total", 23000}}},
                                           {"room", {{"id", "ktv-1"}, {"status", "cleaning"}}}})});
  EXPECT_EQ(runUntilDone(service.endServerSession("ktv-1")), ServerEnd::ended);
  EXPECT_EQ(server.count("GET", "/api/v1/ktv_rooms"), 0u);
  EXPECT_EQ(text("SELECT status FROM ktv_rooms"), "cleaning");
  // A room the server lists and this terminal does not store: the server's end alone.
  ktv->sessionCalls.clear();
  // The end succeeds without a local row, and the count below shows that none is created for it.
  EXPECT_EQ(runUntilDone(service.endServerSession("ktv-4")), ServerEnd::ended);
  EXPECT_EQ(calls(), std::vector<std::string>{"end_session ktv-4 null"});
  EXPECT_EQ(text("SELECT count(*) FROM ktv_rooms"), "1");
}

// An extension of 0 minutes is one step like any other: logged, the room's session columns written
// again, the server told. It books nothing: neither length nor end moves, and a session with no
// booked length is not given an end.
TEST_F(KtvSessionServiceTest, AnExtensionOfNoMinutesIsLoggedAndToldButBooksNothing) {
  // Both kinds of session are tried: 60 has an end that must not move, 0 has none and must not
  // gain one.
  for (const std::int64_t planned : {60, 0}) {
    SCOPED_TRACE(planned);
    exec("DELETE FROM ktv_sessions");
    exec("UPDATE ktv_rooms SET status = 'available'");
    ktv->sessionCalls.clear();
    const KtvSession running = start(aria(planned));
    // Kept for the failure message alone; the check below states the expected row in full.
    const std::string roomBefore =
        text("SELECT IFNULL(session_ends_at, 'none') || ' ' || updated_at FROM ktv_rooms");
    // Time has to pass, or a room row written again could not be told from one left alone by its
    // updated_at.
    clock->advance(std::chrono::minutes(20));
    // The call needs a booked end, and a session without one has none to give, so the present time
    // is passed. That value must not end up stored, which the check of endsAt covers.
    runUntilDone(service.extendSession(running.id, running.endsAt.value_or(now()), 0));

    const KtvSession after = session(running.id);
    EXPECT_EQ(after.plannedMinutes, planned);
    EXPECT_EQ(after.endsAt, running.endsAt);
    const auto log = ops(running.id);
    ASSERT_EQ(log.size(), 2u);
    // The clock has not moved since the step, so now() gives the very time that was logged.
    EXPECT_EQ(log[1].dump(), R"({"op":"extend","at":")" + now().toIso8601String() +
                                 R"(","additional_minutes":0})");
    const std::string endsAt =
        running.endsAt ? std::to_string(running.endsAt->unixSeconds()) : "none";
    EXPECT_EQ(text("SELECT status || ' ' || IFNULL(session_ends_at, 'none') || ' ' || updated_at "
                   "FROM ktv_rooms"),
              "occupied " + endsAt + " " + std::to_string(now().unixSeconds()))
        << "before: " << roomBefore;
    EXPECT_EQ(calls().back(), R"(extend ktv-1 {"additional_minutes":0})");
  }
}

TEST_F(KtvSessionServiceTest, RefusedRequestsWriteNothing) {
  const KtvSession running = start(aria());
  const std::string before = everything();
  struct Case {
    const char* what;
    std::function<Task<void>()> step;
    const char* message;
  };
  // The limits are tried from outside: 1441 is one minute more than a day of 1440, and 4294967297
  // is 2^32 + 1, which would pass as a quantity of 1 if cut to 32 bits. The bad starts name ktv-2,
  // a room not stored here, and are still refused for their numbers.
  const std::vector<Case> cases = {
      {"a second start of a running room",
       [&] { return dropped(service.startSession(aria())); },
       "A session is still running in this room: end it before starting another"},
      {"a negative extension",
       [&] { return service.extendSession(running.id, *running.endsAt, -15); }, kKtvRefuseMinutes},
      {"an extension past a day",
       [&] { return service.extendSession(running.id, *running.endsAt, 1441); }, kKtvRefuseMinutes},
      {"an extension that would overflow the booked end",
       [&] { return service.extendSession(running.id, *running.endsAt, 1'000'000'000'000'000); },
       kKtvRefuseMinutes},
      {"a start of negative planned minutes",
       [&] { return dropped(service.startSession(KtvSessionStart{.roomId = "ktv-2", .plannedMinutes = -30})); },
       kKtvRefusePlanned},
      {"a start of 10^15 planned minutes",
       [&] {
         // 10^15 minutes are 6 x 10^22 microseconds, far beyond the 9.2 x 10^18 a 64-bit integer
         // holds, so the number has to be refused before an end time is worked out from it.
         return dropped(service.startSession(
             KtvSessionStart{.roomId = "ktv-2", .plannedMinutes = 1'000'000'000'000'000}));
       },
       kKtvRefusePlanned},
      {"a start for -2 guests",
       [&] { return dropped(service.startSession(KtvSessionStart{.roomId = "ktv-2", .guestCount = -2})); },
       kKtvRefuseGuests},
      {"a start for 10^15 guests",
       [&] {
         return dropped(service.startSession(
             KtvSessionStart{.roomId = "ktv-2", .guestCount = 1'000'000'000'000'000}));
       },
       kKtvRefuseGuests},
      {"a quantity of 0", [&] { return service.addFbItem(running.id, KtvFbItem{"Beer", 0, 10}); },
       kKtvRefuseQuantity},
      {"a quantity past 2^32",
       [&] { return service.addFbItem(running.id, KtvFbItem{"Beer", 4'294'967'297, 10}); },
       kKtvRefuseQuantity},
      {"a negative price", [&] { return service.addFbItem(running.id, KtvFbItem{"Beer", 1, -10}); },
       kKtvRefusePrice},
      {"a price at the ceiling",
       [&] { return service.addFbItem(running.id, KtvFbItem{"Beer", 1, 1e9}); }, kKtvRefusePrice},
      {"a price that is not a number",
       [&] {
         // NaN compares false with both limits, so a check that asks only whether the price is
         // below 0 or above the ceiling would let it through.
         return service.addFbItem(running.id,
                                  KtvFbItem{"Beer", 1, std::numeric_limits<double>::quiet_NaN()});
       },
       kKtvRefusePrice},
      {"an infinite price",
       [&] {
         return service.addFbItem(running.id,
                                  KtvFbItem{"Beer", 1, std::numeric_limits<double>::infinity()});
       },
       kKtvRefusePrice},
      {"an end at a rate below 0",
       [&] {
         // The stored session stays good; a copy is given the bad rate and handed over whole, so
         // the refusal must come from the values passed in.
         KtvSession bad = running;
         bad.ratePerHour = -20000;
         return dropped(service.endSessionOf(bad));
       },
       "The session's rate is not an amount a bill can be made from"},
  };
  for (const Case& c : cases) {
    try {
      // The step is built inside the try block, so a refusal counts whether it is thrown on the
      // call or while the task runs. Just KtvRefusal is caught: another exception fails the test
      // instead of passing for a refusal.
      runUntilDone(c.step());
      ADD_FAILURE() << c.what << " was taken";
    } catch (const KtvRefusal& refusal) {
      EXPECT_STREQ(refusal.what(), c.message) << c.what;
    }
    // Compared after each case, so a stray write is reported against the case that made it.
    EXPECT_EQ(everything(), before) << c.what;
  }
  EXPECT_EQ(calls().size(), 1u);  // the first start only

  // A peak window that does not read as times fails the end before anything is written.
  clock->advance(std::chrono::minutes(30));
  // The peak rate is set as well, so that the window matters to the bill. The error has a type of
  // its own, apart from the KtvRefusal of the cases above.
  KtvSessionEnd badWindow;
  badWindow.peakRatePerHour = 240;
  badWindow.peakHours = {"22:xx-02:00"};
  EXPECT_THROW(end(session(running.id), badWindow), KtvPeakHoursError);
  EXPECT_EQ(everything(), before);
  EXPECT_EQ(calls().size(), 1u);
}

// Each step interrupted at one of its writes leaves the database as it was, and tells no server.
TEST_F(KtvSessionServiceTest, AStepInterruptedPartWayLeavesNothingOfIt) {
  const KtvSession running = start(aria());
  runUntilDone(service.addFbItem(running.id, KtvFbItem{"Beer", 1, 10}));
  ktv->sessionCalls.clear();
  // The start needs a free room, as ktv-1 is taken by the running session. The row is added before
  // the picture in "before" is made, so it does not count as a change.
  exec("INSERT INTO ktv_rooms (id, business_id, name) VALUES ('ktv-9', 'b1', 'Spare')");
  // A step paired with the write at which it is broken off. The text is the timing part of a
  // trigger, put into CREATE TRIGGER below.
  struct Point {
    const char* step;
    const char* when;
    std::function<Task<void>()> run;
  };
  // Extend and end are broken off twice, at the log and at the room, because they write to both
  // tables. A trigger on UPDATE OF pending_ops fires for statements that set that column, so other
  // updates of the session still go through.
  const std::vector<Point> points = {
      {"start", "BEFORE UPDATE ON ktv_rooms",
       [&] { return dropped(service.startSession(KtvSessionStart{.roomId = "ktv-9"})); }},
      {"extend", "BEFORE UPDATE OF pending_ops ON ktv_sessions",
       [&] { return service.extendSession(running.id, *running.endsAt, 30); }},
      {"extend", "BEFORE UPDATE ON ktv_rooms",
       [&] { return service.extendSession(running.id, *running.endsAt, 30); }},
      {"food", "BEFORE UPDATE OF pending_ops ON ktv_sessions",
       [&] { return service.addFbItem(running.id, KtvFbItem{"Chips", 1, 4}); }},
      {"end", "BEFORE UPDATE OF pending_ops ON ktv_sessions",
       [&] { return dropped(service.endSession(endOf(running))); }},
      {"end", "BEFORE UPDATE ON ktv_rooms",
       [&] { return dropped(service.endSession(endOf(running))); }},
  };
  const std::string before = everything();
  for (const Point& point : points) {
    // RAISE(ABORT) undoes the statement that failed but leaves the earlier ones of the same
    // transaction in place. The tables can match "before" only if the step itself runs in one
    // transaction and rolls it back.
    exec(std::string("CREATE TRIGGER crash ") + point.when +
         " BEGIN SELECT RAISE(ABORT, 'interrupted'); END");
    EXPECT_THROW(runUntilDone(point.run()), std::exception) << point.step << " " << point.when;
    // The trigger is part of the schema and would break the next step too; its name must also be
    // free again for the next round.
    exec("DROP TRIGGER crash");
    EXPECT_EQ(everything(), before) << point.step << " " << point.when;
  }
  // The terminal was online throughout, so an empty list means that the server is called after the
  // local writes have succeeded, not before.
  EXPECT_TRUE(ktv->sessionCalls.empty());

  // An undecodable log fails the end before it bills: the room can be ended once it is repaired.
  exec("UPDATE ktv_sessions SET pending_ops = '{broken'");
  // The end has to add its entry to the log and so must read the log first. Failing there leaves
  // the session active and the room occupied, and the same end can be tried again.
  EXPECT_THROW(end(session(running.id)), std::exception);
  EXPECT_EQ(session(running.id).status, "active");
  EXPECT_EQ(text("SELECT status FROM ktv_rooms WHERE id = 'ktv-1'"), "occupied");
}

TEST(KtvFbItemTest, ReadsLinesWithDefaultsAndRefusesWrongTypes) {
  // A missing name reads as empty, a missing quantity as 1 and a missing price as 0, so even an
  // empty object is a line.
  EXPECT_EQ(KtvSessionService::parseFbItems(R"([{"name":"Tea"},{"qty":3,"price":2},{}])"),
            (std::vector<KtvFbItem>{{"Tea", 1, 0}, {"", 3, 2}, {"", 1, 0}}));
  // One bad line empties the whole list: the tea in front of the line priced "free" is not kept. A
  // quantity of 1.5 is refused rather than cut to 1. Nothing is thrown, so a caller cannot tell
  // unreadable text from a session without food.
  for (const char* bad : {"", "[]", "{broken", R"({"name":"Tea"})", R"([{"qty":"2"}])",
                          R"([{"name":"Tea"},{"price":"free"}])", R"([{"qty":1.5}])"}) {
    EXPECT_TRUE(KtvSessionService::parseFbItems(bad).empty()) << bad;
  }
}

}  // namespace
}  // namespace morvane

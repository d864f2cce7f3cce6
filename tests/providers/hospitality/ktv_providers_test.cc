// The KTV room model from server and stored rooms, the tile's clock and projection, the copy of the
// server's rooms into the local table, and the packages fetched once.
#include "app/providers/hospitality/ktv_providers.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/core/event_loop.h"
#include "app/core/log.h"
#include "app/database/app_database.h"
#include "app/database/daos/ktv_room_dao.h"
#include "app/database/relational/connection.h"
#include "app/services/api/api_client.h"
#include "app/services/hospitality/ktv_session_service.h"
#include "tests/database/sales_test_support.h"
#include "tests/support/api_test_support.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_secure_store.h"
#include "tests/support/first_value_text.h"
#include "tests/support/temp_dir.h"
#include "tools/dev_server/demo_ktv.h"
#include "tools/dev_server/dev_server.h"

namespace morvane {
namespace {

using nlohmann::json;
using std::chrono::minutes;
using std::chrono::seconds;

TEST(KtvRoomViewTest, ServerRoomsTakeTheirFallbacksAndRefuseWrongTypes) {
  const KtvRoomView bare = KtvRoomView::fromJson(json{{"id", 7}, {"rate_per_hour", 90}});
  EXPECT_EQ(bare.id, "7");
  EXPECT_EQ(bare.name, "---");
  EXPECT_EQ(bare.status, "available");
  EXPECT_EQ(bare.ratePerHour, 90.0);
  EXPECT_FALSE(bare.tier);

  const KtvRoomView full = KtvRoomView::fromJson(json::parse(R"({
      "id": "k2", "name": null, "room_number": "12", "ktv_tier": "VIP", "status": "occupied",
      "current_session_id": 99, "session_started_at": "2026-03-01T19:00:00.000",
      "session_ends_at": "not a time", "rate_per_hour": "180.5", "guest_count": 6,
      "package_name": "Party"})"));
  EXPECT_EQ(full.name, "12");
  EXPECT_EQ(full.tier, "VIP");
  EXPECT_EQ(full.currentSessionId, "99");
  EXPECT_EQ(full.sessionStartedAt, DateTime::local(2026, 3, 1, 19));
  EXPECT_FALSE(full.sessionEndsAt);
  EXPECT_EQ(full.ratePerHour, 180.5);
  EXPECT_EQ(full.guestCount, 6);

  for (const char* bad :
       {R"({"id":"k","rate_per_hour":90,"name":12})",
        R"({"id":"k","rate_per_hour":90,"status":true})",
        R"({"id":"k","rate_per_hour":90,"guest_count":"6"})",
        R"({"id":"k","rate_per_hour":90,"tier":[]})", R"([1])",
        R"({"id":"k","rate_per_hour":90,"guest_count":1.5})",
        R"({"id":"k","rate_per_hour":90,"guest_count":18446744073709551615})",
        // A rate no bill can be made from.
        R"({"id":"k","rate_per_hour":"NaN"})", R"({"id":"k","rate_per_hour":"Infinity"})",
        R"({"id":"k","rate_per_hour":"1e999"})", R"({"id":"k","rate_per_hour":-20000})",
        R"({"id":"k","rate_per_hour":"-0.5"})",
        // Read as none, these would be stored as a rate of 0.
        R"({"id":"k","rate_per_hour":"n/a"})", R"({"id":"k","rate_per_hour":true})",
        R"({"id":"k","rate_per_hour":[]})",
        // Past the ceiling every amount from outside stays under.
        R"({"id":"k","rate_per_hour":1e15})", R"({"id":"k","rate_per_hour":"1000000000"})",
        // A room without a rate, or with no id a request could name, is not
        // offered: stored with a rate of 0, its time would be free.
        R"({"id":"k"})", R"({"id":"k","rate_per_hour":null})", R"({"rate_per_hour":90})",
        R"({"id":true,"rate_per_hour":90})", R"({"id":{},"rate_per_hour":90})",
        R"({"id":1.5,"rate_per_hour":90})", R"({"id":"","rate_per_hour":90})",
        R"({"id":"k","rate_per_hour":90,"current_session_id":{}})",
        R"({"id":"k","rate_per_hour":90,"guest_count":-2})",
        R"({"id":"k","rate_per_hour":90,"guest_count":1000000000000000})"}) {
    EXPECT_THROW(KtvRoomView::fromJson(json::parse(bad)), std::exception) << bad;
  }
  EXPECT_EQ(KtvRoomView::fromJson(json{{"id", "k"}, {"rate_per_hour", "0"}}).ratePerHour, 0.0);
}

TEST(KtvRoomViewTest, TheTileClockAndProjection) {
  EXPECT_EQ(ktvClockText(seconds(0)), "00:00");
  EXPECT_EQ(ktvClockText(minutes(59) + seconds(59)), "59:59");
  EXPECT_EQ(ktvClockText(minutes(60)), "1:00:00");
  EXPECT_EQ(ktvClockText(minutes(65) + seconds(9)), "1:05:09");
  EXPECT_EQ(ktvClockText(minutes(25 * 60)), "25:00:00");
  EXPECT_EQ(ktvClockText(seconds(-30)), "00:00");

  KtvRoomView room{.id = "k", .status = "occupied", .sessionStartedAt = DateTime::local(2026, 3, 1),
                   .ratePerHour = 120};
  struct Case {
    seconds elapsed;
    const char* shown;
  };
  for (const Case& c : std::vector<Case>{{minutes(4) + seconds(59), "0"},
                                         {minutes(5) + seconds(59), "0"},
                                         {minutes(6), "2"},
                                         {minutes(65), "120"},
                                         {minutes(65) + seconds(59), "120"},
                                         {minutes(5) + minutes(90), "180"}}) {
    EXPECT_EQ(ktvWholeNumber(ktvProjectedCharge(room, c.elapsed)), c.shown) << c.elapsed.count();
  }
  KtvRoomView noRate = room;
  noRate.ratePerHour.reset();
  EXPECT_EQ(ktvProjectedCharge(noRate, minutes(65)), 0);
  KtvRoomView noStart = room;
  noStart.sessionStartedAt.reset();
  EXPECT_EQ(ktvProjectedCharge(noStart, minutes(65)), 0);
  EXPECT_EQ(ktvWholeNumber(0.5), "1");
  EXPECT_EQ(ktvWholeNumber(-0.4), "0");
  EXPECT_EQ(ktvWholeNumber(1e19), "10000000000000000000");  // not llround's nonsense

  for (const char* other : {"available", "reserved", ""}) {
    EXPECT_STREQ(ktvRoomLook(other).label, "Available") << other;
  }
  EXPECT_STREQ(ktvRoomLook("occupied").label, "In Session");
  EXPECT_STREQ(ktvRoomLook("cleaning").label, "Cleaning");
}

// Each folio line reads what was sold: no quantity is cut to fit, and nothing is left to an
// "Adjustment" line. A line stored before quantities were bounded goes as one line that names its
// quantity.
TEST(KtvRoomChargeLinesTest, AFolioLineAlwaysReadsTheQuantitySold) {
  KtvBillingBreakdown bill;
  bill.timeCharge = 300;
  bill.fbItems = {{"Beer", 2, 12.5}, {"Chips", 9999, 1}, {"Big", 4'294'967'297, 1}};
  bill.fbTotal = 25 + 9999 + 4'294'967'297.0;
  bill.grandTotal = bill.timeCharge + bill.fbTotal;
  std::vector<std::string> lines;
  for (const auto& line : ktvRoomChargeLines(bill, "Aria")) {
    lines.push_back(fmt::format("{} x{} @{}", line["description"].get<std::string>(),
                                line["quantity"].get<long long>(),
                                line["unit_price"].get<double>()));
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"Aria room time x1 @300", "Beer x2 @12.5",
                                             "Chips x9999 @1", "Big × 4294967297 x1 @4294967297"}));
}

class KtvRoomsSyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousSink = setLogSink([](const std::string&) {});
    server.start();
    ktv = dev::installDemoKtv(server);
  }
  void TearDown() override { setLogSink(previousSink); }

  ApiClient client() { return testing::oneAttemptClient(server.apiUrl()); }
  void sync() { runUntilDone(syncKtvRoomsToLocal(db, client())); }
  std::string text(const std::string& sql) {
    return runUntilDone(db->run([sql](Connection& c) { return testing::firstValueText(c, sql); }));
  }
  void exec(const std::string& sql) {
    runUntilDone(db->run([sql](Connection& c) { c.execute(sql, {}); }));
  }
  std::string rooms() {
    return text(
        "SELECT group_concat(id || '|' || business_id || '|' || name || '|' || IFNULL(tier, '-') || "
        "'|' || status || '|' || rate_per_hour || '|' || peak_rate_per_hour || '|' || peak_hours || "
        "'|' || grace_minutes || '|' || IFNULL(current_session_id, '-') || '|' || "
        "IFNULL(guest_count, '-') || '|' || IFNULL(package_name, '-'), char(10)) FROM "
        "(SELECT * FROM ktv_rooms ORDER BY id)");
  }

  LogSink previousSink;
  dev::DevServer server{{.requireAuth = false}};
  std::shared_ptr<dev::DemoKtv> ktv;
  testing::FakeClock clock;
  testing::TempDir dir;
  std::shared_ptr<AppDatabase> db =
      std::make_shared<AppDatabase>(std::make_shared<FixedDocumentsDir>(dir.path()), clock);
};

TEST_F(KtvRoomsSyncTest, ServerRoomsAreCopiedWithTheirDefaults) {
  ktv->rooms = json::parse(R"([
      {"id": "a", "name": "Aria", "rate_per_hour": 120},
      {"id": 2, "room_number": "B2", "ktv_tier": "VIP", "status": "occupied",
       "current_session_id": "srv-9", "guest_count": 3, "package_name": "Party",
       "rate_per_hour": "0", "peak_rate_per_hour": 200, "peak_hours": ["22:00-02:00"],
       "grace_minutes": 10},
      {"id": "c", "rate_per_hour": 90, "peak_hours": "[\"18:00-20:00\"]",
       "peak_rate_per_hour": null}])");
  sync();
  EXPECT_EQ(rooms(),
            "2|default|B2|VIP|occupied|0.0|200.0|[\"22:00-02:00\"]|10|srv-9|3|Party\n"
            "a|default|Aria|-|available|120.0|0.0|[]|5|-|-|-\n"
            "c|default|---|-|available|90.0|0.0|[\"18:00-20:00\"]|5|-|-|-");

  // A later copy overwrites what the server changed.
  ktv->rooms[0]["status"] = "cleaning";
  sync();
  EXPECT_EQ(text("SELECT status FROM ktv_rooms WHERE id = 'a'"), "cleaning");
}

// A server that writes its session times without a zone means its local time, one that writes
// "Z" means UTC: both are stored as the instant they name, so that the tile built from the stored
// row after a restart runs the session's clock and its projection on.
TEST_F(KtvRoomsSyncTest, TheServersSessionTimesAreStoredWithOrWithoutAZone) {
  const testing::LocalZone zone("WLK8:40");  // local time 8 h 40 min behind UTC
  ktv->rooms = json::parse(R"([
      {"id": "local", "name": "Sapphire", "status": "occupied", "rate_per_hour": 30000,
       "current_session_id": "ksn-1", "session_started_at": "2026-03-01T18:54:00",
       "session_ends_at": "2026-03-01 20:54"},
      {"id": "utc", "name": "Ballad", "status": "occupied", "rate_per_hour": 180,
       "current_session_id": "ksn-2", "session_started_at": "2026-03-01T10:05:00.000Z",
       "session_ends_at": "2026-03-01T12:05:00+02:00"}])");
  sync();
  const KtvRoomView sapphire =
      KtvRoomView::fromRow(*runUntilDone(db->ktvRoomDao().getRoom("local")));
  const KtvRoomView ballad = KtvRoomView::fromRow(*runUntilDone(db->ktvRoomDao().getRoom("utc")));
  ASSERT_TRUE(sapphire.sessionStartedAt && sapphire.sessionEndsAt);
  EXPECT_EQ(sapphire.sessionStartedAt->unixSeconds(),
            DateTime::local(2026, 3, 1, 18, 54).unixSeconds());
  EXPECT_EQ(sapphire.sessionEndsAt->unixSeconds(),
            DateTime::local(2026, 3, 1, 20, 54).unixSeconds());
  ASSERT_TRUE(ballad.sessionStartedAt && ballad.sessionEndsAt);
  EXPECT_EQ(ballad.sessionStartedAt->unixSeconds(), DateTime::utc(2026, 3, 1, 10, 5).unixSeconds());
  EXPECT_EQ(ballad.sessionEndsAt->unixSeconds(), DateTime::utc(2026, 3, 1, 10, 5).unixSeconds());

  // The tile drawn from the stored row 47 minutes 25 seconds into the session.
  const seconds elapsed(47 * 60 + 25);
  EXPECT_EQ(ktvClockText(elapsed), "47:25");
  EXPECT_EQ(ktvWholeNumber(ktvProjectedCharge(sapphire, elapsed)), "21000");
}

// One room the terminal cannot read, between two it can: the two are stored and shown, the bad
// one is left out with a line in the log that names it. The board's list of the server's rooms
// reads them by the copy's rule: a room the copy leaves out (a text grace, a negative peak rate)
// is not offered either, so no session is started on a room that could never be ended.
TEST_F(KtvRoomsSyncTest, AMalformedRoomCostsOnlyItself) {
  const json good = json::array({{{"id", "a"}, {"name", "Aria"}, {"rate_per_hour", 120}},
                                 {{"id", "c"}, {"name", "Chorus"}, {"rate_per_hour", "150"}}});
  const char* stored =
      "a|default|Aria|-|available|120.0|0.0|[]|5|-|-|-\n"
      "c|default|Chorus|-|available|150.0|0.0|[]|5|-|-|-";
  struct Case {
    const char* bad;
    bool onTheBoard;
  };
  for (const Case& c : std::vector<Case>{
           {R"({"id": "b", "rate_per_hour": 90, "name": 2})", false},
           {R"({"id": "b", "rate_per_hour": 90, "guest_count": 1.5})", false},
           {R"({"id": "b", "rate_per_hour": "NaN"})", false},
           {R"({"id": "b", "rate_per_hour": "Infinity"})", false},
           {R"({"id": "b", "rate_per_hour": "1e999"})", false},
           {R"({"id": "b", "rate_per_hour": -20000})", false},
           {R"({"id": "b", "rate_per_hour": 1e15})", false},
           {R"({"id": "b", "rate_per_hour": "abc"})", false},
           {R"({"id": "b", "rate_per_hour": 90, "guest_count": -2})", false},
           {R"("b")", false},
           // No rate, or no id: billed at 0, or never ended.
           {R"({"id": "b"})", false},
           {R"({"id": "b", "rate_per_hour": null})", false},
           {R"({"id": true, "rate_per_hour": 90})", false},
           {R"({"id": 1.5, "rate_per_hour": 90})", false},
           {R"({"id": "b", "rate_per_hour": 90, "grace_minutes": "10"})", false},
           {R"({"id": "b", "rate_per_hour": 90, "peak_rate_per_hour": "x"})", false},
           {R"({"id": "b", "rate_per_hour": 90, "peak_rate_per_hour": -1})", false},
           {R"({"id": "b", "rate_per_hour": 90, "grace_minutes": -5})", false},
           {R"({"id": "b", "rate_per_hour": 90, "grace_minutes": 18446744073709551615})", false}}) {
    SCOPED_TRACE(c.bad);
    exec("DELETE FROM ktv_rooms");
    ktv->rooms = json::array({good[0], json::parse(c.bad), good[1]});
    std::vector<std::string> logged;
    setLogSink([&logged](const std::string& line) { logged.push_back(line); });
    sync();
    setLogSink([](const std::string&) {});
    EXPECT_EQ(rooms(), stored);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("skipped"), std::string::npos) << logged[0];

    KtvRoomsNotifier list([this] { return client(); });
    ASSERT_TRUE(pumpUntil([&] { return !list.state().isLoading; }));
    ASSERT_TRUE(list.state().value);
    std::vector<std::string> shown;
    for (const KtvRoomView& room : *list.state().value) shown.push_back(room.id);
    const std::vector<std::string> expected =
        c.onTheBoard ? std::vector<std::string>{"a", "b", "c"} : std::vector<std::string>{"a", "c"};
    EXPECT_EQ(shown, expected);
  }
}

TEST_F(KtvRoomsSyncTest, AFailedFetchWritesNothing) {
  exec("INSERT INTO ktv_rooms (id, business_id, name) VALUES ('a', 'default', 'Kept')");
  const std::string before = rooms();
  server.answerAlways("GET", "/api/v1/ktv_rooms", dev::DevReply::error(500, "down"));
  sync();
  EXPECT_EQ(rooms(), before);
}

// Whether or not the room was stored before the copy (a session started from the server's tile
// on a terminal with no rooms stored yet), it is stored "occupied" by the session running here.
TEST_F(KtvRoomsSyncTest, ARoomWhoseSessionRunsHereKeepsThatSession) {
  struct Case {
    const char* what;
    const char* storedRoom;  // none: the copy stores the room first
  };
  for (const Case& c : std::vector<Case>{
           {"stored before", "INSERT INTO ktv_rooms (id, business_id, name, status, "
                             "current_session_id, guest_count, package_name) VALUES ('a', "
                             "'default', 'Aria', 'occupied', 'ktv-local', 4, 'Duo')"},
           {"first stored by the copy", nullptr}}) {
    exec("DELETE FROM ktv_rooms");
    exec("DELETE FROM ktv_sessions");
    if (c.storedRoom != nullptr) exec(c.storedRoom);
    exec(
        "INSERT INTO ktv_sessions (id, room_id, guest_count, package_name, started_at, ends_at) "
        "VALUES ('ktv-local', 'a', 4, 'Duo', 1000, 4600)");
    ktv->rooms = json::parse(R"([{"id": "a", "name": "Aria 2", "status": "available",
                                  "rate_per_hour": 150}])");
    sync();
    EXPECT_EQ(rooms(), "a|default|Aria 2|-|occupied|150.0|0.0|[]|5|ktv-local|4|Duo") << c.what;
    EXPECT_EQ(text("SELECT session_started_at || '-' || session_ends_at FROM ktv_rooms"),
              "1000-4600")
        << c.what;

    // Once the session has ended, the server's state is taken again.
    exec("UPDATE ktv_sessions SET status = 'ended'");
    sync();
    EXPECT_EQ(rooms(), "a|default|Aria 2|-|available|150.0|0.0|[]|5|-|-|-") << c.what;
  }
}

TEST_F(KtvRoomsSyncTest, TheServerListAndThePackages) {
  KtvRoomsNotifier rooms([this] { return client(); });
  ASSERT_TRUE(pumpUntil([&] { return !rooms.state().isLoading; }));
  ASSERT_TRUE(rooms.state().value);
  EXPECT_EQ(rooms.state().value->size(), 4u);
  EXPECT_EQ(rooms.state().value->at(3).name, "Duet");

  // A list answer of the wrong shape is an error; so is nothing else.
  server.script("GET", "/api/v1/ktv_rooms", {dev::DevReply::json({{"data", 5}})});
  rooms.load();
  ASSERT_TRUE(pumpUntil([&] { return !rooms.state().isLoading; }));
  EXPECT_TRUE(rooms.state().hasError());

  // One fetch for the run: a failed one stays empty even once the server answers.
  server.script("GET", "/api/v1/ktv_packages", {dev::DevReply::error(503, "busy")});
  auto packages = fetchKtvPackagesOnce([this] { return client(); });
  ASSERT_TRUE(pumpUntil([&] { return !packages->state().isLoading; }));
  EXPECT_TRUE(packages->state().value->empty());
  EXPECT_EQ(server.count("GET", "/api/v1/ktv_packages"), 1u);
  auto later = fetchKtvPackagesOnce([this] { return client(); });
  ASSERT_TRUE(pumpUntil([&] { return !later->state().isLoading; }));
  EXPECT_EQ(later->state().value->size(), 2u);

  // A package whose price is no amount is left out; the others are offered.
  ktv->packages.push_back(json{{"id", "bad-nan"}, {"name", "NaN"}, {"price", "NaN"}});
  ktv->packages.push_back(json{{"id", "bad-neg"}, {"name", "Neg"}, {"price", -300}});
  ktv->packages.push_back(7);
  // So is one without a price, which would be billed at 0, or without an id a session could name.
  ktv->packages.push_back(json{{"id", "bad-none"}, {"name", "None"}});
  ktv->packages.push_back(json{{"id", "bad-null"}, {"name", "Null"}, {"price", nullptr}});
  ktv->packages.push_back(json{{"id", true}, {"name", "True"}, {"price", 100}});
  ktv->packages.push_back(json{{"name", "No id"}, {"price", 100}});
  ktv->packages.push_back(json{{"id", "free"}, {"name", "Free hour"}, {"price", 0}});
  auto checked = fetchKtvPackagesOnce([this] { return client(); });
  ASSERT_TRUE(pumpUntil([&] { return !checked->state().isLoading; }));
  std::vector<std::string> offered;
  for (const json& package : *checked->state().value) offered.push_back(package["id"].dump());
  EXPECT_EQ(offered, (std::vector<std::string>{"1", "\"pkg-party\"", "\"free\""}));
}

// A stored room whose rate was written before rates were checked is left off the board; the
// others are shown.
TEST_F(KtvRoomsSyncTest, AStoredRoomWithAnUnusableRateIsLeftOut) {
  exec("INSERT INTO ktv_rooms (id, business_id, name, rate_per_hour, peak_rate_per_hour) VALUES "
       "('a', 'default', 'Aria', 120, 0), ('b', 'default', 'Bad', -20000, 0), "
       "('c', 'default', 'Chorus', 1e999, 0), ('d', 'default', 'Duet', 150, -1e999), "
       "('e', 'default', 'Echo', 90, -1), ('f', 'default', 'Forte', 1e15, 0), "
       "('g', 'default', 'Gala', 120, 1e15)");
  ProviderContainer container;
  container.overrideWithValue(databaseProvider, db);
  auto local = container.read(ktvRoomsLocalProvider);
  ASSERT_TRUE(pumpUntil([&] { return local->state().value.has_value(); }));
  std::vector<std::string> shown;
  for (const KtvRoomView& room : *local->state().value) shown.push_back(room.id);
  EXPECT_EQ(shown, (std::vector<std::string>{"a", "e"}));
}

}  // namespace
}  // namespace morvane

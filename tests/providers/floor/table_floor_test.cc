// The floor's rules: which tables show, in which zones, with which labels and timers, and where a
// tap leads; and the list of tables as the grid follows it.
#include "app/providers/floor/table_floor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/core/event_loop.h"
#include "app/database/relational/sql_exception.h"
#include "app/utils/location.h"
#include "tests/database/sales_test_support.h"

namespace morvane {
namespace {

using ::testing::ElementsAre;

// Checks the floor's rules on Asset rows built in memory, then the list of tables and the move of
// an order against a test database. The rule tests pass rows or custom data to free functions and
// compare plain results. The database tests put rows in with SQL and run the event loop, because
// TableAssets publishes its list later and keeps the old one while it reads again.
// moveTableOrder() has three outcomes to tell apart: moved, refused with a text for staff, or
// thrown.
Asset table(std::string id, std::string name, std::string status = "available",
            std::optional<std::string> zone = std::nullopt, std::string customData = "{}") {
  Asset a;
  a.id = std::move(id);
  a.name = std::move(name);
  a.assetType = "table";
  a.status = std::move(status);
  a.zone = std::move(zone);
  a.customData = std::move(customData);
  return a;
}

std::vector<std::string> names(const std::vector<Asset>& tables) {
  std::vector<std::string> out;
  for (const Asset& t : tables) out.push_back(t.name);
  return out;
}

TEST(TableFloorTest, EachIdIsShownOnceInTheOrderGiven) {
  const std::vector<Asset> rows = {table("a", "A first"), table("b", "B"), table("a", "A again"),
                                   table("c", "C"), table("b", "B again")};
  // The first row of an id wins and keeps its place: "A again" and "B again" are dropped, not
  // merged in.
  EXPECT_THAT(names(dedupeAssets(rows)), ElementsAre("A first", "B", "C"));
}

TEST(TableFloorTest, ZonesAreListedOnceInByteOrderWithMainForTablesWithoutOne) {
  const std::vector<Asset> rows = {
      table("1", "P", "available", "Patio"), table("2", "N"), table("3", "B", "available", "Bar"),
      table("4", "P2", "available", "Patio"), table("5", "l", "available", "lounge")};
  // In byte order capitals come before small letters, so "lounge" follows "Patio". "Main" is
  // sorted among the others, not put first.
  EXPECT_THAT(zoneNames(rows), ElementsAre("Bar", "Main", "Patio", "lounge"));
  EXPECT_EQ(zoneOf(rows[1]), "Main");
}

TEST(TableFloorTest, SeatsAreShownOnlyForAnIntegerCount) {
  struct Case {
    const char* customData;
    std::optional<int> seats;
    const char* label;  // what a free table reads
  };
  // The JSON type decides, not the value: 4.0 is a whole number but is stored as a float, so it
  // gives no seats. "[4]" is valid JSON, but not an object.
  const Case cases[] = {
      {R"({"seats":4})", 4, "Available (4p)"},
      {R"({"seats":"4"})", std::nullopt, "Available"},
      {R"({"seats":4.5})", std::nullopt, "Available"},
      {R"({"seats":4.0})", std::nullopt, "Available"},
      {R"({})", std::nullopt, "Available"},
      {"not json", std::nullopt, "Available"},
      {"[4]", std::nullopt, "Available"},
      {"", std::nullopt, "Available"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.customData);
    EXPECT_EQ(tableSeats(c.customData), c.seats);
    // The suffix brings its own leading space and is empty without a count, so it can be appended
    // to a label as it is.
    EXPECT_EQ(std::string(tableStatusLook("available").label) + seatsSuffix(c.customData), c.label);
  }
}

TEST(TableFloorTest, StatusesHaveTheirLabelAndColourAndAnythingElseReadsAvailable) {
  struct Case {
    const char* status;
    const char* label;
    std::uint32_t argb;
  };
  // "cleaning" takes the look of a free table here, yet moveCandidates() does not offer such a
  // table, so the look must not be used to decide whether a table is free.
  const Case cases[] = {
      {"available", "Available", 0xFF22C55E}, {"occupied", "Occupied", 0xFFF59E0B},
      {"reserved", "Reserved", 0xFF3B82F6},   {"dirty", "Dirty", 0xFFEF4444},
      {"cleaning", "Available", 0xFF22C55E},  {"", "Available", 0xFF22C55E}};
  for (const Case& c : cases) {
    EXPECT_STREQ(tableStatusLook(c.status).label, c.label) << c.status;
    EXPECT_EQ(tableStatusLook(c.status).color.argb, c.argb) << c.status;
  }
}

TEST(TableFloorTest, TheOccupiedTagCountsWholeMinutesSinceTheOrderStarted) {
  const DateTime started = DateTime::local(2026, 3, 1, 12, 0);
  const std::string custom = R"({"order_started_at":")" + started.toIso8601String() + R"("})";
  struct Case {
    std::chrono::seconds since;
    const char* tag;
  };
  // A start 90 seconds in the future, as when two clocks differ, reads "<1m" instead of a negative
  // time. From an hour on the minutes are always written: 60 gives "1h0m" and 125, being 2 × 60 +
  // 5, gives "2h5m".
  const Case cases[] = {{std::chrono::seconds(30), "<1m"},  {std::chrono::seconds(-90), "<1m"},
                        {std::chrono::minutes(1), "1m"},    {std::chrono::minutes(59), "59m"},
                        {std::chrono::minutes(60), "1h0m"}, {std::chrono::minutes(125), "2h5m"}};
  for (const Case& c : cases) {
    EXPECT_EQ(occupiedTag(custom, started.toTimePoint() + c.since), c.tag) << c.since.count();
  }
  // Without a readable start there is no tag at all, which differs from "<1m".
  for (const char* unreadable :
       {R"({"order_started_at":"soon"})", R"({"order_started_at":5})", R"({})", "nonsense"}) {
    EXPECT_EQ(occupiedTag(unreadable, started.toTimePoint()), std::nullopt) << unreadable;
  }
}

TEST(TableFloorTest, EveryRouteValueIsEncodedSoThatItArrivesUnchanged) {
  // The id holds the characters that divide a location. Left as they are, the first & would end
  // table_id at "a" and the # would cut off the rest.
  const Asset t = table("a&b#c/d?e=f", "T 1 & Co.", "occupied");
  for (const auto& txn : {std::optional<std::string>(), std::optional<std::string>("x&y#z/1")}) {
    // The location is parsed back instead of compared as text, so the test depends on what arrives
    // and not on how it is escaped.
    const Location at = Location::parse(tableOrderLocation(t, txn));
    EXPECT_EQ(at.path, "/pos");
    EXPECT_EQ(at.query.at("table_id"), t.id);
    EXPECT_EQ(at.query.at("table_name"), t.name);
    // Without a transaction the key is absent, not present with an empty value.
    EXPECT_EQ(at.query.count("txn_id"), txn ? 1u : 0u);
    if (txn) EXPECT_EQ(at.query.at("txn_id"), *txn);
  }
}

TEST(TableFloorTest, AMoveMayGoOnlyToAnotherTableThatIsExactlyAvailable) {
  // The source is itself available, so only its id can keep it out. "Available" with a capital is
  // refused because the status is compared exactly.
  const std::vector<Asset> rows = {table("src", "Source", "available"),
                                   table("a", "A", "available"),
                                   table("b", "B", "occupied"),
                                   table("c", "C", "reserved"),
                                   table("d", "D", "dirty"),
                                   table("e", "E", "cleaning"),
                                   table("f", "F", "Available"),
                                   table("g", "G", "available")};
  EXPECT_THAT(names(moveCandidates(rows, "src")), ElementsAre("A", "G"));
  EXPECT_TRUE(moveCandidates({table("src", "Source")}, "src").empty());
}

class TableAssetsTest : public ::testing::Test {
 protected:
  void addTable(const std::string& id, const std::string& name) {
    s.exec("INSERT INTO assets (id, business_id, asset_type, name) VALUES (?, 'b1', 'table', ?)",
           {id, name});
  }
  // Both halves are needed: during a refresh the old value is still there, and a read that ended
  // without a list is no longer loading.
  bool settled() { return !assets->state().isLoading && assets->state().value.has_value(); }

  testing::SalesDatabase s;
  // This pointer has no owner and never deletes the database, which belongs to s. Members are
  // destroyed in reverse order, so s must stay declared before db and assets.
  std::shared_ptr<AppDatabase> db{std::shared_ptr<AppDatabase>(), &s.db};
  std::shared_ptr<TableAssets> assets;
};

TEST_F(TableAssetsTest, AReadAgainKeepsTheListShownUntilTheNewOneArrives) {
  // T2 goes in before T1, so the expected order cannot come from the order of insertion. The room
  // added next must not be listed.
  addTable("t2", "T2");
  addTable("t1", "T1");
  s.exec("INSERT INTO assets (id, business_id, asset_type, name) VALUES ('r1', 'b1', 'room', 'R')");
  assets = std::make_shared<TableAssets>(db);
  // Nothing has been read yet at this point: the first list arrives only once the loop runs.
  EXPECT_FALSE(assets->state().value);
  ASSERT_TRUE(pumpUntil([&] { return settled(); }));
  EXPECT_THAT(names(*assets->state().value), ElementsAre("T1", "T2"));

  std::vector<AsyncValue<std::vector<Asset>>> seen;
  Subscription listening = assets->listen([&](const auto& state) { seen.push_back(state); });
  assets->refresh();
  // The loading state is published within refresh() itself, before the loop runs again, and it
  // already carries the old list.
  ASSERT_FALSE(seen.empty());
  EXPECT_TRUE(seen.front().isLoading);
  EXPECT_THAT(names(*seen.front().value), ElementsAre("T1", "T2"));
  addTable("t3", "T3");
  // Waiting for settled() alone could end on the list of two, so the size is part of the
  // condition.
  ASSERT_TRUE(pumpUntil([&] { return settled() && assets->state().value->size() == 3; }));
  // No state on the way was without a list, so a grid that draws each of them never goes blank.
  for (const auto& state : seen) EXPECT_TRUE(state.value.has_value());
}

// A target taken meanwhile is an answer for staff, not a failure: the move reports it and changes
// nothing; a fault of the database still fails.
TEST_F(TableAssetsTest, AMoveOntoATakenTableComesBackAsARefusalAndOtherFaultsStillThrow) {
  addTable("a", "A");
  addTable("b", "B");
  addTable("c", "C");
  s.exec(
      "INSERT INTO transactions (id, business_id, user_id, device_id, created_at, seq_no, "
      "checksum, table_id, status) VALUES ('t1', 'b1', 'u1', 'd1', 0, 1, 'c0ffee', 'a', 'open')");
  s.exec("UPDATE assets SET status = 'occupied', active_transaction_id = 't1' WHERE id = 'a'");
  s.exec("UPDATE assets SET status = 'reserved' WHERE id = 'b'");
  // Gives status and order as one text, such as "occupied t1". IFNULL is needed because joining a
  // NULL with || would make the whole text NULL.
  auto where = [&](const std::string& id) {
    return s
        .scalar(
            "SELECT status || ' ' || IFNULL(active_transaction_id, '-') FROM assets "
            "WHERE id = ?",
            {id})
        ->text();
  };

  EXPECT_EQ(runUntilDone(moveTableOrder(s.db, "a", "b", "t1")), "That table is no longer free.");
  EXPECT_EQ(where("a"), "occupied t1");
  EXPECT_EQ(where("b"), "reserved -");

  // A move changes both tables: the source becomes free and loses the order, and the target takes
  // both.
  EXPECT_EQ(runUntilDone(moveTableOrder(s.db, "a", "c", "t1")), std::nullopt);
  EXPECT_EQ(where("a"), "available -");
  EXPECT_EQ(where("c"), "occupied t1");

  // The trigger makes each update of a transaction fail, which stands for a fault in the middle of
  // a move.
  s.exec(
      "CREATE TRIGGER refuse_sale BEFORE UPDATE ON transactions "
      "BEGIN SELECT RAISE(ABORT, 'sale is locked'); END");
  // Table a is free again after the move above, so this cannot be the refusal for a taken target.
  // That c still holds the order shows that the failed move left the source as it was.
  EXPECT_THROW(runUntilDone(moveTableOrder(s.db, "c", "a", "t1")), SqlException);
  EXPECT_EQ(where("c"), "occupied t1");
}

}  // namespace
}  // namespace morvane

// AssetDao: the floor's tables and the customer search.
#include "app/database/daos/asset_dao.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "database/tables/transactions.h"
#include "tests/database/catalog_dao_fixture.h"

namespace morvane {
namespace {

using testing::onWorker;

using Json = nlohmann::ordered_json;
using ::testing::ElementsAre;

// Runs AssetDao against the fixture's database. The helpers write rows through onWorker and read
// single columns back as text, so the tests judge what is stored and not only what the DAO
// returns.
class AssetDaoTest : public testing::CatalogDaoTest {
 protected:
  // Sets no status and no active transaction, so a new asset starts from the column defaults,
  // which the move tests read back as "available NULL".
  void addAsset(const std::string& id, const std::string& name, const std::string& type = "table",
                const std::string& customData = "{}") {
    onWorker(db, [&](Connection& c) {
      c.insert(db.assets(),
               AssetsCompanion::insert(id, "b1", type, name, {.customData = customData}));
    });
  }
  void addEntity(const std::string& id, const std::string& name,
                 std::optional<std::string> phone = std::nullopt,
                 std::optional<std::string> email = std::nullopt,
                 const std::string& type = "customer") {
    onWorker(db, [&](Connection& c) {
      c.insert(db.entities(), EntitiesCompanion{.id = id,
                                                .businessId = "b1",
                                                .entityType = type,
                                                .name = name,
                                                .phone = phone,
                                                .email = email});
    });
  }
  // The name and id are pasted into the SQL text, so pass only plain literals without quotes. An
  // SQL NULL comes back as the text "NULL".
  std::string column(const std::string& id, const std::string& name) {
    return scalar("SELECT \"" + name + "\" FROM assets WHERE id = '" + id + "'");
  }
  // Throws if the column does not hold valid JSON. The ordered JSON type also compares the order
  // of keys, so expected objects must list them in stored order.
  Json customData(const std::string& id) { return Json::parse(column(id, "custom_data")); }
  // Joins both halves of a table's state, as in "occupied t1" or "available NULL", so one
  // comparison catches a change to either.
  std::string state(const std::string& id) {
    return column(id, "status") + " " + column(id, "active_transaction_id");
  }
  // The sale holds its own table id besides the table's active transaction. A move has to change
  // both, and saleTable reads this side.
  void addSale(const std::string& id, const std::string& tableId) {
    onWorker(db, [&](Connection& c) {
      c.insert(db.transactions(),
               TransactionsCompanion::insert(id, "b1", "u1", "d1", DateTime::local(2026, 3, 1), 1,
                                             "c0ffee", {.tableId = tableId, .status = "open"}));
    });
  }
  std::string saleTable(const std::string& id) {
    return scalar("SELECT table_id FROM transactions WHERE id = '" + id + "'");
  }
  // Keeps the order in which the DAO returned the rows; tests that don't depend on it compare
  // unordered.
  std::vector<std::string> search(const std::string& text) {
    std::vector<std::string> ids;
    for (const Entity& e : await(dao.searchEntities(text))) ids.push_back(e.id);
    return ids;
  }
  // The test clock in the text form the DAO stores. It matches a stamp only until the clock is
  // advanced again.
  std::string clockIso() const { return DateTime::fromTimePoint(clock.now()).toIso8601String(); }

  AssetDao& dao = db.assetDao();
};

TEST_F(AssetDaoTest, TheFloorWatchesTablesByName) {
  // The rows go in out of name order, and one is a room, so both the sorting and the default type
  // filter have to work for the expected list to come out.
  addAsset("a3", "T10");
  addAsset("a1", "Bar 2");
  addAsset("a2", "Suite", "room");
  addAsset("a4", "Bar 1");
  auto floor = dao.watchAssetsByType();
  // The state's value is dereferenced below, so the first run must have completed.
  ASSERT_TRUE(pumpUntil([&] { return floor->completedRuns() == 1; }));
  std::vector<std::string> names;
  for (const Asset& a : *floor->state().value) names.push_back(a.name);
  EXPECT_THAT(names, ElementsAre("Bar 1", "Bar 2", "T10"));

  await(dao.setTableOccupied("a1", "t1"));
  // The write has to trigger a second run by itself. In name order "Bar 2" (a1) is at index 1,
  // after "Bar 1".
  ASSERT_TRUE(pumpUntil([&] { return floor->completedRuns() == 2; }));
  EXPECT_EQ((*floor->state().value)[1].status, "occupied");
}

TEST_F(AssetDaoTest, OccupyingATableKeepsItsCustomDataAndStampsTheStart) {
  struct Case {
    std::string customData;
    Json expected;  // without "order_started_at"
  };
  // An object keeps its other keys and has an old start time replaced. Text that is broken, empty
  // or not an object counts as an empty object instead of failing the call.
  const std::vector<Case> cases = {
      {R"({"seats":4,"position":2})", {{"seats", 4}, {"position", 2}}},
      {R"({"seats":2,"order_started_at":"2020-01-01T00:00:00.000"})", {{"seats", 2}}},
      {"not json", Json::object()},
      {"[1,2]", Json::object()},
      {"", Json::object()},
  };
  int n = 0;
  for (const auto& c : cases) {
    // Each case gets its own row: the first is asset "a1" with transaction "ta1", so its expected
    // state is "occupied ta1".
    const std::string id = "a" + std::to_string(++n);
    addAsset(id, "T" + id, "table", c.customData);
    await(dao.setTableOccupied(id, "t" + id));
    Json expected = c.expected;
    expected["order_started_at"] = clockIso();
    EXPECT_EQ(customData(id), expected) << c.customData;
    EXPECT_EQ(column(id, "status") + " " + column(id, "active_transaction_id"), "occupied t" + id);
  }
}

TEST_F(AssetDaoTest, ASecondOrderAtAnOccupiedTableReplacesTheFirst) {
  addAsset("a1", "T1", "table", R"({"seats":4})");
  await(dao.setTableOccupied("a1", "t1"));
  // Without this step both orders would carry the same stamp, and a start time kept from the first
  // order would go unnoticed.
  clock.advance(std::chrono::minutes(30));
  await(dao.setTableOccupied("a1", "t2"));
  EXPECT_EQ(column("a1", "active_transaction_id"), "t2");
  EXPECT_EQ(customData("a1")["order_started_at"], clockIso());

  // Passing no transaction stores NULL instead of keeping "t2".
  await(dao.setTableOccupied("a1", std::nullopt));
  EXPECT_EQ(column("a1", "active_transaction_id"), "NULL");
  // An unknown id is neither an error nor an insert: the table count stays at 1.
  await(dao.setTableOccupied("no-such-table", "t3"));
  EXPECT_EQ(count("assets"), 1);
}

TEST_F(AssetDaoTest, FreeingATableKeepsTheLastStartTime) {
  addAsset("a1", "T1", "table", R"({"seats":4})");
  await(dao.setTableOccupied("a1", "t1"));
  await(dao.clearTableStatus("a1"));
  await(dao.clearTableStatus("no-such-table"));
  EXPECT_EQ(column("a1", "status"), "available");
  EXPECT_EQ(column("a1", "active_transaction_id"), "NULL");
  // The clock has not moved since the table was occupied, so clockIso() still equals the stamp
  // that must survive the freeing.
  EXPECT_EQ(customData("a1"), (Json{{"seats", 4}, {"order_started_at", clockIso()}}));
}

TEST_F(AssetDaoTest, AMoveSeatsTheOrderAtTheFreeTableWithItsStartTimeAndItsSale) {
  addAsset("a1", "A", "table", R"({"seats":2})");
  // The target carries a leftover start time, which must give way to the one from the source.
  addAsset("a2", "B", "table", R"({"seats":6,"order_started_at":"2026-12-31T20:00:00.000"})");
  addSale("t1", "a1");
  await(dao.setTableOccupied("a1", "t1"));
  // Kept as raw text, so the later comparison also shows that the move did not rewrite the
  // source's column.
  const std::string aBefore = column("a1", "custom_data");
  // Twenty minutes separate the order's start from the move, so stamping the target with the
  // current time would fail the test.
  clock.advance(std::chrono::minutes(20));
  await(dao.moveTable("a1", "a2", "t1"));
  EXPECT_EQ(state("a1"), "available NULL");
  EXPECT_EQ(state("a2"), "occupied t1");
  EXPECT_EQ(column("a1", "custom_data"), aBefore);
  // The timer on B goes on from A's start, not from an earlier order at B.
  EXPECT_EQ(customData("a2"),
            (Json{{"seats", 6}, {"order_started_at", Json::parse(aBefore)["order_started_at"]}}));
  EXPECT_EQ(saleTable("t1"), "a2");

  // A source without a start time leaves none behind on the target either.
  addAsset("a3", "C", "table", R"({"order_started_at":"2026-12-31T20:00:00.000"})");
  // Removes the start time directly while a2 still holds t1, a state that setTableOccupied would
  // not produce because it stamps one.
  exec("UPDATE assets SET custom_data = '{}' WHERE id = 'a2'");
  await(dao.moveTable("a2", "a3", "t1"));
  EXPECT_EQ(customData("a3"), Json::object());
  EXPECT_EQ(saleTable("t1"), "a3");
}

// Seating one order over another would drop the other from the floor: a target that is not free
// when the move runs is refused and nothing is written.
TEST_F(AssetDaoTest, AMoveOntoATableThatIsNotFreeIsRefusedAndChangesNothing) {
  addAsset("a1", "A");
  addSale("t1", "a1");
  await(dao.setTableOccupied("a1", "t1"));
  const std::string before = column("a1", "custom_data");
  for (const char* status : {"occupied", "reserved", "dirty", "cleaning"}) {
    SCOPED_TRACE(status);
    // Each pass begins with a fresh target; in the first pass there is nothing to delete.
    exec("DELETE FROM assets WHERE id = 'b'");
    addAsset("b", "B", "table", R"({"seats":4})");
    // The 'other' transaction is the one a wrongly accepted move would overwrite, so it is checked
    // together with the status and custom data.
    exec(std::string("UPDATE assets SET status = '") + status +
         "', active_transaction_id = 'other' WHERE id = 'b'");
    EXPECT_THROW(await(dao.moveTable("a1", "b", "t1")), TableNotFreeError);
    EXPECT_EQ(state("a1") + " " + column("a1", "custom_data"), "occupied t1 " + before);
    EXPECT_EQ(state("b") + " " + column("b", "custom_data"),
              std::string(status) + R"( other {"seats":4})");
    EXPECT_EQ(saleTable("t1"), "a1");
  }
  // A missing target is refused with the same error as an occupied one, and the source keeps its
  // order.
  EXPECT_THROW(await(dao.moveTable("a1", "no-such-table", "t1")), TableNotFreeError);
  EXPECT_EQ(state("a1"), "occupied t1");
}

// A failure on the last write (the sale's table) must leave the tables and the sale as they were.
TEST_F(AssetDaoTest, AMoveThatFailsOnItsLastWriteLeavesTablesAndSaleAsTheyWere) {
  addAsset("a1", "A");
  addAsset("a2", "B");
  addSale("t1", "a1");
  await(dao.setTableOccupied("a1", "t1"));
  // Created after the sale is inserted and the table occupied, so it only hits the move. In
  // SQLite, ABORT undoes just the failing statement; the asset updates before it go back only if
  // the whole move shares one transaction.
  exec(
      "CREATE TRIGGER refuse_sale BEFORE UPDATE ON transactions "
      "BEGIN SELECT RAISE(ABORT, 'sale is locked'); END");
  EXPECT_THROW(await(dao.moveTable("a1", "a2", "t1")), SqlException);
  EXPECT_EQ(state("a1"), "occupied t1");
  EXPECT_EQ(state("a2"), "available NULL");
  EXPECT_EQ(saleTable("t1"), "a1");
}

TEST_F(AssetDaoTest, CustomerSearchMatchesNamePhoneOrEmailOfCustomersAndSuppliers) {
  addEntity("e1", "Aung Aung", "09 450 1234");
  addEntity("e2", "Ma Hla", std::nullopt, "hla@example.com");
  // "0945012" contains "450" just as "09 450 1234" does, so the phone search has to find a
  // supplier next to a customer.
  addEntity("e3", "Fresh Farms", "0945012", std::nullopt, "supplier");
  addEntity("e4", "Daw Khin", "0977");
  EXPECT_THAT(search("aung"), ElementsAre("e1"));
  EXPECT_THAT(search("EXAMPLE.COM"), ElementsAre("e2"));
  EXPECT_THAT(search("450"), ::testing::UnorderedElementsAre("e1", "e3"));
  EXPECT_TRUE(search("nobody").empty());
}

TEST_F(AssetDaoTest, CustomerSearchReturnsAtMostTwenty) {
  // All 25 phone numbers begin with "0911", so the 20 results come from the limit and not from the
  // number of matches.
  for (int i = 0; i < 25; ++i)
    addEntity("e" + std::to_string(i), "Guest", "0911" + std::to_string(i));
  EXPECT_EQ(search("0911").size(), 20u);
}

// What the operator types is found as typed: "%" and "_" are no wildcards.
TEST_F(AssetDaoTest, CustomerSearchTakesWildcardCharactersLiterally) {
  addEntity("e1", "Plain");
  addEntity("e2", "100% Juice");
  addEntity("e3", "snake_case_bar");
  addEntity("e4", "snakeXcase");
  addEntity("e5", "back\\slash");
  struct Case {
    std::string text;
    std::vector<std::string> ids;
  };
  // As wildcards, "%" and "_" would match all five names, and "snake_case" would also find
  // "snakeXcase". The backslash cases check that the escape character itself is found as text.
  // "100% Juice" is missing from the last case because it has no "a".
  const std::vector<Case> cases = {
      {"%", {"e2"}},
      {"0%", {"e2"}},
      {"_", {"e3"}},
      {"snake_case", {"e3"}},
      {"\\", {"e5"}},
      {"k\\s", {"e5"}},
      {"a", {"e1", "e3", "e4", "e5"}},
  };
  for (const auto& c : cases) {
    EXPECT_THAT(search(c.text), ::testing::UnorderedElementsAreArray(c.ids)) << c.text;
  }
}

}  // namespace
}  // namespace morvane

// The stock and materials tables' record rules: text forms, date-times, lenient reads, mapping,
// absent and null values, insert constructors, copies and equality.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "tests/database/database_test_support.h"
#include "tests/database/stock_tables_fixture.h"

namespace morvane {
namespace {

using testing::onWorker;
using testing::HasCopyWith;
using testing::HasInsert;
using testing::HasToCompanion;
using testing::StockTablesTest;

// Reals print with a decimal part even when whole, as in 1.0 and -2000.0, while integers print
// without one. That makes the kind of a member visible in the text.
TEST_F(StockTablesTest, TextFormsPrintDateTimesInTheirOwnKind) {
  // The recipe of the common rules' example.
  EXPECT_EQ((Recipe{"r1", "b1", "p1", 1.0, 0}).toString(),
            "Recipe(id: r1, businessId: b1, productId: p1, yieldQty: 1.0, dataVersion: 0)");
  EXPECT_EQ(
      (Ingredient{"i1", "b1", "Milk", "l", "ml", "volume", 2.5, 0.0, 1000.0, false, 3}).toString(),
      "Ingredient(id: i1, businessId: b1, name: Milk, unit: l, baseUnit: ml, dimension: "
      "volume, costPerUnit: 2.5, currentStock: 0.0, reorderPoint: 1000.0, active: false, "
      "dataVersion: 3)");

  struct Case {
    DateTime value;
    const char* text;
  };
  // Milliseconds are printed even when zero, and three more digits follow only when there are
  // microseconds: 1 ms and 2 µs print as .001002. A trailing Z marks UTC, and a local time carries
  // no mark.
  const Case cases[] = {
      {DateTime::local(2024, 3, 5, 14, 7, 9), "2024-03-05 14:07:09.000"},
      {DateTime::local(2024, 3, 5, 14, 7, 9, 750), "2024-03-05 14:07:09.750"},
      {DateTime::local(2024, 3, 5, 14, 7, 9, 750, 250), "2024-03-05 14:07:09.750250"},
      {DateTime::utc(2024, 3, 5, 14, 7, 9), "2024-03-05 14:07:09.000Z"},
      {DateTime::utc(2024, 3, 5, 14, 7, 9, 1, 2), "2024-03-05 14:07:09.001002Z"},
  };
  for (const Case& c : cases) {
    // The members are given by position, with the date-time of the case as createdAt. The other
    // members stay fixed, so the expected text varies in that one place.
    StockDelta row{"d1",      "b1",       "i1",         "waste",     -2000.0,      2.0,
                   "kg",      "Spoilage", std::nullopt, "u1",        std::nullopt, c.value,
                   "pending", 0,          std::nullopt, std::nullopt};
    EXPECT_EQ(row.toString(),
              std::string("StockDelta(id: d1, businessId: b1, ingredientId: i1, movementType: "
                          "waste, quantityBase: -2000.0, enteredQuantity: 2.0, enteredUnit: kg, "
                          "reason: Spoilage, notes: null, userId: u1, transactionId: null, "
                          "createdAt: ") +
                  c.text +
                  ", syncStatus: pending, syncAttempts: 0, lastSyncError: null, lastAttemptAt: "
                  "null)");
  }

  // The required values come first by position, the optional ones by name in the last argument.
  // One named with std::nullopt prints as Value(null), one not named as Value.absent(), so the
  // text shows which columns a write would touch.
  const auto op = PendingStockOpsCompanion::insert(
      "o1", "o1", "waste_entry", "{}", DateTime::utc(2024, 3, 5, 14, 7, 9),
      {.documentId = std::nullopt, .baseDataVersion = std::nullopt, .userId = "u1"});
  EXPECT_EQ(op.toString(),
            "PendingStockOpsCompanion(id: Value(o1), clientUuid: Value(o1), opType: "
            "Value(waste_entry), documentId: Value(null), baseDataVersion: Value(null), userId: "
            "Value(u1), payload: Value({}), status: Value.absent(), conflictToken: "
            "Value.absent(), conflictServerPayload: Value.absent(), attempts: Value.absent(), "
            "lastError: Value.absent(), lastAttemptAt: Value.absent(), createdAt: "
            "Value(2024-03-05 14:07:09.000Z), rowid: Value.absent())");
  // The expected tail is 24 characters long: 9 for ", rowid: ", 14 for "Value.absent()" and 1 for
  // the closing bracket. It shows that a companion built with no members has them absent rather
  // than null.
  EXPECT_EQ(StockTakesCompanion{}.toString().substr(StockTakesCompanion{}.toString().size() - 24),
            ", rowid: Value.absent())");
}

// Two things are lost in storage: the fraction of a second and the kind. 14:07:09.750 comes back
// as 14:07:09, and a UTC time comes back as the same instant in local time. Code that compares a
// value it wrote with the one it reads back has to allow for both.
TEST_F(StockTablesTest, DateTimesAreStoredAsWholeSecondsAndReadBackAsLocalTime) {
  const DateTime localWithFraction = DateTime::local(2024, 3, 5, 14, 7, 9, 750);
  const DateTime utc = DateTime::utc(2024, 3, 5, 13, 0, 1);
  insert(db.pendingStockOps(), PendingStockOpsCompanion{.id = "o1",
                                                        .clientUuid = "o1",
                                                        .opType = "receipt_line",
                                                        .payload = "{}",
                                                        .lastAttemptAt = utc,
                                                        .createdAt = localWithFraction});
  const PendingStockOp row = all(db.pendingStockOps()).at(0);
  EXPECT_EQ(row.createdAt, DateTime::local(2024, 3, 5, 14, 7, 9));
  EXPECT_FALSE(row.createdAt.isUtc());
  ASSERT_TRUE(row.lastAttemptAt.has_value());
  // Compares instants only. Plain equality also looks at the kind, so it would fail for this pair.
  EXPECT_TRUE(row.lastAttemptAt->isAtSameMomentAs(utc));
  EXPECT_FALSE(row.lastAttemptAt->isUtc());
  EXPECT_NE(*row.lastAttemptAt, utc);  // same instant, other kind: not equal
  // JSON carries milliseconds since the epoch, whereas the column holds seconds. The number
  // depends on the instant alone, so the UTC original and the local value read back give the same
  // one.
  EXPECT_EQ(row.toJson()["lastAttemptAt"], utc.millisecondsSinceEpoch());
  EXPECT_EQ(row.toJson()["createdAt"],
            DateTime::local(2024, 3, 5, 14, 7, 9).millisecondsSinceEpoch());
  // What the file holds, and what hand-written SQL compares against: Unix seconds.
  const auto stored = onWorker(db, [](Connection& c) {
    return c.select("SELECT created_at, last_attempt_at FROM pending_stock_ops");
  });
  EXPECT_EQ(stored.at(0).at("created_at"), SqlValue(localWithFraction.unixSeconds()));
  EXPECT_EQ(stored.at(0).at("last_attempt_at"), SqlValue(utc.unixSeconds()));
}

// SQLite lets a column hold a value of another type than the one declared, so a row written by
// hand-made SQL can hold any kind. The mapping converts by the kind the member needs: here a
// number given for a text id, a real for an integer and digits in quotes for a date-time.
TEST_F(StockTablesTest, StoredValuesAreReadByTheColumnsKind) {
  exec(
      "INSERT INTO stock_takes (id, business_id, status, blind_count, freeze_movements, "
      "data_version, completed_at) VALUES (7, 'b1', 'in_progress', 1, 0, 3.9, '1700000000')");
  const StockTake take = all(db.stockTakes()).at(0);
  EXPECT_EQ(take.id, "7");             // a stored number reads as its decimal text
  EXPECT_EQ(take.dataVersion, 3);      // a stored real is truncated toward zero
  EXPECT_TRUE(take.blindCount);        // 1 is true
  EXPECT_FALSE(take.freezeMovements);  // 0 is false
  // The stored digits are seconds, so 1700000000 becomes 1700000000 * 1000 milliseconds.
  EXPECT_EQ(take.completedAt, DateTime::fromMillisecondsSinceEpoch(1'700'000'000'000));

  // The bool check refuses anything but 0 and 1.
  EXPECT_THROW(exec("UPDATE stock_takes SET blind_count = 2"), SqlException);

  exec(
      "INSERT INTO inventory_levels (id, business_id, location_id, item_type, item_id, "
      "quantity_on_hand, data_version) VALUES ('l1', '-', 'loc', 'product', 'p1', 4, 12)");
  const InventoryLevel level = all(db.inventoryLevels()).at(0);
  EXPECT_EQ(level.quantityOnHand, 4.0);  // a stored integer widens to a real
  EXPECT_EQ(level.dataVersion, 12);

  // The lenient reads end at text that is no number. Such a value raises an error instead of
  // reading as 0 or null, and the error names the table and column so that the bad cell can be
  // found.
  struct Broken {
    const char* update;
    const char* column;
  };
  const Broken broken[] = {
      {"UPDATE inventory_levels SET quantity_on_hand = 'lots'",
       "inventory_levels.quantity_on_hand"},
      {"UPDATE inventory_levels SET data_version = 'three'", "inventory_levels.data_version"},
      {"UPDATE inventory_levels SET last_counted_at = 'yesterday'",
       "inventory_levels.last_counted_at"},
  };
  for (const Broken& b : broken) {
    // Each round starts from a fresh row. The column broken in the round before would otherwise
    // still be there and could be the one that the error names.
    exec("DELETE FROM inventory_levels");
    exec(
        "INSERT INTO inventory_levels (id, business_id, location_id, item_type, item_id, "
        "quantity_on_hand) VALUES ('l1', '-', 'loc', 'product', 'p1', 4)");
    // The row is sound when inserted, so the value set here is the one thing that can make the
    // read fail.
    exec(b.update);
    try {
      all(db.inventoryLevels());
      // The column check sits in the catch block, so a read that goes through has to be reported
      // here.
      ADD_FAILURE() << b.update << " was read";
    } catch (const RowMappingError& e) {
      EXPECT_NE(std::string(e.what()).find(b.column), std::string::npos) << e.what();
    }
  }
}

TEST_F(StockTablesTest, MappingReadsItsOwnKeysAndFailsOnAMissingRequiredValue) {
  // Builds a result row by hand, with names and values paired by position. This lets a test leave
  // a column out, which a select of the whole table would not do.
  const auto row = [](std::vector<std::string> names, std::vector<SqlValue> values) {
    return SqlRow(std::make_shared<ResultColumns>(std::move(names)), std::move(values));
  };
  // Missing nullable keys read as null; prefixed keys are the only ones read under a prefix.
  const SqlRow joined =
      row({"id", "r.id", "r.business_id", "r.product_id", "r.yield_qty", "r.data_version"},
          {"other", "r1", "b1", "p1", 2.0, 4});
  EXPECT_EQ(db.recipes().map(joined, "r"), (Recipe{"r1", "b1", "p1", 2.0, 4}));
  const SqlRow line =
      row({"id", "business_id", "ingredient_id", "quantity", "waste_pct", "data_version"},
          {"ri1", "b1", "i1", 1.5, 0.0, 0});
  // The recipe and modifier ids are not among the columns of this row. They read as null because
  // the members are nullable, while the same gap in a required member is an error, as shown below.
  const RecipeItem item = db.recipeItems().map(line);
  EXPECT_EQ(item.recipeId, std::nullopt);
  EXPECT_EQ(item.modifierId, std::nullopt);
  EXPECT_EQ(item.quantity, 1.5);

  EXPECT_THROW(db.recipes().map(joined), RowMappingError);  // business_id missing unprefixed
  // A required column that is there but null, here product_id, fails just like a missing one, so a
  // record never holds a made-up value in its place.
  EXPECT_THROW(
      db.recipes().map(row({"id", "business_id", "product_id", "yield_qty", "data_version"},
                           {"r1", "b1", SqlValue(), 1.0, 0})),
      RowMappingError);
}

// Each member of a companion has three states: absent, present null and present with a value.
// Absent leaves the column out of the statement, so an insert takes the column's default and an
// update keeps what is stored. A present null is written as NULL.
TEST_F(StockTablesTest, AbsentAndPresentNullWriteDifferently) {
  const DateTime created = DateTime::local(2024, 3, 5, 9);
  const auto absent = PendingStockOpsCompanion::insert("o1", "o1", "waste_entry", "{}", created);
  const auto nulls = PendingStockOpsCompanion::insert(
      "o1", "o1", "waste_entry", "{}", created,
      {.documentId = std::nullopt, .baseDataVersion = std::nullopt, .userId = std::nullopt});
  // Both records would read the same if null and absent were merged, so equality has to tell the
  // two states apart.
  EXPECT_NE(absent, nulls);
  const ColumnMap absentColumns = {{"id", "o1"},
                                   {"client_uuid", "o1"},
                                   {"op_type", "waste_entry"},
                                   {"payload", "{}"},
                                   {"created_at", created}};
  // Just the five required values appear. Status and attempts are missing from the map, which
  // leaves them to the table's own defaults.
  EXPECT_EQ(absent.toColumns(), absentColumns);
  const ColumnMap nullColumns = {{"id", "o1"},
                                 {"client_uuid", "o1"},
                                 {"op_type", "waste_entry"},
                                 {"document_id", SqlValue()},
                                 {"base_data_version", SqlValue()},
                                 {"user_id", SqlValue()},
                                 {"payload", "{}"},
                                 {"created_at", created}};
  EXPECT_EQ(nulls.toColumns(), nullColumns);

  // A row record leaves its null members out of the write.
  const PendingStockOp row{"o2", "o2",         "count_line", "st1",           std::nullopt,
                           "u1", "{}",         "conflict",   "stale_version", std::nullopt,
                           0,    std::nullopt, std::nullopt, created};
  const ColumnMap rowColumns = {{"id", "o2"},
                                {"client_uuid", "o2"},
                                {"op_type", "count_line"},
                                {"document_id", "st1"},
                                {"user_id", "u1"},
                                {"payload", "{}"},
                                {"status", "conflict"},
                                {"conflict_token", "stale_version"},
                                {"attempts", 0},
                                {"created_at", created}};
  EXPECT_EQ(row.toColumns(), rowColumns);
  insert(db.pendingStockOps(), row);
  // Leaving the nulls out loses nothing on an insert, because the columns left out come back as
  // null and the row read equals the row written.
  EXPECT_EQ(all(db.pendingStockOps()).at(0), row);

  // On update an absent member keeps the stored value and a present null clears it.
  onWorker(db, [this](Connection& c) {
    // Naming the token with std::nullopt makes it a present null, so "stale_version" is cleared.
    // Document id and status are not named, so they are absent and stay out of the SET list. The
    // condition is SQL text whose placeholder is filled from the value list.
    c.update(db.pendingStockOps(),
             PendingStockOpsCompanion{.conflictToken = std::nullopt, .attempts = 0}, "\"id\" = ?",
             {"o2"});
  });
  const PendingStockOp updated = all(db.pendingStockOps()).at(0);
  EXPECT_EQ(updated.conflictToken, std::nullopt);
  EXPECT_EQ(updated.documentId, "st1");
  EXPECT_EQ(updated.status, "conflict");
}

// The insert constructors take required values by position, so leaving one out does not compile,
// and the others by name. They add no defaults of their own: a member that is not passed stays
// absent.
TEST_F(StockTablesTest, InsertConstructorsGiveTheRequiredValuesAndWhatIsPassed) {
  const DateTime created = DateTime::local(2024, 3, 5, 9);
  // The same record as the plain constructor with the same members.
  const auto delta = StockDeltasCompanion::insert(
      "d1", "b1", "i1", "waste", -2000.0, created,
      {.enteredQuantity = 2.0, .enteredUnit = "kg", .reason = "Spoilage", .userId = "u1"});
  const StockDeltasCompanion plain{.id = "d1",
                                   .businessId = "b1",
                                   .ingredientId = "i1",
                                   .movementType = "waste",
                                   .quantityBase = -2000.0,
                                   .enteredQuantity = 2.0,
                                   .enteredUnit = "kg",
                                   .reason = "Spoilage",
                                   .userId = "u1",
                                   .createdAt = created};
  EXPECT_EQ(delta, plain);
  // Equal records must have equal hash codes, or a hashed container would keep both.
  EXPECT_EQ(delta.hashCode(), plain.hashCode());
  EXPECT_FALSE(delta.notes.present());
  // The sync members have defaults in the table, so the record leaves them absent instead of
  // repeating those values here.
  EXPECT_FALSE(delta.syncStatus.present());
  EXPECT_FALSE(delta.syncAttempts.present());
  EXPECT_FALSE(delta.lastAttemptAt.present());
  EXPECT_FALSE(delta.rowid.present());

  const auto draft = StockTransferDraftsCompanion::insert(
      "dr1", "b1", created,
      {.fromLocationId = std::nullopt,
       .toLocationId = "loc2",
       .toLocationName = "",
       .notes = "Scanned in from this tablet",
       .itemsJson = R"([{"product_id":"p1","quantity_sent":2}])"});
  // The source location was named with std::nullopt, so it is present and null, while the sync
  // status below was not named at all and is absent.
  EXPECT_TRUE(draft.fromLocationId.isNull());
  EXPECT_FALSE(draft.syncStatus.present());
  EXPECT_FALSE(draft.serverTransferId.present());
  EXPECT_FALSE(draft.attempts.present());
  insert(db.stockTransferDrafts(), draft);
  const StockTransferDraft stored = all(db.stockTransferDrafts()).at(0);
  // The status "draft" and the attempts of 0 were not in the record, so they come from the table's
  // defaults. The empty location name stays an empty text and does not turn into null.
  EXPECT_EQ(stored, (StockTransferDraft{"dr1", "b1", std::nullopt, "loc2", "",
                                        "Scanned in from this tablet",
                                        R"([{"product_id":"p1","quantity_sent":2}])", "draft",
                                        std::nullopt, 0, std::nullopt, std::nullopt, created}));
  EXPECT_EQ(stored.hashCode(), (StockTransferDraft{stored}).hashCode());

  // All three optional members are passed, two with values and the user as a null. The members
  // that track the sending of the operation are not passed, and must stay absent.
  const auto op = PendingStockOpsCompanion::insert(
      "o1", "o1", "receipt_line", R"({"id":"l1","quantity_received":2})", created,
      {.documentId = "po1", .baseDataVersion = 4, .userId = std::nullopt});
  EXPECT_EQ(op.baseDataVersion.value(), 4);
  EXPECT_TRUE(op.userId.isNull());
  EXPECT_FALSE(op.status.present());
  EXPECT_FALSE(op.conflictToken.present());
  EXPECT_FALSE(op.attempts.present());
}

// The record as the server sends it, without a current stock. That member is the one a pull treats
// differently for a new row and a stored one.
TEST_F(StockTablesTest, IngredientCopyWithReplacesOnlyTheCurrentStock) {
  const IngredientsCompanion server{.id = "i1",
                                    .businessId = "b1",
                                    .name = "Flour",
                                    .unit = "kg",
                                    .baseUnit = "g",
                                    .dimension = "mass",
                                    .costPerUnit = 0.002,
                                    .reorderPoint = 500.0,
                                    .active = true,
                                    .dataVersion = 2};
  const IngredientsCompanion withStock = server.copyWith({.currentStock = 12000.0});
  EXPECT_EQ(withStock.currentStock, ColumnValue<double>(12000.0));
  EXPECT_FALSE(server.currentStock.present());  // the original is unchanged
  // The expected record is a copy with a single assignment, so the comparison fails if copyWith
  // drops or changes any other member.
  IngredientsCompanion expected = server;
  expected.currentStock = 12000.0;
  EXPECT_EQ(withStock, expected);
  // A member given as absent is still a given member: it replaces the 12000.0 and takes the record
  // back to its first state. Passing nothing at all keeps each member as it is, which the next
  // line checks.
  EXPECT_EQ(withStock.copyWith({.currentStock = ColumnValue<double>::absent()}), server);
  EXPECT_EQ(server.copyWith({}), server);

  // The pull's use: insert with the server's stock, update without it.
  const auto pull = [this](const IngredientsCompanion& record, double serverStock) {
    onWorker(db, [&](Connection& c) {
      // The first record is used when the row does not exist yet, the second when it does. Only
      // the first carries the stock, so the server's figure sets the starting value and does not
      // overwrite the one held here afterwards.
      c.upsert(db.ingredients(), record.copyWith({.currentStock = serverStock}), record);
    });
  };
  pull(server, 12000.0);
  EXPECT_EQ(all(db.ingredients()).at(0).currentStock, 12000.0);
  // The row exists by now, so the update record applies: name and version change, while the 1.0
  // sits in the insert record alone and is not written. The stock therefore stays at 12000.0. This
  // also shows that copyWith can replace members other than the stock.
  pull(server.copyWith({.name = "Bread flour", .dataVersion = std::int64_t{3}}), 1.0);
  const Ingredient row = all(db.ingredients()).at(0);
  EXPECT_EQ(row.currentStock, 12000.0);
  EXPECT_EQ(row.name, "Bread flour");
  EXPECT_EQ(row.dataVersion, 3);
}

// Starts from two equal rows and changes one member at a time, since a difference in any single
// member must make them unequal.
TEST_F(StockTablesTest, RowsAreEqualByEveryFieldAndDateTimesByInstantAndKind) {
  const DateTime local = DateTime::local(2024, 3, 5, 9);
  const StockTransferDraft a{"dr1",   "b1",         "loc1", "loc2",       "Bar",        "n",  "[]",
                             "draft", std::nullopt, 0,      std::nullopt, std::nullopt, local};
  StockTransferDraft b = a;
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hashCode(), b.hashCode());
  // The instant is the same and only the kind changes, which is enough to make the rows differ.
  b.createdAt = local.toUtc();
  EXPECT_NE(a, b);
  // Resets the copy first, so that the last error is the only member that differs in the next
  // check.
  b = a;
  b.lastError = "";
  EXPECT_NE(a, b);  // an empty text is not null
  // Uses the hash and equality together: the second copy of the same row is dropped, while the row
  // with the empty error text is kept, so 3 entries give a size of 2.
  std::unordered_set<StockTransferDraft> set{a, StockTransferDraft{a}, b};
  EXPECT_EQ(set.size(), 2u);
}

}  // namespace
}  // namespace morvane

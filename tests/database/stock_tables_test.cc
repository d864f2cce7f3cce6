// The stock and materials tables: their declarations, the area record rules they follow (error
// text, date-time text), defaults, validation and the constructors some of them carry.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "database/tables/ingredients.h"
#include "database/tables/inventory_levels.h"
#include "database/tables/pending_stock_ops.h"
#include "database/tables/purchase_orders.h"
#include "database/tables/recipe_items.h"
#include "database/tables/recipes.h"
#include "database/tables/stock_deltas.h"
#include "database/tables/stock_takes.h"
#include "database/tables/stock_transfer_drafts.h"
#include "database/tables/stock_transfers.h"
#include "tests/database/database_test_support.h"
#include "tests/database/stock_tables_fixture.h"

namespace morvane {
namespace {

using testing::onWorker;
using Failures = std::vector<std::pair<std::string, std::string>>;

// An explicit std::string, because Failures holds pairs of strings and the expected lists below
// are compared with the reported ones by value.
const std::string kRequired(IntegrityReport::kRequired);
const std::string kNotNullable(IntegrityReport::kNotNullable);

using testing::HasCopyWith;
using testing::HasInsert;
using testing::HasToCompanion;

// These three companions carry an insert factory, which the tests below call with the required
// values as positional arguments, for example StockDeltasCompanion::insert("d1", "b0", "i0",
// "waste", -1.0, date). The check happens while compiling, so a lost factory stops the build.
static_assert(HasInsert<StockDeltasCompanion> && HasInsert<StockTransferDraftsCompanion> &&
              HasInsert<PendingStockOpsCompanion>);
// The other seven must have no such factory. The tests fill them with designated initializers,
// where a forgotten required member still compiles and comes to light only when the record is
// validated.
static_assert(!HasInsert<IngredientsCompanion> && !HasInsert<RecipesCompanion> &&
              !HasInsert<RecipeItemsCompanion> && !HasInsert<InventoryLevelsCompanion> &&
              !HasInsert<PurchaseOrdersCompanion> && !HasInsert<StockTakesCompanion> &&
              !HasInsert<StockTransfersCompanion>);
// The trait is tied to the exact type: IngredientsCompanion has copyWith while its row type
// Ingredient has not. Adding the method to one of the negated types breaks the build here.
static_assert(HasCopyWith<IngredientsCompanion> && !HasCopyWith<Ingredient> &&
              !HasCopyWith<StockDeltasCompanion> && !HasCopyWith<PendingStockOpsCompanion>);
// These three row types must offer no conversion into a companion. Validation does not need one,
// as the Recipe case further down passes a row directly.
static_assert(!HasToCompanion<Ingredient> && !HasToCompanion<StockDelta> &&
              !HasToCompanion<PendingStockOp>);

using testing::StockTablesTest;

// Compares the CREATE TABLE text of each descriptor with a literal, so column order, quoting,
// nullability and the spelling of defaults are all fixed, and a changed column has to be changed
// here too. Because the statement says IF NOT EXISTS, running it leaves an existing table as it
// is; a new column reaches such a table only through ALTER TABLE. The column checked at the end is
// nullable, so it can be added to a table that already holds rows.
TEST_F(StockTablesTest, DeclaresEveryTableExactly) {
  struct Case {
    // Not owned: the address of the descriptor that the fixture's db hands out, valid while the
    // fixture lives.
    const TableDescriptor* table;
    std::string statement;
  };
  // Adjacent literals join into one string, so where they are split means nothing, but a space at
  // the end of a piece counts. Boolean columns such as active appear as INTEGER with a CHECK that
  // admits 0 and 1.
  const Case cases[] = {
      {&db.ingredients(),
       "CREATE TABLE IF NOT EXISTS \"ingredients\" (\"id\" TEXT NOT NULL, "
       "\"business_id\" TEXT NOT NULL, \"name\" TEXT NOT NULL, \"unit\" TEXT NOT NULL, "
       "\"base_unit\" TEXT NOT NULL, \"dimension\" TEXT NOT NULL, "
       "\"cost_per_unit\" REAL NOT NULL DEFAULT 0.0, "
       "\"current_stock\" REAL NOT NULL DEFAULT 0.0, "
       "\"reorder_point\" REAL NOT NULL DEFAULT 0.0, "
       "\"active\" INTEGER NOT NULL DEFAULT 1 CHECK (\"active\" IN (0, 1)), "
       "\"data_version\" INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (\"id\"));"},
      {&db.recipes(),
       "CREATE TABLE IF NOT EXISTS \"recipes\" (\"id\" TEXT NOT NULL, "
       "\"business_id\" TEXT NOT NULL, \"product_id\" TEXT NOT NULL, "
       "\"yield_qty\" REAL NOT NULL DEFAULT 1.0, "
       "\"data_version\" INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (\"id\"));"},
      {&db.recipeItems(),
       "CREATE TABLE IF NOT EXISTS \"recipe_items\" (\"id\" TEXT NOT NULL, "
       "\"business_id\" TEXT NOT NULL, \"recipe_id\" TEXT NULL, \"modifier_id\" TEXT NULL, "
       "\"ingredient_id\" TEXT NOT NULL, \"quantity\" REAL NOT NULL DEFAULT 0.0, "
       "\"unit\" TEXT NULL, \"waste_pct\" REAL NOT NULL DEFAULT 0.0, "
       "\"data_version\" INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (\"id\"));"},
      {&db.stockDeltas(),
       "CREATE TABLE IF NOT EXISTS \"stock_deltas\" (\"id\" TEXT NOT NULL, "
       "\"business_id\" TEXT NOT NULL, \"ingredient_id\" TEXT NOT NULL, "
       "\"movement_type\" TEXT NOT NULL, \"quantity_base\" REAL NOT NULL, "
       "\"entered_quantity\" REAL NULL, \"entered_unit\" TEXT NULL, \"reason\" TEXT NULL, "
       "\"notes\" TEXT NULL, \"user_id\" TEXT NULL, \"transaction_id\" TEXT NULL, "
       "\"created_at\" INTEGER NOT NULL, \"sync_status\" TEXT NOT NULL DEFAULT 'pending', "
       "\"sync_attempts\" INTEGER NOT NULL DEFAULT 0, \"last_sync_error\" TEXT NULL, "
       "\"last_attempt_at\" INTEGER NULL, PRIMARY KEY (\"id\"));"},
      {&db.inventoryLevels(),
       "CREATE TABLE IF NOT EXISTS \"inventory_levels\" (\"id\" TEXT NOT NULL, "
       "\"business_id\" TEXT NOT NULL, \"location_id\" TEXT NOT NULL, "
       "\"location_name\" TEXT NULL, \"item_type\" TEXT NOT NULL, "
       "\"item_id\" TEXT NOT NULL, \"item_name\" TEXT NULL, \"unit\" TEXT NULL, "
       "\"quantity_on_hand\" REAL NOT NULL, \"reorder_point\" REAL NULL, "
       "\"reorder_quantity\" REAL NULL, \"min_stock_level\" REAL NULL, "
       "\"max_stock_level\" REAL NULL, \"quantity_reserved\" REAL NULL, "
       "\"quantity_available\" REAL NULL, \"quantity_on_order\" REAL NULL, "
       "\"last_counted_at\" INTEGER NULL, \"data_version\" INTEGER NOT NULL DEFAULT 0, "
       "PRIMARY KEY (\"id\"));"},
      {&db.purchaseOrders(),
       "CREATE TABLE IF NOT EXISTS \"purchase_orders\" (\"id\" TEXT NOT NULL, "
       "\"business_id\" TEXT NOT NULL, \"po_number\" TEXT NULL, \"status\" TEXT NOT NULL, "
       "\"order_date\" TEXT NULL, \"expected_date\" TEXT NULL, "
       "\"received_at\" INTEGER NULL, \"notes\" TEXT NULL, \"supplier_id\" TEXT NULL, "
       "\"supplier_name\" TEXT NULL, \"location_id\" TEXT NULL, "
       "\"location_name\" TEXT NULL, \"reversed_by_name\" TEXT NULL, "
       "\"reversed_at\" INTEGER NULL, \"reversal_reason\" TEXT NULL, "
       "\"items_json\" TEXT NOT NULL DEFAULT '[]', \"data_version\" INTEGER NULL, "
       "PRIMARY KEY (\"id\"));"},
      {&db.stockTakes(),
       "CREATE TABLE IF NOT EXISTS \"stock_takes\" (\"id\" TEXT NOT NULL, "
       "\"business_id\" TEXT NOT NULL, \"location_id\" TEXT NULL, "
       "\"location_name\" TEXT NULL, \"status\" TEXT NOT NULL, "
       "\"scope_type\" TEXT NOT NULL DEFAULT 'location', "
       "\"blind_count\" INTEGER NOT NULL DEFAULT 0 CHECK (\"blind_count\" IN (0, 1)), "
       "\"freeze_movements\" INTEGER NOT NULL DEFAULT 0 CHECK (\"freeze_movements\" IN (0, "
       "1)), \"completed_at\" INTEGER NULL, \"started_by_name\" TEXT NULL, "
       "\"approved_by_name\" TEXT NULL, \"approved_at\" INTEGER NULL, "
       "\"reversed_by_name\" TEXT NULL, \"reversed_at\" INTEGER NULL, "
       "\"reversal_reason\" TEXT NULL, \"items_json\" TEXT NOT NULL DEFAULT '[]', "
       "\"data_version\" INTEGER NULL, PRIMARY KEY (\"id\"));"},
      {&db.stockTransfers(),
       "CREATE TABLE IF NOT EXISTS \"stock_transfers\" (\"id\" TEXT NOT NULL, "
       "\"business_id\" TEXT NOT NULL, \"transfer_number\" TEXT NULL, "
       "\"status\" TEXT NOT NULL, \"shipped_at\" INTEGER NULL, "
       "\"received_at\" INTEGER NULL, \"notes\" TEXT NULL, \"from_location_id\" TEXT NULL, "
       "\"from_location_name\" TEXT NULL, \"to_location_id\" TEXT NULL, "
       "\"to_location_name\" TEXT NULL, \"reversed_by_name\" TEXT NULL, "
       "\"reversed_at\" INTEGER NULL, \"reversal_reason\" TEXT NULL, "
       "\"items_json\" TEXT NOT NULL DEFAULT '[]', \"data_version\" INTEGER NULL, "
       "PRIMARY KEY (\"id\"));"},
      {&db.stockTransferDrafts(),
       "CREATE TABLE IF NOT EXISTS \"stock_transfer_drafts\" (\"id\" TEXT NOT NULL, "
       "\"business_id\" TEXT NOT NULL, \"from_location_id\" TEXT NULL, "
       "\"to_location_id\" TEXT NULL, \"to_location_name\" TEXT NULL, \"notes\" TEXT NULL, "
       "\"items_json\" TEXT NOT NULL DEFAULT '[]', "
       "\"sync_status\" TEXT NOT NULL DEFAULT 'draft', \"server_transfer_id\" TEXT NULL, "
       "\"attempts\" INTEGER NOT NULL DEFAULT 0, \"last_error\" TEXT NULL, "
       "\"last_attempt_at\" INTEGER NULL, \"created_at\" INTEGER NOT NULL, "
       "PRIMARY KEY (\"id\"));"},
      {&db.pendingStockOps(),
       "CREATE TABLE IF NOT EXISTS \"pending_stock_ops\" (\"id\" TEXT NOT NULL, "
       "\"client_uuid\" TEXT NOT NULL, \"op_type\" TEXT NOT NULL, "
       "\"document_id\" TEXT NULL, \"base_data_version\" INTEGER NULL, "
       "\"user_id\" TEXT NULL, \"payload\" TEXT NOT NULL, "
       "\"status\" TEXT NOT NULL DEFAULT 'pending', \"conflict_token\" TEXT NULL, "
       "\"conflict_server_payload\" TEXT NULL, \"attempts\" INTEGER NOT NULL DEFAULT 0, "
       "\"last_error\" TEXT NULL, \"last_attempt_at\" INTEGER NULL, "
       "\"created_at\" INTEGER NOT NULL, PRIMARY KEY (\"id\"));"},
  };
  for (const Case& c : cases) {
    // The streamed name tells which table differs, and EXPECT rather than ASSERT lets the
    // remaining tables be compared after a mismatch.
    EXPECT_EQ(c.table->createTableStatement(), c.statement) << c.table->entityName();
  }
  // The one column a later schema version adds to an existing table.
  EXPECT_EQ(db.stockDeltas().addColumnStatement("last_attempt_at"),
            "ALTER TABLE \"stock_deltas\" ADD COLUMN \"last_attempt_at\" INTEGER NULL;");
}

// Ties the names of each table (SQL name, descriptor, row and companion classes, database member)
// to its schema position, and checks that id alone is the key. The positions form two runs, 20 to
// 23 and 40 to 45, so they can't be derived from the order of this list. The last part aliases
// pending_stock_ops and checks what the alias keeps and what it changes.
TEST_F(StockTablesTest, NamesKeysAndSchemaPositions) {
  struct Case {
    const TableDescriptor* table;
    const char* sqlName;
    const char* descriptor;
    const char* row;
    const char* companion;
    const char* member;
    // Compared exactly, so moving a table within the schema means changing its entry here.
    int position;
  };
  const Case cases[] = {
      {&db.ingredients(), "ingredients", "IngredientsTable", "Ingredient", "IngredientsCompanion",
       "ingredients", 20},
      {&db.recipes(), "recipes", "RecipesTable", "Recipe", "RecipesCompanion", "recipes", 21},
      {&db.recipeItems(), "recipe_items", "RecipeItemsTable", "RecipeItem", "RecipeItemsCompanion",
       "recipeItems", 22},
      {&db.stockDeltas(), "stock_deltas", "StockDeltasTable", "StockDelta", "StockDeltasCompanion",
       "stockDeltas", 23},
      {&db.inventoryLevels(), "inventory_levels", "InventoryLevelsTable", "InventoryLevel",
       "InventoryLevelsCompanion", "inventoryLevels", 40},
      {&db.purchaseOrders(), "purchase_orders", "PurchaseOrdersTable", "PurchaseOrder",
       "PurchaseOrdersCompanion", "purchaseOrders", 41},
      {&db.stockTakes(), "stock_takes", "StockTakesTable", "StockTake", "StockTakesCompanion",
       "stockTakes", 42},
      {&db.stockTransfers(), "stock_transfers", "StockTransfersTable", "StockTransfer",
       "StockTransfersCompanion", "stockTransfers", 43},
      {&db.stockTransferDrafts(), "stock_transfer_drafts", "StockTransferDraftsTable",
       "StockTransferDraft", "StockTransferDraftsCompanion", "stockTransferDrafts", 44},
      {&db.pendingStockOps(), "pending_stock_ops", "PendingStockOpsTable", "PendingStockOp",
       "PendingStockOpsCompanion", "pendingStockOps", 45},
  };
  for (const Case& c : cases) {
    const TableSpec& spec = c.table->spec();
    EXPECT_EQ(c.table->entityName(), c.sqlName);
    // Without an alias the aliased name is the SQL name itself, which is why both are compared
    // with the same string.
    EXPECT_EQ(c.table->aliasedName(), c.sqlName);
    EXPECT_EQ(spec.descriptorClass, c.descriptor);
    EXPECT_EQ(spec.rowClass, c.row);
    EXPECT_EQ(spec.companionClass, c.companion);
    EXPECT_EQ(spec.databaseMember, c.member);
    EXPECT_EQ(spec.schemaPosition, c.position) << c.sqlName;
    // All ten tables must be under the same rules; the message expected by the refused-write test
    // below depends on them for stock_deltas.
    EXPECT_EQ(spec.rules, RecordRules::area) << c.sqlName;
    EXPECT_TRUE(spec.aliasable) << c.sqlName;
    // ASSERT ends the test when the key has another size, because the next line reads element 0,
    // which an empty key would not have.
    ASSERT_EQ(c.table->primaryKey().size(), 1u);
    EXPECT_EQ(c.table->primaryKey()[0]->name(), "id");
  }
  // The upsert's alias names its columns, not the table.
  const auto excluded = db.pendingStockOps().createAlias("excluded");
  // In SQLite, excluded names the row that an upsert could not insert. A column qualified with it
  // therefore means the incoming value, while the statement as a whole still has to address the
  // real table.
  EXPECT_EQ(excluded->entityName(), "pending_stock_ops");
  EXPECT_EQ(excluded->payload().tableName(), "excluded");
  // An alias and its base table are unequal although their entity names agree, so comparing entity
  // names is no substitute for comparing descriptors.
  EXPECT_FALSE(*excluded == db.pendingStockOps());
}

// Calls validateIntegrity on records that are not written to the database and compares the whole
// list of failures, order included. Two reasons are kept apart: kRequired for a member that is
// absent, kNotNullable for one that is present but null. Passing true as the second argument
// checks an insert; leaving it out checks an update, where absent members pass but a present null
// in a NOT NULL column still fails.
TEST_F(StockTablesTest, ValidationNamesEachFailingFieldInColumnOrder) {
  // Serves only to satisfy the required createdAt of the pending operations; its value is not
  // compared.
  const DateTime now = DateTime::local(2024, 3, 5, 14, 7, 9);
  struct Case {
    const char* what;
    // Deferred, so each record is built and checked inside the loop. The lambdas refer to the
    // fixture and to now, and must not outlive the test body.
    std::function<IntegrityReport()> check;
    // Pairs of field and reason. The field is the camelCase member, businessId, and not the column
    // business_id. An empty list means that the record passes.
    Failures failures;
  };
  // The first entry reports five names and no more. cost_per_unit, current_stock, reorder_point,
  // active and data_version are absent as well, but each has a DEFAULT that the database can fill
  // in.
  const Case cases[] = {
      {"ingredient insert with only the id",
       [&] { return db.ingredients().validateIntegrity(IngredientsCompanion{.id = "i1"}, true); },
       {{"businessId", kRequired},
        {"name", kRequired},
        {"unit", kRequired},
        {"baseUnit", kRequired},
        {"dimension", kRequired}}},
      {"ingredient update with only the id: absent members never fail an update",
       [&] { return db.ingredients().validateIntegrity(IngredientsCompanion{.id = "i1"}); },
       {}},
      {"stock delta insert without created_at",
       [&] {
         // created_at is NOT NULL and has no default, so the caller must supply it. sync_status
         // and sync_attempts are missing too but have defaults, and the other missing columns are
         // nullable.
         return db.stockDeltas().validateIntegrity(StockDeltasCompanion{.id = "d1",
                                                                        .businessId = "b1",
                                                                        .ingredientId = "i1",
                                                                        .movementType = "waste",
                                                                        .quantityBase = -2.0},
                                                   true);
       },
       {{"createdAt", kRequired}}},
      {"inventory level insert without the on-hand quantity; the defaulted version may be absent",
       [&] {
         // Of the absent columns, quantity_on_hand is the one that is NOT NULL without a default.
         // Columns such as reorder_point and quantity_reserved accept null, and data_version
         // starts at 0.
         return db.inventoryLevels().validateIntegrity(
             InventoryLevelsCompanion{.id = "l1",
                                      .businessId = "-",
                                      .locationId = "loc",
                                      .itemType = "product",
                                      .itemId = "p1"},
             true);
       },
       {{"quantityOnHand", kRequired}}},
      {"present null in defaulted columns, on insert",
       [&] {
         // document_id is declared NULL, so an explicit null is a proper value for it and gives no
         // failure, unlike the nulls in status and attempts in the next case.
         return db.pendingStockOps().validateIntegrity(
             PendingStockOpsCompanion::insert("o1", "o1", "waste_entry", "{}", now,
                                              {.documentId = std::nullopt}),
             true);
       },
       {}},
      {"present null in columns with a default is refused on insert",
       [&] {
         // Starting from a record that has everything an insert needs leaves the two members
         // changed below as the only ones to be reported.
         PendingStockOpsCompanion record =
             PendingStockOpsCompanion::insert("o1", "o1", "waste_entry", "{}", now);
         // Assigning nullopt makes the member present with a null, which is not the same as
         // absent. An absent status would let the default 'pending' apply; a present null would be
         // written and go against NOT NULL.
         record.status = std::nullopt;
         record.attempts = std::nullopt;
         return db.pendingStockOps().validateIntegrity(record, true);
       },
       {{"status", kNotNullable}, {"attempts", kNotNullable}}},
      {"and on update",
       [&] {
         // Without the insert flag the absent id, businessId and status are no failures, yet both
         // nulls are. blindCount comes first because blind_count stands before items_json in the
         // table.
         return db.stockTakes().validateIntegrity(
             StockTakesCompanion{.blindCount = std::nullopt, .itemsJson = std::nullopt});
       },
       {{"blindCount", kNotNullable}, {"itemsJson", kNotNullable}}},
      {"a line patch writes items_json alone",
       [&] {
         // businessId and status have no default and are absent, which an update allows. The lines
         // of an order can thus be replaced without loading its other columns.
         return db.purchaseOrders().validateIntegrity(PurchaseOrdersCompanion{.itemsJson = "[]"});
       },
       {}},
      {"null and absent mixed: one failure per column, in column order",
       [&] {
         // Going through the columns: id is given; business_id is a present null; items_json is
         // absent but has a default; sync_status has one too, but the explicit null overrides it;
         // attempts again falls back on its default; created_at is absent and has none. That
         // leaves three failures, each with the reason that fits its own column.
         return db.stockTransferDrafts().validateIntegrity(
             StockTransferDraftsCompanion{
                 .id = "t1", .businessId = std::nullopt, .syncStatus = std::nullopt},
             true);
       },
       {{"businessId", kNotNullable}, {"syncStatus", kNotNullable}, {"createdAt", kRequired}}},
      {"a row record carries every non-null column",
       [&] {
         // A row object is accepted in place of a companion. All five columns have a value here,
         // so even the stricter insert check finds nothing.
         return db.recipes().validateIntegrity(Recipe{"r1", "b1", "p1", 1.0, 0}, true);
       },
       {}},
  };
  for (const Case& c : cases) {
    // The label is streamed because the pairs alone would not tell which record was checked.
    EXPECT_EQ(c.check().failures(), c.failures) << c.what;
  }
}

// Sends a record without createdAt through insert and then upsert, and expects the same
// InvalidRecordError from both and a table that stays empty. The second half shows that the
// refusal concerns inserting and not the record as such: the same object is accepted by update,
// where absent members are skipped and the stored values remain.
TEST_F(StockTablesTest, ARefusedWriteNamesTheErrorKindAndWritesNothing) {
  // createdAt is the only absent member whose column is NOT NULL without a default, so exactly one
  // bullet is expected in the message.
  const StockDeltasCompanion record{.id = "d1",
                                    .businessId = "b1",
                                    .ingredientId = "i1",
                                    .movementType = "sale",
                                    .quantityBase = -300.0,
                                    .transactionId = "t1"};
  // The record is spelled out member by member in column order, present ones as Value(...) and the
  // others as Value.absent(). It ends with rowid, which is not a column of the CREATE TABLE
  // statement. The quantity is printed as -300.0, with its decimal part. The space before the
  // first line break and the line break at the very end belong to the text, so trimming either
  // fails the comparison.
  const std::string message =
      "Sorry, StockDeltasCompanion(id: Value(d1), businessId: Value(b1), ingredientId: Value(i1), "
      "movementType: Value(sale), quantityBase: Value(-300.0), enteredQuantity: Value.absent(), "
      "enteredUnit: Value.absent(), reason: Value.absent(), notes: Value.absent(), userId: "
      "Value.absent(), transactionId: Value(t1), createdAt: Value.absent(), syncStatus: "
      "Value.absent(), syncAttempts: Value.absent(), lastSyncError: Value.absent(), "
      "lastAttemptAt: Value.absent(), rowid: Value.absent()) cannot be used for that because: \n"
      "\u2022 createdAt: This value was required, but isn't present\n";
  // Both ways of writing must refuse the record with the same words, so the body runs once for
  // insert and once for upsert.
  for (bool asUpsert : {false, true}) {
    try {
      // The error arises inside the callback but is caught out here, so this test also depends on
      // onWorker passing exceptions on to its caller.
      onWorker(db, [&](Connection& c) {
        if (asUpsert) {
          c.upsert(db.stockDeltas(), record);
        } else {
          c.insert(db.stockDeltas(), record);
        }
      });
      // Reached only if nothing was thrown. Without it, the checks in the catch block would
      // silently be skipped.
      ADD_FAILURE() << "the write was accepted";
    } catch (const InvalidRecordError& e) {
      EXPECT_EQ(e.message(), message);
      // what() puts the kind of error in front of the text that message() returns alone.
      EXPECT_EQ(std::string(e.what()), "InvalidRecordError: " + message);
    }
  }
  EXPECT_TRUE(all(db.stockDeltas()).empty());
  // The same record updates an existing row: only its present columns are written.
  insert(db.stockDeltas(), StockDeltasCompanion::insert("d1", "b0", "i0", "waste", -1.0,
                                                        DateTime::local(2024, 3, 5)));
  // The row starts out as b0, i0, waste, -1.0 and is found by its bound id. The record then
  // supplies six members: id, business, ingredient, movement type, quantity and transaction id.
  const std::int64_t changed = onWorker(
      db, [&](Connection& c) { return c.update(db.stockDeltas(), record, "\"id\" = ?", {"d1"}); });
  // One affected row shows that the condition matched; with zero, the checks below would be
  // looking at the row as it was inserted.
  EXPECT_EQ(changed, 1);
  // at(0) throws on an empty result and so fails the test, where an index would read out of
  // bounds.
  const StockDelta row = all(db.stockDeltas()).at(0);
  EXPECT_EQ(row.movementType, "sale");
  // Absent from the record, so the date from the insert has to survive while the movement type
  // goes from waste to sale.
  EXPECT_EQ(row.createdAt, DateTime::local(2024, 3, 5));
}

// Takes each table through a round trip: insert the few values it insists on, read the stored row
// and compare its JSON text. This covers the SQL defaults, the mapping of columns to row members,
// and the key order and number format of toJson together, so a mismatch can come from any of
// these. A nullable column that was not given reads back as a null, not as a missing key.
TEST_F(StockTablesTest, AnInsertWithOnlyTheRequiredValuesReadsBackTheDefaults) {
  const DateTime created = DateTime::local(2024, 3, 5, 14, 7, 9);
  // Computed instead of written out, because the epoch value of a local time depends on the time
  // zone of the machine that runs the test.
  const std::string ms = std::to_string(created.millisecondsSinceEpoch());
  struct Case {
    const char* what;
    std::function<std::string()> insertAndRead;
    // An owning string, since three of the expected texts are put together at run time around ms.
    std::string json;
  };
  // Raw literals keep the JSON quotes unescaped, and their pieces join without a separator. Each
  // entry has a table to itself in a fresh database, so at(0) is the row it has just inserted.
  const Case cases[] = {
      {"ingredients",
       [&] {
         // Six values are given and five come from defaults. active is stored as the integer 1 and
         // must read back as true; a REAL zero prints as 0.0, while the INTEGER dataVersion prints
         // as 0.
         insert(db.ingredients(), IngredientsCompanion{.id = "i1",
                                                       .businessId = "b1",
                                                       .name = "Flour",
                                                       .unit = "kg",
                                                       .baseUnit = "g",
                                                       .dimension = "mass"});
         return all(db.ingredients()).at(0).toJson().dump();
       },
       R"({"id":"i1","businessId":"b1","name":"Flour","unit":"kg","baseUnit":"g",)"
       R"("dimension":"mass","costPerUnit":0.0,"currentStock":0.0,"reorderPoint":0.0,)"
       R"("active":true,"dataVersion":0})"},
      {"recipes",
       [&] {
         // The default of yield_qty is 1.0, where the other REAL defaults in these tables are 0.0.
         insert(db.recipes(), RecipesCompanion{.id = "r1", .businessId = "b1", .productId = "p1"});
         return all(db.recipes()).at(0).toJson().dump();
       },
       R"({"id":"r1","businessId":"b1","productId":"p1","yieldQty":1.0,"dataVersion":0})"},
      {"recipe_items",
       [&] {
         // Neither a recipe nor a modifier is given. Both columns are nullable and the table has
         // no constraint linking them, so it accepts an item that belongs to neither.
         insert(db.recipeItems(),
                RecipeItemsCompanion{.id = "ri1", .businessId = "b1", .ingredientId = "i1"});
         return all(db.recipeItems()).at(0).toJson().dump();
       },
       R"({"id":"ri1","businessId":"b1","recipeId":null,"modifierId":null,)"
       R"("ingredientId":"i1","quantity":0.0,"unit":null,"wastePct":0.0,"dataVersion":0})"},
      {"stock_deltas",
       [&] {
         // The factory takes the six required values in column order, the creation time last. The
         // sync state is left to the SQL defaults, 'pending' with 0 attempts.
         insert(db.stockDeltas(),
                StockDeltasCompanion::insert("d1", "b1", "i1", "sale", -300.0, created));
         return all(db.stockDeltas()).at(0).toJson().dump();
       },
       R"({"id":"d1","businessId":"b1","ingredientId":"i1","movementType":"sale",)"
       R"("quantityBase":-300.0,"enteredQuantity":null,"enteredUnit":null,"reason":null,)"
       R"("notes":null,"userId":null,"transactionId":null,"createdAt":)" +
           ms +
           R"(,"syncStatus":"pending","syncAttempts":0,"lastSyncError":null,)"
           R"("lastAttemptAt":null})"},
      {"inventory_levels",
       [&] {
         // reorderPoint reads back as null here, whereas the column of the same name in
         // ingredients defaults to 0.0. Code that handles both tables can't treat the two alike.
         insert(db.inventoryLevels(), InventoryLevelsCompanion{.id = "l1",
                                                               .businessId = "-",
                                                               .locationId = "loc",
                                                               .itemType = "ingredient",
                                                               .itemId = "i1",
                                                               .quantityOnHand = 12.5});
         return all(db.inventoryLevels()).at(0).toJson().dump();
       },
       R"({"id":"l1","businessId":"-","locationId":"loc","locationName":null,)"
       R"("itemType":"ingredient","itemId":"i1","itemName":null,"unit":null,)"
       R"("quantityOnHand":12.5,"reorderPoint":null,"reorderQuantity":null,)"
       R"("minStockLevel":null,"maxStockLevel":null,"quantityReserved":null,)"
       R"("quantityAvailable":null,"quantityOnOrder":null,"lastCountedAt":null,)"
       R"("dataVersion":0})"},
      {"purchase_orders",
       [&] {
         // data_version is nullable without a default in this table, so an unset version is null
         // and not 0 as in inventory_levels. itemsJson is a string that contains [], not a JSON
         // array.
         insert(db.purchaseOrders(),
                PurchaseOrdersCompanion{.id = "po1", .businessId = "b1", .status = "sent"});
         return all(db.purchaseOrders()).at(0).toJson().dump();
       },
       R"({"id":"po1","businessId":"b1","poNumber":null,"status":"sent","orderDate":null,)"
       R"("expectedDate":null,"receivedAt":null,"notes":null,"supplierId":null,)"
       R"("supplierName":null,"locationId":null,"locationName":null,"reversedByName":null,)"
       R"("reversedAt":null,"reversalReason":null,"itemsJson":"[]","dataVersion":null})"},
      {"stock_takes",
       [&] {
         // The two flags are stored as the integer 0 and must read back as false, not as a number.
         insert(db.stockTakes(),
                StockTakesCompanion{.id = "st1", .businessId = "b1", .status = "in_progress"});
         return all(db.stockTakes()).at(0).toJson().dump();
       },
       R"({"id":"st1","businessId":"b1","locationId":null,"locationName":null,)"
       R"("status":"in_progress","scopeType":"location","blindCount":false,)"
       R"("freezeMovements":false,"completedAt":null,"startedByName":null,)"
       R"("approvedByName":null,"approvedAt":null,"reversedByName":null,"reversedAt":null,)"
       R"("reversalReason":null,"itemsJson":"[]","dataVersion":null})"},
      {"stock_transfers",
       [&] {
         // The status is shipped, yet shippedAt stays null: nothing in the write derives a time
         // from the status, so the caller has to set both.
         insert(db.stockTransfers(),
                StockTransfersCompanion{.id = "tr1", .businessId = "b1", .status = "shipped"});
         return all(db.stockTransfers()).at(0).toJson().dump();
       },
       R"({"id":"tr1","businessId":"b1","transferNumber":null,"status":"shipped",)"
       R"("shippedAt":null,"receivedAt":null,"notes":null,"fromLocationId":null,)"
       R"("fromLocationName":null,"toLocationId":null,"toLocationName":null,)"
       R"("reversedByName":null,"reversedAt":null,"reversalReason":null,"itemsJson":"[]",)"
       R"("dataVersion":null})"},
      {"stock_transfer_drafts",
       [&] {
         // Three values are enough. A new row starts with the sync status draft, whereas the
         // column of the same name in stock_deltas starts as pending.
         insert(db.stockTransferDrafts(),
                StockTransferDraftsCompanion::insert("dr1", "-", created));
         return all(db.stockTransferDrafts()).at(0).toJson().dump();
       },
       R"({"id":"dr1","businessId":"-","fromLocationId":null,"toLocationId":null,)"
       R"("toLocationName":null,"notes":null,"itemsJson":"[]","syncStatus":"draft",)"
       R"("serverTransferId":null,"attempts":0,"lastError":null,"lastAttemptAt":null,)"
       R"("createdAt":)" +
           ms + "}"},
      {"pending_stock_ops",
       [&] {
         // The payload is itself JSON but is kept as text, so its quotes come back escaped inside
         // the outer document instead of forming a nested object.
         insert(db.pendingStockOps(), PendingStockOpsCompanion::insert("o1", "o1", "count_line",
                                                                       R"({"id":"l1"})", created));
         return all(db.pendingStockOps()).at(0).toJson().dump();
       },
       R"({"id":"o1","clientUuid":"o1","opType":"count_line","documentId":null,)"
       R"("baseDataVersion":null,"userId":null,"payload":"{\"id\":\"l1\"}","status":"pending",)"
       R"("conflictToken":null,"conflictServerPayload":null,"attempts":0,"lastError":null,)"
       R"("lastAttemptAt":null,"createdAt":)" +
           ms + "}"},
  };
  for (const Case& c : cases) {
    // A mismatch lets the loop go on, but an exception from an insert or from at(0) ends the test
    // and leaves the later tables unchecked.
    EXPECT_EQ(c.insertAndRead(), c.json) << c.what;
  }
}

}  // namespace
}  // namespace morvane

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

namespace morvane {
namespace {

using testing::onWorker;
using Failures = std::vector<std::pair<std::string, std::string>>;

const std::string kRequired(IntegrityReport::kRequired);
const std::string kNotNullable(IntegrityReport::kNotNullable);

using testing::HasCopyWith;
using testing::HasInsert;
using testing::HasToCompanion;

static_assert(HasInsert<StockDeltasCompanion> && HasInsert<StockTransferDraftsCompanion> &&
              HasInsert<PendingStockOpsCompanion>);
static_assert(!HasInsert<IngredientsCompanion> && !HasInsert<RecipesCompanion> &&
              !HasInsert<RecipeItemsCompanion> && !HasInsert<InventoryLevelsCompanion> &&
              !HasInsert<PurchaseOrdersCompanion> && !HasInsert<StockTakesCompanion> &&
              !HasInsert<StockTransfersCompanion>);
static_assert(HasCopyWith<IngredientsCompanion> && !HasCopyWith<Ingredient> &&
              !HasCopyWith<StockDeltasCompanion> && !HasCopyWith<PendingStockOpsCompanion>);
static_assert(!HasToCompanion<Ingredient> && !HasToCompanion<StockDelta> &&
              !HasToCompanion<PendingStockOp>);

class StockTablesTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
  testing::ScratchDatabase db{dir.file("scratch.sqlite")};

  template <typename Table>
  std::vector<typename Table::Row> all(const Table& table) {
    return onWorker(db, [&table](Connection& c) { return c.selectRows(table, {}, {}, "\"id\""); });
  }
  template <typename Table, typename Record>
  void insert(const Table& table, const Record& record) {
    onWorker(db, [&](Connection& c) { c.insert(table, record); });
  }
  void exec(const std::string& sql) {
    onWorker(db, [&sql](Connection& c) { c.execute(sql); });
  }
};

TEST_F(StockTablesTest, DeclaresEveryTableExactly) {
  struct Case {
    const TableDescriptor* table;
    std::string statement;
  };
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
    EXPECT_EQ(c.table->createTableStatement(), c.statement) << c.table->entityName();
  }
  // The one column a later schema version adds to an existing table.
  EXPECT_EQ(db.stockDeltas().addColumnStatement("last_attempt_at"),
            "ALTER TABLE \"stock_deltas\" ADD COLUMN \"last_attempt_at\" INTEGER NULL;");
}

TEST_F(StockTablesTest, NamesKeysAndSchemaPositions) {
  struct Case {
    const TableDescriptor* table;
    const char* sqlName;
    const char* descriptor;
    const char* row;
    const char* companion;
    const char* member;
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
    EXPECT_EQ(c.table->aliasedName(), c.sqlName);
    EXPECT_EQ(spec.descriptorClass, c.descriptor);
    EXPECT_EQ(spec.rowClass, c.row);
    EXPECT_EQ(spec.companionClass, c.companion);
    EXPECT_EQ(spec.databaseMember, c.member);
    EXPECT_EQ(spec.schemaPosition, c.position) << c.sqlName;
    EXPECT_EQ(spec.rules, RecordRules::area) << c.sqlName;
    EXPECT_TRUE(spec.aliasable) << c.sqlName;
    ASSERT_EQ(c.table->primaryKey().size(), 1u);
    EXPECT_EQ(c.table->primaryKey()[0]->name(), "id");
  }
  // The upsert's alias names its columns, not the table.
  const auto excluded = db.pendingStockOps().createAlias("excluded");
  EXPECT_EQ(excluded->entityName(), "pending_stock_ops");
  EXPECT_EQ(excluded->payload().tableName(), "excluded");
  EXPECT_FALSE(*excluded == db.pendingStockOps());
}

TEST_F(StockTablesTest, ValidationNamesEachFailingFieldInColumnOrder) {
  const DateTime now = DateTime::local(2024, 3, 5, 14, 7, 9);
  struct Case {
    const char* what;
    std::function<IntegrityReport()> check;
    Failures failures;
  };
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
         return db.pendingStockOps().validateIntegrity(
             PendingStockOpsCompanion::insert("o1", "o1", "waste_entry", "{}", now,
                                              {.documentId = std::nullopt}),
             true);
       },
       {}},
      {"present null in columns with a default is refused on insert",
       [&] {
         PendingStockOpsCompanion record =
             PendingStockOpsCompanion::insert("o1", "o1", "waste_entry", "{}", now);
         record.status = std::nullopt;
         record.attempts = std::nullopt;
         return db.pendingStockOps().validateIntegrity(record, true);
       },
       {{"status", kNotNullable}, {"attempts", kNotNullable}}},
      {"and on update",
       [&] {
         return db.stockTakes().validateIntegrity(
             StockTakesCompanion{.blindCount = std::nullopt, .itemsJson = std::nullopt});
       },
       {{"blindCount", kNotNullable}, {"itemsJson", kNotNullable}}},
      {"a line patch writes items_json alone",
       [&] {
         return db.purchaseOrders().validateIntegrity(PurchaseOrdersCompanion{.itemsJson = "[]"});
       },
       {}},
      {"null and absent mixed: one failure per column, in column order",
       [&] {
         return db.stockTransferDrafts().validateIntegrity(
             StockTransferDraftsCompanion{
                 .id = "t1", .businessId = std::nullopt, .syncStatus = std::nullopt},
             true);
       },
       {{"businessId", kNotNullable}, {"syncStatus", kNotNullable}, {"createdAt", kRequired}}},
      {"a row record carries every non-null column",
       [&] {
         return db.recipes().validateIntegrity(Recipe{"r1", "b1", "p1", 1.0, 0}, true);
       },
       {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.check().failures(), c.failures) << c.what;
  }
}

TEST_F(StockTablesTest, ARefusedWriteNamesTheErrorKindAndWritesNothing) {
  const StockDeltasCompanion record{.id = "d1",
                                    .businessId = "b1",
                                    .ingredientId = "i1",
                                    .movementType = "sale",
                                    .quantityBase = -300.0,
                                    .transactionId = "t1"};
  const std::string message =
      "Sorry, StockDeltasCompanion(id: Value(d1), businessId: Value(b1), ingredientId: Value(i1), "
      "movementType: Value(sale), quantityBase: Value(-300.0), enteredQuantity: Value.absent(), "
      "enteredUnit: Value.absent(), reason: Value.absent(), notes: Value.absent(), userId: "
      "Value.absent(), transactionId: Value(t1), createdAt: Value.absent(), syncStatus: "
      "Value.absent(), syncAttempts: Value.absent(), lastSyncError: Value.absent(), "
      "lastAttemptAt: Value.absent(), rowid: Value.absent()) cannot be used for that because: \n"
      "\u2022 createdAt: This value was required, but isn't present\n";
  for (bool asUpsert : {false, true}) {
    try {
      onWorker(db, [&](Connection& c) {
        if (asUpsert) {
          c.upsert(db.stockDeltas(), record);
        } else {
          c.insert(db.stockDeltas(), record);
        }
      });
      ADD_FAILURE() << "the write was accepted";
    } catch (const InvalidRecordError& e) {
      EXPECT_EQ(e.message(), message);
      EXPECT_EQ(std::string(e.what()), "InvalidRecordError: " + message);
    }
  }
  EXPECT_TRUE(all(db.stockDeltas()).empty());
  // The same record updates an existing row: only its present columns are written.
  insert(db.stockDeltas(), StockDeltasCompanion::insert("d1", "b0", "i0", "waste", -1.0,
                                                        DateTime::local(2024, 3, 5)));
  const std::int64_t changed = onWorker(
      db, [&](Connection& c) { return c.update(db.stockDeltas(), record, "\"id\" = ?", {"d1"}); });
  EXPECT_EQ(changed, 1);
  const StockDelta row = all(db.stockDeltas()).at(0);
  EXPECT_EQ(row.movementType, "sale");
  EXPECT_EQ(row.createdAt, DateTime::local(2024, 3, 5));
}

TEST_F(StockTablesTest, AnInsertWithOnlyTheRequiredValuesReadsBackTheDefaults) {
  const DateTime created = DateTime::local(2024, 3, 5, 14, 7, 9);
  const std::string ms = std::to_string(created.millisecondsSinceEpoch());
  struct Case {
    const char* what;
    std::function<std::string()> insertAndRead;
    std::string json;
  };
  const Case cases[] = {
      {"ingredients",
       [&] {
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
         insert(db.recipes(), RecipesCompanion{.id = "r1", .businessId = "b1", .productId = "p1"});
         return all(db.recipes()).at(0).toJson().dump();
       },
       R"({"id":"r1","businessId":"b1","productId":"p1","yieldQty":1.0,"dataVersion":0})"},
      {"recipe_items",
       [&] {
         insert(db.recipeItems(),
                RecipeItemsCompanion{.id = "ri1", .businessId = "b1", .ingredientId = "i1"});
         return all(db.recipeItems()).at(0).toJson().dump();
       },
       R"({"id":"ri1","businessId":"b1","recipeId":null,"modifierId":null,)"
       R"("ingredientId":"i1","quantity":0.0,"unit":null,"wastePct":0.0,"dataVersion":0})"},
      {"stock_deltas",
       [&] {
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
    EXPECT_EQ(c.insertAndRead(), c.json) << c.what;
  }
}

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
  const Case cases[] = {
      {DateTime::local(2024, 3, 5, 14, 7, 9), "2024-03-05 14:07:09.000"},
      {DateTime::local(2024, 3, 5, 14, 7, 9, 750), "2024-03-05 14:07:09.750"},
      {DateTime::local(2024, 3, 5, 14, 7, 9, 750, 250), "2024-03-05 14:07:09.750250"},
      {DateTime::utc(2024, 3, 5, 14, 7, 9), "2024-03-05 14:07:09.000Z"},
      {DateTime::utc(2024, 3, 5, 14, 7, 9, 1, 2), "2024-03-05 14:07:09.001002Z"},
  };
  for (const Case& c : cases) {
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
  EXPECT_EQ(StockTakesCompanion{}.toString().substr(StockTakesCompanion{}.toString().size() - 24),
            ", rowid: Value.absent())");
}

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
  EXPECT_TRUE(row.lastAttemptAt->isAtSameMomentAs(utc));
  EXPECT_FALSE(row.lastAttemptAt->isUtc());
  EXPECT_NE(*row.lastAttemptAt, utc);  // same instant, other kind: not equal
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

TEST_F(StockTablesTest, StoredValuesAreReadByTheColumnsKind) {
  exec(
      "INSERT INTO stock_takes (id, business_id, status, blind_count, freeze_movements, "
      "data_version, completed_at) VALUES (7, 'b1', 'in_progress', 1, 0, 3.9, '1700000000')");
  const StockTake take = all(db.stockTakes()).at(0);
  EXPECT_EQ(take.id, "7");             // a stored number reads as its decimal text
  EXPECT_EQ(take.dataVersion, 3);      // a stored real is truncated toward zero
  EXPECT_TRUE(take.blindCount);        // 1 is true
  EXPECT_FALSE(take.freezeMovements);  // 0 is false
  EXPECT_EQ(take.completedAt, DateTime::fromMillisecondsSinceEpoch(1'700'000'000'000));

  // The bool check refuses anything but 0 and 1.
  EXPECT_THROW(exec("UPDATE stock_takes SET blind_count = 2"), SqlException);

  exec(
      "INSERT INTO inventory_levels (id, business_id, location_id, item_type, item_id, "
      "quantity_on_hand, data_version) VALUES ('l1', '-', 'loc', 'product', 'p1', 4, 12)");
  const InventoryLevel level = all(db.inventoryLevels()).at(0);
  EXPECT_EQ(level.quantityOnHand, 4.0);  // a stored integer widens to a real
  EXPECT_EQ(level.dataVersion, 12);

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
    exec("DELETE FROM inventory_levels");
    exec(
        "INSERT INTO inventory_levels (id, business_id, location_id, item_type, item_id, "
        "quantity_on_hand) VALUES ('l1', '-', 'loc', 'product', 'p1', 4)");
    exec(b.update);
    try {
      all(db.inventoryLevels());
      ADD_FAILURE() << b.update << " was read";
    } catch (const RowMappingError& e) {
      EXPECT_NE(std::string(e.what()).find(b.column), std::string::npos) << e.what();
    }
  }
}

TEST_F(StockTablesTest, MappingReadsItsOwnKeysAndFailsOnAMissingRequiredValue) {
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
  const RecipeItem item = db.recipeItems().map(line);
  EXPECT_EQ(item.recipeId, std::nullopt);
  EXPECT_EQ(item.modifierId, std::nullopt);
  EXPECT_EQ(item.quantity, 1.5);

  EXPECT_THROW(db.recipes().map(joined), RowMappingError);  // business_id missing unprefixed
  EXPECT_THROW(
      db.recipes().map(row({"id", "business_id", "product_id", "yield_qty", "data_version"},
                           {"r1", "b1", SqlValue(), 1.0, 0})),
      RowMappingError);
}

TEST_F(StockTablesTest, AbsentAndPresentNullWriteDifferently) {
  const DateTime created = DateTime::local(2024, 3, 5, 9);
  const auto absent = PendingStockOpsCompanion::insert("o1", "o1", "waste_entry", "{}", created);
  const auto nulls = PendingStockOpsCompanion::insert(
      "o1", "o1", "waste_entry", "{}", created,
      {.documentId = std::nullopt, .baseDataVersion = std::nullopt, .userId = std::nullopt});
  EXPECT_NE(absent, nulls);
  const ColumnMap absentColumns = {{"id", "o1"},
                                   {"client_uuid", "o1"},
                                   {"op_type", "waste_entry"},
                                   {"payload", "{}"},
                                   {"created_at", created}};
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
  EXPECT_EQ(all(db.pendingStockOps()).at(0), row);

  // On update an absent member keeps the stored value and a present null clears it.
  onWorker(db, [this](Connection& c) {
    c.update(db.pendingStockOps(),
             PendingStockOpsCompanion{.conflictToken = std::nullopt, .attempts = 0}, "\"id\" = ?",
             {"o2"});
  });
  const PendingStockOp updated = all(db.pendingStockOps()).at(0);
  EXPECT_EQ(updated.conflictToken, std::nullopt);
  EXPECT_EQ(updated.documentId, "st1");
  EXPECT_EQ(updated.status, "conflict");
}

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
  EXPECT_EQ(delta.hashCode(), plain.hashCode());
  EXPECT_FALSE(delta.notes.present());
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
  EXPECT_TRUE(draft.fromLocationId.isNull());
  EXPECT_FALSE(draft.syncStatus.present());
  EXPECT_FALSE(draft.serverTransferId.present());
  EXPECT_FALSE(draft.attempts.present());
  insert(db.stockTransferDrafts(), draft);
  const StockTransferDraft stored = all(db.stockTransferDrafts()).at(0);
  EXPECT_EQ(stored, (StockTransferDraft{"dr1", "b1", std::nullopt, "loc2", "",
                                        "Scanned in from this tablet",
                                        R"([{"product_id":"p1","quantity_sent":2}])", "draft",
                                        std::nullopt, 0, std::nullopt, std::nullopt, created}));
  EXPECT_EQ(stored.hashCode(), (StockTransferDraft{stored}).hashCode());

  const auto op = PendingStockOpsCompanion::insert(
      "o1", "o1", "receipt_line", R"({"id":"l1","quantity_received":2})", created,
      {.documentId = "po1", .baseDataVersion = 4, .userId = std::nullopt});
  EXPECT_EQ(op.baseDataVersion.value(), 4);
  EXPECT_TRUE(op.userId.isNull());
  EXPECT_FALSE(op.status.present());
  EXPECT_FALSE(op.conflictToken.present());
  EXPECT_FALSE(op.attempts.present());
}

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
  IngredientsCompanion expected = server;
  expected.currentStock = 12000.0;
  EXPECT_EQ(withStock, expected);
  EXPECT_EQ(withStock.copyWith({.currentStock = ColumnValue<double>::absent()}), server);
  EXPECT_EQ(server.copyWith({}), server);

  // The pull's use: insert with the server's stock, update without it.
  const auto pull = [this](const IngredientsCompanion& record, double serverStock) {
    onWorker(db, [&](Connection& c) {
      c.upsert(db.ingredients(), record.copyWith({.currentStock = serverStock}), record);
    });
  };
  pull(server, 12000.0);
  EXPECT_EQ(all(db.ingredients()).at(0).currentStock, 12000.0);
  pull(server.copyWith({.name = "Bread flour", .dataVersion = std::int64_t{3}}), 1.0);
  const Ingredient row = all(db.ingredients()).at(0);
  EXPECT_EQ(row.currentStock, 12000.0);
  EXPECT_EQ(row.name, "Bread flour");
  EXPECT_EQ(row.dataVersion, 3);
}

TEST_F(StockTablesTest, RowsAreEqualByEveryFieldAndDateTimesByInstantAndKind) {
  const DateTime local = DateTime::local(2024, 3, 5, 9);
  const StockTransferDraft a{"dr1",   "b1",         "loc1", "loc2",       "Bar",        "n",  "[]",
                             "draft", std::nullopt, 0,      std::nullopt, std::nullopt, local};
  StockTransferDraft b = a;
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hashCode(), b.hashCode());
  b.createdAt = local.toUtc();
  EXPECT_NE(a, b);
  b = a;
  b.lastError = "";
  EXPECT_NE(a, b);  // an empty text is not null
  std::unordered_set<StockTransferDraft> set{a, StockTransferDraft{a}, b};
  EXPECT_EQ(set.size(), 2u);
}

}  // namespace
}  // namespace morvane

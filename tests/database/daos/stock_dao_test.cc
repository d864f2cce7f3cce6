// The stock documents store: server rows in, line edits, the hold test, transfer drafts, watched
// lists, and the stock outbox (merge, select-and-mark, verdicts, conflict review).
#include "app/database/daos/stock_dao.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/core/log.h"
#include "app/database/app_database.h"
#include "app/database/master_record.h"
#include "tests/database/database_test_support.h"
#include "tests/support/fake_clock.h"

namespace morvane {
namespace {

using Json = nlohmann::ordered_json;
using std::chrono::seconds;
using testing::onWorker;

// Checks the stock store on a real database in a temporary directory, with a clock moved by hand
// that sets creation times and retry delays. Server rows are written into local mirror tables, and
// local work changes a mirror line and queues an operation. An operation goes from pending to
// syncing when a push takes it; a verdict then deletes it, returns it to pending or failed, or
// parks it as a conflict for review. Verdicts need the syncing state and the review calls need a
// conflict, so the tests either walk that path or plant a row directly in the state they want.
Json parsed(const char* text) { return Json::parse(text); }

// The order of the members matters: the database is built from the directory and the clock, and
// the store reference comes from the database. Destruction runs in reverse, so the database closes
// before its directory goes.
class StockDaoTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
  testing::FakeClock clock;
  AppDatabase db{std::make_shared<FixedDocumentsDir>(dir.path()), clock};
  StockDao& dao = db.stockDao();

  // Drives the task to its end and returns its result, so each store call in a test has finished
  // before the next line runs.
  template <typename T>
  T run(Task<T> task) {
    return runUntilDone(std::move(task));
  }
  void exec(const std::string& sql, const SqlArgs& args = {}) {
    onWorker(db, [&](Connection& c) { c.execute(sql, args); });
  }
  // Gives the first column of the first row as text. A missing row and an SQL null both come back
  // as "NULL", so a test cannot tell the two apart through this helper.
  std::string text(const std::string& sql, const SqlArgs& args = {}) {
    return onWorker(db, [&](Connection& c) {
      auto row = c.selectFirst(sql, args);
      if (!row || row->at(0).isNull()) return std::string("NULL");
      const SqlValue& v = row->at(0);
      if (v.kind() == SqlValue::Kind::text) return v.text();
      if (v.kind() == SqlValue::Kind::integer) return std::to_string(v.integer());
      return v.debugText();
    });
  }
  // The table name is pasted into the statement, since SQL parameters can stand for values but not
  // for names.
  std::int64_t count(const std::string& table) {
    return std::stoll(text("SELECT count(*) FROM \"" + table + "\""));
  }
  DateTime now() const { return DateTime::fromTimePoint(clock.now()); }
  // A full round trip through the worker: every watched query re-run that earlier writes
  // started has delivered by the time it returns.
  void settle() {
    onWorker(db, [](Connection&) {});
  }

  // These three dereference without a check, so the id must exist. Tests that expect no row ask
  // the store directly.
  PurchaseOrder order(const std::string& id) { return *run(dao.purchaseOrder(id)); }
  StockTake take(const std::string& id) { return *run(dao.stockTake(id)); }
  PendingStockOp op(const std::string& id) { return *run(dao.getStockOp(id)); }
  std::vector<PendingStockOp> ops() {
    return onWorker(db, [this](Connection& c) {
      // Operations queued without moving the clock share a creation time; rowid then keeps them in
      // insertion order.
      return c.selectRows(db.pendingStockOps(), {}, {}, "\"created_at\", rowid");
    });
  }

  // The items go in as a JSON string and not as a list. The store keeps such text as it is, which
  // lets a test plant lines that are not valid JSON.
  void addOrder(const char* id, const char* items, std::int64_t version = 3) {
    Json row = {{"id", id}, {"status", "sent"}, {"items", items}, {"data_version", version}};
    run(dao.upsertPurchaseOrder(row));
  }
  void addTake(const char* id, const char* items, std::int64_t version = 4) {
    Json row = {{"id", id}, {"status", "in_progress"}, {"items", items}, {"data_version", version}};
    run(dao.upsertStockTake(row));
  }
  void addTransfer(const char* id, const char* items) {
    // Version 5 here, 3 for orders and 4 for takes by default: distinct numbers show which
    // document a queued operation took its base version from.
    Json row = {{"id", id}, {"status", "shipped"}, {"items", items}, {"data_version", 5}};
    run(dao.upsertStockTransfer(row));
  }
  // An operation queued directly, in the given state.
  std::string addOp(const std::string& id, const std::string& type, const std::string& document,
                    const std::string& status, int attempts = 0,
                    std::optional<DateTime> lastAttempt = std::nullopt,
                    const std::string& payload = R"({"id":"L1","quantity_received":1.0})") {
    onWorker(db, [&](Connection& c) {
      // The insert creates a fresh operation with base version 1 and the id as its client id; the
      // update then forces the wanted state, skipping the steps that normally lead there.
      c.insert(db.pendingStockOps(),
               PendingStockOpsCompanion::insert(id, id, type, payload, now(),
                                                {.documentId = document, .baseDataVersion = 1}));
      c.update(db.pendingStockOps(),
               PendingStockOpsCompanion{
                   .status = status, .attempts = attempts, .lastAttemptAt = lastAttempt},
               "\"id\" = ?", {id});
    });
    return id;
  }
  StockOpRequest receipt(const std::string& newId, const std::string& document,
                         const std::string& line, double quantity) {
    StockOpRequest request{newId, StockOpType::kReceiptLine, document, 3, "u1"};
    // The JSON type keeps keys in insertion order, so payloads can be compared as exact text: the
    // id first, then the quantity.
    request.payload["id"] = line;
    request.payload["quantity_received"] = quantity;
    return request;
  }
};

// --- Server rows in ------------------------------------------------------------------------------

TEST_F(StockDaoTest, PurchaseOrdersMapEveryColumnFromTheServerRow) {
  run(dao.upsertPurchaseOrder(parsed(R"({
      "id": 17, "business_id": "b1", "po_number": "PO-9", "status": "sent",
      "order_date": "2025-03-01", "expected_date": "next week",
      "received_at": "2025-03-02T10:00:00Z", "notes": "n",
      "supplier": {"id": 5, "name": "Acme"}, "location": {"id": "l1", "name": null},
      "reversed_by_name": "r", "reversed_at": "2025-03-03T10:00:00", "reversal_reason": "why",
      "items": [{"id": 1, "quantity_received": 2}], "data_version": 7})")));
  // The numeric id 17 is stored as text and found under "17"; the supplier's 5 becomes "5" in the
  // same way.
  const PurchaseOrder po = order("17");
  EXPECT_EQ(po.businessId, "b1");
  EXPECT_EQ(po.poNumber, "PO-9");
  // The expected date is kept as free text, unlike the time stamps, which must parse.
  EXPECT_EQ(po.expectedDate, "next week");
  // The trailing Z makes this time UTC. The reversal time below has no zone and is read as local
  // time.
  EXPECT_EQ(po.receivedAt->unixSeconds(), DateTime::utc(2025, 3, 2, 10).unixSeconds());
  EXPECT_EQ(po.supplierId, "5");
  EXPECT_EQ(po.supplierName, "Acme");
  EXPECT_EQ(po.locationId, "l1");
  EXPECT_EQ(po.locationName, std::nullopt);
  EXPECT_EQ(po.reversedAt->unixSeconds(), DateTime::local(2025, 3, 3, 10).unixSeconds());
  // The list is written out again in compact form, without the spaces of the server's text.
  EXPECT_EQ(po.itemsJson, R"([{"id":1,"quantity_received":2}])");
  EXPECT_EQ(po.dataVersion, 7);

  // Pulled again with most keys missing: every column is overwritten.
  run(dao.upsertPurchaseOrder(parsed(R"({"id": "17", "status": "partial", "supplier": "Acme"})")));
  const PurchaseOrder bare = order("17");
  // A missing business id is stored as a dash, while the other missing texts become null.
  EXPECT_EQ(bare.businessId, "-");
  EXPECT_EQ(bare.poNumber, std::nullopt);
  EXPECT_EQ(bare.supplierId, std::nullopt);  // not an object
  EXPECT_EQ(bare.supplierName, std::nullopt);
  EXPECT_EQ(bare.itemsJson, "[]");
  EXPECT_EQ(bare.dataVersion, 0);
}

TEST_F(StockDaoTest, ItemsAndVersionsFollowEachDocumentsRules) {
  struct Case {
    const char* items;  // JSON of the "items" member; nullptr leaves it out
    const char* stored;
  };
  // A missing, null or empty value gives an empty list. Other strings are stored untouched, even
  // when they are not JSON, and a real list is written out as text.
  const Case cases[] = {
      {nullptr, "[]"},
      {"null", "[]"},
      {R"("")", "[]"},
      {R"("[1,2]")", "[1,2]"},
      {R"("not json")", "not json"},
      {R"([{"id":"a"}])", R"([{"id":"a"}])"},
  };
  for (const Case& item : cases) {
    Json row = {{"id", "d"}, {"status", "s"}};
    // A null pointer leaves the key out altogether, which is a different input from the JSON null
    // of the second case.
    if (item.items) row["items"] = Json::parse(item.items);
    // The same id goes into all three tables, as each kind of document has its own.
    run(dao.upsertPurchaseOrder(row));
    run(dao.upsertStockTake(row));
    run(dao.upsertStockTransfer(row));
    EXPECT_EQ(order("d").itemsJson, item.stored) << item.stored;
    EXPECT_EQ(take("d").itemsJson, item.stored) << item.stored;
    EXPECT_EQ(run(dao.stockTransfer("d"))->itemsJson, item.stored) << item.stored;
  }
  // Without "data_version": 0 for an order, null for a take and a transfer, also over a version.
  run(dao.upsertStockTake(parsed(R"({"id": "t", "status": "s", "data_version": "8"})")));
  // A version sent as text is read as a number.
  EXPECT_EQ(take("t").dataVersion, 8);
  run(dao.upsertStockTake(parsed(R"({"id": "t", "status": "s"})")));
  // The second row has no version and the stored 8 is cleared, not kept.
  EXPECT_EQ(take("t").dataVersion, std::nullopt);
  EXPECT_EQ(take("t").scopeType, "location");
  EXPECT_EQ(run(dao.stockTransfer("d"))->dataVersion, std::nullopt);
  EXPECT_EQ(order("d").dataVersion, 0);
}

TEST_F(StockDaoTest, StockTakeFlagsReadLenientlyAndRefuseOtherWords) {
  struct Case {
    Json value;
    bool stored;
  };
  // Words are read in any letter case and numbers as 0 or 1; null and empty text count as false.
  const Case cases[] = {{"Yes", true}, {"T", true}, {1, true},        {0, false},
                        {"no", false}, {"", false}, {nullptr, false}, {true, true}};
  for (const Case& flag : cases) {
    Json row = {{"id", "t"}, {"status", "in_progress"}, {"blind_count", flag.value}};
    // Each case overwrites the same take, so the flag read back is the one just written.
    run(dao.upsertStockTake(row));
    EXPECT_EQ(take("t").blindCount, flag.stored) << flag.value.dump();
  }
  EXPECT_THROW(run(dao.upsertStockTake(
                   parsed(R"({"id": "u", "status": "in_progress", "blind_count": "maybe"})"))),
               MasterRecordFormatException);
  // The refused row left no trace; an unknown word is an error and not a quiet false.
  EXPECT_EQ(run(dao.stockTake("u")), std::nullopt);
}

TEST_F(StockDaoTest, MalformedServerRowsWriteNothing) {
  struct Case {
    const char* table;
    const char* row;
  };
  // One fault per row: no id, a time that does not parse, no status, a number for a time, no
  // location, and a quantity that is not a number. The row is otherwise complete enough that the
  // named fault is what makes it fail.
  const Case cases[] = {
      {"purchase_orders", R"({"status": "sent"})"},
      {"purchase_orders", R"({"id": "x", "status": "sent", "received_at": "yesterday"})"},
      {"stock_takes", R"({"id": "x"})"},
      {"stock_transfers", R"({"id": "x", "status": "s", "shipped_at": 5})"},
      {"inventory_levels", R"({"id": "x", "item_type": "product", "item_id": "p"})"},
      {"inventory_levels",
       R"({"id": "x", "location_id": "l", "item_type": "product", "item_id": "p",
           "quantity_on_hand": "lots"})"},
  };
  for (const Case& bad : cases) {
    EXPECT_THROW(run(dao.upsertPulledStockRow(bad.table, parsed(bad.row))),
                 MasterRecordFormatException)
        << bad.row;
    // A table that is still empty shows that the row was refused as a whole.
    EXPECT_EQ(count(bad.table), 0) << bad.row;
  }
}

TEST_F(StockDaoTest, InventoryLevelsAreStoredAsPulled) {
  run(dao.upsertInventoryLevel(parsed(R"({
      "id": 1, "location_id": 2, "item_type": "product", "item_id": "p", "item_name": "Tea",
      "quantity_on_hand": "12.5", "quantity_reserved": 2, "last_counted_at": "2025-01-01T00:00:00Z",
      "data_version": 3.9})")));
  auto levels = onWorker(db, [this](Connection& c) { return c.selectRows(db.inventoryLevels()); });
  ASSERT_EQ(levels.size(), 1u);
  EXPECT_EQ(levels[0].businessId, "-");
  EXPECT_EQ(levels[0].locationId, "2");
  // The quantity arrives as text and is stored as a number.
  EXPECT_EQ(levels[0].quantityOnHand, 12.5);
  EXPECT_EQ(levels[0].quantityReserved, 2.0);
  // The available quantity is not worked out from 12.5 on hand and 2 reserved; if the server
  // leaves it out, it stays null.
  EXPECT_EQ(levels[0].quantityAvailable, std::nullopt);
  // A fractional version is cut off, not rounded: 3.9 becomes 3.
  EXPECT_EQ(levels[0].dataVersion, 3);

  // The id is text this time but names the same row as the number 1 before, so the row is
  // overwritten. Missing quantities on hand and versions turn into 0.
  run(dao.upsertInventoryLevel(
      parsed(R"({"id": "1", "location_id": "2", "item_type": "product", "item_id": "p"})")));
  levels = onWorker(db, [this](Connection& c) { return c.selectRows(db.inventoryLevels()); });
  EXPECT_EQ(levels[0].itemName, std::nullopt);
  EXPECT_EQ(levels[0].quantityOnHand, 0.0);
  EXPECT_EQ(levels[0].dataVersion, 0);
}

TEST_F(StockDaoTest, DocumentRendersGoToTheirTableAndOtherNamesAreRefused) {
  run(dao.applyDocumentRender("purchase_orders", parsed(R"({"id": "a", "status": "s"})")));
  run(dao.applyDocumentRender("stock_transfers", parsed(R"({"id": "b", "status": "s"})")));
  run(dao.applyDocumentRender("stock_takes", parsed(R"({"id": "c", "status": "s"})")));
  EXPECT_TRUE(run(dao.purchaseOrder("a")));
  EXPECT_TRUE(run(dao.stockTransfer("b")));
  EXPECT_TRUE(run(dao.stockTake("c")));
  // Caught by hand because the text of the error is checked as well as its type: it names the
  // refused table.
  try {
    run(dao.applyDocumentRender("inventory_levels", parsed(R"({"id": "d"})")));
    FAIL() << "no error";
  } catch (const UnsupportedOperationError& error) {
    EXPECT_STREQ(error.what(), "applyDocumentRender: no handler for inventory_levels");
  }
}

// --- The hold test and the pull ------------------------------------------------------------------

TEST_F(StockDaoTest, UnsettledOperationsHoldTheirDocumentAndConflictsDoNot) {
  struct Case {
    const char* status;
    bool holds;
  };
  const Case cases[] = {
      {"pending", true}, {"syncing", true}, {"failed", true}, {"conflict", false}};
  // Each round clears the outbox, so exactly one state is tested for the document.
  for (const Case& state : cases) {
    exec("DELETE FROM \"pending_stock_ops\"");
    addOp("o1", StockOpType::kReceiptLine, "po", state.status);
    // A pending operation on another document is present in every round; a hold test that ignored
    // the document would answer true for the conflict case too.
    addOp("o2", StockOpType::kReceiptLine, "other", "pending");
    EXPECT_EQ(run(dao.hasBlockingStockOp("po")), state.holds) << state.status;

    // The direct upsert does not ask the outbox, so the order is written even while it is held.
    // Only the pull below respects the hold.
    addOrder("po", "[]");
    const bool written = run(dao.upsertPulledStockRow(
        "purchase_orders", parsed(R"({"id": "po", "status": "pulled", "items": []})")));
    // The result tells the caller whether the row was written. A held order keeps "sent", so local
    // work that is not yet settled is not overwritten by a pull.
    EXPECT_EQ(written, !state.holds) << state.status;
    EXPECT_EQ(order("po").status, state.holds ? "sent" : "pulled") << state.status;
  }
  EXPECT_FALSE(run(dao.hasBlockingStockOp("nothing")));
  // Levels are written whatever the outbox holds.
  addOp("o3", StockOpType::kReceiptLine, "lvl", "pending");
  // The pending operation carries the level's own id as its document, and the level is written all
  // the same.
  EXPECT_TRUE(run(dao.upsertPulledStockRow(
      "inventory_levels",
      parsed(R"({"id": "lvl", "location_id": "l", "item_type": "product", "item_id": "p"})"))));
  EXPECT_THROW(run(dao.upsertPulledStockRow("products", parsed(R"({"id": "p"})"))),
               UnsupportedOperationError);
}

TEST_F(StockDaoTest, LastSyncedAtIsTheLatestOfTheFourStockTables) {
  EXPECT_EQ(run(dao.getStockLastSyncedAt()), std::nullopt);
  // Neither row counts: the stock table has no time yet, and products is not one of the stock
  // tables although its time is the latest of all.
  exec(
      "INSERT INTO \"sync_meta\" (\"sync_table_name\", \"last_synced_at\") VALUES "
      "('stock_takes', NULL), ('products', 1900000000)");
  EXPECT_EQ(run(dao.getStockLastSyncedAt()), std::nullopt);
  exec(
      "INSERT INTO \"sync_meta\" (\"sync_table_name\", \"last_synced_at\") VALUES "
      "('inventory_levels', 1700000000), ('stock_transfers', 1700000500)");
  const auto latest = run(dao.getStockLastSyncedAt());
  ASSERT_TRUE(latest);
  // The later of 1700000000 and 1700000500; the null of stock_takes does not get in the way.
  EXPECT_EQ(latest->unixSeconds(), 1700000500);
  EXPECT_FALSE(latest->isUtc());
}

// --- Line edits ----------------------------------------------------------------------------------

TEST_F(StockDaoTest, IncrementsAddToTheFirstMatchingLine) {
  struct Case {
    const char* items;
    const char* line;
    double quantity;
    bool found;
    const char* after;
  };
  // Quantities are added as numbers and stored as decimal text: "2.5" plus 1.5 gives "4.0". A
  // missing or unreadable quantity counts as 0, the other keys stay, and with a repeated id only
  // the first line changes. A numeric id matches its text form, but a line without an id does not
  // match the word "null".
  const Case cases[] = {
      {R"([{"id":7,"quantity_received":"2.5","x":1},{"id":8}])", "7", 1.5, true,
       R"([{"id":7,"quantity_received":"4.0","x":1},{"id":8}])"},
      {R"([{"id":"a"}])", "a", 3, true, R"([{"id":"a","quantity_received":"3.0"}])"},
      {R"([{"id":"a","quantity_received":3}])", "a", 2, true,
       R"([{"id":"a","quantity_received":"5.0"}])"},
      {R"([{"id":"a","quantity_received":"junk"}])", "a", 0.1, true,
       R"([{"id":"a","quantity_received":"0.1"}])"},
      {R"([{"id":"a"},{"id":"a"}])", "a", 1, true,
       R"([{"id":"a","quantity_received":"1.0"},{"id":"a"}])"},
      {R"([{"id":"a"}])", "b", 1, false, R"([{"id":"a"}])"},
      {R"({"id":"a"})", "a", 1, false, R"({"id":"a"})"},
      {R"([{"no_id":1}])", "null", 1, false, R"([{"no_id":1}])"},
  };
  for (const Case& edit : cases) {
    // The documents are written afresh for each case, so no sum carries over. Orders and transfers
    // go through the same cases because they follow the same rule.
    addOrder("po", edit.items);
    addTransfer("tr", edit.items);
    EXPECT_EQ(run(dao.incrementPurchaseOrderLine("po", edit.line, edit.quantity)), edit.found)
        << edit.items;
    EXPECT_EQ(run(dao.incrementStockTransferLine("tr", edit.line, edit.quantity)), edit.found)
        << edit.items;
    EXPECT_EQ(order("po").itemsJson, edit.after) << edit.items;
    EXPECT_EQ(run(dao.stockTransfer("tr"))->itemsJson, edit.after) << edit.items;
  }
  // An unknown document gives false, the same answer as an unknown line.
  EXPECT_FALSE(run(dao.incrementPurchaseOrderLine("missing", "a", 1)));
  EXPECT_FALSE(run(dao.incrementStockTransferLine("missing", "a", 1)));
}

TEST_F(StockDaoTest, StockTakeLinesArePatchedMergedAndSentForRecount) {
  addTake("t", R"([{"id":1,"counted_quantity":"2.0","zone":"A"},"junk",{"id":2}])");
  // The id "1" finds the line whose id is the number 1. Keys in the patch replace those of the
  // line, the id included, and the others stay: the zone survives. Entries that are not objects,
  // such as "junk", are dropped when the list is written back.
  EXPECT_TRUE(run(dao.patchStockTakeItem("t", parsed(R"({"id":"1","counted_quantity":"4.0"})"))));
  EXPECT_EQ(take("t").itemsJson, R"([{"id":"1","counted_quantity":"4.0","zone":"A"},{"id":2}])");
  // No matching line, a patch without an id and an unknown take all give false and add nothing.
  EXPECT_FALSE(run(dao.patchStockTakeItem("t", parsed(R"({"id":"9","x":1})"))));
  EXPECT_FALSE(run(dao.patchStockTakeItem("t", parsed(R"({"x":1})"))));
  EXPECT_FALSE(run(dao.patchStockTakeItem("missing", parsed(R"({"id":"1"})"))));

  run(dao.applyStockTakeItemRender("t", parsed(R"({"id":2,"variance":-1})")));
  // Unlike a patch, a line rendered by the server is appended if its id is not in the list yet.
  run(dao.applyStockTakeItemRender("t", parsed(R"({"id":3,"counted_quantity":1})")));
  // A render for an unknown take is dropped and no take is created for it; the count of 1 below
  // relies on that.
  run(dao.applyStockTakeItemRender("missing", parsed(R"({"id":3})")));
  EXPECT_EQ(take("t").itemsJson,
            R"([{"id":"1","counted_quantity":"4.0","zone":"A"},{"id":2,"variance":-1},)"
            R"({"id":3,"counted_quantity":1}])");
  EXPECT_EQ(count("stock_takes"), 1);

  addTake("bad", "not a list");
  EXPECT_FALSE(run(dao.patchStockTakeItem("bad", parsed(R"({"id":"1"})"))));
  // Text that is not a list counts as an empty one, so the render replaces it with a list of a
  // single line.
  run(dao.applyStockTakeItemRender("bad", parsed(R"({"id":5})")));
  EXPECT_EQ(take("bad").itemsJson, R"([{"id":5}])");
}

TEST_F(StockDaoTest, RecountResetsTheChosenLines) {
  struct Case {
    const char* recountCount;  // JSON, nullptr for none
    int after;
  };
  // The old count is rounded and then raised by 1: 1.6 becomes 2 and then 3, and 2.5 becomes 3 and
  // then 4. Text holding a number is read as one; a missing or unreadable count starts from 0 and
  // gives 1.
  const Case cases[] = {{"1.6", 3}, {nullptr, 1}, {R"("2")", 3}, {R"("x")", 1}, {"2.5", 4}};
  for (const Case& line : cases) {
    Json items = Json::array();
    Json chosen = {
        {"id", 1}, {"counted_quantity", "5.0"}, {"variance", 2}, {"review_status", "flagged"}};
    if (line.recountCount) chosen["recount_count"] = Json::parse(line.recountCount);
    items.push_back(chosen);
    items.push_back({{"id", 2}, {"counted_quantity", "1.0"}});
    addTake("t", items.dump().c_str());
    // The take has no line "7"; an unknown id among the chosen ones is passed over and does not
    // stop the others.
    run(dao.applyRecount("t", {"1", "7"}));
    const Json stored = Json::parse(take("t").itemsJson);
    EXPECT_TRUE(stored[0]["counted_quantity"].is_null());
    EXPECT_TRUE(stored[0]["variance"].is_null());
    EXPECT_EQ(stored[0]["review_status"], "awaiting_recount");
    EXPECT_EQ(stored[0]["recount_count"], line.after)
        << (line.recountCount ? line.recountCount : "");
    EXPECT_TRUE(stored[0]["recount_count"].is_number_integer());
    // A line that was not chosen keeps its count.
    EXPECT_EQ(stored[1], parsed(R"({"id":2,"counted_quantity":"1.0"})"));
  }
  addTake("t", R"([{"id":1},"junk"])");
  run(dao.applyRecount("t", {"9"}));
  EXPECT_EQ(take("t").itemsJson, R"([{"id":1}])");  // written back even with no match
}

// --- Watched lists -------------------------------------------------------------------------------

TEST_F(StockDaoTest, WatchedListsDeliverOrderedRowsAfterCommitsOnly) {
  auto levels = dao.watchLevels();
  // Waiting for the first run makes the later run counts exact: it is over before any row is
  // written.
  ASSERT_TRUE(pumpUntil([&] { return levels->completedRuns() == 1; }));
  EXPECT_TRUE(levels->state().value->empty());

  const char* rows[] = {
      R"({"id":"1","location_id":"l","item_type":"product","item_id":"p","item_name":"Tea"})",
      R"({"id":"2","location_id":"l","item_type":"ingredient","item_id":"i","item_name":"Milk"})",
      R"({"id":"3","location_id":"l","item_type":"product","item_id":"q","item_name":"Bun"})",
  };
  // Three upserts in one transaction cause one further run, not three.
  runUntilDone(db.transaction([&](Connection& c) {
    for (const char* row : rows) dao.upsertInventoryLevel(c, parsed(row));
  }));
  ASSERT_TRUE(pumpUntil([&] { return levels->completedRuns() == 2; }));
  std::vector<std::string> ids;
  for (const auto& level : *levels->state().value) ids.push_back(level.id);
  // The ingredient comes before the products, and the products are sorted by name: Bun, then Tea.
  EXPECT_EQ(ids, (std::vector<std::string>{"2", "3", "1"}));

  // A rolled-back write is never delivered.
  EXPECT_THROW(runUntilDone(db.transaction([&](Connection& c) {
                 // The write itself succeeds, and the exception then rolls it back.
                 dao.upsertInventoryLevel(c, parsed(rows[0]));
                 throw std::runtime_error("undo");
               })),
               std::runtime_error);
  // A wrong delivery would need time to arrive. The round trip gives it that time, so an unchanged
  // run count means something.
  settle();
  EXPECT_EQ(levels->completedRuns(), 2);

  auto takes = dao.watchStockTakes();
  addTake("b", "[]", 2);
  run(dao.upsertStockTake(parsed(R"({"id":"a","status":"completed","data_version":1})")));
  addTake("c", "[]", 1);
  // The three writes are separate commits and may be covered by fewer runs, so the wait is for
  // three rows.
  ASSERT_TRUE(pumpUntil([&] { return takes->state().value && takes->state().value->size() == 3; }));
  ids.clear();
  for (const auto& t : *takes->state().value) ids.push_back(t.id);
  // Written as b, a, c; the two takes at version 1 come before the one at version 2.
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "c", "b"}));
}

// --- Transfer drafts -----------------------------------------------------------------------------

TEST_F(StockDaoTest, TransferDraftsRecordEachStep) {
  run(dao.saveTransferDraft(StockTransferDraftsCompanion::insert(
      "d1", "b1", now(),
      {.toLocationId = "l2",
       .notes = "Scanned in from this tablet",
       .itemsJson = R"([{"product_id":"p","quantity_sent":2}])"})));
  auto drafts = dao.watchTransferDrafts();
  settle();
  ASSERT_EQ(drafts->state().value->size(), 1u);
  EXPECT_EQ(drafts->state().value->at(0).syncStatus, "draft");

  // Saving again with the same id updates the given columns only.
  run(dao.saveTransferDraft(StockTransferDraftsCompanion{.id = "d1", .toLocationName = "Shop"}));
  // Moved on so that the time of the failure can be told from the time the draft was made.
  clock.advance(seconds(30));
  // A failure adds one attempt and stores the text and the time, but the draft remains a draft and
  // can be tried again.
  run(dao.recordDraftFailure("d1", "The server refused the transfer"));
  // An unknown id is ignored, here and for the created mark below; the single row counted at the
  // end shows that neither call adds one.
  run(dao.recordDraftFailure("missing", "x"));
  settle();
  StockTransferDraft draft = drafts->state().value->at(0);
  EXPECT_EQ(draft.attempts, 1);
  EXPECT_EQ(draft.toLocationId, "l2");
  EXPECT_EQ(draft.toLocationName, "Shop");
  EXPECT_EQ(draft.syncStatus, "draft");
  EXPECT_EQ(draft.lastError, "The server refused the transfer");
  EXPECT_EQ(draft.lastAttemptAt->unixSeconds(), now().unixSeconds());

  // Success stores the server's id and clears the error, while the attempts stay at 1 as a record
  // of the earlier failure.
  run(dao.markDraftCreated("d1", "srv-9", "created"));
  run(dao.markDraftCreated("missing", std::nullopt, "created"));
  settle();
  draft = drafts->state().value->at(0);
  EXPECT_EQ(draft.syncStatus, "created");
  EXPECT_EQ(draft.serverTransferId, "srv-9");
  EXPECT_EQ(draft.lastError, std::nullopt);
  EXPECT_EQ(draft.attempts, 1);
  EXPECT_EQ(count("stock_transfer_drafts"), 1);
}

// --- Stock outbox --------------------------------------------------------------------------------

TEST_F(StockDaoTest, QueuedOperationsStartPendingWithTheirIdAsClientId) {
  // A waste entry belongs to no document, so it has neither a document id nor a base version.
  StockOpRequest waste{"w1", StockOpType::kWasteEntry, std::nullopt, std::nullopt, "u1"};
  waste.payload["product_id"] = "p";
  waste.payload["quantity"] = 2.0;
  EXPECT_EQ(run(dao.enqueueStockOp(waste)), "w1");
  waste.newId = "w2";
  EXPECT_EQ(run(dao.enqueueStockOp(waste)), "w2");  // waste is never merged

  const PendingStockOp row = op("w1");
  EXPECT_EQ(row.clientUuid, "w1");
  EXPECT_EQ(row.status, "pending");
  EXPECT_EQ(row.attempts, 0);
  EXPECT_EQ(row.documentId, std::nullopt);
  EXPECT_EQ(row.baseDataVersion, std::nullopt);
  EXPECT_EQ(row.lastAttemptAt, std::nullopt);
  EXPECT_EQ(row.conflictToken, std::nullopt);
  // The whole number is written as 2.0 because the payload holds a floating-point value;
  // comparisons by text depend on that.
  EXPECT_EQ(row.payload, R"({"product_id":"p","quantity":2.0})");
  EXPECT_EQ(row.createdAt.unixSeconds(), now().unixSeconds());
  EXPECT_FALSE(run(dao.hasBlockingStockOp("")));

  waste.payload = Json::array();
  // The payload must be a JSON object; a list is refused before it can be queued.
  EXPECT_THROW(run(dao.queueStockOp(waste)), std::invalid_argument);
}

TEST_F(StockDaoTest, RepeatedWorkOnALineMergesOnlyIntoAnOperationNeverSent) {
  // Receipts add up, per line.
  EXPECT_EQ(run(dao.enqueueStockOp(receipt("r1", "po", "A", 2))), "r1");
  // The answer is the id of the operation that now holds the work, which need not be the one
  // passed in. A caller that follows its operation has to use the returned id.
  EXPECT_EQ(run(dao.enqueueStockOp(receipt("r2", "po", "A", 3))), "r1");
  EXPECT_EQ(run(dao.enqueueStockOp(receipt("r3", "po", "B", 1))), "r3");
  EXPECT_EQ(run(dao.enqueueStockOp(receipt("r4", "other", "A", 1))), "r4");
  // 2 and 3 add up to 5; the receipts for line B and for the other document stay apart.
  EXPECT_EQ(op("r1").payload, R"({"id":"A","quantity_received":5.0})");

  // Taken by a push: a further receipt is a new operation, and the sent payload stays as sent.
  ASSERT_EQ(run(dao.takePushableStockOps()).size(), 3u);
  EXPECT_EQ(run(dao.enqueueStockOp(receipt("r5", "po", "A", 1))), "r5");
  EXPECT_EQ(op("r1").payload, R"({"id":"A","quantity_received":5.0})");

  // The push got no answer: r1 is "pending" again, but the server may have applied it, so work
  // merged into it would be lost when the server answers it as a duplicate.
  EXPECT_EQ(run(dao.requeueSyncingStockOps()), 3);
  EXPECT_EQ(op("r1").status, "pending");
  // Two operations for the line are pending now. r1 has been out and is passed over, so the 4 goes
  // to r5, which has not been sent: 1 + 4 = 5.
  EXPECT_EQ(run(dao.enqueueStockOp(receipt("r6", "po", "A", 4))), "r5");
  EXPECT_EQ(op("r1").payload, R"({"id":"A","quantity_received":5.0})");
  EXPECT_EQ(op("r5").payload, R"({"id":"A","quantity_received":5.0})");

  // A payload that does not decode is passed over.
  addOp("bad", StockOpType::kReceiptLine, "po2", "pending", 0, std::nullopt, "not json");
  // The unreadable operation is neither changed nor an obstacle; the receipt gets a row of its
  // own.
  EXPECT_EQ(run(dao.enqueueStockOp(receipt("r7", "po2", "A", 1))), "r7");
}

TEST_F(StockDaoTest, ACountReplacesTheCountAndTheZoneAndUnitWhenGiven) {
  // The lambda hides the fixture's helper of the same name, hence the explicit this-> at the end
  // of the test.
  auto count = [](const std::string& id, double counted, const char* zone) {
    StockOpRequest request{id, StockOpType::kCountLine, "t", 4, "u1"};
    request.payload = {
        {"id", "L"}, {"item_type", "product"}, {"item_id", "p"}, {"counted_quantity", counted}};
    // The key is left out when no zone is given, which is what lets an earlier zone stand.
    if (zone) request.payload["zone"] = zone;
    return request;
  };
  EXPECT_EQ(run(dao.enqueueStockOp(count("c1", 7, "A"))), "c1");
  EXPECT_EQ(run(dao.enqueueStockOp(count("c2", 4, nullptr))), "c1");
  // A count is a new reading and not a further amount, so 4 replaces 7 instead of giving 11. The
  // zone "A" from the first count stays, as the second named none.
  EXPECT_EQ(op("c1").payload,
            R"({"id":"L","item_type":"product","item_id":"p","counted_quantity":4.0,"zone":"A"})");
  EXPECT_EQ(run(dao.enqueueStockOp(count("c3", 5, "B"))), "c1");
  EXPECT_EQ(Json::parse(op("c1").payload)["zone"], "B");
  EXPECT_EQ(this->count("pending_stock_ops"), 1);
}

TEST_F(StockDaoTest, ALocalReceiptChangesTheMirrorAndQueuesItsOperationTogether) {
  addOrder("po", R"([{"id":1,"quantity_received":"1.0"},{"id":2}])", 3);
  // The new quantity goes to the mirror line and to the operation in one call. The second receipt
  // merges into the first operation and returns its id.
  EXPECT_EQ(run(dao.receivePurchaseOrderLine("r1", "po", "1", 2, "u1")), "r1");
  EXPECT_EQ(run(dao.receivePurchaseOrderLine("r2", "po", "1", 1, "u1")), "r1");
  // The line holds the total, 1 + 2 + 1 = 4, while the operation below holds only what was
  // received here, 2 + 1 = 3.
  EXPECT_EQ(order("po").itemsJson, R"([{"id":1,"quantity_received":"4.0"},{"id":2}])");
  PendingStockOp queued = op("r1");
  EXPECT_EQ(queued.opType, "receipt_line");
  EXPECT_EQ(queued.documentId, "po");
  // Read from the stored order, not passed in by the caller.
  EXPECT_EQ(queued.baseDataVersion, 3);
  EXPECT_EQ(queued.userId, "u1");
  EXPECT_EQ(queued.payload, R"({"id":"1","quantity_received":3.0})");

  // A line the order does not have: nothing at all.
  EXPECT_EQ(run(dao.receivePurchaseOrderLine("r3", "po", "9", 1, "u1")), std::nullopt);
  EXPECT_EQ(run(dao.receivePurchaseOrderLine("r3", "none", "1", 1, "u1")), std::nullopt);
  // Neither of the two refused receipts left an operation behind; r1 is still the only one.
  EXPECT_EQ(count("pending_stock_ops"), 1);

  // The operation cannot be queued (its id is taken): the mirror keeps its old lines.
  addOp("taken", StockOpType::kWasteEntry, "x", "conflict");
  // The id is in use, so queuing fails after or before the line edit alike; both belong to one
  // transaction, and the line edit does not survive alone.
  EXPECT_ANY_THROW(run(dao.receivePurchaseOrderLine("taken", "po", "2", 5, std::nullopt)));
  EXPECT_EQ(order("po").itemsJson, R"([{"id":1,"quantity_received":"4.0"},{"id":2}])");

  addTransfer("tr", R"([{"id":"L","quantity_sent":3}])");
  EXPECT_EQ(run(dao.receiveStockTransferLine("t1", "tr", "L", 2, std::nullopt)), "t1");
  EXPECT_EQ(run(dao.stockTransfer("tr"))->itemsJson,
            R"([{"id":"L","quantity_sent":3,"quantity_received":"2.0"}])");
  queued = op("t1");
  EXPECT_EQ(queued.opType, "transfer_receipt");
  // The version of the transfer, not that of the order used above.
  EXPECT_EQ(queued.baseDataVersion, 5);
  EXPECT_EQ(queued.userId, std::nullopt);

  addTake("tk", R"([{"id":4,"zone":"Z"}])", std::int64_t{9});
  const StockTakeCount counted{"4", "ingredient", "i1", 7, "Z", "kg"};
  EXPECT_EQ(run(dao.recordStockTakeCount("c1", "tk", counted, "u1")), "c1");
  // The mirror line takes the new count, and its id becomes the text that was passed in. The item
  // and the unit go to the operation only.
  EXPECT_EQ(take("tk").itemsJson, R"([{"id":"4","zone":"Z","counted_quantity":"7.0"}])");
  queued = op("c1");
  EXPECT_EQ(queued.baseDataVersion, 9);
  EXPECT_EQ(queued.payload,
            R"({"id":"4","item_type":"ingredient","item_id":"i1","counted_quantity":7.0,)"
            R"("zone":"Z","unit":"kg"})");
  // The take has no line "5", so no operation is queued and no id comes back.
  EXPECT_EQ(run(dao.recordStockTakeCount("c2", "tk", {"5", "product", "p", 1}, "u1")),
            std::nullopt);
}

TEST_F(StockDaoTest, APushTakesTheDueOperationsAndMarksThemSyncing) {
  struct Case {
    const char* id;
    const char* status;
    int attempts;
    std::optional<int> secondsAgo;
    bool taken;
  };
  // The wait grows with the attempts: after 3 it is 240 seconds, so 200 is too early, and after 9
  // it is 1800, so 1799 is one second short. Ten attempts end the retries whatever the time. An
  // operation still marked syncing from an earlier push is taken again.
  const Case cases[] = {
      {"new", "pending", 0, std::nullopt, true},
      {"left-syncing", "syncing", 0, std::nullopt, true},
      {"three-200s", "pending", 3, 200, false},
      {"three-240s", "pending", 3, 240, true},
      {"nine-1800s", "pending", 9, 1800, true},
      {"nine-1799s", "pending", 9, 1799, false},
      {"ten", "pending", 10, std::nullopt, false},
      {"failed", "failed", 2, std::nullopt, false},
      {"conflict", "conflict", 0, std::nullopt, false},
  };
  // Created a second apart, oldest first; the push runs when the last one is made.
  const DateTime pushAt = now().plusMicroseconds(std::int64_t{std::size(cases) - 1} * 1'000'000);
  for (const Case& row : cases) {
    std::optional<DateTime> last;
    // The times count back from the moment of the push, not from the moment the row is made;
    // otherwise the seconds added by the loop would shift the boundary cases.
    if (row.secondsAgo) {
      last = pushAt.plusMicroseconds(-std::int64_t{*row.secondsAgo} * 1'000'000);
    }
    // Each operation gets a document of its own, so they cannot affect one another.
    addOp(row.id, StockOpType::kReceiptLine, row.id, row.status, row.attempts, last);
    // The clock does not move after the last row, which makes eight steps for nine rows and lands
    // exactly on the time of the push.
    if (&row != &cases[std::size(cases) - 1]) clock.advance(seconds(1));
  }
  ASSERT_EQ(now().unixSeconds(), pushAt.unixSeconds());
  std::vector<std::string> taken;
  for (const PendingStockOp& row : run(dao.takePushableStockOps())) {
    taken.push_back(row.id);
    // The returned rows already show the new state, so the caller need not read them again.
    EXPECT_EQ(row.status, "syncing");
    // Holds for operations that had no earlier attempt too: being taken stamps them.
    EXPECT_TRUE(row.lastAttemptAt.has_value());
  }
  std::vector<std::string> expected;
  for (const Case& row : cases) {
    if (row.taken) expected.push_back(row.id);
    EXPECT_EQ(op(row.id).status, row.taken ? "syncing" : row.status) << row.id;
  }
  // Taken in order of creation, the order in which the cases were added.
  EXPECT_EQ(taken, expected);
  // A refused operation keeps the time of its refusal.
  EXPECT_EQ(op("three-240s").lastAttemptAt->unixSeconds(), pushAt.unixSeconds() - 240);
}

TEST_F(StockDaoTest, VerdictsApplyOnlyToOperationsStillSyncing) {
  const char* states[] = {"pending", "failed", "conflict"};
  for (const char* state : states) {
    const std::string id = std::string("op-") + state;
    addOp(id, StockOpType::kReceiptLine, "po", state, 2);
    // Settling would delete the row; the read below, which needs the row to exist, shows that it
    // did not.
    EXPECT_FALSE(run(dao.settleStockOp(id, std::nullopt))) << state;
    EXPECT_FALSE(run(dao.recordStockOpRejection(id, "no"))) << state;
    EXPECT_FALSE(run(dao.recordStockOpConflict(id, "stale_version", Json::object()))) << state;
    const PendingStockOp row = op(id);
    // A late verdict changes neither the state, nor the attempts, nor the error text.
    EXPECT_EQ(row.status, state);
    EXPECT_EQ(row.attempts, 2);
    EXPECT_EQ(row.lastError, std::nullopt);
  }
  EXPECT_FALSE(run(dao.settleStockOp("missing", std::nullopt)));
}

TEST_F(StockDaoTest, RefusalsCountTowardsGivingUpAtTheTenthWhateverListNamesThem) {
  // Eight earlier refusals, so the next one is the ninth and the one after it the tenth.
  addOp("r", StockOpType::kReceiptLine, "po", "syncing", 8);
  // The ninth refusal (reported as a duplicate of an earlier refusal): still pending.
  EXPECT_TRUE(run(dao.recordStockOpRejection("r", "The stock period is closed")));
  PendingStockOp row = op("r");
  EXPECT_EQ(row.status, "pending");
  EXPECT_EQ(row.attempts, 9);
  EXPECT_EQ(row.lastError, "The stock period is closed");
  EXPECT_EQ(row.lastAttemptAt->unixSeconds(), now().unixSeconds());
  EXPECT_TRUE(run(dao.takePushableStockOps()).empty());  // waits for its delay

  // 1800 seconds is the wait that goes with nine attempts. The operation has to be taken again,
  // since a refusal is only accepted while it is syncing.
  clock.advance(seconds(1800));
  ASSERT_EQ(run(dao.takePushableStockOps()).size(), 1u);
  EXPECT_TRUE(run(dao.recordStockOpRejection("r", "again")));
  row = op("r");
  EXPECT_EQ(row.status, "failed");
  EXPECT_EQ(row.attempts, 10);
  // No amount of waiting brings a failed operation back into the push.
  clock.advance(seconds(100000));
  EXPECT_TRUE(run(dao.takePushableStockOps()).empty());
  // Giving up does not release the document: pulls keep skipping it until someone deals with the
  // operation.
  EXPECT_TRUE(run(dao.hasBlockingStockOp("po")));
}

TEST_F(StockDaoTest, AConflictKeepsTheCountAndStoresTheServersState) {
  addOp("c", StockOpType::kReceiptLine, "po", "syncing", 2);
  // The helper sets no error, so one is planted to show that a conflict leaves it alone.
  exec("UPDATE \"pending_stock_ops\" SET \"last_error\" = 'old' WHERE \"id\" = 'c'");
  EXPECT_TRUE(run(dao.recordStockOpConflict("c", "po_closed", parsed(R"({"status":"closed"})"))));
  PendingStockOp row = op("c");
  EXPECT_EQ(row.status, "conflict");
  EXPECT_EQ(row.conflictToken, "po_closed");
  EXPECT_EQ(row.conflictServerPayload, R"({"status":"closed"})");
  EXPECT_EQ(row.attempts, 2);
  EXPECT_EQ(row.lastError, "old");
  // A conflict does not hold its document, so the next pull may write it.
  EXPECT_FALSE(run(dao.hasBlockingStockOp("po")));

  addOp("d", StockOpType::kReceiptLine, "po", "syncing");
  EXPECT_TRUE(run(dao.recordStockOpConflict("d", "stale_version", nullptr)));
  // A missing server state is stored as an empty object, so the column still holds readable JSON.
  EXPECT_EQ(op("d").conflictServerPayload, "{}");
}

TEST_F(StockDaoTest, SettlingStoresTheRenderedDocumentByTheOperationsKind) {
  // The take has to exist first, because the render of a count is merged into one of its lines.
  // The order and the transfer are created by their renders.
  addTake("tk", R"([{"id":1,"counted_quantity":"2.0"}])");
  addOp("count", StockOpType::kCountLine, "tk", "syncing");
  addOp("receipt", StockOpType::kReceiptLine, "po", "syncing");
  addOp("transfer", StockOpType::kTransferReceipt, "tr", "syncing");
  addOp("waste", StockOpType::kWasteEntry, "", "syncing");
  addOp("plain", StockOpType::kReceiptLine, "po", "syncing");
  std::vector<std::string> logged;
  // The sink captures a local vector by reference, so it has to be removed before the test ends,
  // or later log lines would write to a dead object.
  setLogSink([&](const std::string& line) { logged.push_back(line); });

  EXPECT_TRUE(run(dao.settleStockOp("count", parsed(R"({"id":1,"variance":0.5})"))));
  EXPECT_TRUE(run(dao.settleStockOp("receipt", parsed(R"({"id":"po","status":"partial"})"))));
  EXPECT_TRUE(run(dao.settleStockOp("transfer", parsed(R"({"id":"tr","status":"received"})"))));
  // Waste has no mirror table. Its operation is still settled, and the render is only reported in
  // the log.
  EXPECT_TRUE(run(dao.settleStockOp("waste", parsed(R"({"id":"w"})"))));
  EXPECT_TRUE(run(dao.settleStockOp("plain", std::nullopt)));
  setLogSink({});

  // The render named only the variance; the count already on the line is kept.
  EXPECT_EQ(take("tk").itemsJson, R"([{"id":1,"counted_quantity":"2.0","variance":0.5}])");
  EXPECT_EQ(order("po").status, "partial");
  EXPECT_EQ(run(dao.stockTransfer("tr"))->status, "received");
  EXPECT_EQ(logged, (std::vector<std::string>{
                        "[SYNC] stock op waste_entry returned an unhandled document render; "
                        "mirror untouched"}));
  // A settled operation is deleted, not marked as done, whether or not it came with a render.
  EXPECT_EQ(count("pending_stock_ops"), 0);

  // A render the mirror cannot take: the operation stays "syncing" and nothing is written.
  addOp("broken", StockOpType::kReceiptLine, "po", "syncing");
  // The render has no status. Storing it and deleting the operation succeed or fail together, so
  // the operation is still there for another try.
  EXPECT_THROW(run(dao.settleStockOp("broken", parsed(R"({"id":"po"})"))),
               MasterRecordFormatException);
  EXPECT_EQ(op("broken").status, "syncing");
  EXPECT_EQ(order("po").status, "partial");
}

TEST_F(StockDaoTest, AnUnansweredPushPutsEverySyncingOperationBack) {
  addOp("a", StockOpType::kReceiptLine, "po", "syncing", 3);
  addOp("b", StockOpType::kReceiptLine, "po", "failed", 10);
  addOp("c", StockOpType::kReceiptLine, "po", "conflict");
  // Only the syncing operation goes back. Its attempts stay at 3, since no answer is not a
  // refusal.
  EXPECT_EQ(run(dao.requeueSyncingStockOps()), 1);
  EXPECT_EQ(op("a").status, "pending");
  EXPECT_EQ(op("a").attempts, 3);
  EXPECT_EQ(op("b").status, "failed");
  EXPECT_EQ(op("c").status, "conflict");
}

TEST_F(StockDaoTest, ConflictReviewRetriesTakesTheServerStateOrDiscards) {
  struct Case {
    const char* state;
    std::optional<std::int64_t> base;
  };
  // The version may be text or a number. If the state does not yield one, the base becomes null
  // and does not keep the 1 that the helper set.
  const Case cases[] = {{R"({"data_version":"12"})", 12},
                        {R"({"data_version":13})", 13},
                        {R"({"data_version":"x"})", std::nullopt},
                        {R"({})", std::nullopt},
                        {"not json", std::nullopt}};
  for (const Case& conflict : cases) {
    addOp("r", StockOpType::kReceiptLine, "po", "conflict", 4, now());
    exec(
        "UPDATE \"pending_stock_ops\" SET \"conflict_token\" = 'stale_version', "
        "\"conflict_server_payload\" = ?, \"last_error\" = 'e' WHERE \"id\" = 'r'",
        {conflict.state});
    // The retry starts over against the server's version: no attempts, no error, no stored
    // conflict and no last attempt, so it is due at once.
    EXPECT_TRUE(run(dao.retryConflictStockOp("r")));
    const PendingStockOp row = op("r");
    EXPECT_EQ(row.status, "pending");
    EXPECT_EQ(row.baseDataVersion, conflict.base) << conflict.state;
    EXPECT_EQ(row.attempts, 0);
    EXPECT_EQ(row.conflictToken, std::nullopt);
    EXPECT_EQ(row.conflictServerPayload, std::nullopt);
    EXPECT_EQ(row.lastError, std::nullopt);
    EXPECT_EQ(row.lastAttemptAt, std::nullopt);
    EXPECT_FALSE(run(dao.retryConflictStockOp("r")));  // no longer in conflict
    // The id is used again in the next round and must be free.
    exec("DELETE FROM \"pending_stock_ops\"");
  }

  // Taking the server's state writes the document that the operation's kind names.
  struct Take {
    const char* type;
    const char* table;
  };
  // For a count the stored state is the whole take, whereas settling a count brings a single line.
  // Waste has no table, so its operation is only deleted.
  const Take takes[] = {{StockOpType::kReceiptLine, "purchase_orders"},
                        {StockOpType::kTransferReceipt, "stock_transfers"},
                        {StockOpType::kCountLine, "stock_takes"},
                        {StockOpType::kWasteEntry, nullptr}};
  for (const Take& kind : takes) {
    addOp("k", kind.type, "doc", "conflict");
    exec(
        "UPDATE \"pending_stock_ops\" SET \"conflict_server_payload\" = "
        "'{\"id\":\"doc\",\"status\":\"closed\"}' WHERE \"id\" = 'k'");
    EXPECT_TRUE(run(dao.takeServerStateForStockOp("k")));
    EXPECT_EQ(count("pending_stock_ops"), 0);
    for (const char* table : {"purchase_orders", "stock_transfers", "stock_takes"}) {
      // All three tables are checked each time, so a state written to the wrong one would show.
      const bool written = kind.table && std::string(kind.table) == table;
      EXPECT_EQ(count(table), written ? 1 : 0) << kind.type << " " << table;
      exec(std::string("DELETE FROM \"") + table + "\"");
    }
  }
  addOp("none", StockOpType::kReceiptLine, "doc", "conflict");
  EXPECT_TRUE(run(dao.takeServerStateForStockOp("none")));  // no state: only deleted
  EXPECT_EQ(count("purchase_orders"), 0);

  // Discarding acts on the one conflict named, and only on a conflict.
  addOp("first", StockOpType::kReceiptLine, "po", "conflict");
  addOp("second", StockOpType::kReceiptLine, "po", "conflict");
  addOp("busy", StockOpType::kReceiptLine, "po", "syncing");
  EXPECT_TRUE(run(dao.discardConflictStockOp("second")));
  // An operation that is out with a push cannot be discarded or replaced by the server's state;
  // its verdict is still to come.
  EXPECT_FALSE(run(dao.discardConflictStockOp("busy")));
  EXPECT_FALSE(run(dao.takeServerStateForStockOp("busy")));
  std::vector<std::string> left;
  for (const auto& row : ops()) left.push_back(row.id);
  // Both were queued at the same clock time, so the insertion order decides.
  EXPECT_EQ(left, (std::vector<std::string>{"first", "busy"}));
}

// A receipt counts its quantity on its line when it is queued; dropped by staff from the review,
// it was never received as far as the server knows, and the line no longer counts it.
TEST_F(StockDaoTest, ADiscardedReceiptNoLongerCountsOnItsLine) {
  addOrder("po", R"([{"id":"L1","quantity_received":"2.0"},{"id":"L2"}])");
  addTransfer("tr", R"([{"id":"L1","quantity_received":"2.0"}])");
  const auto receipt = run(dao.receivePurchaseOrderLine("r1", "po", "L1", 1.0, "u1"));
  ASSERT_EQ(receipt, "r1");
  // The line now stands at 2.0 + 1.0 + 2.5 = 5.5, and the merged operation r1 carries 3.5 of that.
  run(dao.receivePurchaseOrderLine("r2", "po", "L1", 2.5, "u1"));  // merged into r1
  const auto transfer = run(dao.receiveStockTransferLine("t1", "tr", "L1", 4.0, "u1"));
  ASSERT_EQ(transfer, "t1");
  EXPECT_EQ(order("po").itemsJson, R"([{"id":"L1","quantity_received":"5.5"},{"id":"L2"}])");
  // The states are set by hand, as the walk through a push is not what is tested here.
  exec("UPDATE \"pending_stock_ops\" SET \"status\" = 'conflict' WHERE \"id\" = 'r1'");
  exec("UPDATE \"pending_stock_ops\" SET \"status\" = 'failed' WHERE \"id\" = 't1'");

  // Each discard call accepts its own state only: r1 is a conflict, so the call for failed
  // operations refuses it and the line keeps its 5.5.
  EXPECT_FALSE(run(dao.discardFailedStockOp("r1")));  // not failed: nothing changes
  EXPECT_EQ(order("po").itemsJson, R"([{"id":"L1","quantity_received":"5.5"},{"id":"L2"}])");
  // The operation's quantity is taken off again: 5.5 - 3.5 = 2.0, the quantity from before both
  // receipts. Line L2 is not touched.
  EXPECT_TRUE(run(dao.discardConflictStockOp("r1")));
  EXPECT_EQ(order("po").itemsJson, R"([{"id":"L1","quantity_received":"2.0"},{"id":"L2"}])");
  // The same for a failed transfer receipt: 2.0 + 4.0 = 6.0 when it was queued, and 2.0 again
  // after the discard.
  EXPECT_TRUE(run(dao.discardFailedStockOp("t1")));
  EXPECT_EQ(run(dao.stockTransfer("tr"))->itemsJson, R"([{"id":"L1","quantity_received":"2.0"}])");
  EXPECT_TRUE(ops().empty());
}

TEST_F(StockDaoTest, TheUnsettledListAndTheReviewQueueFollowTheOutbox) {
  auto unsettled = dao.watchUnsettledStockOps();
  auto review = dao.watchStockReviewQueue();
  // Both lists have delivered their empty state before the first operation is queued.
  ASSERT_TRUE(
      pumpUntil([&] { return unsettled->completedRuns() == 1 && review->completedRuns() == 1; }));
  addOp("a", StockOpType::kReceiptLine, "po", "pending");
  // A second between the operations gives each its own creation time, and with it a definite place
  // in the lists.
  clock.advance(seconds(1));
  addOp("b", StockOpType::kReceiptLine, "po", "conflict");
  clock.advance(seconds(1));
  addOp("c", StockOpType::kReceiptLine, "po", "failed");
  settle();
  auto ids = [](const std::vector<PendingStockOp>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) out.push_back(row.id);
    return out;
  };
  // The unsettled list leaves out the conflict, in line with the hold test, while the review queue
  // shows all three. The one-time read below agrees with the watched list.
  EXPECT_EQ(ids(*unsettled->state().value), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(ids(*review->state().value), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(ids(run(dao.unsettledStockOps())), (std::vector<std::string>{"a", "c"}));
}

TEST_F(StockDaoTest, TheDatabaseHandsOutOneStockStore) {
  // Addresses are compared, so this is about the same object and not an equal one. The fixture
  // depends on it: its reference and later calls reach one store.
  EXPECT_EQ(&db.stockDao(), &db.stockDao());
  EXPECT_EQ(&db.materialDao(), &db.materialDao());
}

}  // namespace
}  // namespace morvane

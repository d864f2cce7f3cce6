// SyncDao's half of the master-data pull: pulled rows and their guards, versions, tombstones,
// whole-table replacement and the catalog overlay.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/database/daos/product_dao.h"
#include "app/database/daos/sync_dao.h"
#include "app/database/daos/unsupported_operation_error.h"
#include "app/database/master_record.h"
#include "database/tables/pending_catalog_ops.h"
#include "database/tables/pending_stock_ops.h"
#include "database/tables/products.h"
#include "tests/database/catalog_dao_fixture.h"
#include "tests/database/daos/sync_dao_fixture.h"

namespace morvane {
namespace {

using testing::onWorker;

using Json = nlohmann::ordered_json;
using ::testing::HasSubstr;

// The smallest record each handled table accepts, under the id given.
Json minimalRecord(const std::string& table, const std::string& id) {
  // Settings are stored under "key" and have no id, so this record is complete here and must not
  // get the id and business_id below.
  if (table == "business_settings") return {{"key", id}, {"value", "v"}};
  Json row = {{"id", id}, {"business_id", "b1"}};
  // A product without a price is skipped with a log line instead of stored; 0 is a price within
  // the bounds.
  if (table == "products") row["price"] = 0;
  if (table == "products" || table == "categories" || table == "modifier_groups" ||
      table == "membership_tiers" || table == "ingredients" || table == "room_types" ||
      table == "rooms" || table == "users") {
    row["name"] = "N";
  } else if (table == "modifiers") {
    row["name"] = "N";
    // The parent ids in these records (g1, p1, i1, r1 and the like) name rows the tests need not
    // store, so a child row has to be accepted before its parent exists.
    row["modifier_group_id"] = "g1";
  } else if (table == "assets") {
    row["name"] = "N";
    row["asset_type"] = "table";
  } else if (table == "entities") {
    row["name"] = "N";
    row["entity_type"] = "customer";
  } else if (table == "recipes") {
    row["product_id"] = "p1";
  } else if (table == "recipe_items") {
    row["ingredient_id"] = "i1";
  } else if (table == "hotel_reservations") {
    row["guest_name"] = "G";
  } else if (table == "housekeeping_tasks") {
    row["room_id"] = "r1";
  } else if (table == "maintenance_work_orders") {
    row["room_id"] = "r1";
    row["title"] = "T";
  } else if (table == "staff_schedules") {
    row["staff_id"] = "s1";
    row["shift_start"] = "09:00";
    row["shift_end"] = "17:00";
  } else if (table == "staff_services") {
    row["staff_id"] = "s1";
    row["service_id"] = "v1";
  } else if (table == "customer_packages") {
    row["entity_id"] = "e1";
    row["package_id"] = "k1";
  }
  // A table named in no branch, such as appointments, is stored from its id and business_id alone.
  return row;
}

// A free-text column of each hotel and service-desk table, to tell a local edit from a pulled one.
std::string noteColumn(const std::string& table) {
  return table == "maintenance_work_orders" ? "description" : "notes";
}

// The tables that can be cleared and replaced as a whole. The tests below run upsert, tombstone,
// replace and clear over this list, so a table added here needs a handler for each of them. Users
// and business_settings are handled more narrowly and are added by the tests that want them.
const std::vector<std::string> kNineteen = {"products",
                                            "categories",
                                            "modifier_groups",
                                            "modifiers",
                                            "assets",
                                            "entities",
                                            "membership_tiers",
                                            "ingredients",
                                            "recipes",
                                            "recipe_items",
                                            "room_types",
                                            "rooms",
                                            "hotel_reservations",
                                            "housekeeping_tasks",
                                            "maintenance_work_orders",
                                            "appointments",
                                            "staff_schedules",
                                            "staff_services",
                                            "customer_packages"};

// Adds a record of change announcements to the store helpers, so that a test can show not only
// which rows a write left behind but also whether watchers were told of it.
class SyncDaoMasterDataTest : public testing::SyncDaoFixture {
 protected:
  // Tables announced as changed by committed writes from now on.
  void watchAnnouncements() {
    // Starts from an empty record, so that writes made while seeding do not count as announcements
    // of the step under test.
    announcements_.clear();
    changes_ = db.listenForChanges(
        [this](const TableChange& change) { announcements_.push_back(change.tables); });
  }
  bool announced(const std::string& table) const {
    // Each entry is the set of tables named by one change, so the table is looked for in every set
    // received since watching began.
    for (const auto& tables : announcements_) {
      if (tables.count(table)) return true;
    }
    return false;
  }

 private:
  Subscription changes_;
  std::vector<TableSet> announcements_;
};

// --- upsertMasterRecord --------------------------------------------------------------------------

TEST_F(SyncDaoMasterDataTest, EveryHandledTableStoresAMinimalRecordUnderItsKey) {
  // A copy, because two more tables join it here and the shared list must keep to the replaceable
  // ones.
  std::vector<std::string> tables = kNineteen;
  tables.push_back("users");
  tables.push_back("business_settings");
  for (const auto& table : tables) {
    SCOPED_TRACE(table);
    upsert(table, minimalRecord(table, "x1"));
    const std::string key = table == "business_settings" ? "key" : "id";
    EXPECT_EQ(count(table, "\"" + key + "\" = 'x1'"), 1);
  }
  // An empty log shows that no record fell through to the line for unhandled tables and that no
  // guard skipped one.
  EXPECT_TRUE(logged().empty());
}

// The local database does have a ktv_rooms table, or counting it would fail, so it is the lack of
// a handler that keeps the row out. The second record has no id, and the log line then says "(no
// id)" in its place.
TEST_F(SyncDaoMasterDataTest, AnUnknownTableWritesNothingAndLogsTheNoHandlerLine) {
  upsert("ktv_rooms", {{"id", "k1"}, {"business_id", "b1"}, {"name", "Room"}});
  upsert("gadgets", {{"name", "no id"}});
  EXPECT_EQ(count("ktv_rooms"), 0);
  EXPECT_THAT(logged(),
              ::testing::ElementsAre(
                  "[SYNC] no local handler for master table \"ktv_rooms\" \u2014 k1 skipped",
                  "[SYNC] no local handler for master table \"gadgets\" \u2014 (no id) skipped"));
}

// Rows of the hotel and service-desk tables that still wait to be sent keep their local state.
TEST_F(SyncDaoMasterDataTest, ARowWaitingToBeSentIsNotOverwrittenByAPull) {
  struct Case {
    std::string table, syncStatus, pendingOps;
    bool held;
  };
  // A housekeeping task can be held in two ways: by a sync_status other than synced, or by a
  // non-empty pending_ops list even while the status says synced. For the other tables the "[]"
  // appears only in the trace.
  const std::vector<Case> cases = {
      {"hotel_reservations", "pending", "[]", true},
      {"hotel_reservations", "failed", "[]", true},
      {"hotel_reservations", "synced", "[]", false},
      {"housekeeping_tasks", "synced", R"([{"action":"start","at":"2027-01-15T08:00:00"}])", true},
      {"housekeeping_tasks", "pending", "[]", true},
      {"housekeeping_tasks", "synced", "[]", false},
      {"maintenance_work_orders", "pending", "[]", true},
      {"maintenance_work_orders", "failed", "[]", true},
      {"maintenance_work_orders", "synced", "[]", false},
      {"appointments", "pending", "[]", true},
      {"appointments", "failed", "[]", true},
      {"appointments", "synced", "[]", false},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string id = "r" + std::to_string(++n);
    SCOPED_TRACE(c.table + " " + c.syncStatus + " " + c.pendingOps);
    upsert(c.table, minimalRecord(c.table, id));
    const std::string note = noteColumn(c.table);
    std::string set = note + " = 'local', sync_status = '" + c.syncStatus + "'";
    if (c.table == "housekeeping_tasks") set += ", pending_ops = '" + c.pendingOps + "'";
    // The local edit is written with plain SQL, past the DAO, so that the row holds exactly the
    // status and note of the case.
    exec("UPDATE " + c.table + " SET " + set + " WHERE id = '" + id + "'");
    // Drops whatever was logged while seeding; the exact match below must see only the second
    // pull.
    clearLog();

    Json pulled = minimalRecord(c.table, id);
    pulled[note] = "server";
    upsert(c.table, pulled);
    const std::string where = " WHERE id = '" + id + "'";
    // A held row keeps both note and status: r1 stays "local" and "pending". r3 was already
    // synced, so it takes "server" and remains "synced".
    EXPECT_EQ(scalar("SELECT " + note + " FROM " + c.table + where), c.held ? "local" : "server");
    EXPECT_EQ(scalar("SELECT sync_status FROM " + c.table + where),
              c.held ? c.syncStatus : "synced");
    if (c.held) {
      EXPECT_THAT(logged(), ::testing::ElementsAre("[SYNC] " + c.table + " row " + id +
                                                   " holds a local change not yet sent; pull "
                                                   "skipped"));
    } else {
      EXPECT_TRUE(logged().empty());
    }
  }
}

// The edits below leave sync_status at synced, so the second pull is taken and not held back. The
// attempt counts and the last error are not in the pulled record, and they must survive the
// rewrite of the row.
TEST_F(SyncDaoMasterDataTest, APulledHotelRowKeepsTheTerminalsRetryBookkeeping) {
  upsert("maintenance_work_orders", minimalRecord("maintenance_work_orders", "w1"));
  upsert("housekeeping_tasks", minimalRecord("housekeeping_tasks", "h1"));
  exec("UPDATE maintenance_work_orders SET sync_attempts = 3, last_sync_error = 'refused'");
  exec("UPDATE housekeeping_tasks SET sync_attempts = 2");
  upsert("maintenance_work_orders", minimalRecord("maintenance_work_orders", "w1"));
  upsert("housekeeping_tasks", minimalRecord("housekeeping_tasks", "h1"));
  EXPECT_EQ(scalar("SELECT sync_attempts || ' ' || last_sync_error || ' ' || sync_status FROM "
                   "maintenance_work_orders"),
            "3 refused synced");
  EXPECT_EQ(scalar("SELECT sync_attempts || ' ' || pending_ops FROM housekeeping_tasks"), "2 []");
  // The record has no created_at, so the column takes the test clock's time. The clock is not
  // advanced here, so the value is the same whichever pull set it.
  EXPECT_EQ(scalar("SELECT created_at FROM maintenance_work_orders"), std::to_string(nowSeconds()));
}

TEST_F(SyncDaoMasterDataTest, ModifierGroupMaxSelectionsIsNullUnlessGiven) {
  struct Case {
    Json value;  // null stands for an absent key as well
    std::string stored;
  };
  // Text is parsed, so "3" gives 3, and a fraction is cut, not rounded, so 2.9 gives 2. An absent
  // limit must stay NULL, since 0 would be a limit of its own.
  const std::vector<Case> cases = {{Json(), "NULL"}, {"3", "3"}, {4, "4"}, {2.9, "2"}};
  int n = 0;
  for (const auto& c : cases) {
    const std::string id = "g" + std::to_string(++n);
    Json row = minimalRecord("modifier_groups", id);
    if (!c.value.is_null()) row["max_selections"] = c.value;
    upsert("modifier_groups", row);
    EXPECT_EQ(scalar("SELECT max_selections FROM modifier_groups WHERE id = '" + id + "'"),
              c.stored)
        << c.value.dump();
  }
}

// The first pull stores the server's 40. The stock is then set to 12.5 here, and a second pull
// that still carries 40 changes the name and unit but leaves 12.5.
TEST_F(SyncDaoMasterDataTest, AnIngredientsStockIsTheServersOnlyWhenTheRowIsNew) {
  Json row = {{"id", "i1"},         {"business_id", "b1"}, {"name", "Milk"},
              {"unit", "l"},        {"current_stock", 40}, {"cost_per_unit", "1.5"},
              {"is_active", false}, {"active", "no"}};
  upsert("ingredients", row);
  // Without a base_unit the row takes its unit, "l", and without a dimension it takes "count". The
  // cost arrives as text and is stored as a number.
  EXPECT_EQ(scalar("SELECT current_stock || ' ' || base_unit || ' ' || dimension || ' ' || "
                   "cost_per_unit || ' ' || active FROM ingredients"),
            "40.0 l count 1.5 0");
  exec("UPDATE ingredients SET current_stock = 12.5");
  row["name"] = "Whole milk";
  row["base_unit"] = "ml";
  upsert("ingredients", row);
  EXPECT_EQ(scalar("SELECT current_stock || ' ' || name || ' ' || base_unit FROM ingredients"),
            "12.5 Whole milk ml");
  // With neither unit given, both become "each", and a new row without a stock figure starts at 0.
  upsert("ingredients", {{"id", "i2"}, {"business_id", "b1"}, {"name", "Salt"}});
  EXPECT_EQ(scalar("SELECT unit || ' ' || base_unit || ' ' || current_stock FROM ingredients "
                   "WHERE id = 'i2'"),
            "each each 0.0");
}

// The records use the server's keys, which differ from the columns in places: entity_name and
// entity_phone land in customer_name and customer_phone. A setting sent as the number 5 is stored
// as the text "5".
TEST_F(SyncDaoMasterDataTest, SettingsUsersAndAppointmentsMapTheirKeys) {
  upsert("business_settings", {{"key", "govt_tax_rate"}, {"value", 5}});
  upsert("users", {{"id", "u1"}, {"business_id", "b1"}, {"name", "Ann"}});
  upsert("appointments", {{"id", "a1"},
                          {"business_id", "b1"},
                          {"entity_name", "Bo"},
                          {"entity_phone", "0912"},
                          {"start_time", "2027-01-15T09:00:00"}});
  EXPECT_EQ(scalar("SELECT value FROM business_settings WHERE key = 'govt_tax_rate'"), "5");
  // The brackets make the empty default role visible in the joined text; permissions default to an
  // empty object and the user to active.
  EXPECT_EQ(scalar("SELECT '[' || role || '] ' || permissions || ' ' || is_active FROM users"),
            "[] {} 1");
  EXPECT_EQ(scalar("SELECT customer_name || ' ' || customer_phone || ' ' || sync_status || ' ' "
                   "|| source || ' ' || duration_minutes FROM appointments"),
            "Bo 0912 synced online 30");
  // The time carries no zone, so it is read as local wall time and stored in Unix seconds.
  EXPECT_EQ(scalar("SELECT start_time FROM appointments"),
            std::to_string(DateTime::local(2027, 1, 15, 9).unixSeconds()));
  // A missing end_time becomes the current time; it is not worked out from the start and the
  // default 30 minutes.
  EXPECT_EQ(scalar("SELECT end_time FROM appointments"), std::to_string(nowSeconds()));
}

// A missing date is filled with the current time, but one that is present and unreadable refuses
// the record. A plain number is refused too, although the column itself holds seconds.
TEST_F(SyncDaoMasterDataTest, AReservationsDatesDefaultToNowAndRefuseWhatIsNoTimestamp) {
  upsert("hotel_reservations", minimalRecord("hotel_reservations", "h1"));
  EXPECT_EQ(scalar("SELECT check_in_date || ' ' || check_out_date || ' ' || source || ' ' || "
                   "sync_status FROM hotel_reservations"),
            std::to_string(nowSeconds()) + " " + std::to_string(nowSeconds()) + " pms synced");

  struct Case {
    Json value;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"next tuesday", "is not an ISO-8601 timestamp"},
      {1700000000, "is not a timestamp"},
  };
  for (const auto& c : cases) {
    Json row = minimalRecord("hotel_reservations", "h2");
    row["check_in_date"] = c.value;
    // Caught by hand instead of with EXPECT_THROW, because the key and the message are checked as
    // well. If nothing is thrown, ADD_FAILURE reports it and the loop goes on to the next case.
    try {
      upsert("hotel_reservations", row);
      ADD_FAILURE() << "accepted " << c.value.dump();
    } catch (const MasterRecordFormatException& e) {
      EXPECT_EQ(e.key(), "check_in_date");
      EXPECT_EQ(e.message(), c.message);
    }
  }
  // Both cases use the id h2, so a count of zero shows that neither left a partly filled row.
  EXPECT_EQ(count("hotel_reservations", "id = 'h2'"), 0);
}

TEST_F(SyncDaoMasterDataTest, FlagsReadWordsInAnyCaseAndRefuseOtherTexts) {
  struct Case {
    Json value;
    std::optional<std::string> stored;  // none: refused
  };
  // A null falls back to the default, active, while an empty text means off. Any number but 0 is
  // on, so 2 is stored as 1. "maybe" is refused instead of being taken for either.
  const std::vector<Case> cases = {
      {"yes", "1"}, {"No", "0"}, {"", "0"},     {"T", "1"},
      {0, "0"},     {2, "1"},    {Json(), "1"}, {"maybe", std::nullopt}};
  int n = 0;
  for (const auto& c : cases) {
    const std::string id = "c" + std::to_string(++n);
    Json row = minimalRecord("categories", id);
    // Set even for the null case, so the key is present with a null value, not absent.
    row["is_active"] = c.value;
    SCOPED_TRACE(row.dump());
    if (c.stored) {
      upsert("categories", row);
      EXPECT_EQ(scalar("SELECT is_active FROM categories WHERE id = '" + id + "'"), *c.stored);
    } else {
      try {
        upsert("categories", row);
        ADD_FAILURE() << "accepted";
      } catch (const MasterRecordFormatException& e) {
        // The whole text is matched: table, key, the kind of JSON value and the value itself are
        // what lets a log reader find the bad record.
        EXPECT_EQ(std::string(e.what()),
                  "MasterRecordFormatException: categories.is_active is not a boolean (got "
                  "String: maybe)");
      }
      EXPECT_EQ(count("categories", "id = '" + id + "'"), 0);
    }
  }
}

// Neither record has a version while the stored row is at 1, so the version guard alone would have
// skipped them quietly. That they throw shows the required fields are read before that guard
// decides. A price that is no number throws, unlike one that is merely out of bounds.
TEST_F(SyncDaoMasterDataTest, ARecordThatFailsARequiredReadWritesNothing) {
  storeProduct("p1", "Tea", 1.0);
  EXPECT_THROW(upsert("products", {{"id", "p1"}, {"business_id", "b1"}, {"price", 9}}),
               MasterRecordFormatException);
  EXPECT_THROW(
      upsert("products", {{"id", "p1"}, {"business_id", "b1"}, {"name", "Tea"}, {"price", "free"}}),
      MasterRecordFormatException);
  EXPECT_EQ(productColumn("p1", "price"), std::to_string(1.0));
}

// The other figures from the pull that price a bill: a modifier's adjustment, a room's and a room
// type's nightly rate, the tax rates. One no till charges leaves the record out with a log line,
// and the value stored before stays, as a product's price does.
TEST_F(SyncDaoMasterDataTest, FiguresThatPriceABillAreKeptOnlyWithinTheBounds) {
  // The good value is stored first as the one to fall back on; each outside value must leave it in
  // place and each inside value must replace it.
  struct Case {
    std::string table, key;
    Json good;
    std::vector<Json> outside, inside;
  };
  // An adjustment may be negative, so -500 is stored, but -1e9 is not. Rates stop short of 1e9:
  // 999999999 is taken and 1e9 refused. The tax rate arrives as text, so words, "NaN", "inf" and
  // an empty text have to be turned away along with -5 and 100000, while 100 still passes.
  const std::vector<Case> cases = {
      {"modifiers", "price_adjustment", 500, {1e308, -1e308, 1e15, -1e9}, {-500, 0, "700"}},
      {"rooms", "daily_rate", 50000, {-1, 1e15, 1e308, 1e9}, {0, 999999999, "45000"}},
      {"room_types", "base_rate", 50000, {-1, 1e308, 1e9}, {0, 80000}},
      {"business_settings",
       "value",
       "5",
       {"1e308", "100000", "-5", "abc", "NaN", "inf", ""},
       {"0", "7.5", "100"}},
  };
  for (const Case& c : cases) {
    const bool setting = c.table == "business_settings";
    const auto record = [&](const Json& value) {
      Json row = minimalRecord(c.table, setting ? "govt_tax_rate" : "r1");
      row[c.key] = value;
      return row;
    };
    const auto stored = [&] {
      return setting ? scalar("SELECT value FROM business_settings WHERE key = 'govt_tax_rate'")
                     : scalar("SELECT " + c.key + " FROM " + c.table + " WHERE id = 'r1'");
    };
    upsert(c.table, record(c.good));
    // Read back from the database instead of taken from the case, so the comparison does not
    // depend on how a number is printed: 500 may come back as 500.0.
    const std::string kept = stored();
    for (const Json& value : c.outside) {
      SCOPED_TRACE(c.table + " " + value.dump());
      clearLog();
      upsert(c.table, record(value));
      EXPECT_EQ(stored(), kept);
      // Stops the test here if there is no line, because the next check reads the first one.
      ASSERT_EQ(logged().size(), 1u);
      EXPECT_THAT(logged()[0], HasSubstr("skipped"));
    }
    for (const Json& value : c.inside) {
      SCOPED_TRACE(c.table + " " + value.dump());
      upsert(c.table, record(value));
      // No inside value equals the good one, so an unchanged column can only mean that the record
      // was not stored.
      EXPECT_NE(stored(), kept) << "not stored";
      // Puts the good value back before the next round. Without it the column would still differ
      // from the kept text after one success, and a later value that was skipped would pass
      // unnoticed.
      upsert(c.table, record(c.good));
    }
  }
}

// A stay's total prices nothing here, so an out-of-bounds one leaves only itself out: the stay's
// status (a check-out, above all) is stored with it, and the total stored before stays.
TEST_F(SyncDaoMasterDataTest, AStaysTotalOutOfBoundsIsLeftOutAndTheStayStored) {
  Json stay = minimalRecord("hotel_reservations", "r1");
  stay["status"] = "checked_in";
  stay["total_amount"] = 100000;
  upsert("hotel_reservations", stay);
  for (const Json& total : {Json(-1), Json(1e15), Json(1e308), Json(-1e308)}) {
    SCOPED_TRACE(total.dump());
    clearLog();
    // Flips the status each round (out, in, out, in), so every pull has a change to store; a
    // repeated status would look right even if the whole record had been dropped.
    stay["status"] = stay["status"] == "checked_in" ? "checked_out" : "checked_in";
    stay["total_amount"] = total;
    upsert("hotel_reservations", stay);
    EXPECT_EQ(scalar("SELECT status || ' ' || total_amount FROM hotel_reservations WHERE id = "
                     "'r1'"),
              stay["status"].get<std::string>() + " 100000.0");
    ASSERT_EQ(logged().size(), 1u);
    EXPECT_THAT(logged()[0], HasSubstr("total_amount"));
  }
  // A new stay with one takes none.
  Json fresh = minimalRecord("hotel_reservations", "r2");
  // There is no earlier total to keep for a new stay, so the column ends at 0 and not at 1e15.
  fresh["total_amount"] = 1e15;
  upsert("hotel_reservations", fresh);
  EXPECT_EQ(scalar("SELECT total_amount FROM hotel_reservations WHERE id = 'r2'"),
            std::to_string(0.0));
}

// --- Stock documents -----------------------------------------------------------------------------

TEST_F(SyncDaoMasterDataTest, AStockDocumentHeldByAnUnsentStockOperationIsNotOverwritten) {
  struct Case {
    std::string table, opStatus;
    bool held;  // an operation in "conflict" no longer holds its document
  };
  // A conflict releases a stock document, whereas a catalog operation in conflict still holds its
  // row. The two outboxes must not share one list of blocking statuses.
  const std::vector<Case> cases = {
      {"purchase_orders", "pending", true}, {"purchase_orders", "syncing", true},
      {"purchase_orders", "failed", true},  {"purchase_orders", "conflict", false},
      {"stock_takes", "conflict", false},   {"stock_takes", "pending", true},
      {"stock_transfers", "failed", true},  {"stock_transfers", "conflict", false},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string id = "d" + std::to_string(++n);
    SCOPED_TRACE(c.table + " " + c.opStatus);
    upsert(c.table, {{"id", id}, {"status", "draft"}});
    onWorker(db, [&](Connection& conn) {
      // The document is tied to the operation by documentId. The kind is "receive" even for stock
      // takes and transfers, so the hold goes by document and status, not by the kind of
      // operation.
      conn.insert(db.pendingStockOps(),
                  PendingStockOpsCompanion::insert("op" + id, "op" + id, "receive", "{}",
                                                   DateTime::fromTimePoint(clock.now()),
                                                   {.documentId = id, .status = c.opStatus}));
    });
    clearLog();
    upsert(c.table, {{"id", id}, {"status", "received"}});
    // A held document stays at the "draft" of the first upsert; a free one moves to "received".
    EXPECT_EQ(scalar("SELECT status FROM " + c.table + " WHERE id = '" + id + "'"),
              c.held ? "draft" : "received");
    if (c.held) {
      EXPECT_THAT(logged(), ::testing::ElementsAre("[SYNC] " + c.table + " row " + id +
                                                   " held open by a pending stock op; pull "
                                                   "skipped"));
    }
  }
}

// The operation names the level's own id as its document, which would hold a purchase order.
// Levels are not checked against the outbox, so the row is written and nothing is logged.
TEST_F(SyncDaoMasterDataTest, InventoryLevelsAreWrittenWhateverTheStockOutboxHolds) {
  onWorker(db, [&](Connection& conn) {
    conn.insert(db.pendingStockOps(),
                PendingStockOpsCompanion::insert("op1", "op1", "count", "{}",
                                                 DateTime::fromTimePoint(clock.now()),
                                                 {.documentId = "lvl1"}));
  });
  const Json level = {{"id", "lvl1"},
                      {"location_id", "loc1"},
                      {"item_type", "ingredient"},
                      {"item_id", "i1"},
                      {"quantity_on_hand", 4}};
  upsert("inventory_levels", level);
  EXPECT_EQ(count("inventory_levels", "id = 'lvl1'"), 1);
  EXPECT_TRUE(logged().empty());
}

// --- Versions ------------------------------------------------------------------------------------

TEST_F(SyncDaoMasterDataTest, VersionsAreStoredWithTheirTimeAndKeepTheirHash) {
  EXPECT_TRUE(await(dao.getAllSyncVersions()).empty());
  await(dao.updateSyncVersion("products", 41));
  // Only the products row exists yet, so no WHERE is needed. The status is spoiled on purpose, to
  // show that the next update resets it while the hash stays.
  exec("UPDATE sync_meta SET local_hash = 'abc', sync_status = 'stale'");
  // A row in another state than synced still has a version, and getAllSyncVersions must return it.
  exec(
      "INSERT INTO sync_meta (sync_table_name, local_version, sync_status) VALUES "
      "('categories', 7, 'pending')");
  // Moves the clock so that last_synced_at can match only the second update and not the first.
  clock.advance(std::chrono::seconds(90));
  await(dao.updateSyncVersion("products", 42));

  EXPECT_EQ(await(dao.getAllSyncVersions()),
            (std::map<std::string, std::int64_t>{{"categories", 7}, {"products", 42}}));
  EXPECT_EQ(scalar("SELECT local_hash || ' ' || sync_status || ' ' || last_synced_at FROM "
                   "sync_meta WHERE sync_table_name = 'products'"),
            "abc synced " + std::to_string(nowSeconds()));
  // A table seen for the first time gets a new row, which has no hash to keep.
  await(dao.updateSyncVersion("rooms", 3));
  EXPECT_EQ(scalar("SELECT local_hash FROM sync_meta WHERE sync_table_name = 'rooms'"), "NULL");
}

// --- Tombstones ----------------------------------------------------------------------------------

TEST_F(SyncDaoMasterDataTest, TombstonesDeleteTheNamedRowsOfEveryHandledTable) {
  std::vector<std::string> tables = kNineteen;
  tables.push_back("users");  // users deleted on the server must lose offline sign-in
  for (const auto& table : tables) {
    SCOPED_TRACE(table);
    upsert(table, minimalRecord(table, "gone"));
    upsert(table, minimalRecord(table, "kept"));
    // An id that was never stored is passed over without an error or a log line, and the row not
    // named stays.
    await(dao.applyDeletions(table, {"gone", "never-stored"}));
    EXPECT_EQ(count(table, "id = 'gone'"), 0);
    EXPECT_EQ(count(table, "id = 'kept'"), 1);
  }
  EXPECT_TRUE(logged().empty());
}

// The count in the log line is of the ids sent, so it says 2 although only "currency" is stored.
// The second call has no ids and adds no line.
TEST_F(SyncDaoMasterDataTest, TombstonesOfATableWithoutHandlerOnlyLog) {
  upsert("business_settings", minimalRecord("business_settings", "currency"));
  await(dao.applyDeletions("business_settings", {"currency", "tax"}));
  await(dao.applyDeletions("business_settings", {}));
  EXPECT_EQ(count("business_settings"), 1);
  EXPECT_THAT(logged(), ::testing::ElementsAre(
                            "[SYNC] 2 tombstone(s) for \"business_settings\" could not be "
                            "applied \u2014 no local handler, so deleted rows survive here"));
}

// Both ids go in one call, so the guard has to decide row by row: the pending row stays and the
// synced one beside it is deleted.
TEST_F(SyncDaoMasterDataTest, ATombstoneSparesARowWaitingToBeSent) {
  for (const std::string table :
       {"hotel_reservations", "housekeeping_tasks", "maintenance_work_orders", "appointments"}) {
    SCOPED_TRACE(table);
    upsert(table, minimalRecord(table, "waiting"));
    upsert(table, minimalRecord(table, "synced"));
    exec("UPDATE " + table + " SET sync_status = 'pending' WHERE id = 'waiting'");
    await(dao.applyDeletions(table, {"waiting", "synced"}));
    EXPECT_EQ(count(table, "id = 'waiting'"), 1);
    EXPECT_EQ(count(table, "id = 'synced'"), 0);
  }
  // This row's sync_status is still synced from the pull; the queued action in pending_ops is
  // enough on its own to spare it.
  upsert("housekeeping_tasks", minimalRecord("housekeeping_tasks", "started"));
  exec(
      "UPDATE housekeeping_tasks SET pending_ops = '[{\"action\":\"start\"}]' "
      "WHERE id = 'started'");
  await(dao.applyDeletions("housekeeping_tasks", {"started"}));
  EXPECT_EQ(count("housekeeping_tasks", "id = 'started'"), 1);
}

// --- Clearing and replacement --------------------------------------------------------------------

TEST_F(SyncDaoMasterDataTest, OnlyTheNineteenMasterTablesCanBeClearedOrReplaced) {
  for (const auto& table : kNineteen) {
    SCOPED_TRACE(table);
    EXPECT_TRUE(SyncDao::isReplaceableMasterTable(table));
    upsert(table, minimalRecord(table, "old"));
    // The old row is not in the new list, so a count of 1 together with the new id shows that it
    // went. The version given is stored along with the rows.
    await(dao.replaceMasterTable(table, {minimalRecord(table, "new")}, 5));
    EXPECT_EQ(count(table), 1);
    EXPECT_EQ(count(table, "id = 'new'"), 1);
    EXPECT_EQ(await(dao.getAllSyncVersions()).at(table), 5);
    await(dao.clearMasterTable(table));
    EXPECT_EQ(count(table), 0);
  }
  // Being storable is not enough: users and business_settings take pulled records, yet they have
  // no clearing handler. A caller can ask isReplaceableMasterTable first; clearing anyway throws
  // instead of doing nothing.
  for (const std::string table :
       {"users", "business_settings", "purchase_orders", "inventory_levels", "ktv_rooms"}) {
    SCOPED_TRACE(table);
    EXPECT_FALSE(SyncDao::isReplaceableMasterTable(table));
    try {
      await(dao.clearMasterTable(table));
      ADD_FAILURE() << "cleared";
    } catch (const UnsupportedOperationError& e) {
      EXPECT_EQ(std::string(e.what()), "clearMasterTable does not handle \"" + table +
                                           "\"; add it here before the server starts sending "
                                           "tombstones for it");
    }
  }
}

// The refusal must leave both halves as they were. Version 9 stored beside the old rows would
// claim a list that was never written.
TEST_F(SyncDaoMasterDataTest, ReplacingAnUnhandledTableLeavesItAndItsVersionAlone) {
  upsert("users", minimalRecord("users", "u1"));
  await(dao.updateSyncVersion("users", 3));
  EXPECT_THROW(await(dao.replaceMasterTable("users", {minimalRecord("users", "u2")}, 9)),
               UnsupportedOperationError);
  EXPECT_EQ(count("users"), 1);
  EXPECT_EQ(count("users", "id = 'u1'"), 1);
  EXPECT_EQ(await(dao.getAllSyncVersions()).at("users"), 3);
}

TEST_F(SyncDaoMasterDataTest, AnUnreadableRecordRollsTheWholeReplacementBack) {
  storeProduct("p1", "Tea");
  await(dao.updateSyncVersion("products", 4));
  auto watched = db.productDao().watchAllProducts();
  // Waits for the first run, so that the count compared at the end starts from a known 1.
  ASSERT_TRUE(pumpUntil([&] { return watched->completedRuns() == 1; }));
  // Comes after the seeding and the first run, so that the row stored above is not taken for an
  // announcement of the failed replacement.
  watchAnnouncements();

  // The readable p2 stands before the nameless record, so anything already written for it has to
  // be undone along with the removal of p1.
  Json nameless = minimalRecord("products", "p3");
  nameless.erase("name");
  EXPECT_THROW(
      await(dao.replaceMasterTable("products", {minimalRecord("products", "p2"), nameless}, 5)),
      MasterRecordFormatException);
  // The old row, the row count and the old version together show that rows and version stand or
  // fall as one.
  EXPECT_EQ(productColumn("p1", "name"), "Tea");
  EXPECT_EQ(count("products"), 1);
  EXPECT_EQ(await(dao.getAllSyncVersions()).at("products"), 4);
  // Nothing committed, so nothing was announced and the watched list did not run again.
  EXPECT_FALSE(announced("products"));
  EXPECT_EQ(watched->completedRuns(), 1);
}

// The replacement removes one row and adds two, yet the watched list goes from one completed run
// to two: a single commit gives a single rerun, which sees only the finished table.
TEST_F(SyncDaoMasterDataTest, AWatchedListSeesAReplacementOnceItHasCommitted) {
  storeProduct("p1", "Tea");
  auto watched = db.productDao().watchAllProducts();
  ASSERT_TRUE(pumpUntil([&] { return watched->completedRuns() == 1; }));
  await(dao.replaceMasterTable(
      "products", {minimalRecord("products", "p2"), minimalRecord("products", "p3")}, 2));
  ASSERT_TRUE(pumpUntil([&] { return watched->completedRuns() == 2; }));
  // The value may be absent, and the loop below dereferences it.
  ASSERT_TRUE(watched->state().value);
  std::vector<std::string> ids;
  for (const Product& p : *watched->state().value) ids.push_back(p.id);
  EXPECT_THAT(ids, ::testing::UnorderedElementsAre("p2", "p3"));
}

// Four rows cover the combinations: "edited" is waiting and in the list, "local" is waiting and
// not in it, "plain" is synced and in it, "dropped" is synced and not in it. Only the last may
// vanish, and only "plain" may take the server's note.
TEST_F(SyncDaoMasterDataTest, AReplacementKeepsTheRowsWaitingToBeSent) {
  for (const std::string table :
       {"hotel_reservations", "housekeeping_tasks", "maintenance_work_orders", "appointments"}) {
    SCOPED_TRACE(table);
    // A row made here and not yet pushed, a pushed row with a local change, and plain rows.
    for (const std::string id : {"local", "edited", "plain", "dropped"}) {
      upsert(table, minimalRecord(table, id));
    }
    const std::string note = noteColumn(table);
    exec("UPDATE " + table + " SET " + note +
         " = 'mine', sync_status = 'pending' "
         "WHERE id IN ('local', 'edited')");
    Json edited = minimalRecord(table, "edited");
    edited[note] = "server";
    Json plain = minimalRecord(table, "plain");
    plain[note] = "server";
    await(dao.replaceMasterTable(table, {edited, plain}, 8));

    // The inner query sorts by id so that the joined text comes out in one order and can be
    // compared whole.
    EXPECT_EQ(scalar("SELECT group_concat(id || ':' || " + note + ", ' ') FROM (SELECT * FROM " +
                     table + " ORDER BY id)"),
              "edited:mine local:mine plain:server");
  }
}

// The server's copy of a table knows nothing of the orders opened here: a table that holds a
// local open or held order keeps its status and order through a pull, whether the pull sends the
// row again or replaces the whole table; the rest of the row is the server's.
TEST_F(SyncDaoMasterDataTest, APulledTableKeepsTheLocalOrderSeatedAtIt) {
  auto table = [](const std::string& id, const std::string& name) {
    // The server's copy says available with no order, the opposite of what seating writes, so each
    // column shows whose value won.
    return Json{{"id", id},
                {"business_id", "b1"},
                {"asset_type", "table"},
                {"name", name},
                {"status", "available"},
                {"zone", "Terrace"},
                {"active_transaction_id", nullptr},
                {"custom_data", {{"seats", 6}}}};
  };
  // Writes the sale as well as the table's link to it, because the link alone does not hold a
  // table: the sale's own status decides.
  auto seat = [this](const std::string& table, const std::string& sale, const char* status) {
    exec(std::string("INSERT INTO transactions (id, business_id, user_id, device_id, "
                     "created_at, seq_no, checksum, status) VALUES ('") +
         sale + "', 'b1', 'u1', 'd1', 0, 1, 'c0ffee', '" + status + "')");
    exec("UPDATE assets SET status = 'occupied', active_transaction_id = '" + sale +
         "' WHERE id = '" + table + "'");
  };
  auto row = [this](const std::string& id) {
    // Joining a NULL with || makes the whole text NULL, so the columns that may be empty are
    // replaced by a dash.
    return scalar(
        "SELECT status || ' ' || IFNULL(active_transaction_id, '-') || ' ' || name || "
        "' ' || IFNULL(zone, '-') FROM assets WHERE id = '" +
        id + "'");
  };
  for (const char* id : {"open", "held", "paid"}) upsert("assets", table(id, "T"));
  seat("open", "s-open", "open");
  seat("held", "s-held", "held");
  seat("paid", "s-paid", "completed");  // a sale no longer open: the server's copy is taken

  // The new name shows that the record was taken, even where the status and the order stayed
  // local.
  for (const char* id : {"open", "held", "paid"}) upsert("assets", table(id, "Table 9"));
  EXPECT_EQ(row("open"), "occupied s-open Table 9 Terrace");
  EXPECT_EQ(row("held"), "occupied s-held Table 9 Terrace");
  // The sale is completed, so the table no longer counts as seated and goes back to available with
  // its link cleared.
  EXPECT_EQ(row("paid"), "available - Table 9 Terrace");

  // "paid" is left out of the list and nothing holds it, so two rows remain. The seated tables
  // take their new names but keep their orders.
  await(dao.replaceMasterTable("assets", {table("open", "Patio 1"), table("held", "Patio 2")}, 9));
  EXPECT_EQ(row("open"), "occupied s-open Patio 1 Terrace");
  EXPECT_EQ(row("held"), "occupied s-held Patio 2 Terrace");
  EXPECT_EQ(count("assets"), 2);
}

}  // namespace
}  // namespace morvane

namespace morvane {
namespace {

// Gives the room test a suite name of its own while keeping the helpers of the base fixture.
class PulledRoomTest : public SyncDaoMasterDataTest {};

// A room booked here for a walk-in the server has not taken keeps its guest through a pull, a
// tombstone and a replacement; once the stay is synced, the server's room wins again.
TEST_F(PulledRoomTest, ARoomHeldByAnUnsentWalkInKeepsItsGuest) {
  const Json serverRoom = {{"id", "room-1"},
                           {"business_id", "b1"},
                           {"name", "101"},
                           {"status", "available"},
                           {"daily_rate", 70}};
  upsert("rooms", serverRoom);
  // The stay carries the unsent state, not the room: the room is protected through the reservation
  // it names in current_reservation_id. The dates are in seconds, so 86400 is one day after 0.
  exec(
      "INSERT INTO hotel_reservations (id, business_id, guest_name, check_in_date, "
      "check_out_date, status, sync_status) VALUES ('w1', 'b1', 'Ann', 0, 86400, 'checked_in', "
      "'pending')");
  exec(
      "UPDATE rooms SET status = 'occupied', guest_name = 'Ann', current_reservation_id = 'w1', "
      "check_in_date = 0, check_out_date = 86400");
  const std::string row =
      "SELECT status || '|' || IFNULL(guest_name, '-') || '|' || IFNULL(current_reservation_id, "
      "'-') || '|' || IFNULL(check_out_date, '-') || '|' || daily_rate FROM rooms";
  // A push that failed has not reached the server any more than one still waiting, so both must
  // hold the room. The second round starts from the row the first one kept.
  for (const char* held : {"pending", "failed"}) {
    SCOPED_TRACE(held);
    exec(std::string("UPDATE hotel_reservations SET sync_status = '") + held + "'");
    Json pulled = serverRoom;
    // A changed rate tells a merge from a skip: 80 is stored while status, guest, stay and dates
    // remain. A held reservation, by contrast, is skipped as a whole.
    pulled["daily_rate"] = 80;
    upsert("rooms", pulled);
    EXPECT_EQ(scalar(row), "occupied|Ann|w1|86400|80.0");  // the rest follows the server
    await(dao.applyDeletions("rooms", {"room-1"}));
    EXPECT_EQ(scalar("SELECT count(*) FROM rooms"), "1");
  }
  // Only the stay changes here. That is enough to release the room, and the next pull then clears
  // the guest, the stay and the date, which its record does not mention.
  exec("UPDATE hotel_reservations SET sync_status = 'synced'");
  upsert("rooms", serverRoom);
  EXPECT_EQ(scalar(row), "available|-|-|-|70.0");
}

}  // namespace
}  // namespace morvane

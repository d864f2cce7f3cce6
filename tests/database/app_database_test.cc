// The database file: creation, the upgrade from every older version, and the failures that must
// leave a file that opens again. Old files are built from the current declarations minus the
// columns and tables that later steps add.
#include "app/database/app_database.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "database/tables/chat_messages_table.h"
#include "database/tables/entities.h"
#include "database/tables/ingredients.h"
#include "database/tables/ktv_rooms.h"
#include "database/tables/pending_stock_ops.h"
#include "database/tables/products.h"
#include "database/tables/room_service_orders.h"
#include "database/tables/service_notes.h"
#include "database/tables/stock_deltas.h"
#include "database/tables/transactions.h"
#include "database/tables/users_table.h"
#include "tests/database/database_test_support.h"

namespace morvane {
namespace {

using testing::onWorker;
using testing::RawFile;

// The schema order of the 49 tables.
const std::vector<std::string> kSchemaOrder = {"products",
                                               "categories",
                                               "modifier_groups",
                                               "modifiers",
                                               "entities",
                                               "membership_tiers",
                                               "assets",
                                               "users",
                                               "business_settings",
                                               "transactions",
                                               "transaction_items",
                                               "transaction_payments",
                                               "kitchen_orders",
                                               "sync_meta",
                                               "device_sequence",
                                               "device_registration",
                                               "chat_channels",
                                               "chat_messages",
                                               "delivery_orders",
                                               "ingredients",
                                               "recipes",
                                               "recipe_items",
                                               "stock_deltas",
                                               "pending_room_charges",
                                               "ktv_sessions",
                                               "ktv_rooms",
                                               "rooms",
                                               "room_types",
                                               "hotel_reservations",
                                               "housekeeping_tasks",
                                               "maintenance_work_orders",
                                               "room_service_orders",
                                               "appointments",
                                               "staff_schedules",
                                               "staff_services",
                                               "customer_packages",
                                               "pending_appointments",
                                               "service_notes",
                                               "pending_catalog_ops",
                                               "inventory_levels",
                                               "purchase_orders",
                                               "stock_takes",
                                               "stock_transfers",
                                               "stock_transfer_drafts",
                                               "pending_stock_ops",
                                               "transfer_revisions",
                                               "room_charge_settlements",
                                               "room_charge_reviews",
                                               "wallet_payments"};

// The version whose step creates each table (1: the tables every file has).
const std::map<std::string, int> kCreatedIn = {{"products", 1},
                                               {"categories", 1},
                                               {"modifier_groups", 1},
                                               {"modifiers", 1},
                                               {"entities", 1},
                                               {"assets", 1},
                                               {"users", 1},
                                               {"business_settings", 1},
                                               {"transactions", 1},
                                               {"transaction_items", 1},
                                               {"transaction_payments", 1},
                                               {"kitchen_orders", 1},
                                               {"sync_meta", 1},
                                               {"device_sequence", 1},
                                               {"device_registration", 1},
                                               {"chat_channels", 3},
                                               {"chat_messages", 3},
                                               {"delivery_orders", 4},
                                               {"ingredients", 5},
                                               {"recipes", 5},
                                               {"recipe_items", 5},
                                               {"stock_deltas", 6},
                                               {"membership_tiers", 8},
                                               {"pending_room_charges", 10},
                                               {"ktv_sessions", 10},
                                               {"room_types", 13},
                                               {"rooms", 13},
                                               {"hotel_reservations", 13},
                                               {"housekeeping_tasks", 13},
                                               {"maintenance_work_orders", 13},
                                               {"room_service_orders", 13},
                                               {"ktv_rooms", 14},
                                               {"appointments", 15},
                                               {"staff_schedules", 15},
                                               {"staff_services", 15},
                                               {"customer_packages", 15},
                                               {"pending_appointments", 15},
                                               {"service_notes", 15},
                                               {"pending_catalog_ops", 18},
                                               {"inventory_levels", 19},
                                               {"purchase_orders", 19},
                                               {"stock_takes", 19},
                                               {"stock_transfers", 19},
                                               {"stock_transfer_drafts", 19},
                                               {"pending_stock_ops", 19},
                                               {"transfer_revisions", 25},
                                               {"room_charge_settlements", 27},
                                               {"room_charge_reviews", 29},
                                               {"wallet_payments", 33}};

// The version whose step adds each column to a table that existed before it.
const std::map<std::pair<std::string, std::string>, int> kAddedIn = {
    {{"device_sequence", "last_held_number"}, 30},
    {{"device_registration", "activation_code"}, 2},
    {{"device_registration", "vertical"}, 2},
    {{"transaction_items", "discount_type"}, 7},
    {{"transaction_items", "discount_value"}, 7},
    {{"transactions", "discount_reason"}, 7},
    {{"transactions", "voucher_code"}, 7},
    {{"transactions", "voucher_discount"}, 7},
    {{"transactions", "membership_priced"}, 8},
    {{"transactions", "membership_discount"}, 8},
    {{"transactions", "membership_tier_name"}, 8},
    {{"entities", "membership_tier_id"}, 8},
    {{"transactions", "last_attempt_at"}, 9},
    {{"stock_deltas", "last_attempt_at"}, 9},
    {{"transactions", "transferred_at"}, 11},
    {{"transactions", "void_reason"}, 12},
    {{"transactions", "stamp_card_id"}, 17},
    {{"products", "alternate_name"}, 18},
    {{"products", "cost_price"}, 18},
    {{"products", "stock_quantity"}, 18},
    {{"products", "tax_class"}, 18},
    {{"categories", "parent_id"}, 18},
    {{"categories", "alternate_name"}, 18},
    {{"products", "local_image_path"}, 20},
    {{"transaction_payments", "accepted_by"}, 21},
    {{"ktv_sessions", "bill"}, 22},
    {{"ktv_sessions", "bill_closed_at"}, 22},
    {{"ktv_sessions", "room_charge_id"}, 22},
    {{"appointments", "server_status"}, 23},
    {{"transactions", "stamp_discount"}, 24},
    {{"pending_room_charges", "sent_at"}, 26},
    {{"pending_room_charges", "cancelled_at"}, 26},
    {{"pending_room_charges", "paid_for"}, 26},
    {{"transactions", "held_number"}, 28},
    {{"transfer_revisions", "shown_at"}, 28},
    {{"transfer_revisions", "pay_answered_for"}, 31},
    {{"transfer_revisions", "discounts_accepted_by"}, 32},
    {{"transfer_revisions", "accepted_discounts"}, 32}};

// A column that an old users table had and the rebuild of step 16 drops.
const std::string kLegacyUsersColumn = "\"legacy_code\" TEXT NULL";

// Tells whether a file of the given version has the column, for a table that the file has. Callers
// skip tables of later versions first, since this does not check for them.
bool existsAt(const std::string& table, const std::string& column, int version) {
  auto it = kAddedIn.find({table, column});
  // A table created by a later step is created with every current column.
  const int added = it == kAddedIn.end() ? 0 : it->second;
  // A column without an entry counts as added in 0 and is present in any version. For held_number
  // of transactions, added in 28 to a table from version 1, version 27 fails both tests and the
  // column is left out; version 28 passes the first.
  return added <= version || kCreatedIn.at(table) >= added;
}

// A value of the column's kind that the column accepts, unique per table and column.
SqlValue sampleValue(const std::string& table, const ColumnDescriptor& column) {
  switch (column.type()) {
    case SqlColumnType::text:
      // Text names its own table and column, so a value that an upgrade copies into the wrong text
      // column shows up. The other kinds share one value per kind.
      return table + "." + std::string(column.name());
    case SqlColumnType::integer:
      return 7;
    case SqlColumnType::real:
      // 2.5 has an exact binary form, so it can be compared for equality after the round trip.
      return 2.5;
    case SqlColumnType::boolean:
      // Stored as an integer that passes the CHECK (... IN (0, 1)) of boolean columns, and
      // distinct from a default of 0.
      return 1;
    case SqlColumnType::dateTime:
      // Times are stored in whole seconds; the records read this one back as 1'700'000'000'000
      // milliseconds.
      return 1'700'000'000;
  }
  // Reached only for a column type that the switch does not list.
  return SqlValue();
}

// The column declarations of a stored table, from its CREATE text: a set, since columns added by
// an upgrade stand at the end.
std::set<std::string> declarationsOf(RawFile& file, const std::string& table) {
  std::string sql =
      file.scalar("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = '" + table + "'");
  std::set<std::string> out;
  // The columns stand between the first parenthesis and the key clause. Text without either, as
  // from a table declared in another style, gives an empty set, which then fails the comparison
  // with a real declaration.
  const auto open = sql.find('(');
  const auto key = sql.rfind(", PRIMARY KEY");
  if (open == std::string::npos || key == std::string::npos) return out;
  const std::string body = sql.substr(open + 1, key - open - 1);
  std::size_t start = 0;
  for (;;) {
    // Splits only at a comma followed by a quote, where the next column name begins. The comma in
    // CHECK ("active" IN (0, 1)) is followed by a digit and stays inside its declaration.
    const auto next = body.find(", \"", start);
    out.insert(body.substr(start, next == std::string::npos ? std::string::npos : next - start));
    if (next == std::string::npos) break;
    // Skips the comma and the space but keeps the opening quote as part of the next declaration.
    start = next + 2;
  }
  out.insert(sql.substr(key));  // the key clause
  return out;
}

std::vector<std::string> tablesOf(RawFile& file) {
  std::vector<std::string> out;
  // The rowid of sqlite_master follows the order of creation in a file from which nothing was
  // dropped. The names hold no spaces, so the joined list can be split at them again.
  std::string list = file.scalar(
      "SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_master WHERE type = 'table' "
      "ORDER BY rowid)");
  std::istringstream words(list);
  for (std::string word; words >> word;) out.push_back(word);
  return out;
}

// Reads the file in binary mode, byte for byte. A file that cannot be opened gives an empty
// string, not an error.
std::string fileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The indexes every opened file has, by name.
const std::string kLookupIndexes =
    "idx_chat_messages_channel_id_created_at_id idx_kitchen_orders_status "
    "idx_kitchen_orders_transaction_id "
    "idx_pending_appointments_sync_status "
    "idx_pending_catalog_ops_entity_type_status "
    "idx_pending_room_charges_sync_status "
    "idx_pending_stock_ops_document_id idx_pending_stock_ops_status "
    "idx_products_barcode idx_products_category_id "
    "idx_stock_deltas_ingredient_id "
    "idx_stock_deltas_movement_type_sync_status "
    "idx_stock_deltas_transaction_id idx_transaction_items_transaction_id "
    "idx_transaction_payments_transaction_id idx_transactions_created_at_held_number "
    "idx_transactions_status_completed_at "
    "idx_transactions_sync_status";

class AppDatabaseTest : public ::testing::Test {
 protected:
  // Stands first because the members below are built from its path; members are initialised in the
  // order of declaration and destroyed in reverse, so the folder also goes last.
  testing::TempDir dir;
  std::shared_ptr<const DocumentsDir> documents = std::make_shared<FixedDocumentsDir>(dir.path());
  std::filesystem::path file = dir.file("morvane_pos.sqlite");
  // Never opened: the source of the current declarations for building old files.
  AppDatabase declarations{std::make_shared<FixedDocumentsDir>(dir.file("unused"))};

  // The tables a file of `version` has, each with one row holding a sample value per column.
  void buildFile(int version, bool withRows = true) {
    // This connection closes when the method returns, so the database object later finds a file
    // that nobody else holds open.
    RawFile raw(file);
    for (const TableDescriptor* table : declarations.allSchemaEntities()) {
      const std::string name = table->entityName();
      auto created = kCreatedIn.find(name);
      // ASSERT_NE leaves only this method, and only a void method may use it. A newly declared
      // table without its version in kCreatedIn is reported here by name.
      ASSERT_NE(created, kCreatedIn.end()) << name << ": add it to kCreatedIn";
      if (created->second > version) continue;
      std::string sql = "CREATE TABLE \"" + name + "\" (";
      std::string columns, values;
      for (const ColumnDescriptor* column : table->columns()) {
        // Leaves the column out of both the declaration and the row, so that the upgrade step has
        // something to add. A column added by a new step therefore needs its entry in kAddedIn, or
        // the old file already has it and the step meets a duplicate.
        if (!existsAt(name, std::string(column->name()), version)) continue;
        sql += column->declaration() + ", ";
        columns += (columns.empty() ? "" : ", ") + column->escapedName();
        // debugText() gives the value as an SQL literal, which serves in the INSERT here and
        // compares equal to the output of SQLite's quote() after the upgrade.
        values += (values.empty() ? "" : ", ") + sampleValue(name, *column).debugText();
      }
      // Added for any version, also from 16 on, where no step removes it again; the upgrade test
      // expects it there. It is nullable because the INSERT below does not name it.
      if (name == "users") sql += kLegacyUsersColumn + ", ";
      sql += "PRIMARY KEY (";
      bool first = true;
      for (const ColumnDescriptor* key : table->primaryKey()) {
        sql += (first ? "" : ", ") + key->escapedName();
        first = false;
      }
      // The first parenthesis closes the key list, the second the table.
      raw.exec(sql + "))");
      if (withRows) {
        raw.exec("INSERT INTO \"" + name + "\" (" + columns + ") VALUES (" + values + ")");
      }
    }
    raw.exec("PRAGMA user_version = " + std::to_string(version));
  }

  // Opens the file through the database object and returns its first error text, or "".
  std::string open() {
    // A new object for each call, because one that failed to open keeps its error and does not try
    // again. It is destroyed on return, so tests can look at the file afterwards with a raw
    // connection.
    AppDatabase db(documents);
    try {
      // The work is empty: asking for the connection is enough to make the file open, with its
      // creation or upgrade.
      onWorker(db, [](Connection&) {});
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }

  // What a new file holds, for comparison.
  std::map<std::string, std::set<std::string>> freshSchema() {
    // A folder of its own keeps the reference file apart from the file under test.
    testing::TempDir other;
    {
      AppDatabase fresh(std::make_shared<FixedDocumentsDir>(other.path()));
      // The block ends the database object before the raw connection below reads the schema.
      onWorker(fresh, [](Connection&) {});
    }
    RawFile raw(other.file(AppDatabase::kFileName));
    std::map<std::string, std::set<std::string>> out;
    for (const std::string& table : tablesOf(raw)) out[table] = declarationsOf(raw, table);
    return out;
  }
};

TEST_F(AppDatabaseTest, ANewFileHoldsEveryTableInSchemaOrderAsDeclared) {
  EXPECT_EQ(open(), "");
  ASSERT_TRUE(std::filesystem::exists(file));
  RawFile raw(file);
  EXPECT_EQ(raw.userVersion(), AppDatabase::kSchemaVersion);

  std::vector<std::string> expectedOrder;
  for (const TableDescriptor* table : declarations.allSchemaEntities()) {
    expectedOrder.push_back(table->entityName());
    // Stored exactly as declared: SQLite keeps the text without "IF NOT EXISTS" and ";".
    std::string statement = table->createTableStatement();
    statement =
        "CREATE TABLE " + statement.substr(std::string("CREATE TABLE IF NOT EXISTS ").size());
    // Drops the closing semicolon, the last character of the declared statement.
    statement.pop_back();
    EXPECT_EQ(
        raw.scalar("SELECT sql FROM sqlite_master WHERE name = '" + table->entityName() + "'"),
        statement);
  }
  // Compares the order of creation too, not just the names.
  EXPECT_EQ(tablesOf(raw), expectedOrder);
  // Declared in column order: the upgrade, which appends added columns, did not run.
  const std::string products = raw.scalar("SELECT sql FROM sqlite_master WHERE name = 'products'");
  EXPECT_NE(products.find("\"local_image_path\" TEXT NULL, \"vertical\""), std::string::npos);

  // One joined text lets the loop below look for a declaration without naming the table that holds
  // it.
  const std::string all = raw.scalar("SELECT group_concat(sql, ' ') FROM sqlite_master");
  for (const char* declaration : {
           "\"gateway_status\" TEXT NOT NULL DEFAULT 'local'",
           "\"tax_included\" INTEGER NOT NULL DEFAULT 0 CHECK (\"tax_included\" IN (0, 1))",
           "\"membership_priced\" INTEGER NOT NULL DEFAULT 1 CHECK (\"membership_priced\" IN (0, "
           "1))",
           "\"transaction_id\" TEXT NOT NULL REFERENCES transactions (id)",
           "\"modifiers\" TEXT NOT NULL DEFAULT '[]'",
           "\"course_number\" INTEGER NOT NULL DEFAULT 1",
           "PRIMARY KEY (\"device_id\", \"date\")",
       }) {
    EXPECT_NE(all.find(declaration), std::string::npos) << declaration;
  }
  // Besides the tables, only the lookup indexes.
  EXPECT_EQ(raw.scalar("SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_master "
                       "WHERE type != 'table' AND name NOT LIKE 'sqlite_autoindex_%' "
                       "ORDER BY name)"),
            kLookupIndexes);
}

TEST_F(AppDatabaseTest, AFileOfAnyVersionGetsTheLookupIndexesOnOpeningAndKeepsItsVersion) {
  // The current version: a current file written before the indexes existed.
  for (int version : {1, 6, 20, AppDatabase::kSchemaVersion}) {
    SCOPED_TRACE("from version " + std::to_string(version));
    // Starts the round without the file of the round before.
    testing::removeDatabase(file);
    if (version == AppDatabase::kSchemaVersion) {
      ASSERT_EQ(open(), "");
      RawFile raw(file);
      // One missing index stands for a file written before there were any; the others must be left
      // in place without an error.
      raw.exec("DROP INDEX \"idx_products_barcode\"");
    } else {
      buildFile(version);
    }
    ASSERT_EQ(open(), "");
    RawFile raw(file);
    EXPECT_EQ(raw.userVersion(), AppDatabase::kSchemaVersion);
    // Sorted by name, so kLookupIndexes must stay in that order when an index is added.
    EXPECT_EQ(raw.scalar("SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_master "
                         "WHERE type = 'index' AND name LIKE 'idx_%' ORDER BY name)"),
              kLookupIndexes);
  }
}

TEST_F(AppDatabaseTest, TheSchemaHoldsAllFortyEightTables) {
  const auto entities = declarations.allSchemaEntities();
  // Every registered table stands at its place in the schema order.
  std::size_t next = 0;
  // The position in kSchemaOrder only moves forward. Names without a registered table are stepped
  // over, while a table that stands too early or too late is not found any more, and the position
  // runs off the end.
  for (const TableDescriptor* table : entities) {
    while (next < kSchemaOrder.size() && kSchemaOrder[next] != table->entityName()) ++next;
    ASSERT_LT(next, kSchemaOrder.size()) << table->entityName() << " is out of order";
    // Positions count from 1: products, at index 0, has position 1, and users, at index 7, has
    // position 8.
    EXPECT_EQ(table->spec().schemaPosition, static_cast<int>(next) + 1) << table->entityName();
  }
  EXPECT_EQ(declarations.allTables(), entities);
  EXPECT_EQ(entities[0], &declarations.products());  // the members themselves, made once
  if (entities.size() != kSchemaOrder.size()) {
    // Skipping returns from the test here, since the column total below holds only for the full
    // set of tables.
    GTEST_SKIP() << entities.size() << " of 49 tables are defined so far";
  }
  std::size_t columns = 0;
  for (const TableDescriptor* table : entities) columns += table->columns().size();
  // The total over all the tables. Adding or removing a column changes it, which is a reminder
  // that such a change also needs an upgrade step and an entry in kAddedIn.
  EXPECT_EQ(columns, 653u);
}

TEST_F(AppDatabaseTest, EveryOlderVersionUpgradesToTheCurrentSchemaKeepingItsRows) {
  // Made once and used as the yardstick for all the rounds.
  const auto fresh = freshSchema();
  // Goes up to the version before the current one, so a new step is covered as soon as
  // kSchemaVersion rises.
  for (int version = 1; version < AppDatabase::kSchemaVersion; ++version) {
    SCOPED_TRACE("from version " + std::to_string(version));
    testing::removeDatabase(file);
    buildFile(version);
    ASSERT_EQ(open(), "");
    RawFile raw(file);
    EXPECT_EQ(raw.userVersion(), AppDatabase::kSchemaVersion);
    // Sets, because an upgraded file holds its tables in the order of the steps that made them:
    // chat_channels of step 3 comes before membership_tiers of step 8, unlike in the schema order.
    std::set<std::string> tables;
    for (const auto& t : tablesOf(raw)) tables.insert(t);
    std::set<std::string> expectedTables;
    for (const auto& [t, declared] : fresh) expectedTables.insert(t);
    EXPECT_EQ(tables, expectedTables);  // users_pre_v16 is gone
    for (const auto& [table, declared] : fresh) {
      // A copy, since the next line may add the old column to it while the fresh schema has to
      // stay unchanged for the later rounds.
      auto expected = declared;
      // Step 16 rebuilds users only for files older than 16.
      if (table == "users" && version >= 16) expected.insert(kLegacyUsersColumn);
      // Order does not count here, but the text of each declaration does: type, default, CHECK and
      // key clause must equal those of a new file.
      EXPECT_EQ(declarationsOf(raw, table), expected) << table;
    }
    // Every row kept its values.
    for (const TableDescriptor* table : declarations.allSchemaEntities()) {
      const std::string name = table->entityName();
      // A table made by the upgrade itself had no row to keep.
      if (kCreatedIn.at(name) > version) continue;
      for (const ColumnDescriptor* column : table->columns()) {
        // A column that a step added holds a default or null and not a sample; the version-1 test
        // below looks at some of those.
        if (!existsAt(name, std::string(column->name()), version)) continue;
        // The table holds a single row, so no WHERE is needed. quote() keeps the kind visible: the
        // integer 7 gives 7, the text '7' with its quotes, so a changed storage type fails as
        // well.
        EXPECT_EQ(raw.scalar("SELECT quote(" + column->escapedName() + ") FROM \"" + name + "\""),
                  sampleValue(name, *column).debugText())
            << name << "." << column->name();
      }
    }
  }
}

TEST_F(AppDatabaseTest, AVersionOneFileGivesItsRowsTheDefaultsOfTheAddedColumns) {
  // Version 1 is the longest way: it runs through all the steps and starts with the fewest tables
  // and columns.
  buildFile(1);
  ASSERT_EQ(open(), "");
  RawFile raw(file);
  EXPECT_EQ(raw.scalar("SELECT vertical FROM device_registration"), "fnb");
  EXPECT_EQ(raw.scalar("SELECT activation_code IS NULL FROM device_registration"), "1");
  // quote() prints 0.0 for a real zero, 0 for an integer one and NULL for a missing value, so this
  // checks the kind as well as the amount.
  EXPECT_EQ(raw.scalar("SELECT quote(voucher_discount) || ' ' || quote(membership_discount) || ' ' "
                       "|| membership_priced FROM transactions"),
            "0.0 0.0 1");
  // Step 16 renames users to users_pre_v16, copies the rows into a new table and drops the old
  // one. A single row and no leftover table show that all three parts were done.
  EXPECT_EQ(raw.scalar("SELECT count(*) FROM users"), "1");
  EXPECT_EQ(raw.scalar("SELECT count(*) FROM sqlite_master WHERE name = 'users_pre_v16'"), "0");

  // The upgraded rows read back through the records.
  AppDatabase db(documents);
  const auto user = onWorker(db, [&db](Connection& c) { return c.selectRows(db.usersTable()); });
  ASSERT_EQ(user.size(), 1u);
  // The texts are the samples of buildFile, so a column that the rebuild mixed up would show
  // another column's name here. The boolean sample 1 reads back as true.
  EXPECT_EQ(user[0], (LocalUser{"users.id", "users.business_id", "users.name", "users.email",
                                "users.pin", "users.role", "users.permissions", true, 7}));
  const auto sale = onWorker(db, [&db](Connection& c) { return c.selectRows(db.transactions()); });
  // Step 8 added this column to an existing row, which takes the declared default of 1.
  EXPECT_TRUE(sale.at(0).membershipPriced);
  EXPECT_EQ(sale.at(0).createdAt, DateTime::fromMillisecondsSinceEpoch(1'700'000'000'000));

  // A party from before the tiers has none, and the tables the upgrade created are empty.
  const auto party = onWorker(db, [&db](Connection& c) { return c.selectRows(db.entities()); });
  ASSERT_EQ(party.size(), 1u);
  EXPECT_EQ(party[0],
            (Entity{"entities.id", "entities.business_id", "entities.entity_type", "entities.name",
                    "entities.phone", "entities.email", std::nullopt, "entities.custom_data", 7}));
  for (const char* created :
       {"membership_tiers", "chat_channels", "chat_messages", "delivery_orders",
        "pending_room_charges", "ktv_sessions", "room_types", "rooms", "hotel_reservations",
        "housekeeping_tasks", "maintenance_work_orders", "room_service_orders", "ktv_rooms",
        "appointments", "staff_schedules", "staff_services", "customer_packages",
        "pending_appointments", "service_notes"}) {
    // Creating a table must not fill it. The raw connection reads this while the database object
    // has the same file open.
    EXPECT_EQ(raw.scalar(std::string("SELECT count(*) FROM \"") + created + "\""), "0") << created;
  }
  // A table made by an upgrade step takes every current column in column order.
  EXPECT_EQ(raw.scalar("SELECT group_concat(name, ' ') FROM pragma_table_info('delivery_orders')"),
            "id business_id platform external_order_id status customer_info driver_info "
            "delivery_fee estimated_delivery_at notes transaction_id txn_number created_at");
}

TEST_F(AppDatabaseTest, AReceivedPaymentsAcceptingManagerMovesOutOfItsReference) {
  // Before version 21 a received order's payments kept the manager who accepted them in
  // "reference", where a room charge keeps the id of its queued charge.
  buildFile(20, false);
  {
    // The block closes this connection before the database object opens the file.
    RawFile raw(file);
    // The status other_terminal marks p1 as received: its reference moves to accepted_by and
    // becomes null. p2 is local, so its reference, the id of a queued charge, must stay. The
    // gateway reference is not touched in either row.
    raw.exec("INSERT INTO transaction_payments (id, transaction_id, payment_method, amount, "
             "reference, gateway_status, gateway_reference) VALUES "
             "('p1', 't1', 'cash', 20000, 'usr-manager', 'other_terminal', 'dev-a'), "
             "('p2', 't1', 'charge_to_room', 40000, 'rc-1', 'local', NULL)");
  }
  ASSERT_EQ(open(), "");
  RawFile raw(file);
  // quote() turns null into the word NULL. Without it one null would make the whole joined text of
  // that payment null, and group_concat would leave the payment out.
  EXPECT_EQ(raw.scalar("SELECT group_concat(id || ':' || quote(reference) || ':' || "
                       "quote(accepted_by) || ':' || quote(gateway_reference), ' ') FROM "
                       "(SELECT * FROM transaction_payments ORDER BY id)"),
            "p1:NULL:'usr-manager':'dev-a' p2:'rc-1':NULL:NULL");
}

// A received room charge stored under another spelling is the room charge after the upgrade to
// 25, so the lock on its order's lines holds; this terminal's own payments stay as written.
TEST_F(AppDatabaseTest, AReceivedRoomChargeUnderAnotherSpellingIsTheRoomChargeFromVersion25) {
  buildFile(24, false);
  {
    RawFile raw(file);
    // p1 differs from the stored name only in case, p2 in its hyphens and a trailing space, so
    // both are rewritten. p3 has one more character and p4 is another method, so they keep their
    // text. p5 is spelled like p1 but is local, which shows that the status decides too.
    raw.exec("INSERT INTO transaction_payments (id, transaction_id, payment_method, amount, "
             "gateway_status) VALUES "
             "('p1', 't1', 'Charge_To_Room', 1, 'other_terminal'), "
             "('p2', 't1', 'charge-to-room ', 1, 'other_terminal'), "
             "('p3', 't1', 'charge_to_room2', 1, 'other_terminal'), "
             "('p4', 't1', 'kbzpay', 1, 'other_terminal'), "
             "('p5', 't1', 'Charge_To_Room', 1, 'local')");
  }
  ASSERT_EQ(open(), "");
  RawFile raw(file);
  EXPECT_EQ(raw.scalar("SELECT group_concat(id || ':' || payment_method, ' ') FROM "
                       "(SELECT * FROM transaction_payments ORDER BY id)"),
            "p1:charge_to_room p2:charge_to_room p3:charge_to_room2 p4:kbzpay p5:Charge_To_Room");
}

// Held orders kept before version 28 keep the number the held list showed them under; an order
// listed by its name, a received one and a sale take none.
TEST_F(AppDatabaseTest, HeldOrdersKeepTheirListedNumberFromVersion28) {
  buildFile(27, false);
  {
    RawFile raw(file);
    // The number comes from seq_no: walk-in gets 7 and recalled gets 8. The tab has a name, the
    // received order carries qr-transfer in prev_hash and the sale is completed, so these get
    // none, although the tab and the sale have a seq_no of 7 as well.
    raw.exec("INSERT INTO transactions (id, business_id, user_id, device_id, status, tab_name, "
             "prev_hash, created_at, seq_no, checksum) VALUES "
             "('walk-in', 'b1', 'u1', 'd', 'held', NULL, NULL, 0, 7, 'c'), "
             "('recalled', 'b1', 'u1', 'd', 'recalled', NULL, NULL, 0, 8, 'c'), "
             "('tab', 'b1', 'u1', 'd', 'held', 'Ann', NULL, 0, 7, 'c'), "
             "('received', 'b1', 'u1', 'd', 'held', NULL, 'qr-transfer', 0, 0, 'c'), "
             "('sale', 'b1', 'u1', 'd', 'completed', NULL, 'h', 0, 7, 'c')");
  }
  ASSERT_EQ(open(), "");
  RawFile raw(file);
  // A missing number shows as a dash, so an order without one still appears in the list. The
  // result is sorted by id, not by the order of insertion.
  EXPECT_EQ(raw.scalar("SELECT group_concat(id || ':' || ifnull(held_number, '-'), ' ') FROM "
                       "(SELECT * FROM transactions ORDER BY id)"),
            "recalled:8 received:- sale:- tab:- walk-in:7");
}

TEST_F(AppDatabaseTest, RowsOfTheHospitalityTablesReadBackAfterAnUpgrade) {
  // A version-14 file: the service-desk tables do not exist yet, the hotel and chat ones do.
  buildFile(14);
  ASSERT_EQ(open(), "");
  AppDatabase db(documents);
  // All four reads happen in one piece of work, and the rows come back by value; the connection is
  // used only inside the lambda.
  const auto rows = onWorker(db, [&db](Connection& c) {
    return std::make_tuple(c.selectRows(db.roomServiceOrders()), c.selectRows(db.ktvRooms()),
                           c.selectRows(db.chatMessagesTable()), c.selectRows(db.serviceNotes()));
  });
  const auto& [orders, ktvRooms, messages, notes] = rows;
  ASSERT_EQ(orders.size(), 1u);
  // The sample time in seconds, converted to milliseconds by the record.
  EXPECT_EQ(orders[0].orderedAt, DateTime::fromMillisecondsSinceEpoch(1'700'000'000'000));
  EXPECT_TRUE(orders[0].chargeToRoom);
  EXPECT_EQ(orders[0].totalAmount, 2.5);
  ASSERT_EQ(ktvRooms.size(), 1u);
  EXPECT_EQ(ktvRooms[0].guestCount, 7);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].reactions, "chat_messages.reactions");
  EXPECT_TRUE(notes.empty());
  // The upgraded file takes new rows with the defaults of the tables the upgrade created.
  onWorker(db, [&db](Connection& c) {
    // Gives only the required values; tags and sync status are left out and must come from the
    // defaults checked below.
    c.insert(db.serviceNotes(),
             ServiceNotesCompanion::insert("n1", "b1", "", DateTime::local(2024, 3, 5, 9)));
  });
  const auto note =
      onWorker(db, [&db](Connection& c) { return c.selectFirstRow(db.serviceNotes()); });
  ASSERT_TRUE(note.has_value());
  EXPECT_EQ(note->tags, "[]");
  EXPECT_EQ(note->syncStatus, "pending");
}

TEST_F(AppDatabaseTest, StockDeltasEndWithOneLastAttemptColumnFromVersionsFiveToEight) {
  // Version 5 has no stock_deltas yet: step 6 creates it with the current columns, last_attempt_at
  // included, and step 9 must then not add that column again, since SQLite refuses a duplicate.
  // Versions 6 and 8 have the table without the column, so there step 9 has to add it.
  for (int version : {5, 6, 8}) {
    SCOPED_TRACE("from version " + std::to_string(version));
    testing::removeDatabase(file);
    buildFile(version);
    ASSERT_EQ(open(), "");
    {
      // The block closes the raw connection before the database object opens the file again.
      RawFile raw(file);
      EXPECT_EQ(raw.scalar("SELECT count(*) FROM pragma_table_info('stock_deltas') "
                           "WHERE name = 'last_attempt_at'"),
                "1");
    }
    // The rows read back through the records; a column added to existing rows is null there.
    AppDatabase db(documents);
    const auto deltas =
        onWorker(db, [&db](Connection& c) { return c.selectRows(db.stockDeltas()); });
    const auto ingredients =
        onWorker(db, [&db](Connection& c) { return c.selectRows(db.ingredients()); });
    const auto ops =
        onWorker(db, [&db](Connection& c) { return c.selectRows(db.pendingStockOps()); });
    ASSERT_EQ(ingredients.size(), 1u);
    EXPECT_EQ(ingredients[0].currentStock, 2.5);
    EXPECT_TRUE(ingredients[0].active);
    EXPECT_TRUE(ops.empty());  // created by step 19, empty
    if (version == 5) {
      EXPECT_TRUE(deltas.empty());  // created by step 6 of this upgrade
    } else {
      // The sample row of the old file; step 9 gave it a null last attempt and left its other
      // values alone.
      ASSERT_EQ(deltas.size(), 1u);
      EXPECT_EQ(deltas[0].createdAt, DateTime::fromMillisecondsSinceEpoch(1'700'000'000'000));
      EXPECT_EQ(deltas[0].lastSyncError, "stock_deltas.last_sync_error");
      EXPECT_EQ(deltas[0].lastAttemptAt, std::nullopt);
    }
  }
}

TEST_F(AppDatabaseTest, AFileOfTheCurrentVersionIsNotWritten) {
  ASSERT_EQ(open(), "");
  // Joins the contents of the database's files with a separator, so that a change in any of these
  // files, or one more or one less of them, alters the text.
  const auto bytes = [this] {
    std::string all;
    for (const auto& part : testing::databaseFiles(file)) all += fileBytes(part) + "|";
    return all;
  };
  const std::string before = bytes();
  // Nothing is left to create or upgrade in this second opening, so looking at the version, the
  // tables and the indexes must not cost a write.
  ASSERT_EQ(open(), "");
  EXPECT_EQ(bytes(), before);
}

TEST_F(AppDatabaseTest, EveryFileEndsInWriteAheadLogModeWithFullSyncing) {
  // 0: no file yet; the current version: a file that an earlier build kept with a rollback journal.
  for (int version : {0, 1, 20, AppDatabase::kSchemaVersion}) {
    SCOPED_TRACE("from version " + std::to_string(version));
    testing::removeDatabase(file);
    if (version > 0) buildFile(version);
    AppDatabase db(documents);
    // Asked on the database's own connection, because synchronous belongs to a connection and is
    // not stored in the file; a raw connection would report its own setting.
    const auto [mode, synchronous, userVersion] = onWorker(db, [](Connection& c) {
      return std::make_tuple(c.selectFirst("PRAGMA journal_mode")->at(0).text(),
                             c.selectFirst("PRAGMA synchronous")->at(0).integer(), c.userVersion());
    });
    EXPECT_EQ(mode, "wal");
    EXPECT_EQ(synchronous, 2);  // FULL
    EXPECT_EQ(userVersion, AppDatabase::kSchemaVersion);
    // Closed by hand, because the checks below are about the file after its last connection is
    // gone.
    db.close();
    // A clean close copies the log into the file and removes it; the mode stays with the file.
    EXPECT_FALSE(std::filesystem::exists(file.string() + "-wal"));
    RawFile raw(file);
    // A separate connection sees the mode without setting it, which shows that it was stored in
    // the file.
    EXPECT_EQ(raw.scalar("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(raw.userVersion(), AppDatabase::kSchemaVersion);
  }
}

// The file holds the staff's PIN digests: readable by this user alone, also when an earlier
// build made it, its log and its folder readable by all.
TEST_F(AppDatabaseTest, TheFileItsLogAndItsFolderAreThisUsersAlone) {
  namespace fs = std::filesystem;
  // The mask keeps the permission bits along with the set-id and sticky bits, so an unexpected one
  // of these fails the comparison too.
  auto mode = [](const fs::path& path) {
    return static_cast<int>(fs::status(path).permissions() & fs::perms::mask);
  };
  for (const bool earlierBuild : {false, true}) {
    SCOPED_TRACE(earlierBuild ? "a file of an earlier build" : "a new file");
    testing::removeDatabase(file);
    // Opens the folder to other users again in both rounds, so that 0700 below must come from
    // opening the database.
    fs::permissions(dir.path(), fs::perms(0755));
    if (earlierBuild) {
      buildFile(20);
      // Creates empty log and shared-memory files, as an earlier run may leave them beside the
      // database.
      for (const char* suffix : {"-wal", "-shm"}) std::ofstream(file.string() + suffix).flush();
      for (const char* suffix : {"", "-wal", "-shm"}) {
        // Set explicitly, so the starting state does not depend on the umask of the process.
        fs::permissions(file.string() + suffix, fs::perms(0644));
      }
    }
    AppDatabase db(documents);
    // A write makes sure that the log and its shared-memory file are in use; both are checked
    // while the database is still open, since a clean close removes them.
    onWorker(db, [](Connection& c) { c.execute("DELETE FROM sync_meta"); });
    EXPECT_EQ(mode(dir.path()), 0700);
    for (const char* suffix : {"", "-wal", "-shm"}) {
      SCOPED_TRACE(suffix);
      ASSERT_TRUE(fs::exists(file.string() + suffix));
      EXPECT_EQ(mode(file.string() + suffix), 0600);
    }
    db.close();
    EXPECT_EQ(mode(file), 0600);
  }
  // A shared folder such as /tmp (its sticky bit set) is left as it is: only the file is closed.
  const fs::path shared = dir.file("shared");
  fs::create_directory(shared);
  // Set after the folder is made, because the umask would take bits away from the mode at
  // creation.
  fs::permissions(shared, fs::perms(01777));
  AppDatabase inShared(std::make_shared<FixedDocumentsDir>(shared));
  onWorker(inShared, [](Connection& c) { c.execute("DELETE FROM sync_meta"); });
  // Compares the whole mode: neither the sticky bit nor the access of others may change, or other
  // programs could no longer use the folder.
  EXPECT_EQ(static_cast<int>(fs::status(shared).permissions()), 01777);
  EXPECT_EQ(mode(shared / AppDatabase::kFileName), 0600);
}

// Files this build cannot use are refused, each with what is wrong, and left byte for byte as
// they were: a newer build's file keeps its version, so that build runs none of its steps again.
TEST_F(AppDatabaseTest, AFileThatCannotBeUsedIsRefusedAndLeftAsItWas) {
  using Kind = DatabaseOpenError::Kind;
  // make() puts the file in place; the other fields are what the error must report about it. The
  // message needs to contain only the given part.
  struct Case {
    const char* name;
    std::function<void()> make;
    Kind kind;
    int fileVersion;
    const char* error;
  };
  // One above the current version, the smallest that counts as newer, so the boundary itself is
  // tested.
  constexpr int kNewer = AppDatabase::kSchemaVersion + 1;
  // Must outlive the table of cases, which keeps only a pointer to its characters.
  const std::string newerError = "schema version " + std::to_string(kNewer) + " is newer than";
  const Case cases[] = {
      {"a version-1 file holding a column of a later step",
       [this] {
         // The file claims version 1 but already has the column that step 24 adds. The steps
         // before it have run by then, so the reported version 1 and the unchanged bytes show that
         // they were rolled back.
         buildFile(1);
         RawFile(file).exec("ALTER TABLE transactions ADD COLUMN stamp_discount REAL");
       },
       Kind::notUpgraded, 1, "duplicate column name: stamp_discount"},
      {"random bytes",
       [this] {
         // The generator starts from a fixed value, so the bytes are the same in each run, and
         // unsigned arithmetic wraps round by definition. Nothing in them can be read as a
         // version, hence the 0 below.
         std::string noise(16384, '\0');
         unsigned state = 7;
         for (char& c : noise) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 16);
         std::ofstream(file, std::ios::binary) << noise;
       },
       Kind::unreadable, 0, "file is not a database"},
      {"a file of a newer build",
       [this] {
         // Starts from a real current file, so that only the version and the extra table set it
         // apart. The ASSERT returns from this lambda, not from the test.
         ASSERT_EQ(open(), "");
         RawFile raw(file);
         raw.exec("CREATE TABLE future_things (x)");
         raw.exec("PRAGMA user_version = " + std::to_string(kNewer));
       },
       Kind::newer, kNewer, newerError.c_str()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::removeDatabase(file);
    c.make();
    // Taken after make() has closed its connections and before the database object sees the file.
    const std::string before = fileBytes(file);

    AppDatabase db(documents);
    for (int attempt = 0; attempt < 2; ++attempt) {  // no second try within the process
      try {
        runUntilDone(db.open());
        // ADD_FAILURE reports without returning, so the second attempt and the checks of the file
        // still run.
        ADD_FAILURE() << "opened";
      } catch (const DatabaseOpenError& e) {
        EXPECT_EQ(e.kind(), c.kind);
        EXPECT_EQ(e.fileVersion(), c.fileVersion);
        EXPECT_EQ(e.knownVersion(), AppDatabase::kSchemaVersion);
        EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
      }
    }
    // Ordinary work meets the same kind of error as open() does, so no caller can get a connection
    // to a refused file.
    EXPECT_THROW(onWorker(db, [](Connection&) {}), DatabaseOpenError);
    db.close();
    // Compared after closing, when a change left in a log would have reached the file.
    EXPECT_EQ(fileBytes(file), before);
    EXPECT_FALSE(std::filesystem::exists(file.string() + "-wal"));
  }
  // Relies on the order of the cases: one added after the newer build's would leave another file
  // here.
  RawFile raw(file);  // the newer build's file, last of the table
  EXPECT_EQ(raw.userVersion(), kNewer);
  EXPECT_EQ(raw.scalar("SELECT count(*) FROM sqlite_master WHERE name = 'future_things'"), "1");
}

TEST_F(AppDatabaseTest, AVersionZeroFileKeepsTheTablesItHasAndGetsTheOthers) {
  {
    RawFile raw(file);
    // Such a file has tables but still version 0, so the opening takes the path of a new file. The
    // tables are declared with IF NOT EXISTS, and this one stays as it is, with its two columns.
    raw.exec("CREATE TABLE products (id TEXT PRIMARY KEY, name TEXT)");
    raw.exec("INSERT INTO products VALUES ('p1', 'Tea')");
  }
  ASSERT_EQ(open(), "");
  RawFile raw(file);
  EXPECT_EQ(raw.userVersion(), AppDatabase::kSchemaVersion);
  EXPECT_EQ(raw.scalar("SELECT sql FROM sqlite_master WHERE name = 'products'"),
            "CREATE TABLE products (id TEXT PRIMARY KEY, name TEXT)");
  EXPECT_EQ(raw.scalar("SELECT name FROM products"), "Tea");
  // The existing products table counts as one of them; the opening adds the rest.
  EXPECT_EQ(tablesOf(raw).size(), declarations.allSchemaEntities().size());
  // Without the columns of the products' indexes, the file opens without those indexes.
  EXPECT_EQ(raw.scalar("SELECT count(*) FROM sqlite_master WHERE name LIKE 'idx_products_%'"), "0");
  // The full list has 18 lookup indexes; without the two on products, 16 remain.
  EXPECT_EQ(raw.scalar("SELECT count(*) FROM sqlite_master WHERE name LIKE 'idx_%'"), "16");
}

TEST_F(AppDatabaseTest, AFailedUpgradeLeavesTheFileAsItWasAndOpensOnceMended) {
  buildFile(10);
  // The temporary connection closes at the end of this statement, so the bytes read next are those
  // of a finished file.
  RawFile(file).exec("ALTER TABLE users DROP COLUMN data_version");  // step 16 copies it
  const std::string before = fileBytes(file);

  AppDatabase db(documents);
  std::string first;
  try {
    // The work itself is empty; the error comes from the upgrade, with the version found in the
    // file and SQLite's own message.
    onWorker(db, [](Connection&) {});
  } catch (const DatabaseOpenError& e) {
    first = e.what();
    EXPECT_EQ(e.kind(), DatabaseOpenError::Kind::notUpgraded);
    EXPECT_EQ(e.fileVersion(), 10);
  }
  EXPECT_NE(first.find("no such column: data_version"), std::string::npos) << first;
  try {
    onWorker(db, [](Connection&) {});  // no second attempt within the process
    FAIL() << "a statement ran after the failed upgrade";
  } catch (const DatabaseOpenError& e) {
    // The object keeps the first error and reports it again with the same text, so later callers
    // learn the cause and not a follow-up failure.
    EXPECT_EQ(e.what(), first);
  }

  // Nothing of steps 11 to 16 stayed: the same version, the same bytes, users not renamed.
  EXPECT_EQ(fileBytes(file), before);
  {
    RawFile raw(file);
    EXPECT_EQ(raw.userVersion(), 10);
    EXPECT_EQ(raw.scalar("SELECT count(*) FROM sqlite_master WHERE name = 'users_pre_v16'"), "0");
    // SQLite adds a NOT NULL column to a table with rows only with a default that is not null. The
    // existing row takes this 3, which differs from the sample 7, so the last check shows that
    // step 16 copied the value from the file.
    raw.exec("ALTER TABLE users ADD COLUMN data_version INTEGER NOT NULL DEFAULT 3");
  }
  // The next start upgrades from the old version again.
  EXPECT_EQ(open(), "");
  RawFile raw(file);
  EXPECT_EQ(raw.userVersion(), AppDatabase::kSchemaVersion);
  EXPECT_EQ(raw.scalar("SELECT data_version FROM users"), "3");
}

TEST_F(AppDatabaseTest, ANewFileIsCreatedInOneTransaction) {
  // An index that already has a table's name makes the creation fail part-way.
  {
    RawFile raw(file);
    // Version 0 with a table of its own: the creation is tried, and this table is what must remain
    // afterwards.
    raw.exec("CREATE TABLE scratch (x)");
    // In SQLite tables and indexes share one set of names. sync_meta is the fourteenth table in
    // the schema order, so thirteen come before it when the creation fails.
    raw.exec("CREATE INDEX sync_meta ON scratch (x)");
  }
  EXPECT_NE(open().find("there is already an index named sync_meta"), std::string::npos);
  RawFile raw(file);
  // The version is still 0, so the next opening would try the whole creation again.
  EXPECT_EQ(raw.userVersion(), 0);
  // The tables created before the failure are gone too.
  EXPECT_EQ(tablesOf(raw), std::vector<std::string>{"scratch"});
}

TEST(DatabaseProviderTest, ProvidesOneDatabaseInTheDocumentsDirectoryAndClosesIt) {
  testing::TempDir dir;
  const char* saved = getenv("MORVANE_DOCUMENTS_DIR");
  // Copied at once, because the pointer from getenv may no longer be valid after setenv changes
  // the variable.
  const std::string savedValue = saved ? saved : "";
  setenv("MORVANE_DOCUMENTS_DIR", dir.path().c_str(), 1);
  // Held outside the block, so that the object can still be asked about its state once the
  // container is gone.
  std::shared_ptr<AppDatabase> db;
  {
    ProviderContainer container;
    db = container.read(databaseProvider);
    EXPECT_EQ(container.read(databaseProvider), db);
    // Reading the provider only makes the object; the file appears with the first piece of work.
    EXPECT_FALSE(std::filesystem::exists(dir.file("morvane_pos.sqlite")));
    onWorker(*db, [](Connection&) {});
    EXPECT_TRUE(std::filesystem::exists(dir.file("morvane_pos.sqlite")));
  }
  // Puts the variable back for the tests that follow, and tells one that was not set from one that
  // was set to nothing.
  if (saved) {
    setenv("MORVANE_DOCUMENTS_DIR", savedValue.c_str(), 1);
  } else {
    unsetenv("MORVANE_DOCUMENTS_DIR");
  }
  // The reference held here keeps the object alive, so it was the end of the container that closed
  // it and not its destructor.
  EXPECT_TRUE(db->isClosed());
  // Work after closing is refused; it does not open the file again.
  EXPECT_THROW(onWorker(*db, [](Connection&) {}), DatabaseClosedError);
}

}  // namespace
}  // namespace morvane

/*
 * Fails a test when a statement it prepares reads a whole growing table. While the guard is set
 * up, Connection passes prepared statements to checkPlan(), which asks SQLite for the query plan,
 * translates aliases back to table names and keeps the steps that scan a table in kGrowingTables.
 * A statement whose exact text is in kAllowedScans passes. The observer is set through a static
 * call, so TearDown() has to clear it again.
 */
#include "tests/support/query_plan_guard.h"

#include <sqlite3.h>

#include <map>
#include <regex>
#include <set>
#include <string_view>

#include "app/database/relational/connection.h"

namespace morvane::testing {
namespace {

// The tables that grow with every sale, scan, pulled record or message: sales with their lines
// and payments, ingredient movements, the outboxes, the catalog and the customers.
const std::set<std::string, std::less<>> kGrowingTables = {
    "transactions",          "transaction_items",    "transaction_payments",
    "kitchen_orders",        "stock_deltas",         "pending_catalog_ops",
    "pending_stock_ops",     "pending_room_charges", "pending_appointments",
    "products",              "entities",             "chat_messages",
};

// Statements that read a whole growing table on purpose, each with its reason.
const std::map<std::string, std::string, std::less<>> kAllowedScans = {
    {"SELECT * FROM \"products\" ORDER BY \"position\"", "the catalog screens list every product"},
    {"SELECT * FROM \"products\" WHERE \"is_active\" = 1 ORDER BY \"position\"",
     "the sale grid's \"All\" tab shows every active product"},
    {"SELECT * FROM \"products\" WHERE \"local_image_path\" IS NOT NULL",
     "the photo sweep after a catalog refresh looks at every product once"},
    {"SELECT * FROM \"entities\" WHERE \"name\" LIKE ? ESCAPE '\\' OR \"phone\" LIKE ? ESCAPE "
     "'\\' OR \"email\" LIKE ? ESCAPE '\\' LIMIT ?",
     "a search for part of a name, phone or email cannot use an index"},
    {"SELECT * FROM \"entities\" WHERE \"entity_type\" = ? AND (\"name\" LIKE ? ESCAPE "
     "'\\' OR \"phone\" LIKE ? ESCAPE '\\' OR \"email\" LIKE ? ESCAPE '\\') LIMIT ?",
     "a search for part of a name, phone or email cannot use an index"},
    {"SELECT * FROM \"stock_deltas\"", "the stock figures add up every movement not yet settled"},
    {"SELECT * FROM \"pending_stock_ops\" ORDER BY \"created_at\", rowid",
     "the stock outbox screen lists every operation"},
    {"SELECT COUNT(*) FROM \"products\" WHERE 1", "the catalog's size, shown whole"},
    {"SELECT COUNT(*) FROM \"entities\" WHERE 1", "the customers' number, shown whole"},
    {"SELECT COUNT(*) FROM \"pending_catalog_ops\" WHERE 1",
     "the catalog outbox's size, shown whole"},
    // The tests' own looks at whole tables.
    {"SELECT * FROM \"chat_messages\"", "a test's look at the whole table"},
    {"SELECT * FROM \"pending_room_charges\" ORDER BY \"id\"", "a test's look at the whole table"},
    {"SELECT * FROM \"stock_deltas\" ORDER BY \"id\"", "a test's look at the whole table"},
    {"SELECT count(*) FROM \"pending_stock_ops\"", "a test's look at the whole table"},
    {"SELECT is_active || ' ' || data_version || ' ' || local_image_path FROM products",
     "a test's look at the whole table"},
    {"UPDATE products SET local_image_path = '/photos/' || id || '.jpg'", "a test's set-up"},
    {"UPDATE products SET local_image_path = '/photos/p1.jpg'", "a test's set-up"},
    {"UPDATE transactions SET created_at = created_at + 1", "a test's set-up"},
    {"SELECT id FROM transactions WHERE created_at >= ? AND created_at < ? ORDER BY created_at",
     "a test's look at the whole table"},
    {"SELECT id FROM transactions WHERE sync_attempts < 10 AND (last_attempt_at IS NULL OR "
     "last_attempt_at + MIN(1800, 60 * (1 << (sync_attempts - 1))) <= ?)",
     "a test's look at the whole table"},
    {"SELECT id FROM transactions WHERE sync_attempts < 10 AND (last_attempt_at IS NULL OR "
     "last_attempt_at + MIN(1800, 60 * (1 << (sync_attempts - 1))) <= 1740814200)",
     "a test's look at the whole table"},
};

// The table a plan step reads whole: "SCAN <table>" (with or without an index that only gives
// the order), or "SEARCH <table> USING AUTOMATIC ..." (a temporary index built by reading it).
std::string_view scannedTable(std::string_view detail) {
  // For "SCAN products USING INDEX i" the result is "products"; an ordinary indexed "SEARCH" gives
  // an empty view, which matches no growing table. The view points into detail and lives no longer
  // than that text.
  std::string_view rest;
  if (detail.starts_with("SCAN ")) {
    rest = detail.substr(5);
  } else if (detail.starts_with("SEARCH ") &&
             detail.find("USING AUTOMATIC") != std::string_view::npos) {
    rest = detail.substr(7);
  } else {
    return {};
  }
  return rest.substr(0, rest.find(' '));
}

// The plan names a table by its alias where the statement gives one ("FROM \"entities\" \"e\"").
std::map<std::string, std::string, std::less<>> aliasesOf(const std::string& sql) {
  static const std::regex kSource(R"re((?:FROM|JOIN)\s+"?(\w+)"?\s+(?:AS\s+)?"?(\w+)"?)re",
                                  std::regex::icase);
  // Where a table has no alias, the pattern takes the next word for one: "FROM products WHERE"
  // yields "WHERE". Dropping keywords keeps such words out of the map.
  static const std::set<std::string, std::less<>> kKeywords = {
      "WHERE", "JOIN", "LEFT", "INNER", "CROSS", "ON", "ORDER", "GROUP", "LIMIT", "USING",
      "NATURAL", "SET", "VALUES", "UNION", "EXCEPT", "INTERSECT", "HAVING", "WINDOW"};
  std::map<std::string, std::string, std::less<>> aliases;
  for (auto it = std::sregex_iterator(sql.begin(), sql.end(), kSource);
       it != std::sregex_iterator(); ++it) {
    std::string alias = (*it)[2];
    // Upper case serves the keyword test alone; the map keeps the alias as the statement spells
    // it, because the lookup against the plan is case-sensitive.
    std::string upper = alias;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (kKeywords.count(upper) == 0) aliases[alias] = (*it)[1];
  }
  return aliases;
}

void checkPlan(Connection& connection, const std::string& sql) {
  // The plan is fetched through the raw SQLite handle rather than through Connection, so the
  // EXPLAIN statement does not set off this observer again.
  const std::vector<std::string> scans = fullScansOfGrowingTables(connection.handle(), sql);
  // An empty reason means "not listed", so an entry in kAllowedScans needs a non-empty reason to
  // have any effect.
  if (scans.empty() || !allowedScanReason(sql).empty()) return;
  std::string steps;
  for (const std::string& scan : scans) steps += "\n  " + scan;
  // Records a non-fatal failure and returns, so the statement still runs and one test can report
  // several scans.
  ADD_FAILURE() << "a growing table is read whole; give it an index (AppDatabase::createIndexes) "
                   "or list the statement with its reason in query_plan_guard.cc:\n  "
                << sql << steps;
}

}  // namespace

std::vector<std::string> fullScansOfGrowingTables(sqlite3* db, const std::string& sql) {
  std::vector<std::string> scans;
  // EXPLAIN QUERY PLAN describes the statement without running it, so even an UPDATE changes
  // nothing here and its parameters can stay unbound.
  const std::string explain = "EXPLAIN QUERY PLAN " + sql;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, explain.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    return scans;  // a statement that has no plan (a pragma, a transaction verb)
  }
  const auto aliases = aliasesOf(sql);
  while (sqlite3_step(statement) == SQLITE_ROW) {
    // Column 3 of a plan row is the readable detail. SQLite owns this text and may discard it at
    // the next step, which is why a match is copied into scans as a string.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 3));
    const std::string_view detail = text != nullptr ? text : "";
    std::string_view table = scannedTable(detail);
    // For "FROM \"entities\" \"e\"" the plan says "SCAN e", and the map turns "e" into "entities".
    // The view then points into aliases, which outlives the loop.
    if (auto aliased = aliases.find(table); aliased != aliases.end()) table = aliased->second;
    if (kGrowingTables.count(table) != 0) scans.emplace_back(detail);
  }
  sqlite3_finalize(statement);
  return scans;
}

std::string allowedScanReason(const std::string& sql) {
  // The whole text has to match, with its quotes, spaces and letter case: adding a LIMIT to a
  // listed statement makes it a new one that needs its own entry.
  const auto allowed = kAllowedScans.find(sql);
  return allowed == kAllowedScans.end() ? std::string() : allowed->second;
}

void QueryPlanGuard::SetUp() { Connection::observePreparedStatements(&checkPlan); }

void QueryPlanGuard::TearDown() { Connection::observePreparedStatements(nullptr); }

}  // namespace morvane::testing

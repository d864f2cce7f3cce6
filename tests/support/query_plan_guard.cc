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
};

// The table a plan step reads whole: "SCAN <table>" (with or without an index that only gives
// the order), or "SEARCH <table> USING AUTOMATIC ..." (a temporary index built by reading it).
std::string_view scannedTable(std::string_view detail) {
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
  static const std::set<std::string, std::less<>> kKeywords = {
      "WHERE", "JOIN", "LEFT", "INNER", "CROSS", "ON", "ORDER", "GROUP", "LIMIT", "USING",
      "NATURAL", "SET", "VALUES", "UNION", "EXCEPT", "INTERSECT", "HAVING", "WINDOW"};
  std::map<std::string, std::string, std::less<>> aliases;
  for (auto it = std::sregex_iterator(sql.begin(), sql.end(), kSource);
       it != std::sregex_iterator(); ++it) {
    std::string alias = (*it)[2];
    std::string upper = alias;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (kKeywords.count(upper) == 0) aliases[alias] = (*it)[1];
  }
  return aliases;
}

void checkPlan(Connection& connection, const std::string& sql) {
  const std::vector<std::string> scans = fullScansOfGrowingTables(connection.handle(), sql);
  if (scans.empty() || !allowedScanReason(sql).empty()) return;
  std::string steps;
  for (const std::string& scan : scans) steps += "\n  " + scan;
  ADD_FAILURE() << "a growing table is read whole; give it an index (AppDatabase::createIndexes) "
                   "or list the statement with its reason in query_plan_guard.cc:\n  "
                << sql << steps;
}

}  // namespace

std::vector<std::string> fullScansOfGrowingTables(sqlite3* db, const std::string& sql) {
  std::vector<std::string> scans;
  const std::string explain = "EXPLAIN QUERY PLAN " + sql;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, explain.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    return scans;  // a statement that has no plan (a pragma, a transaction verb)
  }
  const auto aliases = aliasesOf(sql);
  while (sqlite3_step(statement) == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 3));
    const std::string_view detail = text != nullptr ? text : "";
    std::string_view table = scannedTable(detail);
    if (auto aliased = aliases.find(table); aliased != aliases.end()) table = aliased->second;
    if (kGrowingTables.count(table) != 0) scans.emplace_back(detail);
  }
  sqlite3_finalize(statement);
  return scans;
}

std::string allowedScanReason(const std::string& sql) {
  const auto allowed = kAllowedScans.find(sql);
  return allowed == kAllowedScans.end() ? std::string() : allowed->second;
}

void QueryPlanGuard::SetUp() { Connection::observePreparedStatements(&checkPlan); }

void QueryPlanGuard::TearDown() { Connection::observePreparedStatements(nullptr); }

}  // namespace morvane::testing

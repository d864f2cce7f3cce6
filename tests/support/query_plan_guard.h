// Keeps every lookup of a table that grows with use on an index: each statement a connection
// prepares is shown to SQLite's planner, and a plan that reads the whole of such a table (or
// builds a temporary index over it, which reads it whole too) fails the running test, unless the
// statement is listed with its reason in query_plan_guard.cc.
#ifndef MORVANE_TESTS_SUPPORT_QUERY_PLAN_GUARD_H_
#define MORVANE_TESTS_SUPPORT_QUERY_PLAN_GUARD_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

struct sqlite3;

namespace morvane::testing {

// The steps of the plan of `sql` on `db` that read a whole growing table, as SQLite words them
// ("SCAN transactions"); empty when every growing table is reached through an index.
std::vector<std::string> fullScansOfGrowingTables(sqlite3* db, const std::string& sql);

// Why a statement may read a whole growing table; empty when it may not.
std::string allowedScanReason(const std::string& sql);

// Installed for a whole test program (::testing::AddGlobalTestEnvironment): from then on, every
// prepared statement whose plan scans a growing table, and that is not allowed, is a failure of
// the test that prepared it.
class QueryPlanGuard : public ::testing::Environment {
 public:
  void SetUp() override;
  void TearDown() override;
};

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_SUPPORT_QUERY_PLAN_GUARD_H_

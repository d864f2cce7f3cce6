// Every statement that the store tests of this program prepare is shown to the planner (see
// tests/support/query_plan_guard.h); here, the guard itself, the indexes it relies on and their
// arrival in files of earlier versions.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "app/database/app_database.h"
#include "tests/support/query_plan_guard.h"
#include "tests/support/temp_dir.h"

namespace morvane {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

[[maybe_unused]] ::testing::Environment* const kGuard =
    ::testing::AddGlobalTestEnvironment(new testing::QueryPlanGuard);

std::vector<std::string> scansOf(AppDatabase& db, const std::string& sql) {
  return runUntilDone(db.run([sql](Connection& c) {
    return testing::fullScansOfGrowingTables(c.handle(), sql);
  }));
}

TEST(QueryPlanTest, FindsALookupOfAGrowingTableThatHasNoIndex) {
  testing::TempDir dir;
  AppDatabase db(std::make_shared<FixedDocumentsDir>(dir.path()));
  const std::string planted = "SELECT * FROM \"transactions\" WHERE \"customer_id\" = ?";
  EXPECT_THAT(scansOf(db, planted), ElementsAre(HasSubstr("SCAN transactions")));
  EXPECT_EQ(testing::allowedScanReason(planted), "");
  // A temporary index is a whole read too.
  EXPECT_THAT(scansOf(db,
                      "SELECT \"e\".\"id\" FROM \"entities\" \"e\" JOIN \"transactions\" \"t\" "
                      "ON \"t\".\"customer_id\" = \"e\".\"name\""),
              ElementsAre(HasSubstr("SCAN e"), HasSubstr("AUTOMATIC")));

  runUntilDone(db.run([](Connection& c) {
    c.execute("CREATE INDEX \"idx_planted\" ON \"transactions\" (\"customer_id\")");
  }));
  EXPECT_THAT(scansOf(db, planted), IsEmpty());
}

}  // namespace
}  // namespace morvane

// A "today" list moves on to the next local day at local midnight while it is watched.
#include "app/database/daos/today_watch.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "app/database/daos/transaction_dao.h"
#include "tests/database/sales_test_support.h"

namespace morvane {
namespace {

using std::chrono::seconds;

// The ids of the sales created on the watched day, in creation order.
std::vector<std::string> salesOfDay(Connection& c, const LocalDay& day) {
  std::vector<std::string> ids;
  for (const SqlRow& row :
       c.select("SELECT id FROM transactions WHERE created_at >= ? AND created_at < ? "
                "ORDER BY created_at",
                {day.start, day.end})) {
    ids.push_back(row.at(0).text());
  }
  return ids;
}

class TodayWatchTest : public ::testing::Test {
 protected:
  using Ids = std::vector<std::string>;
  testing::SalesDatabase s;  // 1 March 2025, 14:00 local time

  void sale(const char* id, DateTime at) {
    runUntilDone(s.db.transactionDao().insertTransaction(testing::saleRow(id, at)));
  }
  const Ids& settled(TodayWatch<Ids>& watch) {
    s.onWorker([](Connection&) {});
    pumpUntil([] { return false; }, 50);
    return *watch.state().value;
  }
};

TEST_F(TodayWatchTest, TheListFollowsTheLocalDayWhileWatched) {
  sale("yesterday", DateTime::local(2025, 2, 28, 23, 59, 59));
  sale("morning", DateTime::local(2025, 3, 1, 0, 0, 0));
  sale("tomorrow", DateTime::local(2025, 3, 2, 0, 0, 0));

  auto watch = std::make_unique<TodayWatch<Ids>>(s.db, s.clock, salesOfDay);
  ASSERT_TRUE(pumpUntil([&] { return watch->state().hasValue(); }));
  EXPECT_EQ(*watch->state().value, Ids{"morning"});
  EXPECT_EQ(watch->day().start, DateTime::local(2025, 3, 1));

  // Within the day it is an ordinary watched query: committed writes show, rolled-back ones not.
  EXPECT_THROW(runUntilDone(s.db.transaction([](Connection& c) {
                 c.execute("UPDATE transactions SET created_at = created_at + 1");
                 c.execute("DELETE FROM transactions WHERE id = 'morning'");
                 throw std::runtime_error("undone");
               })),
               std::runtime_error);
  EXPECT_EQ(settled(*watch), Ids{"morning"});
  sale("noon", DateTime::local(2025, 3, 1, 12, 0));
  ASSERT_TRUE(pumpUntil([&] { return watch->state().value->size() == 2; }));

  // One second before midnight nothing moves; at midnight the next day's rows replace them, and
  // until they arrive the last day's list stays visible.
  s.setNow(DateTime::local(2025, 3, 1, 23, 59, 59));
  EXPECT_EQ(settled(*watch), (Ids{"morning", "noon"}));
  EXPECT_EQ(watch->day().start, DateTime::local(2025, 3, 1));
  s.clock.advance(seconds(1));
  EXPECT_EQ(watch->day().start, DateTime::local(2025, 3, 2));
  EXPECT_EQ(*watch->state().value, (Ids{"morning", "noon"}));
  ASSERT_TRUE(pumpUntil([&] { return *watch->state().value == Ids{"tomorrow"}; }));

  // And again a day later, with every hourly look at the clock in between.
  sale("day-after", DateTime::local(2025, 3, 3, 7, 30));
  s.setNow(DateTime::local(2025, 3, 3, 8, 0));
  ASSERT_TRUE(pumpUntil([&] { return *watch->state().value == Ids{"day-after"}; }));

  // Dropping the watch stops its timer.
  watch.reset();
  EXPECT_EQ(s.clock.pendingTimers(), 0u);
}

TEST_F(TodayWatchTest, ADayOfTwentyFiveHoursEndsAtTheLocalMidnight) {
  testing::LocalZone zone("America/New_York");
  s.setNow(DateTime::local(2025, 11, 2, 0, 30));
  sale("late", DateTime::local(2025, 11, 2, 23, 30));
  TodayWatch<Ids> watch(s.db, s.clock, salesOfDay);
  ASSERT_TRUE(pumpUntil([&] { return watch.state().hasValue(); }));
  EXPECT_EQ(*watch.state().value, Ids{"late"});

  // 24 hours after midnight it is still 23:00 of the same local day.
  s.setNow(DateTime::local(2025, 11, 2).plusMicroseconds(24LL * 3600 * 1'000'000));
  EXPECT_EQ(watch.day().start, DateTime::local(2025, 11, 2));
  s.setNow(DateTime::local(2025, 11, 3));
  EXPECT_EQ(watch.day().start, DateTime::local(2025, 11, 3));
  ASSERT_TRUE(pumpUntil([&] { return watch.state().value->empty(); }));
}

}  // namespace
}  // namespace morvane

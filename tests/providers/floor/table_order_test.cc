// The open order of a table as its sheet reads it: rounds in course order, the item count, the
// time open and how each round is written.
#include "app/providers/floor/table_order.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/database/daos/transaction_dao.h"
#include "tests/database/sales_test_support.h"

namespace morvane {
namespace {

// Checks how a table's open order is counted, timed, worded and loaded. Most tests pass rounds
// built in memory, or their items as JSON text, to free functions; the last one stores a sale with
// three rounds and reads it back through loadTableOrder(). Items that cannot be read must lower a
// count or leave out lines, never fail.
KitchenOrder round(std::int64_t course, std::string items, std::string status = "pending") {
  KitchenOrder k;
  k.id = "k" + std::to_string(course);
  k.transactionId = "s1";
  k.courseNumber = course;
  k.items = std::move(items);
  k.status = std::move(status);
  k.createdAt = DateTime::local(2026, 3, 1, 9, 5);
  return k;
}

TEST(TableOrderTest, ItemsAddUpWithOneForAMissingQuantity) {
  struct Case {
    std::vector<std::string> rounds;
    int total;
  };
  // The first case adds 2 + 3 and 1 for the cake without a quantity. A null quantity also counts
  // as 1, while text or a fraction does not. In the case that stops, 2 is kept, the 4 after "3" is
  // not reached, and the next round still adds its 1, which makes 3.
  const Case cases[] = {
      {{R"([{"name":"Tea","qty":2}])", R"([{"qty":3},{"name":"Cake"}])"}, 6},
      {{R"([{"qty":null}])"}, 1},
      {{"not json", R"([{"qty":4}])"}, 4},
      {{R"({"qty":4})"}, 0},
      // The count of a round stops at a quantity that is not a whole number.
      {{R"([{"qty":2},{"qty":"3"},{"qty":4}])", R"([{"qty":1}])"}, 3},
      {{R"([{"qty":2},{"qty":1.5}])"}, 2},
      {{}, 0},
  };
  for (const Case& c : cases) {
    std::vector<KitchenOrder> rounds;
    for (const std::string& items : c.rounds) rounds.push_back(round(1, items));
    EXPECT_EQ(totalItemQuantity(rounds), c.total) << ::testing::PrintToString(c.rounds);
  }
}

TEST(TableOrderTest, ElapsedReadsJustNowBelowAMinuteThenMinutesAndHours) {
  EXPECT_EQ(orderElapsed(0), "Just now");  // 45 seconds
  EXPECT_EQ(orderElapsed(1), "1m");
  EXPECT_EQ(orderElapsed(59), "59m");
  // 61 minutes are one hour and one minute, written with a space between them, unlike the tag on
  // the floor's tables.
  EXPECT_EQ(orderElapsed(61), "1h 1m");
  EXPECT_EQ(orderElapsed(125), "2h 5m");
}

TEST(TableOrderTest, RoundsReadTheirStateAndTheirLines) {
  struct Case {
    const char* status;
    const char* label;
    std::uint32_t argb;
  };
  // An unknown status reads as Pending. Held and pending share a colour, so only the label tells
  // them apart.
  const Case cases[] = {{"completed", "Done", 0xFF22C55E},    {"fired", "Fired", 0xFFF59E0B},
                        {"accepted", "Accepted", 0xFF3B82F6}, {"held", "Held", 0xFF64748B},
                        {"pending", "Pending", 0xFF64748B},   {"odd", "Pending", 0xFF64748B}};
  for (const Case& c : cases) {
    EXPECT_STREQ(roundLook(c.status).label, c.label);
    EXPECT_EQ(roundLook(c.status).color.argb, c.argb) << c.status;
  }
  // The time is the round's createdAt, set to 9:05 by the helper and padded to two digits.
  EXPECT_EQ(roundTitle(round(2, "[]")), "Round 2 · 09:05");
  // The three items cover a full line, one without a quantity, which reads as 1, and one without a
  // name, which keeps its line and ends in a space. Empty notes come back as none, so no blank
  // note is shown.
  const std::vector<RoundLine> lines = roundLines(
      R"([{"name":"Tea","qty":2,"notes":"no sugar"},{"name":"Cake"},{"qty":3,"notes":""}])");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].text, "2× Tea");
  EXPECT_EQ(lines[0].notes, "no sugar");
  EXPECT_EQ(lines[1].text, "1× Cake");
  EXPECT_EQ(lines[2].text, "3× ");
  EXPECT_EQ(lines[2].notes, std::nullopt);
  EXPECT_TRUE(roundLines("not json").empty());
}

TEST(TableOrderTest, TheOrderIsReadWithItsRoundsInCourseOrder) {
  testing::SalesDatabase s;
  // The pointer owns nothing; s holds the database and has to outlive it.
  std::shared_ptr<AppDatabase> db(std::shared_ptr<AppDatabase>(), &s.db);
  runUntilDone(s.db.transactionDao().insertTransaction(
      testing::saleRow("s1", s.now(), {.status = "open", .grandTotal = 12.5})));
  // Stored as 2, 1, 3, so neither the order of insertion nor its reverse would pass for course
  // order.
  for (std::int64_t course : {2, 1, 3}) {
    runUntilDone(s.db.transactionDao().insertKitchenOrder(KitchenOrdersCompanion::insert(
        "k" + std::to_string(course), "s1", "[]", s.now(), {.courseNumber = course})));
  }
  const TableOrder order = runUntilDone(loadTableOrder(db, std::string("s1")));
  ASSERT_TRUE(order.transaction);
  EXPECT_EQ(order.transaction->grandTotal, 12.5);
  std::vector<std::int64_t> courses;
  for (const KitchenOrder& k : order.rounds) courses.push_back(k.courseNumber);
  EXPECT_THAT(courses, ::testing::ElementsAre(1, 2, 3));

  // An id that matches no sale gives an empty order instead of an exception, and so does having no
  // id at all, as for a table without a sale.
  const TableOrder missing = runUntilDone(loadTableOrder(db, std::string("gone")));
  EXPECT_FALSE(missing.transaction);
  EXPECT_TRUE(missing.rounds.empty());
  EXPECT_FALSE(runUntilDone(loadTableOrder(db, std::nullopt)).transaction);
}

}  // namespace
}  // namespace morvane

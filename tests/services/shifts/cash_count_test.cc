/*
 * Checks what follows from a stored currency code (its normal form, its notes, its decimals and
 * the text of an amount) and how a DenominationCountController keeps the count of each note. The
 * controller also holds a selected note, which backspace and clearSelected work on. The tests
 * count notifications to tell calls that report a change from calls that do nothing.
 */
#include "app/services/shifts/cash_count.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvane {
namespace {

TEST(CashCountTest, CurrenciesGiveTheirCodeNotesAndDecimals) {
  struct Case {
    const char* stored;
    const char* code;
    std::vector<int> notes;
    int decimals;
  };
  // Codes are trimmed and put in capitals, and a blank one becomes MMK. KWD and XYZ share the
  // general list of notes; only their decimals differ, 3 against the fallback of 2.
  const std::vector<Case> cases{
      {"", "MMK", {10000, 5000, 1000, 500, 200, 100, 50}, 0},
      {" thb ", "THB", {1000, 500, 100, 50, 20}, 2},
      {"usd", "USD", {100, 50, 20, 10, 5, 1}, 2},
      {"JPY", "JPY", {10000, 5000, 1000, 500}, 0},
      {"LAK", "LAK", {100000, 50000, 20000, 10000, 5000}, 0},
      {"KRW", "KRW", {50000, 10000, 5000, 1000, 100}, 0},
      {"EUR", "EUR", {500, 200, 100, 50, 20, 10, 5}, 2},
      {"kwd", "KWD", {1000, 500, 100, 50, 20, 10, 5, 1}, 3},  // known to the currency data only
      {"XYZ", "XYZ", {1000, 500, 100, 50, 20, 10, 5, 1}, 2},  // known to nobody
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(normalizeCurrencyCode(c.stored), c.code);
    EXPECT_EQ(denominationsFor(c.stored), c.notes);
    EXPECT_EQ(cashDecimalDigits(c.stored), c.decimals);
  }
}

TEST(CashCountTest, AmountsReadWithTheCurrencysDecimalsAndCode) {
  EXPECT_EQ(formatCashAmount(30500, "MMK"), "30,500 MMK");
  EXPECT_EQ(formatCashAmount(12.5, "usd"), "12.50 USD");
  EXPECT_EQ(formatCashAmount(-1234567.891, "KWD"), "-1,234,567.891 KWD");
  EXPECT_EQ(formatCashAmount(0, " "), "0 MMK");
}

TEST(DenominationCountControllerTest, CountsStayWithinRangeAndNotifyWhenTheyChange) {
  DenominationCountController count;
  int notified = 0;
  auto listening = count.addListener([&] { ++notified; });

  // A count outside 0 to 99999 is refused, not brought back to the nearest limit, so nothing is
  // stored and nobody is told.
  count.setCount(1000, 100000);  // beyond the limit
  count.setCount(1000, -1);
  EXPECT_EQ(notified, 0);
  EXPECT_TRUE(count.counts().empty());
  count.setCount(1000, 99999);
  EXPECT_EQ(count.countOf(1000), 99999);
  count.setCount(500, 0);  // nothing to remove, still a change to report
  EXPECT_EQ(notified, 2);

  count.setCount(10000, 3);
  count.setCount(500, 1);
  count.setCount(1000, 2);  // keeps its place
  EXPECT_EQ(count.counts(), (DenominationCounts{{1000, 2}, {10000, 3}, {500, 1}}));
  // 2 x 1000 + 3 x 10000 + 1 x 500 = 32500, in 2 + 3 + 1 = 6 notes. Taking out the thousands below
  // leaves 30500.
  EXPECT_EQ(count.total(), 32500);
  EXPECT_EQ(count.noteCount(), 6);
  const auto snapshot = count.counts();
  count.setCount(1000, 0);
  EXPECT_EQ(snapshot.size(), 3u);  // a copy
  EXPECT_EQ(count.total(), 30500);
}

TEST(DenominationCountControllerTest, BackspaceClearAndReset) {
  DenominationCountController count;
  int notified = 0;
  auto listening = count.addListener([&] { ++notified; });
  count.backspace();  // no selection
  count.clearSelected();
  EXPECT_EQ(notified, 0);

  count.select(100);
  count.backspace();  // nothing counted for it
  // The one notification is from select.
  EXPECT_EQ(notified, 1);
  count.setCount(100, 120);
  count.backspace();
  // Backspace drops the last digit: 120 becomes 12. A single digit, as the 7 below, leaves no
  // entry at all rather than a zero.
  EXPECT_EQ(count.countOf(100), 12);
  count.setCount(100, 7);
  count.backspace();
  EXPECT_TRUE(count.counts().empty());

  count.setCount(100, 4);
  count.setCount(50, 2);
  count.clearSelected();
  EXPECT_EQ(count.counts(), (DenominationCounts{{50, 2}}));
  count.clearAll();
  EXPECT_TRUE(count.counts().empty());
  // clearAll empties the counts but keeps the selected note; reset drops both.
  EXPECT_EQ(count.selected(), 100);
  count.setCount(50, 2);
  count.reset();
  EXPECT_TRUE(count.counts().empty());
  EXPECT_EQ(count.selected(), std::nullopt);
}

}  // namespace
}  // namespace morvane

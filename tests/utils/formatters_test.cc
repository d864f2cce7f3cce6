/*
 * Checks how amounts, quantities, dates and times are written as text, and at which widths the
 * layout changes its columns. Most tests walk a table of inputs and expected texts. The time-point
 * test instead changes the time zone of the whole process and has to put it back for whatever runs
 * after it.
 */
#include "app/utils/formatters.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "app/utils/breakpoints.h"

namespace morvane {
namespace {

TEST(FormattersTest, CurrencyGroupsRoundsHalvesAwayFromZeroAndAppendsK) {
  const struct {
    double amount;
    const char* text;
  } cases[] = {
      {0, "0 K"},
      {12500, "12,500 K"},
      {999.5, "1,000 K"},
      {0.5, "1 K"},
      {-0.5, "-1 K"},
      {1234567.49, "1,234,567 K"},
      {-1500, "-1,500 K"},
      {999, "999 K"},
      {1000, "1,000 K"},
      {100000, "100,000 K"},
      {-999999.5, "-1,000,000 K"},
      {-0.4, "0 K"},  // nothing left after rounding: no sign
      {12345678901234.0, "12,345,678,901,234 K"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Formatters::currency(c.amount), c.text) << c.amount;
  }
}

TEST(FormattersTest, GroupedKeepsExactlyTheDecimalsAsked) {
  // Rounding can add a group: 999999.996 at two decimals carries through all the nines to
  // 1,000,000.00.
  const struct {
    double value;
    int decimals;
    const char* text;
  } cases[] = {
      {0, 0, "0"},
      {999, 0, "999"},
      {1000, 0, "1,000"},
      {12.5, 2, "12.50"},
      {1234.5, 3, "1,234.500"},
      {-1234567.891, 2, "-1,234,567.89"},
      {-0.001, 2, "0.00"},  // nothing left after rounding: no sign
      {999999.996, 2, "1,000,000.00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Formatters::grouped(c.value, c.decimals), c.text) << c.value;
  }
}

std::tm civil(int year, int month, int day, int hour, int minute) {
  std::tm t{};
  // std::tm counts years from 1900 and months from 0, so the year 999 is held as -901 and March as
  // 2.
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  return t;
}

TEST(FormattersTest, DatesAndTimesUseTwoDigitFieldsAndEnglishMonths) {
  const struct {
    std::tm t;
    const char *time, *date, *dateTime;
  } cases[] = {
      {civil(2026, 3, 5, 9, 5), "09:05", "05 Mar 2026", "05 Mar 2026 09:05"},
      {civil(2025, 12, 31, 23, 59), "23:59", "31 Dec 2025", "31 Dec 2025 23:59"},
      {civil(2024, 1, 1, 0, 0), "00:00", "01 Jan 2024", "01 Jan 2024 00:00"},
      {civil(999, 7, 14, 12, 30), "12:30", "14 Jul 0999", "14 Jul 0999 12:30"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Formatters::time(c.t), c.time);
    EXPECT_EQ(Formatters::date(c.t), c.date);
    EXPECT_EQ(Formatters::dateTime(c.t), c.dateTime);
  }
}

TEST(FormattersTest, TimePointsAreWrittenInLocalTime) {
  // 2026-03-05 02:05 UTC is 09:05 on the same day seven hours east.
  const char* saved = std::getenv("TZ");
  // Copied before setenv runs, which may overwrite or move the text that getenv points to.
  const std::string savedTz = saved ? saved : "";
  setenv("TZ", "Asia/Bangkok", 1);
  tzset();
  const auto t = std::chrono::system_clock::from_time_t(1772676300);  // 2026-03-05T02:05:00Z
  EXPECT_EQ(Formatters::dateTime(t), "05 Mar 2026 09:05");
  EXPECT_EQ(Formatters::time(t), "09:05");
  EXPECT_EQ(Formatters::date(t), "05 Mar 2026");
  // An unset TZ does not mean the same as an empty one, so it is removed again, not set to
  // nothing. The checks above are EXPECT and not ASSERT, so a failing one still reaches this step.
  if (saved) {
    setenv("TZ", savedTz.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

// A threshold width belongs to the wider class: 599.9 is mobile, 600 is not. The two column counts
// part at 1100, where tables get a fifth column and products stay at four.
TEST(BreakpointsTest, ThresholdsAreStrict) {
  const struct {
    double width;
    bool mobile;
    int productColumns, tableColumns;
  } cases[] = {
      {320, true, 2, 2},  {599.9, true, 2, 2},   {600, false, 3, 3},  {899.9, false, 3, 3},
      {900, false, 4, 4}, {1099.9, false, 4, 4}, {1100, false, 4, 5}, {1280, false, 4, 5},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Breakpoints::isMobile(c.width), c.mobile) << c.width;
    EXPECT_EQ(Breakpoints::productGridCrossAxisCount(c.width), c.productColumns) << c.width;
    EXPECT_EQ(Breakpoints::tableGridCrossAxisCount(c.width), c.tableColumns) << c.width;
  }
}

}  // namespace
}  // namespace morvane

namespace morvane {
namespace {

TEST(FormattersTest, TrimWritesWholeQuantitiesWithoutAFraction) {
  // A fraction gets the fewest digits that read back as the same double: 0.1 stays 0.1, while 0.1
  // + 0.2 needs 17 of them. Minus zero loses its sign.
  const std::pair<double, const char*> cases[] = {
      {4.0, "4"}, {2.5, "2.5"}, {0.0, "0"}, {-0.0, "0"}, {-3.0, "-3"}, {0.1 + 0.2, "0.30000000000000004"},
      {1234567.0, "1234567"}, {0.125, "0.125"}, {3.0, "3"}, {-2.0, "-2"}, {0.1, "0.1"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(Formatters::trim(value), text) << value;
}

}  // namespace
}  // namespace morvane

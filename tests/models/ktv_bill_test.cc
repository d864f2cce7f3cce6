/*
 * Pins down how a session's start, end, booked length, rates and food total turn into one bill.
 * KtvBill::of takes them as a single Input. The peak windows in it can be read from a JSON list by
 * peakWindows, and isPeakHour decides whether a time lies in one of them. Some faulty input is
 * skipped and some makes the billing throw, and the tests fix which is which. The billing tests
 * set the end as an offset from a local start, so the expected minutes can be worked out by hand.
 */
#include "app/models/ktv_bill.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace morvane {
namespace {

// Offsets are given in microseconds. The constant is 64 bits wide because 70 minutes is already
// 4,200,000,000 of them, past the range of a signed 32-bit integer.
constexpr std::int64_t kSecond = 1'000'000;

TEST(KtvBillTest, GraceOvertimeAndFoodMakeTheBill) {
  struct Case {
    const char* what;
    std::int64_t elapsedSeconds;
    std::int64_t planned;
    double rate;
    double fb;
    std::int64_t billable, overtime;
    double timeCharges, grandTotal;
  };
  // Seconds are dropped, then the 5 grace minutes that hold when the input sets none come off,
  // never going below 0. Minutes past the booking cost one and a half times the rate: 70 - 5 = 65
  // is 60 minutes at 100 plus 5 at 150, so 6750. In the second row 125 - 5 = 120 gives 60 × 2 + 60
  // × 3 = 300, and the food total adds 50.
  const std::vector<Case> cases = {
      {"70 minutes, 60 booked", 70 * 60, 60, 6000, 0, 65, 5, 6750, 6750},
      {"125 min 40 s, 60 booked", 125 * 60 + 40, 60, 120, 50, 120, 60, 300, 350},
      {"within the grace", 4 * 60 + 59, 60, 6000, 1000, 0, 0, 0, 1000},
      {"a manual timer has no overtime", 200 * 60, 0, 60, 0, 195, 0, 195, 195},
      {"an end before the start bills nothing", -10 * 60, 60, 6000, 0, 0, 0, 0, 0},
  };
  const DateTime start = DateTime::local(2025, 3, 10, 15);
  for (const Case& c : cases) {
    const KtvBill bill = KtvBill::of({.startedAt = start,
                                      .endedAt = start.plusMicroseconds(c.elapsedSeconds * kSecond),
                                      .plannedMinutes = c.planned,
                                      .ratePerHour = c.rate,
                                      .fbTotal = c.fb});
    EXPECT_EQ(bill.billableMinutes, c.billable) << c.what;
    EXPECT_EQ(bill.overtimeMinutes, c.overtime) << c.what;
    EXPECT_DOUBLE_EQ(bill.timeCharges, c.timeCharges) << c.what;
    EXPECT_DOUBLE_EQ(bill.grandTotal, c.grandTotal) << c.what;
  }
}

TEST(KtvBillTest, PeakWindowsRunFromTheirStartUpToTheirEndAndMayWrapPastMidnight) {
  struct Case {
    std::vector<std::string> windows;
    int hour, minute;
    bool peak;
  };
  // When the start is later than the end, the window covers the time up to midnight and the time
  // from midnight to the end, so 23:30 and 1:00 are inside 22:00-02:00 while 2:00 is not. A text
  // without the hour:minute-hour:minute shape does not stop the search, so a good window after it
  // still counts.
  const std::vector<Case> cases = {
      {{"22:00-02:00"}, 23, 30, true},
      {{"22:00-02:00"}, 1, 0, true},
      {{"22:00-02:00"}, 2, 0, false},
      {{"22:00-02:00"}, 21, 59, false},
      {{"18:00-18:00"}, 4, 17, true},  // start equal to end: the whole day
      {{"18:00-20:00"}, 18, 0, true},
      {{"18:00-20:00"}, 20, 0, false},
      {{"bad", "18-20", "1:2:3-4:00", "18:00-20:00"}, 19, 0, true},  // the unshaped skipped
      {{" 18:00 - 20:00 "}, 19, 0, true},
      {{"bad", "18:00"}, 19, 0, false},
      {{}, 19, 0, false},
  };
  for (const Case& c : cases) {
    // The 59 seconds show that only hour and minute are compared: 21:59:59 is still before a 22:00
    // start.
    EXPECT_EQ(KtvBill::isPeakHour(DateTime::local(2025, 3, 10, c.hour, c.minute, 59), c.windows),
              c.peak)
        << ::testing::PrintToString(c.windows) << " at " << c.hour << ":" << c.minute;
  }
}

// Either rate could be the wrong one, so such a window fails the bill whatever the time of the end.
TEST(KtvBillTest, AWindowWhoseHourOrMinuteIsNoNumberFailsTheBill) {
  const DateTime start = DateTime::local(2025, 3, 10, 22);
  // These have the right dash and colons, unlike the skipped texts above, but one part is not a
  // whole number or is empty. The faulty window stands last in each list, which the message check
  // relies on. In the pair, the good window does not hide the bad one.
  for (const std::vector<std::string>& windows : std::vector<std::vector<std::string>>{
           {"22:xx-02:00"}, {"xx:00-20:00"}, {"18:00-20:00", "22:00-2.5:00"}, {"22:00-02:"}}) {
    KtvBill::Input input{.startedAt = start,
                         .endedAt = start.plusMicroseconds(65 * 60 * kSecond),
                         .ratePerHour = 6000,
                         .peakRatePerHour = 9000,
                         .peakHours = windows};
    // Caught by hand instead of with EXPECT_THROW, because the message has to quote the window
    // that could not be read.
    try {
      KtvBill::of(input);
      ADD_FAILURE() << "billed with " << ::testing::PrintToString(windows);
    } catch (const KtvPeakHoursError& e) {
      EXPECT_NE(std::string(e.what()).find("\"" + windows.back() + "\""), std::string::npos)
          << e.what();
    }
  }
}

TEST(KtvBillTest, ThePeakRateAppliesOnlyWhenAboveZero) {
  const DateTime start = DateTime::local(2025, 3, 10, 22);
  // 65 minutes less 5 of grace is exactly the booked hour, so there is no overtime and the time
  // charge equals whichever rate was used. The end, 23:05, lies in the window.
  KtvBill::Input input{.startedAt = start,
                       .endedAt = start.plusMicroseconds(65 * 60 * kSecond),
                       .plannedMinutes = 60,
                       .ratePerHour = 6000,
                       .peakRatePerHour = 9000,
                       .peakHours = KtvBill::peakWindows("[\"22:00-02:00\", 7]")};
  // The 7 in the list is not a text and is dropped without losing the window beside it.
  EXPECT_EQ(input.peakHours, std::vector<std::string>{"22:00-02:00"});
  KtvBill bill = KtvBill::of(input);
  EXPECT_TRUE(bill.isPeak);
  EXPECT_EQ(bill.rate, 9000);
  EXPECT_DOUBLE_EQ(bill.timeCharges, 9000);
  input.peakRatePerHour = 0;
  bill = KtvBill::of(input);
  EXPECT_TRUE(bill.isPeak);  // still a peak end, billed at the base rate
  EXPECT_EQ(bill.rate, 6000);
  EXPECT_TRUE(KtvBill::peakWindows("22:00-02:00").empty());  // not a JSON list
  EXPECT_TRUE(KtvBill::peakWindows("{}").empty());
}

// No bill whose total is not a number or is below 0: an unusable rate or food-and-drink total is
// refused, and a grace or booked length of any size bills within the minute bounds.
TEST(KtvBillTest, AmountsNoBillCanBeMadeFromAreRefused) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const DateTime start = DateTime::local(2025, 3, 10, 22);
  // Billable on its own: 185 - 5 = 180 minutes, of which 120 are overtime, ending at 01:05 inside
  // the wrapped window. Each case changes one field of a copy, so that field alone decides the
  // outcome.
  const KtvBill::Input base{.startedAt = start,
                            .endedAt = start.plusMicroseconds(185 * 60 * kSecond),
                            .plannedMinutes = 60,
                            .ratePerHour = 6000,
                            .peakHours = {"22:00-02:00"}};
  struct Case {
    const char* what;
    // A plain function pointer takes only lambdas without captures; the lambdas can still use kNaN
    // and kInf because those are constexpr.
    void (*change)(KtvBill::Input&);
  };
  // The last rate is finite, yet one booked hour and two overtime hours at one and a half times
  // make 4 × 1e308, beyond the largest double of about 1.8e308. Checking the inputs alone would
  // not catch it.
  const std::vector<Case> refused = {
      {"NaN rate", [](KtvBill::Input& in) { in.ratePerHour = kNaN; }},
      {"infinite rate", [](KtvBill::Input& in) { in.ratePerHour = kInf; }},
      {"negative rate", [](KtvBill::Input& in) { in.ratePerHour = -20000; }},
      {"infinite peak rate", [](KtvBill::Input& in) { in.peakRatePerHour = kInf; }},
      {"NaN peak rate", [](KtvBill::Input& in) { in.peakRatePerHour = kNaN; }},
      {"NaN food total", [](KtvBill::Input& in) { in.fbTotal = kNaN; }},
      {"negative food total", [](KtvBill::Input& in) { in.fbTotal = -1; }},
      {"a rate whose charge overflows", [](KtvBill::Input& in) { in.ratePerHour = 1e308; }},
  };
  for (const Case& c : refused) {
    KtvBill::Input input = base;
    c.change(input);
    EXPECT_THROW(KtvBill::of(input), std::invalid_argument) << c.what;
  }

  // At the extremes plain 64-bit subtraction would overflow, as 185 - INT64_MIN does, so only the
  // bounds of the result are checked here, not an exact amount.
  const std::vector<Case> billed = {
      {"negative peak rate: no peak pricing", [](KtvBill::Input& in) { in.peakRatePerHour = -1; }},
      {"the lowest grace", [](KtvBill::Input& in) { in.graceMinutes = INT64_MIN; }},
      {"the highest grace", [](KtvBill::Input& in) { in.graceMinutes = INT64_MAX; }},
      {"the lowest booked length", [](KtvBill::Input& in) { in.plannedMinutes = INT64_MIN; }},
      {"the highest booked length", [](KtvBill::Input& in) { in.plannedMinutes = INT64_MAX; }},
  };
  for (const Case& c : billed) {
    KtvBill::Input input = base;
    c.change(input);
    const KtvBill bill = KtvBill::of(input);
    EXPECT_TRUE(std::isfinite(bill.grandTotal)) << c.what;
    EXPECT_GE(bill.grandTotal, 0) << c.what;
    EXPECT_GE(bill.billableMinutes, 0) << c.what;
    EXPECT_LE(bill.billableMinutes, KtvBill::kMaxMinutes) << c.what;
  }
}

}  // namespace
}  // namespace morvane

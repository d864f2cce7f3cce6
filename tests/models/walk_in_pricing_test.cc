#include "app/models/walk_in_pricing.h"

#include <gtest/gtest.h>

#include <vector>

namespace morvane {
namespace {

constexpr std::int64_t kHour = 3'600'000'000;

TEST(WalkInPricingTest, TheRoomsOwnRateOrElseItsTypesBaseRate) {
  struct Case {
    double dailyRate;
    std::optional<double> typeBaseRate;
    double nightly;
  };
  const std::vector<Case> cases = {
      {0.0, 80.0, 80.0},         // the type's rate when the room has none
      {0.0, std::nullopt, 0.0},  // no type, or a type not stored
      {120.0, 80.0, 120.0},      // the room's own rate first
      {-5.0, 50.0, 50.0},        // only a rate above 0 is the room's own
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WalkInPricing::nightlyRateOf(c.dailyRate, c.typeBaseRate), c.nightly);
  }
}

TEST(WalkInPricingTest, NightsAreCalendarDaysAtLeastOneAndAtMostAYear) {
  const DateTime in = DateTime::local(2025, 3, 10, 10);
  const std::vector<std::pair<std::int64_t, std::int64_t>> hoursToNights = {
      {23, 1}, {36, 1}, {47, 2}, {48, 2}, {72, 3}, {400 * 24, 365}, {-24, 1}, {0, 1}, {13, 1}};
  for (const auto& [hours, nights] : hoursToNights) {
    EXPECT_EQ(WalkInPricing::nightsBetween(in, in.plusMicroseconds(hours * kHour)), nights)
        << hours << " hours";
  }
  // An arrival in the small hours and a departure at midnight two dates later: two nights, as the
  // folio bills them.
  EXPECT_EQ(WalkInPricing::nightsBetween(DateTime::local(2026, 12, 16, 4, 50, 25),
                                         DateTime::local(2026, 12, 18)),
            2);
  // Across the turn of a year and of a month.
  EXPECT_EQ(WalkInPricing::nightsBetween(DateTime::local(2026, 12, 31, 23),
                                         DateTime::local(2027, 1, 1, 1)),
            1);
  EXPECT_EQ(WalkInPricing::nightsBetween(DateTime::local(2028, 2, 28, 12),
                                         DateTime::local(2028, 3, 1, 12)),
            2);
  EXPECT_EQ(WalkInPricing::of(0.0, 80.0, in, in.plusMicroseconds(72 * kHour)),
            (WalkInPricing{80.0, 3, 240.0}));
  EXPECT_EQ(WalkInPricing::of(0.0, std::nullopt, in, in.plusMicroseconds(72 * kHour)),
            (WalkInPricing{0.0, 3, 0.0}));
}

}  // namespace
}  // namespace morvane

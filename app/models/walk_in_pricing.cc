#include "app/models/walk_in_pricing.h"

#include <algorithm>

namespace morvane {

double WalkInPricing::nightlyRateOf(double roomDailyRate, std::optional<double> typeBaseRate) {
  if (roomDailyRate > 0) return roomDailyRate;
  return typeBaseRate.value_or(0.0);
}

namespace {

// Days since 1970-01-01 of a calendar date (proleptic Gregorian), so that a night is a change of
// date whatever the hours, and a day of 23 or 25 hours still counts one.
std::int64_t dayNumber(int year, int month, int day) {
  const std::int64_t y = static_cast<std::int64_t>(year) - (month <= 2 ? 1 : 0);
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yearOfEra = y - era * 400;
  const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

std::int64_t localDayNumber(DateTime moment) {
  const DateTime::Fields f = moment.toLocal().fields();
  return dayNumber(f.year, f.month, f.day);
}

}  // namespace

std::int64_t WalkInPricing::nightsBetween(DateTime checkIn, DateTime checkOut) {
  const std::int64_t days = localDayNumber(checkOut) - localDayNumber(checkIn);
  return std::clamp(days, kMinNights, kMaxNights);
}

WalkInPricing WalkInPricing::of(double roomDailyRate, std::optional<double> typeBaseRate,
                                DateTime checkIn, DateTime checkOut) {
  WalkInPricing pricing;
  pricing.nightlyRate = nightlyRateOf(roomDailyRate, typeBaseRate);
  pricing.nights = nightsBetween(checkIn, checkOut);
  pricing.totalAmount = pricing.nightlyRate * static_cast<double>(pricing.nights);
  return pricing;
}

}  // namespace morvane

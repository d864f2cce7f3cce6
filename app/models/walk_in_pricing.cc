#include "app/models/walk_in_pricing.h"

#include <algorithm>

namespace morvane {

double WalkInPricing::nightlyRateOf(double roomDailyRate, std::optional<double> typeBaseRate) {
  if (roomDailyRate > 0) return roomDailyRate;
  return typeBaseRate.value_or(0.0);
}

std::int64_t WalkInPricing::nightsBetween(DateTime checkIn, DateTime checkOut) {
  const std::int64_t days = (checkOut.microsecondsSinceEpoch() - checkIn.microsecondsSinceEpoch()) /
                            DateTime::kMicrosecondsPerDay;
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

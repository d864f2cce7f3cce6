// The price of a walk-in stay: the nightly rate of the booked room and the number of nights.
#ifndef MORVANE_APP_MODELS_WALK_IN_PRICING_H_
#define MORVANE_APP_MODELS_WALK_IN_PRICING_H_

#include <cstdint>
#include <optional>

#include "app/core/date_time.h"

namespace morvane {

struct WalkInPricing {
  static constexpr std::int64_t kMinNights = 1;
  static constexpr std::int64_t kMaxNights = 365;

  double nightlyRate = 0;
  std::int64_t nights = kMinNights;
  double totalAmount = 0;  // nightlyRate × nights, not rounded

  // The room's own daily rate when above 0; otherwise the base rate of its type (active or not),
  // none when the room has no type or the type is not stored, which prices at 0.
  static double nightlyRateOf(double roomDailyRate, std::optional<double> typeBaseRate);
  // The local calendar days from the check-in date to the check-out date, whatever the times of
  // day (16 to 18 December is 2), at least 1 and at most 365.
  static std::int64_t nightsBetween(DateTime checkIn, DateTime checkOut);
  static WalkInPricing of(double roomDailyRate, std::optional<double> typeBaseRate,
                          DateTime checkIn, DateTime checkOut);

  bool operator==(const WalkInPricing&) const = default;
};

}  // namespace morvane

#endif  // MORVANE_APP_MODELS_WALK_IN_PRICING_H_

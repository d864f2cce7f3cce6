// The bill of a KTV session at its end: time billed at the session's rate (or the room's peak
// rate when the end falls in a peak window), the first minutes free, overtime beyond the booked
// minutes at one and a half times the rate, and the food and drink on top. Nothing is rounded.
#ifndef MORVANE_APP_MODELS_KTV_BILL_H_
#define MORVANE_APP_MODELS_KTV_BILL_H_

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/core/date_time.h"

namespace morvane {

// A peak window whose hour or minute is not a whole number ("22:xx-02:00"): the session cannot be
// billed until the room's peak hours are mended, since either rate might be the wrong one.
class KtvPeakHoursError : public std::runtime_error {
 public:
  explicit KtvPeakHoursError(const std::string& window);
};

struct KtvBill {
  static constexpr std::int64_t kMaxMinutes = 999999;
  static constexpr double kOvertimeFactor = 1.5;

  // What the bill reads: the session's columns and its room's (5 grace minutes, no peak rate and
  // no windows when the room is not stored).
  struct Input {
    DateTime startedAt;
    DateTime endedAt;
    std::int64_t plannedMinutes = 0;  // below 1: no overtime
    double ratePerHour = 0;
    double peakRatePerHour = 0;  // 0 or less: no peak pricing
    std::vector<std::string> peakHours;
    std::int64_t graceMinutes = 5;
    double fbTotal = 0;
  };

  std::int64_t elapsedMinutes = 0;  // whole minutes from start to end, not clamped
  bool isPeak = false;              // the end falls in a window, whatever the peak rate
  double rate = 0;                  // the hourly rate applied
  std::int64_t billableMinutes = 0;
  std::int64_t overtimeMinutes = 0;
  double timeCharge = 0;
  double overtimeCharge = 0;
  double timeCharges = 0;  // timeCharge + overtimeCharge: the session's time_charges
  double fbTotal = 0;
  double grandTotal = 0;  // timeCharges + fbTotal

  static constexpr char kUnusableRate[] = "The session's rate is not an amount a bill can be made from";

  // The bill. Throws std::invalid_argument when the rate or the food-and-drink total is not a
  // finite amount of 0 or more, when the peak rate is not finite, or when the total would not be
  // finite: no bill is made whose total is not a number or is below 0. Throws KtvPeakHoursError
  // for a malformed window (see isPeakHour).
  static KtvBill of(const Input& input);
  // Whether an amount may enter a bill: finite and not below 0.
  static bool usableAmount(double amount) { return std::isfinite(amount) && amount >= 0; }

  // The windows of a room's peak_hours text: a JSON list of "HH:MM-HH:MM" texts. A text that is
  // not a JSON list holds no windows; elements that are not texts are left out.
  static std::vector<std::string> peakWindows(const std::string& peakHoursJson);
  // Whether the local time of day of `at` (seconds ignored) falls in a window: from its start up
  // to, not including, its end; a window whose start is at or after its end runs past midnight
  // (one whose start equals its end covers the whole day). A window that is not two times joined
  // by "-", each two parts joined by ":", is skipped; one whose parts are not whole numbers
  // throws KtvPeakHoursError, whatever the time.
  static bool isPeakHour(DateTime at, const std::vector<std::string>& windows);

  bool operator==(const KtvBill&) const = default;
};

}  // namespace morvane

#endif  // MORVANE_APP_MODELS_KTV_BILL_H_

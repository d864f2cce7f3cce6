/*
 * Works out what a room session costs: its minutes less the grace, split into planned time and
 * overtime, at the normal or peak rate, plus food and drink. KtvBill::of checks the amounts, asks
 * isPeakHour about the session's end, then computes the charges in order. peakWindows extracts
 * window texts of the form isPeakHour reads. Unusable amounts throw std::invalid_argument, and a
 * window with unreadable times throws KtvPeakHoursError.
 */
#include "app/models/ktv_bill.h"
#include "app/utils/bounded_json.h"

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace morvane {

namespace {

constexpr std::int64_t kMinuteMicros = 60'000'000;

// A window's time of day, "H:MM": none when the text is not two parts joined by one ":" (the
// window is then skipped); a part that is not a whole number makes the whole text unreadable.
struct WindowTime {
  // Tells two failures apart: "0900" has no colon and its window is skipped, while "ab:30" is
  // shaped but has no minute, which isPeakHour turns into an error.
  bool shaped = false;
  std::optional<int> minuteOfDay;
};

std::string_view trimmedPart(std::string_view part) {
  while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
  while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
  return part;
}

WindowTime windowTime(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos || text.find(':', colon + 1) != std::string_view::npos) {
    return {};
  }
  const auto number = [](std::string_view part) -> std::optional<int> {
    part = trimmedPart(part);
    int value = 0;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (part.empty() || error != std::errc() || end != part.data() + part.size()) {
      return std::nullopt;
    }
    return value;
  };
  const auto hours = number(text.substr(0, colon));
  const auto minutes = number(text.substr(colon + 1));
  if (!hours || !minutes) return {.shaped = true};
  // "18:30" gives 18 * 60 + 30 = 1110. Hours are not capped at 23, so "24:00" gives 1440 and, as
  // an end, covers the day's last minute, 1439.
  return {.shaped = true, .minuteOfDay = *hours * 60 + *minutes};
}

}  // namespace

std::vector<std::string> KtvBill::peakWindows(const std::string& peakHoursJson) {
  std::vector<std::string> windows;
  const nlohmann::json list = parseBoundedJson(peakHoursJson);
  // Text that does not parse to a list yields no windows, and so no peak pricing.
  if (list.is_discarded() || !list.is_array()) return windows;
  for (const auto& element : list) {
    if (element.is_string()) windows.push_back(element.get<std::string>());
  }
  return windows;
}

bool KtvBill::isPeakHour(DateTime at, const std::vector<std::string>& windows) {
  // Every window is read before any is used: whether an end fails must not hang on its time.
  std::vector<std::pair<int, int>> spans;
  for (const std::string& window : windows) {
    const std::string_view text(window);
    const auto dash = text.find('-');
    if (dash == std::string_view::npos || text.find('-', dash + 1) != std::string_view::npos) {
      continue;
    }
    const WindowTime start = windowTime(text.substr(0, dash));
    const WindowTime end = windowTime(text.substr(dash + 1));
    if (!start.shaped || !end.shaped) continue;
    if (!start.minuteOfDay || !end.minuteOfDay) throw KtvPeakHoursError(window);
    spans.emplace_back(*start.minuteOfDay, *end.minuteOfDay);
  }
  const DateTime::Fields f = at.toLocal().fields();
  const int now = f.hour * 60 + f.minute;
  for (const auto& [start, end] : spans) {
    // The start is included and the end is not. A window whose start is not before its end runs
    // over midnight: "22:00-02:00" is 1320 to 120, so 23:00 (1380) and 01:00 (60) are inside and
    // 02:00 is outside. Equal ends cover the whole day.
    if (start < end ? (start <= now && now < end) : (now >= start || now < end)) return true;
  }
  return false;
}

KtvPeakHoursError::KtvPeakHoursError(const std::string& window)
    : std::runtime_error("The room's peak hours \"" + window +
                         "\" are not times of day: correct them on the server, then Refresh "
                         "before ending the session") {}

KtvBill KtvBill::of(const Input& input) {
  // A peak rate of 0 or less means no peak pricing; only one that is not finite is unusable.
  if (!usableAmount(input.ratePerHour) || !std::isfinite(input.peakRatePerHour)) {
    throw std::invalid_argument(kUnusableRate);
  }
  if (!usableAmount(input.fbTotal)) {
    throw std::invalid_argument("The session's food-and-drink total is not a usable amount");
  }
  KtvBill bill;
  // Integer division drops a part minute: 90 minutes 59 seconds count as 90.
  bill.elapsedMinutes =
      (input.endedAt.microsecondsSinceEpoch() - input.startedAt.microsecondsSinceEpoch()) /
      kMinuteMicros;
  // The end time alone decides, and the one rate chosen applies to the whole session.
  bill.isPeak = isPeakHour(input.endedAt, input.peakHours);
  bill.rate = bill.isPeak && input.peakRatePerHour > 0 ? input.peakRatePerHour : input.ratePerHour;
  // Wide enough that no stored grace or planned length can overflow the subtraction.
  const auto minutesBetween = [](std::int64_t from, std::int64_t less) {
    return static_cast<std::int64_t>(std::clamp<__int128>(
        static_cast<__int128>(from) - less, 0, static_cast<__int128>(kMaxMinutes)));
  };
  // Grace comes off before overtime is measured: 130 minutes elapsed, 10 grace and 60 planned give
  // 120 billable, of which 60 are overtime. Results below zero become 0.
  bill.billableMinutes = minutesBetween(bill.elapsedMinutes, input.graceMinutes);
  bill.overtimeMinutes =
      input.plannedMinutes < 1 ? 0 : minutesBetween(bill.billableMinutes, input.plannedMinutes);
  bill.timeCharge =
      static_cast<double>(bill.billableMinutes - bill.overtimeMinutes) / 60.0 * bill.rate;
  bill.overtimeCharge =
      (static_cast<double>(bill.overtimeMinutes) / 60.0) * (bill.rate * kOvertimeFactor);
  bill.timeCharges = bill.timeCharge + bill.overtimeCharge;
  bill.fbTotal = input.fbTotal;
  bill.grandTotal = bill.timeCharges + input.fbTotal;
  // Finite inputs can still multiply or add up to infinity, so the total is checked again.
  if (!std::isfinite(bill.grandTotal)) throw std::invalid_argument(kUnusableRate);
  return bill;
}

}  // namespace morvane

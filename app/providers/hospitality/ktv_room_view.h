// A KTV room as the room tiles and the session sheet show it, built from a server room or a
// stored one, and the rules that turn it into what staff read on its tile.
#ifndef MORVANE_APP_PROVIDERS_HOSPITALITY_KTV_ROOM_VIEW_H_
#define MORVANE_APP_PROVIDERS_HOSPITALITY_KTV_ROOM_VIEW_H_

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/core/date_time.h"
#include "app/utils/app_colors.h"

namespace morvane {

struct KtvRoom;

struct KtvRoomView {
  std::string id;
  std::string name;
  std::optional<std::string> tier;
  std::string status = "available";
  std::optional<std::string> currentSessionId;
  std::optional<DateTime> sessionStartedAt;
  std::optional<DateTime> sessionEndsAt;
  std::optional<double> ratePerHour;
  std::optional<std::int64_t> guestCount;
  std::optional<std::string> packageName;

  // A server room: "name", else "room_number", else "---"; status "available" when absent; the
  // rate read as ktvAmount reads it. A member of the wrong type, an id that is no id (absent,
  // true, {}, 1.5), a guest count that is not a whole number, or a rate that is absent, null or no
  // bill can be made from throws (std::runtime_error): such a room is not offered.
  static KtvRoomView fromJson(const nlohmann::json& json);
  // A stored room, column for column (a stored room always has a rate). A stored rate outside
  // isBoundedAmount, or a peak rate that is not finite or reaches the ceiling, throws
  // (std::runtime_error).
  static KtvRoomView fromRow(const KtvRoom& row);
  bool operator==(const KtvRoomView&) const = default;
};

// A KTV amount as the server sends it (an hourly rate, a package price): a number, or a text that
// reads as one. Nothing when it is absent or null. Anything else throws (std::runtime_error): a
// value that does not read as a number ("abc", true, a list), and one outside isBoundedAmount
// ("NaN", "Infinity", "1e999", -20000, 10^15). The record holding it is malformed, and no bill may
// be made from it.
std::optional<double> ktvAmount(const nlohmann::json& object, const char* key);

struct KtvRoomLook {
  const char* label;
  Color color;
  const char* icon;
};
// "occupied" blue "In Session", "cleaning" amber "Cleaning", anything else teal "Available".
KtvRoomLook ktvRoomLook(const std::string& status);

// Rounded to no decimals, halves away from zero, no grouping: 119.5 -> "120".
std::string ktvWholeNumber(double value);
// "59:59" below an hour, else "1:05:09". A negative duration (clock set back) shows 00:00.
std::string ktvClockText(std::chrono::seconds elapsed);
// The time charge so far at the base rate after the first 5 minutes, for the tile only (the bill
// is made when the session ends); 0 without a rate or a start.
double ktvProjectedCharge(const KtvRoomView& room, std::chrono::seconds elapsed);

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_HOSPITALITY_KTV_ROOM_VIEW_H_

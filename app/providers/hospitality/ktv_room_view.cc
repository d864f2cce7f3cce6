#include "app/providers/hospitality/ktv_room_view.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <stdexcept>

#include "app/utils/input_bounds.h"
#include "app/utils/json_fields.h"
#include "app/utils/number_text.h"
#include "database/tables/ktv_rooms.h"

namespace morvane {

namespace {

using nlohmann::json;

// Texts must be texts (jsonTextOrThrow); ids come as non-empty texts or whole numbers (ktvId).

// The id under `key`; nothing when it is absent or null. Any other value (true, {}, 1.5, "") is
// no id a later request could name, and throws.
std::optional<std::string> ktvId(const json& object, const char* key) {
  const json* value = jsonMember(object, key);
  if (value == nullptr) return std::nullopt;
  std::optional<std::string> id = boundedIdOf(*value);
  if (!id) throw std::runtime_error(fmt::format("\"{}\" is {}, not an id", key, value->dump()));
  return id;
}

std::optional<DateTime> ktvTime(const json& object, const char* key) {
  const auto value = jsonTextOrThrow(object, key);
  return value ? DateTime::parseIso8601(*value) : std::nullopt;
}

}  // namespace

std::optional<double> ktvAmount(const json& object, const char* key) {
  const json* value = jsonMember(object, key);
  if (value == nullptr) return std::nullopt;
  const std::optional<double> amount = value->is_number()
                                           ? std::optional<double>(value->get<double>())
                                           : parseNumberText(jsonValueText(*value));
  // Read as none, a rate that is there but no number would be stored as 0: a room let for free.
  if (!amount) {
    throw std::runtime_error(fmt::format("\"{}\" is {}, not a number", key, value->dump()));
  }
  if (!isBoundedAmount(*amount)) {
    throw std::runtime_error(fmt::format("\"{}\" is {}, not an amount of 0 or more below {}", key,
                                         realText(*amount), boundsNumberText(kAmountCeiling)));
  }
  return amount;
}

KtvRoomView KtvRoomView::fromJson(const json& json) {
  if (!json.is_object()) throw std::runtime_error("A KTV room is not an object");
  KtvRoomView room;
  const std::optional<std::string> id = ktvId(json, "id");
  if (!id) throw std::runtime_error("it has no \"id\"");
  room.id = *id;
  const auto name = jsonTextOrThrow(json, "name");
  const auto number = jsonTextOrThrow(json, "room_number");
  room.name = name.value_or(number.value_or("---"));
  const auto tier = jsonTextOrThrow(json, "tier");
  const auto ktvTier = jsonTextOrThrow(json, "ktv_tier");
  room.tier = tier ? tier : ktvTier;
  room.status = jsonTextOrThrow(json, "status").value_or("available");
  room.currentSessionId = ktvId(json, "current_session_id");
  room.sessionStartedAt = ktvTime(json, "session_started_at");
  room.sessionEndsAt = ktvTime(json, "session_ends_at");
  room.ratePerHour = ktvAmount(json, "rate_per_hour");
  // Stored as 0, a room without a rate would be let for free: it is not offered at all.
  if (!room.ratePerHour) throw std::runtime_error("it has no \"rate_per_hour\"");
  room.guestCount = jsonIntegerOrThrow(json, "guest_count");
  if (room.guestCount && (*room.guestCount < 0 || *room.guestCount > kMaxPieces)) {
    throw std::runtime_error(fmt::format("\"guest_count\" is {}, not a count of guests",
                                         *room.guestCount));
  }
  room.packageName = jsonTextOrThrow(json, "package_name");
  return room;
}

KtvRoomView KtvRoomView::fromRow(const KtvRoom& row) {
  // A row written before rates were checked may hold one no bill can be made from.
  if (!isBoundedAmount(row.ratePerHour) || !std::isfinite(row.peakRatePerHour) ||
      row.peakRatePerHour >= kAmountCeiling) {
    throw std::runtime_error("its stored rate is not an amount of 0 or more below the ceiling");
  }
  return KtvRoomView{.id = row.id,
                     .name = row.name,
                     .tier = row.tier,
                     .status = row.status,
                     .currentSessionId = row.currentSessionId,
                     .sessionStartedAt = row.sessionStartedAt,
                     .sessionEndsAt = row.sessionEndsAt,
                     .ratePerHour = row.ratePerHour,
                     .guestCount = row.guestCount,
                     .packageName = row.packageName};
}

KtvRoomLook ktvRoomLook(const std::string& status) {
  if (status == "occupied") return {"In Session", Color{0xFF3B82F6}, "audio-x-generic-symbolic"};
  if (status == "cleaning") return {"Cleaning", Color{0xFFF59E0B}, "edit-clear-all-symbolic"};
  return {"Available", Color{0xFF2DD4BF}, "emblem-ok-symbolic"};
}

std::string ktvWholeNumber(double value) {
  // Past what a long long holds, llround gives no number at all (a huge rate, projected).
  if (!(std::fabs(value) < 9e18)) return fmt::format("{:.0f}", value);
  const long long whole = std::llround(value);
  return std::to_string(whole == 0 ? 0 : whole);
}

std::string ktvClockText(std::chrono::seconds elapsed) {
  const long long total = std::max<long long>(elapsed.count(), 0);
  const long long hours = total / 3600;
  const long long minutes = total / 60 % 60;
  const long long seconds = total % 60;
  if (hours < 1) return fmt::format("{:02}:{:02}", minutes, seconds);
  return fmt::format("{}:{:02}:{:02}", hours, minutes, seconds);
}

double ktvProjectedCharge(const KtvRoomView& room, std::chrono::seconds elapsed) {
  if (!room.ratePerHour || !room.sessionStartedAt) return 0;
  constexpr long long kFreeMinutes = 5;
  const long long minutes = elapsed.count() / 60;
  const long long billable = std::clamp<long long>(minutes - kFreeMinutes, 0, 999999);
  return static_cast<double>(billable) / 60.0 * *room.ratePerHour;
}

}  // namespace morvane

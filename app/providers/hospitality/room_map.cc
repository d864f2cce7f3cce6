/*
 * Reads the JSON record of a room for the tile and the sheet, and builds such a record from a
 * stored row. Texts are looked up through textAt and nestedName, which give nothing for an absent
 * or null key, so callers can chain a second key or a default. The functions keep no state and can
 * be called in any order.
 */
#include "app/providers/hospitality/room_map.h"

namespace morvane {
namespace {

// The member's text when present and not null.
std::optional<std::string> textAt(const RoomMap& map, const char* key) {
  if (!map.is_object()) return std::nullopt;
  const auto it = map.find(key);
  if (it == map.end() || it->is_null()) return std::nullopt;
  // A value that is not a text, such as a number under "room_number", throws here instead of
  // counting as absent.
  return it->get<std::string>();
}

// "name" inside the map under `key`, used only when that value is itself a map.
std::optional<std::string> nestedName(const RoomMap& map, const char* key) {
  if (!map.is_object()) return std::nullopt;
  const auto it = map.find(key);
  if (it == map.end() || !it->is_object()) return std::nullopt;
  return textAt(*it, "name");
}

constexpr Color kAvailable{0xFF22C55E};

}  // namespace

RoomStatusLook roomStatusLook(const RoomMap& room) {
  const std::string status = textAt(room, "status").value_or("available");
  if (status == "available") {
    return {"Available", kAvailable, kAvailable, "emblem-ok-symbolic", {RoomAction::walkInBooking}};
  }
  if (status == "occupied") {
    // The tile colour comes first, then the sheet colour; this is the only status where the two
    // differ.
    return {"Occupied", Color{0xFF6366F1}, Color{0xFF0F766E}, "avatar-default-symbolic",
            {RoomAction::checkOut, RoomAction::roomService}};
  }
  if (status == "dirty") {
    return {"Dirty", AppColors::warning, AppColors::warning, "edit-clear-all-symbolic",
            {RoomAction::markClean}};
  }
  if (status == "out_of_order") {
    return {"Out of Order", AppColors::error, AppColors::error, "action-unavailable-symbolic",
            {RoomAction::markAvailable}};
  }
  return {"Available", kAvailable, kAvailable, "emblem-ok-symbolic", {}};
}

std::string roomDisplayName(const RoomMap& room, const char* fallback) {
  // An empty text counts as present, so a "name" of "" is returned and "room_number" is not tried.
  if (auto name = textAt(room, "name")) return *name;
  if (auto number = textAt(room, "room_number")) return *number;
  return fallback;
}

std::string roomTypeName(const RoomMap& room) {
  if (auto name = textAt(room, "room_type_name")) return *name;
  return nestedName(room, "room_type").value_or("");
}

std::optional<std::string> roomGuestLine(const RoomMap& room) {
  // An absent status compares unequal to "occupied", which agrees with roomStatusLook reading it
  // as available.
  if (textAt(room, "status") != "occupied") return std::nullopt;
  if (auto guest = textAt(room, "guest_name")) return guest;
  return nestedName(room, "current_guest");
}

std::string roomIdOf(const RoomMap& room) {
  if (!room.is_object()) return "";
  const auto it = room.find("id");
  if (it == room.end() || it->is_null()) return "";
  // A number is dumped, so 12 gives "12"; a text is taken directly because dumping it would add
  // quotes.
  return it->is_string() ? it->get<std::string>() : it->dump();
}

std::optional<std::string> currentReservationIdOf(const RoomMap& room) {
  return textAt(room, "current_reservation_id");
}

const char* roomActionLabel(RoomAction action) {
  switch (action) {
    case RoomAction::walkInBooking:
      return "Walk-In Booking";
    case RoomAction::roomService:
      return "Room Service";
    case RoomAction::checkOut:
      return "Check Out Guest";
    case RoomAction::markClean:
      return "Mark Clean";
    case RoomAction::markAvailable:
      return "Mark Available";
  }
  // Reached only by a value outside the enumerators.
  return "";
}

RoomMap roomMapOf(const Room& room) {
  // Each inner pair starts with a text, so nlohmann builds an object, not an array. A missing
  // guest or reservation is stored as null, which textAt treats as absent.
  return {{"id", room.id},
          {"name", room.name},
          {"status", room.status},
          {"room_type_name", ""},
          {"guest_name", room.guestName ? nlohmann::json(*room.guestName) : nlohmann::json()},
          {"current_reservation_id", room.currentReservationId
                                         ? nlohmann::json(*room.currentReservationId)
                                         : nlohmann::json()}};
}

}  // namespace morvane

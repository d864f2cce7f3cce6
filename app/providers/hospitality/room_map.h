// The room map: the text-keyed record of one room that the room tile and the room sheet take, and
// how its status is shown and acted on. A value of the wrong kind under a key is the caller's
// fault (nlohmann throws).
#ifndef MORVANE_APP_PROVIDERS_HOSPITALITY_ROOM_MAP_H_
#define MORVANE_APP_PROVIDERS_HOSPITALITY_ROOM_MAP_H_

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/utils/app_colors.h"
#include "database/tables/rooms.h"

namespace morvane {

using RoomMap = nlohmann::json;

enum class RoomAction { walkInBooking, roomService, checkOut, markClean, markAvailable };

struct RoomStatusLook {
  const char* label;
  Color tileColor;
  Color sheetColor;
  const char* icon;  // a symbolic icon of the theme
  std::vector<RoomAction> actions;  // none: "No actions available"
};

// The map of a stored room as the hotel screen's tiles take it: no room type, so none is shown.
RoomMap roomMapOf(const Room& room);

// By "status": absent or null is "available"; an unknown text reads "Available" but offers nothing.
RoomStatusLook roomStatusLook(const RoomMap& room);
// "name", else "room_number", else `fallback` ("---" on the tile, "Room" on the sheet).
std::string roomDisplayName(const RoomMap& room, const char* fallback);
// "room_type_name", else "name" of a "room_type" map, else "".
std::string roomTypeName(const RoomMap& room);
// The guest line: "guest_name", else "name" of a "current_guest" map; only for an occupied room.
std::optional<std::string> roomGuestLine(const RoomMap& room);
// The text form of "id"; "" when absent.
std::string roomIdOf(const RoomMap& room);
// "current_reservation_id" when it holds a text.
std::optional<std::string> currentReservationIdOf(const RoomMap& room);
// The label of an action's button.
const char* roomActionLabel(RoomAction action);

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_HOSPITALITY_ROOM_MAP_H_

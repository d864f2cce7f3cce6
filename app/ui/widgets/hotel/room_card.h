// One room as a tile: its name with the status icon, its type, the status pill and, for an
// occupied room, the guest. A tap opens the room's action sheet.
//
// Names: "room-card-<id>" (the tile, a button), "room-name-<id>", "room-icon-<id>",
// "room-type-<id>", "room-status-<id>", "room-guest-<id>".
#ifndef MORVANE_APP_UI_WIDGETS_HOTEL_ROOM_CARD_H_
#define MORVANE_APP_UI_WIDGETS_HOTEL_ROOM_CARD_H_

#include <gtkmm.h>

#include "app/providers/hospitality/room_map.h"
#include "app/ui/router/screen_context.h"
#include "app/ui/widgets/hotel/desk_tile_button.h"

namespace morvane {

class RoomCard : public DeskTileButton {
 public:
  RoomCard(RoomMap room, ScreenContext context);

  const RoomMap& room() const { return room_; }

 private:
  RoomMap room_;
  ScreenContext context_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_HOTEL_ROOM_CARD_H_

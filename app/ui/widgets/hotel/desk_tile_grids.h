// The front desk's two grids of tiles, three a row: the hotel rooms ("hotel-rooms-grid", built
// from the top as far as the page asks, a changed room's tile alone built again) and the KTV rooms
// ("hotel-ktv-grid", built whole, each tile updated in place when the same rooms come again).
#ifndef MORVANE_APP_UI_WIDGETS_HOTEL_DESK_TILE_GRIDS_H_
#define MORVANE_APP_UI_WIDGETS_HOTEL_DESK_TILE_GRIDS_H_

#include <gtkmm.h>

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/core/clock.h"
#include "app/providers/hospitality/hotel_providers.h"
#include "app/providers/hospitality/ktv_room_view.h"
#include "app/providers/hospitality/room_map.h"
#include "app/ui/router/screen_context.h"

namespace morvane {

class KtvRoomCard;
class RoomCard;

class RoomTileGrid : public Gtk::Grid {
 public:
  RoomTileGrid(const std::vector<Room>& rooms, ScreenContext context);

  // True when `rooms` are the rooms listed, in the same order.
  bool lists(const std::vector<Room>& rooms) const;
  // Tiles up to the `upTo`th room, in whole rows; the number of tiles built.
  int buildUpTo(const std::vector<Room>& rooms, std::size_t upTo);
  // Builds again the tiles already built whose room now reads differently; the number built.
  int rebuildChanged(const std::vector<Room>& rooms);
  std::size_t built() const { return tiles_.size(); }
  std::size_t listed() const { return ids_.size(); }

 private:
  RoomCard& tile(RoomMap map, std::size_t index);

  ScreenContext context_;
  std::vector<std::string> ids_;
  std::vector<std::pair<RoomMap, RoomCard*>>
      tiles_;  // in grid order, with the map each was built from
};

class KtvTileGrid : public Gtk::Grid {
 public:
  // `fbTotals` holds the food-and-drink total of each room with a running session, by room id; a
  // tap hands the tile's room as it is now to `onTap`.
  KtvTileGrid(Clock& clock, const std::vector<KtvRoomView>& rooms,
              const std::map<std::string, double>& fbTotals,
              std::function<void(const KtvRoomView&)> onTap);

  bool lists(const std::vector<KtvRoomView>& rooms) const;
  // Shows each room (one of those listed) on its tile.
  void update(const std::vector<KtvRoomView>& rooms, const std::map<std::string, double>& fbTotals);

 private:
  std::vector<std::string> ids_;
  std::map<std::string, KtvRoomCard*> tiles_;
  std::function<void(const KtvRoomView&)> onTap_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_HOTEL_DESK_TILE_GRIDS_H_

/*
 * Lays out room tiles three to a row, in the order of the rooms given, and keeps the ids in that
 * order so that lists() can tell whether the grid still fits a new list. RoomTileGrid builds a
 * prefix of its rooms and keeps beside each card the map it was built from, which is how a changed
 * room is found. KtvTileGrid builds every tile at once and finds them by id. The building and
 * updating calls expect the listed rooms, so lists() belongs before them.
 */
#include "app/ui/widgets/hotel/desk_tile_grids.h"

#include <algorithm>

#include "app/ui/widgets/common/container_children.h"
#include "app/ui/widgets/hotel/ktv_room_card.h"
#include "app/ui/widgets/hotel/room_card.h"

namespace morvane {
namespace {

constexpr int kTileColumns = 3;
constexpr int kTileGap = 10;
constexpr double kRoomTileShape = 1.1;  // width over height
constexpr double kKtvTileShape = 1.0;

void deskTileGrid(Gtk::Grid& grid, const char* name) {
  grid.set_name(name);
  grid.set_column_homogeneous(true);
  grid.set_row_spacing(kTileGap);
  grid.set_column_spacing(kTileGap);
}

double fbTotalOf(const std::map<std::string, double>& fbTotals, const std::string& roomId) {
  const auto total = fbTotals.find(roomId);
  return total == fbTotals.end() ? 0.0 : total->second;
}

}  // namespace

RoomTileGrid::RoomTileGrid(const std::vector<Room>& rooms, ScreenContext context)
    : context_(context) {
  deskTileGrid(*this, "hotel-rooms-grid");
  for (const Room& room : rooms) ids_.push_back(room.id);
}

bool RoomTileGrid::lists(const std::vector<Room>& rooms) const {
  // With both ends given, std::equal also compares lengths, so a room added or gone makes this
  // false. Only ids count here; other changes are left to rebuildChanged.
  return std::equal(rooms.begin(), rooms.end(), ids_.begin(), ids_.end(),
                    [](const Room& room, const std::string& id) { return room.id == id; });
}

RoomCard& RoomTileGrid::tile(RoomMap map, std::size_t index) {
  auto* tile = Gtk::make_managed<RoomCard>(std::move(map), context_);
  tile->keepShape(kRoomTileShape);
  attach(*tile, static_cast<int>(index) % kTileColumns, static_cast<int>(index) / kTileColumns);
  return *tile;
}

int RoomTileGrid::buildUpTo(const std::vector<Room>& rooms, std::size_t upTo) {
  // Rounded up to a full row, then held to the rooms there are: 4 asked for becomes 6, or 5 when
  // only five rooms exist.
  upTo = std::min((upTo + kTileColumns - 1) / kTileColumns * kTileColumns, rooms.size());
  int built = 0;
  for (std::size_t i = tiles_.size(); i < upTo; ++i) {
    RoomMap map = roomMapOf(rooms[i]);
    // The map is copied here because the original is moved into tiles_ below.
    RoomCard& card = tile(map, i);
    ++built;
    card.show();
    tiles_.emplace_back(std::move(map), &card);
  }
  return built;
}

int RoomTileGrid::rebuildChanged(const std::vector<Room>& rooms) {
  int built = 0;
  for (std::size_t i = 0; i < tiles_.size() && i < rooms.size(); ++i) {
    RoomMap map = roomMapOf(rooms[i]);
    if (map == tiles_[i].first) continue;
    // The new card takes the same index, so it lands in the old one's cell.
    removeChildLater(*this, *tiles_[i].second);
    RoomCard& card = tile(map, i);
    ++built;
    card.show_all();
    tiles_[i] = {std::move(map), &card};
  }
  return built;
}

KtvTileGrid::KtvTileGrid(Clock& clock, const std::vector<KtvRoomView>& rooms,
                         const std::map<std::string, double>& fbTotals,
                         std::function<void(const KtvRoomView&)> onTap)
    : onTap_(std::move(onTap)) {
  deskTileGrid(*this, "hotel-ktv-grid");
  int i = 0;
  for (const KtvRoomView& room : rooms) {
    auto* tile = Gtk::make_managed<KtvRoomCard>(clock, room, fbTotalOf(fbTotals, room.id),
                                                [this, id = room.id] {
                                                  // The room is read from the tile at the tap, so it
                                                  // includes later updates.
                                                  if (onTap_) onTap_(tiles_.at(id)->room());
                                                });
    tile->keepShape(kKtvTileShape);
    attach(*tile, i % kTileColumns, i / kTileColumns);
    ids_.push_back(room.id);
    tiles_[room.id] = tile;
    ++i;
  }
}

bool KtvTileGrid::lists(const std::vector<KtvRoomView>& rooms) const {
  return std::equal(rooms.begin(), rooms.end(), ids_.begin(), ids_.end(),
                    [](const KtvRoomView& room, const std::string& id) { return room.id == id; });
}

void KtvTileGrid::update(const std::vector<KtvRoomView>& rooms,
                         const std::map<std::string, double>& fbTotals) {
  // at() throws for an id that was not listed.
  for (const KtvRoomView& room : rooms)
    tiles_.at(room.id)->update(room, fbTotalOf(fbTotals, room.id));
}

}  // namespace morvane

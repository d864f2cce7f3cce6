// One room the walk-in screen offers: its name (with a tick when chosen, a spanner when under
// maintenance), its type, its nightly rate and, when it needs a word, its state ("Maintenance" in
// red, "Needs cleaning" in amber). The screen connects the tap of a room that can be chosen.
//
// Names: "walkin-room-<id>" (the tile, a button), "walkin-room-status-<id>".
#ifndef MORVANE_APP_UI_WIDGETS_HOTEL_WALK_IN_ROOM_TILE_H_
#define MORVANE_APP_UI_WIDGETS_HOTEL_WALK_IN_ROOM_TILE_H_

#include <gtkmm.h>

#include "app/providers/hospitality/walk_in_booking_provider.h"

namespace morvane {

class WalkInRoomTile : public Gtk::Button {
 public:
  static constexpr int kHeight = 96;

  WalkInRoomTile(const AvailableRoom& entry, bool selected);

  // The room's own daily rate, else its type's base rate, else 0.
  static double rateOf(const AvailableRoom& entry);

 private:
  Gtk::Widget& nameRow(const AvailableRoom& entry, bool selected);
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_HOTEL_WALK_IN_ROOM_TILE_H_

// The hotel screens' own style classes: room tiles coloured by status, the room sheet's actions,
// housekeeping cards, the room-service lists. Installed once per process.
#ifndef MORVANE_APP_UI_WIDGETS_HOTEL_HOTEL_STYLE_H_
#define MORVANE_APP_UI_WIDGETS_HOTEL_HOTEL_STYLE_H_

#include <gtkmm.h>

#include <optional>
#include <string>

#include "app/providers/hospitality/room_map.h"
#include "app/utils/app_colors.h"

namespace morvane {

void installHotelStyle(Gtk::Widget& widget);
// The statuses a room tile is coloured by; any other looks "available".
inline constexpr const char* kRoomTileStatuses[] = {"available", "occupied", "dirty", "out_of_order"};
// The class of a room tile in its status's colours ("room-dirty"); the icon inside wears
// "room-icon".
std::string roomTileClass(const RoomMap& room);
// Text (and icon) in `color`, through a provider shared by the widgets painted alike.
void paintText(Gtk::Widget& widget, Color color);
// A rounded box filled with `background` and, when given, edged with `border` `borderWidth` wide,
// through a provider shared by the widgets painted alike.
void paintBox(Gtk::Widget& widget, Color background, std::optional<Color> border = std::nullopt,
              double borderWidth = 1);
// A card's or sheet's action area while work runs: the spinner page of `area` (page "busy")
// instead of its buttons (page "actions"), in the buttons' room, and back.
void showBusy(Gtk::Stack& area, Gtk::Spinner& spinner, bool busy);
// A section heading of a hotel screen (a managed label).
Gtk::Label& hotelHeading(const char* text);

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_HOTEL_HOTEL_STYLE_H_

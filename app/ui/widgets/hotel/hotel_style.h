// The hotel screens' own style classes: room tiles coloured by status, the room sheet's actions,
// housekeeping cards, the room-service lists. Installed once per process.
#ifndef MORVANE_APP_UI_WIDGETS_HOTEL_HOTEL_STYLE_H_
#define MORVANE_APP_UI_WIDGETS_HOTEL_HOTEL_STYLE_H_

#include <gtkmm.h>

#include <optional>
#include <string>

#include "app/utils/app_colors.h"

namespace morvane {

void installHotelStyle(Gtk::Widget& widget);
// Text (and icon) in `color`, through a provider of the widget's own.
void paintText(Gtk::Widget& widget, Color color);
// A rounded box filled with `background` and, when given, edged with `border` `borderWidth` wide,
// through a provider of the widget's own.
void paintBox(Gtk::Widget& widget, Color background, std::optional<Color> border = std::nullopt,
              double borderWidth = 1);
// A card's or sheet's action area while work runs: the spinner page of `area` (page "busy")
// instead of its buttons (page "actions"), and back.
void showBusy(Gtk::Stack& area, Gtk::Spinner& spinner, bool busy);
// A section heading of a hotel screen (a managed label).
Gtk::Label& hotelHeading(const char* text);

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_HOTEL_HOTEL_STYLE_H_

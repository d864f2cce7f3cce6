// The looks of the floor's widgets (table cards, zone chips, the table sheet and the move dialog):
// one area sheet, with a style class per table status.
#ifndef MORVANE_APP_UI_WIDGETS_FLOOR_FLOOR_STYLE_H_
#define MORVANE_APP_UI_WIDGETS_FLOOR_FLOOR_STYLE_H_

#include <gtkmm.h>

#include <string>

namespace morvane {

// Installs the floor's sheet for the screen of `widget` (once per process).
void installFloorStyle(Gtk::Widget& widget);
// "floor-occupied", "floor-reserved", "floor-dirty" or "floor-available": colour of the status.
std::string floorStatusClass(const std::string& status);
// Replaces whichever status class `widget` had by the one of `status`.
void setFloorStatusClass(Gtk::Widget& widget, const std::string& status);

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_FLOOR_FLOOR_STYLE_H_

// The KTV tiles' and sheets' own style sheet, installed once per process, and the status classes
// ("ktv-occupied", "ktv-cleaning", "ktv-available") that colour a tile's chip, border and icon.
#ifndef MORVANE_APP_UI_WIDGETS_HOTEL_KTV_STYLE_H_
#define MORVANE_APP_UI_WIDGETS_HOTEL_KTV_STYLE_H_

#include <gtkmm.h>

#include <optional>
#include <string>

#include "app/ui/widgets/common/picker_room.h"
#include "app/utils/app_colors.h"

namespace morvane {

inline constexpr Color kKtvPurple{0xFFA855F7};  // tiers, food and drink
inline constexpr Color kKtvBlue{0xFF3B82F6};    // a running session: its border, glow and clock

void installKtvStyle(Gtk::Widget& widget);
// Shows `sheet` (a managed widget) as a bottom sheet of `maxHeightFactor` of the screen's height
// over the screen holding `anchor`, without a header of the frame's own; it closes itself. A sheet that is not dismissible stays when the
// screen behind it is tapped. Given `clearOf`, the sheet takes the height of its content and lies
// clear of the rows of what opened it (picker_room.h).
void openKtvSheet(Gtk::Widget& anchor, Gtk::Widget& sheet, double maxHeightFactor,
                  bool dismissible = true, std::optional<PickerRoom> clearOf = std::nullopt);
// The class of the status's look: anything but "occupied" and "cleaning" looks available.
std::string ktvStatusClass(const std::string& status);
// Replaces the widget's status class.
void setKtvStatusClass(Gtk::Widget& widget, const std::string& status);

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_HOTEL_KTV_STYLE_H_

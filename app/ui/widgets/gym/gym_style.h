// The looks of the gym reception: one area sheet in the gym's accent (cards, avatars, status
// colours, filter chips, the timetable's cells), above the service desk's sheet, whose texts,
// captions and action buttons the gym shares.
#ifndef MORVANE_APP_UI_WIDGETS_GYM_GYM_STYLE_H_
#define MORVANE_APP_UI_WIDGETS_GYM_GYM_STYLE_H_

#include <gtkmm.h>

#include <string>
#include <string_view>

#include "app/ui/widgets/common/toast_lane.h"
#include "app/utils/app_colors.h"

namespace morvane {

// The floating "Check In" button of the reception rides above the lane at the foot of the window
// where messages (toasts) appear, so a message never covers it nor it a message: its distance from
// the bottom edge.
inline constexpr int kGymFloatingButtonLift = kToastLane;
// The room a scrolled list of the reception keeps below its end, so that its last row scrolls clear
// of the floating button.
inline constexpr int kGymFloatingButtonClearance = kGymFloatingButtonLift + kFloatingButtonHeight + 8;

// The gym vertical's accent.
Color gymAccent();
void installGymStyle(Gtk::Widget& widget);

// "gym-status-active", "-expiring", "-expired", "-frozen", or "gym-status-other": the text colour
// of a member status (and the fill of a dot that also has "gym-dot").
std::string gymStatusClass(std::string_view status);

// A label with `text` named `name` (when not null), left-aligned, with the style classes of
// `classes` (space-separated).
Gtk::Label* gymLabel(const std::string& text, const char* name, const std::string& classes);
// The same label, cut with an ellipsis where it runs out of room.
Gtk::Label* gymCutLabel(const std::string& text, const char* name, const std::string& classes);
// Adds each space-separated class of `classes`.
void addGymClasses(Gtk::Widget& widget, const std::string& classes);
// The "loading" page (a centred spinner named "<prefix>-spinner") and the "status" page (a label
// named "<prefix>-status", red when `red`) of a stack that shows what a read has so far.
void addGymLoadPages(Gtk::Stack& stack, Gtk::Spinner& spinner, Gtk::Label& status,
                     const std::string& prefix, bool red);
// A symbolic icon at button size with the given classes.
Gtk::Image* gymIcon(const char* iconName, const std::string& classes);

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_GYM_GYM_STYLE_H_

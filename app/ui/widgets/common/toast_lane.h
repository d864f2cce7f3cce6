// The foot of the window is the lane where the transient message (toast) shows for a few seconds.
// The message moves off any button it would cover (see OverlayHost), so a screen whose buttons
// sit there keeps them out of the lane instead: floating buttons ride above it and side panels
// end their footers above it, and the message stays where staff look for it.
#ifndef MORVANE_APP_UI_WIDGETS_COMMON_TOAST_LANE_H_
#define MORVANE_APP_UI_WIDGETS_COMMON_TOAST_LANE_H_

namespace morvane {

// The lane's height from the window's bottom edge: a message of two lines with its margin.
inline constexpr int kToastLane = 88;
// The floating action buttons' height, for the room a list keeps below its end to scroll its
// last row clear of one.
inline constexpr int kFloatingButtonHeight = 56;

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_COMMON_TOAST_LANE_H_

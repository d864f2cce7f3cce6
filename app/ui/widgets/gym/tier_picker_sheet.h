// The sheet of the new-member form's tier: the membership tiers of the server in its order. A tap
// on one picks it for the reception (selectTier) and closes the sheet with it; dismissing it
// changes nothing.
//
// Names: "tier-picker-sheet", "tier-picker-close", "tier-picker-spinner", "tier-picker-status"
// ("Failed to load tiers" in red, or "No membership tiers available"), "tier-picker-rows", and one
// button per tier "tier-<id>" with "tier-name", "tier-duration", "tier-description", "tier-price".
#ifndef MORVANE_APP_UI_WIDGETS_GYM_TIER_PICKER_SHEET_H_
#define MORVANE_APP_UI_WIDGETS_GYM_TIER_PICKER_SHEET_H_

#include <gtkmm.h>

#include <nlohmann/json.hpp>
#include <optional>

#include "app/core/task.h"
#include "app/ui/router/screen_context.h"
#include "app/ui/widgets/common/picker_room.h"

namespace morvane {

inline constexpr double kTierPickerHeight = 0.5;

// One tier as the picker lists it.
Gtk::Button* tierRow(const nlohmann::json& tier);

// The sheet over the screen holding `anchor`, laid in `room`: clear of the tier box that opened it
// and of the form's REGISTER.
Task<std::optional<nlohmann::json>> showTierPickerSheet(Gtk::Widget& anchor, ScreenContext context,
                                                        PickerRoom room);

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_GYM_TIER_PICKER_SHEET_H_

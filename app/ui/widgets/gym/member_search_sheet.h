// The sheet behind the reception's "Check In" button: a member search whose field takes the focus
// at once; a tap on a member closes the sheet with that member.
//
// Names: "member-search-sheet", "member-search-close", and those of MemberSearchArea with the
// prefix "member-sheet".
#ifndef MORVANE_APP_UI_WIDGETS_GYM_MEMBER_SEARCH_SHEET_H_
#define MORVANE_APP_UI_WIDGETS_GYM_MEMBER_SEARCH_SHEET_H_

#include <gtkmm.h>

#include <nlohmann/json.hpp>
#include <optional>

#include "app/core/task.h"
#include "app/ui/router/screen_context.h"

namespace morvane {

inline constexpr double kMemberSearchSheetHeight = 0.7;

// The member tapped, or nothing when the sheet was dismissed.
Task<std::optional<nlohmann::json>> showMemberSearchSheet(Gtk::Widget& anchor,
                                                          ScreenContext context);

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_GYM_MEMBER_SEARCH_SHEET_H_

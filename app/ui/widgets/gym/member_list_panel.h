// The Members tab: the member search, the status filter chips and a "New Member" button. A tap on
// a member opens the profile in the session panel, a long press its check-in.
//
// Names: "member-list-panel", "new-member-button", chips "member-filter-<key>" (key "all",
// "active", "expiring", "expired", "frozen"; the chosen one has the class "gym-selected"), and
// those of MemberSearchArea with the prefix "member-list".
#ifndef MORVANE_APP_UI_WIDGETS_GYM_MEMBER_LIST_PANEL_H_
#define MORVANE_APP_UI_WIDGETS_GYM_MEMBER_LIST_PANEL_H_

#include <gtkmm.h>

#include <string>
#include <vector>

#include "app/ui/router/screen_context.h"

namespace morvane {

class MemberSearchArea;

class MemberListPanel : public Gtk::Box {
 public:
  explicit MemberListPanel(ScreenContext context);

  MemberSearchArea& search() { return *search_; }
  // As a tap on the chip of `key` does.
  void chooseFilter(const std::string& key);

 private:
  MemberSearchArea* search_ = nullptr;
  std::vector<std::pair<std::string, Gtk::Button*>> chips_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_GYM_MEMBER_LIST_PANEL_H_

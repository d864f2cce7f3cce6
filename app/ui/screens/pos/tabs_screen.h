// Route "/pos/tabs": the open tabs of this terminal (stored orders kept under a name), newest
// first, with New Tab, and on each tab Add to (back to the sale screen bound to it) and Close (on
// to its payment).
//
// Names: "tabs-screen", "back-button", "tabs-spinner", "tabs-status" (error), "tabs-empty",
// "tabs-new", per tab "tab-avatar-<id>", "tab-title-<id>", "tab-subtitle-<id>", "tab-add-<id>",
// "tab-close-<id>"; the new tab dialog's "new-tab-name", "new-tab-cancel", "new-tab-create".
#ifndef MORVANE_APP_UI_SCREENS_POS_TABS_SCREEN_H_
#define MORVANE_APP_UI_SCREENS_POS_TABS_SCREEN_H_

#include <gtkmm.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/clock.h"
#include "app/core/state_notifier.h"
#include "app/core/task.h"
#include "app/ui/router/screen_context.h"
#include "database/tables/transactions.h"

namespace morvane {

template <typename T>
class WatchedQuery;

struct KeptOrder;

class TabsScreen : public Gtk::Box {
 public:
  static constexpr int kAvatarColours = 7;

  explicit TabsScreen(ScreenContext context);

  // The tab name's first character in upper case, "?" for an empty name.
  static std::string avatarText(const std::optional<std::string>& name);
  // One of the seven colours, always the same for the same name.
  static int avatarColour(const std::optional<std::string>& name);
  // "<grand total>  ·  <age> open".
  static std::string subtitle(const Transaction& tab, Clock::TimePoint now);

  Task<void> newTab();
  Task<void> addTo(Transaction tab);
  Task<void> closeTab(Transaction tab);

 private:
  void showTabs();
  // Runs the tab's hand-over, then goes on to the sale screen or the payment; a refusal shows.
  Task<void> takeUp(Task<void> work, bool toPayment);
  Gtk::Widget& tile(const Transaction& tab, Clock::TimePoint now);

  ScreenContext context_;
  std::shared_ptr<WatchedQuery<std::vector<Transaction>>> tabs_;
  // Money kept with unpaid orders, named on the tabs that hold some ("tab-kept-<id>").
  std::shared_ptr<WatchedQuery<std::vector<KeptOrder>>> kept_;
  Subscription tabsChanges_;
  Subscription keptChanges_;
  Gtk::Overlay overlay_;
  Gtk::Stack area_;
  Gtk::Spinner spinner_;
  Gtk::Label status_;
  Gtk::Box empty_{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::ScrolledWindow scroll_;
  Gtk::Box list_{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Button new_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_SCREENS_POS_TABS_SCREEN_H_

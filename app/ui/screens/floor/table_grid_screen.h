// Route "/tables": the floor. Every table as a card, grouped by zone, with a chip per zone to show
// one zone only. A tap on a free table starts its order on the sale screen; a tap on any other
// table, or a long press on any, opens the table sheet. The cards are drawn again every 15
// seconds, so the occupied timers move on.
//
// Names: "table-grid-screen", "back-button", "tables-refresh", "tables-spinner", "tables-status"
// (error), "tables-empty", "zone-chips" holding "zone-chip-all" and "zone-chip-<zone>",
// "zone-sections" holding "zone-section-<zone>" with "zone-header-<zone>", and the cards' names
// (TableCard).
#ifndef MORVANE_APP_UI_SCREENS_FLOOR_TABLE_GRID_SCREEN_H_
#define MORVANE_APP_UI_SCREENS_FLOOR_TABLE_GRID_SCREEN_H_

#include <gtkmm.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/clock.h"
#include "app/core/state_notifier.h"
#include "app/core/task.h"
#include "app/ui/router/screen_context.h"
#include "app/ui/widgets/common/width_follower.h"
#include "database/tables/assets.h"

namespace morvane {

class TableAssets;
class TableCard;

class TableGridScreen : public Gtk::Box {
 public:
  static constexpr std::chrono::seconds kRefreshInterval{15};
  static constexpr std::chrono::milliseconds kPullSettle{300};

  explicit TableGridScreen(ScreenContext context);

  // Columns of the section grids now.
  int columns() const { return columns_; }
  // The zone shown alone, none for all.
  const std::optional<std::string>& selectedZone() const { return zone_; }
  void selectZone(std::optional<std::string> zone);
  // What a tap (or long press) on the card does.
  void tap(const Asset& table, bool longPress);

 private:
  void showTables();
  void rebuild(const std::vector<Asset>& tables);
  void rebuildChips(const std::vector<std::string>& zones);
  void placeCards();
  void onWidth(int width);
  Task<void> openSheet(Asset table);
  // The refresh button stands in for a pull: it rests while the tables are read again.
  Task<void> pullToRefresh(Gtk::Widget* indicator);

  ScreenContext context_;
  std::shared_ptr<TableAssets> assets_;
  Clock& clock_;
  Subscription assetsChanges_;
  Timer refreshTimer_;
  std::optional<std::string> zone_;
  int columns_ = 0;
  int cardHeight_ = 0;
  // What the cards are laid out for: the zone of each section, and its tables' ids.
  std::vector<std::pair<std::string, std::vector<std::string>>> layout_;
  std::vector<std::string> chips_;
  std::map<std::string, TableCard*> cards_;
  std::vector<Gtk::Grid*> grids_;
  Gtk::Stack area_;
  Gtk::Spinner spinner_;
  Gtk::Label status_;
  Gtk::Label empty_;
  Gtk::Box floor_{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::ScrolledWindow chipScroll_;
  Gtk::Box chipBar_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::ScrolledWindow scroll_;
  Gtk::Box sections_{Gtk::ORIENTATION_VERTICAL, 12};
  WidthFollower width_{*this, [this](int width) { onWidth(width); }};
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_SCREENS_FLOOR_TABLE_GRID_SCREEN_H_

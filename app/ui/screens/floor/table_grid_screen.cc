/*
 * Shows the tables of the floor as cards in one grid per zone, with chips that narrow the view to
 * a single zone. A timer and the refresh button ask assets_ to load again; changes come back
 * through the listener to showTables(), which picks the page and hands the list to rebuild().
 * rebuild() remakes the sections when the zones' table ids differ from layout_, and otherwise
 * updates the cards in place. onWidth() sets the column count and card height that placeCards()
 * uses, and forces a remake by clearing layout_.
 */
#include "app/ui/screens/floor/table_grid_screen.h"

#include <algorithm>
#include <utility>

#include "app/providers/floor/table_floor.h"
#include "app/providers/platform/clock_provider.h"
#include "app/ui/screens/floor/table_card.h"
#include "app/ui/widgets/common/alive_guard.h"
#include "app/ui/widgets/common/load_state_area.h"
#include "app/ui/widgets/common/container_children.h"
#include "app/ui/widgets/common/style_class.h"
#include "app/ui/widgets/common/taps_keep_scroll.h"
#include "app/ui/widgets/common/top_bar.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/common/width_follower.h"
#include "app/ui/widgets/floor/floor_style.h"
#include "app/ui/widgets/floor/table_detail_sheet.h"
#include "app/utils/breakpoints.h"

namespace morvane {
namespace {

// onWidth() subtracts these same margins and gaps to find a column's width, so the widgets and
// that sum have to use the same constants.
constexpr int kMargin = 16;
constexpr int kGap = 8;
constexpr double kCardAspect = 1.1;

}  // namespace

TableGridScreen::TableGridScreen(ScreenContext context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      context_(context),
      assets_(context.container.read(tableAssetsProvider)),
      clock_(*context.container.read(clockProvider)) {
  set_name("table-grid-screen");
  get_style_context()->add_class("screen");
  installFloorStyle(*this);
  auto* bar = Gtk::make_managed<TopBar>("Tables", [this] { context_.router.go("/dashboard"); });
  auto* refresh = Gtk::make_managed<Gtk::Button>();
  nameWidget(*refresh, "tables-refresh", "Refresh tables");
  refresh->get_style_context()->add_class("icon");
  refresh->set_image_from_icon_name("view-refresh-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR);
  refresh->signal_clicked().connect(
      [this, refresh] { spawn(pullToRefresh(refresh), "tables refresh"); });
  bar->pack_end(*refresh, Gtk::PACK_SHRINK);
  pack_start(*bar, Gtk::PACK_SHRINK);

  spinner_.set_name("tables-spinner");
  status_.set_name("tables-status");
  status_.get_style_context()->add_class("error-text");
  status_.set_line_wrap(true);
  empty_.set_name("tables-empty");
  empty_.set_text("No tables configured");
  empty_.get_style_context()->add_class("muted-text");
  chipBar_.set_name("zone-chips");
  chipBar_.set_margin_start(kMargin);
  chipBar_.set_margin_end(kMargin);
  chipBar_.set_margin_top(12);
  chipScroll_.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
  chipScroll_.add(chipBar_);
  floor_.pack_start(chipScroll_, Gtk::PACK_SHRINK);
  sections_.set_name("zone-sections");
  sections_.set_margin_start(kMargin);
  sections_.set_margin_end(kMargin);
  sections_.set_margin_bottom(kMargin);
  scroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll_.add(sections_);
  tapsKeepScroll(scroll_);
  floor_.pack_start(scroll_, Gtk::PACK_EXPAND_WIDGET);
  area_.add(spinner_, "loading");
  area_.add(status_, "status");
  area_.add(empty_, "empty");
  area_.add(floor_, "floor");
  pack_start(area_, Gtk::PACK_EXPAND_WIDGET);
  assetsChanges_ = assets_->listen([this](const auto&) { showTables(); });
  refreshTimer_ = Timer::periodic(clock_, kRefreshInterval, [this] { assets_->refresh(); });
  // Done while there are no cards yet: a later call would also reveal the parts a card keeps
  // hidden, such as an empty age tag.
  show_all_children();
  showTables();
}

void TableGridScreen::selectZone(std::optional<std::string> zone) {
  zone_ = std::move(zone);
  showTables();
}

void TableGridScreen::tap(const Asset& table, bool longPress) {
  if (table.status == "available" && !longPress) {
    context_.router.go(tableOrderLocation(table));
  } else {
    spawn(openSheet(table), "table sheet");
  }
}

void TableGridScreen::showTables() {
  const auto& state = assets_->state();
  // Past this line state.value is dereferenced, so a true result has to mean that a list is there.
  if (!showLoadState(state, area_, spinner_, status_)) return;
  // While the tables are read again the last list stays, so the screen never blinks to a spinner.
  if (state.isLoading && !layout_.empty()) return;
  // An empty list leaves layout_ and the cards in place behind the "empty" page, so if the same
  // tables come back their cards can be updated rather than rebuilt.
  if (state.value->empty()) {
    area_.set_visible_child("empty");
    return;
  }
  rebuild(*state.value);
  area_.set_visible_child("floor");
}

void TableGridScreen::rebuild(const std::vector<Asset>& tables) {
  const std::vector<std::string> zones = zoneNames(tables);
  if (zones != chips_) rebuildChips(zones);
  // Runs at each rebuild, as the chosen zone can change while the chips stay the same.
  for (Gtk::Widget* chip : chipBar_.get_children()) {
    const std::string name = chip->get_name();
    setStyleClass(*chip, "selected",
                  zone_ ? name == "zone-chip-" + *zone_ : name == "zone-chip-all");
  }
  // Holds the zones with their table ids and nothing about status. Tables T1 in Hall, T2 in Bar
  // and T3 in Hall give Hall with T1 and T3, and Bar with T2; if T1 then becomes occupied, the
  // layout is still equal and its card is just updated.
  decltype(layout_) layout;
  for (const std::string& zone : zones) {
    if (zone_ && *zone_ != zone) continue;
    std::vector<std::string> ids;
    for (const Asset& table : tables) {
      if (zoneOf(table) == zone) ids.push_back(table.id);
    }
    layout.emplace_back(zone, std::move(ids));
  }
  const Clock::TimePoint now = clock_.now();
  if (layout == layout_ && columns_ > 0) {
    for (const Asset& table : tables) {
      // With a zone chosen, the tables of other zones have no card.
      auto card = cards_.find(table.id);
      if (card != cards_.end()) card->second->update(table, now);
    }
    return;
  }
  layout_ = std::move(layout);
  // cards_ and grids_ hold bare pointers to widgets inside sections_, so the three are emptied
  // together.
  removeChildrenLater(sections_);
  cards_.clear();
  grids_.clear();
  // Points into tables, so it is good for this call alone; a card copies its row.
  std::map<std::string, const Asset*> byId;
  for (const Asset& table : tables) byId.emplace(table.id, &table);
  for (const auto& [zone, ids] : layout_) {
    auto* section = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
    section->set_name("zone-section-" + zone);
    auto* header = Gtk::make_managed<Gtk::Label>(zone);
    header->set_name("zone-header-" + zone);
    header->get_style_context()->add_class("zone-header");
    header->set_xalign(0);
    section->pack_start(*header, Gtk::PACK_SHRINK);
    auto* grid = Gtk::make_managed<Gtk::Grid>();
    grid->set_row_spacing(kGap);
    grid->set_column_spacing(kGap);
    grid->set_column_homogeneous(true);
    for (const std::string& id : ids) {
      auto* card = Gtk::make_managed<TableCard>(
          *byId.at(id), now, [this](const Asset& table, bool longPress) { tap(table, longPress); });
      cards_.emplace(id, card);
    }
    section->pack_start(*grid, Gtk::PACK_SHRINK);
    grids_.push_back(grid);
    sections_.pack_start(*section, Gtk::PACK_SHRINK);
  }
  // Needs cards_ filled and grids_ in the same order as layout_, since placeCards() pairs grids
  // and zones by index.
  placeCards();
  // Shown part by part: a card keeps hidden what it has not to show (an occupied tag).
  for (Gtk::Widget* section : sections_.get_children()) {
    section->show();
    for (Gtk::Widget* part : static_cast<Gtk::Container*>(section)->get_children()) part->show();
  }
  for (Gtk::Grid* grid : grids_) {
    for (Gtk::Widget* cell : grid->get_children()) cell->show();
  }
}

void TableGridScreen::rebuildChips(const std::vector<std::string>& zones) {
  chips_ = zones;
  removeChildrenLater(chipBar_);
  // The handler holds its own copy of the zone; no value stands for the All chip.
  auto addChip = [this](const std::string& name, const std::string& label,
                        std::optional<std::string> zone) {
    auto* chip = Gtk::make_managed<Gtk::Button>(label);
    nameWidget(*chip, name, label);
    chip->get_style_context()->add_class("zone-chip");
    chip->signal_clicked().connect([this, zone] { selectZone(zone); });
    chipBar_.pack_start(*chip, Gtk::PACK_SHRINK);
  };
  addChip("zone-chip-all", "All", std::nullopt);
  for (const std::string& zone : zones) addChip("zone-chip-" + zone, zone, zone);
  chipBar_.show_all();
}

// Cards go into their section's grid row by row; each as tall as its column is wide over 1.1.
void TableGridScreen::placeCards() {
  // Keeps the divisor below at least 1, should columns_ still be 0.
  const int columns = std::max(columns_, 1);
  for (std::size_t s = 0; s < layout_.size() && s < grids_.size(); ++s) {
    Gtk::Grid& grid = *grids_[s];
    const auto& ids = layout_[s].second;
    for (std::size_t i = 0; i < ids.size(); ++i) {
      TableCard* card = cards_.at(ids[i]);
      card->set_size_request(-1, cardHeight_);
      // With 4 columns, the card at index 6 goes to column 2, row 1.
      grid.attach(*card, static_cast<int>(i % columns), static_cast<int>(i / columns));
    }
    // A short last row keeps the others' widths.
    for (auto i = static_cast<int>(ids.size()); i < columns; ++i) {
      grid.attach(*Gtk::make_managed<Gtk::Label>(), i, 0);
    }
  }
}

void TableGridScreen::onWidth(int width) {
  // The column count follows the window's width, while the cards share the width given here. GTK
  // returns the topmost ancestor even when that is no window, as before the screen is placed in
  // one; the given width is then used for both.
  const Gtk::Widget* top = get_toplevel();
  const int windowWidth =
      top != nullptr && top->get_is_toplevel() ? top->get_allocated_width() : width;
  const int columns = Breakpoints::tableGridCrossAxisCount(windowWidth);
  // At width 800 with 4 columns this is (800 - 32 - 24) / 4 = 186, and 186 / 1.1 cuts to a height
  // of 169. A column 100 wide would give 90, which is raised to 96. The column count must not be 0
  // here.
  const int columnWidth = (width - 2 * kMargin - (columns - 1) * kGap) / columns;
  const int height = std::max(96, static_cast<int>(columnWidth / kCardAspect));
  if (columns == columns_ && height == cardHeight_) return;
  const bool relayout = columns != columns_;
  columns_ = columns;
  cardHeight_ = height;
  // The table ids have not changed, so without clearing layout_ rebuild() would take its short
  // path. An empty layout_ also gets past the early return in showTables() during a reload.
  if (relayout) {
    layout_.clear();  // the next showing builds the sections for the new column count
    showTables();
  } else {
    for (auto& [id, card] : cards_) card->set_size_request(-1, cardHeight_);
  }
}

// Takes the table by value: tap() is given a reference into the card, which may be updated or
// removed while the sheet is open.
Task<void> TableGridScreen::openSheet(Asset table) {
  const AliveGuard alive(*this);
  auto shown = showTableDetailSheet(*this, context_, std::move(table));
  const bool reload = co_await std::move(shown);
  if (!alive.alive()) co_return;
  if (reload) assets_->refresh();
}

// The button stays insensitive for kPullSettle, a fixed time that does not depend on when the load
// ends, so repeated presses do not pile up refreshes. It belongs to the screen's bar, so it is
// touched after the wait only if the screen is still alive.
Task<void> TableGridScreen::pullToRefresh(Gtk::Widget* indicator) {
  const AliveGuard alive(*this);
  indicator->set_sensitive(false);
  assets_->refresh();
  co_await clock_.sleep(kPullSettle);
  if (alive.alive()) indicator->set_sensitive(true);
}

}  // namespace morvane

/*
 * Turns the ticket list of orders_ into a grid of cards, one for each ticket id, with chips that
 * set filter_. A change of the list enters at showOrders, which either draws it at once or marks
 * the cards in place and leaves the moving to still_. Both ways lead to placeOrders, which makes,
 * updates and drops cards, and on to placeCards, which gives them their cells. shownIds_ holds the
 * order and cards_ the widgets, and the two cover the same ids. A new width comes in through
 * onWidth and uses placeCards as well.
 */
#include "app/ui/screens/kitchen/kitchen_display_screen.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "app/providers/kitchen/kitchen_orders.h"
#include "app/providers/platform/clock_provider.h"
#include "app/providers/platform/database_provider.h"
#include "app/ui/screens/kitchen/kitchen_order_card.h"
#include "app/ui/widgets/common/empty_state_panel.h"
#include "app/ui/widgets/common/load_state_area.h"
#include "app/ui/widgets/common/style_class.h"
#include "app/ui/widgets/common/taps_keep_scroll.h"
#include "app/ui/widgets/common/top_bar.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/common/width_follower.h"
#include "app/ui/widgets/floor/floor_style.h"

namespace morvane {

// Widgets are built first, then the listeners are attached, and the first draw comes last.
// show_all_children has to precede showOrders, because a Gtk::Stack turns only to a page whose
// widget is visible.
KitchenDisplayScreen::KitchenDisplayScreen(ScreenContext context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      context_(context),
      filter_(context.container.read(kitchenStationFilterProvider)),
      orders_(context.container.read(kitchenOrdersProvider)),
      clock_(*context.container.read(clockProvider)) {
  set_name("kitchen-display-screen");
  get_style_context()->add_class("screen");
  installFloorStyle(*this);  // the station chips look like the floor's zone chips
  auto* bar =
      Gtk::make_managed<TopBar>("Kitchen Display", [this] { context_.router.go("/dashboard"); });
  auto* chips = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  // showChips recognises a chip by its name, so the "station-chip-" form has to be the same in
  // both places. An empty station stands for all stations.
  auto addChip = [this, chips](const std::string& label, std::optional<std::string> station) {
    auto* chip = Gtk::make_managed<Gtk::Button>(label);
    nameWidget(*chip, station ? "station-chip-" + *station : std::string("station-chip-all"),
               label);
    chip->get_style_context()->add_class("zone-chip");
    // The click only changes the filter; the marks on the chips follow through the filter's
    // listener.
    chip->signal_clicked().connect([this, station] { filter_->select(station); });
    chips->pack_start(*chip, Gtk::PACK_SHRINK);
    chips_.push_back(chip);
  };
  addChip("All", std::nullopt);
  for (const char* station : kKitchenStations) addChip(station, std::string(station));
  bar->pack_end(*chips, Gtk::PACK_SHRINK);
  pack_start(*bar, Gtk::PACK_SHRINK);

  spinner_.set_name("kitchen-spinner");
  status_.set_name("kitchen-status");
  status_.get_style_context()->add_class("error-text");
  status_.set_line_wrap(true);
  auto* empty = Gtk::make_managed<EmptyStatePanel>("emoji-food-symbolic", "No active orders",
                                                   "Orders will appear here when placed");
  empty->set_name("kitchen-empty");
  grid_.set_name("kitchen-grid");
  grid_.set_row_spacing(kGap);
  grid_.set_column_spacing(kGap);
  grid_.set_column_homogeneous(true);
  grid_.set_margin_start(kGap);
  grid_.set_margin_end(kGap);
  grid_.set_margin_top(kGap);
  grid_.set_margin_bottom(kGap);
  grid_.set_valign(Gtk::ALIGN_START);
  scroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll_.add(grid_);
  tapsKeepScroll(scroll_);
  area_.add(spinner_, "loading");
  area_.add(status_, "status");
  area_.add(*empty, "empty");
  area_.add(scroll_, "board");
  pack_start(area_, Gtk::PACK_EXPAND_WIDGET);
  ordersChanges_ = orders_->listen([this](const auto&) { showOrders(); });
  filterChanges_ = filter_->listen([this](const auto&) { showChips(); });
  show_all_children();
  showChips();
  showOrders();
}

// Goes by shownIds_, because the map is sorted by id and not by place on the board. at() throws
// for an id without a card, so both members have to be changed together, as placeOrders does.
std::vector<KitchenOrderCard*> KitchenDisplayScreen::cards() const {
  std::vector<KitchenOrderCard*> shown;
  for (const std::string& id : shownIds_) shown.push_back(cards_.at(id));
  return shown;
}

// Goes over all the chips, so that the former choice loses its mark in the same pass that marks
// the new one.
void KitchenDisplayScreen::showChips() {
  const std::optional<std::string>& station = filter_->state();
  for (Gtk::Button* chip : chips_) {
    const std::string name = chip->get_name();
    setStyleClass(*chip, "selected",
                  station ? name == "station-chip-" + *station : name == "station-chip-all");
  }
}

// Chooses between drawing now and waiting. Only a list that would take away or reorder cards on a
// visible board, or that comes while such a change is already waiting, is held back.
void KitchenDisplayScreen::showOrders() {
  const auto& state = orders_->state();
  const bool boardShown = area_.get_visible_child_name() == "board";
  if (!boardShown || state.error || !state.value || state.isLoading) {
    // Nothing on the board to press (or another station's tickets asked for): drawn at once.
    still_.cancel();
    showOrdersNow();
    return;
  }
  // The size test protects std::equal, which reads as many orders as there are ids shown. With A,
  // B, C on the board, the list A, B, C, D only appends, while A, C does not.
  const std::vector<KitchenOrder>& orders = *state.value;
  // The tickets shown, in their order, then only new ones: nothing moves.
  const bool appends = orders.size() >= shownIds_.size() &&
                       std::equal(shownIds_.begin(), shownIds_.end(), orders.begin(),
                                  [](const std::string& id, const KitchenOrder& order) {
                                    return id == order.id;
                                  });
  if (appends && !still_.waiting()) {
    placeOrders(orders);
    return;
  }
  showInPlace(orders);
  // No list is captured: showOrdersNow reads the state when it runs, so changes that arrive during
  // the wait are included.
  still_.run([this] { showOrdersNow(); });
}

// Relies on a true result of showLoadState to mean that there is a value to draw. Otherwise cards_
// and shownIds_ keep what they hold, and the next list is compared with that.
void KitchenDisplayScreen::showOrdersNow() {
  const auto& state = orders_->state();
  if (!showLoadState(state, area_, spinner_, status_, /*waitForFresh=*/true)) return;
  placeOrders(*state.value);
}

// Adds and removes no card, so shownIds_ stays valid. With A, B, C shown and the list A, C, D,
// cards A and C are updated, B is marked completed, and D has to wait for showOrdersNow.
void KitchenDisplayScreen::showInPlace(const std::vector<KitchenOrder>& orders) {
  for (auto& [shownId, card] : cards_) {
    const std::string& id = shownId;
    const auto found = std::find_if(orders.begin(), orders.end(),
                                    [&id](const KitchenOrder& order) { return order.id == id; });
    if (found != orders.end()) {
      card->update(*found);
    } else if (card->order().status != "completed") {
      // Only completing a ticket takes it off the board.
      KitchenOrder done = card->order();
      done.status = "completed";
      card->update(done);
    }
  }
}

// Cards are kept by ticket id: a change of one ticket redraws that card only, and the others keep
// their widgets (and their timers).
void KitchenDisplayScreen::placeOrders(const std::vector<KitchenOrder>& orders) {
  // Cards found again move from cards_ to kept, so whatever is left in cards_ after the loop
  // belongs to tickets that are gone. With A, B shown and the list B, C, card B moves over, C is
  // made and A is left to be removed.
  std::vector<std::string> ids;
  std::map<std::string, KitchenOrderCard*> kept;
  for (const KitchenOrder& order : orders) {
    ids.push_back(order.id);
    auto card = cards_.find(order.id);
    if (card != cards_.end()) {
      card->second->update(order);
      kept.emplace(order.id, card->second);
      cards_.erase(card);
    } else {
      auto* made = Gtk::make_managed<KitchenOrderCard>(
          order, clock_, [this](const std::string& id, KitchenAction action) {
            // The press only starts the write; the card is redrawn later, when orders_ reports the
            // changed ticket.
            spawn(applyKitchenAction(context_.container.read(databaseProvider), id, action),
                  "kitchen action");
          });
      made->set_size_request(-1, cardHeight_);
      made->show();
      kept.emplace(order.id, made);
    }
  }
  for (auto& [id, gone] : cards_) grid_.remove(*gone);  // destroyed with its timer
  cards_ = std::move(kept);
  // A card made above has an id that was not shown before, so the lists differ and placeCards
  // attaches it. Equal lists mean that no card has to move. cards_ is replaced beforehand because
  // placeCards looks the cards up there.
  if (ids != shownIds_) {
    shownIds_ = std::move(ids);
    placeCards();
  }
  area_.set_visible_child(shownIds_.empty() ? "empty" : "board");
}

// Gives card i the column i % columns and the row i / columns: with 3 columns, card 4 goes to
// column 1 of row 1. Until a width is known columns_ is 0, and std::max turns that into one column
// instead of a division by zero.
void KitchenDisplayScreen::placeCards() {
  const int columns = std::max(columns_, 1);
  // A first row shorter than the columns keeps the others' widths through empty fillers.
  for (Gtk::Widget* filler : fillers_) grid_.remove(*filler);
  fillers_.clear();
  // With 2 tickets and 4 columns, columns 2 and 3 of the first row get a filler; a full first row
  // gets none.
  for (auto i = static_cast<int>(shownIds_.size()); i < columns; ++i) {
    auto* filler = Gtk::make_managed<Gtk::Box>();
    filler->show();
    grid_.attach(*filler, i, 0);
    fillers_.push_back(filler);
  }
  for (std::size_t i = 0; i < shownIds_.size(); ++i) {
    KitchenOrderCard* card = cards_.at(shownIds_[i]);
    const int left = static_cast<int>(i % columns);
    const int top = static_cast<int>(i / columns);
    if (card->get_parent() == &grid_) {
      const int oldLeft = grid_.child_property_left_attach(*card);
      const int oldTop = grid_.child_property_top_attach(*card);
      if (oldLeft == left && oldTop == top) continue;
      // The extra reference keeps the managed card alive between remove and attach; without it the
      // removal would destroy the card.
      card->reference();
      grid_.remove(*card);
      grid_.attach(*card, left, top);
      card->unreference();
    } else {
      grid_.attach(*card, left, top);
    }
  }
}

// A row has one gap more than it has columns, counting both margins. At a width of 1000 with 3
// columns, (1000 - 4 * 12) / 3 gives 317, and 317 / 0.85 gives a height of 372; heights below 200
// are raised to 200.
void KitchenDisplayScreen::onWidth(int width) {
  const int columns = kitchenColumns(width);
  const int columnWidth = (width - (columns + 1) * kGap) / columns;
  const int height = std::max(200, static_cast<int>(columnWidth / kCardAspect));
  if (columns == columns_ && height == cardHeight_) return;
  // Cells depend only on the number of columns, so a new height alone needs new size requests but
  // no placing.
  const bool relayout = columns != columns_;
  columns_ = columns;
  cardHeight_ = height;
  for (auto& [id, card] : cards_) card->set_size_request(-1, cardHeight_);
  if (relayout) placeCards();
}

}  // namespace morvane

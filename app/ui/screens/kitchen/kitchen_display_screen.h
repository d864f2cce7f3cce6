// Route "/kitchen": the kitchen board. One card per open ticket, oldest first, filtered by station
// from the chips in the top bar; the board follows the tickets table, so a new round or a move of
// a ticket shows without a refresh.
//
// No card slides under a cook's finger: a ticket that changes is redrawn where it stands, and one
// that leaves the board (completed) stays in its place marked so, without buttons, until the
// window has had no press for PressSettle::kStill (still_gate.h); only then do the later tickets
// close the gap. A new ticket comes at the end of the board, below those shown, at once.
//
// Names: "kitchen-display-screen", "back-button", "station-chip-all", "station-chip-<station>",
// "kitchen-spinner", "kitchen-status" (error), "kitchen-empty", "kitchen-grid", and the cards'
// names (KitchenOrderCard).
#ifndef MORVANE_APP_UI_SCREENS_KITCHEN_KITCHEN_DISPLAY_SCREEN_H_
#define MORVANE_APP_UI_SCREENS_KITCHEN_KITCHEN_DISPLAY_SCREEN_H_

#include <gtkmm.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/core/clock.h"
#include "app/core/state_notifier.h"
#include "app/ui/router/screen_context.h"
#include "app/ui/widgets/common/still_gate.h"
#include "app/ui/widgets/common/width_follower.h"

namespace morvane {

class KitchenOrderCard;
struct KitchenOrder;
class KitchenBoard;
class StationFilter;

class KitchenDisplayScreen : public Gtk::Box {
 public:
  static constexpr int kGap = 12;
  static constexpr double kCardAspect = 0.85;

  explicit KitchenDisplayScreen(ScreenContext context);

  int columns() const { return columns_; }
  // The cards in the order shown.
  std::vector<KitchenOrderCard*> cards() const;

 private:
  void showOrders();
  void showOrdersNow();
  void placeOrders(const std::vector<KitchenOrder>& orders);
  // Redraws the tickets shown where they stand; those gone stay, marked completed.
  void showInPlace(const std::vector<KitchenOrder>& orders);
  void showChips();
  void placeCards();
  void onWidth(int width);

  ScreenContext context_;
  std::shared_ptr<StationFilter> filter_;
  std::shared_ptr<KitchenBoard> orders_;
  Clock& clock_;
  Subscription ordersChanges_;
  Subscription filterChanges_;
  int columns_ = 0;
  int cardHeight_ = 0;
  std::vector<std::string> shownIds_;
  std::map<std::string, KitchenOrderCard*> cards_;
  std::vector<Gtk::Button*> chips_;
  std::vector<Gtk::Widget*> fillers_;
  Gtk::Stack area_;
  Gtk::Spinner spinner_;
  Gtk::Label status_;
  Gtk::ScrolledWindow scroll_;
  Gtk::Grid grid_;
  WidthFollower width_{area_, [this](int width) { onWidth(width); }};
  // Last: it goes first, with the closing of gaps it holds back.
  StillGate still_{*this};
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_SCREENS_KITCHEN_KITCHEN_DISPLAY_SCREEN_H_

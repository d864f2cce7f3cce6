// Route "/kitchen": the kitchen board. One card per open ticket, oldest first, filtered by station
// from the chips in the top bar; the board follows the tickets table, so a new round or a move of
// a ticket shows without a refresh.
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
#include "app/ui/widgets/common/width_follower.h"

namespace morvane {

class KitchenOrderCard;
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
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_SCREENS_KITCHEN_KITCHEN_DISPLAY_SCREEN_H_

// One ticket on the kitchen board: its label, station and wait (coloured by age), its course and
// state, its items, and the buttons that move it on. The wait is recomputed every 15 seconds.
//
// Names: "kitchen-card-<id>", "kitchen-label-<id>", "kitchen-station-<id>",
// "kitchen-elapsed-<id>", "kitchen-course-<id>", "kitchen-status-<id>", "kitchen-items-<id>",
// "kitchen-accept-<id>", "kitchen-fire-<id>", "kitchen-complete-<id>".
#ifndef MORVANE_APP_UI_SCREENS_KITCHEN_KITCHEN_ORDER_CARD_H_
#define MORVANE_APP_UI_SCREENS_KITCHEN_KITCHEN_ORDER_CARD_H_

#include <gtkmm.h>

#include <chrono>
#include <functional>
#include <string>

#include "app/core/clock.h"
#include "app/providers/kitchen/kitchen_orders.h"

namespace morvane {

class KitchenOrderCard : public Gtk::Box {
 public:
  static constexpr std::chrono::seconds kTick{15};
  using OnAction = std::function<void(const std::string& id, KitchenAction action)>;

  KitchenOrderCard(const KitchenOrder& order, Clock& clock, OnAction onAction);

  // Shows `order`; the wait is recomputed at once only for another ticket.
  void update(const KitchenOrder& order);
  const KitchenOrder& order() const { return order_; }
  // The wait shown now.
  std::chrono::milliseconds waited() const { return waited_; }

 private:
  void build();
  void tick();
  void showAge();

  KitchenOrder order_;
  Clock& clock_;
  OnAction onAction_;
  std::chrono::milliseconds waited_{0};
  Timer timer_;
  Gtk::Box header_{Gtk::ORIENTATION_HORIZONTAL, 6};
  Gtk::Label label_;
  Gtk::Label elapsed_;
  Gtk::Box body_{Gtk::ORIENTATION_VERTICAL, 8};
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_SCREENS_KITCHEN_KITCHEN_ORDER_CARD_H_

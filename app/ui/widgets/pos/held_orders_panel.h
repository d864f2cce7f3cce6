// The sheet "Held Orders": the orders on hold on this terminal, newest first, each with its
// recall button. A recall closes the sheet and hands the order with its stored lines over; an
// order transferred to another terminal is refused with a message instead.
//
// Names: "held-close", "held-status" (empty list or error), "held-spinner", per order
// "held-title-<id>", "held-subtitle-<id>", "held-kept-<id>" (the money kept with it, "Paid 6,825 K
// by MMQR"), "held-shown-<id>" (its code was shown to another terminal and the transfer not
// confirmed) and "held-recall-<id>".
#ifndef MORVANE_APP_UI_WIDGETS_POS_HELD_ORDERS_PANEL_H_
#define MORVANE_APP_UI_WIDGETS_POS_HELD_ORDERS_PANEL_H_

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/clock.h"
#include "app/core/provider.h"
#include "app/core/state_notifier.h"
#include "app/core/task.h"
#include "app/ui/widgets/common/sheet_list_area.h"
#include "database/tables/transaction_items.h"
#include "database/tables/transactions.h"

namespace morvane {

class AppDatabase;
struct KeptOrder;
struct ShownByCode;
template <typename T>
class WatchedQuery;

// Whole minutes from `since` to `now`.
long long minutesBetween(const DateTime& since, Clock::TimePoint now);

// Under a held order's title in `lines`, the money kept with it ("Paid 6,825 K by MMQR"), labelled
// `name`; nothing for an order that keeps none. The held list and the open tabs show it alike.
void packKeptMoney(Gtk::Box& lines, const std::optional<std::vector<KeptOrder>>& kept,
                   const std::string& orderId, const std::string& name);

// Before money is taken for the order `orderId` (the cart's bound or recalled order): when its
// code was shown to another terminal and the transfer not confirmed, staff are asked whether to
// take payment here (the other terminal may have taken it), once per showing: an answer given
// before the order was shown again does not cover the newer showing. True to go on.
Task<bool> askBeforePayingShownOrder(Gtk::Widget& anchor, ProviderContainer& container,
                                     std::optional<std::string> orderId);

class HeldOrdersPanel : public Gtk::Box {
 public:
  using OnRecall = std::function<void(Transaction, std::vector<TransactionItem>)>;

  HeldOrdersPanel(ProviderContainer& container, OnRecall onRecall);

  // The tab name, else "Order #" and the number.
  static std::string title(const Transaction& order);
  // "<grand total>  ·  <age> ago".
  static std::string subtitle(const Transaction& order, Clock::TimePoint now);

 private:
  void showOrders();
  Task<void> recall(Transaction order);

  OnRecall onRecall_;
  std::shared_ptr<AppDatabase> db_;
  Clock& clock_;
  std::shared_ptr<WatchedQuery<std::vector<Transaction>>> orders_;
  // Money kept on unpaid orders, named under each order that holds some.
  std::shared_ptr<WatchedQuery<std::vector<KeptOrder>>> kept_;
  Subscription ordersChanges_;
  Subscription keptChanges_;
  // The orders whose code was shown and whose transfer is not confirmed, said under each.
  std::shared_ptr<WatchedQuery<std::vector<ShownByCode>>> shown_;
  Subscription shownChanges_;
  bool recalling_ = false;
  SheetListArea area_{"held"};
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_POS_HELD_ORDERS_PANEL_H_

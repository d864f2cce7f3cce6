// Route "/stock/receiving": goods delivered against a purchase order are received without a
// network. The operator picks an order from the local mirror, stages a quantity per line by
// tapping it or scanning, and records the staged lines in one go; each recorded line changes the
// mirror and queues its receipt for the sync. Staged quantities belong to their order: leaving an
// order keeps them there, and another order's total and recording never touch them.
#ifndef MORVANE_APP_UI_SCREENS_STOCK_RECEIVING_SCREEN_H_
#define MORVANE_APP_UI_SCREENS_STOCK_RECEIVING_SCREEN_H_

#include <gtkmm.h>

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/state_notifier.h"
#include "app/core/task.h"
#include "app/ui/router/screen_context.h"
#include "app/ui/widgets/common/alive_guard.h"
#include "app/ui/widgets/common/top_bar.h"
#include "database/tables/purchase_orders.h"

namespace morvane {

class ScannerInputListener;
class StockModule;
template <typename T>
class WatchedQuery;

class ReceivingScreen : public Gtk::Box {
 public:
  static constexpr const char* kNoOrders = "No purchase orders at this location have synced yet.";
  static constexpr const char* kGone = "This purchase order is no longer receivable.";
  static constexpr const char* kNotFound = "Product not found on this purchase order.";
  static constexpr const char* kNothingRecorded = "Nothing recorded — check the order state.";

  // The line's badge: text and whether it is over, under or complete; nothing when ordered is 0.
  enum class Badge { over, under, complete };
  static std::optional<std::pair<std::string, Badge>> badgeFor(double ordered, double received,
                                                               double staged);

  explicit ReceivingScreen(ScreenContext context);

  // The state the screen shows (tests).
  const std::optional<std::string>& selectedOrder() const { return selected_; }
  double stagedOn(const std::string& orderId, const std::string& lineId) const;
  const std::string& lastMessage() const { return lastMessage_; }
  // A code as the wedge scanner or the camera page hands it over.
  void handleScan(const std::string& code);

 private:
  using Staging = std::vector<std::pair<std::string, double>>;  // line id, quantity; in order

  void rebuild();
  void buildList(const std::vector<PurchaseOrder>& usable);
  void buildOrder(const PurchaseOrder& order);
  void select(std::optional<std::string> orderId);
  void stage(const std::string& orderId, const std::string& lineId, double quantity);
  void message(const std::string& text, bool success);
  std::vector<PurchaseOrder> usableOrders() const;
  Task<void> scan(std::string code);
  Task<void> promptQuantity(std::string orderId, nlohmann::ordered_json line);
  Task<void> submit();
  Task<void> openCamera();

  ScreenContext context_;
  std::shared_ptr<StockModule> module_;
  std::shared_ptr<WatchedQuery<std::vector<PurchaseOrder>>> orders_;
  std::vector<Subscription> subscriptions_;
  std::unique_ptr<ScannerInputListener> scanner_;
  AliveGuard guard_{*this};

  std::optional<std::string> selected_;
  std::map<std::string, Staging> staged_;  // by purchase order id
  std::string lastMessage_;
  bool submitting_ = false;

  TopBar topBar_;
  Gtk::ScrolledWindow scroll_;
  Gtk::Box body_{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Box footer_{Gtk::ORIENTATION_HORIZONTAL, 12};
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_SCREENS_STOCK_RECEIVING_SCREEN_H_

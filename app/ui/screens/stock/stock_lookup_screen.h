// Route "/stock/lookup": how much of an item this location holds, from the local mirror of the
// server's inventory levels, found by typing part of its name or scanning its barcode; and, online,
// where else it is held. A chip tells how fresh the local figures are.
#ifndef MORVANE_APP_UI_SCREENS_STOCK_STOCK_LOOKUP_SCREEN_H_
#define MORVANE_APP_UI_SCREENS_STOCK_STOCK_LOOKUP_SCREEN_H_

#include <gtkmm.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/state_notifier.h"
#include "app/core/task.h"
#include "app/ui/router/screen_context.h"
#include "app/ui/widgets/common/alive_guard.h"
#include "app/ui/widgets/common/answered_rows.h"
#include "app/ui/widgets/common/top_bar.h"
#include "database/tables/inventory_levels.h"

namespace morvane {

class ScannerInputListener;
class StockModule;
template <typename T>
class WatchedQuery;

class StockLookupScreen : public Gtk::Box {
 public:
  explicit StockLookupScreen(ScreenContext context);

  // The state the screen shows (tests).
  const std::string& query() const { return query_; }
  const std::optional<std::string>& scannedCode() const { return scanned_; }
  // The product the last scanned code resolved to; none while nothing resolved.
  const std::optional<std::string>& resolvedProduct() const;
  // A code as the wedge scanner or the camera page hands it over.
  void handleScan(const std::string& code);

 private:
  class LevelView;

  void offer();
  Task<void> openCamera();

  ScreenContext context_;
  std::shared_ptr<WatchedQuery<std::vector<InventoryLevel>>> levels_;
  std::vector<Subscription> subscriptions_;
  std::unique_ptr<ScannerInputListener> scanner_;
  AliveGuard guard_{*this};

  std::string query_;
  std::optional<std::string> scanned_;

  TopBar topBar_;
  Gtk::Box searchBand_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Entry search_;
  Gtk::Button scan_;
  std::unique_ptr<LevelView> panel_;
  // The rows answer the search at once (filtered in place); said so on each offer.
  std::unique_ptr<AnsweredRows> answered_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_SCREENS_STOCK_STOCK_LOOKUP_SCREEN_H_

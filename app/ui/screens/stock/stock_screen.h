// Route "/stock": the stock hub. It opens for anyone who may view, create or update stock, lists
// the stock areas, counts what waits in the stock outbox and lists every queued operation for
// review, so a refused one can be retried, dropped or replaced by the server's state.
#ifndef MORVANE_APP_UI_SCREENS_STOCK_STOCK_SCREEN_H_
#define MORVANE_APP_UI_SCREENS_STOCK_STOCK_SCREEN_H_

#include <gtkmm.h>

#include <memory>
#include <string>
#include <vector>

#include "app/core/state_notifier.h"
#include "app/ui/router/screen_context.h"
#include "app/ui/widgets/common/top_bar.h"

namespace morvane {

class InventoryPermissionsNotifier;
class StockPendingCount;
class StockModule;
template <typename T>
class WatchedQuery;
struct PendingStockOp;

class StockScreen : public Gtk::Box {
 public:
  struct Section {
    const char* title;
    const char* explanation;
    const char* route;
  };
  static const std::vector<Section>& sections();
  // "stock-section-" and the route with every "/" as "-".
  static std::string sectionKey(const std::string& route);

  explicit StockScreen(ScreenContext context);

 private:
  void buildHub();
  void refresh();
  void refreshQueue();

  ScreenContext context_;
  std::shared_ptr<InventoryPermissionsNotifier> permissions_;
  std::shared_ptr<StockPendingCount> pending_;
  std::shared_ptr<WatchedQuery<std::vector<PendingStockOp>>> queue_;
  std::shared_ptr<StockModule> module_;
  std::vector<Subscription> subscriptions_;

  TopBar topBar_;
  Gtk::Label queued_;
  Gtk::Stack content_;
  Gtk::Spinner spinner_;
  Gtk::Box noAccess_{Gtk::ORIENTATION_VERTICAL, 12};
  Gtk::ScrolledWindow scroll_;
  Gtk::Box list_{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Label queueHeading_{"Ops the server refused"};
  Gtk::Box queueRows_{Gtk::ORIENTATION_VERTICAL, 8};
  std::string shownQueue_;  // the ids and states the rows were built from
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_SCREENS_STOCK_STOCK_SCREEN_H_

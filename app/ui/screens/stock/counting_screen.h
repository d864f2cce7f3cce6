// Route "/stock/counting": staff count the stock takes the sync brought in. The list shows every
// take; a take opens to its lines by zone, where a tap on a line or a scan of its item records a
// counted figure on that very line (offline: the mirror's line and a queued count together).
// Submitting, sending flagged lines for a recount and approving are calls to the server; their
// outcome shows in a banner on the take. Submitting first sends this take's queued counts and
// submits only once the server has all of them, so a take is never completed without its counts.
#ifndef MORVANE_APP_UI_SCREENS_STOCK_COUNTING_SCREEN_H_
#define MORVANE_APP_UI_SCREENS_STOCK_COUNTING_SCREEN_H_

#include <gtkmm.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/state_notifier.h"
#include "app/core/task.h"
#include "app/services/stock/stock_take_view.h"
#include "app/ui/router/screen_context.h"
#include "app/ui/widgets/common/alive_guard.h"
#include "app/ui/widgets/common/top_bar.h"
#include "database/tables/stock_takes.h"

namespace morvane {

class ManagedSyncService;
class ScannerInputListener;
class StockModule;
template <typename T>
class WatchedQuery;

class CountingScreen : public Gtk::Box {
 public:
  static constexpr const char* kNoTakes = "No stock takes have synced to this tablet yet.";

  explicit CountingScreen(ScreenContext context);

  // The state the screen shows (tests).
  const std::optional<std::string>& openTake() const { return openTake_; }
  const std::optional<std::string>& banner() const { return banner_; }
  const std::string& lastMessage() const { return lastMessage_; }
  // A code as the wedge scanner or the camera page hands it over.
  void handleScan(const std::string& code);

 private:
  void rebuild();
  void buildList(const std::vector<StockTake>& takes);
  void buildDetail(const StockTake& take);
  void open(std::optional<std::string> takeId);
  void setBanner(std::string text);
  const StockTake* shownTake() const;
  Task<void> scan(std::string code);
  // The count dialog; `line` is the line the figure goes on (none: Record changes nothing).
  Task<void> promptCount(std::string takeId, std::optional<StockTakeLineView> line,
                         std::string title);
  Task<void> submit();
  Task<void> recount();
  Task<void> approve();
  // A step was pressed: its button shows it under way until the step's answer.
  void stepStarted(StockTakeAction action);
  Task<void> openCamera();

  ScreenContext context_;
  std::shared_ptr<StockModule> module_;
  std::shared_ptr<ManagedSyncService> sync_;
  std::shared_ptr<WatchedQuery<std::vector<StockTake>>> takes_;
  std::vector<Subscription> subscriptions_;
  std::unique_ptr<ScannerInputListener> scanner_;
  AliveGuard guard_{*this};

  std::optional<std::string> openTake_;
  std::optional<std::string> banner_;
  std::optional<StockTakeAction> stepOut_;  // the step under way, if any
  std::string lastMessage_;

  TopBar topBar_;
  Gtk::ScrolledWindow scroll_;
  Gtk::Box body_{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Box footer_{Gtk::ORIENTATION_HORIZONTAL, 12};
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_SCREENS_STOCK_COUNTING_SCREEN_H_

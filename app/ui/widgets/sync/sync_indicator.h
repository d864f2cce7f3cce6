// The sync status pill of the top bars of the sale screen and the dashboard: offline, syncing,
// stopped at a step, failed, pending or synced, the first that applies. A tap opens the review of
// what failed (the failed sales, or the products when only catalog changes failed), but only while
// something has failed, whatever the pill shows.
//
// The sync status record is only counted again by a sync started by hand, so on its own it would
// say "Synced" while sales made since wait or have been refused. The pill therefore follows the
// database. Failed counts what the tap opens, read from the very list the failed-sales review shows
// (refused sales, sales under this terminal's review of a room charge, unpaid orders whose room
// charge was refused), or, when that is empty, the catalog changes refused for good (told on their
// products): "2 failed" never opens a screen that lists none, and clears when those are settled.
// Refusals of the other queues are told in the settings' sync card. Pending is every record of every queue that
// the sync still has to send (sales, room charges, walk-ins, bookings and the rest), once known,
// with the time the oldest of them was made: "3 pending since 18:35". So a sync that stalls, or a
// server that never answers, shows as rows waiting for longer and longer, never as "Synced".
#ifndef MORVANE_APP_UI_WIDGETS_SYNC_SYNC_INDICATOR_H_
#define MORVANE_APP_UI_WIDGETS_SYNC_SYNC_INDICATOR_H_

#include <gtkmm.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/async_value.h"
#include "app/core/clock.h"
#include "app/core/state_notifier.h"
#include "app/providers/platform/connectivity_providers.h"
#include "app/providers/sync/pending_sync_count_provider.h"
#include "app/providers/sync/sync_notifier.h"
#include "app/ui/router/screen_context.h"
#include "database/tables/transactions.h"
#include "app/utils/app_colors.h"

namespace morvane {

class SyncIndicator : public Gtk::Button {
 public:
  static constexpr const char* kFailedSalesLocation = "/pos/failed-sales";
  static constexpr const char* kProductsLocation = "/products";

  enum class Mark { dot, spinner, warning };
  struct Look {
    Mark mark;
    std::string text;
    Color color;
  };
  // What the pill shows for this connectivity and sync status; `waitingSince` (when the oldest
  // pending record was made, as "HH:mm" or "dd MMM HH:mm") follows the pending count.
  static Look lookFor(bool online, const SyncState& sync,
                      const std::optional<std::string>& waitingSince = std::nullopt);
  // "Sync stopped at the stock read (00:02)" for a run stopped at a step; empty otherwise.
  static std::string stoppedText(const SyncState& sync);
  // "HH:mm" for a time of `now`'s local day, "dd MMM HH:mm" for an earlier one.
  static std::string sinceText(std::chrono::system_clock::time_point oldest,
                               std::chrono::system_clock::time_point now);
  // The record with the database's counts laid over it, as described above.
  static SyncState withWatchedCounts(SyncState sync, const AsyncValue<std::int64_t>& pending,
                                     const AsyncValue<std::int64_t>& failed);

  // What the pill counts as failed, as described above.
  static int failedShown(const SyncState& sync, const AsyncValue<std::int64_t>& failedSales);

  // Where the failed records are reviewed: the products list when all that failed are catalog
  // changes (each told there on its product), else the failed sales.
  static const char* reviewLocation(const SyncState& sync,
                                    const AsyncValue<std::int64_t>& failedSales);

  explicit SyncIndicator(ScreenContext context);

  const Look& look() const { return look_; }

 private:
  void update();
  void onTap();

  AppRouter& router_;
  std::shared_ptr<OnlineNotifier> online_;
  std::shared_ptr<SyncNotifier> sync_;
  std::shared_ptr<AsyncNotifier<std::int64_t>> pendingSales_;
  // What Failed Sales lists, counted by the one count the review's badges share.
  std::shared_ptr<AsyncNotifier<std::int64_t>> failedSales_;
  std::shared_ptr<AsyncNotifier<UnsentWork::Waiting>> waiting_;
  std::shared_ptr<Clock> clock_;
  Subscription waitingSubscription_;
  std::optional<std::string> waitingSince_;
  Subscription onlineSubscription_;
  Subscription syncSubscription_;
  Subscription pendingSubscription_;
  Subscription failedSubscription_;
  SyncState shown_;

  Look look_{Mark::dot, "", Color{}};
  Gtk::Box content_;
  Gtk::DrawingArea dot_;
  Gtk::Spinner spinner_;
  Gtk::Image warning_;
  Gtk::Label label_;
  Glib::RefPtr<Gtk::CssProvider> colors_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_SYNC_SYNC_INDICATOR_H_

// The sync status pill of the top bars of the sale screen and the dashboard: offline, syncing,
// failed, pending or synced, the first that applies. A tap opens the failed-sales review, but only
// while something has failed, whatever the pill shows.
//
// The sync status record is only counted again by a sync started by hand, so on its own it would
// say "Synced" while sales made since wait or have been refused. The pill therefore also follows
// the database's counts of waiting and failed sales: failed is the larger of the record's count
// (which also holds failed waste records) and the database's; pending is the database's count
// once known.
#ifndef MORVANE_APP_UI_WIDGETS_SYNC_SYNC_INDICATOR_H_
#define MORVANE_APP_UI_WIDGETS_SYNC_SYNC_INDICATOR_H_

#include <gtkmm.h>

#include <cstdint>
#include <memory>
#include <string>

#include "app/core/async_value.h"
#include "app/core/state_notifier.h"
#include "app/providers/platform/connectivity_providers.h"
#include "app/providers/sync/sync_notifier.h"
#include "app/ui/router/screen_context.h"
#include "app/utils/app_colors.h"

namespace morvane {

class SyncIndicator : public Gtk::Button {
 public:
  static constexpr const char* kFailedSalesLocation = "/pos/failed-sales";

  enum class Mark { dot, spinner, warning };
  struct Look {
    Mark mark;
    std::string text;
    Color color;
  };
  // What the pill shows for this connectivity and sync status.
  static Look lookFor(bool online, const SyncState& sync);
  // The record with the database's counts laid over it, as described above.
  static SyncState withWatchedCounts(SyncState sync, const AsyncValue<std::int64_t>& pending,
                                     const AsyncValue<std::int64_t>& failed);

  explicit SyncIndicator(ScreenContext context);

  const Look& look() const { return look_; }

 private:
  void update();
  void onTap();

  AppRouter& router_;
  std::shared_ptr<OnlineNotifier> online_;
  std::shared_ptr<SyncNotifier> sync_;
  std::shared_ptr<AsyncNotifier<std::int64_t>> pendingSales_;
  std::shared_ptr<AsyncNotifier<std::int64_t>> failedSales_;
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

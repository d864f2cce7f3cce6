// The sync status pill of the top bars of the sale screen and the dashboard: offline, syncing,
// failed, pending or synced, the first that applies. A tap opens the failed-sales review, but only
// while the sync status counts failed records, whatever the pill shows.
#ifndef MORVANE_APP_UI_WIDGETS_SYNC_SYNC_INDICATOR_H_
#define MORVANE_APP_UI_WIDGETS_SYNC_SYNC_INDICATOR_H_

#include <gtkmm.h>

#include <memory>
#include <string>

#include "app/core/state_notifier.h"
#include "app/providers/connectivity_providers.h"
#include "app/providers/sync_notifier.h"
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

  explicit SyncIndicator(ScreenContext context);

  const Look& look() const { return look_; }

 private:
  void update();
  void onTap();

  AppRouter& router_;
  std::shared_ptr<OnlineNotifier> online_;
  std::shared_ptr<SyncNotifier> sync_;
  Subscription onlineSubscription_;
  Subscription syncSubscription_;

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

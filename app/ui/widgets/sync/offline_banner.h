// The red strip at the top of the sale screen while the terminal is offline; it takes no space
// while online, once the settle time after it went has passed (banner_room.h). Shown too while
// the network monitor has reported nothing yet, it goes at once when the first report is online.
#ifndef MORVANE_APP_UI_WIDGETS_SYNC_OFFLINE_BANNER_H_
#define MORVANE_APP_UI_WIDGETS_SYNC_OFFLINE_BANNER_H_

#include <gtkmm.h>

#include <memory>

#include "app/core/provider.h"
#include "app/core/state_notifier.h"
#include "app/providers/platform/connectivity_providers.h"
#include "app/ui/widgets/common/banner_room.h"

namespace morvane {

class OfflineBanner : public Gtk::EventBox {
 public:
  static constexpr const char* kText = "Offline \u2014 Cash Only";

  explicit OfflineBanner(ProviderContainer& container);

 private:
  void update();

  std::shared_ptr<OnlineNotifier> online_;
  std::shared_ptr<AsyncNotifier<bool>> connectivity_;
  // Whether the banner told of a reported loss of the network (not only of none reported yet).
  bool told_ = false;
  Subscription subscription_;
  Subscription reports_;
  Gtk::Box content_;
  Gtk::Image icon_;
  Gtk::Label label_;
  Glib::RefPtr<Gtk::CssProvider> colors_;
  BannerRoom room_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_SYNC_OFFLINE_BANNER_H_

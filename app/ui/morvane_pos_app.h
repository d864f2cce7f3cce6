// The root view: the router's screens under the dialogs, sheets and toasts, in the dark theme.
// It reads the container it is given and never disposes it.
#ifndef MORVANE_APP_UI_MORVANE_POS_APP_H_
#define MORVANE_APP_UI_MORVANE_POS_APP_H_

#include <gtkmm.h>

#include <memory>

#include "app/core/clock.h"
#include "app/core/provider.h"
#include "app/core/state_notifier.h"
#include "app/providers/router/app_router.h"
#include "app/ui/router/router_view.h"
#include "app/ui/widgets/common/overlay_host.h"

namespace morvane {

class MorvanePosApp : public OverlayHost {
 public:
  static constexpr const char* kTitle = "Morvane";

  explicit MorvanePosApp(ProviderContainer& container, Clock& clock = systemClock());

  AppRouter& router() { return *router_; }
  RouterView& routerView() { return routerView_; }

 private:
  std::shared_ptr<AppRouter> router_;
  // Each sign-in tells of actions whose answer never came because the terminal stopped.
  Subscription signIns_;
  Gtk::Box scaffold_;
  RouterView routerView_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_MORVANE_POS_APP_H_

#include "app/ui/morvane_pos_app.h"

#include <string>
#include <vector>

#include "app/core/event_loop.h"
#include "app/core/secure_store.h"
#include "app/providers/auth/auth_provider.h"
#include "app/providers/gym/gym_pending_action.h"
#include "app/providers/platform/secure_store_provider.h"
#include "app/providers/router/router_provider.h"
#include "app/providers/sales/tax_config_provider.h"
#include "app/ui/theme/app_theme.h"
#include "app/ui/widgets/common/alive_guard.h"

namespace morvane {
namespace {

// Told where staff land after signing in, and long enough to be read: a fee may be waiting.
Task<void> tellUnansweredActions(OverlayHost* host, AliveGuard alive,
                                 std::shared_ptr<SecureStore> store) {
  auto taking = takeUnansweredGymActions(std::move(store));
  const std::vector<std::string> messages = co_await std::move(taking);
  if (!alive.alive() || messages.empty()) co_return;
  std::string text;
  for (const std::string& message : messages) text += (text.empty() ? "" : "\n") + message;
  host->showToast(text, ToastKind::warning, 2 * OverlayHost::kToastDuration);
}

}  // namespace

MorvanePosApp::MorvanePosApp(ProviderContainer& container, Clock& clock)
    : OverlayHost(clock),
      router_(container.read(routerProvider)),
      scaffold_(Gtk::ORIENTATION_VERTICAL),
      routerView_(container, router_) {
  AppTheme::install(Gdk::Screen::get_default());
  // Every order is priced with the business's taxes from sign-in on, whatever screen comes first.
  container.read(taxConfigAtSignInProvider);
  set_name("morvane-pos-app");
  // The window belongs to the runner and keeps its own title; the app's title names the root for
  // assistive tools.
  if (auto accessible = get_accessible()) accessible->set_name(kTitle);
  scaffold_.set_name("scaffold");
  scaffold_.get_style_context()->add_class("morvane-root");
  scaffold_.pack_start(routerView_, Gtk::PACK_EXPAND_WIDGET);
  add(scaffold_);
  // Not show_all_children: the screens below the router show themselves, and a show_all from here
  // would show again what a screen keeps hidden.
  scaffold_.show();
  routerView_.show();
  set_hexpand(true);
  set_vexpand(true);

  auto store = container.read(secureStoreProvider);
  auto signedIn = std::make_shared<bool>(false);
  signIns_ = container.read(authProvider)
                 ->listen(
                     [this, store, signedIn](const AuthState& state) {
                       if (state.isAuthenticated && !*signedIn) {
                         spawn(tellUnansweredActions(this, AliveGuard(*this), store),
                               "unanswered actions");
                       }
                       *signedIn = state.isAuthenticated;
                     },
                     true);
}

}  // namespace morvane

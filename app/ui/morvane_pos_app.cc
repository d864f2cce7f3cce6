#include "app/ui/morvane_pos_app.h"

#include "app/providers/router/router_provider.h"
#include "app/ui/theme/app_theme.h"

namespace morvane {

MorvanePosApp::MorvanePosApp(ProviderContainer& container, Clock& clock)
    : OverlayHost(clock),
      router_(container.read(routerProvider)),
      scaffold_(Gtk::ORIENTATION_VERTICAL),
      routerView_(container, router_) {
  AppTheme::install(Gdk::Screen::get_default());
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
}

}  // namespace morvane

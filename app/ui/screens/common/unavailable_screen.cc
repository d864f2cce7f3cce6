#include "app/ui/screens/common/unavailable_screen.h"

#include "app/utils/location.h"

namespace morvane {

UnavailableScreen::UnavailableScreen(const RouteDef& route, RouteArgs args,
                                     const std::string& location, ScreenContext context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      screenName_(route.screen),
      args_(std::move(args)),
      topBar_(Location::parse(location).path, [router = &context.router] { router->back(); }),
      panel_("dialog-information-symbolic", "Not available yet",
             "This screen is not part of this version of the terminal.") {
  set_name("unavailable-screen");
  get_style_context()->add_class("screen");
  pack_start(topBar_, Gtk::PACK_SHRINK);
  pack_start(panel_, Gtk::PACK_EXPAND_WIDGET);
}

}  // namespace morvane

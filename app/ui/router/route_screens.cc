#include "app/ui/router/route_screens.h"

#include "app/core/log.h"
#include "app/providers/shift_status.h"
#include "app/ui/screens/common/route_error_screen.h"
#include "app/ui/screens/common/unavailable_screen.h"
#include "app/ui/screens/dashboard/dashboard_screen.h"
#include "app/ui/screens/settings/settings_screen.h"

namespace morvane {
namespace {

// The screens of the route table by class name. A screen that is not built yet shows the
// "not available yet" page; each area adds its screens here as they arrive.
Gtk::Widget* buildRouteScreen(const RouteDef& route, const RouteArgs& args, const RouteMatch& match,
                              ScreenContext context) {
  if (route.screen == "DashboardScreen") return Gtk::make_managed<DashboardScreen>(context);
  if (route.screen == "SettingsScreen") return Gtk::make_managed<SettingsScreen>(context);
  return Gtk::make_managed<UnavailableScreen>(route, args, match.location, context);
}

}  // namespace

Gtk::Widget* buildPageScreen(const RoutePage& page, ScreenContext context) {
  if (!page.match) {
    return Gtk::make_managed<RouteErrorScreen>(page.location, page.error, context);
  }
  const RouteDef& route = *page.match->route;
  RouteArgs args;
  try {
    args = route.argumentsFor(*page.match, *context.container.read(shiftStatusProvider));
  } catch (const RouteBuildError& e) {
    logf("ROUTER", "{} could not be built: {}", page.location, e.what());
    return Gtk::make_managed<RouteErrorScreen>(page.location, e.what(), context);
  }
  return buildRouteScreen(route, args, *page.match, context);
}

}  // namespace morvane

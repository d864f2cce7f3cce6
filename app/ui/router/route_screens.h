// Builds the screen of a matched route.
#ifndef MORVANE_APP_UI_ROUTER_ROUTE_SCREENS_H_
#define MORVANE_APP_UI_ROUTER_ROUTE_SCREENS_H_

#include <gtkmm.h>

#include "app/providers/router/route_table.h"
#include "app/ui/router/screen_context.h"

namespace morvane {

// A managed widget for the page: the route's screen with its inputs, or an error page when no
// route matched or the route could not be built from what was passed.
Gtk::Widget* buildPageScreen(const RoutePage& page, ScreenContext context);

}  // namespace morvane

#endif  // MORVANE_APP_UI_ROUTER_ROUTE_SCREENS_H_

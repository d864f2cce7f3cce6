// The page shown for a location that no route matches, or a route that could not be built from
// what was passed to it.
#ifndef MORVANE_APP_UI_SCREENS_COMMON_ROUTE_ERROR_SCREEN_H_
#define MORVANE_APP_UI_SCREENS_COMMON_ROUTE_ERROR_SCREEN_H_

#include <gtkmm.h>

#include <string>

#include "app/ui/router/screen_context.h"
#include "app/ui/widgets/common/empty_state_panel.h"
#include "app/ui/widgets/common/top_bar.h"

namespace morvane {

class RouteErrorScreen : public Gtk::Box {
 public:
  RouteErrorScreen(const std::string& location, const std::string& error, ScreenContext context);

 private:
  TopBar topBar_;
  EmptyStatePanel panel_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_SCREENS_COMMON_ROUTE_ERROR_SCREEN_H_

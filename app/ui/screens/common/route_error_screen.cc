/*
 * Puts an error text in a panel under a bar whose arrow goes back.
 */
#include "app/ui/screens/common/route_error_screen.h"

namespace morvane {

// The lambda keeps the router's address, not `context`, which is a parameter and ends with the
// constructor.
RouteErrorScreen::RouteErrorScreen(const std::string& location, const std::string& error,
                                   ScreenContext context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      topBar_("Page not found", [router = &context.router] { router->back(); }),
      panel_("dialog-warning-symbolic", "Page not found", error) {
  set_name("route-error-screen");
  get_style_context()->add_class("screen");
  pack_start(topBar_, Gtk::PACK_SHRINK);
  pack_start(panel_, Gtk::PACK_EXPAND_WIDGET);
  show_all_children();
}

}  // namespace morvane

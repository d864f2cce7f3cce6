/*
 * Builds a placeholder page with a back bar and a fixed message, either for a route or for a page
 * pushed by a screen; both constructors end in layOut.
 */
#include "app/ui/screens/common/unavailable_screen.h"

#include "app/utils/location.h"

namespace morvane {
namespace {

constexpr const char* kIcon = "dialog-information-symbolic";
constexpr const char* kTitle = "Not available yet";
constexpr const char* kMessage = "This screen is not part of this version of the terminal.";

}  // namespace

// The title is the path part of the location alone. The route's screen name and arguments are kept
// for the accessors and not shown.
UnavailableScreen::UnavailableScreen(const RouteDef& route, RouteArgs args,
                                     const std::string& location, ScreenContext context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      screenName_(route.screen),
      args_(std::move(args)),
      topBar_(Location::parse(location).path, [router = &context.router] { router->back(); }),
      panel_(kIcon, kTitle, kMessage) {
  layOut();
}

// No route is involved here, so screenName() and args() stay empty.
UnavailableScreen::UnavailableScreen(const Glib::ustring& title, std::function<void()> onBack)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      topBar_(title, std::move(onBack)),
      panel_(kIcon, kTitle, kMessage) {
  layOut();
}

void UnavailableScreen::layOut() {
  set_name("unavailable-screen");
  get_style_context()->add_class("screen");
  pack_start(topBar_, Gtk::PACK_SHRINK);
  pack_start(panel_, Gtk::PACK_EXPAND_WIDGET);
  show_all_children();
}

}  // namespace morvane

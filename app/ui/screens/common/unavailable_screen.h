// The page of a route whose screen is not part of this version of the terminal yet. It states
// that plainly and offers the back arrow; it never pretends to be the screen.
#ifndef MORVANE_APP_UI_SCREENS_COMMON_UNAVAILABLE_SCREEN_H_
#define MORVANE_APP_UI_SCREENS_COMMON_UNAVAILABLE_SCREEN_H_

#include <gtkmm.h>

#include <functional>
#include <string>

#include "app/providers/router/route_table.h"
#include "app/ui/router/screen_context.h"
#include "app/ui/widgets/common/empty_state_panel.h"
#include "app/ui/widgets/common/top_bar.h"

namespace morvane {

class UnavailableScreen : public Gtk::Box {
 public:
  UnavailableScreen(const RouteDef& route, RouteArgs args, const std::string& location,
                    ScreenContext context);
  // A page pushed by a screen rather than routed: its own title, its own way back.
  UnavailableScreen(const Glib::ustring& title, std::function<void()> onBack);

  // The screen the route would build, and the inputs it would be given.
  const std::string& screenName() const { return screenName_; }
  const RouteArgs& args() const { return args_; }

 private:
  void layOut();

  std::string screenName_;
  RouteArgs args_;
  TopBar topBar_;
  EmptyStatePanel panel_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_SCREENS_COMMON_UNAVAILABLE_SCREEN_H_

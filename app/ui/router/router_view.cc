#include "app/ui/router/router_view.h"

#include <algorithm>

#include "app/ui/router/route_screens.h"
#include "app/ui/widgets/common/container_children.h"

namespace morvane {

RouterView::RouterView(ProviderContainer& container, std::shared_ptr<AppRouter> router)
    : container_(container), router_(std::move(router)) {
  set_name("router-view");
  set_hexpand(true);
  set_vexpand(true);
  set_transition_type(Gtk::STACK_TRANSITION_TYPE_NONE);
  subscription_ = router_->listen([this] { sync(); });
  sync();
}

// The screens still held go with the view (the terminal closing, a test ending): readied as a
// screen that leaves is, so that none of their stacks shows page after page while being taken apart.
RouterView::~RouterView() {
  subscription_.cancel();
  readyForRelease(*this);
}

Gtk::Widget* RouterView::currentScreen() const {
  return screens_.empty() ? nullptr : screens_.back().second;
}

void RouterView::sync() {
  const auto& pages = router_->pages();
  // Screens whose pages left the stack go; they are deleted on the next turn of the loop, since
  // the navigation usually comes from a click inside one of them. Removing a managed widget from
  // its container does not free it (gtkmm keeps it for a possible re-add), so the screen, with its
  // timers and subscriptions, would otherwise live on unseen for the rest of the run.
  for (auto it = screens_.begin(); it != screens_.end();) {
    const auto key = it->first;
    const bool kept =
        std::any_of(pages.begin(), pages.end(), [key](const RoutePage& p) { return p.key == key; });
    if (kept) {
      ++it;
      continue;
    }
    Gtk::Widget* screen = it->second;
    remove(*screen);
    readyForRelease(*screen);
    releaseAfterIdleWork([screen] { delete screen; });
    it = screens_.erase(it);
  }
  // New pages get their screens, in stack order.
  std::vector<std::pair<std::uint64_t, Gtk::Widget*>> ordered;
  for (const auto& page : pages) {
    auto found = std::find_if(screens_.begin(), screens_.end(),
                              [&](const auto& s) { return s.first == page.key; });
    if (found != screens_.end()) {
      ordered.push_back(*found);
      continue;
    }
    Gtk::Widget* screen = buildPageScreen(page, ScreenContext{container_, *router_});
    add(*screen, "page-" + std::to_string(page.key));
    screen->show();
    ordered.emplace_back(page.key, screen);
  }
  screens_ = std::move(ordered);
  if (!screens_.empty()) set_visible_child(*screens_.back().second);
}

}  // namespace morvane

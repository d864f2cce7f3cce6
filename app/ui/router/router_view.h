// Shows the router's page stack: one screen per page, the top one visible. Screens beneath stay
// built, so that closing the top one returns to them as they were.
#ifndef MORVANE_APP_UI_ROUTER_ROUTER_VIEW_H_
#define MORVANE_APP_UI_ROUTER_ROUTER_VIEW_H_

#include <gtkmm.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "app/core/provider.h"
#include "app/core/state_notifier.h"
#include "app/providers/router/app_router.h"

namespace morvane {

class RouterView : public Gtk::Stack {
 public:
  RouterView(ProviderContainer& container, std::shared_ptr<AppRouter> router);
  ~RouterView() override;

  // The screen of the top page.
  Gtk::Widget* currentScreen() const;

 private:
  void sync();

  ProviderContainer& container_;
  std::shared_ptr<AppRouter> router_;
  std::vector<std::pair<std::uint64_t, Gtk::Widget*>> screens_;
  Subscription subscription_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_ROUTER_ROUTER_VIEW_H_

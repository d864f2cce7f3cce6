// The navigator over the route table: a stack of pages, each one a matched location.
//
// `go` replaces the stack (all routes are top level, so nothing stands beneath), `push` lays a
// page over the current one, the back arrow pops or goes to the dashboard. Every request passes
// through the redirect, and so does the current page whenever the refresh notifier fires. A
// redirected location is passed through the redirect again, a bounded number of times.
#ifndef MORVANE_APP_PROVIDERS_ROUTER_APP_ROUTER_H_
#define MORVANE_APP_PROVIDERS_ROUTER_APP_ROUTER_H_

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/state_notifier.h"
#include "app/providers/router/route_table.h"
#include "app/providers/router/router_notifier.h"

namespace morvane {

struct RoutePage {
  std::uint64_t key = 0;  // unique per navigation: a new page is a new screen
  std::string location;   // after redirects
  std::any extra;
  std::optional<RouteMatch> match;  // nothing when no route could be shown
  std::string error;                // why, when there is no match
};

class AppRouter {
 public:
  using Redirect = std::function<std::optional<std::string>(const std::string& location)>;
  static constexpr int kRedirectLimit = 5;
  static constexpr const char* kBackFallback = "/dashboard";

  AppRouter(Redirect redirect, std::string initialLocation,
            std::shared_ptr<RouterNotifier> refreshListenable);
  AppRouter(const AppRouter&) = delete;
  AppRouter& operator=(const AppRouter&) = delete;

  // Opens at the initial location: the platform's default route "/" is replaced by it.
  void start();
  void go(std::string location, std::any extra = {});
  void push(std::string location, std::any extra = {});
  bool canPop() const { return pages_.size() > 1; }
  void pop();
  // The top bar's back arrow: closes this page when one is beneath, else goes to the dashboard.
  void back();
  // Runs the redirect again for the current page (the refresh notifier calls this).
  void refresh();

  const std::vector<RoutePage>& pages() const { return pages_; }
  // The page on top; an empty page before start().
  const RoutePage& current() const;
  const std::string& initialLocation() const { return initialLocation_; }
  RouterNotifier& refreshListenable() { return *refreshListenable_; }

  // Called after every change of the page stack.
  Subscription listen(std::function<void()> listener) {
    return listeners_.add(std::move(listener));
  }

 private:
  RoutePage resolve(std::string location, std::any extra);

  Redirect redirect_;
  std::string initialLocation_;
  std::shared_ptr<RouterNotifier> refreshListenable_;
  Subscription refreshSubscription_;
  std::vector<RoutePage> pages_;
  std::uint64_t nextKey_ = 1;
  ListenerList<> listeners_;
};

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_ROUTER_APP_ROUTER_H_

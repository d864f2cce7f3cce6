/*
 * Keeps the page stack and tells listeners when it changes. Both go and push first let resolve
 * follow the redirects and match the route, then change the stack and notify. The refresh notifier
 * leads back into go, but only when the redirect now turns the top page away.
 */
#include "app/providers/router/app_router.h"

#include <fmt/format.h>

#include <algorithm>

#include "app/core/log.h"

namespace morvane {

AppRouter::AppRouter(Redirect redirect, std::string initialLocation,
                     std::shared_ptr<RouterNotifier> refreshListenable)
    : redirect_(std::move(redirect)),
      initialLocation_(std::move(initialLocation)),
      refreshListenable_(refreshListenable ? std::move(refreshListenable)
                                           : std::make_shared<RouterNotifier>()) {
  // The callback holds this router's address, so the router must stay where it is; copying is
  // deleted in the class.
  refreshSubscription_ = refreshListenable_->addListener([this] { refresh(); });
}

const RoutePage& AppRouter::current() const {
  static const RoutePage kNone;
  return pages_.empty() ? kNone : pages_.back();
}

// A page comes back even on failure, with no match and an error text. The limit lets five
// redirects through and refuses the sixth; a location seen before is refused at once, so A to B to
// A stops at B.
RoutePage AppRouter::resolve(std::string location, std::any extra) {
  RoutePage page;
  page.key = nextKey_++;
  std::vector<std::string> seen{location};
  for (int hops = 0;; ++hops) {
    auto next = redirect_ ? redirect_(location) : std::nullopt;
    if (!next) break;
    const bool loops = std::find(seen.begin(), seen.end(), *next) != seen.end();
    if (loops || hops >= kRedirectLimit) {
      logf("ROUTER", "redirect loop: {} -> {}", fmt::join(seen, " -> "), *next);
      page.location = std::move(location);
      page.error = "Too many redirects";
      return page;
    }
    location = std::move(*next);
    seen.push_back(location);
  }
  page.location = location;
  // The extra value is copied into the match and then moved into the page, so both hold it.
  page.match = matchRoute(location, extra);
  page.extra = std::move(extra);
  if (!page.match) page.error = fmt::format("No page at {}", location);
  return page;
}

void AppRouter::start() { go(initialLocation_); }

void AppRouter::go(std::string location, std::any extra) {
  // The page is resolved before the stack is cleared, so an exception from the redirect or the
  // matching leaves the old pages in place.
  auto page = resolve(std::move(location), std::move(extra));
  pages_.clear();
  pages_.push_back(std::move(page));
  listeners_.notify();
}

void AppRouter::push(std::string location, std::any extra) {
  pages_.push_back(resolve(std::move(location), std::move(extra)));
  listeners_.notify();
}

void AppRouter::pop() {
  if (!canPop()) return;
  pages_.pop_back();
  listeners_.notify();
}

void AppRouter::back() {
  if (canPop()) {
    pop();
  } else {
    go(kBackFallback);
  }
}

// Only the top page is checked, but a new target replaces the whole stack. Passing top.extra by
// value copies it before go clears the page it belongs to.
void AppRouter::refresh() {
  if (pages_.empty()) return;
  const RoutePage& top = pages_.back();
  auto target = redirect_ ? redirect_(top.location) : std::nullopt;
  if (!target) return;
  go(*target, top.extra);
}

}  // namespace morvane

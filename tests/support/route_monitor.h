// A real GIO network monitor whose default route a test takes away and gives back: GIO's base
// monitor, the class of the netlink monitor GIO uses wherever NetworkManager does not run. Like
// that one, it notifies `network-available` and emits "network-changed" when the route goes or
// comes, and never notifies `connectivity`.
#ifndef MORVANE_TESTS_SUPPORT_ROUTE_MONITOR_H_
#define MORVANE_TESTS_SUPPORT_ROUTE_MONITOR_H_

#include <gio/gio.h>

#include <vector>

namespace morvane::testing {

class RouteMonitor {
 public:
  RouteMonitor();  // with both default routes, as the base monitor starts
  ~RouteMonitor();
  RouteMonitor(const RouteMonitor&) = delete;
  RouteMonitor& operator=(const RouteMonitor&) = delete;

  GNetworkMonitor* monitor() const { return monitor_; }
  // Removes or restores both default routes (IPv4 and IPv6), as a pulled or plugged cable does;
  // the monitor tells it from the main loop.
  void route(bool present);

 private:
  GNetworkMonitor* monitor_;
  std::vector<GInetAddressMask*> defaults_;
};

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_SUPPORT_ROUTE_MONITOR_H_

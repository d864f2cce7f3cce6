#include "tests/support/route_monitor.h"

// GIO exports its base monitor's class and the calls its netlink monitor makes as routes come and
// go, without installing their header.
extern "C" {
GType g_network_monitor_base_get_type(void);
void g_network_monitor_base_add_network(GNetworkMonitor* monitor, GInetAddressMask* network);
void g_network_monitor_base_remove_network(GNetworkMonitor* monitor, GInetAddressMask* network);
}

namespace morvane::testing {

RouteMonitor::RouteMonitor()
    : monitor_(G_NETWORK_MONITOR(
          g_initable_new(g_network_monitor_base_get_type(), nullptr, nullptr, nullptr))) {
  for (const char* route : {"0.0.0.0/0", "::/0"}) {
    defaults_.push_back(g_inet_address_mask_new_from_string(route, nullptr));
  }
}

RouteMonitor::~RouteMonitor() {
  for (GInetAddressMask* mask : defaults_) g_object_unref(mask);
  g_object_unref(monitor_);
}

void RouteMonitor::route(bool present) {
  for (GInetAddressMask* mask : defaults_) {
    if (present) {
      g_network_monitor_base_add_network(monitor_, mask);
    } else {
      g_network_monitor_base_remove_network(monitor_, mask);
    }
  }
}

}  // namespace morvane::testing

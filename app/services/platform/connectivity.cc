/*
 * Reports whether the machine has a network by listening to GIO's monitor. Its signals lead to
 * reportIfChanged, which reads the state afresh and notifies listeners when it differs from the
 * last reading. A new listener also gets a first report posted through the main loop.
 */
#include "app/services/platform/connectivity.h"

#include <gio/gio.h>

#include "app/core/event_loop.h"

namespace morvane {

std::string_view connectivityKindName(ConnectivityKind kind) {
  switch (kind) {
    case ConnectivityKind::wifi:
      return "wifi";
    case ConnectivityKind::ethernet:
      return "ethernet";
    case ConnectivityKind::vpn:
      return "vpn";
    case ConnectivityKind::bluetooth:
      return "bluetooth";
    case ConnectivityKind::mobile:
      return "mobile";
    case ConnectivityKind::other:
      return "other";
    case ConnectivityKind::none:
      return "none";
  }
  return "other";
}

GioConnectivity::GioConnectivity() : GioConnectivity(g_network_monitor_get_default()) {}

// Takes its own reference, given back in the destructor, so the caller keeps theirs.
GioConnectivity::GioConnectivity(GNetworkMonitor* monitor)
    : monitor_(G_NETWORK_MONITOR(g_object_ref(monitor))) {
  // Read before the signals are connected, so the first one is compared with a real state.
  last_ = current();
  for (const char* property : {"notify::connectivity", "notify::network-available"}) {
    handlers_.push_back(g_signal_connect(monitor_, property,
                                         G_CALLBACK(&GioConnectivity::onPropertyChanged), this));
  }
  handlers_.push_back(g_signal_connect(monitor_, "network-changed",
                                       G_CALLBACK(&GioConnectivity::onNetworkChanged), this));
}

GioConnectivity::~GioConnectivity() {
  *alive_ = false;
  // The monitor may live on, as the default one does, and a handler left connected would be called
  // with a dangling pointer.
  for (const unsigned long handler : handlers_) g_signal_handler_disconnect(monitor_, handler);
  g_object_unref(monitor_);
}

Connectivity::Report GioConnectivity::current() const {
  // LOCAL means no route beyond this machine; limited, portal and full all have a network.
  if (!g_network_monitor_get_network_available(monitor_) ||
      g_network_monitor_get_connectivity(monitor_) == G_NETWORK_CONNECTIVITY_LOCAL) {
    return {ConnectivityKind::none};
  }
  return {ConnectivityKind::other};
}

void GioConnectivity::onPropertyChanged(GNetworkMonitor*, void*, void* self) {
  static_cast<GioConnectivity*>(self)->reportIfChanged();
}

void GioConnectivity::onNetworkChanged(GNetworkMonitor*, int, void* self) {
  static_cast<GioConnectivity*>(self)->reportIfChanged();
}

void GioConnectivity::reportIfChanged() {
  // One change arrives as two or three signals; listeners hear it once.
  Report now = current();
  if (now == last_) return;
  // Stored before notifying, so a listener that causes another check does not get the same report
  // again.
  last_ = now;
  listeners_.notify(last_);
}

Subscription GioConnectivity::listen(OnReport onReport, OnError) {
  // Shared because both the listener list and the posted first report call it. The error callback
  // is not used.
  auto first = std::make_shared<OnReport>(std::move(onReport));
  auto subscription = listeners_.add([first](const Report& report) { (*first)(report); });
  // The first report comes from the loop, like every later one.
  std::weak_ptr<bool> alive = alive_;
  auto active = std::make_shared<bool>(true);
  // By the time this runs the object may be destroyed or the subscription cancelled, so both flags
  // are checked. The state is read then, not at subscription.
  postToMain([this, alive, active, first] {
    if (auto still = alive.lock(); still && *still && *active) (*first)(current());
  });
  auto inner = std::make_shared<Subscription>(std::move(subscription));
  // Cancelling lowers the flag as well as leaving the list; otherwise a first report still queued
  // would arrive afterwards.
  return Subscription([inner, active] {
    *active = false;
    inner->cancel();
  });
}

}  // namespace morvane

// Whether the machine has a network: the port, and the real one over GIO's network monitor.
#ifndef MORVANE_APP_SERVICES_PLATFORM_CONNECTIVITY_H_
#define MORVANE_APP_SERVICES_PLATFORM_CONNECTIVITY_H_

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/state_notifier.h"

typedef struct _GNetworkMonitor GNetworkMonitor;

namespace morvane {

enum class ConnectivityKind { wifi, ethernet, vpn, bluetooth, mobile, other, none };

std::string_view connectivityKindName(ConnectivityKind kind);

class Connectivity {
 public:
  using Report = std::vector<ConnectivityKind>;
  using OnReport = std::function<void(const Report&)>;
  using OnError = std::function<void(const std::string&)>;

  virtual ~Connectivity() = default;
  // Reports the kinds of network present soon after subscribing (from the main loop, never
  // during this call) and again on every change.
  virtual Subscription listen(OnReport onReport, OnError onError = {}) = 0;
};

// GIO's monitor. Its monitors tell a change in different ways: the NetworkManager one notifies
// `connectivity` (and `network-available`), while the netlink one used wherever NetworkManager
// does not run notifies only `network-available` and emits "network-changed" when the default
// route comes or goes, and never notifies `connectivity` although its value follows. So all three
// are heard, and each reports only when what it reads changed. No network is a monitor that says
// none is available or that only this machine is reachable. GIO does not tell the kind of the
// primary connection, so a connected machine reports "other" and a disconnected one "none".
class GioConnectivity : public Connectivity {
 public:
  GioConnectivity();  // the default monitor
  explicit GioConnectivity(GNetworkMonitor* monitor);
  ~GioConnectivity() override;
  GioConnectivity(const GioConnectivity&) = delete;
  GioConnectivity& operator=(const GioConnectivity&) = delete;

  Subscription listen(OnReport onReport, OnError onError = {}) override;
  Report current() const;

 private:
  static void onPropertyChanged(GNetworkMonitor*, void* property, void* self);
  static void onNetworkChanged(GNetworkMonitor*, int available, void* self);
  void reportIfChanged();

  GNetworkMonitor* monitor_;
  std::vector<unsigned long> handlers_;
  Report last_;
  ListenerList<const Report&> listeners_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_PLATFORM_CONNECTIVITY_H_

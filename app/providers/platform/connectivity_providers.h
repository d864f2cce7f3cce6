// Whether the terminal is online, for screens and the sync engine.
#ifndef MORVANE_APP_PROVIDERS_PLATFORM_CONNECTIVITY_PROVIDERS_H_
#define MORVANE_APP_PROVIDERS_PLATFORM_CONNECTIVITY_PROVIDERS_H_

#include <memory>

#include "app/core/async_value.h"
#include "app/core/provider.h"
#include "app/core/state_notifier.h"
#include "app/services/platform/connectivity.h"

namespace morvane {

// The platform's monitor (GIO's); tests override it with a fake.
extern const Provider<Connectivity> connectivityMonitorProvider;

// One flag per report of the monitor: true unless the report contains "none". Loading until the
// first report; an error of the monitor becomes the error state.
extern const Provider<AsyncNotifier<bool>> connectivityProvider;

// The latest flag of connectivityProvider; false before its first report and after an error.
class OnlineNotifier : public StateNotifier<bool> {
 public:
  explicit OnlineNotifier(std::shared_ptr<AsyncNotifier<bool>> source);

 private:
  std::shared_ptr<AsyncNotifier<bool>> source_;
  Subscription subscription_;
};

extern const Provider<OnlineNotifier> isOnlineProvider;

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_PLATFORM_CONNECTIVITY_PROVIDERS_H_

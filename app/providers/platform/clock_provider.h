// The clock of the container's timers and time stamps; tests override it with a fake clock.
#ifndef MORVANE_APP_PROVIDERS_PLATFORM_CLOCK_PROVIDER_H_
#define MORVANE_APP_PROVIDERS_PLATFORM_CLOCK_PROVIDER_H_

#include "app/core/clock.h"
#include "app/core/provider.h"

namespace morvane {

// The system clock by default.
extern const Provider<Clock> clockProvider;

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_PLATFORM_CLOCK_PROVIDER_H_

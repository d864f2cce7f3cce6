// The router of the app: created once, kept for the life of the container.
#ifndef MORVANE_APP_PROVIDERS_ROUTER_ROUTER_PROVIDER_H_
#define MORVANE_APP_PROVIDERS_ROUTER_ROUTER_PROVIDER_H_

#include "app/core/provider.h"
#include "app/providers/router/app_router.h"

namespace morvane {

inline constexpr const char* kInitialLocation = "/onboarding";

// Creating it opens the initial location and subscribes it to the sign-in state and the
// registration status: the router runs its redirect again only when the signed-in or the registered
// flag changes. The redirect itself reads those states and the shift status at the moment of each
// request.
extern const Provider<AppRouter> routerProvider;

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_ROUTER_ROUTER_PROVIDER_H_

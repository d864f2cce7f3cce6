// What every screen built by the router is given: the container that owns the shared state, and
// the router to move on with.
#ifndef MORVANE_APP_UI_ROUTER_SCREEN_CONTEXT_H_
#define MORVANE_APP_UI_ROUTER_SCREEN_CONTEXT_H_

#include "app/core/provider.h"
#include "app/providers/router/app_router.h"

namespace morvane {

struct ScreenContext {
  ProviderContainer& container;
  AppRouter& router;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_ROUTER_SCREEN_CONTEXT_H_

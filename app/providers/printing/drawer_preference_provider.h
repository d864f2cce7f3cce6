// Whether the cash drawer opens by itself after a cash payment. Kept for the life of the process
// only: every start of the app begins with it on.
#ifndef MORVANE_APP_PROVIDERS_PRINTING_DRAWER_PREFERENCE_PROVIDER_H_
#define MORVANE_APP_PROVIDERS_PRINTING_DRAWER_PREFERENCE_PROVIDER_H_

#include "app/core/provider.h"
#include "app/core/state_notifier.h"

namespace morvane {

class FlagNotifier : public StateNotifier<bool> {
 public:
  explicit FlagNotifier(bool initial) : StateNotifier<bool>(initial) {}
  void set(bool value) {
    if (value != state()) setState(value);
  }
};

extern const Provider<FlagNotifier> shouldAutoOpenDrawerProvider;

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_PRINTING_DRAWER_PREFERENCE_PROVIDER_H_

// The NFC reader as the screens see it.
#ifndef MORVANE_APP_PROVIDERS_PLATFORM_NFC_PROVIDERS_H_
#define MORVANE_APP_PROVIDERS_PLATFORM_NFC_PROVIDERS_H_

#include <optional>

#include "app/core/async_value.h"
#include "app/core/provider.h"
#include "app/core/state_notifier.h"
#include "app/services/platform/nfc_service.h"

namespace morvane {

extern const Provider<NfcService> nfcServiceProvider;

// Loading, then whether the reader is usable; false when asking fails.
extern const Provider<AsyncNotifier<bool>> nfcAvailableProvider;

class LastNfcReadNotifier : public StateNotifier<std::optional<NfcResult>> {
 public:
  LastNfcReadNotifier() : StateNotifier<std::optional<NfcResult>>(std::nullopt) {}
  void set(std::optional<NfcResult> result) { setState(std::move(result)); }
};

// The last tag read on the dashboard, or nothing.
extern const Provider<LastNfcReadNotifier> lastNfcReadProvider;

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_PLATFORM_NFC_PROVIDERS_H_

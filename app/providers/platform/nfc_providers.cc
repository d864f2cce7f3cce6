/*
 * Builds the NFC service, asks it once per load whether a reader is usable, and keeps the last
 * read result, which starts as nothing.
 */
#include "app/providers/platform/nfc_providers.h"

#include <memory>

namespace morvane {

namespace {
// The service is taken by value so that the coroutine's frame keeps it alive while the question is
// pending. Awaiting inside the try also turns a failure that arrives later into false.
Task<bool> askAvailable(std::shared_ptr<NfcService> service) {
  try {
    co_return co_await service->isAvailable();
  } catch (...) {
    co_return false;
  }
}
}  // namespace

const Provider<NfcService> nfcServiceProvider("nfcServiceProvider",
                                              [](Ref&) { return makeLibnfcService(); });

const Provider<AsyncNotifier<bool>> nfcAvailableProvider("nfcAvailableProvider", [](Ref& ref) {
  auto service = ref.watch(nfcServiceProvider);
  return std::make_shared<AsyncNotifier<bool>>([service] { return askAvailable(service); });
});

const Provider<LastNfcReadNotifier> lastNfcReadProvider("lastNfcReadProvider", [](Ref&) {
  return std::make_shared<LastNfcReadNotifier>();
});

}  // namespace morvane

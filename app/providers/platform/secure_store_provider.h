// The secure key store of the container: the one store that the API client also uses.
#ifndef MORVANE_APP_PROVIDERS_PLATFORM_SECURE_STORE_PROVIDER_H_
#define MORVANE_APP_PROVIDERS_PLATFORM_SECURE_STORE_PROVIDER_H_

#include "app/core/provider.h"
#include "app/core/secure_store.h"

namespace morvane {

// The API client's store when start-up has set one; otherwise the store over the secure-store
// plugin's channel, which the API client is then given too. Where no engine runs (no messenger),
// every call of the store fails with "The secure key store is not available". Tests override it.
extern const Provider<SecureStore> secureStoreProvider;

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_PLATFORM_SECURE_STORE_PROVIDER_H_

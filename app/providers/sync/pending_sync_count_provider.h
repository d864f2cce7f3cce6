// The number of completed sales still waiting to reach the server, following the database at
// once (the sync status record only counts them again when a sync is started by hand).
#ifndef MORVANE_APP_PROVIDERS_SYNC_PENDING_SYNC_COUNT_PROVIDER_H_
#define MORVANE_APP_PROVIDERS_SYNC_PENDING_SYNC_COUNT_PROVIDER_H_

#include <cstdint>

#include "app/core/async_value.h"
#include "app/core/provider.h"

namespace morvane {

// Loading until the first count, then each new count.
extern const Provider<AsyncNotifier<std::int64_t>> pendingSyncCountProvider;

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_SYNC_PENDING_SYNC_COUNT_PROVIDER_H_

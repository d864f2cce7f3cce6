// The numbers of completed sales, and of all records, still waiting to reach the server, following
// the database at once (the sync status record only counts sales, and only when a sync is started
// by hand).
#ifndef MORVANE_APP_PROVIDERS_SYNC_PENDING_SYNC_COUNT_PROVIDER_H_
#define MORVANE_APP_PROVIDERS_SYNC_PENDING_SYNC_COUNT_PROVIDER_H_

#include <cstdint>

#include "app/core/async_value.h"
#include "app/core/provider.h"
#include "app/database/daos/unsent_work.h"

namespace morvane {

// Loading until the first count, then each new count.
extern const Provider<AsyncNotifier<std::int64_t>> pendingSyncCountProvider;
// Every record that the sync will still send, of every queue (sales, voids, waste, catalog and
// stock changes, the hotel and service-desk queues), followed the same way.
extern const Provider<AsyncNotifier<std::int64_t>> pendingUploadsCountProvider;
// The same records and when the oldest of them was made, followed the same way.
extern const Provider<AsyncNotifier<UnsentWork::Waiting>> waitingUploadsProvider;

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_SYNC_PENDING_SYNC_COUNT_PROVIDER_H_

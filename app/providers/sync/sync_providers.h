// The providers of the sync engine and of the sync status that the screens show.
#ifndef MORVANE_APP_PROVIDERS_SYNC_SYNC_PROVIDERS_H_
#define MORVANE_APP_PROVIDERS_SYNC_SYNC_PROVIDERS_H_

#include <cstdint>

#include "app/core/async_value.h"
#include "app/core/provider.h"
#include "app/providers/sync/managed_sync_service.h"
#include "app/providers/sync/sync_notifier.h"
#include "app/services/sync/sync_bookkeeping.h"

namespace morvane {

// The counts behind the sync status record, read from the sales and waste stores.
extern const Provider<SyncBookkeeping> syncBookkeepingProvider;

// The sync status record; starts not syncing with both counts 0.
extern const Provider<SyncNotifier> syncProvider;

// The one sync service of the container. Building it reads the database and the device
// registration as it is at that moment (at start-up it is still loading, so the fallback device
// id is "unknown"), gives the service its own API client and an online test that reads
// isOnlineProvider at each call. Its disposal stops the automatic sync.
extern const Provider<ManagedSyncService> syncServiceProvider;

// Always true. Reading it once (at start-up) makes the automatic sync follow the sign-in state
// from then on: every later sign-in state with the signed-in flag set starts the automatic sync
// (a run at once, then every 60 seconds), every other one stops it. The current state is not acted
// on. While it runs, the network coming back starts it over (a run at once). Its disposal stops
// the automatic sync.
extern const Provider<bool> syncAutoStartProvider;

// The number of sales whose sync status is "failed", following the database at once: loading
// until the first count, then each new count.
extern const Provider<AsyncNotifier<std::int64_t>> failedSyncCountProvider;

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_SYNC_SYNC_PROVIDERS_H_

#include "app/providers/sync/sync_providers.h"

#include <memory>
#include <string>
#include <utility>

#include "app/database/app_database.h"
#include "app/database/daos/transaction_dao.h"
#include "app/providers/auth/auth_provider.h"
#include "app/providers/auth/device_registration_provider.h"
#include "app/providers/platform/clock_provider.h"
#include "app/providers/platform/connectivity_providers.h"
#include "app/providers/platform/platform_providers.h"
#include "app/providers/platform/secure_store_provider.h"
#include "app/services/sync/database_sync_bookkeeping.h"

namespace morvane {

namespace {
// The registration's device id when it has been read by now, else the fallback. Reading the
// registration provider (not watching it: a refreshed registration must not rebuild the service)
// is also what starts its first read at start-up.
std::string currentDeviceId(Ref& ref) {
  const auto& registration = ref.read(deviceRegistrationProvider)->state();
  if (registration.value && *registration.value) return (*registration.value)->deviceId;
  return SyncService::kUnknownDeviceId;
}
}  // namespace

const Provider<SyncBookkeeping> syncBookkeepingProvider(
    "syncBookkeepingProvider", [](Ref& ref) -> std::shared_ptr<SyncBookkeeping> {
      return std::make_shared<DatabaseSyncBookkeeping>(ref.watch(databaseProvider));
    });

const Provider<SyncNotifier> syncProvider("syncProvider", [](Ref& ref) {
  return std::make_shared<SyncNotifier>(ref.read(clockProvider));
});

const Provider<ManagedSyncService> syncServiceProvider("syncServiceProvider", [](Ref& ref) {
  auto database = ref.read(databaseProvider);
  auto clock = ref.read(clockProvider);
  std::string deviceId = currentDeviceId(ref);

  ApiClientOptions options;
  options.store = ref.read(secureStoreProvider);
  options.clock = clock.get();

  // The online test reads the provider lazily, and not at all once the container has let go of
  // the service (a run may outlive it).
  auto containerAlive = std::make_shared<bool>(true);
  ProviderContainer* container = &ref.container();
  SyncService::IsOnline isOnline = [container, containerAlive] {
    return *containerAlive && container->read(isOnlineProvider)->state();
  };

  auto service = std::make_shared<SyncService>(ApiClient(std::move(options)), std::move(database),
                                               std::move(deviceId), std::move(isOnline), clock);
  service->setDocumentsDir(ref.read(documentsDirProvider));
  auto managed = std::make_shared<ManagedSyncService>(service, ref.read(syncProvider),
                                                      ref.read(syncBookkeepingProvider));
  ref.onDispose([service, containerAlive] {
    *containerAlive = false;
    service->stopAutoSync();
  });
  return managed;
});

const Provider<bool> syncAutoStartProvider("syncAutoStartProvider", [](Ref& ref) {
  auto managed = ref.read(syncServiceProvider);
  auto auth = ref.read(authProvider);
  std::weak_ptr<ManagedSyncService> weak = managed;
  auto subscription = std::make_shared<Subscription>(auth->listen([weak](const AuthState& state) {
    auto sync = weak.lock();
    if (!sync) return;
    if (state.isAuthenticated) {
      sync->startAutoSync();
    } else {
      sync->stopAutoSync();
    }
  }));
  // What waited while the terminal was offline goes as soon as the network is back, not at the
  // next tick of the rhythm: the automatic sync starts over, with a run at once.
  auto online = ref.read(isOnlineProvider);
  auto wasOnline = std::make_shared<bool>(online->state());
  auto back = std::make_shared<Subscription>(online->listen([weak, wasOnline](bool up) {
    const bool cameBack = up && !*wasOnline;
    *wasOnline = up;
    auto sync = weak.lock();
    if (cameBack && sync && sync->service().isAutoSyncRunning()) sync->startAutoSync();
  }));
  ref.onDispose([subscription, back, weak] {
    subscription->cancel();
    back->cancel();
    if (auto sync = weak.lock()) sync->stopAutoSync();
  });
  return std::make_shared<bool>(true);
});

const Provider<AsyncNotifier<std::int64_t>> failedSyncCountProvider(
    "failedSyncCountProvider", [](Ref& ref) -> std::shared_ptr<AsyncNotifier<std::int64_t>> {
      // The watch goes with the database it reads.
      return ref.watch(databaseProvider)->transactionDao().watchFailedCount();
    });

}  // namespace morvane

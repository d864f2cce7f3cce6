#include "app/providers/sign_in_providers.h"

#include <memory>

#include "app/core/log.h"
#include "app/providers/clock_provider.h"
#include "app/services/api_client.h"
// The sync engine's first load arrives on its own branch; until it is merged the port defers.
#if __has_include("app/services/initial_sync_service.h")
#include "app/services/initial_sync_service.h"
#define MORVANE_HAS_INITIAL_SYNC_SERVICE 1
#endif

namespace morvane {

namespace {

#ifdef MORVANE_HAS_INITIAL_SYNC_SERVICE
// The sync engine's first load behind the port the sign-in services call.
class InitialSyncAdapter : public InitialSync {
 public:
  InitialSyncAdapter(const ApiClient& api, std::shared_ptr<AppDatabase> database,
                     std::shared_ptr<SecureStore> store)
      : service_(api, std::move(database), std::move(store)) {}
  Task<void> syncAll(std::string businessSlug) override {
    return service_.syncAll(std::move(businessSlug));
  }

 private:
  InitialSyncService service_;
};
#else
class InitialSyncAdapter : public InitialSync {
 public:
  InitialSyncAdapter(const ApiClient&, std::shared_ptr<AppDatabase>, std::shared_ptr<SecureStore>) {
  }
  Task<void> syncAll(std::string businessSlug) override {
    logf("SYNC", "Initial data sync for {} left to the next full sync", businessSlug);
    co_return;
  }
};
#endif

}  // namespace

const Provider<OfflineSignInGuard> offlineSignInGuardProvider(
    "offlineSignInGuardProvider",
    [](Ref& ref) { return std::make_shared<OfflineSignInGuard>(ref.read(clockProvider)); });

const Provider<InitialSyncFactory> initialSyncFactoryProvider(
    "initialSyncFactoryProvider", [](Ref&) {
      return std::make_shared<InitialSyncFactory>(
          [](std::shared_ptr<ApiClient> api, std::shared_ptr<AppDatabase> database,
             std::shared_ptr<SecureStore> store) -> std::unique_ptr<InitialSync> {
            return std::make_unique<InitialSyncAdapter>(*api, std::move(database),
                                                        std::move(store));
          });
    });

}  // namespace morvane

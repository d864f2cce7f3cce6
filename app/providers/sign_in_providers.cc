/*
 * Supplies sign-in with its offline guard and with a factory for the initial sync. The factory
 * ignores the client, database and store it is handed and returns a sync that only writes a log
 * line and completes. Awaiting that sync therefore succeeds without any data having been fetched.
 */
#include "app/providers/sign_in_providers.h"

#include <memory>

#include "app/core/log.h"
#include "app/providers/clock_provider.h"

namespace morvane {

namespace {

class DeferredInitialSync : public InitialSync {
 public:
  Task<void> syncAll(std::string businessSlug) override {
    logf("SYNC", "Initial data sync for {} left to the next full sync", businessSlug);
    co_return;
  }
};

}  // namespace

const Provider<OfflineSignInGuard> offlineSignInGuardProvider(
    "offlineSignInGuardProvider",
    [](Ref& ref) { return std::make_shared<OfflineSignInGuard>(ref.read(clockProvider)); });

const Provider<InitialSyncFactory> initialSyncFactoryProvider(
    "initialSyncFactoryProvider", [](Ref&) {
      return std::make_shared<InitialSyncFactory>(
          [](std::shared_ptr<ApiClient>, std::shared_ptr<AppDatabase>,
             std::shared_ptr<SecureStore>) -> std::unique_ptr<InitialSync> {
            return std::make_unique<DeferredInitialSync>();
          });
    });

}  // namespace morvane

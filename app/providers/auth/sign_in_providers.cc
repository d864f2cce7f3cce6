/*
 * Wires the sign-in helpers to the container's clock, secure store and database. The two guards
 * and the authorizer are built from what the container holds at that moment, whereas the sync
 * factory takes nothing from it and gets its dependencies from the caller on each call.
 */
#include "app/providers/auth/sign_in_providers.h"

#include <memory>

#include "app/database/app_database.h"
#include "app/providers/platform/clock_provider.h"
#include "app/providers/platform/secure_store_provider.h"
#include "app/services/api/api_client.h"
#include "app/services/sync/initial_sync_service.h"

namespace morvane {

const Provider<OfflineSignInGuard> offlineSignInGuardProvider(
    "offlineSignInGuardProvider",
    [](Ref& ref) {
      return std::make_shared<OfflineSignInGuard>(ref.read(clockProvider),
                                                  ref.read(secureStoreProvider));
    });

const Provider<ManagerAuthorizer> managerAuthorizerProvider(
    "managerAuthorizerProvider", [](Ref& ref) {
      // A second guard under its own key rather than the one from offlineSignInGuardProvider, so
      // the two are separate objects.
      auto guard = std::make_shared<OfflineSignInGuard>(
          ref.read(clockProvider), ref.read(secureStoreProvider), ManagerAuthorizer::kGuardKey);
      return std::make_shared<ManagerAuthorizer>(ref.read(databaseProvider), std::move(guard));
    });

const Provider<InitialSyncFactory> initialSyncFactoryProvider(
    "initialSyncFactoryProvider", [](Ref&) {
      return std::make_shared<InitialSyncFactory>(
          [](std::shared_ptr<ApiClient> api, std::shared_ptr<AppDatabase> database,
             std::shared_ptr<SecureStore> store) -> std::unique_ptr<InitialSync> {
            // Database and store are handed on as shared pointers; the client is passed
            // dereferenced, and this lambda's share in it ends on return.
            return std::make_unique<InitialSyncService>(*api, std::move(database),
                                                        std::move(store));
          });
    });

}  // namespace morvane

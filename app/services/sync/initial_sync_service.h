// The business settings and, on a terminal that has never pulled versioned master data, the
// first catalog and floor: what a terminal needs to sell at once after enrolment, sign-up or an
// online sign-in. Server and data problems are logged and end only the step they occur in.
#ifndef MORVANE_APP_SERVICES_SYNC_INITIAL_SYNC_SERVICE_H_
#define MORVANE_APP_SERVICES_SYNC_INITIAL_SYNC_SERVICE_H_

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/core/secure_store.h"
#include "app/core/task.h"
#include "app/database/app_database.h"
#include "app/services/api/api_client.h"
#include "app/services/sync/initial_sync_port.h"

namespace morvane {

class InitialSyncService : public InitialSync {
 public:
  InitialSyncService(ApiClient api, std::shared_ptr<AppDatabase> db,
                     std::shared_ptr<SecureStore> store);

  // Refreshes the business settings, then loads categories, products, modifier groups and floor
  // tables together unless the terminal already tracks versioned master data; then it reads the
  // catalog again instead (reloadCatalog). Throws only for a failing read of the local versions.
  Task<void> syncAll(std::string businessSlug) override;

 private:
  using Json = nlohmann::ordered_json;

  Task<void> syncBusiness(std::string slug);
  Task<bool> syncBusinessFromSettings(std::string slug);
  Task<void> syncBusinessFromResolve(std::string slug);
  Task<void> storeBusinessPayload(Json payload, std::string slug, std::optional<Json> taxProfile);
  Task<std::optional<std::string>> deviceLocationId();
  // Categories and products as the server lists them now, written over the local rows in one
  // transaction where they are newer (SyncDao::catalogRecordFate): a product dropped here, or
  // switched off on the server's word that it was gone, comes back once the server lists it
  // again; a row that waits with a change of its own, or that the pull or a push stored at a
  // later version than the list's, stays. Nothing is deleted. A failed read changes nothing and
  // is logged.
  Task<void> reloadCatalog();
  Task<void> syncCategories();
  Task<void> syncProducts();
  Task<void> syncModifierGroups();
  Task<void> syncAssets();

  ApiClient api_;
  std::shared_ptr<AppDatabase> db_;
  std::shared_ptr<SecureStore> store_;
};

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_SYNC_INITIAL_SYNC_SERVICE_H_

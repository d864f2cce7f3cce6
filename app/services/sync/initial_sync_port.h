// The first data load after enrolment and after an online sign-in, as the sign-in and enrolment
// services call it. InitialSyncService is the real one; the container hands out the factory
// (initialSyncFactoryProvider), so tests can count the calls.
#ifndef MORVANE_APP_SERVICES_SYNC_INITIAL_SYNC_PORT_H_
#define MORVANE_APP_SERVICES_SYNC_INITIAL_SYNC_PORT_H_

#include <functional>
#include <memory>
#include <string>

#include "app/core/secure_store.h"
#include "app/core/task.h"

namespace morvane {

class ApiClient;
class AppDatabase;

class InitialSync {
 public:
  virtual ~InitialSync() = default;
  // Absorbs and logs the failures of its own steps; fails only on a local database error.
  virtual Task<void> syncAll(std::string businessSlug) = 0;
};

// Builds one initial sync over a client, the database and the key store, for one call.
using InitialSyncFactory = std::function<std::unique_ptr<InitialSync>(
    std::shared_ptr<ApiClient> api, std::shared_ptr<AppDatabase> database,
    std::shared_ptr<SecureStore> store)>;

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_SYNC_INITIAL_SYNC_PORT_H_

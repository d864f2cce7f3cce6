// The sync bookkeeping read from the sales and materials stores of the local database.
#ifndef MORVANE_APP_SERVICES_SYNC_DATABASE_SYNC_BOOKKEEPING_H_
#define MORVANE_APP_SERVICES_SYNC_DATABASE_SYNC_BOOKKEEPING_H_

#include <memory>

#include "app/database/app_database.h"
#include "app/services/sync/sync_bookkeeping.h"

namespace morvane {

// Asks the database afresh on each call and caches nothing, so two answers may differ if a sync
// runs between them. Sales and waste are read through their DAOs, catalog failures through the
// catalog outbox, and the remaining queues with one query.
class DatabaseSyncBookkeeping : public SyncBookkeeping {
 public:
  explicit DatabaseSyncBookkeeping(std::shared_ptr<AppDatabase> db) : db_(std::move(db)) {}

  Task<int> unsyncedSaleCount() override;
  Task<int> failedSaleCount() override;
  Task<std::optional<std::string>> oldestFailedSaleError() override;
  Task<std::vector<std::optional<std::string>>> failedWasteErrors() override;
  Task<std::vector<std::optional<std::string>>> failedCatalogOpErrors() override;
  Task<std::vector<std::optional<std::string>>> failedQueueErrors() override;

 private:
  // Shared, so the database lives at least as long as this object.
  std::shared_ptr<AppDatabase> db_;
};

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_SYNC_DATABASE_SYNC_BOOKKEEPING_H_

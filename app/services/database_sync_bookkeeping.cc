/*
 * Reports on work the server has not accepted yet, from counts and error texts held in the local
 * database. Sales are asked of the transaction DAO, waste of the material DAO and catalog
 * operations of their outbox.
 */
#include "app/services/database_sync_bookkeeping.h"

#include <utility>

#include "app/services/catalog_pending_ops.h"

namespace morvane {

Task<int> DatabaseSyncBookkeeping::unsyncedSaleCount() {
  co_return static_cast<int>(co_await db_->transactionDao().getUnsyncedCount());
}

Task<int> DatabaseSyncBookkeeping::failedSaleCount() {
  co_return static_cast<int>(co_await db_->transactionDao().getFailedCount());
}

Task<std::optional<std::string>> DatabaseSyncBookkeeping::oldestFailedSaleError() {
  // Oldest first.
  const auto failed = co_await db_->transactionDao().getFailedTransactions();
  // Must come before front(), which is undefined on an empty list.
  if (failed.empty()) co_return std::nullopt;
  co_return failed.front().lastSyncError;
}

Task<std::vector<std::optional<std::string>>> DatabaseSyncBookkeeping::failedWasteErrors() {
  const auto waste = co_await db_->materialDao().getFailedWasteDeltas();
  // Holds one entry for each failed delta, so its size is also the number of failures.
  std::vector<std::optional<std::string>> errors;
  errors.reserve(waste.size());
  for (const auto& delta : waste) errors.push_back(delta.lastSyncError);
  co_return errors;
}

Task<std::vector<std::optional<std::string>>> DatabaseSyncBookkeeping::failedCatalogOpErrors() {
  CatalogPendingOps outbox(*db_);
  co_return co_await outbox.failedOpErrors();
}

}  // namespace morvane

#include "app/services/sync/database_sync_bookkeeping.h"

#include <utility>

#include "app/database/daos/material_dao.h"
#include "app/database/daos/transaction_dao.h"
#include "app/services/catalog/catalog_pending_ops.h"

namespace morvane {

Task<int> DatabaseSyncBookkeeping::unsyncedSaleCount() {
  const auto count = co_await db_->transactionDao().getUnsyncedCount();
  co_return static_cast<int>(count);
}

Task<int> DatabaseSyncBookkeeping::failedSaleCount() {
  const auto count = co_await db_->transactionDao().getFailedCount();
  co_return static_cast<int>(count);
}

Task<std::optional<std::string>> DatabaseSyncBookkeeping::oldestFailedSaleError() {
  // Oldest first.
  const auto failed = co_await db_->transactionDao().getFailedTransactions();
  if (failed.empty()) co_return std::nullopt;
  co_return failed.front().lastSyncError;
}

Task<std::vector<std::optional<std::string>>> DatabaseSyncBookkeeping::failedWasteErrors() {
  const auto waste = co_await db_->materialDao().getFailedWasteDeltas();
  std::vector<std::optional<std::string>> errors;
  errors.reserve(waste.size());
  for (const auto& delta : waste) errors.push_back(delta.lastSyncError);
  co_return errors;
}

Task<std::vector<std::optional<std::string>>> DatabaseSyncBookkeeping::failedCatalogOpErrors() {
  CatalogPendingOps outbox(*db_);
  co_return co_await outbox.failedOpErrors();
}

Task<std::vector<std::optional<std::string>>> DatabaseSyncBookkeeping::failedQueueErrors() {
  // A refused charge of an order is told with its order while that order is unpaid (the failed
  // sales count it) and not at all once the order is paid another way: it is not counted here.
  // Housekeeping tasks and service notes keep "pending" after their tenth refusal (they are
  // never given up, only no longer offered); they count from then on like the others' "failed".
  static constexpr const char* kFailedRows =
      "SELECT last_error AS error FROM pending_stock_ops WHERE status = 'failed' "
      "UNION ALL SELECT last_sync_error FROM pending_room_charges WHERE sync_status = 'failed' "
      "AND (paid_for IS NULL OR paid_for NOT LIKE 'order %') "
      "UNION ALL SELECT last_sync_error FROM hotel_reservations WHERE sync_status = 'failed' "
      "UNION ALL SELECT last_sync_error FROM maintenance_work_orders WHERE sync_status = 'failed' "
      "UNION ALL SELECT last_sync_error FROM room_service_orders WHERE sync_status = 'failed' "
      "UNION ALL SELECT last_sync_error FROM pending_appointments WHERE sync_status = 'failed' "
      "UNION ALL SELECT last_sync_error FROM appointments WHERE sync_status = 'failed' "
      "UNION ALL SELECT last_sync_error FROM housekeeping_tasks "
      "WHERE sync_status = 'pending' AND sync_attempts >= 10 "
      "UNION ALL SELECT last_sync_error FROM service_notes "
      "WHERE sync_status = 'pending' AND sync_attempts >= 10";
  co_return co_await db_->run([](Connection& c) {
    std::vector<std::optional<std::string>> errors;
    for (const SqlRow& row : c.select(kFailedRows)) {
      const SqlValue& error = row.at(0);
      errors.push_back(error.isNull() ? std::nullopt : std::optional<std::string>(error.text()));
    }
    return errors;
  });
}

}  // namespace morvane

#include "app/services/sales/sale_void.h"

#include <memory>
#include <optional>
#include <utility>

#include "app/core/date_time.h"
#include "app/database/app_database.h"
#include "app/database/daos/transaction_dao.h"
#include "app/services/sales/material_service.h"

namespace morvane {

Task<bool> voidSale(AppDatabase& db, std::string transactionId, std::string reason) {
  const DateTime now = DateTime::fromTimePoint(db.clock().now());
  auto material = std::make_shared<MaterialService>(db);
  co_return co_await db.transaction(
      [&db, material, id = std::move(transactionId), reason = std::move(reason),
       now](Connection& c) {
        const TransactionDao& sales = db.transactionDao();
        const std::optional<Transaction> sale = sales.getTransaction(c, id);
        if (!sale || sale->status != "completed" || sale->transferredAt) return false;
        // A synced sale has its void queued with the reason; any other keeps its sync state.
        sales.voidTransaction(c, id, reason);
        // After the status: the restore reads the sync state the void left.
        material->restoreForVoid(c, id, now);
        return true;
      });
}

}  // namespace morvane

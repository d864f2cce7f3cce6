/*
 * Connects the failed-sales review to the database: two live queries, one for the sales and one
 * for the room charges shown beside them, and the service that reconciles a sale. All three watch
 * the database provider, so they are built again on a new database.
 */
#include "app/providers/sync/failed_sales_providers.h"

#include <memory>

#include "app/database/app_database.h"
#include "app/database/daos/room_charge_dao.h"
#include "app/database/daos/transaction_dao.h"
#include "app/services/api/api_client.h"

namespace morvane {

const Provider<AsyncNotifier<std::vector<Transaction>>> failedSalesListProvider(
    "failedSalesListProvider",
    [](Ref& ref) -> std::shared_ptr<AsyncNotifier<std::vector<Transaction>>> {
      // The watch goes with the database it reads.
      return ref.watch(databaseProvider)->transactionDao().watchFailedTransactions();
    });

const Provider<AsyncNotifier<std::vector<PendingRoomCharge>>> failedSaleChargesProvider(
    "failedSaleChargesProvider",
    [](Ref& ref) -> std::shared_ptr<AsyncNotifier<std::vector<PendingRoomCharge>>> {
      return ref.watch(databaseProvider)->roomChargeDao().watchChargesBeforeStaff();
    });

const Provider<ReconcileService> reconcileServiceProvider("reconcileServiceProvider", [](Ref& ref) {
  // The service gets an API client of its own, made with default options.
  return std::make_shared<ReconcileService>(std::make_shared<ApiClient>(),
                                            ref.watch(databaseProvider));
});

}  // namespace morvane

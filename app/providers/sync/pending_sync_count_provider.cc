/*
 * Publishes three live figures on work waiting to be sent: unsynced sales, waiting uploads, and
 * the uploads with their details. Each hands a query function to the database's watch, which
 * supplies the connection it runs on.
 */
#include "app/providers/sync/pending_sync_count_provider.h"

#include <memory>

#include "app/database/app_database.h"
#include "app/database/daos/transaction_dao.h"
#include "app/database/daos/unsent_work.h"

namespace morvane {

const Provider<AsyncNotifier<std::int64_t>> pendingSyncCountProvider(
    "pendingSyncCountProvider", [](Ref& ref) -> std::shared_ptr<AsyncNotifier<std::int64_t>> {
      auto database = ref.watch(databaseProvider);
      // The query below captures this plain pointer, which does not keep the database alive, so it
      // must not run after the database is gone.
      TransactionDao* sales = &database->transactionDao();
      // The watch goes with the database it reads.
      return database->watch<std::int64_t>(
          [sales](Connection& c) { return sales->getUnsyncedCount(c); });
    });

const Provider<AsyncNotifier<std::int64_t>> pendingUploadsCountProvider(
    "pendingUploadsCountProvider", [](Ref& ref) -> std::shared_ptr<AsyncNotifier<std::int64_t>> {
      // A function that needs only the connection is passed directly, with no pointer to hold.
      return ref.watch(databaseProvider)->watch<std::int64_t>(&UnsentWork::waitingUploads);
    });

const Provider<AsyncNotifier<UnsentWork::Waiting>> waitingUploadsProvider(
    "waitingUploadsProvider", [](Ref& ref) -> std::shared_ptr<AsyncNotifier<UnsentWork::Waiting>> {
      return ref.watch(databaseProvider)->watch<UnsentWork::Waiting>(&UnsentWork::waiting);
    });

}  // namespace morvane

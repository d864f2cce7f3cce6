// What the failed-sales review reads: the refused sales as the database holds them, and the
// service that reconciles one with the server.
#ifndef MORVANE_APP_PROVIDERS_SYNC_FAILED_SALES_PROVIDERS_H_
#define MORVANE_APP_PROVIDERS_SYNC_FAILED_SALES_PROVIDERS_H_

#include <vector>

#include "app/core/async_value.h"
#include "app/core/provider.h"
#include "app/services/sync/reconcile_service.h"
#include "database/tables/transactions.h"

namespace morvane {

// The sales whose sync status is "failed", oldest first, again after every change of the table.
extern const Provider<AsyncNotifier<std::vector<Transaction>>> failedSalesListProvider;

// One ReconcileService over its own API client and the database.
extern const Provider<ReconcileService> reconcileServiceProvider;

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_SYNC_FAILED_SALES_PROVIDERS_H_

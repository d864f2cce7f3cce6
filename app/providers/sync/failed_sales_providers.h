// What the failed-sales review reads: the refused sales as the database holds them, and the
// service that reconciles one with the server.
#ifndef MORVANE_APP_PROVIDERS_SYNC_FAILED_SALES_PROVIDERS_H_
#define MORVANE_APP_PROVIDERS_SYNC_FAILED_SALES_PROVIDERS_H_

#include <vector>

#include "app/core/async_value.h"
#include "app/core/provider.h"
#include "app/services/sync/reconcile_service.h"
#include "database/tables/pending_room_charges.h"
#include "database/tables/transactions.h"

namespace morvane {

// The sales before staff, oldest first, again after every change: refused by the server, held by
// this terminal's review of a room charge, or unpaid orders whose room charge was refused. The
// sync pill counts this very list.
extern const Provider<AsyncNotifier<std::vector<Transaction>>> failedSalesListProvider;

// The room charges the review names beside its sales (RoomChargeDao::watchChargesBeforeStaff):
// of each open review of a room charge, and the refused charge of each unpaid order it lists.
extern const Provider<AsyncNotifier<std::vector<PendingRoomCharge>>> failedSaleChargesProvider;

// One ReconcileService over its own API client and the database.
extern const Provider<ReconcileService> reconcileServiceProvider;

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_SYNC_FAILED_SALES_PROVIDERS_H_

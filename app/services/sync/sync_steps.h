// The steps of one full sync, declared in the order the run takes them. Each push and the pull
// returns the number of rows it moved; a step handles the failures of single rows itself and
// throws only what it cannot handle, which ends the run.
#ifndef MORVANE_APP_SERVICES_SYNC_SYNC_STEPS_H_
#define MORVANE_APP_SERVICES_SYNC_SYNC_STEPS_H_

#include "app/core/task.h"

namespace morvane {

class SyncSteps {
 public:
  virtual ~SyncSteps() = default;

  virtual Task<int> pushTransactions() = 0;
  virtual Task<int> pushVoids() = 0;
  virtual Task<int> pushWasteRecords() = 0;
  virtual Task<int> pushRoomCharges() = 0;
  virtual Task<int> pushWalkInReservations() = 0;
  virtual Task<int> pushHousekeepingUpdates() = 0;
  virtual Task<int> pushMaintenanceWorkOrders() = 0;
  virtual Task<int> pushRoomServiceOrders() = 0;
  virtual Task<int> pushPendingAppointments() = 0;
  virtual Task<int> pushServiceNotes() = 0;
  virtual Task<int> pushCatalogOps() = 0;
  virtual Task<int> attachStagedImages() = 0;
  virtual Task<int> pushStockOps() = 0;
  virtual Task<int> pullMasterData() = 0;
  virtual Task<int> refreshIngredientStock() = 0;
  virtual Task<void> deviceHeartbeat() = 0;
};

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_SYNC_SYNC_STEPS_H_

// The push of hotel and service-desk records.
#include "app/services/sync_service.h"

namespace morvane {

// Each of these seven pushes completes with 0 rows moved: nothing is read, sent or thrown, so a
// run that awaits them goes on to its next step.
Task<int> SyncService::pushRoomCharges() { co_return 0; }
Task<int> SyncService::pushWalkInReservations() { co_return 0; }
Task<int> SyncService::pushHousekeepingUpdates() { co_return 0; }
Task<int> SyncService::pushMaintenanceWorkOrders() { co_return 0; }
Task<int> SyncService::pushRoomServiceOrders() { co_return 0; }
Task<int> SyncService::pushPendingAppointments() { co_return 0; }
Task<int> SyncService::pushServiceNotes() { co_return 0; }

}  // namespace morvane

// The push of sales and voids, and the heartbeat.
#include "app/services/sync_service.h"

namespace morvane {

Task<int> SyncService::pushTransactions() { co_return 0; }
Task<int> SyncService::pushVoids() { co_return 0; }
Task<void> SyncService::deviceHeartbeat() { co_return; }

}  // namespace morvane

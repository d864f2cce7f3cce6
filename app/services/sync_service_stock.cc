// The push of stock operations and waste records.
#include "app/services/sync_service.h"

namespace morvane {

Task<int> SyncService::pushWasteRecords() { co_return 0; }
Task<int> SyncService::pushStockOps() { co_return 0; }

}  // namespace morvane

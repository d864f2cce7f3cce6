// The push of catalog operations and staged product photos.
#include "app/services/sync_service.h"

namespace morvane {

Task<int> SyncService::pushCatalogOps() { co_return 0; }
Task<int> SyncService::attachStagedImages() { co_return 0; }

}  // namespace morvane

// The pull of master data and the ingredient stock refresh.
#include "app/services/sync_service.h"

namespace morvane {

Task<int> SyncService::pullMasterData() { co_return 0; }
Task<int> SyncService::refreshIngredientStock() { co_return 0; }

}  // namespace morvane

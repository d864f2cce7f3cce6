/*
 * Hands out the asset DAO's watched supplier list, so the wizard's choices come from the local
 * database.
 */
#include "app/providers/catalog/supplier_options_provider.h"

#include "app/database/app_database.h"
#include "app/database/daos/asset_dao.h"

namespace morvane {

const Provider<WatchedQuery<std::vector<Entity>>> supplierOptionsProvider(
    "supplierOptionsProvider",
    [](Ref& ref) { return ref.watch(databaseProvider)->assetDao().watchSuppliers(); });

}  // namespace morvane

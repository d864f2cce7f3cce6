// The suppliers a product can be linked to, as the product wizard offers them.
#ifndef MORVANE_APP_PROVIDERS_CATALOG_SUPPLIER_OPTIONS_PROVIDER_H_
#define MORVANE_APP_PROVIDERS_CATALOG_SUPPLIER_OPTIONS_PROVIDER_H_

#include <vector>

#include "app/core/provider.h"
#include "app/database/relational/database.h"
#include "database/tables/entities.h"

namespace morvane {

// Every supplier by name, watched over the database of databaseProvider.
extern const Provider<WatchedQuery<std::vector<Entity>>> supplierOptionsProvider;

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_CATALOG_SUPPLIER_OPTIONS_PROVIDER_H_

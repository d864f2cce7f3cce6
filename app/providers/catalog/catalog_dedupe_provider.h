// The duplicate checks of the product wizard.
#ifndef MORVANE_APP_PROVIDERS_CATALOG_CATALOG_DEDUPE_PROVIDER_H_
#define MORVANE_APP_PROVIDERS_CATALOG_CATALOG_DEDUPE_PROVIDER_H_

#include "app/core/provider.h"
#include "app/services/catalog/catalog_dedupe_service.h"

namespace morvane {

// Over the database of databaseProvider and a client of its own; online is asked of
// isOnlineProvider at each check.
extern const Provider<CatalogDedupeService> catalogDedupeServiceProvider;

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_CATALOG_CATALOG_DEDUPE_PROVIDER_H_

/*
 * Builds the dedupe service, which is rebuilt when the watched database changes but not when
 * connectivity does.
 */
#include "app/providers/catalog/catalog_dedupe_provider.h"

#include "app/database/app_database.h"
#include "app/providers/platform/connectivity_providers.h"

namespace morvane {

const Provider<CatalogDedupeService> catalogDedupeServiceProvider(
    "catalogDedupeServiceProvider", [](Ref& ref) {
      // The lambda shares ownership of this notifier, so its current state can be asked later.
      auto online = ref.read(isOnlineProvider);
      return std::make_shared<CatalogDedupeService>(ref.watch(databaseProvider),
                                                    CatalogApiService(ApiClient()),
                                                    [online] { return online->state(); });
    });

}  // namespace morvane

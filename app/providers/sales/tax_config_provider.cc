#include "app/providers/sales/tax_config_provider.h"

#include <memory>

#include "app/database/app_database.h"
#include "app/database/daos/sync_dao.h"

namespace morvane {

const Provider<AsyncNotifier<TaxConfig>> taxConfigProvider(
    "taxConfigProvider", [](Ref& ref) {
      std::shared_ptr<AppDatabase> db = ref.watch(databaseProvider);
      return std::make_shared<AsyncNotifier<TaxConfig>>([db]() -> Task<TaxConfig> {
        co_return TaxConfig::fromSettings(co_await db->syncDao().getAllBusinessSettings());
      });
    });

}  // namespace morvane

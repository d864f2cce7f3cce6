#include "app/providers/sales/tax_config_provider.h"

#include <memory>

#include "app/database/app_database.h"
#include "app/database/daos/sync_dao.h"

namespace morvane {
namespace {

// Its own coroutine, the database by value: the loader lambda may be gone before the read ends.
Task<TaxConfig> taxConfigOf(std::shared_ptr<AppDatabase> db) {
  auto settings = co_await db->syncDao().getAllBusinessSettings();
  co_return TaxConfig::fromSettings(settings);
}

}  // namespace

const Provider<AsyncNotifier<TaxConfig>> taxConfigProvider(
    "taxConfigProvider", [](Ref& ref) {
      std::shared_ptr<AppDatabase> db = ref.watch(databaseProvider);
      return std::make_shared<AsyncNotifier<TaxConfig>>([db] { return taxConfigOf(db); });
    });

}  // namespace morvane

/*
 * Reloads the matching entities whenever the query state changes: each load takes the query as it
 * stands then and hands it to search, which asks the asset DAO.
 */
#include "app/providers/sales/customer_search_providers.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "app/database/app_database.h"
#include "app/database/daos/asset_dao.h"

namespace morvane {
namespace {

Task<std::vector<Entity>> search(std::shared_ptr<AppDatabase> db, std::string query) {
  if (query.empty()) co_return std::vector<Entity>{};
  // tolower takes unsigned char values, so a negative char must not reach it unconverted; "ANNA"
  // is searched as "anna".
  std::transform(query.begin(), query.end(), query.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  co_return co_await db->assetDao().searchEntities(std::move(query));
}

}  // namespace

// The base is initialised before query_, so the weak pointer is taken while query still holds its
// object; if that object is gone when a load runs, the empty text yields no rows.
CustomerSearchResults::CustomerSearchResults(std::shared_ptr<CustomerSearchQuery> query,
                                             std::shared_ptr<AppDatabase> db)
    : AsyncNotifier<std::vector<Entity>>([db, weak = std::weak_ptr<CustomerSearchQuery>(query)] {
        const auto current = weak.lock();
        return search(db, current ? current->state() : std::string());
      }),
      query_(std::move(query)) {
  db->assetDao();
  queryChanges_ = query_->listen([this](const std::string&) { reload(); });
}

const Provider<CustomerSearchQuery> customerSearchQueryProvider(
    "customerSearchQueryProvider", [](Ref&) { return std::make_shared<CustomerSearchQuery>(); });

const Provider<CustomerSearchResults> customerSearchResultsProvider(
    "customerSearchResultsProvider", [](Ref& ref) {
      return std::make_shared<CustomerSearchResults>(ref.watch(customerSearchQueryProvider),
                                                     ref.watch(databaseProvider));
    });

}  // namespace morvane

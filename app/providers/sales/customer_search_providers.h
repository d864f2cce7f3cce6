// The customer search of the sale screen: the query the operator typed and the local entities
// that match it.
#ifndef MORVANE_APP_PROVIDERS_SALES_CUSTOMER_SEARCH_PROVIDERS_H_
#define MORVANE_APP_PROVIDERS_SALES_CUSTOMER_SEARCH_PROVIDERS_H_

#include <memory>
#include <string>
#include <vector>

#include "app/core/async_value.h"
#include "app/core/provider.h"
#include "app/core/state_notifier.h"
#include "database/tables/entities.h"

namespace morvane {

class AppDatabase;

// The search field's whole text; kept for the life of the app.
class CustomerSearchQuery : public StateNotifier<std::string> {
 public:
  CustomerSearchQuery() : StateNotifier<std::string>("") {}
  void set(std::string query) { setState(std::move(query)); }
};

// Follows the query: an empty one gives no rows without reading; any other is lower-cased and
// searched (at most 20 rows). Only the latest query's answer is shown.
class CustomerSearchResults : public AsyncNotifier<std::vector<Entity>> {
 public:
  CustomerSearchResults(std::shared_ptr<CustomerSearchQuery> query,
                        std::shared_ptr<AppDatabase> db);

 private:
  std::shared_ptr<CustomerSearchQuery> query_;
  Subscription queryChanges_;
};

extern const Provider<CustomerSearchQuery> customerSearchQueryProvider;
extern const Provider<CustomerSearchResults> customerSearchResultsProvider;

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_SALES_CUSTOMER_SEARCH_PROVIDERS_H_

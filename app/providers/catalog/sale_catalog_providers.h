// The catalog as the sale screen shows it: active products and categories as watched lists, and
// the business name of its header.
#ifndef MORVANE_APP_PROVIDERS_CATALOG_SALE_CATALOG_PROVIDERS_H_
#define MORVANE_APP_PROVIDERS_CATALOG_SALE_CATALOG_PROVIDERS_H_

#include <string>
#include <vector>

#include "app/core/async_value.h"
#include "app/core/provider.h"
#include "app/database/relational/database.h"
#include "database/tables/categories.h"
#include "database/tables/products.h"

namespace morvane {

// Active products by position.
extern const Provider<WatchedQuery<std::vector<Product>>> allProductsProvider;
// Active products of one category by position.
extern const ProviderFamily<WatchedQuery<std::vector<Product>>, std::string>
    productsByCategoryProvider;
// Active categories by position.
extern const Provider<WatchedQuery<std::vector<Category>>> categoriesProvider;
// The setting "business_name", else the signed-in business's name, else "Morvane"; read once.
extern const Provider<AsyncNotifier<std::string>> businessNameProvider;

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_CATALOG_SALE_CATALOG_PROVIDERS_H_

// The catalog as the sale screen shows it: active products and categories as watched lists, the
// modifiers a product is sold with, and the business name of its header.
#ifndef MORVANE_APP_PROVIDERS_CATALOG_SALE_CATALOG_PROVIDERS_H_
#define MORVANE_APP_PROVIDERS_CATALOG_SALE_CATALOG_PROVIDERS_H_

#include <string>
#include <vector>

#include "app/core/async_value.h"
#include "app/core/provider.h"
#include "app/core/task.h"
#include "app/database/relational/database.h"
#include "database/tables/categories.h"
#include "database/tables/modifier_groups.h"
#include "database/tables/modifiers.h"
#include "database/tables/products.h"

namespace morvane {

class AppDatabase;

// One modifier group of a product with its active modifiers, for the modifier panel.
struct ModifierGroupWithModifiers {
  ModifierGroup group;
  std::vector<Modifier> modifiers;
};

// The active groups the product's custom data names ("modifier_group_ids"), in the database's
// order, each with its active modifiers; empty when it names none.
Task<std::vector<ModifierGroupWithModifiers>> modifierGroupsOf(AppDatabase& db,
                                                               std::string productId);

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

// The recipe index and the stock figures the sale screen and the waste entry follow live: the
// watched ingredient, recipe and movement lists, the effective stock, the index, every product's
// availability after the current order's own demand, the waste still to be sent, and the two
// business rules of recipe consumption.
#ifndef MORVANE_APP_PROVIDERS_STOCK_MATERIAL_PROVIDERS_H_
#define MORVANE_APP_PROVIDERS_STOCK_MATERIAL_PROVIDERS_H_

#include <memory>
#include <utility>
#include <vector>

#include "app/core/async_value.h"
#include "app/core/provider.h"
#include "app/core/state_notifier.h"
#include "app/database/relational/database.h"
#include "app/services/sales/material_index.h"
#include "app/services/sales/material_service.h"
#include "database/tables/ingredients.h"
#include "database/tables/recipe_items.h"
#include "database/tables/recipes.h"
#include "database/tables/stock_deltas.h"

namespace morvane {

// A value derived from other notifiers, recomputed whenever one of them publishes. It keeps the
// subscriptions that feed it.
template <typename T>
class DerivedValue : public StateNotifier<T> {
 public:
  explicit DerivedValue(T initial) : StateNotifier<T>(std::move(initial)) {}
  void publish(T value) { this->setState(std::move(value)); }
  void keep(Subscription subscription) { subscriptions_.push_back(std::move(subscription)); }

 private:
  std::vector<Subscription> subscriptions_;
};

extern const Provider<MaterialService> materialServiceProvider;
extern const Provider<WatchedQuery<std::vector<Ingredient>>> ingredientsStreamProvider;
extern const Provider<WatchedQuery<std::vector<Recipe>>> recipesStreamProvider;
extern const Provider<WatchedQuery<std::vector<RecipeItem>>> recipeItemsStreamProvider;
extern const Provider<WatchedQuery<std::vector<StockDelta>>> stockDeltasStreamProvider;
// Waste movements still "pending" (not "failed", not synced).
extern const Provider<DerivedValue<int>> pendingWasteCountProvider;
// Ingredient id to on-hand amount with the unsettled movements applied; empty until the
// ingredients arrive.
extern const Provider<DerivedValue<IngredientAmounts>> effectiveStockProvider;
// Empty until all three lists have arrived; rebuilt on a change of any of them, never on a cart
// change.
extern const Provider<DerivedValue<MaterialIndex>> materialIndexProvider;
// Every product with a recipe, after the cart's own demand; empty while the index is.
extern const Provider<DerivedValue<AvailabilityMap>> availabilityProvider;
// Read once; a re-activation invalidates them by name.
extern const Provider<AsyncNotifier<bool>> recipeConsumptionEnabledProvider;
extern const Provider<AsyncNotifier<InsufficientStockBehavior>> insufficientStockBehaviorProvider;

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_STOCK_MATERIAL_PROVIDERS_H_

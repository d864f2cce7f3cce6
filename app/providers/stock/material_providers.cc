/*
 * Derives stock and availability from live database queries. Ingredients and stock deltas give the
 * effective stock; ingredients, recipes and recipe items give the material index; index, stock and
 * cart together give the availability. These derived values listen to their inputs, recompute from
 * the inputs' current states on a change and publish a whole new result, so it does not matter
 * which input arrives first. Two further providers ask the material service for its settings.
 */
#include "app/providers/stock/material_providers.h"

#include <algorithm>
#include <string>

#include "app/database/app_database.h"
#include "app/database/daos/material_dao.h"
#include "app/providers/sales/cart_provider.h"

namespace morvane {
namespace {

// Empty as long as the query has no value, so check it before dereferencing. The result refers
// into the query's state and is meant for use on the spot.
template <typename T>
const std::optional<T>& latest(const std::shared_ptr<WatchedQuery<T>>& query) {
  return query->state().value;
}

// Asks the service and holds it (and the database it keeps) until the answer is in: a notifier
// that is disposed lets go of the service while the database thread still works on the question.
template <typename T>
Task<T> askService(std::shared_ptr<MaterialService> service,
                   Task<T> (MaterialService::*question)()) {
  // The service is dereferenced first because shared_ptr has no `->*` operator.
  auto asking = ((*service).*question)();
  T answer = co_await std::move(asking);
  co_return answer;
}

}  // namespace

const Provider<MaterialService> materialServiceProvider("materialServiceProvider", [](Ref& ref) {
  // The service refers to the database, so the database stays alive as long as the service.
  struct Held {
    explicit Held(std::shared_ptr<AppDatabase> db) : database(std::move(db)), service(*database) {}
    // The order of these two members matters: the service is built from the database pointer above
    // it and is destroyed before that pointer lets go.
    std::shared_ptr<AppDatabase> database;
    MaterialService service;
  };
  auto held = std::make_shared<Held>(ref.watch(databaseProvider));
  // An aliasing pointer: it points at the service but shares ownership of the whole Held, so
  // whoever keeps the service keeps the database too.
  return std::shared_ptr<MaterialService>(held, &held->service);
});

const Provider<WatchedQuery<std::vector<Ingredient>>> ingredientsStreamProvider(
    "ingredientsStreamProvider",
    [](Ref& ref) { return ref.watch(databaseProvider)->materialDao().watchIngredients(); });
const Provider<WatchedQuery<std::vector<Recipe>>> recipesStreamProvider(
    "recipesStreamProvider",
    [](Ref& ref) { return ref.watch(databaseProvider)->materialDao().watchRecipes(); });
const Provider<WatchedQuery<std::vector<RecipeItem>>> recipeItemsStreamProvider(
    "recipeItemsStreamProvider",
    [](Ref& ref) { return ref.watch(databaseProvider)->materialDao().watchRecipeItems(); });
const Provider<WatchedQuery<std::vector<StockDelta>>> stockDeltasStreamProvider(
    "stockDeltasStreamProvider",
    [](Ref& ref) { return ref.watch(databaseProvider)->materialDao().watchStockDeltas(); });

const Provider<DerivedValue<int>> pendingWasteCountProvider(
    "pendingWasteCountProvider", [](Ref& ref) {
      auto deltas = ref.watch(stockDeltasStreamProvider);
      auto count = std::make_shared<DerivedValue<int>>(0);
      // The callback holds a raw pointer on purpose. With a shared one the listener would keep the
      // count alive, and the count in turn keeps the subscription, so neither would be released.
      auto recount = [raw = count.get()](const AsyncValue<std::vector<StockDelta>>& state) {
        // Without a value the last published count stands, which is 0 at the start.
        if (!state.value) return;
        raw->publish(static_cast<int>(
            std::count_if(state.value->begin(), state.value->end(), [](const StockDelta& d) {
              // Both conditions must hold: of one pending waste, one waste already synced and one
              // pending movement of another type, only the first counts, giving 1.
              return d.movementType == "waste" && d.syncStatus == "pending";
            })));
      };
      count->keep(deltas->listen(recount, true));
      return count;
    });

const Provider<DerivedValue<IngredientAmounts>> effectiveStockProvider(
    "effectiveStockProvider", [](Ref& ref) {
      auto ingredients = ref.watch(ingredientsStreamProvider);
      auto deltas = ref.watch(stockDeltasStreamProvider);
      auto stock = std::make_shared<DerivedValue<IngredientAmounts>>(IngredientAmounts{});
      // The inputs are captured as shared pointers, because each run reads both of them whichever
      // one changed; the output is raw for the same reason as in the waste count.
      auto recompute = [raw = stock.get(), ingredients, deltas] {
        // Ingredients are required and deltas are not: until the deltas are in, the stock is
        // worked out as if there were no movements.
        if (!latest(ingredients)) return raw->publish({});
        const auto onHand = MaterialService::effectiveOnHandFrom(
            *latest(ingredients), latest(deltas).value_or(std::vector<StockDelta>{}));
        raw->publish(IngredientAmounts(onHand.begin(), onHand.end()));
      };
      stock->keep(ingredients->listen([recompute](const auto&) { recompute(); }));
      stock->keep(deltas->listen([recompute](const auto&) { recompute(); }));
      // The listeners cover later changes; this call fills in the first result from what the
      // inputs already hold.
      recompute();
      return stock;
    });

const Provider<DerivedValue<MaterialIndex>> materialIndexProvider(
    "materialIndexProvider", [](Ref& ref) {
      auto ingredients = ref.watch(ingredientsStreamProvider);
      auto recipes = ref.watch(recipesStreamProvider);
      auto items = ref.watch(recipeItemsStreamProvider);
      auto index = std::make_shared<DerivedValue<MaterialIndex>>(MaterialIndex{});
      auto rebuild = [raw = index.get(), ingredients, recipes, items] {
        // An index needs all three lists. If one of them has no value, an empty index replaces
        // whatever was published before, rather than one built from part of the data.
        if (!latest(ingredients) || !latest(recipes) || !latest(items)) {
          return raw->publish(MaterialIndex{});
        }
        raw->publish(MaterialIndex::build(*latest(ingredients), *latest(items), *latest(recipes)));
      };
      index->keep(ingredients->listen([rebuild](const auto&) { rebuild(); }));
      index->keep(recipes->listen([rebuild](const auto&) { rebuild(); }));
      index->keep(items->listen([rebuild](const auto&) { rebuild(); }));
      rebuild();
      return index;
    });

const Provider<DerivedValue<AvailabilityMap>> availabilityProvider(
    "availabilityProvider", [](Ref& ref) {
      auto index = ref.watch(materialIndexProvider);
      auto cart = ref.watch(cartProvider);
      auto stock = ref.watch(effectiveStockProvider);
      auto availability = std::make_shared<DerivedValue<AvailabilityMap>>(AvailabilityMap{});
      auto recompute = [raw = availability.get(), index, cart, stock] {
        const MaterialIndex& current = index->state();
        // Without recipes the cart is irrelevant: nothing to recompute on its changes.
        if (current.isEmpty()) return raw->publish({});
        std::vector<ConsumptionLine> lines;
        lines.reserve(cart->state().items.size());
        for (const CartItem& item : cart->state().items) {
          lines.push_back(MaterialService::consumptionLineFromCartItem(item));
        }
        // The demand of the whole cart is worked out once and passed in beside the stock, so the
        // availability takes into account what the cart already uses.
        const IngredientDemand demand = current.demandFor(lines);
        raw->publish(current.availability(stock->state(),
                                          IngredientAmounts(demand.begin(), demand.end())));
      };
      availability->keep(index->listen([recompute](const auto&) { recompute(); }));
      // With an empty index a cart change publishes nothing at all. The index listener above has
      // already published the empty map in that case, so nothing stale remains.
      availability->keep(cart->listen([recompute, index](const auto&) {
        if (!index->state().isEmpty()) recompute();
      }));
      availability->keep(stock->listen([recompute](const auto&) { recompute(); }));
      recompute();
      return availability;
    });

const Provider<AsyncNotifier<bool>> recipeConsumptionEnabledProvider(
    "recipeConsumptionEnabledProvider", [](Ref& ref) {
      // Watched, so that a new service brings a new notifier, which asks for the setting again.
      auto service = ref.watch(materialServiceProvider);
      return std::make_shared<AsyncNotifier<bool>>(
          [service] { return askService(service, &MaterialService::isEnabled); });
    });

const Provider<AsyncNotifier<InsufficientStockBehavior>> insufficientStockBehaviorProvider(
    "insufficientStockBehaviorProvider", [](Ref& ref) {
      auto service = ref.watch(materialServiceProvider);
      // The answer type is deduced from the member pointer, so the same helper serves this setting
      // and the boolean one.
      return std::make_shared<AsyncNotifier<InsufficientStockBehavior>>(
          [service] { return askService(service, &MaterialService::insufficientStockBehavior); });
    });

}  // namespace morvane

/*
 * Supplies the sale screen with catalog data from the local database. The product and category
 * lists are watched queries handed out by the product DAO, while the business name is loaded by a
 * coroutine that tries the stored setting before the sign-in. Modifiers are fetched on request,
 * per product, by a plain task outside the providers.
 */
#include "app/providers/catalog/sale_catalog_providers.h"

#include <memory>
#include <optional>
#include <utility>

#include "app/database/app_database.h"
#include "app/database/daos/product_dao.h"
#include "app/database/daos/sync_dao.h"
#include "app/providers/auth/auth_provider.h"

namespace morvane {

const Provider<WatchedQuery<std::vector<Product>>> allProductsProvider(
    "allProductsProvider",
    [](Ref& ref) { return ref.watch(databaseProvider)->productDao().watchProducts(); });

const ProviderFamily<WatchedQuery<std::vector<Product>>, std::string> productsByCategoryProvider(
    "productsByCategoryProvider", [](Ref& ref, const std::string& categoryId) {
      return ref.watch(databaseProvider)->productDao().watchProductsByCategory(categoryId);
    });

const Provider<WatchedQuery<std::vector<Category>>> categoriesProvider(
    "categoriesProvider",
    [](Ref& ref) { return ref.watch(databaseProvider)->productDao().watchCategories(); });

namespace {

// A coroutine of its own, with its inputs by value: a capturing lambda's captures would be read
// from the loader after the notifier that holds it is gone.
Task<std::string> businessNameOf(std::shared_ptr<AppDatabase> db,
                                 std::optional<std::string> signedIn) {
  const auto name = co_await db->syncDao().getBusinessSetting("business_name");
  // A stored setting wins by being present; the sign-in's name is not consulted then.
  if (name) co_return *name;
  co_return signedIn.value_or("Morvane");
}

}  // namespace

const Provider<AsyncNotifier<std::string>> businessNameProvider(
    "businessNameProvider", [](Ref& ref) {
      std::shared_ptr<AppDatabase> db = ref.watch(databaseProvider);
      // Taken when the provider is built, so the loader works with this name even if the sign-in
      // state changes before it runs.
      std::optional<std::string> signedIn = ref.read(authProvider)->state().businessName;
      return std::make_shared<AsyncNotifier<std::string>>(
          [db, signedIn] { return businessNameOf(db, signedIn); });
    });

// `db` is held by reference across every co_await, so the caller must keep the database alive
// until the task has finished.
Task<std::vector<ModifierGroupWithModifiers>> modifierGroupsOf(AppDatabase& db,
                                                               std::string productId) {
  const std::vector<ModifierGroup> groups =
      co_await db.productDao().getModifierGroupsForProduct(std::move(productId));
  std::vector<ModifierGroupWithModifiers> withModifiers;
  withModifiers.reserve(groups.size());
  for (const ModifierGroup& group : groups) {
    // The groups are read one after another, which keeps their order; a group without modifiers
    // stays in the result with an empty list.
    std::vector<Modifier> modifiers = co_await db.productDao().getModifiersForGroup(group.id);
    withModifiers.push_back(ModifierGroupWithModifiers{group, std::move(modifiers)});
  }
  co_return withModifiers;
}

}  // namespace morvane

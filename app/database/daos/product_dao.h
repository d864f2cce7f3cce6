// The catalog the terminal holds: products, categories, modifier groups and modifiers, as the sale
// screen, the scanners and the catalog management read them.
#ifndef MORVANE_APP_DATABASE_DAOS_PRODUCT_DAO_H_
#define MORVANE_APP_DATABASE_DAOS_PRODUCT_DAO_H_

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/task.h"
#include "app/database/relational/database.h"
#include "database/tables/categories.h"
#include "database/tables/modifier_groups.h"
#include "database/tables/modifiers.h"
#include "database/tables/products.h"

namespace morvane {

class AppDatabase;

class ProductDao {
 public:
  template <typename T>
  using Watched = std::shared_ptr<WatchedQuery<std::vector<T>>>;

  explicit ProductDao(AppDatabase& db) : db_(db) {}

  // The product with exactly that barcode, active or not; one of them when several share it.
  Task<std::optional<Product>> getByBarcode(std::string barcode);
  Task<std::optional<Product>> getProduct(std::string id);
  // Every product, inactive ones included, by position.
  Task<std::vector<Product>> getAllProducts();

  // Active categories, by position.
  Watched<Category> watchCategories();
  // Active products, by position.
  Watched<Product> watchProducts();
  // Every product, inactive ones included, by position.
  Watched<Product> watchAllProducts();
  // Active products of one category, by position.
  Watched<Product> watchProductsByCategory(std::string categoryId);

  // The active groups named by the product's custom data ("modifier_group_ids"), in the
  // database's order; empty when the product is missing or its custom data does not name them.
  Task<std::vector<ModifierGroup>> getModifierGroupsForProduct(std::string productId);
  std::vector<ModifierGroup> getModifierGroupsForProduct(Connection& c,
                                                         const std::string& productId) const;
  // The active modifiers of one group.
  Task<std::vector<Modifier>> getModifiersForGroup(std::string groupId);

 private:
  AppDatabase& db_;
};

}  // namespace morvane

#endif  // MORVANE_APP_DATABASE_DAOS_PRODUCT_DAO_H_

/*
 * Answers whether a product being entered clashes with an existing one, without changing any data.
 * The barcode check asks the local catalog and then, if need be, the server; the SKU and name
 * check loads all local products once and searches them in memory. Both take the id of the product
 * being edited, so that it does not clash with itself.
 */
#include "app/services/catalog/catalog_dedupe_service.h"

#include <utility>
#include <vector>

#include "app/database/app_database.h"
#include "app/database/daos/product_dao.h"
#include "app/utils/text.h"

namespace morvane {

CatalogDedupeService::CatalogDedupeService(std::shared_ptr<AppDatabase> database,
                                           CatalogApiService api, std::function<bool()> isOnline)
    : database_(std::move(database)), api_(std::move(api)), isOnline_(std::move(isOnline)) {}

Task<DuplicateResult> CatalogDedupeService::resolveBarcode(
    std::string barcode, std::optional<std::string> editingProductId) {
  auto byBarcode = database_->productDao().getByBarcode(barcode);
  std::optional<Product> local = co_await std::move(byBarcode);
  if (local) {
    // The product's own row settles the question, so the server is not asked.
    if (editingProductId && local->id == *editingProductId) co_return NoDuplicate{};
    co_return LocalDuplicate{std::move(*local)};
  }
  if (!isOnline_()) co_return NoDuplicate{};
  ApiResponse response;
  try {
    response = co_await api_.lookupProduct(barcode);
  } catch (const std::exception&) {
    // The check only warns; a lookup that cannot be made must not stop the operator.
    co_return NoDuplicate{};
  }
  if (!response.isSuccess() || !response.data.is_object()) co_return NoDuplicate{};
  auto product = response.data.find("product");
  if (product == response.data.end() || !product->is_object()) co_return NoDuplicate{};
  auto id = product->find("id");
  // A server product whose id is missing or not a text cannot be recognised as the edited one and
  // is reported as a duplicate.
  if (editingProductId && id != product->end() && id->is_string() &&
      id->get<std::string>() == *editingProductId) {
    co_return NoDuplicate{};
  }
  co_return ServerDuplicate{*product};
}

Task<std::optional<SoftCollision>> CatalogDedupeService::checkSoftCollision(
    std::optional<std::string> categoryId, std::optional<std::string> editingProductId,
    std::string name, std::optional<std::string> sku) {
  const std::optional<std::string> wantedSku =
      sku ? std::optional<std::string>(trimmedText(*sku)) : std::nullopt;
  const std::string wantedName = lowerCased(trimmed(name));
  auto everyProduct = database_->productDao().getAllProducts();
  const std::vector<Product> products = co_await std::move(everyProduct);
  // When a new product is entered there is no id to leave out, so every row counts as another
  // product.
  auto other = [&](const Product& p) { return !editingProductId || p.id != *editingProductId; };
  // A blank SKU is skipped; otherwise it would collide with products whose stored SKU is empty.
  if (wantedSku && !wantedSku->empty()) {
    for (const Product& p : products) {
      if (other(p) && p.sku == *wantedSku) co_return SkuCollision{p};
    }
  }
  // A second pass, so a SKU collision late in the list still wins over a name collision early in
  // it.
  for (const Product& p : products) {
    // " Latte " collides with "LATTE" in the same category but not in another one.
    if (other(p) && p.categoryId == categoryId && lowerCased(trimmed(p.name)) == wantedName) {
      co_return NameCollision{p};
    }
  }
  co_return std::nullopt;
}

}  // namespace morvane

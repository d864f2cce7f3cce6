// The duplicate checks of the product wizard: whether a barcode already belongs to another
// product, here or on the server, and whether a SKU or a name collides with another product.
#ifndef MORVANE_APP_SERVICES_CATALOG_CATALOG_DEDUPE_SERVICE_H_
#define MORVANE_APP_SERVICES_CATALOG_CATALOG_DEDUPE_SERVICE_H_

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>

#include "app/core/task.h"
#include "app/services/catalog/catalog_api_service.h"
#include "database/tables/products.h"

namespace morvane {

class AppDatabase;

struct NoDuplicate {};
struct LocalDuplicate {
  Product product;
};
struct ServerDuplicate {
  nlohmann::json product;  // the server's product object
};
using DuplicateResult = std::variant<NoDuplicate, LocalDuplicate, ServerDuplicate>;

struct SkuCollision {
  Product product;
};
struct NameCollision {
  Product product;
};
using SoftCollision = std::variant<SkuCollision, NameCollision>;

class CatalogDedupeService {
 public:
  CatalogDedupeService(std::shared_ptr<AppDatabase> database, CatalogApiService api,
                       std::function<bool()> isOnline);

  // `barcode` comes trimmed. The local catalog first (archived products too); the product being
  // edited is no duplicate of itself, and then the server is not asked. Without a local row and
  // online, the server's lookup; any trouble with it counts as no duplicate. A failing local
  // read propagates.
  Task<DuplicateResult> resolveBarcode(std::string barcode,
                                       std::optional<std::string> editingProductId);

  // The SKU (trimmed) against every other product's stored SKU, exactly; then, only when no SKU
  // collides, the name (trimmed, any case) within the same category (no category matches no
  // category). Database errors propagate.
  Task<std::optional<SoftCollision>> checkSoftCollision(std::optional<std::string> categoryId,
                                                        std::optional<std::string> editingProductId,
                                                        std::string name,
                                                        std::optional<std::string> sku);

 private:
  std::shared_ptr<AppDatabase> database_;
  CatalogApiService api_;
  std::function<bool()> isOnline_;
};

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_CATALOG_CATALOG_DEDUPE_SERVICE_H_

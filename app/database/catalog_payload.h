// Builds product and category change records from a catalog payload (the JSON object a catalog
// operation carries, or the row the server renders in answer to one), laid over the stored row
// when there is one. Numbers and flags never fail: what cannot be read falls back to the stored
// row or a fixed default. `data_version` and `local_image_path` are always left absent, so an
// upsert keeps the stored values unless the caller sets them.
#ifndef MORVANE_APP_DATABASE_CATALOG_PAYLOAD_H_
#define MORVANE_APP_DATABASE_CATALOG_PAYLOAD_H_

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "database/tables/categories.h"
#include "database/tables/products.h"

namespace morvane {

class CatalogPayload {
 public:
  // Throws std::invalid_argument when a text key holds neither a text nor null.
  static ProductsCompanion productCompanionFromPayload(std::string id,
                                                       const nlohmann::ordered_json& payload,
                                                       const std::optional<Product>& base = {});
  static CategoriesCompanion categoryCompanionFromPayload(std::string id,
                                                          const nlohmann::ordered_json& payload,
                                                          const std::optional<Category>& base = {});

 private:
  static std::optional<double> asDouble(const nlohmann::ordered_json& value);
  static std::int64_t asInt(const nlohmann::ordered_json& value);
  static bool asBool(const nlohmann::ordered_json& value);
  static std::string mergedCustomData(const nlohmann::ordered_json& payload,
                                      const std::optional<Product>& base);
};

}  // namespace morvane

#endif  // MORVANE_APP_DATABASE_CATALOG_PAYLOAD_H_

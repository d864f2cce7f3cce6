// The server's product and category objects turned into catalog payloads (renders), from which
// CatalogPayload rebuilds the local rows.
#ifndef MORVANE_APP_SERVICES_CATALOG_CATALOG_RENDERS_H_
#define MORVANE_APP_SERVICES_CATALOG_CATALOG_RENDERS_H_

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

namespace morvane {

// Copies the product keys (null when missing), folds "modifier_groups" and "is_trackable" into
// "custom_data", and takes "category_id" from a nested "category" object only.
nlohmann::ordered_json normalizeProductRender(const nlohmann::json& server);
nlohmann::ordered_json normalizeCategoryRender(const nlohmann::json& server);

// The server's copy of a product kept with a conflict, as a render that holds only the keys the
// server sent (a missing key keeps the local value). The category is read from the nested
// "category" object the server sends, else from a flat "category_id"; a null one clears it.
nlohmann::ordered_json conflictProductRender(const nlohmann::ordered_json& server);

// The object's "data_version" when it is an integer or a text that reads as one, from 0 and no
// more than a server issues (isBoundedDataVersion); nothing otherwise.
std::optional<std::int64_t> renderDataVersion(const nlohmann::ordered_json& object);

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_CATALOG_CATALOG_RENDERS_H_

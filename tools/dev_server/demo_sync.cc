/*
 * Loads the demo's lists into a sync backend and converts products between a nested category and a
 * plain category_id.
 */
#include "tools/dev_server/demo_sync.h"

#include "tools/dev_server/sync_backend.h"

namespace morvane::dev {

nlohmann::json pulledProduct(nlohmann::json product) {
  // The pull carries the category as a plain id, where the first-load list nests it.
  if (product.contains("category") && product["category"].is_object()) {
    // An object without an id leaves category_id null. A category that is no object sets nothing
    // here and is still erased below.
    product["category_id"] = product["category"].value("id", nlohmann::json());
  }
  product.erase("category");
  return product;
}

nlohmann::json listedProduct(nlohmann::json product) {
  if (const auto id = product.find("category_id"); id != product.end()) {
    // A category_id of "c1" becomes {"category": {"id": "c1"}} and a null one a null category; a
    // product without the field passes through unchanged.
    product["category"] = id->is_null() ? nlohmann::json() : nlohmann::json{{"id", *id}};
    product.erase("category_id");
  }
  return product;
}

std::shared_ptr<SyncBackend> installDemoSync(DevServer& server, const nlohmann::json& categories,
                                             const nlohmann::json& products,
                                             const nlohmann::json& others) {
  auto backend = SyncBackend::install(server);
  for (const auto& category : categories) backend->putRecord("categories", category);
  for (const auto& product : products) backend->putRecord("products", pulledProduct(product));
  for (const auto& [table, records] : others.items()) {
    for (const auto& record : records) backend->putRecord(table, record);
  }
  return backend;
}

}  // namespace morvane::dev

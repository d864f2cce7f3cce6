/*
 * Reads the catalog tables, either once through a Task or repeatedly through a watched query, with
 * the product and category lists sorted by position. Modifiers are reached in steps: a product's
 * custom data names group ids, those ids select the active groups, and a group's id then selects
 * its active modifiers. Nothing here writes to the database.
 */
#include "app/database/daos/product_dao.h"

#include <nlohmann/json.hpp>

#include "app/database/app_database.h"
#include "app/utils/bounded_json.h"

namespace morvane {

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kByPosition = "\"position\"";

// The group ids of a product's custom data; empty when the text is not an object whose
// "modifier_group_ids" is a list of texts.
std::vector<std::string> modifierGroupIds(const std::string& customData) {
  // A text that fails to parse arrives as a discarded value, so malformed custom data ends as an
  // empty list instead of an exception.
  const Json custom = parseBoundedOrderedJson(customData);
  if (custom.is_discarded() || !custom.is_object()) return {};
  auto ids = custom.find("modifier_group_ids");
  if (ids == custom.end() || ids->is_null()) return {};
  if (!ids->is_array()) return {};
  std::vector<std::string> out;
  for (const Json& id : *ids) {
    // One entry that is not text rejects the whole list: ["g1", 7] gives no groups at all, not
    // just g1.
    if (!id.is_string()) return {};
    out.push_back(id.get<std::string>());
  }
  return out;
}

}  // namespace

Task<std::optional<Product>> ProductDao::getByBarcode(std::string barcode) {
  return db_.run([this, barcode = std::move(barcode)](Connection& c) {
    // No active test and no order, so an inactive product can be the one returned for a shared
    // barcode.
    return c.selectFirstRow(db_.products(), "\"barcode\" = ?", {barcode});
  });
}

Task<std::optional<Product>> ProductDao::getProduct(std::string id) {
  return db_.run([this, id = std::move(id)](Connection& c) {
    return c.selectFirstRow(db_.products(), "\"id\" = ?", {id});
  });
}

Task<std::vector<Product>> ProductDao::getAllProducts() {
  return db_.run(
      [this](Connection& c) { return c.selectRows(db_.products(), {}, {}, kByPosition); });
}

ProductDao::Watched<Category> ProductDao::watchCategories() {
  return db_.watch<std::vector<Category>>([this](Connection& c) {
    return c.selectRows(db_.categories(), "\"is_active\" = 1", {}, kByPosition);
  });
}

ProductDao::Watched<Product> ProductDao::watchProducts() {
  return db_.watch<std::vector<Product>>([this](Connection& c) {
    return c.selectRows(db_.products(), "\"is_active\" = 1", {}, kByPosition);
  });
}

ProductDao::Watched<Product> ProductDao::watchAllProducts() {
  return db_.watch<std::vector<Product>>(
      [this](Connection& c) { return c.selectRows(db_.products(), {}, {}, kByPosition); });
}

ProductDao::Watched<Product> ProductDao::watchProductsByCategory(std::string categoryId) {
  // The category is fixed when the watch is created; showing another one takes a new watch.
  return db_.watch<std::vector<Product>>([this, categoryId = std::move(categoryId)](Connection& c) {
    return c.selectRows(db_.products(), "\"is_active\" = 1 AND \"category_id\" = ?", {categoryId},
                        kByPosition);
  });
}

Task<std::vector<ModifierGroup>> ProductDao::getModifierGroupsForProduct(std::string productId) {
  return db_.run([this, productId = std::move(productId)](Connection& c) {
    return getModifierGroupsForProduct(c, productId);
  });
}

std::vector<ModifierGroup> ProductDao::getModifierGroupsForProduct(
    Connection& c, const std::string& productId) const {
  // The product's own active flag is not tested, so an inactive product still gives its groups.
  const std::optional<Product> product =
      c.selectFirstRow(db_.products(), "\"id\" = ?", {productId});
  if (!product) return {};
  const std::vector<std::string> ids = modifierGroupIds(product->customData);
  // From here on the list has at least one id. An id without an active group is silently left out,
  // and an id listed twice gives its group once, because IN only tests membership.
  if (ids.empty()) return {};
  // The ids travel as one bound JSON list, whatever their number.
  return c.selectRows(db_.modifierGroups(),
                      "\"is_active\" = 1 AND \"id\" IN (SELECT \"value\" FROM json_each(?))",
                      {Json(ids).dump()});
}

Task<std::vector<Modifier>> ProductDao::getModifiersForGroup(std::string groupId) {
  return db_.run([this, groupId = std::move(groupId)](Connection& c) {
    return c.selectRows(db_.modifiers(), "\"modifier_group_id\" = ? AND \"is_active\" = 1",
                        {groupId});
  });
}

}  // namespace morvane

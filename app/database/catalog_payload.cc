/*
 * Builds the companion for a product or category by laying a JSON payload over the row already
 * held, if there is one. For a key the payload leaves out, the row's value stays, or a default
 * when there is no row; a key that is present goes through the text helpers or the lenient number
 * and flag readers. A product's custom data is merged key by key. No state is kept between calls.
 */
#include "app/database/catalog_payload.h"

#include <stdexcept>

#include "app/core/log.h"
#include "app/database/relational/value_text.h"
#include "app/database/stock_payload.h"
#include "app/utils/bounded_json.h"
#include "app/utils/input_bounds.h"

namespace morvane {

namespace {

using Json = nlohmann::ordered_json;

// The pointer leads into the payload and is good only while that lives unchanged. A key holding
// null gives a non-null pointer to a JSON null, which is how callers tell "set to null" from "not
// sent".
const Json* entry(const Json& payload, const char* key) {
  if (!payload.is_object()) return nullptr;
  auto it = payload.find(key);
  return it == payload.end() ? nullptr : &*it;
}

// A text key's value: a text or null; anything else is a fault of whoever built the payload.
std::optional<std::string> textValue(const Json& value, const char* key) {
  if (value.is_null()) return std::nullopt;
  // The throw passes through both companion builders, so one wrongly typed text, such as "sku":
  // 12, yields no companion at all.
  if (!value.is_string()) {
    throw std::invalid_argument(std::string("catalog payload: \"") + key + "\" is not a text");
  }
  return value.get<std::string>();
}

// "the payload's value when it is not null, else the base's, else the empty text"
std::string requiredText(const Json& payload, const char* key, const std::string* base) {
  // {"name": null} over a base named "Tea" keeps "Tea", but {"name": ""} replaces it with the
  // empty text.
  if (const Json* value = entry(payload, key)) {
    if (auto text = textValue(*value, key)) return *text;
  }
  return base != nullptr ? *base : std::string();
}

// "when the key is present its value, null included; else the base's, else null"
std::optional<std::string> optionalText(const Json& payload, const char* key,
                                        const std::optional<std::string>* base) {
  // Returns even for null, so {"barcode": null} clears a stored barcode while {} keeps it.
  if (const Json* value = entry(payload, key)) return textValue(*value, key);
  return base != nullptr ? *base : std::nullopt;
}

}  // namespace

std::optional<double> CatalogPayload::asDouble(const Json& value) { return stockNumber(value); }

// The value passes through a double, so integers beyond 2^53 may lose their last digits. What
// cannot be read or truncated becomes 0, not the base's value.
std::int64_t CatalogPayload::asInt(const Json& value) {
  const auto real = asDouble(value);
  if (!real) return 0;
  return truncateToInteger(*real).value_or(0);
}

// Texts match exactly: "TRUE" and "yes" are false. A null counts as true, so {"is_active": null}
// activates even a product whose base is inactive.
bool CatalogPayload::asBool(const Json& value) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) return value.get<double>() != 0;
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    return text == "true" || text == "1";
  }
  return true;  // null, lists and objects
}

std::string CatalogPayload::mergedCustomData(const Json& payload,
                                             const std::optional<Product>& base) {
  Json merged = Json::object();
  if (base) {
    // Stored data that is not an object is dropped, since setting a key on a list or a text would
    // throw.
    Json stored = parseBoundedOrderedJson(base->customData);
    if (stored.is_object()) merged = std::move(stored);
  }
  if (const Json* custom = entry(payload, "custom_data"); custom && custom->is_object()) {
    // Later layers win, and only at the top level: {"a":1,"b":{"x":1}} with {"b":{"y":2}} gives
    // {"a":1,"b":{"y":2}}. A null is stored as null and does not remove the key.
    for (const auto& [key, value] : custom->items()) merged[key] = value;
  }
  if (const Json* groups = entry(payload, "modifier_group_ids"); groups && groups->is_array()) {
    merged["modifier_group_ids"] = *groups;
  }
  // Copied whatever its type, null included, whereas modifier groups that are not a list leave the
  // earlier ones in place.
  if (const Json* trackable = entry(payload, "is_trackable")) {
    merged["is_trackable"] = *trackable;
  }
  return merged.dump();
}

ProductsCompanion CatalogPayload::productCompanionFromPayload(std::string id, const Json& payload,
                                                              const std::optional<Product>& base) {
  const Product* b = base ? &*base : nullptr;
  ProductsCompanion out;
  // Copied before the move below empties id, because the price log still needs it.
  const std::string productId = id;
  out.id = std::move(id);
  out.businessId = requiredText(payload, "business_id", b ? &b->businessId : nullptr);
  out.categoryId = optionalText(payload, "category_id", b ? &b->categoryId : nullptr);
  out.name = requiredText(payload, "name", b ? &b->name : nullptr);
  out.sku = optionalText(payload, "sku", b ? &b->sku : nullptr);
  out.barcode = optionalText(payload, "barcode", b ? &b->barcode : nullptr);

  std::optional<double> price;
  if (const Json* value = entry(payload, "price")) price = asDouble(*value);
  // A server's answer to a push is read here too: a price no till charges keeps the one before.
  if (price && !isBoundedAmount(*price)) {
    logf("CATALOG", "product {}: price {} left out, not an amount of 0 or more below {}", productId,
         boundsNumberText(*price), boundsNumberText(kAmountCeiling));
    price.reset();
  }
  // Absent, unreadable and out-of-range prices all end here: -1 over a base of 4.5 keeps 4.5, and
  // without a base gives 0. Only the out-of-range case is logged.
  out.price = price ? *price : (b ? b->price : 0.0);

  out.alternateName = optionalText(payload, "alternate_name", b ? &b->alternateName : nullptr);
  if (const Json* value = entry(payload, "cost_price")) {
    // Unlike the price, a cost that is present but unreadable replaces the base's with null; the
    // stock quantity below follows the same rule.
    out.costPrice = asDouble(*value);
  } else {
    out.costPrice = b ? b->costPrice : std::nullopt;
  }
  if (const Json* value = entry(payload, "stock_quantity")) {
    out.stockQuantity = asDouble(*value);
  } else {
    out.stockQuantity = b ? b->stockQuantity : std::nullopt;
  }
  out.taxClass = optionalText(payload, "tax_class", b ? &b->taxClass : nullptr);
  if (const Json* value = entry(payload, "is_active")) {
    out.isActive = asBool(*value);
  } else {
    out.isActive = b ? b->isActive : true;
  }
  out.imageUrl = optionalText(payload, "image_url", b ? &b->imageUrl : nullptr);
  // local_image_path stays absent; the payload's vertical is not read.
  out.vertical = b ? b->vertical : std::string("fnb");
  if (const Json* value = entry(payload, "position")) {
    out.position = asInt(*value);
  } else {
    out.position = b ? b->position : 0;
  }
  out.customData = mergedCustomData(payload, base);
  // data_version stays absent: the caller sets it.
  return out;
}

// Follows the product's rules for texts, position and the active flag. An empty payload without a
// base gives empty business and name texts, position 0 and an active category.
CategoriesCompanion CatalogPayload::categoryCompanionFromPayload(
    std::string id, const Json& payload, const std::optional<Category>& base) {
  const Category* b = base ? &*base : nullptr;
  CategoriesCompanion out;
  out.id = std::move(id);
  out.businessId = requiredText(payload, "business_id", b ? &b->businessId : nullptr);
  out.name = requiredText(payload, "name", b ? &b->name : nullptr);
  out.parentId = optionalText(payload, "parent_id", b ? &b->parentId : nullptr);
  out.alternateName = optionalText(payload, "alternate_name", b ? &b->alternateName : nullptr);
  if (const Json* value = entry(payload, "position")) {
    out.position = asInt(*value);
  } else {
    out.position = b ? b->position : 0;
  }
  if (const Json* value = entry(payload, "is_active")) {
    out.isActive = asBool(*value);
  } else {
    out.isActive = b ? b->isActive : true;
  }
  out.imageUrl = optionalText(payload, "image_url", b ? &b->imageUrl : nullptr);
  return out;
}

}  // namespace morvane

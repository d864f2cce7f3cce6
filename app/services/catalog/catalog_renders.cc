/*
 * Reshapes product and category JSON from the server into ordered objects with the local rows'
 * field names. The two normalize functions start from a fixed key list filled by copyKeys, while
 * conflictProductRender keeps the fields it was given and only flattens the category. Ids that the
 * local columns hold as text go through idText or a dump. renderDataVersion reads the version from
 * such an object and accepts it only within bounds. No state is shared between calls.
 */
#include "app/services/catalog/catalog_renders.h"

#include <charconv>
#include <string>

#include "app/utils/input_bounds.h"

namespace morvane {

namespace {

using OrderedJson = nlohmann::ordered_json;

// Writes every listed key: one the server left out, or a `server` that is no object, gives null,
// so absent and null look alike afterwards.
void copyKeys(const nlohmann::json& server, OrderedJson& render,
              std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    auto it = server.is_object() ? server.find(key) : server.end();
    render[key] = (server.is_object() && it != server.end()) ? OrderedJson(*it) : OrderedJson();
  }
}

// A string is returned bare because dump() would add quotes; the number 42 becomes "42".
std::string idText(const nlohmann::json& value) {
  return value.is_string() ? value.get<std::string>() : value.dump();
}

}  // namespace

// `category_id` is set only from a category object with a non-null id; otherwise the key is
// absent, not null.
OrderedJson normalizeProductRender(const nlohmann::json& server) {
  OrderedJson render = OrderedJson::object();
  copyKeys(
      server, render,
      {"id", "business_id", "name", "sku", "barcode", "price", "cost_price", "tax_class",
       "is_active", "image_url", "position", "alternate_name", "stock_quantity", "data_version"});
  const nlohmann::json object = server.is_object() ? server : nlohmann::json::object();
  OrderedJson custom = OrderedJson::object();
  if (auto it = object.find("custom_data"); it != object.end() && it->is_object()) {
    custom = OrderedJson(*it);
  }
  // Groups may be objects or bare ids: [{"id":7},"a"] gives ["7","a"], replacing any
  // `modifier_group_ids` already in `custom_data`.
  if (auto it = object.find("modifier_groups"); it != object.end() && it->is_array()) {
    OrderedJson ids = OrderedJson::array();
    for (const nlohmann::json& group : *it) {
      if (group.is_object()) {
        auto id = group.find("id");
        ids.push_back(id == group.end() ? std::string("null") : idText(*id));
      } else {
        ids.push_back(idText(group));
      }
    }
    custom["modifier_group_ids"] = std::move(ids);
  }
  if (auto it = object.find("is_trackable"); it != object.end() && !it->is_null()) {
    custom["is_trackable"] = OrderedJson(*it);
  }
  render["custom_data"] = std::move(custom);
  if (auto it = object.find("category"); it != object.end() && it->is_object()) {
    if (auto id = it->find("id"); id != it->end() && !id->is_null()) {
      // The local column holds text; a numeric server id is kept in its text form.
      render["category_id"] = idText(*id);
    }
  }
  return render;
}

// Unlike normalizeProductRender, adds no missing keys, and a null `category` yields an explicit
// null `category_id`. When present, `category` wins over a flat `category_id`.
OrderedJson conflictProductRender(const OrderedJson& server) {
  if (!server.is_object()) return OrderedJson::object();
  OrderedJson render = server;
  render.erase("category");
  if (auto it = server.find("category"); it != server.end()) {
    OrderedJson category;  // null: the server's product has no category
    if (it->is_object()) {
      if (auto id = it->find("id"); id != it->end() && !id->is_null()) category = idText(*id);
    }
    render["category_id"] = std::move(category);
  } else if (auto flat = server.find("category_id"); flat != server.end() && !flat->is_null()) {
    render["category_id"] = idText(*flat);
  }
  return render;
}

OrderedJson normalizeCategoryRender(const nlohmann::json& server) {
  OrderedJson render = OrderedJson::object();
  copyKeys(server, render,
           {"id", "business_id", "name", "parent_id", "alternate_name", "position", "is_active",
            "image_url", "data_version"});
  // The local column holds text; a numeric server id is kept in its text form.
  if (OrderedJson& parent = render["parent_id"]; !parent.is_null() && !parent.is_string()) {
    parent = parent.dump();
  }
  return render;
}

std::optional<std::int64_t> renderDataVersion(const OrderedJson& object) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find("data_version");
  if (it == object.end()) return std::nullopt;
  std::optional<std::int64_t> version;
  // Tested first because is_number_integer() is also true for unsigned values. The ceiling is
  // compared before the cast, so a huge value cannot wrap negative.
  if (it->is_number_unsigned()) {
    if (it->get<std::uint64_t>() <= static_cast<std::uint64_t>(kDataVersionCeiling)) {
      version = static_cast<std::int64_t>(it->get<std::uint64_t>());
    }
  } else if (it->is_number_integer()) {
    version = it->get<std::int64_t>();
  } else if (it->is_string()) {
    const std::string& text = it->get_ref<const std::string&>();
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // The whole text must be digits: "12" gives 12, "12a" and "" give nothing.
    if (ec == std::errc() && ptr == end && !text.empty()) version = value;
  }
  // A version no server issues is no version: the row keeps its own.
  if (version && (*version < 0 || !isBoundedDataVersion(*version))) return std::nullopt;
  return version;
}

}  // namespace morvane

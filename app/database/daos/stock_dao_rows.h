#pragma once

// Readers of the stock documents' server JSON and the outbox's query parts, shared by the two
// halves of the stock store (documents and outbox), which compile apart to keep each one light.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/database/master_record.h"
#include "app/database/relational/value_text.h"
#include "app/database/stock_payload.h"
#include "app/utils/bounded_json.h"
#include "app/utils/json_fields.h"

namespace morvane::stock_rows {

using Json = nlohmann::ordered_json;

inline constexpr const char* kPurchaseOrders = "purchase_orders";
inline constexpr const char* kStockTakes = "stock_takes";
inline constexpr const char* kStockTransfers = "stock_transfers";
inline constexpr const char* kInventoryLevels = "inventory_levels";

// The row's value for `key`, or nothing when it is absent or null.
inline const Json* member(const Json& row, const char* key) {
  if (!row.is_object()) return nullptr;
  auto it = row.find(key);
  if (it == row.end() || it->is_null()) return nullptr;
  return &*it;
}

inline std::optional<std::string> textOrNull(const Json* value) {
  if (value == nullptr || value->is_null()) return std::nullopt;
  return MasterRecord::textOf(*value);
}

// The text form of a line's (or payload's) "id"; nothing when it has none.
inline std::optional<std::string> idText(const Json& object) {
  return textOrNull(member(object, "id"));
}

inline double quantityOf(const Json& object, const char* key) {
  const Json* value = member(object, key);
  return value ? stockNumber(*value).value_or(0.0) : 0.0;
}

// The document's version in a server state, for a retried operation: an integer, or a text of one.
inline std::optional<std::int64_t> dataVersionOf(const Json& state) {
  const Json* version = member(state, "data_version");
  if (version == nullptr) return std::nullopt;
  if (version->is_number_integer()) return jsonIntegerValue(*version);
  if (version->is_string()) return parseInteger(version->get_ref<const std::string&>());
  return std::nullopt;
}

// A JSON object text decoded, or nothing.
inline std::optional<Json> decodeObject(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  Json decoded = parseBoundedOrderedJson(*text);
  if (!decoded.is_object()) return std::nullopt;
  return decoded;
}

inline constexpr const char* kUnsettled = "\"status\" IN ('pending', 'syncing', 'failed')";
inline constexpr const char* kOldestFirst = "\"created_at\", rowid";

}  // namespace morvane::stock_rows

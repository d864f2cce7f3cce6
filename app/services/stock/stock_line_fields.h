// Members of a stock document's JSON line (or of the item object nested in it), read as leniently
// as the lines are written: a value that is absent or null is no value.
#ifndef MORVANE_APP_SERVICES_STOCK_STOCK_LINE_FIELDS_H_
#define MORVANE_APP_SERVICES_STOCK_STOCK_LINE_FIELDS_H_

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/utils/number_text.h"

namespace morvane {

// The member under `key`; null when `object` is not an object, lacks it or holds null there.
inline const nlohmann::ordered_json* lineField(const nlohmann::ordered_json& object,
                                               const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() || it->is_null() ? nullptr : &*it;
}

// The member's text ("12" for 12), or nothing.
inline std::optional<std::string> lineText(const nlohmann::ordered_json& object, const char* key) {
  const nlohmann::ordered_json* value = lineField(object, key);
  if (value == nullptr) return std::nullopt;
  return jsonValueText(*value);
}

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_STOCK_STOCK_LINE_FIELDS_H_

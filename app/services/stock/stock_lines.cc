/*
 * Looks up the item, quantity and name of a stock line, with stockLineField as the shared lookup.
 * What is missing turns into an empty optional, 0 or an empty string, so callers need no null
 * checks.
 */
#include "app/services/stock/stock_lines.h"

#include "app/utils/json_fields.h"
#include "app/utils/number_text.h"

namespace morvane {

using Json = nlohmann::ordered_json;

const Json* stockLineField(const Json& object, const char* key) { return jsonMember(object, key); }

std::optional<std::string> stockLineText(const Json& object, const char* key) {
  return jsonTextForm(object, key);
}

std::optional<std::string> stockLineItemId(const Json& line, const char* kind) {
  const Json* item = stockLineField(line, kind);
  return item ? stockLineText(*item, "id") : std::nullopt;
}

std::optional<std::string> stockLineItem(const Json& line) {
  if (auto product = stockLineItemId(line, "product")) return product;
  return stockLineItemId(line, "ingredient");
}

double stockLineQuantity(const Json& line, const char* key) {
  const Json* value = stockLineField(line, key);
  return value ? jsonNumberValue(*value).value_or(0) : 0;
}

std::string stockLineName(const Json& line) {
  // A product without a name does not end the search: the ingredient's name is tried next, and the
  // line's own id comes last.
  for (const char* kind : {"product", "ingredient"}) {
    if (const Json* item = stockLineField(line, kind)) {
      if (auto name = stockLineText(*item, "name")) return *name;
    }
  }
  return stockLineText(line, "id").value_or("");
}

}  // namespace morvane

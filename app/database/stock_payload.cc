/*
 * Reads stored stock text as JSON: lists are filtered down to their objects, and single values are
 * turned into reals, with bad input ending as an empty list or no number.
 */
#include "app/database/stock_payload.h"

#include "app/database/relational/value_text.h"
#include "app/utils/bounded_json.h"

namespace morvane {

nlohmann::ordered_json stockItemList(std::string_view text) {
  nlohmann::ordered_json items = nlohmann::ordered_json::array();
  const auto decoded = parseBoundedOrderedJson(text);
  if (!decoded.is_array()) return items;  // a text that does not decode is "discarded", not a list
  for (const auto& element : decoded) {
    if (element.is_object()) items.push_back(element);
  }
  return items;
}

std::optional<double> stockNumber(const nlohmann::ordered_json& value) {
  if (value.is_number()) return value.get<double>();
  // get_ref borrows the string inside the value, which the is_string test above makes valid.
  if (value.is_string()) return parseReal(value.get_ref<const std::string&>());
  return std::nullopt;
}

}  // namespace morvane

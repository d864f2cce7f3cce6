// Readers of the JSON line items that stock documents keep as text, and of the numbers in them.
#ifndef MORVANE_APP_DATABASE_STOCK_PAYLOAD_H_
#define MORVANE_APP_DATABASE_STOCK_PAYLOAD_H_

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace morvane {

// The objects of a JSON list text, in order, as a new JSON array the caller may change and encode
// again. Anything that is not a list gives an empty array; elements that are not objects are
// dropped. Never fails.
nlohmann::ordered_json stockItemList(std::string_view text);

// Null for null, a number as a real, a text read as a real number (nothing when it does not
// read), nothing for every other kind. Never fails.
std::optional<double> stockNumber(const nlohmann::ordered_json& value);

}  // namespace morvane

#endif  // MORVANE_APP_DATABASE_STOCK_PAYLOAD_H_

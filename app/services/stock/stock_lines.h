// The fields of one line of a stock document (purchase order, stock take, transfer), read as
// leniently as the server writes them: ids and names may be numbers, quantities numeric texts.
#ifndef MORVANE_APP_SERVICES_STOCK_STOCK_LINES_H_
#define MORVANE_APP_SERVICES_STOCK_STOCK_LINES_H_

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

// The documents' line lists are read with the same reader the stores use (stockItemList).
#include "app/database/stock_payload.h"

namespace morvane {

// A member that is present and not null, or nothing.
const nlohmann::ordered_json* stockLineField(const nlohmann::ordered_json& object, const char* key);
// A member's text ("12" for 12); nothing when the object has no such member or it is null.
std::optional<std::string> stockLineText(const nlohmann::ordered_json& object, const char* key);
// The id of the line's item of that kind ("product" or "ingredient").
std::optional<std::string> stockLineItemId(const nlohmann::ordered_json& line, const char* kind);
// The line's product id, else its ingredient id.
std::optional<std::string> stockLineItem(const nlohmann::ordered_json& line);
// A quantity of the line; 0 when absent or unreadable.
double stockLineQuantity(const nlohmann::ordered_json& line, const char* key);
// The product's name, else the ingredient's, else the line id (empty without one).
std::string stockLineName(const nlohmann::ordered_json& line);

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_STOCK_STOCK_LINES_H_

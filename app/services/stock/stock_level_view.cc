/*
 * Selects and words inventory rows for the stock lookup without changing them. The list functions
 * return copies, and the text functions each take one row or value, so they can be used in any
 * order. Missing values are carried through to the wording, where a dash keeps "not known" apart
 * from a real 0.
 */
#include "app/services/stock/stock_level_view.h"

#include <algorithm>

#include "app/utils/formatters.h"
#include "app/utils/json_fields.h"
#include "app/utils/text.h"

namespace morvane {
namespace {

using Json = nlohmann::ordered_json;

// The type comes first, so rows are grouped by type and sorted by name within it.
std::string sortKey(const InventoryLevel& row) {
  return row.itemType + "-" + row.itemName.value_or(row.id);
}

std::string figure(const std::optional<double>& value) {
  return value ? Formatters::trim(*value) : "—";
}

std::string sent(const Json& row, const char* key) { return jsonTextForm(row, key).value_or("—"); }

}  // namespace

std::vector<InventoryLevel> StockLevelView::offered(const std::vector<InventoryLevel>& rows,
                                                    const std::string& query, bool scanned) {
  std::vector<InventoryLevel> out;
  if (query.empty() && !scanned) return out;
  for (const auto& row : rows) {
    // Only the row's name is lowered, so a query with capitals would not match. A row without a
    // name is searched as empty text and appears only for an empty query.
    if (query.empty() || lowerCased(row.itemName.value_or("")).find(query) != std::string::npos) {
      out.push_back(row);
    }
  }
  // Stable, so rows with the same type and name keep the order they came in.
  std::stable_sort(out.begin(), out.end(),
                   [](const auto& a, const auto& b) { return sortKey(a) < sortKey(b); });
  return out;
}

std::vector<InventoryLevel> StockLevelView::ofProduct(const std::vector<InventoryLevel>& rows,
                                                      const std::optional<std::string>& productId) {
  // No product means no filter, whereas a product without rows gives an empty list.
  if (!productId) return rows;
  std::vector<InventoryLevel> out;
  std::copy_if(rows.begin(), rows.end(), std::back_inserter(out),
               [&](const InventoryLevel& row) { return row.itemId == *productId; });
  return out;
}

double StockLevelView::availableToSell(const InventoryLevel& row) {
  // The stored figure wins even where it differs from the subtraction. Without it, 10 on hand and
  // 3 reserved give 7; the result is not held at 0, so 2 and 5 give -3.
  if (row.quantityAvailable) return *row.quantityAvailable;
  return row.quantityOnHand - row.quantityReserved.value_or(0);
}

std::string StockLevelView::title(const InventoryLevel& row) {
  return row.itemName.value_or(row.id) + " (" + row.itemType + " · " + row.unit.value_or("?") + ")";
}

// On hand and available always show a number; the other three can be "—".
std::vector<StockLevelView::Figure> StockLevelView::figures(const InventoryLevel& row) {
  return {
      {"on-hand", "On hand", figure(row.quantityOnHand)},
      {"available", "Available-to-sell", figure(availableToSell(row))},
      {"reserved", "Reserved", figure(row.quantityReserved)},
      {"on-order", "On order", figure(row.quantityOnOrder)},
      {"reorder-point", "Reorder point", figure(row.reorderPoint)},
  };
}

std::string StockLevelView::lastSynced(const std::optional<DateTime>& at) {
  if (!at) return "never synced";
  // The first 16 characters end at the minutes: "2024-05-01T08:30:15" is cut to
  // "2024-05-01T08:30".
  return "last synced " + at->toLocal().toIso8601String().substr(0, 16);
}

std::pair<std::string, std::string> StockLevelView::locationEntry(const Json& row) {
  const std::string title =
      jsonTextForm(row, "location_name").value_or(sent(row, "location_id"));
  return {title, "on hand " + sent(row, "quantity_on_hand") + " · available " +
                     sent(row, "quantity_available")};
}

}  // namespace morvane

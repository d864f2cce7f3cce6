/*
 * Prepares a stock conflict for display, side by side: what the terminal queued against what the
 * server holds. Both sides arrive as JSON text and pass through the same lenient reading, so
 * damaged or missing text shows as blanks instead of stopping the view. The fields to show are
 * gathered first, and label and cell helpers then turn each into a row.
 */
#include "app/services/stock/stock_conflict_view.h"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <string_view>

#include "app/utils/bounded_json.h"
#include "app/utils/formatters.h"
#include "app/utils/number_text.h"

namespace morvane {
namespace {

using Json = nlohmann::ordered_json;

// Callers can use find, contains and items without further checks, since anything but an object,
// such as an array or unreadable text, becomes {}.
Json objectOf(const std::optional<std::string>& text) {
  if (!text || text->empty()) return Json::object();
  Json parsed = parseBoundedOrderedJson(*text);
  return parsed.is_object() ? parsed : Json::object();
}

// The order here is the order of the rows on screen. A server field outside this list is shown
// only if the queued payload has it too.
constexpr std::array<std::string_view, 8> kServerFirst = {
    "status",           "po_number", "transfer_number", "quantity_ordered", "quantity_received",
    "counted_quantity", "variance",  "notes"};
// Fields written through the quantity formatter when they hold a number, so that both sides of a
// row are in the same form.
constexpr std::array<std::string_view, 4> kQuantities = {"quantity_received", "counted_quantity",
                                                         "quantity_ordered", "variance"};

std::string labelOf(const std::string& key) {
  if (key == "po_number") return "PO number";
  if (key == "transfer_number") return "Transfer";
  if (key == "status") return "Status";
  if (key == "quantity_received") return "Received";
  if (key == "counted_quantity") return "Counted";
  if (key == "notes") return "Notes";
  // Fields without a wording, "quantity_ordered" and "variance" among them, show their raw key.
  return key;
}

std::string cellOf(const Json& side, const std::string& key) {
  auto it = side.find(key);
  if (it == side.end() || it->is_null()) return "—";
  if (std::find(kQuantities.begin(), kQuantities.end(), key) != kQuantities.end()) {
    // A quantity that does not read as a number falls through to its plain text, so an odd value
    // stays visible.
    if (const auto number = jsonNumberValue(*it)) return Formatters::trim(*number);
  }
  return jsonValueText(*it);
}

}  // namespace

std::string StockConflictView::kindLabel(const std::string& opType) {
  if (opType == "receipt_line") return "Receipt";
  if (opType == "count_line") return "Count";
  if (opType == "transfer_receipt") return "Transfer";
  if (opType == "waste_entry") return "Waste";
  return opType;
}

// A missing code matches none of the comparisons and gets the general label, as an unknown one
// does.
std::string StockConflictView::conflictLabel(const std::optional<std::string>& code) {
  if (code == "po_closed") return "Purchase order closed";
  if (code == "count_completed") return "Count no longer open";
  if (code == "transfer_cancelled") return "Transfer cancelled";
  if (code == "stale_version") return "Document changed first";
  return "Stock conflict";
}

// With server {"notes", "status"} and queued {"item_id", "status"}, the keys come out as status,
// notes, item_id: the first two in the fixed order, the last from the payload. The item_id row has
// "—" on the server side. Two empty sides give no rows.
std::vector<StockConflictView::Row> StockConflictView::comparison(
    const std::string& payload, const std::optional<std::string>& serverState) {
  const Json queued = objectOf(payload);
  const Json server = objectOf(serverState);
  std::vector<std::string> keys;
  for (std::string_view key : kServerFirst) {
    if (server.contains(std::string(key))) keys.emplace_back(key);
  }
  // The ordered JSON type keeps the payload's own field order here; the search keeps a field that
  // both sides have from getting two rows.
  for (const auto& [key, value] : queued.items()) {
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
  }
  std::vector<Row> rows;
  for (const auto& key : keys) rows.push_back({labelOf(key), cellOf(queued, key), cellOf(server, key)});
  return rows;
}

std::string StockConflictView::serverStatus(const std::optional<std::string>& serverState) {
  const Json server = objectOf(serverState);
  auto it = server.find("status");
  // Null counts as missing, so it gives "?" and not the text of a null.
  return it == server.end() || it->is_null() ? "?" : jsonValueText(*it);
}

}  // namespace morvane

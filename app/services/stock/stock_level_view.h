// How the stock lookup reads the mirror of the server's inventory levels: which rows a search or
// a scan offers, in what order, and how a row's figures and the freshness of the data are written.
#ifndef MORVANE_APP_SERVICES_STOCK_STOCK_LEVEL_VIEW_H_
#define MORVANE_APP_SERVICES_STOCK_STOCK_LEVEL_VIEW_H_

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/core/date_time.h"
#include "database/tables/inventory_levels.h"

namespace morvane {

struct StockLevelView {
  static constexpr const char* kPrompt = "Search or scan to see on-hand stock.";
  static constexpr const char* kNoRecordHere = "That product has no stock record at this location.";
  static constexpr const char* kNowhereElse =
      "No other location holds a stock record for this item (absence means not tracked there, "
      "not zero).";

  // The rows a search offers: none before any scan while the query is empty; every row after a
  // scan with an empty query; else the rows whose name holds the query (already in lower case).
  // Sorted by "<item type>-<name>" (the row id for a missing name), byte by byte.
  static std::vector<InventoryLevel> offered(const std::vector<InventoryLevel>& rows,
                                             const std::string& query, bool scanned);
  // The rows of the resolved product, or all of them while none is resolved.
  static std::vector<InventoryLevel> ofProduct(const std::vector<InventoryLevel>& rows,
                                               const std::optional<std::string>& productId);

  // The quantity available, else on hand less reserved (a missing reserve counts as none).
  static double availableToSell(const InventoryLevel& row);
  // "<name> (<item type> · <unit>)", the row id for a missing name and "?" for a missing unit.
  static std::string title(const InventoryLevel& row);
  struct Figure {
    const char* key;  // "on-hand", "available", "reserved", "on-order", "reorder-point"
    const char* label;
    std::string value;  // through the stock quantity text; "—" when absent
  };
  // The five figures of a card, in display order.
  static std::vector<Figure> figures(const InventoryLevel& row);
  // "never synced", else "last synced " and the local time to the minute ("2024-05-01T08:30").
  static std::string lastSynced(const std::optional<DateTime>& at);
  // One entry of the other-locations list: title and "on hand <x> · available <y>", the values as
  // the server sent them ("—" when absent).
  static std::pair<std::string, std::string> locationEntry(const nlohmann::ordered_json& row);
};

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_STOCK_STOCK_LEVEL_VIEW_H_

// The floor (restaurant tables among the assets), the customer search over entities and the
// suppliers a product can be bought from.
#ifndef MORVANE_APP_DATABASE_DAOS_ASSET_DAO_H_
#define MORVANE_APP_DATABASE_DAOS_ASSET_DAO_H_

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/core/date_time.h"
#include "app/core/task.h"
#include "app/database/relational/database.h"
#include "database/tables/assets.h"
#include "database/tables/entities.h"

namespace morvane {

class AppDatabase;

inline constexpr char kTableNotFreeMessage[] = "That table is no longer free.";

// A move refused because its target table is no longer "available"; nothing was written.
class TableNotFreeError : public std::runtime_error {
 public:
  TableNotFreeError() : std::runtime_error(kTableNotFreeMessage) {}
};

class AssetDao {
 public:
  static constexpr int kSearchLimit = 20;

  explicit AssetDao(AppDatabase& db) : db_(db) {}

  // The restaurant tables (asset type "table"), by name.
  std::shared_ptr<WatchedQuery<std::vector<Asset>>> watchAssetsByType();

  // Seats an open order at the table: "occupied", the order's id, and "order_started_at" = now
  // in the custom data (other keys kept; custom data that is not an object starts afresh). An id
  // without a row changes nothing.
  Task<void> setTableOccupied(std::string tableId, std::optional<std::string> transactionId);
  // The same on the worker's connection, for a caller that writes the order in one transaction.
  void setTableOccupied(Connection& c, const std::string& tableId,
                        const std::optional<std::string>& transactionId, const DateTime& now) const;
  // "available" with no order; the custom data (and its last start time) stays.
  Task<void> clearTableStatus(std::string tableId);
  // Every table holding the order becomes "available" without an order; a table holding another
  // order is left as it is.
  Task<void> freeTablesOfOrder(std::string transactionId);
  void freeTablesOfOrder(Connection& c, const std::string& transactionId) const;
  // After a sale paid at `tableId`: every table holding the sale becomes free, and `tableId` too
  // when it holds no order; a table holding another order is left as it is.
  Task<void> freeTableAfterSale(std::string tableId, std::string transactionId);
  // Moves an open order to another table, all or nothing: the first table becomes "available"
  // without an order, the second "occupied" with it and the first's "order_started_at" (so its
  // timer goes on; its other custom data stays), and the sale's table_id names the second.
  // Throws TableNotFreeError, changing nothing, unless the second table is "available" when the
  // move runs: seating one order over another would drop the other from the floor.
  Task<void> moveTable(std::string fromTableId, std::string toTableId,
                       std::optional<std::string> transactionId);

  // At most kSearchLimit customers or suppliers whose name, phone or email contains the text
  // (ASCII letters in any case). The text matches literally: "%" and "_" are no wildcards.
  Task<std::vector<Entity>> searchEntities(std::string text);

  // Every supplier (entity type "supplier"), by name.
  std::shared_ptr<WatchedQuery<std::vector<Entity>>> watchSuppliers();

 private:
  AppDatabase& db_;
};

}  // namespace morvane

#endif  // MORVANE_APP_DATABASE_DAOS_ASSET_DAO_H_

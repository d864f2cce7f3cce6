/*
 * Keeps the state of restaurant tables in step with open orders, and reads tables, suppliers and
 * search results from the same database. A table's state lies in its status, its active
 * transaction id and the "order_started_at" key inside its custom data: seating an order writes
 * all of them, freeing a table resets the first two. Task forms hand a job to the database, while
 * forms that take a Connection run inside the caller's job. Methods that read a row before writing
 * it run in a transaction; a lone update needs none.
 */
#include "app/database/daos/asset_dao.h"

#include <nlohmann/json.hpp>

#include "app/database/app_database.h"
#include "app/database/daos/like_pattern.h"
#include "app/utils/bounded_json.h"
#include "database/tables/transactions.h"

namespace morvane {

namespace {

using Json = nlohmann::ordered_json;

}  // namespace

std::shared_ptr<WatchedQuery<std::vector<Asset>>> AssetDao::watchAssetsByType() {
  return db_.watch<std::vector<Asset>>([this](Connection& c) {
    return c.selectRows(db_.assets(), "\"asset_type\" = 'table'", {}, "\"name\"");
  });
}

Task<void> AssetDao::setTableOccupied(std::string tableId,
                                      std::optional<std::string> transactionId) {
  // The clock is read at the call, not when the job runs, so time spent waiting for the database
  // does not shift the order's start.
  const DateTime now = DateTime::fromTimePoint(db_.clock().now());
  return db_.transaction(
      [this, tableId = std::move(tableId), transactionId = std::move(transactionId),
       now](Connection& c) { setTableOccupied(c, tableId, transactionId, now); });
}

// Reads the row first because the custom data is one JSON text: changing one key means parsing it,
// setting the key and writing the whole text back. The caller's transaction keeps another write
// from slipping in between.
void AssetDao::setTableOccupied(Connection& c, const std::string& tableId,
                                const std::optional<std::string>& transactionId,
                                const DateTime& now) const {
  const std::optional<Asset> table = c.selectFirstRow(db_.assets(), "\"id\" = ?", {tableId});
  if (!table) return;
  Json custom = parseBoundedOrderedJson(table->customData);
  if (!custom.is_object()) custom = Json::object();
  custom["order_started_at"] = now.toLocal().toIso8601String();
  c.update(
      db_.assets(),
      AssetsCompanion{
          .status = "occupied", .activeTransactionId = transactionId, .customData = custom.dump()},
      "\"id\" = ?", {tableId});
}

Task<void> AssetDao::clearTableStatus(std::string tableId) {
  return db_.run([this, tableId = std::move(tableId)](Connection& c) {
    c.update(db_.assets(),
             AssetsCompanion{.status = "available", .activeTransactionId = std::nullopt},
             "\"id\" = ?", {tableId});
  });
}

Task<void> AssetDao::freeTablesOfOrder(std::string transactionId) {
  return db_.run([this, transactionId = std::move(transactionId)](Connection& c) {
    freeTablesOfOrder(c, transactionId);
  });
}

// Matches on the order rather than on a table id, so an order that holds several tables frees them
// together, and an order that holds none changes nothing.
void AssetDao::freeTablesOfOrder(Connection& c, const std::string& transactionId) const {
  c.update(db_.assets(), AssetsCompanion{.status = "available", .activeTransactionId = std::nullopt},
           "\"asset_type\" = 'table' AND \"active_transaction_id\" = ?", {transactionId});
}

Task<void> AssetDao::freeTableAfterSale(std::string tableId, std::string transactionId) {
  return db_.run([this, tableId = std::move(tableId),
                  transactionId = std::move(transactionId)](Connection& c) {
    // For sale S1 paid at table T4: T4 is freed when it holds S1 or no order, and stays occupied
    // when it holds S2. A table T7 that holds S1 is freed as well.
    c.update(db_.assets(),
             AssetsCompanion{.status = "available", .activeTransactionId = std::nullopt},
             "\"asset_type\" = 'table' AND (\"active_transaction_id\" = ? OR "
             "(\"id\" = ? AND \"active_transaction_id\" IS NULL))",
             {transactionId, tableId});
  });
}

Task<void> AssetDao::moveTable(std::string fromTableId, std::string toTableId,
                               std::optional<std::string> transactionId) {
  // The target is read inside the same transaction as the writes, so a table seated by another
  // screen a moment ago is seen and refused rather than overwritten.
  return db_.transaction([this, fromTableId = std::move(fromTableId),
                          toTableId = std::move(toTableId),
                          transactionId = std::move(transactionId)](Connection& c) {
    const std::optional<Asset> target = c.selectFirstRow(db_.assets(), "\"id\" = ?", {toTableId});
    // A missing target row is refused like an occupied one. The throw comes before the first
    // write.
    if (!target || target->status != "available") throw TableNotFreeError();
    const std::optional<Asset> source =
        c.selectFirstRow(db_.assets(), "\"id\" = ?", {fromTableId});
    Json custom = parseBoundedOrderedJson(target->customData);
    if (!custom.is_object()) custom = Json::object();
    // A missing source row gives a null value here, which is no object, so the move goes on and
    // the target ends up without a start time.
    const Json sourceCustom = source ? parseBoundedOrderedJson(source->customData) : Json();
    if (sourceCustom.is_object() && sourceCustom.contains("order_started_at")) {
      custom["order_started_at"] = sourceCustom["order_started_at"];
    } else {
      custom.erase("order_started_at");  // an earlier order's start would time this one
    }
    c.update(db_.assets(),
             AssetsCompanion{.status = "available", .activeTransactionId = std::nullopt},
             "\"id\" = ?", {fromTableId});
    c.update(db_.assets(),
             AssetsCompanion{.status = "occupied",
                             .activeTransactionId = transactionId,
                             .customData = custom.dump()},
             "\"id\" = ?", {toTableId});
    // Without an order there is no sale to point at the new table, yet the target has still been
    // marked occupied above.
    if (transactionId) {
      c.update(db_.transactions(), TransactionsCompanion{.tableId = toTableId}, "\"id\" = ?",
               {*transactionId});
    }
  });
}

Task<std::vector<Entity>> AssetDao::searchEntities(std::string text) {
  // The pattern is bound once per column, and the backslash named in each ESCAPE clause has to be
  // the character that the pattern uses for escaping.
  return db_.run([this, pattern = LikePattern::contains(text)](Connection& c) {
    return c.selectRows(db_.entities(),
                        "\"name\" LIKE ? ESCAPE '\\' OR \"phone\" LIKE ? ESCAPE '\\' OR "
                        "\"email\" LIKE ? ESCAPE '\\'",
                        {pattern, pattern, pattern}, {}, kSearchLimit);
  });
}

std::shared_ptr<WatchedQuery<std::vector<Entity>>> AssetDao::watchSuppliers() {
  return db_.watch<std::vector<Entity>>([this](Connection& c) {
    return c.selectRows(db_.entities(), "\"entity_type\" = 'supplier'", {}, "\"name\"");
  });
}

}  // namespace morvane

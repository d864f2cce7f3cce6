// The sync bookkeeping of the local database and the storage half of the master-data pull.
#ifndef MORVANE_APP_DATABASE_DAOS_SYNC_DAO_H_
#define MORVANE_APP_DATABASE_DAOS_SYNC_DAO_H_

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/clock.h"
#include "app/core/date_time.h"
#include "app/core/task.h"
#include "app/database/relational/connection.h"

namespace morvane {

class AppDatabase;
class MasterRecord;

class SyncDao {
 public:
  explicit SyncDao(AppDatabase& db, Clock& clock = systemClock()) : db_(db), clock_(clock) {}

  // --- Master data: pulled rows, tombstones, table replacement, versions -----------------------
  //
  // A pulled row never overwrites, and a tombstone or a table replacement never removes, a row
  // that still carries a local change the server has not seen: products and categories held by
  // an unsettled catalog operation (overwrites only; the replacement lays the operations over
  // the fresh rows again), stock documents held by a stock operation, and the rows of the hotel
  // and service-desk tables that wait to be sent (`sync_status` "pending" or "failed", or
  // housekeeping `pending_ops` other than "[]").

  // Writes one server row into the table of that name (insert, or update of the columns the
  // table maps), skips it while a local change holds it, or only logs for a table without a
  // handler. Throws MasterRecordFormatException for an unreadable value; nothing is written then.
  Task<void> upsertMasterRecord(std::string table, nlohmann::ordered_json row);
  // Whether the catalog outbox holds an unsettled operation on that product or category.
  Task<bool> hasBlockingCatalogOp(std::string entityType, std::string id);

  // Every table's stored version.
  Task<std::map<std::string, std::int64_t>> getAllSyncVersions();
  // Stores the version with the time now and the status "synced"; `local_hash` is kept.
  Task<void> updateSyncVersion(std::string table, std::int64_t version);

  // Deletes the rows of the server's tombstones (one of the nineteen master tables, or `users`);
  // any other table only logs.
  Task<void> applyDeletions(std::string table, std::vector<std::string> ids);
  // Deletes the rows of one of the nineteen master tables; any other name throws
  // UnsupportedOperationError.
  Task<void> clearMasterTable(std::string table);
  // In one transaction: clears the table, writes the rows, lays the unsettled catalog operations
  // over products and categories, restores the photo paths staged on this terminal and stores
  // the version. Any failure leaves the table and its version as they were, and is rethrown.
  Task<void> replaceMasterTable(std::string table, std::vector<nlohmann::ordered_json> rows,
                                std::int64_t version);
  // Lays the unsettled catalog operations over the rows of "products" (else of "categories").
  Task<void> reapplyCatalogOverlay(std::string table);

  // The tables that can be cleared and replaced, in no particular order.
  static bool isReplaceableMasterTable(std::string_view table);

 private:
  // The same operations on the worker's connection, inside whatever transaction is open.
  void upsertMasterRecordOn(Connection& c, const std::string& table,
                            const nlohmann::ordered_json& row, const DateTime& now) const;
  bool hasBlockingCatalogOpOn(Connection& c, const std::string& entityType,
                              const std::string& id) const;
  void updateSyncVersionOn(Connection& c, const std::string& table, std::int64_t version,
                           const DateTime& now) const;
  void clearMasterTableOn(Connection& c, const std::string& table) const;
  void reapplyCatalogOverlayOn(Connection& c, const std::string& table) const;

  // The unguarded writers of one row.
  void upsertProductRecord(Connection& c, const MasterRecord& record) const;
  void upsertCategoryRecord(Connection& c, const MasterRecord& record) const;
  void upsertIngredient(Connection& c, const nlohmann::ordered_json& row) const;

  DateTime now() const { return DateTime::fromTimePoint(clock_.now()); }

  AppDatabase& db_;
  Clock& clock_;
};

}  // namespace morvane

#endif  // MORVANE_APP_DATABASE_DAOS_SYNC_DAO_H_

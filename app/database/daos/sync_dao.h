// The terminal's own bookkeeping: its enrolment, the per-device and per-day sequence of the sale
// chain, read access to the business settings, and the storage half of the master-data pull.
//
// Every operation comes in two forms. The awaitable form runs on the database worker. The form
// that takes a Connection runs on the worker inside a job or transaction of the caller, so that
// several stores can write together (the sale chain reads the next number and the last hash,
// writes the sale and moves the sequence on, all in one transaction); it takes the time from the
// caller.
#ifndef MORVANE_APP_DATABASE_DAOS_SYNC_DAO_H_
#define MORVANE_APP_DATABASE_DAOS_SYNC_DAO_H_

#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/date_time.h"
#include "app/core/task.h"
#include "app/database/relational/sql_value.h"
#include "database/tables/business_settings.h"
#include "database/tables/device_registration.h"
#include "database/tables/device_sequence.h"

namespace morvane {

class AppDatabase;
class Connection;
class MasterRecord;
template <typename T>
class WatchedQuery;

class SyncDao {
 public:
  explicit SyncDao(AppDatabase& db) : db_(db) {}
  SyncDao(const SyncDao&) = delete;
  SyncDao& operator=(const SyncDao&) = delete;

  // --- Device registration --------------------------------------------------------------------

  // The one registration row, or none before enrolment. More than one row is an error.
  Task<std::optional<DeviceRegistrationData>> getDeviceRegistration();
  std::optional<DeviceRegistrationData> getDeviceRegistration(Connection& c) const;
  // Replaces whatever is stored by this registration, in one transaction: afterwards the table
  // holds exactly this row, whether the device id is the stored one or a new one.
  Task<void> saveDeviceRegistration(DeviceRegistrationCompanion registration);
  void saveDeviceRegistration(Connection& c, const DeviceRegistrationCompanion& registration) const;

  // --- Sale sequence per device and local day -------------------------------------------------

  // The day key of a moment: local midnight of its local calendar day.
  static DateTime dayKey(DateTime at);

  // The number for the device's next sale on the local day of `at`: the last one + 1, or 1.
  // Writes nothing.
  Task<std::int64_t> getNextSequence(std::string deviceId, DateTime at);
  std::int64_t getNextSequence(Connection& c, const std::string& deviceId, DateTime at) const;
  // The checksum of the device's last sale on that day; none when there is none or it is empty.
  Task<std::optional<std::string>> getLastHash(std::string deviceId, DateTime at);
  std::optional<std::string> getLastHash(Connection& c, const std::string& deviceId,
                                         DateTime at) const;
  // Stores exactly this number and hash as the last ones of the device's day.
  Task<void> updateSequence(std::string deviceId, DateTime at, std::int64_t sequence,
                            std::optional<std::string> hash);
  void updateSequence(Connection& c, const std::string& deviceId, DateTime at,
                      std::int64_t sequence, const std::optional<std::string>& hash) const;

  // The day's next number and last checksum in one read, for a day key already worked out: a
  // sale asks the local calendar once and reads its day's row once.
  struct DayChain {
    std::int64_t nextSequence = 1;
    std::optional<std::string> lastHash;  // none when there is none or it is empty
  };
  DayChain readDayChain(Connection& c, const std::string& deviceId, DateTime day) const;
  // A count stored for the day's chain (the last sequence, the last order number): only this
  // terminal writes them, as whole numbers from 0 (NULL reads as 0). Anything else there (a text,
  // a real, a negative) was put by hand or by damage: nothing, with a log line naming `what`, and
  // the caller goes on as with no number yet.
  static std::optional<std::int64_t> storedChainCount(const SqlValue& value, std::string_view what);
  // The count after `last`; at the largest a 64-bit count holds it throws with words rather than
  // wrap to a negative number.
  static std::int64_t followingChainCount(std::int64_t last, std::string_view what);
  // With `lastHeldNumber`, the day's last order number given is kept in the same write.
  void updateDaySequence(Connection& c, const std::string& deviceId, DateTime day,
                         std::int64_t sequence, const std::optional<std::string>& hash,
                         std::optional<std::int64_t> lastHeldNumber = std::nullopt) const;

  // --- Business settings ----------------------------------------------------------------------

  Task<std::optional<std::string>> getBusinessSetting(std::string key);
  std::optional<std::string> getBusinessSetting(Connection& c, const std::string& key) const;
  Task<std::map<std::string, std::string>> getAllBusinessSettings();
  // The setting's value again after every committed write to the settings.
  std::shared_ptr<WatchedQuery<std::optional<std::string>>> watchBusinessSetting(std::string key);
  std::map<std::string, std::string> getAllBusinessSettings(Connection& c) const;

  // --- Master data: pulled rows, tombstones, table replacement, versions ----------------------
  //
  // A pulled row never overwrites, and a tombstone or a table replacement never removes, a row
  // that still carries a local change the server has not seen: products and categories held by
  // an unsettled catalog operation (overwrites only; the replacement lays the operations over
  // the fresh rows again), stock documents held by a stock operation (overwrites only), and the
  // rows of the hotel and service-desk tables that wait to be sent (`sync_status` "pending" or
  // "failed", or housekeeping `pending_ops` other than "[]").

  // Writes one server row into the table of that name (insert, or update of the columns the
  // table maps), skips it while a local change holds it, or only logs for a table without a
  // handler. Throws MasterRecordFormatException for an unreadable value; nothing is written then.
  // `now` fills the times a row must have and the server left out. Stock documents and levels go
  // to the stock store (AppDatabase::stockDao), which the connection form expects to exist.
  Task<void> upsertMasterRecord(std::string table, nlohmann::ordered_json row);
  void upsertMasterRecord(Connection& c, const std::string& table,
                          const nlohmann::ordered_json& row, DateTime now) const;
  // What becomes of a server's record of a product or category (`entityType` "product" or
  // "category") at `version` offered over the stored row: held while the catalog outbox keeps a
  // change of it, refused when its version is beyond any a server issues (isBoundedDataVersion)
  // or it is not newer than the row (isNewerCatalogVersion), else taken. The pull, the first load
  // and the sign-in reload all ask this before they write.
  enum class CatalogRecordFate { taken, heldByChange, notNewer, notIssued };
  CatalogRecordFate catalogRecordFate(Connection& c, const std::string& entityType,
                                      const std::string& id, std::int64_t version) const;
  // Versions only rise: a record is newer when its version is above the row's. Where neither
  // carries one (0) there is nothing to compare, and the record counts as newer.
  static bool isNewerCatalogVersion(std::int64_t offered, std::int64_t stored);
  // Whether the catalog outbox holds an unsettled operation on that product or category.
  Task<bool> hasBlockingCatalogOp(std::string entityType, std::string id);
  bool hasBlockingCatalogOp(Connection& c, const std::string& entityType,
                            const std::string& id) const;

  // Every table's stored version.
  Task<std::map<std::string, std::int64_t>> getAllSyncVersions();
  std::map<std::string, std::int64_t> getAllSyncVersions(Connection& c) const;
  // Stores the version with the time now and the status "synced"; `local_hash` is kept.
  Task<void> updateSyncVersion(std::string table, std::int64_t version);
  void updateSyncVersion(Connection& c, const std::string& table, std::int64_t version,
                         DateTime now) const;

  // Deletes the rows of the server's tombstones (one of the nineteen master tables, or `users`);
  // any other table only logs.
  Task<void> applyDeletions(std::string table, std::vector<std::string> ids);
  void applyDeletions(Connection& c, const std::string& table,
                      const std::vector<std::string>& ids) const;
  // Deletes the rows of one of the nineteen master tables; any other name throws
  // UnsupportedOperationError.
  Task<void> clearMasterTable(std::string table);
  void clearMasterTable(Connection& c, const std::string& table) const;
  // In one transaction: clears the table, writes the rows, lays the unsettled catalog operations
  // over products and categories, restores the photo paths staged on this terminal and stores
  // the version. A product or category stored newer than the list's record of it stays as it
  // is, unless its version is above any the server now issues (`version`, the list's highest):
  // then the server's versions went back, and the list's record is taken. Gives the number of
  // rows so taken. Any failure leaves the table and its version as they were, and is rethrown.
  Task<int> replaceMasterTable(std::string table, std::vector<nlohmann::ordered_json> rows,
                               std::int64_t version);
  int replaceMasterTable(Connection& c, const std::string& table,
                         const std::vector<nlohmann::ordered_json>& rows, std::int64_t version,
                         DateTime now) const;
  // Lays the unsettled catalog operations over the rows of "products" (else of "categories").
  Task<void> reapplyCatalogOverlay(std::string table);
  void reapplyCatalogOverlay(Connection& c, const std::string& table) const;

  // Whether the table is one of the nineteen that can be cleared and replaced.
  static bool isReplaceableMasterTable(std::string_view table);

 private:
  // A pulled product or category, unless catalogRecordFate holds it back (logged).
  void upsertPulledCatalogRecord(Connection& c, const MasterRecord& record) const;
  // replaceMasterTable's part for "products" or "categories", inside its transaction; the rows
  // taken over newer ones because the server's versions went back.
  int replaceCatalogTable(Connection& c, const std::string& table,
                          const std::vector<nlohmann::ordered_json>& rows,
                          std::int64_t version) const;
  // The unguarded writers of one row.
  void upsertProductRecord(Connection& c, const MasterRecord& record) const;
  void upsertCategoryRecord(Connection& c, const MasterRecord& record) const;
  void upsertIngredient(Connection& c, const nlohmann::ordered_json& row) const;

  AppDatabase& db_;
};

}  // namespace morvane

#endif  // MORVANE_APP_DATABASE_DAOS_SYNC_DAO_H_

// The terminal's own bookkeeping: its enrolment, the per-device and per-day sequence of the sale
// chain, and read access to the business settings.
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
#include <optional>
#include <string>

#include "app/core/date_time.h"
#include "app/core/task.h"
#include "database/tables/business_settings.h"
#include "database/tables/device_registration.h"
#include "database/tables/device_sequence.h"

namespace morvane {

class AppDatabase;
class Connection;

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

  // --- Business settings ----------------------------------------------------------------------

  Task<std::optional<std::string>> getBusinessSetting(std::string key);
  std::optional<std::string> getBusinessSetting(Connection& c, const std::string& key) const;
  Task<std::map<std::string, std::string>> getAllBusinessSettings();
  std::map<std::string, std::string> getAllBusinessSettings(Connection& c) const;

 private:
  AppDatabase& db_;
};

}  // namespace morvane

#endif  // MORVANE_APP_DATABASE_DAOS_SYNC_DAO_H_

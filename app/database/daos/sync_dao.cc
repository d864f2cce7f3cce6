/*
 * Reads and writes three small sets of local data: the terminal's single registration, the chain
 * of sale numbers and hashes per device and local day, and the business settings. Most operations
 * come in two forms, one that schedules itself on the database and one that takes a Connection, so
 * that it can join work already under way there. For a sale, the next number and last hash are
 * read first, and updateSequence then records the number used; until that happens the same number
 * is handed out again.
 */
#include "app/database/daos/sync_dao.h"

#include <fmt/format.h>

#include <cstdlib>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "app/core/log.h"
#include "app/database/app_database.h"
#include "app/database/daos/local_day.h"

namespace morvane {

// --- Device registration ------------------------------------------------------------------------

Task<std::optional<DeviceRegistrationData>> SyncDao::getDeviceRegistration() {
  return db_.run([this](Connection& c) { return getDeviceRegistration(c); });
}

// Returns nothing for a terminal that is not registered. More than one row throws instead of
// picking one, since sales are numbered by device and a wrong pick would continue another device's
// chain.
std::optional<DeviceRegistrationData> SyncDao::getDeviceRegistration(Connection& c) const {
  auto rows = c.selectRows(db_.deviceRegistration());
  if (rows.size() > 1) {
    throw std::runtime_error(fmt::format(
        "device_registration holds {} rows; a terminal has at most one registration", rows.size()));
  }
  if (rows.empty()) return std::nullopt;
  return std::move(rows.front());
}

Task<void> SyncDao::saveDeviceRegistration(DeviceRegistrationCompanion registration) {
  return db_.run([this, registration = std::move(registration)](Connection& c) {
    saveDeviceRegistration(c, registration);
  });
}

void SyncDao::saveDeviceRegistration(Connection& c,
                                     const DeviceRegistrationCompanion& registration) const {
  // Deleting and inserting in one transaction replaces the registration whole, keeps the table at
  // one row, and leaves the old row in place if the insert fails.
  c.transaction([&](Connection& t) {
    t.deleteWhere(db_.deviceRegistration());
    t.insert(db_.deviceRegistration(), registration);
  });
}

// --- Sale sequence ------------------------------------------------------------------------------

namespace {

// The day's chain row of a device, as kept on the worker's connection: every sale reads it, and
// the chain's writes say what they made of it.
std::string dayChainKey(const std::string& deviceId, DateTime day) {
  // Reader and writer must build the same key or a sale would read a stale chain. The number comes
  // before the device id because it holds no space, so two different pairs cannot run together
  // into one key.
  return "day_chain " + std::to_string(day.microsecondsSinceEpoch()) + " " + deviceId;
}

}  // namespace

DateTime SyncDao::dayKey(DateTime at) {
  // The start of LocalDay::of, without working out the next midnight as well. Working out a
  // midnight reads the zone's file again, so each thread keeps the last one for its calendar day
  // and zone setting: every sale of a day asks for the same one.
  struct Kept {
    std::optional<std::string> zone;
    int year = 0;
    int month = 0;
    int day = 0;
    std::optional<DateTime> midnight;
  };
  thread_local Kept kept;
  const DateTime::Fields f = at.toLocal().fields();
  const char* zone = std::getenv("TZ");
  // An unset TZ matches only a midnight kept while it was unset. Without this test, a changed zone
  // setting would go on getting the old zone's midnight.
  const bool sameZone = zone != nullptr ? kept.zone == std::string_view(zone) : !kept.zone;
  if (kept.midnight && sameZone && kept.year == f.year && kept.month == f.month &&
      kept.day == f.day) {
    return *kept.midnight;
  }
  // Times of 09:15 and 17:40 on one local day both give that day's 00:00, which is the value
  // stored in the "date" column and matched exactly by readDayChain.
  const DateTime midnight = DateTime::local(f.year, f.month, f.day);
  kept = Kept{zone != nullptr ? std::optional<std::string>(zone) : std::nullopt, f.year, f.month,
              f.day, midnight};
  return midnight;
}

Task<std::int64_t> SyncDao::getNextSequence(std::string deviceId, DateTime at) {
  return db_.run([this, deviceId = std::move(deviceId), at](Connection& c) {
    return getNextSequence(c, deviceId, at);
  });
}

// Looks the number up without reserving it: two calls with no updateSequence between them return
// the same value.
std::int64_t SyncDao::getNextSequence(Connection& c, const std::string& deviceId,
                                      DateTime at) const {
  return readDayChain(c, deviceId, dayKey(at)).nextSequence;
}

Task<std::optional<std::string>> SyncDao::getLastHash(std::string deviceId, DateTime at) {
  return db_.run([this, deviceId = std::move(deviceId), at](Connection& c) {
    return getLastHash(c, deviceId, at);
  });
}

std::optional<std::string> SyncDao::getLastHash(Connection& c, const std::string& deviceId,
                                                DateTime at) const {
  return readDayChain(c, deviceId, dayKey(at)).lastHash;
}

// Builds the next number and last hash from the day's row and keeps the result under the day's
// key, tied to the device_sequence table. A day with no row yet yields a default DayChain.
SyncDao::DayChain SyncDao::readDayChain(Connection& c, const std::string& deviceId,
                                        DateTime day) const {
  return *c.memo<DayChain>(
      dayChainKey(deviceId, day), {"device_sequence"}, [&deviceId, day](Connection& c) {
        auto row = c.selectFirst(
            "SELECT \"last_seq\", \"last_hash\" FROM \"device_sequence\" WHERE \"device_id\" = ? "
            "AND \"date\" = ?",
            {deviceId, day});
        DayChain chain;
        if (!row) return chain;
        std::optional<std::int64_t> last = storedChainCount(row->at(0), "last sale sequence");
        if (!last) {
          // The day's sales still carry their numbers: the next one follows the highest of them,
          // so that no sequence is given twice.
          const DateTime nextDay = dayKey(day.plusMicroseconds(std::int64_t{36} * 3600 * 1000000));
          const auto highest = c.selectFirst(
              "SELECT MAX(\"seq_no\") FROM \"transactions\" WHERE \"device_id\" = ? AND "
              "\"created_at\" >= ? AND \"created_at\" < ?",
              {deviceId, day, nextDay});
          last = highest ? storedChainCount(highest->at(0), "highest sale sequence") : std::nullopt;
        }
        // A stored 41 gives 42, and a row whose number is null gives 1.
        chain.nextSequence = followingChainCount(last.value_or(0), "sale sequence");
        if (!row->at(1).isNull() && !row->at(1).text().empty()) chain.lastHash = row->at(1).text();
        return chain;
      });
}

// Tells "no number yet" from "not a number": null is a plain 0, while a negative or non-integer
// value is logged and returned as nothing, which sends readDayChain to the sales themselves.
std::optional<std::int64_t> SyncDao::storedChainCount(const SqlValue& value,
                                                      std::string_view what) {
  if (value.isNull()) return 0;
  if (value.kind() == SqlValue::Kind::integer && value.integer() >= 0) return value.integer();
  logf("DB", "the day's {} is stored as {}, which is no count; taken as no number yet", what,
       value.debugText());
  return std::nullopt;
}

// Checked before adding because overflowing a signed integer is undefined behaviour in C++; the
// sale is stopped with a message instead.
std::int64_t SyncDao::followingChainCount(std::int64_t last, std::string_view what) {
  if (last == std::numeric_limits<std::int64_t>::max()) {
    throw std::runtime_error(fmt::format(
        "The day's {} has reached the largest number this till can store ({}); it cannot go on "
        "from there. Check the stored day's chain with support.",
        what, last));
  }
  return last + 1;
}

// The sequence passed in is the number just used, not the next one: after 41 is stored,
// getNextSequence answers 42.
Task<void> SyncDao::updateSequence(std::string deviceId, DateTime at, std::int64_t sequence,
                                   std::optional<std::string> hash) {
  return db_.run([this, deviceId = std::move(deviceId), at, sequence, hash = std::move(hash)](
                     Connection& c) { updateSequence(c, deviceId, at, sequence, hash); });
}

void SyncDao::updateSequence(Connection& c, const std::string& deviceId, DateTime at,
                             std::int64_t sequence, const std::optional<std::string>& hash) const {
  updateDaySequence(c, deviceId, dayKey(at), sequence, hash);
}

void SyncDao::updateDaySequence(Connection& c, const std::string& deviceId, DateTime day,
                                std::int64_t sequence, const std::optional<std::string>& hash,
                                std::optional<std::int64_t> lastHeldNumber) const {
  DeviceSequenceCompanion row{
      .deviceId = deviceId, .date = day, .lastSeq = sequence, .lastHash = hash};
  // Set only when the caller gives one, so an ordinary sale's update does not carry a held number.
  if (lastHeldNumber) row.lastHeldNumber = *lastHeldNumber;
  c.upsert(db_.deviceSequence(), row);
  // The number and hash are the only columns of the row that readDayChain reads, and nothing
  // else writes them.
  c.keepAfterCommit(
      dayChainKey(deviceId, day), {"device_sequence"},
      DayChain{sequence + 1, hash && !hash->empty() ? hash : std::optional<std::string>()});
}

// --- Business settings --------------------------------------------------------------------------

Task<std::optional<std::string>> SyncDao::getBusinessSetting(std::string key) {
  return db_.run(
      [this, key = std::move(key)](Connection& c) { return getBusinessSetting(c, key); });
}

// Nothing means the key is not stored, which callers can tell apart from a setting stored with an
// empty value.
std::optional<std::string> SyncDao::getBusinessSetting(Connection& c,
                                                       const std::string& key) const {
  auto row = c.selectFirstRow(db_.businessSettings(), "\"key\" = ?", {key});
  if (!row) return std::nullopt;
  return std::move(row->value);
}

std::shared_ptr<WatchedQuery<std::optional<std::string>>> SyncDao::watchBusinessSetting(
    std::string key) {
  return db_.watch<std::optional<std::string>>(
      [this, key = std::move(key)](Connection& c) { return getBusinessSetting(c, key); });
}

Task<std::map<std::string, std::string>> SyncDao::getAllBusinessSettings() {
  return db_.run([this](Connection& c) { return getAllBusinessSettings(c); });
}

std::map<std::string, std::string> SyncDao::getAllBusinessSettings(Connection& c) const {
  std::map<std::string, std::string> settings;
  // The rows belong to this loop alone, so their strings are moved into the map instead of copied.
  // The map orders the settings by key, whatever order the table returned.
  for (auto& row : c.selectRows(db_.businessSettings())) {
    settings.emplace(std::move(row.key), std::move(row.value));
  }
  return settings;
}

}  // namespace morvane

// The terminal's registration, the sale sequence per device and local day, and the settings.
#include "app/database/daos/sync_dao.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "app/database/daos/local_day.h"
#include "app/database/daos/transaction_dao.h"
#include "tests/database/sales_test_support.h"
#include "tests/support/started_task.h"

namespace morvane {
namespace {

using testing::SalesDatabase;

DeviceRegistrationCompanion registration(std::string deviceId, std::string businessName) {
  return DeviceRegistrationCompanion::insert(
      std::move(deviceId), "Front till", "b1", "cafe", std::move(businessName),
      DateTime::local(2025, 3, 1, 9, 0), {.locationId = "loc-1", .vertical = "retail"});
}

class SyncDaoTest : public ::testing::Test {
 protected:
  SalesDatabase s;
  SyncDao& dao = s.db.syncDao();

  std::int64_t registrationRows() {
    return s.scalar("SELECT COUNT(*) FROM device_registration")->integer();
  }
};

// --- Registration -----------------------------------------------------------------------------

TEST_F(SyncDaoTest, SavingARegistrationAlwaysLeavesExactlyTheSavedRow) {
  EXPECT_EQ(runUntilDone(dao.getDeviceRegistration()), std::nullopt);

  runUntilDone(dao.saveDeviceRegistration(registration("dev-1", "Cafe One")));
  runUntilDone(dao.saveDeviceRegistration(registration("dev-1", "Cafe Two")));
  EXPECT_EQ(registrationRows(), 1);
  auto stored = runUntilDone(dao.getDeviceRegistration());
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->businessName, "Cafe Two");
  EXPECT_EQ(stored->locationId, "loc-1");
  EXPECT_EQ(stored->vertical, "retail");

  // An activation retried under a new device id replaces the old enrolment instead of adding a
  // second row, which would make every later read fail.
  runUntilDone(dao.saveDeviceRegistration(registration("dev-2", "Cafe Three")));
  EXPECT_EQ(registrationRows(), 1);
  EXPECT_EQ(runUntilDone(dao.getDeviceRegistration())->deviceId, "dev-2");
}

TEST_F(SyncDaoTest, AFailedSaveKeepsTheStoredRegistration) {
  runUntilDone(dao.saveDeviceRegistration(registration("dev-1", "Cafe One")));
  auto incomplete = registration("dev-2", "Cafe Two");
  incomplete.deviceName = ColumnValue<std::string>::absent();
  EXPECT_THROW(runUntilDone(dao.saveDeviceRegistration(incomplete)), InvalidRecordError);
  EXPECT_EQ(registrationRows(), 1);
  EXPECT_EQ(runUntilDone(dao.getDeviceRegistration())->deviceId, "dev-1");

  // Inside a caller's transaction that fails later, the replacement goes back with it.
  EXPECT_THROW(runUntilDone(s.db.transaction([this](Connection& c) {
                 dao.saveDeviceRegistration(c, registration("dev-3", "Cafe Three"));
                 throw std::runtime_error("activation answer unreadable");
               })),
               std::runtime_error);
  EXPECT_EQ(runUntilDone(dao.getDeviceRegistration())->deviceId, "dev-1");
}

TEST_F(SyncDaoTest, TwoStoredRegistrationsAreAnErrorNotAChoice) {
  s.onWorker([this](Connection& c) {
    c.insert(s.db.deviceRegistration(), registration("dev-1", "One"));
    c.insert(s.db.deviceRegistration(), registration("dev-2", "Two"));
  });
  EXPECT_THROW(runUntilDone(dao.getDeviceRegistration()), std::runtime_error);
}

// --- Sequence ---------------------------------------------------------------------------------

TEST(SyncDaoDayKeyTest, EveryMomentOfALocalDayHasThatDaysMidnightAsKey) {
  // Fields of the moment (year, month, day, hour, minute, second) and of its day, read in the
  // zone: each case is built under its zone.
  const struct {
    const char* zone;
    int moment[6];
    int day[3];
  } cases[] = {
      {"Asia/Yangon", {2025, 3, 1, 0, 0, 0}, {2025, 3, 1}},
      {"Asia/Yangon", {2025, 3, 1, 3, 0, 0}, {2025, 3, 1}},  // still 28 February in UTC
      {"Asia/Yangon", {2025, 3, 1, 23, 59, 59}, {2025, 3, 1}},
      {"Asia/Yangon", {2025, 3, 2, 0, 0, 0}, {2025, 3, 2}},
      {"Asia/Yangon", {2024, 12, 31, 23, 0, 0}, {2024, 12, 31}},
      {"America/New_York", {2024, 12, 31, 23, 0, 0}, {2024, 12, 31}},  // that day, another zone
      {"America/New_York", {2025, 3, 9, 0, 30, 0}, {2025, 3, 9}},  // a 23-hour day
      {"America/New_York", {2025, 3, 9, 23, 30, 0}, {2025, 3, 9}},
      {"America/New_York", {2025, 11, 2, 1, 30, 0}, {2025, 11, 2}},  // a 25-hour day
      {"America/New_York", {2025, 11, 2, 23, 59, 59}, {2025, 11, 2}},
  };
  for (const auto& c : cases) {
    testing::LocalZone zone(c.zone);
    const auto& m = c.moment;
    const DateTime moment = DateTime::local(m[0], m[1], m[2], m[3], m[4], m[5], 999, 999);
    const DateTime key = DateTime::local(c.day[0], c.day[1], c.day[2]);
    EXPECT_EQ(SyncDao::dayKey(moment), key) << c.zone << " " << moment.toString();
    EXPECT_EQ(SyncDao::dayKey(moment.toUtc()), key) << "a UTC value reads in local time";
    EXPECT_EQ(LocalDay::of(moment).end, DateTime::local(c.day[0], c.day[1], c.day[2] + 1));
  }
}

TEST_F(SyncDaoTest, NumbersCountPerDeviceAndLocalDay) {
  const DateTime morning = DateTime::local(2025, 3, 1, 8, 15);
  const DateTime evening = DateTime::local(2025, 3, 1, 23, 59, 59);
  const DateTime nextDay = DateTime::local(2025, 3, 2, 0, 0, 0);
  auto next = [&](const char* device, DateTime at) {
    return runUntilDone(dao.getNextSequence(device, at));
  };
  auto last = [&](const char* device, DateTime at) {
    return runUntilDone(dao.getLastHash(device, at));
  };

  EXPECT_EQ(next("d1", morning), 1);
  EXPECT_EQ(last("d1", morning), std::nullopt);

  runUntilDone(dao.updateSequence("d1", morning, 5, "h5"));
  for (DateTime sameDay : {morning, evening, DateTime::local(2025, 3, 1, 0, 0, 0)}) {
    EXPECT_EQ(next("d1", sameDay), 6) << sameDay.toString();
    EXPECT_EQ(last("d1", sameDay), "h5");
  }
  EXPECT_EQ(next("d1", nextDay), 1);
  EXPECT_EQ(last("d1", nextDay), std::nullopt);
  EXPECT_EQ(next("d2", morning), 1);  // another device counts on its own

  // The number is stored as given: it is not checked to grow.
  runUntilDone(dao.updateSequence("d1", evening, 3, "h3"));
  EXPECT_EQ(next("d1", morning), 4);
  EXPECT_EQ(last("d1", morning), "h3");

  // A new day starts its own row and leaves the day before alone.
  runUntilDone(dao.updateSequence("d1", nextDay, 1, std::nullopt));
  EXPECT_EQ(next("d1", nextDay), 2);
  EXPECT_EQ(last("d1", nextDay), std::nullopt);
  EXPECT_EQ(next("d1", evening), 4);
  runUntilDone(dao.updateSequence("d2", morning, 7, ""));
  EXPECT_EQ(last("d2", morning), std::nullopt);  // an empty hash counts as none

  // The key is stored as the Unix second of local midnight.
  EXPECT_EQ(
      s.scalar("SELECT date FROM device_sequence WHERE device_id = 'd1' ORDER BY date")->integer(),
      DateTime::local(2025, 3, 1).unixSeconds());
  EXPECT_EQ(s.scalar("SELECT COUNT(*) FROM device_sequence")->integer(), 3);
}

// The chain's form: the next number, the last hash, the sale and the new head of the sequence
// in one transaction of the caller.
std::function<std::int64_t(Connection&)> chainedSale(AppDatabase* db, std::string id, DateTime at,
                                                     bool failLate) {
  return [db, id, at, failLate](Connection& c) {
    SyncDao& dao = db->syncDao();
    const std::int64_t number = dao.getNextSequence(c, "d1", at);
    const auto previous = dao.getLastHash(c, "d1", at);
    db->transactionDao().insertTransaction(
        c, testing::saleRow(id, at, {.status = "completed", .prevHash = previous}, number));
    dao.updateSequence(c, "d1", at, number, "hash-" + id);
    if (failLate) throw std::runtime_error("stock deduction failed");
    return number;
  };
}

Task<std::int64_t> storeChainedSale(AppDatabase* db, std::string id, DateTime at, bool failLate) {
  auto write = db->transaction(chainedSale(db, std::move(id), at, failLate));  // a named task
  co_return co_await std::move(write);
}

TEST_F(SyncDaoTest, TheSequenceMovesOnlyWithTheSaleThatTookIt) {
  const DateTime at = s.now();
  // Two sales stored at the same time each take their own number.
  testing::StartedTask<std::int64_t> first(storeChainedSale(&s.db, "s1", at, false));
  testing::StartedTask<std::int64_t> second(storeChainedSale(&s.db, "s2", at, false));
  ASSERT_TRUE(pumpUntil([&] { return first.done() && second.done(); }));
  EXPECT_EQ(first.get(), 1);
  EXPECT_EQ(second.get(), 2);
  EXPECT_EQ(runUntilDone(s.db.transactionDao().getTransaction("s2"))->prevHash, "hash-s1");

  // A sale that fails after taking its number leaves neither a row nor a moved counter.
  EXPECT_THROW(runUntilDone(storeChainedSale(&s.db, "s3", at, true)), std::runtime_error);
  EXPECT_EQ(runUntilDone(s.db.transactionDao().getTransaction("s3")), std::nullopt);
  EXPECT_EQ(runUntilDone(dao.getNextSequence("d1", at)), 3);
  EXPECT_EQ(runUntilDone(dao.getLastHash("d1", at)), "hash-s2");
}

// --- Settings ---------------------------------------------------------------------------------

TEST_F(SyncDaoTest, SettingsReadAsStoredTexts) {
  EXPECT_EQ(runUntilDone(dao.getBusinessSetting("tax_mode")), std::nullopt);
  EXPECT_TRUE(runUntilDone(dao.getAllBusinessSettings()).empty());

  s.onWorker([this](Connection& c) {
    c.insert(s.db.businessSettings(), BusinessSettingsCompanion::insert("tax_mode", "govt_tax"));
    c.insert(s.db.businessSettings(), BusinessSettingsCompanion::insert("govt_tax_rate", "5"));
  });
  EXPECT_EQ(runUntilDone(dao.getBusinessSetting("tax_mode")), "govt_tax");
  EXPECT_EQ(runUntilDone(dao.getBusinessSetting("TAX_MODE")), std::nullopt);
  EXPECT_EQ(runUntilDone(dao.getAllBusinessSettings()),
            (std::map<std::string, std::string>{{"govt_tax_rate", "5"}, {"tax_mode", "govt_tax"}}));
}

}  // namespace
}  // namespace morvane

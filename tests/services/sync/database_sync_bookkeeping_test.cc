// The sync status counts as the stores give them, and the providers that wire them in.
#include "app/services/sync/database_sync_bookkeeping.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/database/daos/sync_dao.h"
#include "app/providers/auth/device_registration_provider.h"
#include "app/providers/platform/clock_provider.h"
#include "app/providers/platform/secure_store_provider.h"
#include "app/providers/sync/sync_providers.h"
#include "database/tables/stock_deltas.h"
#include "database/tables/transactions.h"
#include "tests/database/sales_test_support.h"
#include "tests/support/fake_secure_store.h"
#include "tests/support/unserved_api.h"

namespace morvane {
namespace {

// Each test starts with a newly seeded database. The helpers write rows straight into the tables
// with a chosen age and sync status, so the tests can state exact counts and order without running
// a real push.
class DatabaseSyncBookkeepingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The deleter does nothing because the database is a member of data_, which destroys it. A
    // normal shared_ptr would delete an object that was never allocated on its own.
    db_ = std::shared_ptr<AppDatabase>(&data_.db, [](AppDatabase*) {});
    // Two sales waiting, one voided before its push (not waiting), two refused, newest first.
    sale("waiting-1", 50, "completed", "pending", std::nullopt);
    sale("waiting-2", 40, "completed", "pending", std::nullopt);
    sale("voided", 30, "voided", "pending", std::nullopt);
    sale("failed-new", 20, "completed", "failed", "Voucher spent");
    // Inserted after failed-new but 70 minutes older, so a query that went by insertion order
    // would report "Voucher spent" instead.
    sale("failed-old", 90, "completed", "failed", "Totals shortfall");
    waste("w-new", 10, "failed", std::nullopt);
    waste("w-old", 60, "failed", "Unknown ingredient");
    waste("w-pending", 5, "pending", std::nullopt);
  }

  // The LL suffix keeps the product in 64 bits: 90 minutes is 5,400,000,000 microseconds, more
  // than a 32-bit int holds.
  DateTime ago(int minutes) { return data_.now().plusMicroseconds(-minutes * 60'000'000LL); }
  void sale(std::string id, int minutesAgo, std::string status, std::string sync,
            std::optional<std::string> error) {
    TransactionsCompanion::InsertOptions options;
    options.status = std::move(status);
    options.syncStatus = std::move(sync);
    // Without an error the option stays unset, and the failed record reads back as nullopt.
    if (error) options.lastSyncError = *error;
    auto row = testing::saleRow(std::move(id), ago(minutesAgo), std::move(options));
    data_.onWorker([this, row](Connection& c) { c.insert(data_.db.transactions(), row); });
  }
  void waste(std::string id, int minutesAgo, std::string sync, std::optional<std::string> error) {
    StockDeltasCompanion::InsertOptions options;
    options.syncStatus = std::move(sync);
    if (error) options.lastSyncError = *error;
    auto row = StockDeltasCompanion::insert(std::move(id), "b1", "ing-1", "waste", -2.0,
                                            ago(minutesAgo), std::move(options));
    data_.onWorker([this, row](Connection& c) { c.insert(data_.db.stockDeltas(), row); });
  }

  // "Sync Now" below reaches a server that has nothing to say.
  testing::UnservedApi api_;
  testing::SalesDatabase data_;
  // Does not keep the database alive. Declared after data_, so it is destroyed first; copies
  // handed to providers must not be used once the fixture is gone.
  std::shared_ptr<AppDatabase> db_;
};

TEST_F(DatabaseSyncBookkeepingTest, CountsWhatWaitsAndWhatFailedOldestFirst) {
  DatabaseSyncBookkeeping records(db_);
  // Three rows have sync status "pending", but the voided one is left out, so the sale's own
  // status counts too.
  EXPECT_EQ(runUntilDone(records.unsyncedSaleCount()), 2);
  EXPECT_EQ(runUntilDone(records.failedSaleCount()), 2);
  EXPECT_EQ(runUntilDone(records.oldestFailedSaleError()), "Totals shortfall");
  // A failed record without a message keeps its place in the list: w-old at 60 minutes, then w-new
  // at 10. The pending one is absent.
  EXPECT_EQ(runUntilDone(records.failedWasteErrors()),
            (std::vector<std::optional<std::string>>{"Unknown ingredient", std::nullopt}));

  // The failed waste records stay, so the nullopt below also shows that their errors never stand
  // in for a sale's.
  data_.exec("DELETE FROM transactions WHERE sync_status = 'failed'");
  EXPECT_EQ(runUntilDone(records.oldestFailedSaleError()), std::nullopt);
}

TEST_F(DatabaseSyncBookkeepingTest, SyncNowAndTheBadgeReadTheStores) {
  ProviderContainer container;
  auto clock = std::make_shared<testing::FakeClock>();
  container.overrideWithValue<Clock>(clockProvider, clock);
  container.overrideWithValue<SecureStore>(secureStoreProvider,
                                           std::make_shared<testing::FakeSecureStore>());
  container.overrideWithValue(databaseProvider, db_);

  runUntilDone(container.read(syncServiceProvider)->runSync());
  const SyncState& s = container.read(syncProvider)->state();
  EXPECT_EQ(s.pendingCount, 2);  // nothing is pushed yet
  EXPECT_EQ(s.failedCount, 4);   // two sales and two waste records
  EXPECT_EQ(s.lastErrorMessage, "Totals shortfall");

  auto badge = container.read(failedSyncCountProvider);
  // The count arrives asynchronously. The assertion ends the test before the next line could
  // dereference an empty value.
  ASSERT_TRUE(pumpUntil([&] { return badge->state().hasValue(); }));
  EXPECT_EQ(*badge->state().value, 2);  // sales only
  data_.exec("UPDATE transactions SET sync_status = 'failed' WHERE id = 'waiting-1'");
  // The same badge object goes from 2 to 3 without being read from the container again, so it has
  // to follow changes to the table.
  ASSERT_TRUE(pumpUntil([&] { return *badge->state().value == 3; }));
  container.dispose();
}

TEST_F(DatabaseSyncBookkeepingTest, TheServiceTakesTheRegisteredDeviceIdWhenItIsKnown) {
  ProviderContainer container;
  container.overrideWithValue<SecureStore>(secureStoreProvider,
                                           std::make_shared<testing::FakeSecureStore>());
  container.overrideWithValue(databaseProvider, db_);
  // Stored before the service is first built, so the "unknown" below comes from a read that has
  // not finished, not from a missing registration.
  runUntilDone(data_.db.syncDao().saveDeviceRegistration(DeviceRegistrationCompanion::insert(
      "dev-7", "Till", "b1", "cafe", "Cafe", DateTime::local(2025, 3, 1))));

  // Built before the registration has been read, as at start-up: the fallback, and the read
  // starts with it.
  auto early = container.read(syncServiceProvider);
  EXPECT_EQ(early->service().deviceId(), "unknown");
  // Must come before the read on the next line, which would itself create the provider and hide
  // whether the service had started it.
  ASSERT_TRUE(container.exists(deviceRegistrationProvider));
  auto registration = container.read(deviceRegistrationProvider);
  ASSERT_TRUE(pumpUntil([&] { return !registration->state().isLoading; }));

  // Built once the registration is known: its device id.
  container.invalidate(syncServiceProvider);
  // The id is fixed when the service is built, so it takes the invalidation above to get a service
  // carrying "dev-7".
  EXPECT_EQ(container.read(syncServiceProvider)->service().deviceId(), "dev-7");
  container.dispose();
}

}  // namespace
}  // namespace morvane

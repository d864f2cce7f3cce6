// The registration as the router sees it: read once from the database, refreshed on demand.
#include "app/providers/auth/device_registration_provider.h"

#include <gtest/gtest.h>

#include "app/database/app_database.h"
#include "app/database/daos/sync_dao.h"
#include "app/providers/auth/registration_status.h"
#include "tests/support/temp_dir.h"

namespace morvane {
namespace {

class DeviceRegistrationProviderTest : public ::testing::Test {
 protected:
  DeviceRegistrationProviderTest() {
    container.overrideWithValue(
        databaseProvider,
        std::make_shared<AppDatabase>(std::make_shared<FixedDocumentsDir>(dir.path())));
  }

  void save(const char* deviceId) {
    auto db = container.read(databaseProvider);
    runUntilDone(db->syncDao().saveDeviceRegistration(DeviceRegistrationCompanion::insert(
        deviceId, "Till", "b1", "cafe", "Cafe", DateTime::local(2025, 3, 1))));
  }
  bool settled() { return !container.read(deviceRegistrationProvider)->state().isLoading; }

  testing::TempDir dir;
  ProviderContainer container;
};

TEST_F(DeviceRegistrationProviderTest, TheStatusFollowsEachReadOfTheRegistration) {
  auto status = container.read(registrationStatusProvider);
  auto first = container.read(deviceRegistrationProvider);
  EXPECT_TRUE(first->state().isLoading);
  EXPECT_FALSE(status->registered());
  ASSERT_TRUE(pumpUntil([&] { return settled(); }));
  EXPECT_FALSE(first->state().hasError());  // an empty table is no registration, not an error
  EXPECT_EQ(*first->state().value, std::nullopt);
  EXPECT_FALSE(status->registered());

  // Saved, but not read again: the terminal still counts as not enrolled.
  save("dev-1");
  pumpUntil([] { return false; }, 50);
  EXPECT_FALSE(status->registered());

  refreshDeviceRegistration(container);
  auto second = container.read(deviceRegistrationProvider);
  EXPECT_NE(second, first);
  ASSERT_TRUE(pumpUntil([&] { return settled(); }));
  EXPECT_EQ((*second->state().value)->deviceId, "dev-1");
  EXPECT_TRUE(status->registered());

  // A read that fails (two rows) counts as not enrolled; the answer known before stays visible
  // while the read runs.
  auto db = container.read(databaseProvider);
  runUntilDone(db->run([&db](Connection& c) {
    c.insert(db->deviceRegistration(),
             DeviceRegistrationCompanion::insert("dev-2", "Till", "b1", "cafe", "Cafe",
                                                 DateTime::local(2025, 3, 1)));
  }));
  refreshDeviceRegistration(container);
  EXPECT_TRUE(status->registered());
  ASSERT_TRUE(pumpUntil([&] { return settled(); }));
  EXPECT_TRUE(container.read(deviceRegistrationProvider)->state().hasError());
  EXPECT_FALSE(status->registered());
}

}  // namespace
}  // namespace morvane

#include "app/providers/auth/registration_reset.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/core/event_loop.h"
#include "app/database/app_database.h"
#include "app/providers/auth/device_registration_provider.h"
#include "tests/support/temp_dir.h"

namespace morvane {
namespace {

using ::testing::ElementsAre;

TEST(RegistrationResetTest, TheRegistrationAndTheBusinessSettingsAreReadAfreshInOrder) {
  testing::TempDir dir;
  ProviderContainer container;
  auto db = std::make_shared<AppDatabase>(std::make_shared<FixedDocumentsDir>(dir.path()));
  container.overrideWithValue(databaseProvider, db);
  std::vector<std::string> disposed;
  // Stand-ins under the settings providers' names, each noting when it goes.
  std::vector<Provider<int>> settings;
  // They are created in a different order from the one expected below, so a container that
  // disposed in creation order, or its reverse, would fail.
  for (const char* name : {"recipeConsumptionEnabledProvider", "taxConfigProvider",
                           "insufficientStockBehaviorProvider", "maxDiscountPercentProvider"}) {
    settings.emplace_back(name, [&disposed, name](Ref& ref) {
      ref.onDispose([&disposed, name] { disposed.push_back(name); });
      return std::make_shared<int>(0);
    });
    // Reading builds the provider; until then no disposal callback is registered and nothing would
    // be logged.
    container.read(settings.back());
  }
  auto first = container.read(deviceRegistrationProvider);
  ASSERT_TRUE(pumpUntil([&] { return !first->state().isLoading; }));
  auto subscription = first->listen([&](const auto&) {});
  // The registration's own disposal is seen through its replacement.
  bool registrationDisposedFirst = false;
  Provider<int> probe("probe", [&](Ref& ref) {
    // Watching ties the probe to the registration, so invalidating the registration disposes the
    // probe too.
    ref.watch(deviceRegistrationProvider);
    ref.onDispose([&] { registrationDisposedFirst = disposed.empty(); });
    return std::make_shared<int>(0);
  });
  container.read(probe);

  invalidateRegistrationDependents(container);

  EXPECT_TRUE(registrationDisposedFirst);
  EXPECT_THAT(disposed,
              ElementsAre("taxConfigProvider", "maxDiscountPercentProvider",
                          "insufficientStockBehaviorProvider", "recipeConsumptionEnabledProvider"));
  EXPECT_TRUE(container.exists(deviceRegistrationProvider));  // its new read has started
  EXPECT_NE(container.read(deviceRegistrationProvider), first);
  // Remaining disposal callbacks write to the log and the flag, both declared after the container
  // and so destroyed before it. Disposing here runs them while those still exist.
  container.dispose();
  db->close();
}

}  // namespace
}  // namespace morvane

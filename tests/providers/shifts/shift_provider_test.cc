#include "app/providers/shifts/shift_provider.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/core/event_loop.h"
#include "app/core/platform_channel.h"
#include "app/providers/platform/secure_store_provider.h"
#include "app/providers/shifts/shift_status.h"
#include "tests/support/fake_secure_store.h"

namespace morvane {
namespace {

struct RestoreCase {
  const char* name;
  std::map<std::string, std::string> stored;
  bool open;
  std::optional<double> balance;
  std::optional<DateTime> openedAt;
};

TEST(ShiftNotifierTest, RestoresAShiftOnlyWhenItsIdAndOpeningTimeAreStored) {
  const auto at = DateTime::local(2024, 3, 9, 7, 45, 12);
  const std::vector<RestoreCase> cases{
      {"a complete shift",
       {{"shift_id", "s-9"},
        {"shift_opened_at", "2024-03-09T07:45:12.000"},
        {"shift_opening_balance", "150000.5"}},
       true,
       150000.5,
       at},
      {"no balance",
       {{"shift_id", "s-9"}, {"shift_opened_at", "2024-03-09T07:45:12"}},
       true,
       0.0,
       at},
      {"a balance that is no number",
       {{"shift_id", "s-9"},
        {"shift_opened_at", "2024-03-09T07:45:12"},
        {"shift_opening_balance", "50,000"}},
       true,
       0.0,
       at},
      {"a time that is no date",
       {{"shift_id", "s-9"}, {"shift_opened_at", "this morning"}, {"shift_opening_balance", "100"}},
       true,
       100.0,
       std::nullopt},
      {"no opening time",
       {{"shift_id", "s-9"}, {"shift_opening_balance", "100"}},
       false,
       std::nullopt,
       std::nullopt},
      {"no id", {{"shift_opened_at", "2024-03-09T07:45:12"}}, false, std::nullopt, std::nullopt},
      {"nothing stored", {}, false, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto store = std::make_shared<testing::FakeSecureStore>(c.stored);
    ShiftNotifier notifier(store);
    auto initial = notifier.stateObject();
    runUntilDone(notifier.restoreFromStorage());
    const ShiftState& s = notifier.state();
    EXPECT_FALSE(s.isLoading);
    EXPECT_EQ(s.isOpen, c.open);
    if (c.open) {
      EXPECT_EQ(s.shiftId, "s-9");
      EXPECT_EQ(s.openingBalance, c.balance);
      EXPECT_EQ(s.openedAt, c.openedAt);
    } else {
      EXPECT_EQ(notifier.stateObject(), initial);  // left as it was
    }
  }
}

TEST(ShiftNotifierTest, AFailingStoreReadPropagatesAndChangesNothing) {
  auto store = std::make_shared<testing::FakeSecureStore>(
      std::map<std::string, std::string>{{"shift_id", "s-9"}, {"shift_opened_at", "2024-03-09"}});
  store->failWith("Cannot create an item in a locked collection");
  ShiftNotifier notifier(store);
  EXPECT_THROW(runUntilDone(notifier.restoreFromStorage()), std::runtime_error);
  EXPECT_FALSE(notifier.state().isOpen);
}

TEST(ShiftProviderTest, TheRouteTableSeesTheRestoredShift) {
  ProviderContainer container;
  container.overrideWithValue<SecureStore>(
      secureStoreProvider,
      std::make_shared<testing::FakeSecureStore>(std::map<std::string, std::string>{
          {"shift_id", "s-4"}, {"shift_opened_at", "2024-03-09T07:45:12"}}));
  auto status = container.read(shiftStatusProvider);
  EXPECT_FALSE(status->isOpen());
  EXPECT_EQ(status->openShiftId(), std::nullopt);
  runUntilDone(container.read(shiftProvider)->restoreFromStorage());
  EXPECT_TRUE(status->isOpen());  // read at the moment of asking
  EXPECT_EQ(status->openShiftId(), "s-4");
}

TEST(SecureStoreProviderTest, WithoutAnEngineEveryCallFailsClearly) {
  ASSERT_EQ(platformMessenger(), nullptr);
  ProviderContainer container;
  auto store = container.read(secureStoreProvider);
  try {
    runUntilDone(store->read("shift_id"));
    FAIL() << "a store without an engine answered";
  } catch (const PlatformException& e) {
    EXPECT_STREQ(e.what(), "The secure key store is not available");
  }
  // The shift state can still be read: only restoring it needs the store.
  EXPECT_FALSE(container.read(shiftStatusProvider)->isOpen());
}

}  // namespace
}  // namespace morvane

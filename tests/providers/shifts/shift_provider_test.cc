/*
 * Checks how an open shift lives both in memory and in the secure store, using a fake store whose
 * values the tests read directly. Opening changes the state first and writes the keys afterwards;
 * restoring reads them back into a new notifier; closing deletes them and puts an entry into the
 * stored history. The history tests cover parsing, order and the size limit, and the last two read
 * the shift through providers, with a store and without an engine.
 */
#include "app/providers/shifts/shift_provider.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/core/event_loop.h"
#include "app/core/platform_channel.h"
#include "app/providers/platform/secure_store_provider.h"
#include "app/providers/shifts/shift_status.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_secure_store.h"

namespace morvane {
namespace {

// One set of stored keys and the state expected from it; balance and openedAt are compared only
// when open is true.
struct RestoreCase {
  const char* name;
  std::map<std::string, std::string> stored;
  bool open;
  std::optional<double> balance;
  std::optional<DateTime> openedAt;
};

TEST(ShiftNotifierTest, RestoresAShiftOnlyWhenItsIdAndOpeningTimeAreStored) {
  const auto at = DateTime::local(2024, 3, 9, 7, 45, 12);
  // The id and the opening time decide whether a shift opens, and by their presence alone: "this
  // morning" still opens one, with no time. The balance does not decide: missing or unreadable,
  // like "50,000" with its comma, it becomes 0.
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
  // Both keys that a restore needs are present, so a closed state afterwards comes from the failed
  // read and not from missing data.
  auto store = std::make_shared<testing::FakeSecureStore>(
      std::map<std::string, std::string>{{"shift_id", "s-9"}, {"shift_opened_at", "2024-03-09"}});
  store->failWith("Cannot create an item in a locked collection");
  ShiftNotifier notifier(store);
  EXPECT_THROW(runUntilDone(notifier.restoreFromStorage()), std::runtime_error);
  EXPECT_FALSE(notifier.state().isOpen);
}

TEST(ShiftNotifierTest, OpensAtOnceAndStoresTheShiftInItsStoredForms) {
  auto store = std::make_shared<testing::FakeSecureStore>();
  ShiftNotifier notifier(store);
  int notified = 0;
  auto subscription = notifier.listen([&](const ShiftState&) { ++notified; });
  const auto at = DateTime::local(2024, 5, 1, 8, 30);
  // The task is held, not run to its end, so the checks below see what setShiftOpen did before its
  // writes finished: state set, one notification, store empty.
  auto writes = notifier.setShiftOpen("S1", 50000, at);
  // Open before anything is written: the dashboard and the router see it at once.
  EXPECT_TRUE(notifier.state().isOpen);
  EXPECT_EQ(notifier.state().shiftId, "S1");
  EXPECT_EQ(notifier.state().openingBalance, 50000.0);
  EXPECT_EQ(notifier.state().openedAt, at);
  EXPECT_EQ(notified, 1);
  EXPECT_TRUE(store->values.empty());
  runUntilDone(std::move(writes));
  // The whole map is compared, so an extra key would fail as well. The balance 50000 is stored
  // with a decimal part, as "50000.0", and the time with milliseconds and no zone mark.
  EXPECT_EQ(store->values,
            (std::map<std::string, std::string>{{"shift_id", "S1"},
                                                {"shift_opened_at", "2024-05-01T08:30:00.000"},
                                                {"shift_opening_balance", "50000.0"}}));

  // A UTC time is stored and shown as local time; a fraction keeps its digits.
  const auto utc = DateTime::utc(2024, 5, 1, 1, 2, 3, 450);
  runUntilDone(notifier.setShiftOpen("S2", 1250.75, utc));
  EXPECT_FALSE(notifier.state().openedAt->isUtc());
  // The expected text is worked out through toLocal(), so the test holds in whichever time zone
  // the machine runs.
  EXPECT_EQ(store->values["shift_opened_at"], utc.toLocal().toIso8601String());
  EXPECT_EQ(store->values["shift_opening_balance"], "1250.75");

  // What was stored restores to the same shift.
  ShiftNotifier restarted(store);
  // A second notifier starts without S2 in memory, so what it shows can come only from the store.
  runUntilDone(restarted.restoreFromStorage());
  EXPECT_EQ(restarted.state().shiftId, "S2");
  EXPECT_EQ(restarted.state().openingBalance, 1250.75);
  EXPECT_EQ(restarted.state().openedAt, utc.toLocal());
}

TEST(ShiftNotifierTest, AFailedWriteReachesTheCallerAndCanBeRetried) {
  auto store = std::make_shared<testing::FakeSecureStore>();
  ShiftNotifier notifier(store);
  store->failWith("Cannot create an item in a locked collection");
  EXPECT_THROW(runUntilDone(notifier.setShiftOpen("S1", 100, DateTime::local(2024, 5, 1, 9))),
               PlatformException);
  EXPECT_TRUE(notifier.state().isOpen);  // the server opened it: this session keeps it
  store->failure.reset();
  // persistOpenShift takes no arguments: it writes the shift still held in the state, which is why
  // a failed write must not close it.
  runUntilDone(notifier.persistOpenShift());
  EXPECT_EQ(store->values["shift_id"], "S1");
  EXPECT_EQ(store->values["shift_opened_at"], "2024-05-01T09:00:00.000");
  EXPECT_EQ(store->values["shift_opening_balance"], "100.0");
}

TEST(ShiftNotifierTest, ClosingForgetsTheShiftAndRecordsItInTheHistory) {
  auto clock = std::make_shared<testing::FakeClock>();
  // Read from the same fake clock before closing; the test does not advance it, so this equals the
  // time closeShift records.
  const auto closedAt = DateTime::fromTimePoint(clock->now());
  // An older entry with null times is already there, to show that closing adds in front of it and
  // keeps its nulls.
  auto store = std::make_shared<testing::FakeSecureStore>(std::map<std::string, std::string>{
      {"shift_history", R"([{"shift_id":"S0","opened_at":null,"closed_at":null}])"}});
  ShiftNotifier notifier(store, clock);
  const auto openedAt = DateTime::local(2024, 5, 1, 8, 30);
  runUntilDone(notifier.setShiftOpen("S1", 500, openedAt));

  auto closing = notifier.closeShift();
  runUntilDone(std::move(closing));
  EXPECT_FALSE(notifier.state().isOpen);
  EXPECT_EQ(notifier.state().shiftId, std::nullopt);
  EXPECT_EQ(store->values.count("shift_id") + store->values.count("shift_opened_at") +
                store->values.count("shift_opening_balance"),
            0u);
  // S1 comes before S0, newest first, and its closing time is formatted by storedTime, the
  // notifier's own form for stored times.
  EXPECT_EQ(store->values["shift_history"],
            R"([{"shift_id":"S1","opened_at":"2024-05-01T08:30:00.000","closed_at":")" +
                ShiftNotifier::storedTime(closedAt) +
                R"("},{"shift_id":"S0","opened_at":null,"closed_at":null}])");

  // Closing again: the keys are deleted once more (a leftover from a crash goes too), the
  // history stays as it is.
  const auto history = store->values["shift_history"];
  // Written behind the notifier's back: its state is already closed, so closeShift must delete the
  // keys even when it knows of no open shift.
  store->values["shift_id"] = "stale";
  runUntilDone(notifier.closeShift());
  EXPECT_EQ(store->values.count("shift_id"), 0u);
  EXPECT_EQ(store->values["shift_history"], history);
}

TEST(ShiftHistoryStoreTest, LoadsWhatCanBeReadAndNothingElse) {
  struct Case {
    const char* name;
    std::optional<std::string> stored;
    std::vector<std::string> ids;
  };
  // Text that is no JSON list gives no entries, but a bad entry costs only itself. In the last
  // case the number 42 becomes the text "42"; the entry without an id, the bare string S9 and the
  // null id are dropped; S2 stays although its time is unreadable.
  const std::vector<Case> cases{
      {"nothing stored", std::nullopt, {}},
      {"empty text", "", {}},
      {"not JSON", "shift S1", {}},
      {"a JSON object", R"({"shift_id":"S1"})", {}},
      {"a number id and one without id",
       R"([{"shift_id":42,"closed_at":"2024-05-01T17:00:00"},{"opened_at":"2024-05-01"},"S9",)"
       R"({"shift_id":null},{"shift_id":"S2","opened_at":"yesterday"}])",
       {"42", "S2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto store = std::make_shared<testing::FakeSecureStore>();
    if (c.stored) store->values["shift_history"] = *c.stored;
    const auto entries = runUntilDone(ShiftHistoryStore(store).load());
    std::vector<std::string> ids;
    for (const auto& e : entries) ids.push_back(e.shiftId);
    EXPECT_EQ(ids, c.ids);
  }
  auto store = std::make_shared<testing::FakeSecureStore>(std::map<std::string, std::string>{
      {"shift_history", R"([{"shift_id":42,"closed_at":"2024-05-01T17:00:00"},)"
                        R"({"shift_id":"S2","opened_at":"yesterday"}])"}});
  const auto entries = runUntilDone(ShiftHistoryStore(store).load());
  ASSERT_EQ(entries.size(), 2u);
  // Absent from the JSON, unlike the second entry's, which is there but is no date; both end up as
  // no value.
  EXPECT_EQ(entries[0].openedAt, std::nullopt);
  EXPECT_EQ(entries[0].closedAt, DateTime::local(2024, 5, 1, 17));
  EXPECT_EQ(entries[1].openedAt, std::nullopt);  // unreadable
}

TEST(ShiftHistoryStoreTest, KeepsTwentyNewestFirstAndOneEntryPerShift) {
  auto store = std::make_shared<testing::FakeSecureStore>();
  ShiftHistoryStore history(store);
  // Fills the list exactly: S1 to S20, closed on 1 to 20 May, each recorded in front of the one
  // before. S21 then pushes out the last.
  for (int i = 1; i <= 20; ++i) {
    runUntilDone(history.recordClosedShift(
        {"S" + std::to_string(i), std::nullopt, DateTime::local(2024, 5, i, 17)}));
  }
  runUntilDone(history.recordClosedShift({"S21", std::nullopt, DateTime::local(2024, 5, 21)}));
  auto entries = runUntilDone(history.load());
  ASSERT_EQ(entries.size(), ShiftHistoryStore::kMaxEntries);
  EXPECT_EQ(entries.front().shiftId, "S21");
  EXPECT_EQ(entries.back().shiftId, "S2");  // S1, the oldest, is gone

  // A shift recorded again moves to the front with its new times; no second entry.
  const auto reopened = DateTime::local(2024, 6, 1, 8);
  // S10 is in the middle of the full list. Its old entry goes as the new one comes in, so the size
  // stays 20 and no other shift is pushed out.
  runUntilDone(history.recordClosedShift({"S10", reopened, DateTime::local(2024, 6, 1, 17)}));
  entries = runUntilDone(history.load());
  EXPECT_EQ(entries.size(), 20u);
  EXPECT_EQ(entries.front().shiftId, "S10");
  EXPECT_EQ(entries.front().openedAt, reopened);
  EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                          [](const ShiftHistoryEntry& e) { return e.shiftId == "S10"; }),
            1);

  // Bad stored data gives way to a fresh list.
  store->values["shift_history"] = "{not json";
  runUntilDone(history.recordClosedShift({"S30", std::nullopt, std::nullopt}));
  EXPECT_EQ(store->values["shift_history"],
            R"([{"shift_id":"S30","opened_at":null,"closed_at":null}])");
}

TEST(ShiftProviderTest, TheRouteTableSeesTheRestoredShift) {
  ProviderContainer container;
  container.overrideWithValue<SecureStore>(
      secureStoreProvider,
      std::make_shared<testing::FakeSecureStore>(std::map<std::string, std::string>{
          {"shift_id", "s-4"}, {"shift_opened_at", "2024-03-09T07:45:12"}}));
  // Obtained before the restore and used again after it: the same object has to give the new
  // answer, without a second read from the container.
  auto status = container.read(shiftStatusProvider);
  EXPECT_FALSE(status->isOpen());
  EXPECT_EQ(status->openShiftId(), std::nullopt);
  runUntilDone(container.read(shiftProvider)->restoreFromStorage());
  EXPECT_TRUE(status->isOpen());  // read at the moment of asking
  EXPECT_EQ(status->openShiftId(), "s-4");
}

TEST(SecureStoreProviderTest, WithoutAnEngineEveryCallFailsClearly) {
  // The test rests on no messenger being set; with one, the store would have an engine to talk to.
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

#include "app/providers/sync/sync_providers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "app/core/event_loop.h"
#include "app/database/app_database.h"
#include "app/providers/auth/auth_provider.h"
#include "app/providers/platform/clock_provider.h"
#include "app/providers/platform/connectivity_providers.h"
#include "app/providers/platform/secure_store_provider.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_connectivity.h"
#include "tests/support/fake_secure_store.h"
#include "tests/support/fake_sync_bookkeeping.h"
#include "tests/support/scripted_sync_service.h"
#include "tests/support/started_task.h"
#include "tests/support/temp_dir.h"

namespace morvane {
namespace {

using namespace std::chrono_literals;
using testing::ScriptedSyncService;

// A container with fake ports. With `scripted`, the sync service is one whose steps the test
// watches; otherwise the container builds the real one.
class SyncProvidersTest : public ::testing::Test {
 protected:
  void setUp(bool scripted) {
    container_.overrideWithValue<Clock>(clockProvider, clock_);
    container_.overrideWithValue<SecureStore>(secureStoreProvider, store_);
    container_.overrideWithValue<Connectivity>(connectivityMonitorProvider, connectivity_);
    container_.overrideWithValue<SyncBookkeeping>(syncBookkeepingProvider, records_);
    container_.overrideWith(databaseProvider, [this](Ref&) {
      return std::make_shared<AppDatabase>(std::make_shared<FixedDocumentsDir>(dir_.path()));
    });
    if (scripted) {
      container_.overrideWith(syncServiceProvider, [this](Ref& ref) {
        auto managed = std::make_shared<ManagedSyncService>(sync_, ref.read(syncProvider),
                                                            ref.read(syncBookkeepingProvider));
        ref.onDispose([managed] { managed->stopAutoSync(); });
        return managed;
      });
    }
  }
  void TearDown() override { container_.dispose(); }

  AuthNotifier& auth() { return *container_.read(authProvider); }
  void signIn() { auth().setAuthenticated("b", "Cafe", "cafe", "u", "Aye", "cashier"); }
  SyncNotifier& syncState() { return *container_.read(syncProvider); }

  testing::TempDir dir_;
  std::shared_ptr<testing::FakeClock> clock_ = std::make_shared<testing::FakeClock>();
  std::shared_ptr<testing::FakeSecureStore> store_ = std::make_shared<testing::FakeSecureStore>();
  std::shared_ptr<testing::FakeConnectivity> connectivity_ =
      std::make_shared<testing::FakeConnectivity>();
  std::shared_ptr<testing::FakeSyncBookkeeping> records_ =
      std::make_shared<testing::FakeSyncBookkeeping>();
  std::shared_ptr<ScriptedSyncService> sync_ = std::make_shared<ScriptedSyncService>(clock_);
  ProviderContainer container_;
};

TEST_F(SyncProvidersTest, TheServiceStartsWithTheFallbackIdAndReadsConnectivityAtEachCall) {
  setUp(false);
  auto managed = container_.read(syncServiceProvider);
  auto& service = managed->service();
  EXPECT_EQ(service.deviceId(), "unknown");  // the registration is still loading at start-up
  EXPECT_FALSE(container_.exists(isOnlineProvider));  // not read until asked
  EXPECT_FALSE(service.isOnline());                   // the monitor has not reported yet
  connectivity_->report({ConnectivityKind::wifi});
  EXPECT_TRUE(service.isOnline());
  connectivity_->report({ConnectivityKind::none});
  EXPECT_FALSE(service.isOnline());
  connectivity_->report({ConnectivityKind::ethernet});

  managed->startAutoSync();
  EXPECT_TRUE(service.isAutoSyncRunning());
  container_.dispose();
  EXPECT_FALSE(service.isAutoSyncRunning());  // the provider's disposal stops it
  // The run under way (its server never answers here) keeps its time limit; once past it, the
  // run is over and no timer is left.
  clock_->advance(SyncService::kRunLimit + SyncService::kRunWindDown);
  ASSERT_TRUE(pumpUntil([&] { return !service.isSyncing(); }));
  EXPECT_EQ(clock_->pendingTimers(), 0u);
  EXPECT_FALSE(service.isOnline());  // the container's state is no longer read
}

TEST_F(SyncProvidersTest, AutoStartFollowsLaterSignInStatesOnly) {
  setUp(true);
  signIn();  // already signed in when it is read: the current state is not acted on
  EXPECT_TRUE(*container_.read(syncAutoStartProvider));
  EXPECT_EQ(sync_->runsStarted(), 0);
  EXPECT_EQ(clock_->pendingTimers(), 0u);

  signIn();
  EXPECT_EQ(sync_->runsStarted(), 1);  // a run at once
  clock_->advance(60s);
  EXPECT_EQ(sync_->runsStarted(), 2);  // then every 60 seconds
  clock_->advance(40s);
  auth().setError("Server unreachable");  // a new state, still signed in: restart now
  EXPECT_EQ(sync_->runsStarted(), 3);
  clock_->advance(20s);  // 120 s after sign-in, but only 20 s into the new rhythm
  EXPECT_EQ(sync_->runsStarted(), 3);
  clock_->advance(40s);
  EXPECT_EQ(sync_->runsStarted(), 4);

  auth().logout();
  EXPECT_FALSE(sync_->isAutoSyncRunning());
  clock_->advance(10min);
  EXPECT_EQ(sync_->runsStarted(), 4);
  auth().setLoading();  // not signed in: stays stopped
  auth().setError("Wrong PIN");
  clock_->advance(10min);
  EXPECT_EQ(sync_->runsStarted(), 4);

  signIn();
  EXPECT_EQ(sync_->runsStarted(), 5);
  EXPECT_TRUE(sync_->isAutoSyncRunning());
}

TEST_F(SyncProvidersTest, TheNetworkComingBackSendsWhatWaitsAtOnce) {
  setUp(true);
  container_.read(syncAutoStartProvider);
  connectivity_->report({ConnectivityKind::wifi});
  signIn();
  ASSERT_EQ(sync_->runsStarted(), 1);
  clock_->advance(10s);

  connectivity_->report({ConnectivityKind::none});  // gone: nothing runs for it
  EXPECT_EQ(sync_->runsStarted(), 1);
  clock_->advance(10s);
  connectivity_->report({ConnectivityKind::ethernet});  // back: a run at once
  EXPECT_EQ(sync_->runsStarted(), 2);
  connectivity_->report({ConnectivityKind::wifi});  // still online: no change
  EXPECT_EQ(sync_->runsStarted(), 2);
  clock_->advance(50s);  // the rhythm counts from the return, not from the sign-in
  EXPECT_EQ(sync_->runsStarted(), 2);
  clock_->advance(10s);
  EXPECT_EQ(sync_->runsStarted(), 3);

  // Signed out, the automatic sync stays stopped whatever the network does.
  auth().logout();
  connectivity_->report({ConnectivityKind::none});
  connectivity_->report({ConnectivityKind::wifi});
  EXPECT_EQ(sync_->runsStarted(), 3);
  EXPECT_FALSE(sync_->isAutoSyncRunning());
}

TEST_F(SyncProvidersTest, DisposalOfTheContainerStopsTheAutomaticSync) {
  setUp(true);
  container_.read(syncAutoStartProvider);
  signIn();
  ASSERT_TRUE(sync_->isAutoSyncRunning());
  container_.dispose();
  EXPECT_FALSE(sync_->isAutoSyncRunning());
  clock_->advance(5min);
  EXPECT_EQ(sync_->runsStarted(), 1);
}

TEST_F(SyncProvidersTest, DisposalOfTheAutoStartStopsTheSyncAndTheFollowing) {
  setUp(true);
  container_.read(syncAutoStartProvider);
  signIn();
  ASSERT_TRUE(sync_->isAutoSyncRunning());
  container_.invalidate(syncAutoStartProvider);
  EXPECT_FALSE(sync_->isAutoSyncRunning());
  clock_->advance(5min);
  signIn();  // nobody follows the sign-in state any more
  EXPECT_EQ(sync_->runsStarted(), 1);
}

TEST_F(SyncProvidersTest, AutomaticRunsSetOnlyTheTimeOfTheLastOneTheServerAnswered) {
  setUp(true);
  records_->failedSales = 1;
  records_->oldestSaleError = "refused";
  syncState().setPendingCount(2);
  syncState().setSyncHealth(1, "refused");
  container_.read(syncAutoStartProvider);
  signIn();
  clock_->advance(2min);  // the server never answered their pulls
  EXPECT_EQ(sync_->runsStarted(), 3);
  EXPECT_FALSE(syncState().state().lastSyncTime);
  EXPECT_FALSE(syncState().state().isSyncing);
  EXPECT_EQ(syncState().state().pendingCount, 2);
  EXPECT_EQ(syncState().state().failedCount, 1);
  EXPECT_EQ(syncState().state().lastErrorMessage, "refused");

  sync_->pullAnswered = true;
  clock_->advance(1min);
  const DateTime answered = DateTime::fromTimePoint(clock_->now());
  EXPECT_EQ(syncState().state().lastSyncTime, answered);
  EXPECT_FALSE(syncState().state().isSyncing);
  EXPECT_EQ(syncState().state().pendingCount, 2);
  EXPECT_EQ(syncState().state().failedCount, 1);
  EXPECT_EQ(syncState().state().lastErrorMessage, "refused");

  // A run that broke off after its pull is no sync.
  sync_->failAt = "deviceHeartbeat";
  clock_->advance(1min);
  EXPECT_EQ(sync_->runsStarted(), 5);
  EXPECT_EQ(syncState().state().lastSyncTime, answered);
}

// An automatic run that stops at a step says where, in the record staff see, and keeps the time
// of the last sync; the next run that goes through clears it.
TEST_F(SyncProvidersTest, AnAutomaticRunStoppedAtAStepIsToldUntilARunGoesThrough) {
  setUp(true);
  sync_->pullAnswered = true;
  container_.read(syncAutoStartProvider);
  signIn();
  const auto answered = syncState().state().lastSyncTime;
  ASSERT_TRUE(answered.has_value());

  clock_->advance(30s);
  sync_->holdAt = "refreshIngredientStock";
  clock_->advance(30s);  // the next tick's run waits at the stock read
  ASSERT_TRUE(sync_->gate.hasWaiter());
  sync_->holdAt.reset();
  clock_->advance(SyncService::kStepQuietLimit - 1s);
  EXPECT_FALSE(syncState().state().stoppedAt.has_value());
  clock_->advance(1s);
  EXPECT_EQ(syncState().state().stoppedAt, "the stock read");
  EXPECT_EQ(syncState().state().stoppedTime, DateTime::fromTimePoint(clock_->now()));
  EXPECT_EQ(syncState().state().lastSyncTime, answered);

  clock_->advance(1min);  // a tick whose run goes through
  EXPECT_FALSE(syncState().state().stoppedAt.has_value());
  EXPECT_EQ(syncState().state().lastSyncTime, DateTime::fromTimePoint(clock_->now()));
  sync_->gate.open();
}

TEST_F(SyncProvidersTest, EveryAutomaticRunCountsWhatFailedSoTheBarShowsARowItGaveUp) {
  setUp(true);
  container_.read(syncAutoStartProvider);
  signIn();
  EXPECT_EQ(syncState().state().failedCount, 0);

  // The next periodic run gives a waste record up, whether or not the server answered its pull.
  for (const bool answered : {false, true}) {
    SCOPED_TRACE(answered);
    sync_->pullAnswered = answered;
    records_->wasteErrors.push_back("Stock conflict");
    clock_->advance(1min);
    EXPECT_EQ(syncState().state().failedCount, static_cast<int>(records_->wasteErrors.size()));
    EXPECT_EQ(syncState().state().lastErrorMessage, "Stock conflict");
  }
  // And one that broke off counts too.
  records_->failedSales = 1;
  records_->oldestSaleError = "Product not found";
  sync_->failAt = "pushVoids";
  clock_->advance(1min);
  EXPECT_EQ(syncState().state().failedCount, 3);
  EXPECT_EQ(syncState().state().lastErrorMessage, "Product not found");
}

TEST_F(SyncProvidersTest, SyncNowMarksTheRunAndCountsWhatWaitsAndWhatFailed) {
  setUp(true);
  sync_->pushedCount = 4;
  records_->unsynced = 6;
  records_->failedSales = 1;
  records_->oldestSaleError = "Product not found";
  sync_->pullAnswered = true;
  std::vector<SyncState> seen;
  auto subscription = syncState().listen([&seen](const SyncState& s) { seen.push_back(s); });

  clock_->advance(90s);
  runUntilDone(container_.read(syncServiceProvider)->runSync());
  EXPECT_EQ(sync_->runsStarted(), 1);
  ASSERT_GE(seen.size(), 2u);
  EXPECT_TRUE(seen[0].isSyncing);
  EXPECT_EQ(seen[1].pendingCount, 6);  // counted before the run
  const SyncState& s = syncState().state();
  EXPECT_FALSE(s.isSyncing);
  EXPECT_EQ(s.pendingCount, 2);  // less the sales the run pushed
  EXPECT_EQ(s.lastSyncTime, DateTime::fromTimePoint(clock_->now()));
  EXPECT_EQ(s.failedCount, 1);
  EXPECT_EQ(s.lastErrorMessage, "Product not found");
  EXPECT_EQ(records_->reads,
            (std::vector<std::string>{"unsynced", "failedSales", "waste", "oldestSaleError"}));
}

// "Sync Now" during a timed run waits for it and then runs its own: the press sends what is
// queued, and "Last sync" is the end of a run that went through, never the press.
TEST_F(SyncProvidersTest, SyncNowWhileATimedRunIsGoingWaitsForItThenRunsItsOwn) {
  setUp(true);
  sync_->pushedCount = 1;
  sync_->pullAnswered = true;
  records_->unsynced = 3;
  sync_->holdAt = "pushVoids";
  container_.read(syncAutoStartProvider);
  signIn();
  ASSERT_TRUE(sync_->gate.hasWaiter());
  sync_->holdAt.reset();
  const auto lastBefore = syncState().state().lastSyncTime;
  clock_->advance(5s);

  testing::StartedTask<SyncResult> pressed(container_.read(syncServiceProvider)->runSync());
  pumpUntil([] { return false; }, 20);
  EXPECT_FALSE(pressed.done());
  EXPECT_TRUE(syncState().state().isSyncing);
  EXPECT_EQ(syncState().state().lastSyncTime, lastBefore);

  clock_->advance(5s);
  sync_->gate.open();
  ASSERT_TRUE(pumpUntil([&] { return pressed.done(); }));
  EXPECT_EQ(sync_->runsStarted(), 2);
  const SyncState& s = syncState().state();
  EXPECT_FALSE(s.isSyncing);
  EXPECT_EQ(s.pendingCount, 2);  // less the sale its own run pushed
  EXPECT_EQ(s.lastSyncTime, DateTime::fromTimePoint(clock_->now()));
  std::vector<std::string> twice = ScriptedSyncService::stepNames();
  const std::vector<std::string>& once = ScriptedSyncService::stepNames();
  twice.insert(twice.end(), once.begin(), once.end());
  EXPECT_EQ(sync_->calls, twice);  // the timed run was not disturbed
}

TEST_F(SyncProvidersTest, SyncNowEndsWithAnErrorResultInTheRecordNotAnException) {
  setUp(true);
  sync_->failAt = "pullMasterData";
  records_->unsynced = 2;
  runUntilDone(container_.read(syncServiceProvider)->runSync());
  const SyncState& s = syncState().state();
  EXPECT_FALSE(s.isSyncing);
  EXPECT_EQ(s.pendingCount, 2);              // an error result pushed nothing
  EXPECT_FALSE(s.lastSyncTime.has_value());  // nor is it a sync
}

TEST_F(SyncProvidersTest, AFailedCountOfWaitingSalesIsRaisedAndNothingRuns) {
  setUp(true);
  records_->failing = {"unsynced"};
  auto before = syncState().state();
  EXPECT_THROW(runUntilDone(container_.read(syncServiceProvider)->runSync()), std::runtime_error);
  EXPECT_EQ(sync_->runsStarted(), 0);
  const SyncState& s = syncState().state();
  EXPECT_FALSE(s.isSyncing);  // no sync that never ends
  EXPECT_EQ(s.lastSyncTime, before.lastSyncTime);
  EXPECT_EQ(s.pendingCount, before.pendingCount);
}

struct HealthCase {
  const char* name;
  int failedSales;
  std::optional<std::string> saleError;
  std::vector<std::optional<std::string>> waste;
  int failedCount;
  std::optional<std::string> message;
};

TEST_F(SyncProvidersTest, TheFailedCountAddsWasteRecordsAndTheMessageIsTheOldestSalesFirst) {
  setUp(true);
  const std::vector<HealthCase> cases{
      {"sales and waste", 2, "Totals shortfall", {"Unknown ingredient"}, 3, "Totals shortfall"},
      {"sale without text", 2, std::nullopt, {"Unknown ingredient"}, 3, "Unknown ingredient"},
      {"waste only", 0, "never read", {"Unit mismatch", "Unknown ingredient"}, 2, "Unit mismatch"},
      {"waste without text", 0, std::nullopt, {std::nullopt}, 1, std::nullopt},
      {"one sale", 1, "Voucher spent", {}, 1, "Voucher spent"},
      {"nothing failed", 0, std::nullopt, {}, 0, std::nullopt},
  };
  auto& notifier = syncState();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    notifier.setSyncHealth(9, "an older message");
    records_->failedSales = c.failedSales;
    records_->oldestSaleError = c.saleError;
    records_->wasteErrors = c.waste;
    runUntilDone(notifier.refreshSyncHealth(records_));
    EXPECT_EQ(notifier.state().failedCount, c.failedCount);
    EXPECT_EQ(notifier.state().lastErrorMessage, c.message);
  }
}

TEST_F(SyncProvidersTest, AFailingCountLeavesTheHealthAsItWas) {
  setUp(true);
  auto& notifier = syncState();
  notifier.setSyncHealth(2, "Totals shortfall");
  for (const char* failing : {"failedSales", "waste", "oldestSaleError"}) {
    SCOPED_TRACE(failing);
    records_->failedSales = 5;
    records_->failing = {failing};
    auto before = notifier.stateObject();
    runUntilDone(notifier.refreshSyncHealth(records_));  // does not throw
    EXPECT_EQ(notifier.stateObject(), before);
  }
}

TEST(SyncStateTest, CopyWithReplacesWhatIsGivenAndKeepsTheLastSyncTime) {
  SyncState s;
  s.lastSyncTime = DateTime::local(2024, 5, 1, 9, 30);
  s.lastErrorMessage = "old";
  const SyncState a = s.copyWith(true, 4, 2);
  EXPECT_TRUE(a.isSyncing);
  EXPECT_EQ(a.pendingCount, 4);
  EXPECT_EQ(a.failedCount, 2);
  EXPECT_EQ(a.lastErrorMessage, "old");
  EXPECT_EQ(a.lastSyncTime, s.lastSyncTime);
  EXPECT_EQ(s.copyWith(std::nullopt, std::nullopt, std::nullopt, "new", true).lastErrorMessage,
            std::nullopt);  // clearing wins over a given text
  EXPECT_EQ(s.copyWith(std::nullopt, std::nullopt, std::nullopt, "new").lastErrorMessage, "new");
}

TEST(SyncNotifierTest, CompletionSubtractsThePushedSalesButNeverBelowNothing) {
  auto clock = std::make_shared<testing::FakeClock>();
  SyncNotifier notifier(clock);
  for (const auto& [pending, pushed, left] :
       std::vector<std::tuple<int, int, int>>{{5, 2, 3}, {3, 3, 0}, {2, 5, 0}, {0, 0, 0}}) {
    notifier.setSyncing();
    notifier.setPendingCount(pending);
    notifier.setSyncHealth(1, "kept");
    notifier.onSyncComplete(SyncResult::success(0, pushed));
    EXPECT_EQ(notifier.state().pendingCount, left) << pending << " - " << pushed;
    EXPECT_FALSE(notifier.state().isSyncing);
    EXPECT_EQ(notifier.state().failedCount, 1);
    EXPECT_EQ(notifier.state().lastErrorMessage, "kept");
  }
}

}  // namespace
}  // namespace morvane

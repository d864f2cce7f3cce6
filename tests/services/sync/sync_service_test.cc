#include "app/services/sync/sync_service.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/core/documents_dir.h"
#include "app/core/event_loop.h"
#include "app/core/log.h"
#include "app/database/app_database.h"
#include "tests/support/fake_clock.h"
#include "tests/support/scripted_sync_service.h"
#include "tests/support/started_task.h"
#include "tests/support/temp_dir.h"

namespace morvane {
namespace {

using namespace std::chrono_literals;
using testing::ScriptedSyncService;

class SyncServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousSink_ = setLogSink([this](const std::string& line) { logged_.push_back(line); });
    sync_ = std::make_shared<ScriptedSyncService>(clock_);
    sync_->pushedCount = 3;
    sync_->pulledCount = 7;
  }
  void TearDown() override { setLogSink(previousSink_); }

  std::vector<std::string> stepsUpTo(const std::string& last) {
    const auto& all = ScriptedSyncService::stepNames();
    auto end = std::find(all.begin(), all.end(), last);
    return std::vector<std::string>(all.begin(), end + 1);
  }

  std::shared_ptr<testing::FakeClock> clock_ = std::make_shared<testing::FakeClock>();
  std::shared_ptr<ScriptedSyncService> sync_;
  LogSink previousSink_;
  std::vector<std::string> logged_;
};

TEST_F(SyncServiceTest, AFullSyncTakesEveryStepInOrderAndReportsSalesPushedAndRowsPulled) {
  const SyncResult result = runUntilDone(sync_->fullSync());
  EXPECT_EQ(sync_->calls, ScriptedSyncService::stepNames());
  EXPECT_EQ(result.status, SyncStatus::success);
  EXPECT_EQ(result.pushed, 3);  // the other pushes' counts are not reported
  EXPECT_EQ(result.pulled, 7);
  EXPECT_FALSE(result.message.has_value());
  EXPECT_FALSE(sync_->isSyncing());
  EXPECT_TRUE(logged_.empty());
}

TEST_F(SyncServiceTest, AFaultEndsTheRunAtItsStepWithItsTextAndTheNextRunStartsOver) {
  for (const std::string failing :
       {"pushTransactions", "pushVoids", "pushCatalogOps", "pullMasterData", "deviceHeartbeat"}) {
    SCOPED_TRACE(failing);
    sync_->calls.clear();
    logged_.clear();
    sync_->failAt = failing;
    const SyncResult failed = runUntilDone(sync_->fullSync());
    EXPECT_EQ(failed.status, SyncStatus::error);
    EXPECT_EQ(failed.message, "database is locked");
    EXPECT_EQ(failed.pushed, 0);
    EXPECT_EQ(failed.pulled, 0);
    EXPECT_EQ(sync_->calls, stepsUpTo(failing));  // nothing after the failing step
    EXPECT_FALSE(sync_->isSyncing());
    EXPECT_EQ(logged_, std::vector<std::string>{"[SYNC] Sync failed: database is locked"});

    sync_->failAt.reset();
    sync_->calls.clear();
    const SyncResult next = runUntilDone(sync_->fullSync());
    EXPECT_EQ(next.status, SyncStatus::success);
    EXPECT_EQ(sync_->calls, ScriptedSyncService::stepNames());
  }
}

TEST_F(SyncServiceTest, ARunThatFindsOneUnderWayIsSkippedAndLeavesItAlone) {
  sync_->holdAt = "pullMasterData";
  testing::StartedTask<SyncResult> first(sync_->fullSync());
  ASSERT_TRUE(sync_->gate.hasWaiter());
  EXPECT_TRUE(sync_->isSyncing());
  const auto callsSoFar = sync_->calls;

  const SyncResult second = runUntilDone(sync_->fullSync());
  EXPECT_EQ(second.status, SyncStatus::skipped);
  EXPECT_EQ(second.pushed, 0);
  EXPECT_EQ(second.pulled, 0);
  EXPECT_FALSE(second.message.has_value());
  EXPECT_EQ(sync_->calls, callsSoFar);  // the skipped run did nothing
  EXPECT_TRUE(sync_->isSyncing());      // and did not clear the flag of the one under way

  sync_->gate.open();
  ASSERT_TRUE(first.done());
  EXPECT_EQ(first.get().status, SyncStatus::success);
  EXPECT_EQ(sync_->calls, ScriptedSyncService::stepNames());
  EXPECT_FALSE(sync_->isSyncing());
}

TEST_F(SyncServiceTest, AutoSyncRunsAtOnceThenEverySixtySecondsUntilStopped) {
  sync_->startAutoSync();
  EXPECT_EQ(sync_->runsStarted(), 1);  // at once, without waiting for the clock
  EXPECT_TRUE(sync_->isAutoSyncRunning());
  clock_->advance(59s);
  EXPECT_EQ(sync_->runsStarted(), 1);
  clock_->advance(1s);
  EXPECT_EQ(sync_->runsStarted(), 2);
  clock_->advance(60s);
  EXPECT_EQ(sync_->runsStarted(), 3);

  // Starting again (a new sign-in state) runs at once and restarts the rhythm from now.
  clock_->advance(30s);
  sync_->startAutoSync();
  EXPECT_EQ(sync_->runsStarted(), 4);
  EXPECT_EQ(clock_->pendingTimers(), 1u);  // the old timer is gone
  clock_->advance(59s);
  EXPECT_EQ(sync_->runsStarted(), 4);
  clock_->advance(1s);
  EXPECT_EQ(sync_->runsStarted(), 5);

  sync_->stopAutoSync();
  EXPECT_FALSE(sync_->isAutoSyncRunning());
  EXPECT_EQ(clock_->pendingTimers(), 0u);
  clock_->advance(10min);
  EXPECT_EQ(sync_->runsStarted(), 5);
}

TEST_F(SyncServiceTest, ATickWhileARunIsGoingIsSkippedAndStoppingLetsTheRunFinish) {
  sync_->setStepQuietLimit(10min);  // the held step is slow, not stuck
  sync_->holdAt = "pushCatalogOps";
  sync_->startAutoSync();
  ASSERT_TRUE(sync_->gate.hasWaiter());
  clock_->advance(60s);
  clock_->advance(60s);
  EXPECT_EQ(sync_->runsStarted(), 1);  // both ticks found the run under way

  sync_->stopAutoSync();
  sync_->gate.open();
  EXPECT_EQ(sync_->calls, ScriptedSyncService::stepNames());  // finished after the stop
  EXPECT_FALSE(sync_->isSyncing());
  clock_->advance(5min);
  EXPECT_EQ(sync_->runsStarted(), 1);
}

TEST_F(SyncServiceTest, AnAutomaticRunKeepsTheServiceAliveUntilItEnds) {
  sync_->holdAt = "pushStockOps";
  sync_->startAutoSync();
  std::weak_ptr<ScriptedSyncService> weak = sync_;
  auto* service = sync_.get();
  sync_.reset();  // the owner lets go while the run waits
  ASSERT_FALSE(weak.expired());
  service->gate.open();
  EXPECT_TRUE(weak.expired());  // released with the end of its run; the timer went with it
  EXPECT_EQ(clock_->pendingTimers(), 0u);
}

// A step waits for something that never comes back: not a request, so nothing of the server's
// ends it (the database worker busy, or its answer lost). The run ends at the step's deadline,
// or at the latest a little after its own time limit, says at which step, lets go of the flag,
// and the next tick runs in full; the stuck step, if it ever resumes, starts nothing more.
TEST_F(SyncServiceTest, ARunThatNeverEndsIsStoppedAtItsStepAndTheNextRunStarts) {
  struct Case {
    const char* name;
    Clock::Duration quietLimit;
    Clock::Duration endsAfter;
    const char* logged;
  };
  const std::vector<Case> cases = {
      {"at the step's deadline", SyncService::kStepQuietLimit, SyncService::kStepQuietLimit,
       "[SYNC] Sync stopped at the pull: the terminal's own work did not end within 60 s"},
      {"given up after the run's limit", 10min, SyncService::kRunLimit + SyncService::kRunWindDown,
       "[SYNC] Sync stopped at the pull: the run did not end 30 s after its time limit of 300 s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sync_ = std::make_shared<ScriptedSyncService>(clock_);
    sync_->setStepQuietLimit(c.quietLimit);
    logged_.clear();
    sync_->holdAt = "pullMasterData";
    testing::StartedTask<SyncResult> stuck(sync_->fullSync());
    ASSERT_TRUE(sync_->gate.hasWaiter());
    sync_->holdAt.reset();
    clock_->advance(c.endsAfter - 1s);
    EXPECT_TRUE(sync_->isSyncing());
    EXPECT_FALSE(stuck.done());
    clock_->advance(1s);
    ASSERT_TRUE(stuck.done());
    const SyncResult ended = stuck.get();
    EXPECT_EQ(ended.status, SyncStatus::error);
    EXPECT_EQ(ended.stoppedAt, "the pull");
    EXPECT_FALSE(sync_->isSyncing());
    ASSERT_FALSE(logged_.empty());
    EXPECT_EQ(logged_.back(), c.logged);

    const auto stuckCalls = sync_->calls.size();
    const SyncResult next = runUntilDone(sync_->fullSync());
    EXPECT_EQ(next.status, SyncStatus::success);
    const std::vector<std::string> secondRun(sync_->calls.begin() + stuckCalls, sync_->calls.end());
    EXPECT_EQ(secondRun, ScriptedSyncService::stepNames());

    // The stuck step resumes at last: its run takes no further step.
    const auto before = sync_->calls.size();
    sync_->gate.open();
    EXPECT_EQ(sync_->calls.size(), before);
    EXPECT_FALSE(sync_->isSyncing());
  }
}

// "Sync Now" while a run is under way waits for it, then runs one of its own, which sends what
// was queued meanwhile; the run it waited for goes on undisturbed.
TEST_F(SyncServiceTest, SyncNowWaitsForTheRunUnderWayThenRunsItsOwn) {
  sync_->holdAt = "pushCatalogOps";
  testing::StartedTask<SyncResult> first(sync_->fullSync());
  ASSERT_TRUE(sync_->gate.hasWaiter());
  sync_->holdAt.reset();
  testing::StartedTask<SyncResult> now(sync_->syncNow());
  EXPECT_FALSE(now.done());
  EXPECT_EQ(sync_->runsStarted(), 1);

  sync_->gate.open();
  ASSERT_TRUE(first.done());
  EXPECT_EQ(first.get().status, SyncStatus::success);
  ASSERT_TRUE(pumpUntil([&] { return now.done(); }));
  EXPECT_EQ(now.get().status, SyncStatus::success);
  EXPECT_EQ(sync_->runsStarted(), 2);
  const std::vector<std::string>& once = ScriptedSyncService::stepNames();
  std::vector<std::string> twice = once;
  twice.insert(twice.end(), once.begin(), once.end());
  EXPECT_EQ(sync_->calls, twice);
}

TEST_F(SyncServiceTest, AnUnreachableServerLeavesARunSuccessfulWithNothingMoved) {
  testing::TempDir dir;
  auto db = std::make_shared<AppDatabase>(std::make_shared<FixedDocumentsDir>(dir.path()), *clock_);
  ApiClientOptions options;
  options.baseUrl = "http://127.0.0.1:9/api/v1";
  options.retryDelays = {};
  auto service = std::make_shared<SyncService>(
      ApiClient(std::move(options)), db, SyncService::kUnknownDeviceId, [] { return true; },
      clock_);
  service->setDocumentsDir(std::make_shared<FixedDocumentsDir>(dir.path()));
  const SyncResult result = runUntilDone(service->fullSync());
  EXPECT_EQ(result.status, SyncStatus::success);
  EXPECT_EQ(result.pushed, 0);
  EXPECT_EQ(result.pulled, 0);
  EXPECT_EQ(service->deviceId(), "unknown");
  EXPECT_TRUE(service->isOnline());
}

}  // namespace
}  // namespace morvane

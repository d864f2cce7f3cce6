#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/database/daos/unsent_work.h"
#include "app/providers/sync/managed_sync_service.h"
#include "app/providers/sync/sync_notifier.h"
#include "app/services/sync/database_sync_bookkeeping.h"
#include "tests/services/sync/sync_fixture.h"
#include "tests/support/scripted_sync_service.h"
#include "tests/support/started_task.h"

namespace morvane::testing {
namespace {

using nlohmann::json;

// A key store whose reads wait for the gate while `holding`, as a keyring waiting on its unlock
// prompt does.
class HeldStore : public FakeSecureStore {
 public:
  Task<std::optional<std::string>> read(std::string key) override {
    if (holding) {
      co_await gate.wait();
      released = true;
    }
    auto reading = FakeSecureStore::read(std::move(key));
    std::optional<std::string> value = co_await std::move(reading);
    co_return value;
  }
  bool holding = false;
  bool released = false;
  Gate gate;
};

class FullSyncTest : public SyncFixture {
 protected:
  SyncResult fullSync() { return runUntilDone(sync->fullSync()); }
};

TEST_F(FullSyncTest, ARunTakesItsStepsInOrderAgainstTheServer) {
  enrol();
  addSale("s1", 1);
  addSale("v1", 2, {.status = "voided", .syncStatus = "void_pending"});
  backend->putRecord(
      "categories", {{"id", "c1"}, {"business_id", "b1"}, {"name", "Drinks"}, {"data_version", 3}});
  backend->inventory = {
      {{"item_type", "ingredient"}, {"item_id", "ing-1"}, {"quantity_on_hand", 5}}};

  const SyncResult result = fullSync();
  EXPECT_EQ(result.status, SyncStatus::success);
  EXPECT_EQ(result.pushed, 1);
  EXPECT_EQ(result.pulled, 1);
  EXPECT_EQ(requestLines(),
            (std::vector<std::string>{"POST /api/v1/sync/push", "POST /api/v1/sync/voids",
                                      "GET /api/v1/sync/pull", "GET /api/v1/inventory",
                                      "PATCH /api/v1/devices/d-1/heartbeat"}));
  EXPECT_EQ(backend->heartbeats, std::vector<std::string>{"d-1"});
  EXPECT_EQ(text("SELECT name FROM categories WHERE id = 'c1'"), "Drinks");
  EXPECT_FALSE(sync->isSyncing());

  // The next run finds nothing to push and pulls from the stored versions.
  server.clearReceived();
  const SyncResult again = fullSync();
  EXPECT_EQ(again.pushed, 0);
  EXPECT_EQ(again.pulled, 0);
  EXPECT_EQ(requestLines(),
            (std::vector<std::string>{"GET /api/v1/sync/pull", "GET /api/v1/inventory",
                                      "PATCH /api/v1/devices/d-1/heartbeat"}));
  EXPECT_EQ(json::parse(server.received("GET", "/api/v1/sync/pull")[0].query["current_versions"]),
            json({{"categories", 3}}));
}

TEST_F(FullSyncTest, WithoutARegistrationTheFallbackDeviceIdIsUsed) {
  addSale("s1", 1);
  fullSync();
  EXPECT_EQ(pushes().at(0).json()["device_id"], "unknown");
  EXPECT_EQ(backend->heartbeats, std::vector<std::string>{"unknown"});
}

TEST_F(FullSyncTest, AFailedHeartbeatIsOnlyLogged) {
  server.script("PATCH", "/api/v1/devices/unknown/heartbeat", {dev::DevReply::error(500, "down")});
  EXPECT_EQ(fullSync().status, SyncStatus::success);
}

TEST_F(FullSyncTest, ARunStartedWhileOneIsUnderWayIsSkippedAndTheFirstFinishes) {
  addSale("s1", 1);
  std::optional<SyncResult> second;
  backend->onPush = [&](const json&) { second = runUntilDone(sync->fullSync()); };
  const SyncResult first = fullSync();
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->status, SyncStatus::skipped);
  EXPECT_EQ(first.status, SyncStatus::success);
  EXPECT_EQ(first.pushed, 1);
  EXPECT_EQ(server.count("GET", "/api/v1/sync/pull"), 1u);  // the skipped run pulled nothing
}

TEST_F(FullSyncTest, AnUnreadableServerRecordDoesNotStopTheStepsAfterThePull) {
  enrol();
  server.script("GET", "/api/v1/sync/pull",
                {dev::DevReply::json(json::parse(R"({"updates": {"categories": {"version": 4,
                    "records": [{"id": "c-bad", "data_version": 4}, 17,
                                {"id": "c1", "business_id": "b1", "name": "Food",
                                 "data_version": 4}]}}})"))});
  const SyncResult result = fullSync();
  EXPECT_EQ(result.status, SyncStatus::success);
  EXPECT_EQ(result.pulled, 2);
  EXPECT_EQ(text("SELECT name FROM categories WHERE id = 'c1'"), "Food");
  EXPECT_EQ(server.count("GET", "/api/v1/inventory"), 1u);
  EXPECT_EQ(backend->heartbeats, std::vector<std::string>{"d-1"});
  EXPECT_TRUE(logged_has("[SYNC] categories row c-bad skipped"));
}

TEST_F(FullSyncTest, AFaultTheSalePushCannotHandleEndsTheRunBeforeThePull) {
  addSale("s1", 1);
  server.script("POST", "/api/v1/sync/push",
                {dev::DevReply::json(
                    json::parse(R"({"succeeded": [{"client_uuid": 7, "server_id": "x"}]})"))});
  const SyncResult result = fullSync();
  ASSERT_EQ(result.status, SyncStatus::error);
  EXPECT_NE(result.message->find("client_uuid"), std::string::npos);
  EXPECT_EQ(server.count("GET", "/api/v1/sync/pull"), 0u);
  EXPECT_TRUE(backend->heartbeats.empty());
}

// Only an answer that settles the sales is a completed sync: one cut off, dropped or not the
// server's leaves them waiting, and the run says so instead of reporting success.
TEST_F(FullSyncTest, ARunWhoseSalePushGotNoAnswerSaysTheSalesWait) {
  struct Case {
    const char* name;
    std::optional<dev::DevReply> reply;  // none: the server's own answer
    bool complete;
  };
  const std::vector<Case> cases = {
      {"connection closed", dev::DevReply::drop(), false},
      {"answer cut in half",
       dev::DevReply::text(200, R"({"succeeded": [{"client_uuid": "s1", "serv)",
                           "application/json"),
       false},
      {"a login page", dev::DevReply::text(200, "<html></html>", "text/html"), false},
      {"naming no sale of the batch", dev::DevReply::json(json{{"succeeded", json::array()}}),
       false},
      {"accepted", std::nullopt, true},
  };
  enrol();
  std::int64_t seq = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = "s" + std::to_string(++seq);
    addSale(id, seq);
    server.clearScripts();
    if (c.reply) server.script("POST", "/api/v1/sync/push", {*c.reply, *c.reply, *c.reply});
    const SyncResult result = fullSync();
    EXPECT_EQ(result.status, SyncStatus::success);
    EXPECT_EQ(result.isComplete(), c.complete);
    if (!c.complete) {
      EXPECT_EQ(result.message,
                "Sent, but no answer from the server came through: 1 sale waits for the next sync");
      EXPECT_EQ(saleColumn(id, "sync_status"), "pending");
    } else {
      EXPECT_EQ(saleColumn(id, "sync_status"), "synced");
    }
    // What is left waits for the next case's run, which the server then answers as scripted.
    exec("UPDATE transactions SET sync_status = 'synced' WHERE id = ?", {id});
  }
}

// The same holds for every other queue: a void sent and left without an answer waits, and the run
// says a record waits rather than that the sync completed.
TEST_F(FullSyncTest, ARunWhoseOtherWritesGotNoAnswerSaysTheyWait) {
  enrol();
  addSale("v1", 1, {.status = "voided", .syncStatus = "void_pending"});
  server.script("POST", "/api/v1/sync/voids",
                {dev::DevReply::drop(), dev::DevReply::drop(), dev::DevReply::drop()});
  const SyncResult dropped = fullSync();
  EXPECT_EQ(dropped.status, SyncStatus::success);
  EXPECT_FALSE(dropped.isComplete());
  EXPECT_EQ(dropped.message,
            "Sent, but no answer from the server came through: 1 record waits for the next sync");
  EXPECT_EQ(saleColumn("v1", "sync_status"), "void_pending");

  server.clearScripts();
  const SyncResult answered = fullSync();
  EXPECT_TRUE(answered.isComplete()) << answered.message.value_or("");
  EXPECT_EQ(saleColumn("v1", "sync_status"), "void_synced");
}

// A run given up while its first request waits on the key store sends nothing once the store
// answers, though the next run has begun by then: every void reaches the server once.
TEST_F(FullSyncTest, ARunGivenUpAtItsLimitSendsNothingMoreAfterTheNextRunHasBegun) {
  auto held = std::make_shared<HeldStore>();
  ApiClientOptions options;
  options.baseUrl = server.apiUrl();
  options.store = held;
  options.clock = clock.get();
  options.retryDelays = {};
  options.limits.connect = std::chrono::minutes(2);  // the store's wait outlasts the give-up
  sync = std::make_shared<SyncService>(
      ApiClient(std::move(options)), db, SyncService::kUnknownDeviceId, [] { return true; }, clock);
  sync->setRunLimit(std::chrono::seconds(2));
  enrol();
  for (std::int64_t seq = 1; seq <= 3; ++seq) {
    addSale("v" + std::to_string(seq), seq, {.status = "voided", .syncStatus = "void_pending"});
  }
  held->holding = true;
  StartedTask<SyncResult> first(sync->fullSync());
  ASSERT_TRUE(pumpUntil([&] { return held->gate.hasWaiter(); }));
  clock->advance(std::chrono::seconds(2) + SyncService::kRunWindDown);
  ASSERT_TRUE(pumpUntil([&] { return first.done(); }));
  EXPECT_EQ(first.get().status, SyncStatus::error);
  EXPECT_TRUE(server.received("POST", "/api/v1/sync/voids").empty());

  held->holding = false;
  const SyncResult next = fullSync();
  EXPECT_TRUE(next.isComplete());
  EXPECT_EQ(server.received("POST", "/api/v1/sync/voids").size(), 3u);

  // The store answers the given-up run at last.
  held->gate.open();
  ASSERT_TRUE(pumpUntil([&] { return held->released; }));
  fullSync();
  EXPECT_EQ(server.received("POST", "/api/v1/sync/voids").size(), 3u);
  for (const char* id : {"v1", "v2", "v3"}) EXPECT_EQ(saleColumn(id, "sync_status"), "void_synced");
}

// A run against a server that stalls one step after another: the step's request ends at the
// transport's limit, the run ends there, names the step (in its result, the log and the sync
// state staff see), sends nothing after it, and "Last sync" keeps its time. The terminal's own
// stall (its database worker busy) ends at the step's quiet deadline the same way. Once the
// server answers, the next run goes through and is the one that sets "Last sync".
TEST_F(FullSyncTest, ARunAgainstAServerThatStallsEachStepInTurnEndsThereAndSaysWhere) {
  const json pagedPull = json::parse(R"({"updates": {"categories": {"version": 3,
      "records": [{"id": "c1", "business_id": "b1", "name": "Drinks", "data_version": 3}],
      "records_truncated": true}}})");
  const json pagedStock = json::parse(R"({"data": [], "meta": {"total_pages": 2}})");
  const Clock::Duration onTheSocket = ApiClientOptions{}.limits.receive;
  struct Case {
    const char* name;
    const char* method;
    const char* path;
    std::vector<dev::DevReply> replies;  // a hang at the stalled request
    bool terminalBusy;                   // the database worker held instead, at the request
    const char* step;
    Clock::Duration deadline;
    std::vector<std::string> sent;  // after the stall, nothing of a later step
  };
  const std::vector<Case> cases = {
      {"sale push",
       "POST",
       "/api/v1/sync/push",
       {dev::DevReply::hang()},
       false,
       "the sale push",
       onTheSocket,
       {"POST /api/v1/sync/push"}},
      {"void push",
       "POST",
       "/api/v1/sync/voids",
       {dev::DevReply::hang()},
       false,
       "the void push",
       onTheSocket,
       {"POST /api/v1/sync/push", "POST /api/v1/sync/voids"}},
      {"pull",
       "GET",
       "/api/v1/sync/pull",
       {dev::DevReply::hang()},
       false,
       "the pull",
       onTheSocket,
       {"POST /api/v1/sync/push", "POST /api/v1/sync/voids", "GET /api/v1/sync/pull"}},
      {"pull, second page",
       "GET",
       "/api/v1/sync/pull",
       {dev::DevReply::json(pagedPull), dev::DevReply::hang()},
       false,
       "the pull, page 2",
       onTheSocket,
       {"POST /api/v1/sync/push", "POST /api/v1/sync/voids", "GET /api/v1/sync/pull",
        "GET /api/v1/sync/pull"}},
      {"stock read",
       "GET",
       "/api/v1/inventory",
       {dev::DevReply::hang()},
       false,
       "the stock read",
       onTheSocket,
       {"POST /api/v1/sync/push", "POST /api/v1/sync/voids", "GET /api/v1/sync/pull",
        "GET /api/v1/inventory"}},
      {"stock read, second page",
       "GET",
       "/api/v1/inventory",
       {dev::DevReply::json(pagedStock), dev::DevReply::hang()},
       false,
       "the stock read, page 2",
       onTheSocket,
       {"POST /api/v1/sync/push", "POST /api/v1/sync/voids", "GET /api/v1/sync/pull",
        "GET /api/v1/inventory", "GET /api/v1/inventory"}},
      {"heartbeat",
       "PATCH",
       "/api/v1/devices/d-1/heartbeat",
       {dev::DevReply::hang()},
       false,
       "the heartbeat",
       onTheSocket,
       {"POST /api/v1/sync/push", "POST /api/v1/sync/voids", "GET /api/v1/sync/pull",
        "GET /api/v1/inventory", "PATCH /api/v1/devices/d-1/heartbeat"}},
      {"the terminal busy writing after the stock read",
       "GET",
       "/api/v1/inventory",
       {},
       true,
       "the stock read",
       SyncService::kStepQuietLimit,
       {"POST /api/v1/sync/push", "POST /api/v1/sync/voids", "GET /api/v1/sync/pull",
        "GET /api/v1/inventory"}},
  };
  enrol();
  auto notifier = std::make_shared<SyncNotifier>(clock);
  ManagedSyncService managed(sync, notifier, std::make_shared<DatabaseSyncBookkeeping>(db));
  std::int64_t seq = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    addSale("s" + std::to_string(++seq), seq);
    addSale("v" + std::to_string(seq), ++seq, {.status = "voided", .syncStatus = "void_pending"});
    server.clearScripts();
    server.clearReceived();
    logged.clear();
    if (!c.replies.empty()) server.script(c.method, c.path, c.replies);
    // The worker is held from the moment the request arrives until the test lets it go.
    std::mutex mutex;
    std::condition_variable wake;
    bool busy = false;
    bool release = false;
    server.onRequest([&](const dev::DevRequest& r) {
      if (!c.terminalBusy || r.path != c.path || busy) return;
      busy = true;
      db->submit(
          [&](Connection&) {
            std::unique_lock lock(mutex);
            wake.wait(lock, [&] { return release; });
          },
          [](std::exception_ptr, std::uint64_t) {});
    });
    const std::optional<DateTime> lastSync = notifier->state().lastSyncTime;
    StartedTask<SyncResult> run(managed.runSync());
    ASSERT_TRUE(pumpUntil([&] {
      return c.terminalBusy ? busy : server.count(c.method, c.path) == c.replies.size();
    }));
    const Clock::TimePoint stalledAt = clock->now();
    // Time goes by a second at a time, the loop running between, until the run has ended.
    while (!notifier->state().stoppedAt && clock->now() - stalledAt < std::chrono::minutes(6)) {
      clock->advance(std::chrono::seconds(1));
      pumpUntil([&] { return notifier->state().stoppedAt.has_value(); }, 20);
    }
    EXPECT_LE(clock->now() - stalledAt, c.deadline + std::chrono::seconds(2));
    EXPECT_EQ(notifier->state().stoppedAt, c.step);
    EXPECT_EQ(notifier->state().lastSyncTime, lastSync);
    EXPECT_TRUE(logged_has(std::string("[SYNC] Sync stopped at ") + c.step + ": "));
    {
      std::lock_guard lock(mutex);
      release = true;
    }
    wake.notify_all();
    ASSERT_TRUE(pumpUntil([&] { return run.done(); }));
    const SyncResult stopped = run.get();
    EXPECT_EQ(stopped.status, SyncStatus::error);
    EXPECT_EQ(stopped.stoppedAt, c.step);
    EXPECT_EQ(stopped.message->rfind(std::string("Sync stopped at ") + c.step + ": ", 0), 0u)
        << *stopped.message;
    pumpUntil([] { return false; }, 50);  // whatever the stopped run still had in hand
    EXPECT_EQ(requestLines(), c.sent);
    server.onRequest(nullptr);

    // The server answers again: the next run goes through and sets the time of the last sync.
    server.clearScripts();
    clock->advance(std::chrono::minutes(1));
    const SyncResult next = runUntilDone(managed.runSync());
    EXPECT_TRUE(next.isComplete()) << next.message.value_or("");
    EXPECT_FALSE(notifier->state().stoppedAt.has_value());
    EXPECT_EQ(notifier->state().lastSyncTime, DateTime::fromTimePoint(clock->now()));
    EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE sync_status IN "
                    "('pending', 'void_pending')"),
              0);
  }
}

// "Sync Now" pressed while a run hangs at its stock read: the press waits for that run, which
// ends at its step, and then runs its own, which sends the sale made meanwhile. "Last sync" is
// that run's end, not the press.
TEST_F(FullSyncTest, SyncNowDuringAHungRunWaitsForItThenSendsWhatIsQueued) {
  enrol();
  auto notifier = std::make_shared<SyncNotifier>(clock);
  ManagedSyncService managed(sync, notifier, std::make_shared<DatabaseSyncBookkeeping>(db));
  server.script("GET", "/api/v1/inventory", {dev::DevReply::hang()});
  StartedTask<SyncResult> hung(sync->fullSync());
  ASSERT_TRUE(pumpUntil([&] { return server.count("GET", "/api/v1/inventory") == 1; }));
  addSale("s1", 1);
  const Clock::TimePoint pressedAt = clock->now();
  StartedTask<SyncResult> pressed(managed.runSync());
  pumpUntil([] { return false; }, 20);
  EXPECT_TRUE(notifier->state().isSyncing);
  EXPECT_FALSE(notifier->state().lastSyncTime.has_value());
  EXPECT_TRUE(pushes().empty());

  while (!pressed.done() && clock->now() - pressedAt < std::chrono::minutes(6)) {
    clock->advance(std::chrono::seconds(1));
    pumpUntil([&] { return pressed.done(); }, 20);
  }
  ASSERT_TRUE(hung.done());
  EXPECT_EQ(hung.get().stoppedAt, "the stock read");
  ASSERT_TRUE(pressed.done());
  const SyncResult own = pressed.get();
  EXPECT_TRUE(own.isComplete()) << own.message.value_or("");
  EXPECT_EQ(own.pushed, 1);
  ASSERT_EQ(pushes().size(), 1u);
  EXPECT_EQ(pushes()[0].json()["transactions"][0]["client_uuid"], "s1");
  EXPECT_EQ(saleColumn("s1", "sync_status"), "synced");
  // The end of the run that sent it, after the hung one stopped: not the press.
  ASSERT_TRUE(notifier->state().lastSyncTime.has_value());
  EXPECT_GT(notifier->state().lastSyncTime->toTimePoint() - pressedAt, std::chrono::seconds(20));
  EXPECT_FALSE(notifier->state().stoppedAt.has_value());
  EXPECT_FALSE(notifier->state().isSyncing);
}

// The sale push's answer trickles in a byte at a time and never completes. The request ends at
// the transport's limit on the whole exchange, and the run with it, at the sale push: nothing
// else of it is sent, the sale keeps waiting (and shows so, with its time), and once the server
// behaves the next run pushes it.
TEST_F(FullSyncTest, ARunWhosePushNeverCompletesEndsAtThePushAndTheNextRunPushesTheSale) {
  enrol();
  addSale("s1", 1);
  const std::int64_t soldAt = now().unixSeconds();
  server.script("POST", "/api/v1/sync/push",
                {dev::DevReply::trickle(std::chrono::milliseconds(20))});
  StartedTask<SyncResult> stuck(sync->fullSync());
  ASSERT_TRUE(pumpUntil([&] { return pushes().size() == 1; }));
  EXPECT_FALSE(stuck.done());
  EXPECT_TRUE(sync->isSyncing());

  const Clock::TimePoint sentAt = clock->now();
  while (!stuck.done() && clock->now() - sentAt < SyncService::kRunLimit) {
    clock->advance(std::chrono::seconds(1));
    pumpUntil([&] { return stuck.done(); }, 20);
  }
  ASSERT_TRUE(stuck.done());
  EXPECT_LE(clock->now() - sentAt, ApiClientOptions{}.limits.total + std::chrono::seconds(2));
  const SyncResult ended = stuck.get();
  ASSERT_EQ(ended.status, SyncStatus::error);
  EXPECT_EQ(ended.stoppedAt, "the sale push");
  EXPECT_EQ(ended.message->rfind("Sync stopped at the sale push: ", 0), 0u) << *ended.message;
  EXPECT_FALSE(sync->isSyncing());
  EXPECT_EQ(requestLines(), std::vector<std::string>{"POST /api/v1/sync/push"});
  EXPECT_EQ(saleColumn("s1", "sync_status"), "pending");
  EXPECT_EQ(saleColumn("s1", "sync_attempts"), "0");
  const auto waiting = runUntilDone(db->run(&UnsentWork::waiting));
  EXPECT_EQ(waiting.count, 1);
  EXPECT_EQ(waiting.oldestAt, soldAt);  // what the top bar shows: "1 pending since" then

  const SyncResult next = runUntilDone(sync->fullSync());
  EXPECT_EQ(next.status, SyncStatus::success);
  EXPECT_EQ(next.pushed, 1);
  EXPECT_EQ(saleColumn("s1", "sync_status"), "synced");
  EXPECT_EQ(runUntilDone(db->run(&UnsentWork::waiting)).count, 0);
}

}  // namespace
}  // namespace morvane::testing

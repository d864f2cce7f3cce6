#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/database/daos/unsent_work.h"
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

// The sale push's answer trickles in a byte at a time and never completes. The run ends at its
// time limit: nothing else of it is sent, the sale keeps waiting (and shows so, with its time),
// and once the server behaves the next run pushes it.
TEST_F(FullSyncTest, ARunWhosePushNeverCompletesEndsAtItsLimitAndTheNextRunPushesTheSale) {
  enrol();
  addSale("s1", 1);
  const std::int64_t soldAt = now().unixSeconds();
  server.script("POST", "/api/v1/sync/push",
                {dev::DevReply::trickle(std::chrono::milliseconds(20))});
  StartedTask<SyncResult> stuck(sync->fullSync());
  ASSERT_TRUE(pumpUntil([&] { return pushes().size() == 1; }));
  EXPECT_FALSE(stuck.done());
  EXPECT_TRUE(sync->isSyncing());

  clock->advance(SyncService::kRunLimit);
  ASSERT_TRUE(pumpUntil([&] { return stuck.done(); }));
  const SyncResult ended = stuck.get();
  ASSERT_EQ(ended.status, SyncStatus::error);
  EXPECT_EQ(*ended.message,
            "the sync run was ended at its time limit of 300 s; what it had not sent stays queued "
            "for the next run");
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

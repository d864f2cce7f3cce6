// The hotel operations stores: the housekeeping journal and its push mark, open work orders, room
// service delivery, queued room charges, and the due rule of their push queues.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/database/daos/housekeeping_dao.h"
#include "app/database/daos/maintenance_dao.h"
#include "app/database/daos/room_charge_dao.h"
#include "app/database/daos/room_service_dao.h"
#include "app/database/daos/sync_retry_policy.h"
#include "database/tables/housekeeping_tasks.h"
#include "database/tables/maintenance_work_orders.h"
#include "database/tables/pending_room_charges.h"
#include "database/tables/room_service_orders.h"
#include "tests/database/hospitality_dao_fixture.h"
#include "tests/support/started_task.h"

namespace morvane {
namespace {

using testing::deliveriesOf;

// The task starts as "synced", so a later "pending" must come from the action under test. The
// inspector is filled in so that a test can see it being cleared.
HousekeepingTasksCompanion task(std::string id, std::string status = "pending") {
  return HousekeepingTasksCompanion{.id = std::move(id),
                                    .businessId = "biz",
                                    .roomId = "r1",
                                    .status = std::move(status),
                                    .inspectedBy = "Mia",
                                    .syncStatus = "synced"};
}

using testing::ids;

class HotelOperationsDaoTest : public testing::HospitalityDaoTest {
 protected:
  HousekeepingDao housekeeping{db};
  MaintenanceDao maintenance{db};
  RoomServiceDao roomService{db};
  RoomChargeDao roomCharges{db};

  // Dereferences the result without a check, so the task must exist; a test for a missing task
  // asks the store directly.
  HousekeepingTask taskRow(const std::string& id) { return *await(housekeeping.getTask(id)); }
  // Parses the stored text afresh on each call, and the parser throws if the column does not hold
  // valid JSON.
  nlohmann::json journal(const std::string& id) {
    return nlohmann::json::parse(taskRow(id).pendingOps);
  }
};

// The three actions share one shape, so a table of member pointers runs the same checks on each:
// new status, its own time stamp, queued for the push, one journal entry.
TEST_F(HotelOperationsDaoTest, EachHousekeepingActionJournalsItselfAndMarksTheTaskForThePush) {
  struct Case {
    const char* name;
    // A pointer to the store's method, called below on the fixture's object. The stamp member does
    // the same for the one time column that this action has to fill.
    Task<bool> (HousekeepingDao::*action)(std::string);
    const char* status;
    std::optional<DateTime> HousekeepingTask::*stamp;
  };
  const std::vector<Case> cases = {
      {"start", &HousekeepingDao::startTask, "in_progress", &HousekeepingTask::startedAt},
      {"complete", &HousekeepingDao::completeTask, "completed", &HousekeepingTask::completedAt},
      {"inspect", &HousekeepingDao::inspectTask, "inspected", &HousekeepingTask::inspectedAt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh task per action keeps the journals apart; on a shared task the second action would
    // find an entry already there.
    const std::string id = std::string("t-") + c.name;
    exec([&](Connection& conn) { conn.insert(db.housekeepingTasks(), task(id)); });
    EXPECT_TRUE(await((housekeeping.*c.action)(id)));
    const HousekeepingTask row = taskRow(id);
    EXPECT_EQ(row.status, c.status);
    EXPECT_EQ(row.*c.stamp, now());
    EXPECT_EQ(row.syncStatus, "pending");
    // Compares the stored text itself, including key order and spacing. For the first case it is a
    // list with a single object whose action is "start" and whose time is the clock's current
    // time.
    EXPECT_EQ(row.pendingOps,
              nlohmann::ordered_json::array(
                  {nlohmann::ordered_json{{"action", c.name}, {"at", now().toIso8601String()}}})
                  .dump());
    // No action checks the status: completing a task never started leaves started_at empty.
    if (std::string(c.name) == "complete") {
      EXPECT_EQ(row.startedAt, std::nullopt);
    }
    // An inspection on the terminal records no inspector.
    EXPECT_EQ(row.inspectedBy,
              std::string(c.name) == "inspect" ? std::nullopt : std::optional<std::string>("Mia"));
  }
  // A missing task is left alone, without an error, and the caller hears that nothing changed.
  EXPECT_FALSE(await(housekeeping.startTask("nope")));
  EXPECT_EQ(await(housekeeping.getTask("nope")), std::nullopt);
}

TEST_F(HotelOperationsDaoTest, TheJournalKeepsEveryActionInOrderAndStartsAfreshFromBadText) {
  exec([&](Connection& c) {
    auto broken = task("broken");
    // The text is valid JSON of the wrong shape, so a check for parse errors alone would not catch
    // it. Appending needs a list.
    broken.pendingOps = "{\"action\":\"start\"}";  // an object, not a list
    c.insert(db.housekeepingTasks(), broken);
    c.insert(db.housekeepingTasks(), task("t1"));
  });
  await(housekeeping.startTask("broken"));
  // One entry means the action was recorded in a new list, and the old object was neither kept as
  // an element nor allowed to make the action fail.
  EXPECT_EQ(journal("broken").size(), 1u);

  await(housekeeping.startTask("t1"));
  // Moving the clock between the actions gives the entries different times, so the last check can
  // tell the inspection's own time from that of an earlier entry.
  clock.advance(std::chrono::minutes(20));
  await(housekeeping.completeTask("t1"));
  clock.advance(std::chrono::minutes(5));
  await(housekeeping.inspectTask("t1"));
  std::vector<std::string> actions;
  for (const auto& entry : journal("t1")) actions.push_back(entry.at("action"));
  EXPECT_EQ(actions, (std::vector<std::string>{"start", "complete", "inspect"}));
  EXPECT_EQ(journal("t1").back().at("at"), now().toIso8601String());
}

// An action reads the journal, appends to it and writes it back. If two of them read the same old
// text, the later write would drop the earlier entry, so the steps of one action must not
// interleave with those of the other.
TEST_F(HotelOperationsDaoTest, TwoActionsStartedTogetherBothReachTheJournal) {
  exec([&](Connection& c) { c.insert(db.housekeepingTasks(), task("t1")); });
  // Both actions are started before either is waited for; awaiting the first here would run them
  // one after the other and test nothing.
  testing::StartedTask<bool> start(housekeeping.startTask("t1"));
  testing::StartedTask<bool> complete(housekeeping.completeTask("t1"));
  ASSERT_TRUE(pumpUntil([&] { return start.done() && complete.done(); }));
  start.get();
  complete.get();
  EXPECT_EQ(journal("t1").size(), 2u);
  // The action started second also decides the final status, so the order of starting is kept.
  EXPECT_EQ(taskRow("t1").status, "completed");
}

TEST_F(HotelOperationsDaoTest, APushedTaskIsMarkedOnlyWhenNoActionCameWhileItWasOut) {
  exec([&](Connection& c) {
    c.insert(db.housekeepingTasks(), task("calm"));
    c.insert(db.housekeepingTasks(), task("busy"));
  });
  await(housekeeping.startTask("calm"));
  await(housekeeping.startTask("busy"));
  // The copies hold the journal as it was sent, with one "start" entry each. The later mark
  // depends on them.
  const auto sent = await(housekeeping.getPendingSyncTasks());
  ASSERT_EQ(sent.size(), 2u);
  await(housekeeping.completeTask("busy"));  // while the update is out
  for (const HousekeepingTask& t : sent) await(housekeeping.markSynced(t));

  EXPECT_EQ(taskRow("calm").syncStatus, "synced");
  // A successful mark also empties the journal, as its entries have been delivered; keeping them
  // would send the same actions again with the next push.
  EXPECT_EQ(taskRow("calm").pendingOps, "[]");
  EXPECT_EQ(taskRow("busy").syncStatus, "pending");
  // The refused mark leaves the journal whole: "start" and "complete" are both still there, and
  // the task stays queued.
  EXPECT_EQ(journal("busy").size(), 2u);
  EXPECT_EQ(ids(await(housekeeping.getPendingSyncTasks())), std::vector<std::string>{"busy"});
}

// The board and the push queue read the same table by different rules, so one set of rows serves
// for both.
TEST_F(HotelOperationsDaoTest,
       PendingTasksAreListedByTimeWhateverTheirPriorityAndPushedWhateverTheirAttempts) {
  exec([&](Connection& c) {
    // The priorities run against the times: "low" is due at 7 and "high" at 12. Sorting by
    // priority would therefore give a different list.
    const std::vector<std::tuple<const char*, const char*, std::optional<DateTime>>> rows = {
        {"urgent", "urgent", std::nullopt},
        {"normal-late", "normal", DateTime::local(2025, 3, 10, 15)},
        {"normal-untimed", "normal", std::nullopt},
        {"normal-early", "normal", DateTime::local(2025, 3, 10, 8)},
        {"high", "high", DateTime::local(2025, 3, 10, 12)},
        {"low", "low", DateTime::local(2025, 3, 10, 7)},
    };
    for (const auto& [id, priority, scheduled] : rows) {
      auto t = task(id);
      t.priority = priority;
      t.scheduledAt = scheduled;
      c.insert(db.housekeepingTasks(), t);
    }
    c.insert(db.housekeepingTasks(), task("done", "completed"));
    // An unknown priority, 25 attempts and a last attempt at this very moment: none of these may
    // hide the task from the board or hold it back from the push.
    auto tried = task("tried-often", "in_progress");
    tried.priority = "zzz";
    tried.syncStatus = "pending";
    tried.syncAttempts = 25;
    tried.lastAttemptAt = now();
    c.insert(db.housekeepingTasks(), tried);
  });
  auto pending = deliveriesOf(housekeeping.watchPendingTasks());
  // The three tasks without a time come first, in the order of insertion, followed by 7, 8, 12 and
  // 15 o'clock. The completed task is left out, while the one in progress is listed.
  EXPECT_EQ(ids(pending.await(1)),
            (std::vector<std::string>{"urgent", "normal-untimed", "tried-often", "low",
                                      "normal-early", "high", "normal-late"}));
  EXPECT_EQ(ids(await(housekeeping.getPendingSyncTasks())),
            std::vector<std::string>{"tried-often"});

  // Takes "urgent" off the board inside a transaction that then fails, so the change must be
  // neither stored nor delivered.
  EXPECT_THROW(exec([&](Connection& c) {
                 c.update(db.housekeepingTasks(), HousekeepingTasksCompanion{.status = "completed"},
                          "\"id\" = ?", {"urgent"});
                 throw std::runtime_error("undo");
               }),
               std::runtime_error);
  await(housekeeping.startTask("done"));   // "in_progress" again
  // Restarting "done" raises the 7 listed tasks to 8. Had the update of "urgent" been kept, the
  // list would hold 7 again.
  EXPECT_EQ(pending.await(2).size(), 8u);  // the committed change, not the rolled-back one
  EXPECT_EQ(pending.count(), 2u);
}

TEST_F(HotelOperationsDaoTest, ARoomIsUnderMaintenanceWhileAWorkOrderIsOpenOrInProgress) {
  // The status is matched exactly, so "Open" does not count. The last case shows that one active
  // order is enough, whatever the state of the others.
  const std::vector<std::pair<std::vector<std::string>, bool>> cases = {
      {{}, false},
      {{"open"}, true},
      {{"in_progress"}, true},
      {{"resolved", "closed", "Open", "cancelled"}, false},
      {{"resolved", "in_progress"}, true},
  };
  int room = 0;
  // A room of its own per case keeps the orders of earlier cases from affecting the answer.
  for (const auto& [statuses, open] : cases) {
    const std::string roomId = "room-" + std::to_string(room++);
    // The reference to the statuses is captured by an initialiser because not every compiler lets
    // a lambda capture a structured binding by name.
    exec([&, roomId, &statuses = statuses](Connection& c) {
      int n = 0;
      for (const std::string& status : statuses) {
        auto order = MaintenanceWorkOrdersCompanion::insert(
            roomId + "-" + std::to_string(n++), "biz", roomId, "Leak", now(),
            {.status = status, .syncStatus = "synced"});
        c.insert(db.maintenanceWorkOrders(), order);
      }
    });
    EXPECT_EQ(await(maintenance.hasOpenWorkOrder(roomId)), open) << roomId;
  }
}

// The same cases go into three tables, so the stores must agree on one rule. Ids may repeat, being
// unique per table.
TEST_F(HotelOperationsDaoTest, QueuedRowsAreDueByTheRetryPolicyOldestFirst) {
  // Rows in creation order; the due ones are listed oldest first.
  struct Case {
    const char* id;
    const char* syncStatus;
    std::int64_t attempts;
    std::optional<int> lastAttemptSecondsAgo;
    bool due;
  };
  // After one attempt a row is due again at exactly 60 seconds; after two it is still waiting at
  // 119. Ten attempts end the retries although no last attempt is recorded.
  const std::vector<Case> cases = {
      {"old-due", "pending", 1, 60, true},
      {"backing-off", "pending", 2, 119, false},
      {"given-up", "pending", 10, std::nullopt, false},
      {"synced", "synced", 0, std::nullopt, false},
      {"failed", "failed", 3, std::nullopt, false},
      {"new", "pending", 0, std::nullopt, true},
  };
  exec([&](Connection& c) {
    int minute = 0;
    for (const Case& k : cases) {
      // Creation times rise by a minute per case, from 10:00 for "old-due" to 10:05 for "new",
      // which fixes the expected order of the due rows.
      const DateTime created = DateTime::local(2025, 3, 9, 10, minute++);
      std::optional<DateTime> last;
      if (k.lastAttemptSecondsAgo) {
        last = now().plusMicroseconds(-std::int64_t{*k.lastAttemptSecondsAgo} * 1'000'000);
      }
      c.insert(
          db.maintenanceWorkOrders(),
          MaintenanceWorkOrdersCompanion::insert(
              k.id, "biz", "r1", "Leak", created,
              {.syncStatus = k.syncStatus, .syncAttempts = k.attempts, .lastAttemptAt = last}));
      c.insert(
          db.roomServiceOrders(),
          RoomServiceOrdersCompanion::insert(
              k.id, "biz", "res-1", "r1", created,
              {.syncStatus = k.syncStatus, .syncAttempts = k.attempts, .lastAttemptAt = last}));
      c.insert(
          db.pendingRoomCharges(),
          PendingRoomChargesCompanion::insert(
              k.id, "res-1", created,
              {.syncStatus = k.syncStatus, .syncAttempts = k.attempts, .lastAttemptAt = last}));
    }
  });
  const std::vector<std::string> due = {"old-due", "new"};
  EXPECT_EQ(ids(await(maintenance.getPendingWorkOrders())), due);
  EXPECT_EQ(ids(await(roomService.getPendingOrders())), due);
  EXPECT_EQ(ids(await(roomCharges.getPendingCharges())), due);
}

TEST_F(HotelOperationsDaoTest, TheTenthCountedFailureGivesARowUpButNeverAHousekeepingTask) {
  exec([&](Connection& c) {
    // Inserted without a sync state: by default a new work order is queued, as the first round of
    // the loop confirms.
    c.insert(db.maintenanceWorkOrders(),
             MaintenanceWorkOrdersCompanion::insert("w1", "biz", "r1", "Leak", minutesAgo(90)));
    auto t = task("t1");
    t.syncStatus = "pending";
    c.insert(db.housekeepingTasks(), t);
  });
  for (int attempt = 1; attempt <= 25; ++attempt) {
    // The longest back-off is 1800 seconds, so an hour makes the work order due in each of the
    // first ten rounds, and a missing row would have to come from the attempt limit.
    clock.advance(std::chrono::hours(1));  // past every back-off
    if (attempt <= 10) {
      EXPECT_EQ(await(maintenance.getPendingWorkOrders()).size(), 1u) << attempt;
    }
    exec([&](Connection& c) {
      if (attempt <= 10) {
        // This call counts the attempt and, at the tenth, turns the row to "failed". The one for
        // the task below counts without a limit, because giving up would lose the actions in its
        // journal.
        SyncRetryPolicy::bumpFailure(c, "maintenance_work_orders", "w1", "HTTP 500", now());
      }
      SyncRetryPolicy::bumpAttempt(c, "housekeeping_tasks", "t1", "HTTP 500", now());
    });
  }
  EXPECT_TRUE(await(maintenance.getPendingWorkOrders()).empty());
  const auto w1 = exec([&](Connection& c) {
    return *c.selectFirstRow(db.maintenanceWorkOrders(), "\"id\" = ?", {"w1"});
  });
  EXPECT_EQ(w1.syncStatus, "failed");
  EXPECT_EQ(w1.syncAttempts, 10);
  const HousekeepingTask t1 = taskRow("t1");
  EXPECT_EQ(t1.syncStatus, "pending");
  // The count reaches 25, well past the limit of the other queues, and the task is still offered
  // for the push.
  EXPECT_EQ(t1.syncAttempts, 25);
  EXPECT_EQ(ids(await(housekeeping.getPendingSyncTasks())), std::vector<std::string>{"t1"});
}

TEST_F(HotelOperationsDaoTest, DeliveryLeavesTheSyncStateAndAMarkKeepsADeliveryMadeInFlight) {
  exec([&](Connection& c) {
    for (const auto& [id, minute] : {std::pair{"late", 40}, {"early", 10}, {"busy", 20}}) {
      c.insert(db.roomServiceOrders(),
               RoomServiceOrdersCompanion::insert(id, "biz", "res-1", "r1",
                                                  DateTime::local(2025, 3, 10, 8, minute),
                                                  {.status = "ordered", .syncStatus = "pending"}));
    }
    // "preparing" is still an active state, so the order must stay in the list.
    c.update(db.roomServiceOrders(), RoomServiceOrdersCompanion{.status = "preparing"},
             "\"id\" = ?", {"late"});
  });
  auto active = deliveriesOf(roomService.watchActiveOrders());
  // Sorted by creation at 8:10, 8:20 and 8:40, although the rows were inserted as 40, 10, 20.
  EXPECT_EQ(ids(active.await(1)), (std::vector<std::string>{"early", "busy", "late"}));

  // Read before the delivery below, so the copy of "busy" still says that it was not delivered.
  const auto sent = await(roomService.getPendingOrders());
  // The delivery records its time but does not touch the sync state. The order leaves the active
  // list and stays in the push queue, two matters that are kept apart.
  await(roomService.updateStatus("busy", "delivered"));  // while its push is out
  EXPECT_EQ(ids(active.await(2)), (std::vector<std::string>{"early", "late"}));
  // The mark compares the copy with the stored order. "busy" has changed since, so it stays
  // "pending" and its delivery goes out with the next push.
  for (const RoomServiceOrder& o : sent) await(roomService.markSynced(o));

  const auto byId = [&](const std::string& id) {
    return *exec([&](Connection& c) {
      return c.selectFirstRow(db.roomServiceOrders(), "\"id\" = ?", {id});
    });
  };
  EXPECT_EQ(byId("early").syncStatus, "synced");
  EXPECT_EQ(byId("early").syncedAt, now());
  EXPECT_EQ(byId("busy").syncStatus, "pending");
  EXPECT_EQ(byId("busy").deliveredAt, now());
  // Delivered after its push, an order is not queued again.
  await(roomService.updateStatus("early", "delivered"));
  EXPECT_EQ(byId("early").syncStatus, "synced");
  EXPECT_EQ(ids(await(roomService.getPendingOrders())), std::vector<std::string>{"busy"});
}

TEST_F(HotelOperationsDaoTest, TheActiveOrdersWatchDeliversAfterACommitOnly) {
  expectDeliveryOnCommitOnly(roomService.watchActiveOrders(), [this](Connection& c) {
    // The order is inserted without a status; its default must count as active for the watch to
    // have something to deliver.
    c.insert(db.roomServiceOrders(),
             RoomServiceOrdersCompanion::insert("o1", "biz", "res-1", "r1", now()));
  });
}

// The server's word on a charge wins over what this terminal did meanwhile: a charge given up or
// removed here that the server confirms stands again, under its own id, for the order naming it.
TEST_F(HotelOperationsDaoTest, AChargeTheServerConfirmsAfterItWasGivenUpHereStandsAgain) {
  // The three charges differ only in their ids, so the differences found later come from what is
  // done to them in between. An amount and items are set to see whether a removed charge returns
  // complete.
  exec([&](Connection& c) {
    for (const char* id : {"kept", "given-up", "removed"}) {
      c.insert(db.pendingRoomCharges(),
               PendingRoomChargesCompanion::insert(id, "res-1", now(),
                                                   {.items = std::string("[{\"name\":\"Tea\"}]"),
                                                    .totalAmount = 4025.0,
                                                    .transactionId = std::string(id)}));
    }
  });
  // The copies must be taken before two of the charges are given up or removed, since the
  // confirmation below is made with them. All three share one creation time, and the cases rely on
  // their coming back in the order of insertion.
  const auto sent = await(roomCharges.getPendingCharges());
  ASSERT_EQ(sent.size(), 3u);
  await(roomCharges.markFailed("given-up"));
  EXPECT_TRUE(await(roomCharges.removeUnsent("removed")));

  struct Case {
    // Refers to an element of the list above, which must outlive the cases and stay unchanged.
    const PendingRoomCharge& charge;
    bool broughtBack;
  } cases[] = {{sent[0], false}, {sent[1], true}, {sent[2], true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.charge.id);
    // The result tells the caller whether the confirmation revived a charge: false for "kept",
    // which was simply waiting, true for the other two.
    EXPECT_EQ(await(roomCharges.markSynced(c.charge, "srv-" + c.charge.id)), c.broughtBack);
    const auto row = await(roomCharges.getCharge(c.charge.id));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->syncStatus, "synced");
    EXPECT_EQ(row->serverChargeId, "srv-" + c.charge.id);
    EXPECT_EQ(row->totalAmount, 4025.0);
    EXPECT_EQ(row->items, "[{\"name\":\"Tea\"}]");
    EXPECT_EQ(standingOf(row), ChargeStanding::posted);
    // The note is left on the revived charges and not on the ordinary one, so the stored row also
    // shows what happened, not just the return value.
    EXPECT_EQ(row->lastSyncError.value_or("") == kConfirmedAfterGivenUp, c.broughtBack);
  }
  // Told again, nothing changes and nobody is told twice.
  EXPECT_FALSE(await(roomCharges.markSynced(sent[2], "srv-removed")));
}

TEST_F(HotelOperationsDaoTest, ARoomChargeIsMarkedSyncedWithItsServerIdOrFailedWithoutACount) {
  exec([&](Connection& c) {
    int age = 5;
    for (const char* id : {"c1", "c2", "c3"}) {
      // The ages fall from 5 to 3 minutes, so the queue returns c1, c2, c3 and the positions used
      // below are known.
      c.insert(db.pendingRoomCharges(),
               PendingRoomChargesCompanion::insert(id, "res-1", minutesAgo(age--),
                                                   {.transactionId = std::nullopt}));
    }
    // Gives c3 a count of 4 before it is marked as failed, so that both a raised and a reset count
    // would show. Without a last attempt time it is still due.
    c.update(db.pendingRoomCharges(), PendingRoomChargesCompanion{.syncAttempts = 4}, "\"id\" = ?",
             {"c3"});
  });
  const auto sent = await(roomCharges.getPendingCharges());
  ASSERT_EQ(sent.size(), 3u);
  await(roomCharges.markSynced(sent[0], "512"));
  // An empty server id still counts as confirmation. The charge must leave the queue, because
  // pushing it again could post it twice.
  await(roomCharges.markSynced(sent[1], ""));  // an answer without an id
  await(roomCharges.markFailed("c3"));

  // Sorted by id, so rows 0, 1 and 2 are c1, c2 and c3.
  const auto rows =
      exec([&](Connection& c) { return c.selectRows(db.pendingRoomCharges(), {}, {}, "\"id\""); });
  EXPECT_EQ(rows[0].syncStatus, "synced");
  EXPECT_EQ(rows[0].serverChargeId, "512");
  EXPECT_EQ(rows[0].syncedAt, now());
  EXPECT_EQ(rows[1].syncStatus, "synced");
  EXPECT_EQ(rows[1].serverChargeId, "");
  EXPECT_EQ(rows[2].syncStatus, "failed");
  // The caller passes no reason; the method itself supplies this text and the time. The count
  // stays at 4, as this is a final state and not one more failed try.
  EXPECT_EQ(rows[2].lastSyncError, "reservation checked out");
  EXPECT_EQ(rows[2].lastAttemptAt, now());
  EXPECT_EQ(rows[2].syncAttempts, 4);
  EXPECT_TRUE(await(roomCharges.getPendingCharges()).empty());
  // A queued charge is inserted once.
  EXPECT_THROW(
      await(roomCharges.insertCharge(PendingRoomChargesCompanion::insert("c1", "res-2", now()))),
      SqlException);
}

}  // namespace
}  // namespace morvane

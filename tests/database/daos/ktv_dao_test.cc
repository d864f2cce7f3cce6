// The KTV stores: room statistics, the room refresh batch, the running session's room columns,
// and the session's extension, food and drink, and end.
#include "app/database/daos/ktv_dao.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/database/daos/ktv_room_dao.h"
#include "database/tables/ktv_rooms.h"
#include "database/tables/ktv_sessions.h"
#include "tests/database/hospitality_dao_fixture.h"

namespace morvane {
namespace {

using testing::deliveriesOf;

// Drives the room store and the session store against one test database and reads the rows back to
// see which columns each write touches. The two tables are linked only by the ids that the tests
// pass in. Early tests write a room or a session on its own, and the last one writes both inside a
// single transaction. Time comes from the fixture's clock, so stored times can be compared
// exactly, and watches are judged by how many deliveries they have made. The constant is one
// minute in microseconds, the unit that DateTime arithmetic takes here.
constexpr std::int64_t kMinute = 60'000'000;

// Fills the columns a room record must have and some optional ones, but leaves the session columns
// unset. The tier and peak hours matter later: a partial refresh must leave them as they were
// first written here.
KtvRoomsCompanion ktvRoom(std::string id, std::string name, std::string status = "available") {
  return KtvRoomsCompanion::insert(std::move(id), "default", std::move(name),
                                   {.tier = "VIP",
                                    .status = std::move(status),
                                    .ratePerHour = 6000.0,
                                    .peakHours = "[\"22:00-02:00\"]",
                                    .graceMinutes = 5});
}

// The end is derived from the start, so the two agree from the beginning: 60 planned minutes put
// it 60 * 60,000,000 = 3,600,000,000 microseconds after startedAt. The charge and sync columns are
// left out, which lets a test see their defaults.
KtvSessionsCompanion session(std::string id, std::string roomId, DateTime startedAt,
                             std::int64_t plannedMinutes = 60) {
  return KtvSessionsCompanion::insert(
      std::move(id), std::move(roomId), startedAt,
      {.ratePerHour = 6000.0,
       .plannedMinutes = plannedMinutes,
       .endsAt = startedAt.plusMicroseconds(plannedMinutes * kMinute),
       .status = "active",
       .pendingOps = "[{\"op\":\"start\"}]"});
}

class KtvDaoTest : public testing::HospitalityDaoTest {
 protected:
  KtvRoomDao rooms{db};
  KtvDao sessions{db};

  // Both helpers dereference the result unchecked, so the id must be stored. They return a copy of
  // the row, which is why the tests read again after each write.
  KtvRoom roomRow(const std::string& id) { return *await(rooms.getRoom(id)); }
  KtvSession sessionRow(const std::string& id) { return *await(sessions.getSession(id)); }
};

TEST_F(KtvDaoTest, RoomStatisticsCountTheThreeStatesAndEveryRoomInTheTotal) {
  struct Case {
    std::vector<std::string> statuses;
    std::vector<std::int64_t> expected;  // total, available, occupied, cleaning
  };
  // In the second case "maintenance" counts in the total alone: 3 rooms, 1 available, 1 occupied,
  // 0 cleaning. The third shows that statuses are compared with regard to case, as "Cleaning" is
  // not counted as cleaning, and that a status spelled "total" does not raise the total, which
  // stays at the 5 rooms given.
  const std::vector<Case> cases = {
      {{}, {0, 0, 0, 0}},
      {{"available", "occupied", "maintenance"}, {3, 1, 1, 0}},
      {{"cleaning", "Cleaning", "total", "occupied", "occupied"}, {5, 0, 2, 1}},
  };
  for (const Case& c : cases) {
    std::vector<KtvRoom> list;
    for (const auto& status : c.statuses) list.push_back(KtvRoom{.id = "k", .status = status});
    std::vector<std::string> keys;
    std::vector<std::int64_t> counts;
    for (const auto& [key, count] : KtvRoomDao::roomStats(list)) {
      keys.push_back(key);
      counts.push_back(count);
    }
    // The keys come in this fixed order and are present even when the list of rooms is empty.
    EXPECT_EQ(keys, (std::vector<std::string>{"total", "available", "occupied", "cleaning"}));
    EXPECT_EQ(counts, c.expected) << ::testing::PrintToString(c.statuses);
  }
}

TEST_F(KtvDaoTest, TheRoomRefreshIsOneBatchThatWritesTheColumnsEachRecordCarries) {
  await(rooms.upsertRooms({ktvRoom("k1", "Blue"), ktvRoom("k2", "Amber")}));
  await(rooms.upsertRooms({}));  // nothing to write

  // The second record lacks its name: nothing of the batch is written.
  EXPECT_THROW(await(rooms.upsertRooms(
                   {KtvRoomsCompanion{
                        .id = "k1", .businessId = "default", .name = "Blue", .status = "occupied"},
                    KtvRoomsCompanion{.id = "k3", .businessId = "default"}})),
               InvalidRecordError);
  // The first record was complete and on its own would have made k1 occupied, so the old status
  // shows that the bad second record stopped the whole batch.
  EXPECT_EQ(roomRow("k1").status, "available");
  EXPECT_EQ(await(rooms.getRoom("k3")), std::nullopt);

  // A refresh during a session replaces the room's status and session columns with the
  // server's view, and keeps what the record leaves out.
  await(rooms.setSessionActive("k1", "ktv-1", minutesAgo(10), now(), 4, "Party"));
  // A field set to std::nullopt is written as NULL, while a field not named here stays out of the
  // update. So the session columns are emptied, and the tier and peak hours from the first write
  // survive.
  await(rooms.upsertRooms({KtvRoomsCompanion{.id = "k1",
                                             .businessId = "default",
                                             .name = "Blue",
                                             .status = "available",
                                             .currentSessionId = std::nullopt,
                                             .sessionStartedAt = std::nullopt,
                                             .sessionEndsAt = std::nullopt,
                                             .guestCount = std::nullopt,
                                             .packageName = std::nullopt}}));
  const KtvRoom k1 = roomRow("k1");
  EXPECT_EQ(k1.status, "available");
  EXPECT_EQ(k1.currentSessionId, std::nullopt);
  EXPECT_EQ(k1.tier, "VIP");
  EXPECT_EQ(k1.peakHours, "[\"22:00-02:00\"]");

  std::vector<std::string> names;
  auto all = deliveriesOf(rooms.watchAllRooms());
  // Ordered by name: Amber was stored second but comes first.
  for (const KtvRoom& r : all.await(1)) names.push_back(r.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Amber", "Blue"}));
}

TEST_F(KtvDaoTest, TheRoomFollowsItsSessionFromOccupiedToCleaningToAvailable) {
  await(rooms.upsertRooms({ktvRoom("k1", "Blue"), ktvRoom("k2", "Amber")}));
  const DateTime start = minutesAgo(30);
  const DateTime end = start.plusMicroseconds(60 * kMinute);
  // No package is given, which is allowed; the column then stays empty while the room is occupied.
  await(rooms.setSessionActive("k1", "ktv-1", start, end, 3, std::nullopt));
  KtvRoom k1 = roomRow("k1");
  EXPECT_EQ(k1.status, "occupied");
  EXPECT_EQ(k1.currentSessionId, "ktv-1");
  EXPECT_EQ(k1.sessionStartedAt, start);
  EXPECT_EQ(k1.sessionEndsAt, end);
  EXPECT_EQ(k1.guestCount, 3);
  EXPECT_EQ(k1.packageName, std::nullopt);
  EXPECT_EQ(k1.updatedAt, now());

  // Moving the clock makes the time of the first write differ from now(), so the checks on
  // updatedAt below prove that each later write stamps the row itself.
  clock.advance(std::chrono::minutes(45));
  for (const char* id : {"k1", "k2"}) {  // k2 has no session: cleared all the same
    await(rooms.clearSession(id));
    k1 = roomRow(id);
    EXPECT_EQ(k1.status, "cleaning");
    EXPECT_FALSE(k1.currentSessionId || k1.sessionStartedAt || k1.sessionEndsAt || k1.guestCount ||
                 k1.packageName);
    EXPECT_EQ(k1.updatedAt, now());
  }
  clock.advance(std::chrono::minutes(10));
  // Clearing a session leaves the room in cleaning; it takes this separate call to make it
  // available again.
  await(rooms.updateRoomStatus("k1", "available"));
  EXPECT_EQ(roomRow("k1").status, "available");
  EXPECT_EQ(roomRow("k1").updatedAt, now());
  // A room that is not stored changes nothing.
  await(rooms.setSessionActive("nope", "ktv-2", start, end, 1, "Duo"));
  // The write is an update only: it neither fails nor creates the missing room.
  EXPECT_EQ(await(rooms.getRoom("nope")), std::nullopt);
}

TEST_F(KtvDaoTest, ExtensionsAddUpInThePlannedMinutesAndMoveTheEnd) {
  const DateTime start = minutesAgo(50);
  await(sessions.insertSession(session("ktv-1", "k1", start, 60)));
  DateTime end = *sessionRow("ktv-1").endsAt;
  // The store adds the minutes to the plan, while the caller also hands in the new end. The plan
  // goes 60, 90, 105, 105, and the end moves along with it; an extension of 0 is accepted and
  // changes neither.
  for (const std::int64_t minutes : {30, 15, 0}) {
    end = end.plusMicroseconds(minutes * kMinute);
    await(sessions.extendSession("ktv-1", minutes, end));
  }
  const KtvSession row = sessionRow("ktv-1");
  EXPECT_EQ(row.plannedMinutes, 105);
  EXPECT_EQ(row.endsAt, start.plusMicroseconds(105 * kMinute));
  EXPECT_EQ(row.pendingOps, "[{\"op\":\"start\"}]");  // the log is the caller's to append
}

TEST_F(KtvDaoTest, FoodAndDrinkCarryTheGrandTotalUntilTheEndWritesTheBill) {
  await(sessions.insertSession(session("ktv-1", "k1", minutesAgo(70))));
  KtvSession row = sessionRow("ktv-1");
  // The session record sets none of these four columns, so the values are the defaults of a new
  // row.
  EXPECT_EQ(row.fbCharges, "[]");
  EXPECT_EQ(row.fbTotal, 0.0);
  EXPECT_EQ(row.grandTotal, 0.0);
  EXPECT_EQ(row.syncStatus, "pending");

  const std::string lines = "[{\"name\":\"Beer\",\"qty\":2,\"price\":5000}]";
  // The caller passes the list of lines together with its total, here 2 * 5000 = 10000.
  await(sessions.addFbCharge("ktv-1", lines, 10000.0));
  row = sessionRow("ktv-1");
  EXPECT_EQ(row.fbCharges, lines);
  EXPECT_EQ(row.fbTotal, 10000.0);
  // While the session runs the time charge is still 0, so the grand total equals the food and
  // drink total.
  EXPECT_EQ(row.grandTotal, 10000.0);
  EXPECT_EQ(row.timeCharges, 0.0);

  // The time charge and the grand total both come from the caller: 30000 for time plus the 10000
  // already stored gives 40000. The food and drink total is not an argument and keeps its value.
  await(sessions.endSession("ktv-1", now(), 30000.0, 40000.0));
  row = sessionRow("ktv-1");
  EXPECT_EQ(row.status, "ended");
  EXPECT_EQ(row.endedAt, now());
  EXPECT_EQ(row.timeCharges, 30000.0);
  EXPECT_EQ(row.grandTotal, 40000.0);
  EXPECT_EQ(row.fbTotal, 10000.0);
  EXPECT_EQ(row.syncStatus, "pending");  // no session write touches the sync columns
  EXPECT_EQ(row.syncAttempts, 0);
  // An ended session no longer answers for its room, although its row is still stored.
  EXPECT_EQ(await(sessions.getActiveSessionForRoom("k1")), std::nullopt);

  // Unlike food and drink, the log of pending operations can still be written after the end.
  await(sessions.updatePendingOps("ktv-1", "[1,2]"));
  EXPECT_EQ(sessionRow("ktv-1").pendingOps, "[1,2]");

  // A line that comes after the end leaves the bill as it was.
  await(sessions.addFbCharge("ktv-1", "[{\"name\":\"Beer\",\"qty\":3,\"price\":5000}]", 15000.0));
  row = sessionRow("ktv-1");
  // The late call is ignored without an error: neither the third beer nor its total of 15000
  // reaches the row.
  EXPECT_EQ(row.fbCharges, lines);
  EXPECT_EQ(row.fbTotal, 10000.0);
  EXPECT_EQ(row.grandTotal, 40000.0);
}

TEST_F(KtvDaoTest, ASessionNeedsItsIdRoomAndStartAndIsInsertedOnce) {
  await(sessions.insertSession(session("ktv-1", "k1", now())));
  // The repeated id is refused by the database itself, even for another room. The record below,
  // which has no start, is refused as incomplete, hence the different exception type.
  EXPECT_THROW(await(sessions.insertSession(session("ktv-1", "k2", now()))), SqlException);
  EXPECT_THROW(await(sessions.insertSession(KtvSessionsCompanion{.id = "ktv-2", .roomId = "k1"})),
               InvalidRecordError);
  EXPECT_EQ(await(sessions.getSession("ktv-2")), std::nullopt);
  // Two active sessions of one room: either is an answer, not an error.
  await(sessions.insertSession(session("ktv-3", "k1", minutesAgo(5))));
  const auto active = await(sessions.getActiveSessionForRoom("k1"));
  // Stops the test here if nothing was found, since the next line dereferences the result.
  ASSERT_TRUE(active);
  EXPECT_TRUE(active->id == "ktv-1" || active->id == "ktv-3");
}

TEST_F(KtvDaoTest, TheRoomListDeliversAfterACommitOnly) {
  // The write goes through the connection that is handed in, so it belongs to the transaction
  // around it.
  expectDeliveryOnCommitOnly(rooms.watchAllRooms(), [this](Connection& c) {
    c.upsert(db.ktvRooms(), ktvRoom("k1", "Blue"));
  });
}

TEST_F(KtvDaoTest, AStartWrittenInOneTransactionReachesBothWatchesOnceOrNotAtAll) {
  await(rooms.upsertRooms({ktvRoom("k1", "Blue")}));
  // A session that is already active makes the first delivery non-empty and later gives the
  // ordering something to show.
  await(sessions.insertSession(session("ktv-0", "k0", minutesAgo(90))));
  auto active = deliveriesOf(sessions.watchActiveSessions());
  auto stats = deliveriesOf(rooms.watchRoomStats());
  EXPECT_EQ(active.await(1).size(), 1u);
  EXPECT_EQ(stats.await(1).at("available"), 1);

  // Both stores are called in the form that takes a connection, so their writes share one
  // transaction. The exception is thrown after both writes, which means that both have to be
  // rolled back.
  const auto start = [&](bool fail) {
    exec([&, fail](Connection& c) {
      sessions.insertSession(c, session("ktv-1", "k1", now()));
      rooms.setSessionActive(c, "k1", "ktv-1", now(), now(), 2, "Duo", now());
      if (fail) throw std::runtime_error("the start failed");
    });
  };
  // The failing start runs first, so a delivery caused by it would show up in the counts at the
  // end.
  EXPECT_THROW(start(true), std::runtime_error);
  start(false);
  std::vector<std::string> ids;
  for (const KtvSession& s : active.await(2)) ids.push_back(s.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"ktv-0", "ktv-1"}));  // by start, ascending
  EXPECT_EQ(stats.await(2).at("occupied"), 1);
  // One delivery for the initial state and one for the committed start; two tables written in one
  // commit do not cause two deliveries.
  EXPECT_EQ(active.count(), 2u);
  EXPECT_EQ(stats.count(), 2u);
}

}  // namespace
}  // namespace morvane

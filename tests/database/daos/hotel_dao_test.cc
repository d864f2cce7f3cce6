// The rooms and reservations stores: room statistics, the partial room upsert of a walk-in, the
// reservation push queue with its compare-and-set mark, and the day's list that follows midnight.
#include "app/database/daos/hotel_dao.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/database/daos/reservation_dao.h"
#include "app/models/status_counts.h"
#include "database/tables/hotel_reservations.h"
#include "database/tables/room_types.h"
#include "database/tables/rooms.h"
#include "tests/database/hospitality_dao_fixture.h"

namespace morvane {
namespace {

using testing::deliveriesOf;

// Fills the descriptive columns as well as the required ones, so that a later partial upsert has
// something to lose. A test that stores this row and then writes a few columns can compare the
// whole record and notice a reset floor, rate, note or data version.
RoomsCompanion room(std::string id, std::string name, std::string status = "available") {
  return RoomsCompanion{.id = std::move(id),
                        .businessId = "biz",
                        .roomTypeId = "type-std",
                        .name = std::move(name),
                        .floor = 3,
                        .status = std::move(status),
                        .dailyRate = 95.0,
                        .notes = "sea view",
                        .customData = "{\"wing\":\"east\"}",
                        .dataVersion = 7};
}

// The stay is bound to room "r1", named "101", and starts as "pending", which puts it in the push
// queue at once. Tests that need another room name or sync state change the returned companion
// before inserting it.
HotelReservationsCompanion reservation(std::string id, DateTime in, DateTime out,
                                       std::string status = "checked_in") {
  return HotelReservationsCompanion::insert(
      std::move(id), "biz", "Ada", in, out,
      {.roomId = "r1", .roomName = "101", .status = std::move(status), .syncStatus = "pending"});
}

class HotelDaoTest : public testing::HospitalityDaoTest {
 protected:
  // Both stores are built on the fixture's one database, so a single transaction can span them and
  // a watch on one sees what that transaction commits.
  HotelDao hotel{db};
  ReservationDao reservations{db};

  // Keeps the order of the rows, so comparing the result with a list checks the sorting of a query
  // as well as its filter.
  std::vector<std::string> ids(const std::vector<HotelReservation>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.id);
    return out;
  }
};

// The counting is a static function over rows already in memory, so this test stores nothing and
// needs no transaction.
TEST_F(HotelDaoTest, RoomStatisticsCountEveryRoomUnderOneKeyInAFixedOrder) {
  struct Case {
    std::vector<std::string> statuses;
    std::vector<std::int64_t> expected;  // total, occupied, available, dirty, out_of_order
  };
  // The empty list matters as much as the others: the five keys must be present with zeros,
  // because a reader looks them up by name. In the last case "Occupied", "DIRTY", "maintenance"
  // and the empty text make 4 available, and the exact "occupied" makes 1, which adds up to the
  // total of 5.
  const std::vector<Case> cases = {
      {{}, {0, 0, 0, 0, 0}},
      {{"occupied", "available", "dirty", "out_of_order"}, {4, 1, 1, 1, 1}},
      // Another text, the four in another case included, counts as available.
      {{"Occupied", "DIRTY", "maintenance", "", "occupied"}, {5, 1, 4, 0, 0}},
  };
  for (const Case& c : cases) {
    std::vector<Room> rooms;
    // The rooms of a case share one id on purpose of brevity; the count goes by rows, so equal ids
    // are not merged.
    for (const auto& status : c.statuses) rooms.push_back(Room{.id = "r", .status = status});
    const StatusCounts stats = HotelDao::roomStats(rooms);
    std::vector<std::string> keys;
    std::vector<std::int64_t> counts;
    // Keys and counts are collected by iteration, not by lookup, because a lookup would hide a
    // change in the order in which the statistics are delivered.
    for (const auto& [key, count] : stats) {
      keys.push_back(key);
      counts.push_back(count);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"total", "occupied", "available", "dirty",
                                              "out_of_order"}));
    EXPECT_EQ(counts, c.expected) << ::testing::PrintToString(c.statuses);
  }
}

TEST_F(HotelDaoTest, MarkingAWalkInsRoomChangesOnlyTheColumnsItCarries) {
  // The room starts as "dirty" with its other columns filled, so the next upsert meets an existing
  // row and has to take the update path.
  await(hotel.upsertRoom(room("r1", "101", "dirty")));
  const DateTime in = DateTime::local(2025, 3, 10, 14);
  const DateTime out = DateTime::local(2025, 3, 12, 11);
  // The companion leaves out the business, name, floor, rate, notes and data version. A column
  // that is not set must stay as stored; writing it as null or as its default would wipe the
  // room's own data at every check-in.
  await(hotel.upsertRoom(RoomsCompanion{.id = "r1",
                                        .status = "occupied",
                                        .guestName = "Ada",
                                        .currentReservationId = "res-1",
                                        .checkInDate = in,
                                        .checkOutDate = out}));
  // Compares the complete record: six values come from the second write, counting the id, and the
  // rest, such as floor 3 and data version 7, must survive from the first.
  Room expected{.id = "r1",
                .businessId = "biz",
                .roomTypeId = "type-std",
                .name = "101",
                .floor = 3,
                .status = "occupied",
                .dailyRate = 95.0,
                .guestName = "Ada",
                .currentReservationId = "res-1",
                .checkInDate = in,
                .checkOutDate = out,
                .notes = "sea view",
                .customData = "{\"wing\":\"east\"}",
                .dataVersion = 7};
  EXPECT_EQ(await(hotel.getRoom("r1")), expected);

  // The check-out: the guest goes, the status is set on its own.
  await(hotel.clearRoomGuest("r1"));
  // Clearing the guest empties these four columns and nothing else. The status is not among them,
  // so a check-out takes two calls, and a caller that makes just the first leaves an empty room
  // shown as occupied.
  expected.guestName.reset();
  expected.currentReservationId.reset();
  expected.checkInDate.reset();
  expected.checkOutDate.reset();
  EXPECT_EQ(await(hotel.getRoom("r1")), expected);  // still "occupied"
  await(hotel.updateRoomStatus("r1", "dirty"));
  expected.status = "dirty";
  EXPECT_EQ(await(hotel.getRoom("r1")), expected);

  // A room that is not stored is inserted, and needs its required columns for that.
  EXPECT_THROW(await(hotel.upsertRoom(RoomsCompanion{.id = "r9", .status = "occupied"})),
               InvalidRecordError);
  // The refused insert must leave no partial row behind.
  EXPECT_EQ(await(hotel.getRoom("r9")), std::nullopt);
  // Business and name are enough for an insert besides the id. The status is left out here, and
  // the new row gets "available" as its default.
  await(hotel.upsertRoom(RoomsCompanion{.id = "r9", .businessId = "biz", .name = "109"}));
  EXPECT_EQ(await(hotel.getRoom("r9"))->status, "available");

  // Updates of a room that does not exist change nothing and say nothing.
  await(hotel.updateRoomStatus("nope", "dirty"));
  // Neither call may fall back to inserting. The count of 2 covers "r1" and "r9" and would be 3 if
  // one of them had created "nope".
  await(hotel.clearRoomGuest("nope"));
  EXPECT_EQ(await(hotel.getAllRooms()).size(), 2u);
}

TEST_F(HotelDaoTest, RoomListsAreByNameAndTypeListsActiveByPosition) {
  exec([this](Connection& c) {
    // The names are stored as 203, 101, 150, so neither insertion order nor id order gives the
    // expected 101, 150, 203.
    for (const auto& [id, name] : {std::pair{"a", "203"}, {"b", "101"}, {"c", "150"}}) {
      c.insert(db.rooms(), room(id, name));
    }
    // Position 2 goes in before position 1, which lets the expected order "t2", "t1" show that the
    // position decides.
    c.insert(
        db.roomTypes(),
        RoomTypesCompanion{
            .id = "t1", .businessId = "biz", .name = "Suite", .baseRate = 200.0, .position = 2});
    c.insert(db.roomTypes(),
             RoomTypesCompanion{.id = "t2", .businessId = "biz", .name = "Twin", .position = 1});
    // The inactive type has the lowest position, so without the active filter it would head the
    // list and the comparison would fail.
    c.insert(db.roomTypes(),
             RoomTypesCompanion{
                 .id = "t3", .businessId = "biz", .name = "Old", .position = 0, .isActive = false});
  });
  std::vector<std::string> names;
  for (const Room& r : await(hotel.getAllRooms())) names.push_back(r.name);
  EXPECT_EQ(names, (std::vector<std::string>{"101", "150", "203"}));

  auto types = deliveriesOf(hotel.watchRoomTypes());
  std::vector<std::string> typeIds;
  for (const RoomType& t : types.await(1)) typeIds.push_back(t.id);
  EXPECT_EQ(typeIds, (std::vector<std::string>{"t2", "t1"}));
  EXPECT_EQ(await(hotel.getRoomType("t3"))->name, "Old");  // inactive types are still read by id
  EXPECT_EQ(await(hotel.getRoomType("t9")), std::nullopt);
}

// The absence of a delivery cannot be awaited, so the test provokes a rollback, then commits a
// different change and checks that this one arrives as the second delivery.
TEST_F(HotelDaoTest, RoomWatchesDeliverAfterACommitAndNotAfterARollback) {
  await(hotel.upsertRoom(room("r1", "101")));
  // Both watches are opened and their first deliveries taken before the writes. Otherwise the
  // later counts could not tell the initial state from a change.
  auto rooms = deliveriesOf(hotel.watchAllRooms());
  auto stats = deliveriesOf(hotel.watchRoomStats());
  EXPECT_EQ(rooms.await(1).size(), 1u);
  EXPECT_EQ(stats.await(1).at("available"), 1);

  // The overload that takes a connection joins the surrounding transaction. The exception leaves
  // the callback after the write, so the transaction is rolled back and the exception still
  // reaches the caller.
  EXPECT_THROW(exec([this](Connection& c) {
                 hotel.updateRoomStatus(c, "r1", "occupied");
                 throw std::runtime_error("undo");
               }),
               std::runtime_error);
  await(hotel.updateRoomStatus("r1", "dirty"));
  // The next delivery is the committed change: the rolled-back one ran nothing.
  EXPECT_EQ(rooms.await(2).front().status, "dirty");
  EXPECT_EQ(stats.await(2).at("dirty"), 1);
  // Exactly two deliveries, the initial state and "dirty". The content check above would miss an
  // extra delivery after the rollback if it repeated an earlier state or came late; the count
  // catches one that has arrived by now.
  EXPECT_EQ(rooms.count(), 2u);
  EXPECT_EQ(stats.count(), 2u);
}

TEST_F(HotelDaoTest, ReservationAndTypeWatchesDeliverAfterACommitOnly) {
  const DateTime in = DateTime::local(2025, 3, 10, 14);
  const DateTime out = DateTime::local(2025, 3, 11, 11);
  expectDeliveryOnCommitOnly(hotel.watchRoomTypes(), [this](Connection& c) {
    c.insert(db.roomTypes(), RoomTypesCompanion{.id = "t1", .businessId = "biz", .name = "Twin"});
  });
  // The order of these steps matters: the stay "res-1" committed here is the row whose status the
  // next step changes.
  expectDeliveryOnCommitOnly(reservations.watchCheckedInReservations(), [&](Connection& c) {
    reservations.insertReservation(c, reservation("res-1", in, out));
  });
  expectDeliveryOnCommitOnly(reservations.watchTodayReservations(), [&](Connection& c) {
    reservations.updateReservationStatus(c, "res-1", "checked_out");
  });
}

// The two writes belong to different stores, and what ties them together is the one transaction in
// the helper below.
TEST_F(HotelDaoTest, AWalkInIsBookedTogetherWithItsRoomOrNotAtAll) {
  const DateTime in = DateTime::local(2025, 3, 10, 14);
  const DateTime out = DateTime::local(2025, 3, 11, 11);
  await(hotel.upsertRoom(room("r1", "101")));
  const auto book = [&](std::string reservationId, std::string roomId) {
    // The reservation is written first, so when the room write throws, there is already a row to
    // undo. Opening a transaction per store would leave that reservation in the push queue.
    return exec([&, reservationId, roomId](Connection& c) {
      reservations.insertReservation(c, reservation(reservationId, in, out));
      hotel.upsertRoom(c, RoomsCompanion{.id = roomId,
                                         .status = "occupied",
                                         .guestName = "Ada",
                                         .currentReservationId = reservationId});
    });
  };
  // The room write fails (no such room, and the mark cannot insert one): no reservation is left
  // to be pushed for a room that was never marked.
  EXPECT_THROW(book("res-lost", "r-missing"), InvalidRecordError);
  EXPECT_EQ(await(reservations.getReservation("res-lost")), std::nullopt);

  // With an existing room the same partial write becomes an update, so the columns missing for
  // "r-missing" are not needed and both rows are committed.
  book("res-1", "r1");
  EXPECT_EQ(await(reservations.getReservation("res-1"))->syncStatus, "pending");
  EXPECT_EQ(await(hotel.getRoom("r1"))->currentReservationId, "res-1");
  // The same id again is refused, and the room keeps its first booking.
  EXPECT_THROW(book("res-1", "r1"), SqlException);
}

TEST_F(HotelDaoTest, PendingWalkInsAreThoseTheRetryPolicyMakesDue) {
  struct Case {
    const char* id;
    const char* syncStatus;
    std::int64_t attempts;
    // A case sets at most one of the two ages. With neither, the last attempt stays empty, as for
    // a row that was not tried yet.
    std::optional<int> lastAttemptMinutesAgo;
    std::optional<int> lastAttemptSecondsAgo;
    bool due;
  };
  // The pair at 200 and 240 seconds encloses the back-off after three attempts and shows that its
  // end is inclusive: exactly 240 seconds is due. Ten attempts end the retries even without a last
  // attempt time, and a row that is not "pending" is left out whatever its count.
  const std::vector<Case> cases = {
      {"new", "pending", 0, std::nullopt, std::nullopt, true},
      {"three-200s", "pending", 3, std::nullopt, 200, false},  // back-off 240 s
      {"three-240s", "pending", 3, std::nullopt, 240, true},
      {"nine-30min", "pending", 9, 30, std::nullopt, true},  // capped at 1800 s
      {"ten", "pending", 10, std::nullopt, std::nullopt, false},
      {"synced", "synced", 0, std::nullopt, std::nullopt, false},
      {"failed", "failed", 2, std::nullopt, std::nullopt, false},
  };
  int hour = 23;
  exec([&](Connection& c) {
    for (const Case& k : cases) {
      std::optional<DateTime> last;
      if (k.lastAttemptMinutesAgo) last = minutesAgo(*k.lastAttemptMinutesAgo);
      if (k.lastAttemptSecondsAgo) {
        // The age is widened to 64 bits before the multiplication; as a 32-bit int the product
        // would overflow from 2148 seconds on.
        last = now().plusMicroseconds(-std::int64_t{*k.lastAttemptSecondsAgo} * 1'000'000);
      }
      // Check-ins run backwards, so the order of the result is the store's own.
      auto r = reservation(k.id, DateTime::local(2025, 3, 1, hour--), DateTime::local(2025, 3, 9));
      r.syncStatus = k.syncStatus;
      r.syncAttempts = k.attempts;
      r.lastAttemptAt = last;
      reservations.insertReservation(c, r);
    }
  });
  // The due rows have check-ins at 20:00, 21:00 and 23:00, so the list runs by ascending check-in,
  // the reverse of the order of insertion.
  EXPECT_EQ(ids(await(reservations.getPendingReservations())),
            (std::vector<std::string>{"nine-30min", "three-240s", "new"}));
}

TEST_F(HotelDaoTest, APushMarkKeepsACheckOutMadeWhileTheRequestWasOut) {
  const DateTime in = DateTime::local(2025, 3, 10, 14);
  const DateTime out = DateTime::local(2025, 3, 12, 11);
  await(reservations.insertReservation(reservation("calm", in, out)));
  await(reservations.insertReservation(reservation("busy", in, out)));
  // These are copies of the rows as they stood when the push began. The mark is given the copy,
  // not just an id, because it needs the old state to tell whether the stored row has changed
  // since.
  const auto sent = await(reservations.getPendingReservations());
  ASSERT_EQ(sent.size(), 2u);

  await(reservations.updateReservationStatus("busy", "checked_out"));  // while the push is out
  // Both rows are marked as if the server had accepted them. For "busy" the copy is out of date,
  // so the mark must leave it "pending"; otherwise the check-out would not reach the server.
  for (const HotelReservation& r : sent) await(reservations.markSynced(r));

  const auto calm = await(reservations.getReservation("calm"));
  EXPECT_EQ(calm->syncStatus, "synced");
  // The exact comparison works because the fixture's clock moves only when a test moves it.
  EXPECT_EQ(calm->syncedAt, now());
  const auto busy = await(reservations.getReservation("busy"));
  EXPECT_EQ(busy->syncStatus, "pending");
  EXPECT_EQ(busy->status, "checked_out");
  EXPECT_EQ(busy->syncedAt, std::nullopt);
  EXPECT_EQ(ids(await(reservations.getPendingReservations())), std::vector<std::string>{"busy"});

  // A check-out after the push does not queue the stay again.
  await(reservations.updateReservationStatus("calm", "checked_out"));
  EXPECT_EQ(await(reservations.getReservation("calm"))->syncStatus, "synced");
}

TEST_F(HotelDaoTest, TheGuestListIsTheCheckedInStaysByRoomName) {
  const DateTime in = DateTime::local(2025, 3, 10, 14);
  const DateTime out = DateTime::local(2025, 3, 12, 11);
  exec([&](Connection& c) {
    auto noRoom = reservation("no-room", in, out);
    // The room name is emptied while the room id stays, so the row is placed by its name alone. A
    // stay without a name comes before the named ones and is not dropped from the list.
    noRoom.roomName = std::nullopt;
    reservations.insertReservation(c, noRoom);
    auto late = reservation("r-305", in, out);
    late.roomName = "305";
    reservations.insertReservation(c, late);
    reservations.insertReservation(c, reservation("r-101", in, out));
    reservations.insertReservation(c, reservation("gone", in, out, "checked_out"));
  });
  auto guests = deliveriesOf(reservations.watchCheckedInReservations());
  EXPECT_EQ(ids(guests.await(1)), (std::vector<std::string>{"no-room", "r-101", "r-305"}));
  // The status change commits a write to the watched table, and the second delivery no longer
  // holds the stay.
  await(reservations.updateReservationStatus("r-101", "checked_out"));
  EXPECT_EQ(ids(guests.await(2)), (std::vector<std::string>{"no-room", "r-305"}));
}

// A stay belongs to the day when it begins no later than the next midnight and ends no earlier
// than this one. Both comparisons include equality, so a stay that merely touches a bound is
// listed.
TEST_F(HotelDaoTest, TodaysStaysTouchTheDayWithBothBoundsIncluded) {
  const DateTime midnight = DateTime::local(2025, 3, 10);
  const DateTime tomorrow = DateTime::local(2025, 3, 11);
  struct Case {
    const char* id;
    DateTime in, out;
  };
  // The last two cases lie just outside: one ends at 23:59 the day before, the other begins one
  // second after the next midnight. The third case spans the whole day without an arrival or
  // departure in it.
  const std::vector<Case> cases = {
      {"left-at-midnight", DateTime::local(2025, 3, 8, 14), midnight},
      {"arrives-next-midnight", tomorrow, DateTime::local(2025, 3, 12)},
      {"staying", DateTime::local(2025, 3, 9, 15), DateTime::local(2025, 3, 13, 11)},
      {"left-yesterday", DateTime::local(2025, 3, 8), DateTime::local(2025, 3, 9, 23, 59)},
      {"arrives-after", DateTime::local(2025, 3, 11, 0, 0, 1), DateTime::local(2025, 3, 12)},
  };
  exec([&](Connection& c) {
    for (const Case& k : cases) {
      // The status is "confirmed", which shows that this list goes by dates and does not require a
      // checked-in guest.
      reservations.insertReservation(c, reservation(k.id, k.in, k.out, "confirmed"));
    }
  });
  auto today = deliveriesOf(reservations.watchTodayReservations());
  // By check-in: the earliest arrival first.
  EXPECT_EQ(ids(today.await(1)),
            (std::vector<std::string>{"left-at-midnight", "staying", "arrives-next-midnight"}));
}

TEST_F(HotelDaoTest, TodaysStaysMoveOnToTheNextDayAtLocalMidnight) {
  // The clock is set before the watch is opened, because the watch starts from the current day and
  // has to notice the midnight that is ten seconds away.
  clock.set(DateTime::local(2025, 3, 10, 23, 59, 50).toTimePoint());
  await(reservations.insertReservation(
      reservation("tonight", DateTime::local(2025, 3, 9, 14), DateTime::local(2025, 3, 10, 11))));
  // Check-in is at 00:30 and not at midnight. With the upper bound included, a stay beginning at
  // 00:00 on the 12th would already appear in the list of the 11th.
  await(reservations.insertReservation(reservation("day-after", DateTime::local(2025, 3, 12, 0, 30),
                                                   DateTime::local(2025, 3, 13, 11))));
  auto today = deliveriesOf(reservations.watchTodayReservations());
  EXPECT_EQ(ids(today.await(1)), std::vector<std::string>{"tonight"});

  // No row is written here, so the second delivery can come only from the change of day. It is
  // empty because "tonight" ended on the 10th at 11:00.
  clock.advance(std::chrono::seconds(20));  // past midnight: the 11th is today now
  EXPECT_EQ(ids(today.await(2)), std::vector<std::string>{});
  // The new day's list follows writes as the first day's did.
  await(reservations.insertReservation(
      reservation("arrives", DateTime::local(2025, 3, 11, 15), DateTime::local(2025, 3, 12, 11))));
  EXPECT_EQ(ids(today.await(3)), std::vector<std::string>{"arrives"});
  // Moves to ten seconds past midnight on the 12th. "arrives" stays listed as it leaves at 11:00
  // that day, and "day-after" now joins it, which also shows that the watch follows a second
  // midnight.
  clock.advance(std::chrono::hours(24));
  EXPECT_EQ(ids(today.await(4)), (std::vector<std::string>{"arrives", "day-after"}));
  // One delivery for each of the initial state, the first midnight, the insert and the second
  // midnight; a duplicate at a change of day would raise the count.
  EXPECT_EQ(today.count(), 4u);
}

}  // namespace
}  // namespace morvane

// The walk-in booking's form, the rooms it offers and the booking it writes.
#include "app/providers/hospitality/walk_in_booking_provider.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/event_loop.h"
#include "app/database/app_database.h"
#include "tests/services/sales/chain_test_support.h"

namespace morvane {
namespace {

// Drives the walk-in booking notifier against a test database and a clock that moves only when
// told to. Each test changes the form through its setters, then reads the notifier's state or
// queries the rows it wrote. Offering and booking are checked apart, since a room shown as free
// can be lost before the booking is written. The last test makes the room update fail, to show
// that a reservation never stands without its occupied room.
constexpr std::int64_t kDay = DateTime::kMicrosecondsPerDay;

class WalkInBookingTest : public ::testing::Test {
 protected:
  // One type is active at 50 and one inactive at 40. The differing rates let a test tell which
  // type priced a room even where the type itself is not shown.
  WalkInBookingTest() {
    s.exec(
        "INSERT INTO room_types (id, business_id, name, base_rate, is_active, position) VALUES "
        "('std', 'b1', 'Standard', 50, 1, 1), ('old', 'b1', 'Old wing', 40, 0, 2)");
  }
  // A null type stores SQL NULL, a room without any type. The name is "R" plus the id, which is
  // how the error texts name the room. The default daily rate of 0 leaves the price to the room's
  // type.
  void room(const std::string& id, const std::string& status, const char* type = "std",
            double rate = 0) {
    s.exec("INSERT INTO rooms (id, business_id, room_type_id, name, status, daily_rate) VALUES "
           "(?, 'b1', ?, ?, ?, ?)",
           {id, type ? SqlValue(std::string(type)) : SqlValue(), "R" + id, status, rate});
  }
  void workOrder(const std::string& roomId, const std::string& status) {
    // The counter is static so that each work order gets its own id, however many rooms and tests
    // ask for one.
    static int n = 0;
    s.exec("INSERT INTO maintenance_work_orders (id, business_id, room_id, title, status, "
           "created_at) VALUES (?, 'b1', ?, 'Leak', ?, 0)",
           {"wo-" + std::to_string(++n), roomId, status});
  }
  DateTime now() { return DateTime::fromTimePoint(s.clock.now()); }

  testing::ChainDatabase s;
  // Shares no ownership: the pointer aliases the database inside s and will not delete it. s must
  // therefore stay declared before db and booking, so that it is destroyed after both.
  std::shared_ptr<AppDatabase> db{std::shared_ptr<void>(), &s.db};
  WalkInBookingNotifier booking{db, s.clock};
};

TEST_F(WalkInBookingTest, TheFormKeepsItsDatesPartyAndTextsWithinBounds) {
  const WalkInBookingState fresh = booking.state();
  EXPECT_EQ(fresh.checkInDate, now());
  EXPECT_EQ(fresh.nights(), 1);
  booking.selectRoom("r1");
  booking.setDates(now(), now());  // no later check-out: nothing changes
  EXPECT_EQ(booking.state().selectedRoomId, "r1");
  EXPECT_EQ(booking.state().checkOutDate, fresh.checkOutDate);
  // A change of dates that is accepted also drops the chosen room, since that room was picked for
  // the old stay. The refused change above kept it.
  booking.setDates(now(), now().plusMicroseconds(2 * kDay));
  EXPECT_EQ(booking.state().nights(), 2);
  EXPECT_EQ(booking.state().selectedRoomId, std::nullopt);

  // Adults are held to 1 through 10: 0 becomes 1, 11 becomes 10, and 4 passes unchanged. Children
  // have a floor of 0.
  const std::vector<std::pair<int, int>> adults = {{0, 1}, {11, 10}, {4, 4}};
  for (const auto& [given, kept] : adults) {
    booking.updateAdults(given);
    EXPECT_EQ(booking.state().adults, kept) << given;
  }
  booking.updateChildren(-1);
  EXPECT_EQ(booking.state().children, 0);
  // The form stores the name exactly as typed. Trimming waits until the booking is written.
  booking.updateGuestName("  Ma Hla ");
  EXPECT_EQ(booking.state().guestName, "  Ma Hla ");

  // Without this step a reset that kept the old starting time would pass too, because both times
  // would be equal.
  s.clock.advance(std::chrono::hours(5));
  booking.reset();  // the screen opens again: a fresh form from now
  EXPECT_EQ(booking.state(), WalkInBookingState::startingAt(now()));
}

TEST_F(WalkInBookingTest, OnlyFreeAndDirtyRoomsAreOfferedWithTheirTypeAndMaintenance) {
  room("1", "available");
  room("2", "dirty");
  room("3", "occupied");
  room("4", "out_of_order");
  room("5", "cleaning");
  room("6", "available", "old");
  room("7", "available", nullptr);
  // A resolved work order no longer counts as maintenance, while in_progress and open ones do.
  // Maintenance only flags a room here and does not hide it.
  workOrder("1", "resolved");
  workOrder("2", "in_progress");
  workOrder("6", "open");
  const std::vector<AvailableRoom> offered = runUntilDone(booking.getAvailableRooms());
  struct Row {
    std::string id;
    std::optional<std::string> type;
    bool maintenance;
  };
  std::vector<std::string> seen;
  // Room 6 has an inactive type and room 7 has none, and both are offered with no type. Rooms 3, 4
  // and 5 drop out by their status.
  const std::vector<Row> expected = {
      {"1", "Standard", false}, {"2", "Standard", true}, {"6", std::nullopt, true},
      {"7", std::nullopt, false}};
  ASSERT_EQ(offered.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].id);
    EXPECT_EQ(offered[i].room.id, expected[i].id);
    EXPECT_EQ(offered[i].roomType ? std::optional(offered[i].roomType->name) : std::nullopt,
              expected[i].type);
    EXPECT_EQ(offered[i].hasMaintenance, expected[i].maintenance);
  }
  // An inactive type is not shown, yet it still prices the room.
  booking.selectRoom("6");
  // Room 6 was stored with a daily rate of 0, so the 40 can only come from its inactive type's
  // base rate.
  EXPECT_EQ(runUntilDone(booking.getSelectedRoomRate()), 40);
}

TEST_F(WalkInBookingTest, ABookingIsWrittenOnlyOverARoomThatIsStillFree) {
  room("free", "available", "std");
  room("busy", "available");
  room("broken", "available");
  room("fixing", "dirty");
  // The list would still offer this dirty room with its maintenance flag, but booking it is
  // refused.
  workOrder("fixing", "open");
  struct Case {
    const char* name;
    std::optional<std::string> roomId;
    std::string guest;
    const char* before;  // SQL run just before the booking (another terminal, a pull)
    std::optional<std::string> error;
  };
  const std::vector<Case> cases = {
      {"no room", std::nullopt, "Ann", nullptr, "Please select a room"},
      {"blank name", "free", "   ", nullptr, "Guest name is required"},
      {"room gone", "nowhere", "Ann", nullptr, "Room not found"},
      {"taken underneath", "busy", "Ann",
       "UPDATE rooms SET status = 'occupied', current_reservation_id = 'other' WHERE id = 'busy'",
       "Rbusy is no longer available"},
      {"out of order now", "broken", "Ann",
       "UPDATE rooms SET status = 'out_of_order' WHERE id = 'broken'",
       "Rbroken is no longer available"},
      {"under maintenance", "fixing", "Ann", nullptr, "Rfixing is no longer available"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The notifier is shared by all cases, so the reset clears the last case's room and error. The
    // first case relies on this to have no room at all.
    booking.reset();
    if (c.roomId) booking.selectRoom(*c.roomId);
    booking.updateGuestName(c.guest);
    // Runs after the room was selected, so the booking passes only if it reads the room's status
    // again when it writes.
    if (c.before) s.exec(c.before);
    EXPECT_FALSE(runUntilDone(booking.createBooking()));
    EXPECT_EQ(booking.state().error, c.error);
    // A refused booking must also end the submitting state, or the form would stay busy after an
    // error.
    EXPECT_FALSE(booking.state().isSubmitting);
    EXPECT_EQ(s.text("SELECT count(*) FROM hotel_reservations"), "0");
  }
  // The refused attempt must leave the other guest's reservation on the room.
  EXPECT_EQ(s.text("SELECT IFNULL(current_reservation_id, '-') FROM rooms WHERE id = 'busy'"),
            "other");

  // Three nights at the type's rate; the name trimmed in both rows, empty texts null, blanks kept.
  booking.reset();
  booking.setDates(now(), now().plusMicroseconds(3 * kDay));
  booking.selectRoom("free");
  booking.updateGuestName(" Ann Lwin ");
  booking.updateGuestPhone("  ");
  booking.updateAdults(2);
  ASSERT_TRUE(runUntilDone(booking.createBooking()));
  // The id is set only by a successful booking, so the assertion above must stay in front of this
  // dereference.
  const std::string id = *booking.state().successReservationId;
  // SQL quote() writes NULL bare and text within quotes, which tells the phone of two blanks from
  // the empty email and notes. The total is 3 nights at 50, giving 150.
  EXPECT_EQ(s.text("SELECT guest_name || '|' || quote(guest_phone) || '|' || quote(guest_email) "
                   "|| '|' || quote(notes) || '|' || status || '|' || source || '|' || "
                   "sync_status || '|' || nightly_rate || '|' || total_amount || '|' || "
                   "adult_count || '|' || room_id || '|' || room_name FROM hotel_reservations"),
            "Ann Lwin|'  '|NULL|NULL|checked_in|walk_in|pending|50.0|150.0|2|free|Rfree");
  // The closing 1 is the result of comparing the check-in dates of the two rows. The subquery
  // works because the refused cases left no reservation, so there is exactly one row.
  EXPECT_EQ(s.text("SELECT status || '|' || guest_name || '|' || current_reservation_id || '|' || "
                   "(check_in_date = (SELECT check_in_date FROM hotel_reservations)) FROM rooms "
                   "WHERE id = 'free'"),
            "occupied|Ann Lwin|" + id + "|1");
  EXPECT_EQ(booking.state().guestName, " Ann Lwin ");  // the form keeps what was typed
}

TEST_F(WalkInBookingTest, AFailingRoomWriteLeavesNeitherRow) {
  room("free", "available");
  // Only updates of rooms fail, so the reservation insert itself is not blocked. A count of 0
  // below then shows that both writes stand or fall together.
  s.exec("CREATE TRIGGER crash BEFORE UPDATE ON rooms BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  booking.selectRoom("free");
  booking.updateGuestName("Ann");
  EXPECT_FALSE(runUntilDone(booking.createBooking()));
  // Only the end is matched, so text placed before the database's own message does not matter.
  EXPECT_THAT(booking.state().error.value_or(""), ::testing::EndsWith("disk full"));
  EXPECT_EQ(s.text("SELECT count(*) FROM hotel_reservations"), "0");
}

}  // namespace
}  // namespace morvane

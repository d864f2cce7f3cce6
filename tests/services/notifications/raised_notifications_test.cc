// What the terminal's own rows raise, kind by kind: each row of the table writes one fact into a
// fresh database (rolled back afterwards) and says what it must raise, with its priority, route
// and words, or that it raises nothing: the windows' edges, a status that needs no reminder.
#include "app/services/notifications/raised_notifications.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/database/daos/room_charge_dao.h"
#include "app/models/event_booking.h"
#include "tests/database/hospitality_dao_fixture.h"

namespace morvane {
namespace {

using Write = std::function<void(Connection&, DateTime)>;

// Offsets are counted in microseconds, the unit after() passes on. kSecond is the step used to
// fall just past the edge of a window.
constexpr std::int64_t kMinute = 60'000'000;
constexpr std::int64_t kSecond = 1'000'000;

// A negative offset goes back in time.
DateTime after(DateTime now, std::int64_t micros) { return now.plusMicroseconds(micros); }

// Writes a session into the terminal's own ktv_sessions table. Callers choose the end, since that
// is what the ten-minute window is measured against; the start is set two hours before it. The
// room name reappears in the expected title.
void session(Connection& c, const std::string& id, DateTime endsAt, const char* status = "active") {
  c.execute(
      "INSERT INTO ktv_sessions (id, room_id, room_name, started_at, ends_at, status) "
      "VALUES (?, 'ktv-2', 'Ballad', ?, ?, ?)",
      {id, after(endsAt, -120 * kMinute), endsAt, status});
}

// Writes a session known only through its room: no ktv_sessions row exists, and the session's id
// and end stand in the columns of ktv_rooms. The reminder has to be raised from those alone.
void ktvRoom(Connection& c, const std::string& sessionId, DateTime endsAt) {
  c.execute(
      "INSERT INTO ktv_rooms (id, business_id, name, status, current_session_id, "
      "session_started_at, session_ends_at) VALUES ('ktv-3', 'b1', 'Chorus', 'occupied', ?, ?, ?)",
      {sessionId, after(endsAt, -60 * kMinute), endsAt});
}

// The start and the status decide whether a reminder is due. The end is simply an hour later.
void booking(Connection& c, DateTime start, const char* status) {
  c.execute(
      "INSERT INTO appointments (id, business_id, customer_name, staff_name, service_name, "
      "start_time, end_time, status) VALUES ('appt-1', 'b1', 'Kyaw Kyaw', 'Nandar', "
      "'Swedish Massage', ?, ?, ?)",
      {start, after(start, 60 * kMinute), status});
}

// `reported` goes into created_at, which decides whether the order counts as today's. The title
// and description are joined with a dash in the expected body.
void workOrder(Connection& c, const char* status, DateTime reported) {
  c.execute(
      "INSERT INTO maintenance_work_orders (id, business_id, room_id, room_name, title, "
      "description, status, created_at) VALUES ('wo-1', 'b1', 'room-105', '105', "
      "'Air conditioner leaking', 'Water under the unit', ?, ?)",
      {status, reported});
}

// Stock and reorder point are compared as plain numbers in the same unit, and the flag is stored
// as integer 1 or 0.
void ingredient(Connection& c, const std::string& id, const std::string& name, double stock,
                double reorderPoint, bool active = true) {
  c.execute(
      "INSERT INTO ingredients (id, business_id, name, unit, base_unit, dimension, current_stock, "
      "reorder_point, active) VALUES (?, 'b1', ?, 'l', 'ml', 'volume', ?, ?, ?)",
      {id, name, stock, reorderPoint, std::int64_t{active ? 1 : 0}});
}

// The room and guest are fixed; the two dates give the number of nights in the expected text, and
// the status tells whether the guest is still in the house.
void stay(Connection& c, DateTime checkIn, DateTime checkOut, const char* status) {
  c.execute(
      "INSERT INTO hotel_reservations (id, business_id, room_name, guest_name, check_in_date, "
      "check_out_date, status) VALUES ('res-205', 'b1', '205', 'Nilar Win', ?, ?, ?)",
      {checkIn, checkOut, status});
}

// A charge of Fried Rice to Room 102, confirmed at `syncedAt` with `note` as its last sync note.
void roomCharge(Connection& c, const char* note, DateTime syncedAt) {
  // sync_status is 'synced' in every row written here, so the note and the time of confirmation
  // are what set the cases apart. The amount 6900 is shown as "6,900 K".
  c.execute(
      "INSERT INTO pending_room_charges (id, reservation_id, guest_name, room_name, total_amount, "
      "created_at, sync_status, last_sync_error, synced_at) VALUES ('ch-1', 'res-102', "
      "'Daw Hnin Wai', '102', 6900, ?, 'synced', ?, ?)",
      {syncedAt, std::string(note), syncedAt});
}

// Events are built in memory and not written to the database, because raiseEventNotifications
// takes them as a list.
EventBooking event(DateTime start, const char* status) {
  EventBooking e;
  e.name = "Thura & May Wedding";
  e.status = status;
  e.venueName = "Grand Ballroom";
  e.guestCount = 180;
  e.startDate = start;
  return e;
}

// The parts of an item that a row pins. The pointers refer to string literals, which outlive the
// table, and they are compared with the item's strings by content.
struct Raised {
  NotificationType type;
  NotificationPriority priority;
  const char* route;
  const char* title;
  const char* body;
};

// A row fills in either `write` or `events` and leaves the other as {}, an empty std::function.
// The loop tests `write` to choose the path, so a row with both would have its events ignored.
struct Case {
  const char* name;
  Write write;                                         // rows, or
  std::function<std::vector<EventBooking>(DateTime)> events;  // today's events
  std::optional<Raised> raised;                        // none: nothing is raised
};

// Adds the rollback to the DAO fixture, so that many rows can use the same ids, such as 's1' or
// 'i1', without colliding.
class RaisedNotificationsTest : public testing::HospitalityDaoTest {
 protected:
  // What the rows written raise, judged in the same transaction, which is then undone.
  std::vector<NotificationItem> raisedWith(const Write& write) {
    // A type local to this function, so the catch below takes only the deliberate exit. A failing
    // INSERT or query throws something else and still fails the test.
    struct Undo {};
    // Declared outside the transaction so that the items survive the throw that undoes the rows.
    std::vector<NotificationItem> seen;
    try {
      exec([&](Connection& c) {
        write(c, now());
        // Reads through the same connection before anything is committed, which is how it sees the
        // rows just written.
        seen = raiseStoredNotifications(c, db, now());
        // Thrown on success as well: leaving by exception is what makes the transaction roll back.
        throw Undo{};
      });
    } catch (const Undo&) {
    }
    return seen;
  }
};

// Most kinds are tried on both sides of a limit, with a case that raises and a neighbour that
// differs in one respect, such as a second more or another status. The words depend on the
// fixture's time: "11:30" is two hours after now, so now is 09:30.
TEST_F(RaisedNotificationsTest, EachKindRaisesInsideItsWindowAndNothingOutside) {
  using T = NotificationType;
  using P = NotificationPriority;
  // Midnight of the fixture's day, the base for the cases that go by calendar day and not by
  // distance from now.
  const DateTime today = now().startOfDay();
  const Case cases[] = {
      {"KTV session ending in 10 minutes",
       [](Connection& c, DateTime n) { session(c, "s1", after(n, 10 * kMinute)); }, {},
       Raised{T::ktvSessionEnding, P::warning, "/hotel", "KTV Ballad session ending soon",
              "Session ending in 10 minutes — check with the guest about extending."}},
      {"KTV session ending in 10 minutes and a second",
       [](Connection& c, DateTime n) { session(c, "s1", after(n, 10 * kMinute + kSecond)); }, {},
       std::nullopt},
      {"KTV session ended",
       [](Connection& c, DateTime n) { session(c, "s1", after(n, 5 * kMinute), "ended"); }, {},
       std::nullopt},
      {"KTV session of the server ending in 8 minutes",
       [](Connection& c, DateTime n) { ktvRoom(c, "srv-9", after(n, 8 * kMinute)); }, {},
       Raised{T::ktvSessionEnding, P::warning, "/hotel", "KTV Chorus session ending soon",
              "Session ending in 8 minutes — check with the guest about extending."}},
      {"booking in 2 hours",
       [](Connection& c, DateTime n) { booking(c, after(n, 120 * kMinute), "upcoming"); }, {},
       Raised{T::bookingReminder, P::info, "/service-desk", "Booking at 11:30",
              "Swedish Massage — Kyaw Kyaw with Nandar"}},
      {"booking in 2 hours and a second",
       [](Connection& c, DateTime n) {
         // 11:30:01, one second past the two-hour window that still included 11:30:00.
         booking(c, after(n, 120 * kMinute + kSecond), "scheduled");
       },
       {}, std::nullopt},
      {"booking in an hour, guest checked in",
       [](Connection& c, DateTime n) { booking(c, after(n, 60 * kMinute), "checked_in"); }, {},
       std::nullopt},
      {"open work order reported at midnight today",
       [today](Connection& c, DateTime) { workOrder(c, "open", today); }, {},
       Raised{T::maintenanceDue, P::warning, "/hotel", "Room 105 maintenance due today",
              "Air conditioner leaking — Water under the unit"}},
      {"work order in progress, reported an hour ago",
       [](Connection& c, DateTime n) { workOrder(c, "in_progress", after(n, -60 * kMinute)); },
       {},
       Raised{T::maintenanceDue, P::warning, "/hotel", "Room 105 maintenance due today",
              "Air conditioner leaking — Water under the unit"}},
      {"open work order reported a second before today",
       [today](Connection& c, DateTime) { workOrder(c, "open", after(today, -kSecond)); }, {},
       std::nullopt},
      {"resolved work order reported today",
       [](Connection& c, DateTime n) { workOrder(c, "resolved", n); }, {}, std::nullopt},
      {"ingredient below its reorder point",
       [](Connection& c, DateTime) { ingredient(c, "i1", "Oat milk", 999.5, 1000); }, {},
       Raised{T::lowStock, P::urgent, "/stock", "1 ingredient below minimum stock",
              "Oat milk is below reorder point."}},
      {"ingredient at its reorder point",
       [](Connection& c, DateTime) { ingredient(c, "i1", "Oat milk", 1000, 1000); }, {},
       std::nullopt},
      {"inactive ingredient below its reorder point",
       [](Connection& c, DateTime) { ingredient(c, "i1", "Oat milk", 0, 1000, false); }, {},
       std::nullopt},
      {"event in 2 hours", {},
       [](DateTime n) { return std::vector{event(after(n, 120 * kMinute), "confirmed")}; },
       Raised{T::eventReminder, P::warning, "/hotel", "Thura & May Wedding at 11:30",
              "Grand Ballroom — 180 guests · Confirmed"}},
      {"event in 2 hours and a second", {},
       [](DateTime n) {
         // The same edge as for bookings: two hours exactly raises, one second more does not.
         return std::vector{event(after(n, 120 * kMinute + kSecond), "confirmed")};
       },
       std::nullopt},
      {"cancelled event in an hour", {},
       [](DateTime n) { return std::vector{event(after(n, 60 * kMinute), "cancelled")}; },
       std::nullopt},
      {"guest checked in, leaving today",
       [today](Connection& c, DateTime) {
         // Check-in is at 14:00 two days ago and check-out at 12:00 today. That is 46 hours, yet
         // the text says 2 nights: calendar days are counted, where whole 24-hour periods would
         // give 1.
         stay(c, after(today, -48 * 60 * kMinute + 14 * 60 * kMinute),
              after(today, 12 * 60 * kMinute), "checked_in");
       },
       {},
       Raised{T::folioReady, P::info, "/hotel", "Folio ready for checkout",
              "Room 205 — Nilar Win, 2-night stay."}},
      {"guest checked in, leaving tomorrow",
       [today](Connection& c, DateTime) {
         // 36 hours after today's midnight is noon tomorrow, so the guest is in the house but not
         // leaving today.
         stay(c, after(today, -24 * 60 * kMinute), after(today, 36 * 60 * kMinute), "checked_in");
       },
       {}, std::nullopt},
      {"guest checked out today",
       [today](Connection& c, DateTime) {
         // Leaves today like the first guest, at 10:00, but the status already says checked_out,
         // so there is no folio left to announce.
         stay(c, after(today, -24 * 60 * kMinute), after(today, 10 * 60 * kMinute), "checked_out");
       },
       {}, std::nullopt},
      {"room charge confirmed after it was given up here",
       [](Connection& c, DateTime n) { roomCharge(c, kConfirmedAfterGivenUp, after(n, -kMinute)); },
       {},
       Raised{T::roomChargeConfirmed, P::urgent, "/pos", "Room charge confirmed late",
              "The server booked the charge of 6,900 K to Room 102 (Daw Hnin Wai) after this "
              "terminal had given it up: it stands on the guest's folio. Check that its order "
              "was not paid another way."}},
      {"room charge confirmed after a refusal",
       [](Connection& c, DateTime n) {
         // Same age as the case above and also synced; only the note differs, so the note is what
         // makes a confirmation late.
         roomCharge(c, "Charge rejected (503)", after(n, -kMinute));
       },
       {}, std::nullopt},
      {"room charge confirmed late, two days ago",
       [](Connection& c, DateTime n) {
         // The right note but 48 hours old. The table shows that a minute is recent enough and two
         // days are not; it sets no exact edge between them.
         roomCharge(c, kConfirmedAfterGivenUp, after(n, -48 * 60 * kMinute));
       },
       {}, std::nullopt},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    // Stored rows go through the transaction in raisedWith(), events straight to their own
    // function without touching the database.
    const std::vector<NotificationItem> raised =
        row.write ? raisedWith(row.write) : raiseEventNotifications(row.events(now()), now());
    if (!row.raised) {
      // front() is evaluated only when the check fails, that is when there is an item whose title
      // can be shown. With an empty list the streamed part is skipped.
      EXPECT_TRUE(raised.empty()) << raised.front().title;
      continue;
    }
    // One fact gives one item. ASSERT leaves the test before raised[0] could read an empty list.
    ASSERT_EQ(raised.size(), 1u);
    const NotificationItem& item = raised[0];
    EXPECT_EQ(item.type, row.raised->type);
    EXPECT_EQ(item.priority, row.raised->priority);
    EXPECT_EQ(item.route, row.raised->route);
    EXPECT_EQ(item.title, row.raised->title);
    EXPECT_EQ(item.body, row.raised->body);
    EXPECT_FALSE(item.isRead || item.isDismissed);
    // Stamped with the time of raising, not with the time of the booking, stay or charge it tells
    // about.
    EXPECT_EQ(item.createdAt, clock.now());
  }
}

TEST_F(RaisedNotificationsTest, LowStockIsOneItemWhoseIdFollowsWhichIngredientsAreLow) {
  // Gives the single item raised by the rows. An empty result is reported and replaced by a blank
  // item, as a lambda that returns a value can't use ASSERT to stop.
  const auto lowStock = [&](const Write& write) {
    const std::vector<NotificationItem> raised = raisedWith(write);
    EXPECT_EQ(raised.size(), 1u);
    return raised.empty() ? NotificationItem{} : raised[0];
  };
  // Only the basil is low, 1 against 2; the milk has 9000 against 2000 and must not count.
  const NotificationItem one = lowStock([](Connection& c, DateTime) {
    ingredient(c, "i1", "Thai basil", 1, 2);
    ingredient(c, "i2", "Milk", 9000, 2000);
  });
  // All three are low: 1 < 2, -3 < 0 and 0.5 < 1. Negative stock counts even with a reorder point
  // of 0. The body lists the names alphabetically, not in the order written here.
  const NotificationItem three = lowStock([](Connection& c, DateTime) {
    ingredient(c, "i1", "Thai basil", 1, 2);
    ingredient(c, "i2", "Lime juice", -3, 0);
    ingredient(c, "i3", "Coconut cream", 0.5, 1);
  });
  EXPECT_EQ(three.title, "3 ingredients below minimum stock");
  EXPECT_EQ(three.body, "Coconut cream, Lime juice, and Thai basil are below reorder point.");
  // Another ingredient running low is news even after the first item was read.
  EXPECT_NE(one.id, three.id);
  // The basil has dropped from 1 to 0 and the id is unchanged: it depends on which ingredients are
  // low, not on how low they are.
  EXPECT_EQ(one.id, lowStock([](Connection& c, DateTime) {
              ingredient(c, "i1", "Thai basil", 0, 2);
            }).id);
}

TEST_F(RaisedNotificationsTest, AnExtendedKtvSessionIsRaisedAfresh) {
  // Raises session s1 with the given time left and returns the item's id, or an empty string
  // unless exactly one item came out.
  const auto idWith = [&](std::int64_t endsIn) {
    const auto raised = raisedWith(
        [endsIn](Connection& c, DateTime n) { session(c, "s1", after(n, endsIn)); });
    return raised.size() == 1 ? raised[0].id : std::string();
  };
  const std::string first = idWith(8 * kMinute);
  // Needed before the comparison below, where two empty ids would also be equal.
  ASSERT_FALSE(first.empty());
  // Raising the same session with the same end again gives the same id, so a repeated pass does
  // not look like news.
  EXPECT_EQ(idWith(8 * kMinute), first);
  // Nine minutes is inside the ten-minute window as well; only the end has moved, and that alone
  // gives a new id.
  EXPECT_NE(idWith(9 * kMinute), first);
}

}  // namespace
}  // namespace morvane

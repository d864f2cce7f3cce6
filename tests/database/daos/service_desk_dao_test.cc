// The service desk store: the day's appointments, offline status changes, the queued bookings
// with their conflict review, service notes, active packages and the local customer search.
#include "app/database/daos/service_desk_dao.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/database/daos/like_pattern.h"
#include "database/tables/appointments.h"
#include "database/tables/customer_packages.h"
#include "database/tables/entities.h"
#include "database/tables/pending_appointments.h"
#include "database/tables/service_notes.h"
#include "tests/database/hospitality_dao_fixture.h"

namespace morvane {
namespace {

using testing::deliveriesOf;

using testing::ids;

// Runs the service desk store against a real database and a clock that the tests move by hand.
// Rows go in directly through the tables' companions, a store call then acts on them, and the row
// or list is read back, often as a whole row so that a column changed by mistake shows up. The
// push tests follow one path: a pending list hands out copies of the due rows, the desk may change
// a row meanwhile, and the mark method gets the copy back and writes only if the stored row still
// matches it. Watched lists are checked by counting their deliveries, so a watch has to be opened,
// and its first delivery awaited, before the write under test.
AppointmentsCompanion appointment(std::string id, DateTime start, DateTime end) {
  return AppointmentsCompanion{.id = std::move(id),
                               .businessId = "biz",
                               .startTime = start,
                               .endTime = end,
                               .status = "upcoming",
                               .syncStatus = "synced"};
}

// The end lies 45 minutes after the start, in step with durationMinutes. Start and creation time
// are separate arguments because the push list sorts by start while the conflict list sorts by
// age, and the tests need rows on which the two orders differ. The LL suffix matters: 45 *
// 60'000'000 is 2,700,000,000 microseconds, more than a 32-bit int holds.
PendingAppointmentsCompanion booking(std::string id, DateTime start, DateTime created,
                                     std::string syncStatus = "pending") {
  return PendingAppointmentsCompanion{.id = std::move(id),
                                      .businessId = "biz",
                                      .startTime = start,
                                      .endTime = start.plusMicroseconds(45 * 60'000'000LL),
                                      .durationMinutes = 45,
                                      .syncStatus = std::move(syncStatus),
                                      .createdAt = created};
}

// The base class is constructed before this member, so db is ready when the store is built on it.
class ServiceDeskDaoTest : public testing::HospitalityDaoTest {
 protected:
  ServiceDeskDao desk{db};

  // Dereferences the result without a check, so the id must exist; the same holds for bookingRow.
  Appointment appointmentRow(const std::string& id) {
    return *exec(
        [&](Connection& c) { return c.selectFirstRow(db.appointments(), "\"id\" = ?", {id}); });
  }
  PendingAppointment bookingRow(const std::string& id) {
    return *exec([&](Connection& c) {
      return c.selectFirstRow(db.pendingAppointments(), "\"id\" = ?", {id});
    });
  }
};

TEST_F(ServiceDeskDaoTest, TodaysAppointmentsTouchTheDayAndMoveOnAtMidnight) {
  // The watch opens on an empty table, which fixes the first delivery as the empty one; the
  // numbers below count on from there.
  auto today = deliveriesOf(desk.watchTodayAppointments());
  EXPECT_TRUE(today.await(1).empty());  // an empty day is a list, not nothing

  const DateTime midnight = DateTime::local(2025, 3, 10);
  exec([&](Connection& c) {
    // The clock stands on 10 March. A row belongs to the day if it ends at or after 00:00 on the
    // 10th and starts at or before 00:00 on the 11th, both bounds included: ending exactly at
    // midnight is in, ending at 23:59 on the 9th is out.
    const std::vector<std::tuple<const char*, DateTime, DateTime>> rows = {
        {"over-midnight", DateTime::local(2025, 3, 9, 23), DateTime::local(2025, 3, 10, 0, 30)},
        {"ends-at-midnight", DateTime::local(2025, 3, 9, 22), midnight},
        {"starts-next-midnight", DateTime::local(2025, 3, 11), DateTime::local(2025, 3, 11, 1)},
        {"yesterday", DateTime::local(2025, 3, 9, 10), DateTime::local(2025, 3, 9, 23, 59)},
        {"tomorrow", DateTime::local(2025, 3, 11, 9), DateTime::local(2025, 3, 11, 10)},
    };
    for (const auto& [id, start, end] : rows)
      c.insert(db.appointments(), appointment(id, start, end));
  });
  // Sorted by start, not by insertion: 22:00 and 23:00 on the 9th, then 00:00 on the 11th.
  EXPECT_EQ(ids(today.await(2)), (std::vector<std::string>{"ends-at-midnight", "over-midnight",
                                                           "starts-next-midnight"}));

  // No row is written here, so the third delivery comes from the change of day alone. The window
  // is now the 11th: the row that ended at 00:30 on the 10th drops out, and the one starting at
  // 09:00 on the 11th comes in.
  clock.set(DateTime::local(2025, 3, 11, 0, 0, 1).toTimePoint());
  EXPECT_EQ(ids(today.await(3)), (std::vector<std::string>{"starts-next-midnight", "tomorrow"}));
}

TEST_F(ServiceDeskDaoTest, TheDeskWatchesDeliverAfterACommitOnly) {
  // The row must fall within the watched day, or a commit would give nothing to tell apart from
  // the empty list.
  expectDeliveryOnCommitOnly(desk.watchTodayAppointments(), [this](Connection& c) {
    c.insert(db.appointments(), appointment("a1", minutesAgo(30), now()));
  });
  // The booking is inserted as a conflict because a pending one does not belong to this list.
  expectDeliveryOnCommitOnly(desk.watchConflictBookings(), [this](Connection& c) {
    c.insert(db.pendingAppointments(), booking("b1", now(), now(), "conflict"));
  });
}

TEST_F(ServiceDeskDaoTest, OfflineStatusChangesWriteTheStatusAndTheirOwnTimeOnly) {
  exec([&](Connection& c) {
    c.insert(db.appointments(), appointment("a1", minutesAgo(10), now()));
  });
  // The whole row is kept as the baseline. Only the fields assigned to the expected copy below may
  // differ, so a step that touched another column would fail the comparison.
  const Appointment before = appointmentRow("a1");
  EXPECT_EQ(await(desk.checkIn("a1")), 1);
  clock.advance(std::chrono::minutes(2));
  // Read after the clock moved on two minutes, so it names the moment of the check-in.
  const DateTime checkedIn = minutesAgo(2);
  EXPECT_EQ(await(desk.startService("a1")), 1);
  clock.advance(std::chrono::minutes(30));
  EXPECT_EQ(await(desk.completeService("a1")), 1);
  Appointment expected = before;
  expected.status = "completed";
  expected.checkedInAt = checkedIn;
  // The completion came 30 minutes after the start and the clock has not moved since, so the start
  // is 30 minutes ago and the completion is now.
  expected.startedAt = minutesAgo(30);
  expected.completedAt = now();
  expected.syncStatus = "pending";  // queued for the push; the rest as pulled
  EXPECT_EQ(appointmentRow("a1"), expected);

  // The general status change sets no time of its own and clears none of the three already there.
  EXPECT_EQ(await(desk.updateAppointmentStatus("a1", "cancelled")), 1);
  expected.status = "cancelled";
  EXPECT_EQ(appointmentRow("a1"), expected);  // the time stamps stay
  // An unknown id is reported as 0 changed rows, not as an error.
  EXPECT_EQ(await(desk.checkIn("nope")), 0);
}

// A step taken on a row the push has been refusing is new work: it is due at once with its
// attempts afresh. The push's mark lands only on the status it sent.
TEST_F(ServiceDeskDaoTest, AnOfflineStepQueuesItsRowAfreshAndIsMarkedSentOnlyAsSent) {
  // a1 stays as the server sent it. a2 is put into the state of a refused step: three attempts, an
  // error text and a last attempt one minute ago, which is too recent for another try.
  exec([&](Connection& c) {
    c.insert(db.appointments(), appointment("a1", minutesAgo(10), now()));
    c.insert(db.appointments(), appointment("a2", minutesAgo(20), now()));
    c.update(db.appointments(),
             AppointmentsCompanion{.status = "checked_in",
                                   .syncStatus = "pending",
                                   .syncAttempts = 3,
                                   .lastSyncError = "Appointment is cancelled",
                                   .lastAttemptAt = minutesAgo(1)},
             "\"id\" = ?", {"a2"});
  });
  EXPECT_TRUE(await(desk.getPendingAppointmentSteps()).empty());  // a1 as pulled, a2 not due

  await(desk.updateAppointmentStatus("a1", "cancelled"));
  // Starting the service sets the attempts back to 0 and clears the error, which makes a2 due
  // although its last attempt was a minute ago.
  await(desk.startService("a2"));
  const auto due = await(desk.getPendingAppointmentSteps());
  ASSERT_EQ(due.size(), 2u);
  // a2 starts 20 minutes ago and a1 10 minutes ago, so a2 comes first although a1 was changed
  // first.
  EXPECT_EQ(due[0].id, "a2");  // by start
  EXPECT_EQ(due[0].syncAttempts, 0);
  EXPECT_EQ(due[0].lastSyncError, std::nullopt);
  EXPECT_EQ(due[0].lastAttemptAt, minutesAgo(1));  // the key of its next push says so

  // Completed here while the start was out: the start's answer does not settle the row.
  Appointment started = due[0];
  // The stored status moves on while the copy still carries the one that was sent. The mark
  // compares the two, changes 0 rows and leaves the completion pending for a push of its own.
  await(desk.completeService("a2"));
  EXPECT_EQ(await(desk.markAppointmentStepsSent(started)), 0);
  EXPECT_EQ(appointmentRow("a2").syncStatus, "pending");
  // A copy read just now carries the stored status, so the mark lands.
  EXPECT_EQ(await(desk.markAppointmentStepsSent(appointmentRow("a2"))), 1);
  EXPECT_EQ(appointmentRow("a2").syncStatus, "synced");
  EXPECT_EQ(appointmentRow("a2").syncedAt, now());
}

TEST_F(ServiceDeskDaoTest, NotesAreInsertedOnceAndPushedByTheRetryRuleWithoutGivingUpTheirStatus) {
  const auto note = [&](std::string id, DateTime created) {
    return ServiceNotesCompanion::insert(
        std::move(id), "biz", "", created,
        {.photoPath = "/docs/service_notes/service_note_1.jpg", .photoMimeType = "image/jpeg"});
  };
  EXPECT_GT(await(desk.insertNote(note("n-late", minutesAgo(1)))), 0);
  await(desk.insertNote(note("n-early", minutesAgo(9))));
  await(desk.insertNote(note("n-tried", minutesAgo(20))));
  // A second insert with a used id fails instead of overwriting, so a note cannot be replaced by a
  // later one with the same id.
  EXPECT_THROW(await(desk.insertNote(note("n-late", now()))), SqlException);
  exec([&](Connection& c) {
    // Ten refusals, counted by the short bump that leaves the status alone.
    c.update(db.serviceNotes(),
             ServiceNotesCompanion{.syncAttempts = 10, .lastAttemptAt = minutesAgo(60)},
             "\"id\" = ?", {"n-tried"});
  });
  const auto sent = await(desk.getPendingNotes());
  // Oldest first: created 9 minutes ago, then 1 minute ago. n-tried, at 20 minutes, would lead the
  // list if it were still due.
  EXPECT_EQ(ids(sent), (std::vector<std::string>{"n-early", "n-late"}));
  // The insert gave no tags; the column falls back to an empty JSON list.
  EXPECT_EQ(sent.front().tags, "[]");

  EXPECT_EQ(await(desk.markNoteSynced(sent.front())), 1);
  const auto early = exec([&](Connection& c) {
    return *c.selectFirstRow(db.serviceNotes(), "\"id\" = ?", {"n-early"});
  });
  EXPECT_EQ(early.syncStatus, "synced");
  EXPECT_EQ(early.syncedAt, now());
  EXPECT_EQ(ids(await(desk.getPendingNotes())), std::vector<std::string>{"n-late"});
}

TEST_F(ServiceDeskDaoTest, TheBookingConflictCycle) {
  // Only two of the five bookings are pending. The three settled or failed ones start earlier than
  // both, so one that slipped through would head the push list.
  exec([&](Connection& c) {
    c.insert(db.pendingAppointments(),
             booking("b-late", DateTime::local(2025, 3, 12, 15), minutesAgo(30)));
    c.insert(db.pendingAppointments(),
             booking("b-early", DateTime::local(2025, 3, 12, 9), minutesAgo(20)));
    c.insert(db.pendingAppointments(),
             booking("b-done", DateTime::local(2025, 3, 12, 8), minutesAgo(50), "synced"));
    c.insert(db.pendingAppointments(),
             booking("b-gone", DateTime::local(2025, 3, 12, 8), minutesAgo(50), "cancelled"));
    c.insert(db.pendingAppointments(),
             booking("b-failed", DateTime::local(2025, 3, 12, 8), minutesAgo(50), "failed"));
  });
  auto conflicts = deliveriesOf(desk.watchConflictBookings());
  EXPECT_TRUE(conflicts.await(1).empty());
  EXPECT_EQ(await(desk.getPendingCount()), 2);

  const auto sent = await(desk.getPendingBookings());
  ASSERT_EQ(ids(sent), (std::vector<std::string>{"b-early", "b-late"}));  // by start
  EXPECT_EQ(await(desk.markBookingConflict(sent[0], "{\"reason\":\"Taken\"}")), 1);
  EXPECT_EQ(await(desk.markBookingConflict(sent[1], "{}")), 1);
  // Two marks may arrive as one delivery or as two, so the wait is for the content and not for a
  // delivery number.
  const auto both = conflicts.awaitLast([](const auto& rows) { return rows.size() == 2; });
  // The reverse of the push order: b-late was created 30 minutes ago and b-early 20, though
  // b-early starts first.
  EXPECT_EQ(ids(both), (std::vector<std::string>{"b-late", "b-early"}));  // by age
  EXPECT_TRUE(await(desk.getPendingBookings()).empty());
  EXPECT_EQ(await(desk.getPendingCount()), 2);  // conflicts are still open bookings
  PendingAppointment early = bookingRow("b-early");
  EXPECT_EQ(early.conflictData, "{\"reason\":\"Taken\"}");
  EXPECT_EQ(early.lastAttemptAt, now());
  // A conflict records the time of the attempt but does not count as a failed one.
  EXPECT_EQ(early.syncAttempts, 0);

  // A second conflict keeps the later text; cancelling keeps it too.
  exec([&](Connection& c) {
    // Back to pending by hand, so that the booking can be sent and refused a second time.
    c.update(db.pendingAppointments(), PendingAppointmentsCompanion{.syncStatus = "pending"},
             "\"id\" = ?", {"b-early"});
  });
  EXPECT_EQ(await(desk.markBookingConflict(bookingRow("b-early"), "{\"reason\":\"Again\"}")), 1);
  EXPECT_EQ(await(desk.cancelBooking("b-early")), 1);
  early = bookingRow("b-early");
  EXPECT_EQ(early.syncStatus, "cancelled");
  EXPECT_EQ(early.conflictData, "{\"reason\":\"Again\"}");
  // Cancelling b-early closes it; b-late, still in conflict, is the one left.
  EXPECT_EQ(await(desk.getPendingCount()), 1);

  // A reschedule of a booking with 9 attempts and a recent attempt makes it due at once.
  exec([&](Connection& c) {
    // b-late is still in conflict, and its last attempt is the mark made above, since the clock
    // has not moved. With 9 attempts that would mean waiting.
    c.update(db.pendingAppointments(),
             PendingAppointmentsCompanion{.syncAttempts = 9, .lastSyncError = "busy"}, "\"id\" = ?",
             {"b-late"});
  });
  const DateTime newStart = DateTime::local(2025, 3, 13, 10);
  const DateTime newEnd = newStart.plusMicroseconds(45 * 60'000'000LL);
  EXPECT_EQ(await(desk.rescheduleBooking("b-late", newStart, newEnd)), 1);
  const PendingAppointment late = bookingRow("b-late");
  EXPECT_EQ(late.startTime, newStart);
  EXPECT_EQ(late.endTime, newEnd);
  EXPECT_EQ(late.syncStatus, "pending");
  EXPECT_EQ(late.syncAttempts, 0);
  EXPECT_EQ(late.lastSyncError, std::nullopt);
  EXPECT_EQ(late.conflictData, std::nullopt);
  EXPECT_EQ(late.lastAttemptAt, now());  // kept, and no delay with no attempts
  EXPECT_EQ(ids(await(desk.getPendingBookings())), std::vector<std::string>{"b-late"});
  // b-early is cancelled and b-late is pending again, so the conflict list ends up empty.
  conflicts.awaitLast([](const auto& rows) { return rows.empty(); });
  EXPECT_EQ(await(desk.rescheduleBooking("nope", newStart, newEnd)), 0);
}

TEST_F(ServiceDeskDaoTest, APushMarkLandsOnlyOnABookingStillAsItWasSent) {
  exec([&](Connection& c) {
    for (const char* id : {"kept", "moved", "dropped"}) {
      c.insert(db.pendingAppointments(),
               booking(id, DateTime::local(2025, 3, 12, 9), minutesAgo(10)));
    }
  });
  // These copies hold the bookings as they were sent; the calls below change the stored rows but
  // not the copies.
  const auto sent = await(desk.getPendingBookings());
  ASSERT_EQ(sent.size(), 3u);
  // While the requests are out, the desk moves one booking and cancels another.
  const DateTime newStart = DateTime::local(2025, 3, 14, 9);
  await(desk.rescheduleBooking("moved", newStart, newStart.plusMicroseconds(45 * 60'000'000LL)));
  await(desk.cancelBooking("dropped"));
  // Only the untouched booking accepts its verdict. For the moved and the cancelled one the mark
  // changes 0 rows, so a late answer cannot undo what the desk did.
  for (const PendingAppointment& b : sent) {
    if (b.id == "dropped") {
      EXPECT_EQ(await(desk.markBookingConflict(b, "{}")), 0);
    } else {
      EXPECT_EQ(await(desk.markBookingSynced(b)), b.id == "kept" ? 1 : 0);
    }
  }
  EXPECT_EQ(bookingRow("kept").syncStatus, "synced");
  EXPECT_EQ(bookingRow("kept").syncedAt, now());
  // Still pending with the new start, so the new time is yet to be pushed.
  EXPECT_EQ(bookingRow("moved").syncStatus, "pending");
  EXPECT_EQ(bookingRow("moved").startTime, newStart);
  EXPECT_EQ(bookingRow("dropped").syncStatus, "cancelled");
  EXPECT_EQ(bookingRow("dropped").conflictData, std::nullopt);
}

TEST_F(ServiceDeskDaoTest, ActivePackagesHaveSessionsLeftWhateverTheirExpiry) {
  exec([&](Connection& c) {
    // Sessions left are bought minus used: 0 for used-up, 1 for expired, 3 for later and 5 for
    // open-ended. Only the first of these is left out; an expiry in the past is no bar.
    const std::vector<std::tuple<const char*, const char*, int, int, std::optional<DateTime>>>
        rows = {
            {"used-up", "cust", 10, 10, std::nullopt},
            {"expired", "cust", 10, 9, DateTime::local(2024, 1, 1)},
            {"later", "cust", 5, 2, DateTime::local(2025, 12, 31)},
            {"open-ended", "cust", 5, 0, std::nullopt},
            {"someone-else", "other", 5, 0, std::nullopt},
        };
    for (const auto& [id, entity, bought, used, expires] : rows) {
      c.insert(db.customerPackages(), CustomerPackagesCompanion{.id = id,
                                                                .businessId = "biz",
                                                                .entityId = entity,
                                                                .packageId = "pk",
                                                                .sessionsPurchased = bought,
                                                                .sessionsUsed = used,
                                                                .expiresAt = expires});
    }
  });
  // Packages without an expiry come first, the others by expiry date.
  EXPECT_EQ(ids(await(desk.getActivePackagesForEntity("cust"))),
            (std::vector<std::string>{"open-ended", "expired", "later"}));
  EXPECT_TRUE(await(desk.getActivePackagesForEntity("nobody")).empty());
}

TEST_F(ServiceDeskDaoTest, TheLocalCustomerSearchMatchesTheTypedTextLiterally) {
  exec([&](Connection& c) {
    const std::vector<std::tuple<const char*, const char*, const char*, std::optional<std::string>,
                                 std::optional<std::string>>>
        rows = {
            {"c-ann", "customer", "Ann Lee", "0912 555", "ann@example.com"},
            {"c-pct", "customer", "50% Club", std::nullopt, std::nullopt},
            {"c-und", "customer", "a_b", std::nullopt, "x_y@example.com"},
            {"c-slash", "customer", "Back\\Slash", std::nullopt, std::nullopt},
            {"c-axb", "customer", "axb", std::nullopt, std::nullopt},
            {"s-ann", "supplier", "Ann Supplies", std::nullopt, std::nullopt},
        };
    for (const auto& [id, type, name, phone, email] : rows) {
      c.insert(db.entities(), EntitiesCompanion{.id = id,
                                                .businessId = "biz",
                                                .entityType = type,
                                                .name = name,
                                                .phone = phone,
                                                .email = email});
    }
    // 25 matches for one text, more than the search returns.
    for (int i = 0; i < 25; ++i) {
      c.insert(db.entities(), EntitiesCompanion{.id = "many-" + std::to_string(i),
                                                .businessId = "biz",
                                                .entityType = "customer",
                                                .name = "Zed " + std::to_string(i)});
    }
  });
  struct Case {
    std::string text;
    std::vector<std::string> found;
  };
  const std::vector<Case> cases = {
      {"  ANN ", {"c-ann"}},                // trimmed, any case; customers only
      {"555", {"c-ann"}},                   // phone
      {"EXAMPLE.COM", {"c-ann", "c-und"}},  // e-mail
      {"%", {"c-pct"}},                     // a percent sign is a percent sign
      {"a_b", {"c-und"}},                   // an underscore is not any one character
      {"_", {"c-und"}},
      {"\\", {"c-slash"}},
      {"nobody", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ids(await(desk.searchCustomers(c.text))), c.found) << "\"" << c.text << "\"";
  }
  // The result is cut off at 20 of the 25 matches.
  EXPECT_EQ(await(desk.searchCustomers("zed")).size(), 20u);
}

TEST(LikePatternTest, EscapesTheWildcardsAndTheEscapeCharacter) {
  // Each percent sign, underscore and backslash of the input gets a backslash in front, and the
  // outer percent signs stay bare as wildcards. Without the doubled backslash at the end, the
  // typed one would escape the closing wildcard.
  EXPECT_EQ(LikePattern::contains("50%_off\\"), "%50\\%\\_off\\\\%");
  // Empty text leaves only the two wildcards, a pattern that matches any text.
  EXPECT_EQ(LikePattern::contains(""), "%%");
}

}  // namespace
}  // namespace morvane

/*
 * Keeps the local appointments, bookings and notes in step with a server through their sync
 * status, and answers the desk's lists and searches. A local step makes an appointment "pending";
 * the due queries hand pending rows to the push, and the mark methods take each row back as it was
 * read. Those marks are conditional updates: a row that no longer matches is left alone and the
 * returned count is 0. The closures capture the database's address, not this object, so the
 * database must outlive the work handed to it.
 */
#include "app/database/daos/service_desk_dao.h"

#include <algorithm>
#include <cctype>

#include "app/database/app_database.h"
#include "app/database/daos/like_pattern.h"
#include "app/database/daos/pending_rows.h"
#include "app/database/daos/today_watch.h"

namespace morvane {

DateTime ServiceDeskDao::currentTime() const { return DateTime::fromTimePoint(db_.clock().now()); }

namespace {

// A push mark lands only on a booking that still waits with the times that were sent.
constexpr const char* kBookingAsSent =
    "\"id\" = ? AND \"sync_status\" = ? AND \"start_time\" = ? AND \"end_time\" = ?";

// Strips white space at both ends and lowers the case byte by byte: "  Ana LEE " becomes "ana
// lee", with inner spaces kept.
std::string trimmedLower(const std::string& text) {
  // The parameter is unsigned char because std::isspace is undefined for negative values, which a
  // plain char can hold for non-ASCII bytes.
  const auto notSpace = [](unsigned char ch) { return !std::isspace(ch); };
  auto begin = std::find_if(text.begin(), text.end(), notSpace);
  // The reverse search stops at the last character to keep, and base() gives the position just
  // after it, which is the end the range constructor needs.
  auto end = std::find_if(text.rbegin(), text.rend(), notSpace).base();
  // For text of white space alone, begin is text.end() and end is text.begin(). The test turns
  // that reversed range into an empty string instead of passing it to the constructor.
  std::string out = begin < end ? std::string(begin, end) : std::string();
  for (char& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return out;
}

}  // namespace

std::shared_ptr<AsyncNotifier<std::vector<Appointment>>> ServiceDeskDao::watchTodayAppointments() {
  return std::make_shared<TodayWatch<std::vector<Appointment>>>(
      db_, db_.clock(), [db = &db_](Connection& c, const LocalDay& day) {
        // A fixed length from midnight, also on the days the clocks change.
        const DateTime end = day.start.plusMicroseconds(DateTime::kMicrosecondsPerDay);
        // This is an overlap test with both bounds included: an appointment from 23:30 to 00:30 is
        // listed on both days, and one that ends exactly at midnight still counts for the day then
        // starting.
        return c.selectRows(db->appointments(), "\"start_time\" <= ? AND \"end_time\" >= ?",
                            {end, day.start}, "\"start_time\"");
      });
}

std::shared_ptr<AsyncNotifier<std::optional<Appointment>>> ServiceDeskDao::watchAppointment(
    std::string id) {
  return db_.watch<std::optional<Appointment>>([db = &db_, id = std::move(id)](Connection& c) {
    return c.selectFirstRow(db->appointments(), kById, {id});
  });
}

// The common path of the four status methods: the caller fills in the status and any time column,
// and the sync fields are overwritten here. The server status is not set, so the push can still
// tell where the unsent steps begin. The row is matched by id alone; the order of steps is not
// checked, and an unknown id gives 0.
Task<std::int64_t> ServiceDeskDao::setAppointmentStatus(std::string id,
                                                        AppointmentsCompanion change) {
  // Queued for the push as never sent: what is to be sent has changed.
  change.syncStatus = "pending";
  // A row the sync had given up on gets a full set of attempts again, since the earlier ones were
  // spent on a different status.
  change.syncAttempts = 0;
  change.lastSyncError = std::nullopt;
  return db_.run([db = &db_, id = std::move(id), change = std::move(change)](Connection& c) {
    return c.update(db->appointments(), change, kById, {id});
  });
}

// A row whose steps were given up on is "failed", not "pending", so it yields none here although
// getAppointment still returns it.
Task<std::optional<Appointment>> ServiceDeskDao::unsentStepsOf(std::string id) {
  return db_.run([db = &db_, id = std::move(id)](Connection& c) {
    return c.selectFirstRow(db->appointments(), "\"id\" = ? AND \"sync_status\" = ?",
                            {id, "pending"});
  });
}

// Unlike getPendingAppointmentSteps, this ignores the retry policy, so a row waiting for its next
// attempt is included.
Task<std::vector<Appointment>> ServiceDeskDao::appointmentsWithUnsentSteps() {
  return db_.run([db = &db_](Connection& c) {
    return c.selectRows(db->appointments(), "\"sync_status\" = ?", {"pending"}, "\"start_time\"");
  });
}

Task<std::optional<Appointment>> ServiceDeskDao::getAppointment(std::string id) {
  return db_.run([db = &db_, id = std::move(id)](Connection& c) {
    return c.selectFirstRow(db->appointments(), kById, {id});
  });
}

// Status and server status get the same value, so no difference is left to send. With a row
// "failed" at "checked_in" and a server at "completed", both become "completed". If a new step was
// taken first, setAppointmentStatus has made the row "pending"; nothing matches, and the new step
// survives.
Task<std::int64_t> ServiceDeskDao::clearGivenUpSteps(std::string id, std::string givenUpAt,
                                                     std::string status) {
  const DateTime now = currentTime();
  return db_.run([db = &db_, id = std::move(id), givenUpAt = std::move(givenUpAt),
                  status = std::move(status), now](Connection& c) {
    return c.update(db->appointments(),
                    AppointmentsCompanion{.status = status,
                                          .syncStatus = "synced",
                                          .syncAttempts = 0,
                                          .lastSyncError = std::nullopt,
                                          .syncedAt = now,
                                          .serverStatus = status},
                    "\"id\" = ? AND \"sync_status\" = ? AND \"status\" = ?",
                    {id, "failed", givenUpAt});
  });
}

Task<std::vector<Appointment>> ServiceDeskDao::getPendingAppointmentSteps() {
  const DateTime now = currentTime();
  return db_.run([db = &db_, now](Connection& c) {
    return selectDuePending(c, db->appointments(), now, "\"start_time\"");
  });
}

// If `sent` was read at "checked_in" and startService ran during the request, the row is now at
// "in_progress": the update matches nothing and the newer step stays queued. The local status
// column is not written even when `serverStatus` differs from it.
Task<std::int64_t> ServiceDeskDao::markAppointmentStepsSent(
    Appointment sent, std::optional<std::string> serverStatus) {
  const DateTime now = currentTime();
  // Taken before `sent` is moved into the closure, because its status is the fallback.
  std::string there = serverStatus.value_or(sent.status);
  return db_.run([db = &db_, sent = std::move(sent), there = std::move(there), now](Connection& c) {
    return c.update(
        db->appointments(),
        AppointmentsCompanion{.syncStatus = "synced", .syncedAt = now, .serverStatus = there},
        "\"id\" = ? AND \"sync_status\" = ? AND \"status\" = ?", {sent.id, "pending", sent.status});
  });
}

Task<std::int64_t> ServiceDeskDao::checkIn(std::string id) {
  const DateTime now = currentTime();
  return setAppointmentStatus(std::move(id),
                              AppointmentsCompanion{.status = "checked_in", .checkedInAt = now});
}

Task<std::int64_t> ServiceDeskDao::startService(std::string id) {
  const DateTime now = currentTime();
  return setAppointmentStatus(std::move(id),
                              AppointmentsCompanion{.status = "in_progress", .startedAt = now});
}

Task<std::int64_t> ServiceDeskDao::completeService(std::string id) {
  const DateTime now = currentTime();
  return setAppointmentStatus(std::move(id),
                              AppointmentsCompanion{.status = "completed", .completedAt = now});
}

// The sync status is left alone, so a queued row stays queued. If a row at "in_progress" has had
// only "checked_in" accepted, recording that lets the next attempt begin after it.
Task<std::int64_t> ServiceDeskDao::noteServerStatus(std::string id, std::string status) {
  return db_.run([db = &db_, id = std::move(id), status = std::move(status)](Connection& c) {
    return c.update(db->appointments(), AppointmentsCompanion{.serverStatus = status}, kById,
                    {id});
  });
}

Task<std::int64_t> ServiceDeskDao::updateAppointmentStatus(std::string id, std::string status) {
  return setAppointmentStatus(std::move(id), AppointmentsCompanion{.status = std::move(status)});
}

Task<std::int64_t> ServiceDeskDao::insertNote(ServiceNotesCompanion note) {
  return db_.run([db = &db_, note = std::move(note)](Connection& c) {
    return c.insert(db->serviceNotes(), note);
  });
}

Task<std::vector<ServiceNote>> ServiceDeskDao::getPendingNotes() {
  const DateTime now = currentTime();
  return db_.run([db = &db_, now](Connection& c) {
    return selectDuePending(c, db->serviceNotes(), now, "\"created_at\"");
  });
}

// No method of this class edits a stored note, so the sync status is enough of a guard, without
// comparing content. A second call for the same note changes nothing and keeps the first
// synced_at.
Task<std::int64_t> ServiceDeskDao::markNoteSynced(ServiceNote sent) {
  const DateTime now = currentTime();
  return db_.run([db = &db_, sent = std::move(sent), now](Connection& c) {
    return c.update(db->serviceNotes(),
                    ServiceNotesCompanion{.syncStatus = "synced", .syncedAt = now},
                    "\"id\" = ? AND \"sync_status\" = ?", {sent.id, "pending"});
  });
}

// The affected notes are recognised by how their stored error begins, so these two prefixes must
// stay equal to the wording the errors were saved with. A note with no error never matches,
// because LIKE on NULL is not true. Notes that are not "pending" are left out too.
Task<std::int64_t> ServiceDeskDao::releaseNotesHeldByUpload() {
  return db_.run([](Connection& c) {
    return c.execute(
        "UPDATE \"service_notes\" SET \"sync_attempts\" = 0, \"last_sync_error\" = NULL, "
        "\"last_attempt_at\" = NULL WHERE \"sync_status\" = ? AND \"photo_path\" IS NOT NULL "
        "AND (\"last_sync_error\" LIKE ? OR \"last_sync_error\" LIKE ?)",
        {"pending", "Direct upload%", "Cannot read the file to upload%"});
  });
}

Task<std::vector<PendingAppointment>> ServiceDeskDao::getPendingBookings() {
  const DateTime now = currentTime();
  return db_.run([db = &db_, now](Connection& c) {
    return selectDuePending(c, db->pendingAppointments(), now, "\"start_time\"");
  });
}

// For a booking sent as 10:00 to 11:00 and moved to 14:00 during the request, the times no longer
// match, so it stays "pending" and the new times are still pushed. A cancelled one fails on the
// sync status. The values must be bound in the order of the placeholders in kBookingAsSent.
Task<std::int64_t> ServiceDeskDao::markBookingSynced(PendingAppointment sent) {
  const DateTime now = currentTime();
  return db_.run([db = &db_, sent = std::move(sent), now](Connection& c) {
    return c.update(db->pendingAppointments(),
                    PendingAppointmentsCompanion{.syncStatus = "synced", .syncedAt = now},
                    kBookingAsSent, {sent.id, "pending", sent.startTime, sent.endTime});
  });
}

// Once in "conflict" the booking no longer matches either mark method. It leaves that state
// through rescheduleBooking, which queues it again, or cancelBooking.
Task<std::int64_t> ServiceDeskDao::markBookingConflict(PendingAppointment sent,
                                                       std::string conflictData) {
  const DateTime now = currentTime();
  return db_.run([db = &db_, sent = std::move(sent), conflictData = std::move(conflictData),
                  now](Connection& c) {
    return c.update(
        db->pendingAppointments(),
        PendingAppointmentsCompanion{
            .syncStatus = "conflict", .lastAttemptAt = now, .conflictData = conflictData},
        kBookingAsSent, {sent.id, "pending", sent.startTime, sent.endTime});
  });
}

std::shared_ptr<AsyncNotifier<std::vector<PendingAppointment>>>
ServiceDeskDao::watchConflictBookings() {
  return db_.watch<std::vector<PendingAppointment>>([db = &db_](Connection& c) {
    return c.selectRows(db->pendingAppointments(), "\"sync_status\" = ?", {"conflict"},
                        "\"created_at\"");
  });
}

// The row is kept, not deleted. Leaving "pending" also stops a late answer to a request already
// out from changing it back, since both mark methods require that status.
Task<std::int64_t> ServiceDeskDao::cancelBooking(std::string id) {
  return db_.run([db = &db_, id = std::move(id)](Connection& c) {
    return c.update(db->pendingAppointments(),
                    PendingAppointmentsCompanion{.syncStatus = "cancelled"}, kById, {id});
  });
}

// Times and sync fields change in one update, so the push cannot read the new times with the old
// conflict state. The new times are also what makes a late answer for the old ones miss.
Task<std::int64_t> ServiceDeskDao::rescheduleBooking(std::string id, DateTime newStart,
                                                     DateTime newEnd) {
  return db_.run([db = &db_, id = std::move(id), newStart, newEnd](Connection& c) {
    return c.update(db->pendingAppointments(),
                    PendingAppointmentsCompanion{.startTime = newStart,
                                                 .endTime = newEnd,
                                                 .syncStatus = "pending",
                                                 .syncAttempts = 0,
                                                 .lastSyncError = std::nullopt,
                                                 .conflictData = std::nullopt},
                    kById, {id});
  });
}

// Conflicts count because they still need a decision: 3 pending, 2 in conflict and 4 cancelled
// give 5.
Task<std::int64_t> ServiceDeskDao::getPendingCount() {
  return db_.run([](Connection& c) {
    const auto row = c.selectFirst(
        "SELECT count(*) FROM \"pending_appointments\" WHERE \"sync_status\" IN ('pending', "
        "'conflict')");
    // count(*) without grouping gives one row even for an empty table; the zero only covers a
    // missing row.
    return row ? row->at(0).integer() : std::int64_t{0};
  });
}

// A package with 9 of 10 sessions used is returned; at 10 of 10 it drops out.
Task<std::vector<CustomerPackage>> ServiceDeskDao::getActivePackagesForEntity(
    std::string entityId) {
  return db_.run([db = &db_, entityId = std::move(entityId)](Connection& c) {
    return c.selectRows(db->customerPackages(),
                        "\"entity_id\" = ? AND \"sessions_used\" < \"sessions_purchased\"",
                        {entityId}, "\"expires_at\"");
  });
}

Task<std::vector<Entity>> ServiceDeskDao::searchCustomers(std::string text) {
  const std::string pattern = LikePattern::contains(trimmedLower(text));
  return db_.run([db = &db_, pattern](Connection& c) {
    // An escape clause belongs to a single LIKE, so it is repeated for each column. The pattern is
    // likewise bound three times, after the entity type. A customer without a phone or e-mail can
    // still match by name, since a NULL operand does not defeat a true one in OR.
    const std::string like = std::string(" LIKE ?") + std::string(LikePattern::kEscape);
    // LIKE already ignores ASCII case: folding each column first only costs time on every row.
    return c.selectRows(db->entities(),
                        "\"entity_type\" = ? AND (\"name\"" + like + " OR \"phone\"" + like +
                            " OR \"email\"" + like + ")",
                        {"customer", pattern, pattern, pattern}, {}, 20);
  });
}

Task<std::vector<LocalUser>> ServiceDeskDao::getStaffUsers() {
  return db_.run([db = &db_](Connection& c) {
    return c.selectRows(db->usersTable(), "\"role\" = ?", {std::string("staff")}, "\"name\"");
  });
}

}  // namespace morvane

// The service desk's local tables: the day's appointments (pulled, with offline status changes),
// the bookings queued for the server with their conflict review, the service notes queued for the
// push, the customers' prepaid packages, and the local customer search.
#ifndef MORVANE_APP_DATABASE_DAOS_SERVICE_DESK_DAO_H_
#define MORVANE_APP_DATABASE_DAOS_SERVICE_DESK_DAO_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/async_value.h"
#include "app/core/date_time.h"
#include "app/core/task.h"
#include "database/tables/appointments.h"
#include "database/tables/customer_packages.h"
#include "database/tables/entities.h"
#include "database/tables/pending_appointments.h"
#include "database/tables/service_notes.h"
#include "database/tables/users_table.h"

namespace morvane {

class AppDatabase;

class ServiceDeskDao {
 public:
  explicit ServiceDeskDao(AppDatabase& db) : db_(db) {}

  // Appointments that touch the current local day: start at or before midnight + 86400 s and end
  // at or after midnight, by start, ascending. The day moves on at local midnight.
  // The stored row of appointment `id` as it changes; none while it is not stored.
  std::shared_ptr<AsyncNotifier<std::optional<Appointment>>> watchAppointment(std::string id);
  std::shared_ptr<AsyncNotifier<std::vector<Appointment>>> watchTodayAppointments();
  // Offline status changes: each writes the status and at most its own time column (now), and
  // queues the row for the push ("pending", no attempts, no error; the last attempt time stays).
  // They return the number of rows changed.
  Task<std::int64_t> checkIn(std::string id);          // "checked_in", checked_in_at
  Task<std::int64_t> startService(std::string id);     // "in_progress", started_at
  Task<std::int64_t> completeService(std::string id);  // "completed", completed_at
  Task<std::int64_t> updateAppointmentStatus(std::string id, std::string status);
  // The appointment's row while it holds steps taken here that the server has not been sent yet;
  // none otherwise.
  Task<std::optional<Appointment>> unsentStepsOf(std::string id);
  // Every row holding such steps: what the desk shows of them until they are sent.
  Task<std::vector<Appointment>> appointmentsWithUnsentSteps();
  // The appointment's row, whatever its sync status; none when this terminal does not hold it.
  Task<std::optional<Appointment>> getAppointment(std::string id);
  // A row whose steps the sync gave up on, still at `givenUpAt`, takes the server's `status` and
  // counts as sent: a later step taken online made them moot. Returns the number of rows changed.
  Task<std::int64_t> clearGivenUpSteps(std::string id, std::string givenUpAt, std::string status);
  // The server took a step, or listed the appointment at `status`: where the steps still to send
  // start from. Nothing else of the row changes; the next pull brings the rest.
  Task<std::int64_t> noteServerStatus(std::string id, std::string status);
  // The appointments with steps waiting for the push that the retry policy makes due now, by
  // start, ascending.
  Task<std::vector<Appointment>> getPendingAppointmentSteps();
  // After the server took the steps of `sent` (the row as the push read it): "synced" with
  // synced_at now, unless another step was taken here while the requests were out. The server's
  // status is then `serverStatus` (one already past the steps, which were not needed), else the
  // row's.
  Task<std::int64_t> markAppointmentStepsSent(
      Appointment sent, std::optional<std::string> serverStatus = std::nullopt);

  // A plain insert; an existing id is refused. Returns the new row id.
  Task<std::int64_t> insertNote(ServiceNotesCompanion note);
  // The pending notes that the retry policy makes due now, oldest first.
  Task<std::vector<ServiceNote>> getPendingNotes();
  // After the server accepted `sent`: "synced" with synced_at now, while the note still waits.
  Task<std::int64_t> markNoteSynced(ServiceNote sent);
  // Pending notes whose attempts were spent on uploading their photo first (the push once did)
  // start afresh: due now, no attempt counted. Returns how many.
  Task<std::int64_t> releaseNotesHeldByUpload();

  // The pending bookings that the retry policy makes due now, by start, ascending.
  Task<std::vector<PendingAppointment>> getPendingBookings();
  // After the server accepted `sent` (the row as the push read it): "synced" with synced_at now,
  // unless the booking was rescheduled or cancelled while the request was out.
  Task<std::int64_t> markBookingSynced(PendingAppointment sent);
  // After the server refused `sent` as conflicting: "conflict", the server's answer and the time
  // of the refusal, on the same condition; the attempts and the last error stay.
  Task<std::int64_t> markBookingConflict(PendingAppointment sent, std::string conflictData);
  // Status "conflict", oldest first.
  std::shared_ptr<AsyncNotifier<std::vector<PendingAppointment>>> watchConflictBookings();
  // "cancelled"; the conflict data and every other column stay.
  Task<std::int64_t> cancelBooking(std::string id);
  // The new times, "pending" with a fresh attempt count, no error and no conflict data; the last
  // attempt time stays (with no attempts it does not delay the booking).
  Task<std::int64_t> rescheduleBooking(std::string id, DateTime newStart, DateTime newEnd);
  // Bookings still open: "pending" or "conflict".
  Task<std::int64_t> getPendingCount();

  // The customer's packages with sessions left, by expiry (none first); the expiry is not
  // compared with today.
  Task<std::vector<CustomerPackage>> getActivePackagesForEntity(std::string entityId);

  // At most 20 customers (entity type "customer") whose name, phone or e-mail contains the text,
  // trimmed and compared without regard to ASCII case, in the table's order. "%" and "_" in the
  // text match themselves.
  Task<std::vector<Entity>> searchCustomers(std::string text);

  // The users with the role "staff", active or not, by name.
  Task<std::vector<LocalUser>> getStaffUsers();

 private:
  Task<std::int64_t> setAppointmentStatus(std::string id, AppointmentsCompanion change);

  DateTime currentTime() const;

  AppDatabase& db_;
};

}  // namespace morvane

#endif  // MORVANE_APP_DATABASE_DAOS_SERVICE_DESK_DAO_H_

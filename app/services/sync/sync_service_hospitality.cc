// The push of hotel and service-desk records: room charges, walk-in reservations, housekeeping
// updates, work orders, room service orders, bookings (with the appointment steps taken offline,
// sync_service_appointment_steps.cc) and service notes.
//
// Each row is sent on its own: a 2xx answer carrying the server's JSON object settles it. A
// refusal of a room charge, booking or note counts an attempt with the server's words; a refusal
// of a walk-in, housekeeping update, work order or room-service order leaves the row as it was,
// since a 401 or 503 says nothing of the row and must never use up its attempts (those rows are
// given up only after faults of their own). A request without an answer, or with an answer that
// is not the server's (a login page, an empty body), leaves any row as it was, so an outage or a
// wrong address never uses up a row's attempts. Every create carries an Idempotency-Key that
// names its request (push_key.h), so a request whose answer was lost and is sent again never makes
// a second record, and a row changed since (a booking rescheduled after a conflict) is judged
// anew. A charge carries its row's id: its lines never change once queued, and the charge screen
// posts it under that same key while online, so the server books it once whichever sent it first.
// A fault while one row is handled counts an
// attempt on that row and the step goes on with the next.
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

#include "app/core/error_text.h"
#include "app/core/log.h"
#include "app/database/daos/housekeeping_dao.h"
#include "app/database/daos/maintenance_dao.h"
#include "app/database/daos/reservation_dao.h"
#include "app/database/daos/room_charge_dao.h"
#include "app/database/daos/room_service_dao.h"
#include "app/database/daos/service_desk_dao.h"
#include "app/database/daos/sync_retry_policy.h"
#include "app/models/folio.h"
#include "app/services/hospitality/room_charge_standing.h"
#include "app/services/hospitality/vertical_api_service.h"
#include "app/services/sync/push_key.h"
#include "app/services/sync/sync_service.h"
#include "app/utils/bounded_json.h"
#include "database/tables/hotel_reservations.h"
#include "database/tables/housekeeping_tasks.h"
#include "database/tables/maintenance_work_orders.h"
#include "database/tables/pending_appointments.h"
#include "database/tables/pending_room_charges.h"
#include "database/tables/room_service_orders.h"
#include "database/tables/service_notes.h"

namespace morvane {
namespace {

JsonBody textOrNull(const std::optional<std::string>& value) {
  return value ? JsonBody(*value) : JsonBody();
}

// A stored JSON text, which must decode; `list` asks for a JSON list.
JsonBody decodeStored(const std::string& text, const char* column, bool list) {
  JsonBody value = parseBoundedOrderedJsonOrThrow(text);  // throws with the parser's own words
  if (list && !value.is_array()) {
    throw std::runtime_error(std::string(column) + " is not a JSON list but " + value.type_name());
  }
  return value;
}

JsonBody reservationBody(const HotelReservation& r) {
  JsonBody body = JsonBody::object();
  body["client_uuid"] = r.id;
  body["business_id"] = r.businessId;
  body["room_id"] = textOrNull(r.roomId);
  body["guest_name"] = r.guestName;
  body["guest_phone"] = textOrNull(r.guestPhone);
  body["guest_email"] = textOrNull(r.guestEmail);
  body["check_in_date"] = r.checkInDate.toIso8601String();
  body["check_out_date"] = r.checkOutDate.toIso8601String();
  body["nightly_rate"] = r.nightlyRate;
  body["total_amount"] = r.totalAmount;
  body["adult_count"] = r.adultCount;
  body["child_count"] = r.childCount;
  body["notes"] = textOrNull(r.notes);
  body["source"] = r.source;
  body["status"] = r.status;
  return body;
}

JsonBody housekeepingBody(const HousekeepingTask& t) {
  JsonBody body = JsonBody::object();
  body["status"] = t.status;
  if (t.startedAt) body["started_at"] = t.startedAt->toIso8601String();
  if (t.completedAt) body["completed_at"] = t.completedAt->toIso8601String();
  if (t.inspectedAt) body["inspected_at"] = t.inspectedAt->toIso8601String();
  if (t.inspectedBy) body["inspected_by"] = *t.inspectedBy;
  return body;
}

JsonBody workOrderBody(const MaintenanceWorkOrder& w) {
  JsonBody body = JsonBody::object();
  body["client_uuid"] = w.id;
  body["business_id"] = w.businessId;
  body["room_id"] = w.roomId;
  body["room_name"] = textOrNull(w.roomName);
  body["title"] = w.title;
  body["description"] = textOrNull(w.description);
  body["category"] = w.category;
  body["priority"] = w.priority;
  body["status"] = w.status;
  body["reported_by"] = textOrNull(w.reportedBy);
  body["created_at"] = w.createdAt.toIso8601String();
  return body;
}

JsonBody roomServiceBody(const RoomServiceOrder& o) {
  JsonBody body = JsonBody::object();
  body["client_uuid"] = o.id;
  body["business_id"] = o.businessId;
  body["reservation_id"] = o.reservationId;
  body["room_id"] = o.roomId;
  body["room_name"] = textOrNull(o.roomName);
  body["guest_name"] = textOrNull(o.guestName);
  body["items"] = decodeStored(o.items, "items", true);
  body["total_amount"] = o.totalAmount;
  body["charge_to_room"] = o.chargeToRoom;
  body["status"] = o.status;
  body["notes"] = textOrNull(o.notes);
  body["ordered_at"] = o.orderedAt.toIso8601String();
  return body;
}

JsonBody bookingBody(const PendingAppointment& a) {
  JsonBody body = JsonBody::object();
  body["client_uuid"] = a.id;
  body["business_id"] = a.businessId;
  body["entity_id"] = textOrNull(a.entityId);
  body["staff_id"] = textOrNull(a.staffId);
  body["service_id"] = textOrNull(a.serviceId);
  body["start_time"] = a.startTime.toIso8601String();
  body["end_time"] = a.endTime.toIso8601String();
  body["duration_minutes"] = a.durationMinutes;
  body["price"] = a.price;
  body["notes"] = textOrNull(a.notes);
  body["source"] = a.source;
  return body;
}

// The note as the server takes it. A photo travels as the signed id of its uploaded blob; the
// file's path on this terminal is never sent.
// A photo stays on this terminal: the note names its file, which the server may fetch or not.
JsonBody noteBody(const ServiceNote& n) {
  JsonBody body = JsonBody::object();
  body["client_uuid"] = n.id;
  body["business_id"] = n.businessId;
  body["appointment_id"] = textOrNull(n.appointmentId);
  body["entity_id"] = textOrNull(n.entityId);
  body["staff_id"] = textOrNull(n.staffId);
  body["body"] = n.body;
  if (n.photoPath) body["photo_path"] = *n.photoPath;
  if (n.photoMimeType) body["photo_mime_type"] = *n.photoMimeType;
  if (n.followUpDate) body["follow_up_date"] = n.followUpDate->toIso8601String();
  body["tags"] = decodeStored(n.tags, "tags", false);
  body["created_at"] = n.createdAt.toIso8601String();
  return body;
}

JsonBody chargeItems(const std::string& items) {
  JsonBody list = decodeStored(items, "items", true);
  for (const auto& item : list) {
    if (!item.is_object())
      throw std::runtime_error("items holds a charge line that is not an object");
  }
  return list;
}

}  // namespace

std::string SyncService::rejectionText(const ApiResponse& response, const std::string& what) {
  return response.errorMessage().value_or(what + " rejected (" +
                                          std::to_string(*response.statusCode) + ")");
}

// One more attempt on the row. Rows of the queues that are given up turn "failed" at the tenth
// (unless `mayGiveUp` is false); housekeeping tasks and service notes keep their status (the sync
// health counts them from their tenth attempt on). Not a coroutine, so that the statement's
// arguments travel to the database worker inside the job alone.
Task<void> SyncService::recordFailedAttempt(std::string table, std::string id, std::string error,
                                            bool mayGiveUp) {
  const DateTime now = DateTime::fromTimePoint(db().clock().now());
  const bool neverGivenUp = !mayGiveUp || table == "housekeeping_tasks" || table == "service_notes";
  return db().transaction([table = std::move(table), id = std::move(id), error = std::move(error),
                           now, neverGivenUp](Connection& c) {
    if (neverGivenUp) {
      SyncRetryPolicy::bumpAttempt(c, table, id, error, now);
    } else {
      SyncRetryPolicy::bumpFailure(c, table, id, error, now);
    }
  });
}

namespace {

// Staff's words when the folio cannot tell a charge from others of the same lines.
constexpr const char* kFolioIndistinct =
    "the guest's folio holds charges like it that this terminal cannot tell apart: check the "
    "folio at the front desk and have a manager settle it";

}  // namespace

Task<int> SyncService::pushRoomCharges() {
  const auto thisRun = runCancel();
  const auto due = co_await db().roomChargeDao().getPendingCharges();
  int accepted = 0;
  VerticalApiService vertical(api());
  RoomChargeDao& charges = db().roomChargeDao();
  for (const PendingRoomCharge& listed : due) {
    if (runEnded(thisRun)) break;
    // Staff are cancelling it, or a post of it is out and unanswered: it is not sent under their
    // hands, nor a second time while the first request may still book it. While this send is
    // out, "Cancel charge" waits for its answer.
    if (charges.isCancelling(listed.id) || charges.isSending(listed.id)) continue;
    const RoomChargeDao::Mark sending(charges, listed.id);
    std::optional<std::string> failure;
    bool mayGiveUp = true;
    try {
      // The list is as old as the run: a charge cancelled, confirmed or given up since is read
      // again here, just before it would go, and left alone.
      auto rereading = charges.getCharge(listed.id);
      const std::optional<PendingRoomCharge> current = co_await std::move(rereading);
      if (!current || current->syncStatus != "pending") continue;
      const PendingRoomCharge& charge = *current;
      // A guest this terminal has checked out is not charged any more: a charge that never left
      // the terminal is given up with its reason, where staff can see it. One whose request went
      // out (posted online, or queued and sent with its answer lost) may be on the folio
      // already: it is sent again under its own transaction id, which the server answers with
      // the one charge it holds (or refuses), and a refusal is judged by the folio as any other.
      // A stay this terminal does not hold is sent.
      auto looking = db().reservationDao().getReservation(charge.reservationId);
      const std::optional<HotelReservation> stay = co_await std::move(looking);
      const bool checkedOut = stay && stay->status != "checked_in";
      if (checkedOut && !wasSent(charge)) {
        auto failing = charges.markFailed(charge.id);
        co_await std::move(failing);
        continue;
      }
      // The row's id is the charge's transaction id when it has none: the key the server
      // deduplicates on, so a charge whose answer was lost is never booked twice. The request
      // goes under the row's id, as the online post sent it, until the server refuses it; sent
      // again after a counted refusal it goes under another key, as a server that keeps its
      // answers per key would give every retry the kept refusal. That the request went out is
      // stored before it goes: a lost answer then never reads as "never sent".
      JsonBody items = chargeItems(charge.items);
      std::string key =
          charge.lastAttemptAt ? pushKey(charge.id, items, charge.lastAttemptAt) : charge.id;
      auto marking = charges.markSent(charge.id);
      co_await std::move(marking);
      auto posting =
          vertical.chargeToRoom(std::move(items), charge.outletType, charge.reservationId,
                                charge.transactionId.value_or(charge.id), std::move(key));
      const ApiResponse response = co_await std::move(posting);
      const VerticalApiService::SentCharge sentAs{.rowId = charge.id,
                                                  .transactionId =
                                                      charge.transactionId.value_or(charge.id),
                                                  .reservationId = charge.reservationId,
                                                  .total = charge.totalAmount};
      if (response.isSuccess() && !VerticalApiService::answerIsCharge(response, sentAs)) {
        // An answer about another charge, stay or amount says nothing of this one: it stays
        // unconfirmed, asked again at the next run, and a manager may settle it meanwhile.
        logf("SYNC", "charge {}: the answer names another charge: {}", charge.id,
             response.answerSummary());
      } else if (settles(response, "charge " + charge.id, {charge.id})) {
        auto confirming = charges.markSynced(charge, VerticalApiService::chargeIdOf(response));
        const bool broughtBack = co_await std::move(confirming);
        if (broughtBack) {
          logf("SYNC", "charge {} was confirmed by the server after it was given up here",
               charge.id);
        }
        ++accepted;
      } else if (isRejected(response)) {
        failure = rejectionText(response, "Charge");
        // A refusal of a resend does not say an earlier request whose answer was lost was not
        // booked (a stay checked out at the desk refuses every resend): the folio does, by the
        // transaction id its lines name, or by lacking lines like it. Until it answers, or a
        // manager settles it, the charge is never given up.
        if (wasSent(charge)) {
          auto asking = settleFromFolio(db(), api(), charge);
          const FolioHolding holding = co_await std::move(asking);
          if (holding == FolioHolding::holds) {
            failure.reset();
            ++accepted;
          } else if (holding == FolioHolding::lacks && checkedOut) {
            failure.reset();
            auto failing =
                charges.markFailed(charge.id, "reservation checked out; not on the guest's folio");
            co_await std::move(failing);
          } else if (holding == FolioHolding::indistinct) {
            *failure += "; " + std::string(kFolioIndistinct);
          } else if (holding == FolioHolding::unknown) {
            *failure += "; the guest's folio could not be read";
          }
          mayGiveUp = holding == FolioHolding::lacks;
        } else {
          // The one request of it that went out is answered by this refusal: not booked.
          auto answered = charges.markRefusedUnsent(charge.id);
          co_await std::move(answered);
        }
      }
    } catch (...) {
      failure = errorText(std::current_exception());
    }
    if (failure) {
      auto counting = recordFailedAttempt("pending_room_charges", listed.id, *failure, mayGiveUp);
      co_await std::move(counting);
    }
  }
  auto askingLate = askAfterCancelledCharges();
  co_await std::move(askingLate);
  co_return accepted;
}

// A charge staff cancelled after its request had gone out may have been booked by that request
// late. Once no request of it can still be waited for, the folio is asked: holding it, the charge
// is confirmed late (and a sale it paid for that was paid another way is held for review, as
// the guest paid twice); lacking it, it stays cancelled for good; holding lines like it that the
// terminal cannot tell apart, its sale comes before a manager; unable to read it, it is asked at
// the next run.
Task<void> SyncService::askAfterCancelledCharges() {
  const auto thisRun = runCancel();
  RoomChargeDao& charges = db().roomChargeDao();
  auto listing = charges.lateBookingsToAsk();
  const std::vector<PendingRoomCharge> cancelled = co_await std::move(listing);
  for (const PendingRoomCharge& charge : cancelled) {
    if (runEnded(thisRun)) break;
    try {
      auto asking = settleFromFolio(db(), api(), charge);
      const FolioHolding holding = co_await std::move(asking);
      if (holding == FolioHolding::lacks) {
        auto closing = charges.closeLateBookingWatch(charge.id);
        co_await std::move(closing);
      } else if (holding == FolioHolding::indistinct) {
        // A folio without ids now shows a line like it beyond what this terminal's charges
        // account for: a late booking reads so, and so does another till's. Only a person who
        // looks at the folio can say which, so the sale it was posted for comes before a manager.
        auto raising = charges.raiseFolioReview(charge.id);
        co_await std::move(raising);
      }
    } catch (...) {
      logf("SYNC", "cancelled charge {} not checked on the folio: {}", charge.id,
           errorText(std::current_exception()));
    }
  }
}

Task<int> SyncService::pushWalkInReservations() {
  const auto thisRun = runCancel();
  const auto due = co_await db().reservationDao().getPendingReservations();
  int accepted = 0;
  for (const HotelReservation& reservation : due) {
    if (runEnded(thisRun)) break;
    std::optional<std::string> failure;
    try {
      JsonBody body = reservationBody(reservation);
      std::string key = pushKey(reservation.id, body, reservation.lastAttemptAt);
      const ApiResponse response =
          co_await api().postResult("/hotel_reservations", std::move(body), std::move(key));
      if (settles(response, "reservation " + reservation.id, {reservation.id})) {
        co_await db().reservationDao().markSynced(reservation);
        ++accepted;
      }
    } catch (...) {
      failure = errorText(std::current_exception());
    }
    if (failure) co_await recordFailedAttempt("hotel_reservations", reservation.id, *failure);
  }
  co_return accepted;
}

Task<int> SyncService::pushHousekeepingUpdates() {
  const auto thisRun = runCancel();
  const auto due = co_await db().housekeepingDao().getPendingSyncTasks();
  int accepted = 0;
  for (const HousekeepingTask& task : due) {
    if (runEnded(thisRun)) break;
    std::optional<std::string> failure;
    try {
      // A PATCH sets the task's state, so sending it twice does no harm.
      const ApiResponse response = co_await api().patchResult(
          "/housekeeping_tasks/" + encodePathSegment(task.id), housekeepingBody(task));
      if (settles(response, "housekeeping update " + task.id, {task.id, true})) {
        co_await db().housekeepingDao().markSynced(task);
        ++accepted;
      }
    } catch (...) {
      failure = errorText(std::current_exception());
    }
    if (failure) co_await recordFailedAttempt("housekeeping_tasks", task.id, *failure);
  }
  co_return accepted;
}

Task<int> SyncService::pushMaintenanceWorkOrders() {
  const auto thisRun = runCancel();
  const auto due = co_await db().maintenanceDao().getPendingWorkOrders();
  int accepted = 0;
  for (const MaintenanceWorkOrder& order : due) {
    if (runEnded(thisRun)) break;
    std::optional<std::string> failure;
    try {
      JsonBody body = workOrderBody(order);
      std::string key = pushKey(order.id, body, order.lastAttemptAt);
      const ApiResponse response =
          co_await api().postResult("/maintenance_work_orders", std::move(body), std::move(key));
      if (settles(response, "work order " + order.id, {order.id})) {
        co_await db().maintenanceDao().markSynced(order);
        ++accepted;
      }
    } catch (...) {
      failure = errorText(std::current_exception());
    }
    if (failure) co_await recordFailedAttempt("maintenance_work_orders", order.id, *failure);
  }
  co_return accepted;
}

Task<int> SyncService::pushRoomServiceOrders() {
  const auto thisRun = runCancel();
  const auto due = co_await db().roomServiceDao().getPendingOrders();
  int accepted = 0;
  for (const RoomServiceOrder& order : due) {
    if (runEnded(thisRun)) break;
    std::optional<std::string> failure;
    try {
      JsonBody body = roomServiceBody(order);
      std::string key = pushKey(order.id, body, order.lastAttemptAt);
      const ApiResponse response =
          co_await api().postResult("/room_service_orders", std::move(body), std::move(key));
      if (settles(response, "room service order " + order.id, {order.id})) {
        co_await db().roomServiceDao().markSynced(order);
        ++accepted;
      }
    } catch (...) {
      failure = errorText(std::current_exception());
    }
    if (failure) co_await recordFailedAttempt("room_service_orders", order.id, *failure);
  }
  co_return accepted;
}

Task<int> SyncService::pushPendingAppointments() {
  const auto thisRun = runCancel();
  const auto due = co_await db().serviceDeskDao().getPendingBookings();
  int accepted = 0;
  for (const PendingAppointment& booking : due) {
    if (runEnded(thisRun)) break;
    std::optional<std::string> failure;
    try {
      JsonBody body = bookingBody(booking);
      std::string key = pushKey(booking.id, body, booking.lastAttemptAt);
      const ApiResponse response =
          co_await api().postResult("/appointments", std::move(body), std::move(key));
      if (settles(response, "booking " + booking.id, {booking.id})) {
        co_await db().serviceDeskDao().markBookingSynced(booking);
        ++accepted;
      } else if (response.statusCode == 409) {
        const std::string conflict = response.data.is_object() ? response.data.dump() : "{}";
        co_await db().serviceDeskDao().markBookingConflict(booking, conflict);
        ++accepted;
      } else if (isRejected(response)) {
        failure = rejectionText(response, "Booking");
      }
    } catch (...) {
      failure = errorText(std::current_exception());
    }
    if (failure) co_await recordFailedAttempt("pending_appointments", booking.id, *failure);
  }
  const int stepsSent = co_await pushAppointmentSteps();
  co_return accepted + stepsSent;
}

Task<int> SyncService::pushServiceNotes() {
  const auto thisRun = runCancel();
  // Notes held back while their photo was to be uploaded first start their attempts afresh.
  auto released = db().serviceDeskDao().releaseNotesHeldByUpload();
  co_await std::move(released);
  const auto due = co_await db().serviceDeskDao().getPendingNotes();
  int accepted = 0;
  for (const ServiceNote& note : due) {
    if (runEnded(thisRun)) break;
    std::optional<std::string> failure;
    try {
      JsonBody body = noteBody(note);
      std::string key = pushKey(note.id, body, note.lastAttemptAt);
      const ApiResponse response =
          co_await api().postResult("/service_notes", std::move(body), std::move(key));
      if (settles(response, "note " + note.id, {note.id})) {
        co_await db().serviceDeskDao().markNoteSynced(note);
        ++accepted;
      } else if (isRejected(response)) {
        failure = rejectionText(response, "Note");
      }
    } catch (...) {
      failure = errorText(std::current_exception());
    }
    if (failure) co_await recordFailedAttempt("service_notes", note.id, *failure);
  }
  co_return accepted;
}

}  // namespace morvane

/*
 * Stores hotel reservations, changes their status, feeds the push and keeps two live lists for the
 * screens. Insert, read and status change each have an overload taking a Connection, which the
 * awaitable form calls, so a caller can combine them in its own database work. For the push,
 * getPendingReservations gives out the due rows and markSynced takes back the copy that was sent.
 */
#include "app/database/daos/reservation_dao.h"

#include "app/database/app_database.h"
#include "app/database/daos/pending_rows.h"
#include "app/database/daos/today_watch.h"

namespace morvane {

DateTime ReservationDao::currentTime() const { return DateTime::fromTimePoint(db_.clock().now()); }

void ReservationDao::insertReservation(Connection& c,
                                       const HotelReservationsCompanion& reservation) const {
  c.insert(db_.hotelReservations(), reservation);
}

Task<void> ReservationDao::insertReservation(HotelReservationsCompanion reservation) {
  return db_.run([this, reservation = std::move(reservation)](Connection& c) {
    insertReservation(c, reservation);
  });
}

std::optional<HotelReservation> ReservationDao::getReservation(Connection& c,
                                                               const std::string& id) const {
  return c.selectFirstRow(db_.hotelReservations(), kById, {id});
}

Task<std::optional<HotelReservation>> ReservationDao::getReservation(std::string id) {
  return db_.run([this, id = std::move(id)](Connection& c) { return getReservation(c, id); });
}

void ReservationDao::updateReservationStatus(Connection& c, const std::string& id,
                                             const std::string& status) const {
  // An id that matches no reservation changes nothing, and the caller is not told.
  c.update(db_.hotelReservations(), HotelReservationsCompanion{.status = status}, kById, {id});
}

Task<void> ReservationDao::updateReservationStatus(std::string id, std::string status) {
  return db_.run([this, id = std::move(id), status = std::move(status)](Connection& c) {
    updateReservationStatus(c, id, status);
  });
}

Task<void> ReservationDao::markSynced(HotelReservation sent) {
  const DateTime now = currentTime();
  return db_.run([db = &db_, sent = std::move(sent), now](Connection& c) {
    // The status sent must still be the stored one. If a reservation went out as "confirmed" and
    // became "checked_in" meanwhile, no row matches, so it is not marked as synced with a status
    // the server has not received.
    c.update(db->hotelReservations(),
             HotelReservationsCompanion{.syncStatus = "synced", .syncedAt = now},
             "\"id\" = ? AND \"status\" = ?", {sent.id, sent.status});
  });
}

Task<std::vector<HotelReservation>> ReservationDao::getPendingReservations() {
  const DateTime now = currentTime();
  return db_.run([db = &db_, now](Connection& c) {
    return selectDuePending(c, db->hotelReservations(), now, "\"check_in_date\"");
  });
}

std::shared_ptr<AsyncNotifier<std::vector<HotelReservation>>>
ReservationDao::watchCheckedInReservations() {
  return db_.watch<std::vector<HotelReservation>>([db = &db_](Connection& c) {
    // Dates play no part here, so a guest who stays past the check-out date remains listed while
    // the status is "checked_in".
    return c.selectRows(db->hotelReservations(), "\"status\" = ?", {"checked_in"}, "\"room_name\"");
  });
}

std::shared_ptr<AsyncNotifier<std::vector<HotelReservation>>>
ReservationDao::watchTodayReservations() {
  // The day reaches the query as an argument instead of being captured, so the query itself is not
  // tied to the day on which the watch was created.
  return std::make_shared<TodayWatch<std::vector<HotelReservation>>>(
      db_, db_.clock(), [db = &db_](Connection& c, const LocalDay& day) {
        // A fixed length from midnight, as the list has always been defined, also on the days
        // the clocks change.
        const DateTime end = day.start.plusMicroseconds(DateTime::kMicrosecondsPerDay);
        // This is an overlap test with both ends included. For the day starting 10 May 00:00, a
        // stay from 9 to 12 May is listed, and so are one ending exactly at that midnight and one
        // starting exactly at 11 May 00:00. The end of the day is bound first, to match the
        // check-in test.
        return c.selectRows(db->hotelReservations(),
                            "\"check_in_date\" <= ? AND \"check_out_date\" >= ?", {end, day.start},
                            "\"check_in_date\"");
      });
}

}  // namespace morvane

// Hotel reservations: pulled stays, and the walk-ins booked on this terminal that wait to be
// pushed.
#ifndef MORVANE_APP_DATABASE_DAOS_RESERVATION_DAO_H_
#define MORVANE_APP_DATABASE_DAOS_RESERVATION_DAO_H_

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/async_value.h"
#include "app/core/date_time.h"
#include "app/core/task.h"
#include "app/database/relational/connection.h"
#include "database/tables/hotel_reservations.h"

namespace morvane {

class AppDatabase;

class ReservationDao {
 public:
  explicit ReservationDao(AppDatabase& db) : db_(db) {}

  // A plain insert; an existing id is refused.
  Task<void> insertReservation(HotelReservationsCompanion reservation);
  void insertReservation(Connection& c, const HotelReservationsCompanion& reservation) const;
  Task<std::optional<HotelReservation>> getReservation(std::string id);
  std::optional<HotelReservation> getReservation(Connection& c, const std::string& id) const;
  // Sets the status alone: a reservation that was already pushed is not queued again.
  Task<void> updateReservationStatus(std::string id, std::string status);
  void updateReservationStatus(Connection& c, const std::string& id,
                               const std::string& status) const;

  // After the server accepted `sent` (the row as the push read it): "synced" with synced_at now,
  // unless the row's status changed while the request was out. Such a row stays pending and is
  // pushed again with its new status.
  Task<void> markSynced(HotelReservation sent);
  // The pending walk-ins that the retry policy makes due now, by check-in, ascending.
  Task<std::vector<HotelReservation>> getPendingReservations();

  // Status "checked_in", by room name, ascending (rows without a room name first).
  std::shared_ptr<AsyncNotifier<std::vector<HotelReservation>>> watchCheckedInReservations();
  // The stays that touch the current local day: check-in at or before midnight + 86400 s and
  // check-out at or after midnight, by check-in, ascending. The day moves on at local midnight.
  std::shared_ptr<AsyncNotifier<std::vector<HotelReservation>>> watchTodayReservations();

 private:
  DateTime currentTime() const;

  AppDatabase& db_;
};

}  // namespace morvane

#endif  // MORVANE_APP_DATABASE_DAOS_RESERVATION_DAO_H_

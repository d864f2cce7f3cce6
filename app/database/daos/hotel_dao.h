// The hotel's rooms and room types: master data that the hotel screens read, and the state and
// guest columns that the walk-in booking, the check-out and the room actions change.
//
// Every write has a form that runs on a given connection, so that a caller can put it into one
// transaction with the writes of another store (the walk-in booking inserts its reservation and
// marks the room in one transaction).
#ifndef MORVANE_APP_DATABASE_DAOS_HOTEL_DAO_H_
#define MORVANE_APP_DATABASE_DAOS_HOTEL_DAO_H_

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/async_value.h"
#include "app/core/task.h"
#include "app/models/status_counts.h"
#include "app/database/relational/connection.h"
#include "database/tables/room_types.h"
#include "database/tables/rooms.h"

namespace morvane {

class AppDatabase;

class HotelDao {
 public:
  explicit HotelDao(AppDatabase& db) : db_(db) {}

  // When a room with the record's id exists, writes the columns the record carries and keeps the
  // rest (no insert-time check); otherwise inserts the record, which then needs id, business_id
  // and name.
  Task<void> upsertRoom(RoomsCompanion room);
  void upsertRoom(Connection& c, const RoomsCompanion& room) const;

  Task<std::optional<Room>> getRoom(std::string id);
  std::optional<Room> getRoom(Connection& c, const std::string& id) const;
  // Active or not.
  Task<std::optional<RoomType>> getRoomType(std::string id);
  std::optional<RoomType> getRoomType(Connection& c, const std::string& id) const;
  // By name, ascending.
  Task<std::vector<Room>> getAllRooms();
  std::vector<Room> getAllRooms(Connection& c) const;
  // The active types by position, ascending.
  std::vector<RoomType> getActiveRoomTypes(Connection& c) const;

  std::shared_ptr<AsyncNotifier<std::vector<Room>>> watchAllRooms();
  // The active types by position, ascending.
  std::shared_ptr<AsyncNotifier<std::vector<RoomType>>> watchRoomTypes();
  // roomStats of every list of all rooms.
  std::shared_ptr<AsyncNotifier<StatusCounts>> watchRoomStats();
  // "total", then "occupied", "available", "dirty", "out_of_order"; a room of any other status
  // (the four in another case included) counts as available.
  static StatusCounts roomStats(const std::vector<Room>& rooms);

  // Sets the status alone.
  Task<void> updateRoomStatus(std::string id, std::string status);
  void updateRoomStatus(Connection& c, const std::string& id, const std::string& status) const;
  // Empties guest_name, current_reservation_id and both dates; the status stays.
  Task<void> clearRoomGuest(std::string id);
  void clearRoomGuest(Connection& c, const std::string& id) const;

 private:
  AppDatabase& db_;
};

}  // namespace morvane

#endif  // MORVANE_APP_DATABASE_DAOS_HOTEL_DAO_H_

/*
 * Reads and changes hotel rooms, and reads their types. Most operations come as a pair: the form
 * that takes a Connection holds the query, and the Task form runs it as a job of its own, so both
 * give the same result. The watch methods run the same kind of query through the database's watch.
 * Status and guest columns are changed by separate methods, so a check-out that needs both has to
 * call both.
 */
#include "app/database/daos/hotel_dao.h"

#include "app/database/app_database.h"

namespace morvane {

namespace {
constexpr const char* kByName = "\"name\"";
}  // namespace

void HotelDao::upsertRoom(Connection& c, const RoomsCompanion& room) const {
  // The lookup and the write share one transaction, so the choice between update and insert still
  // holds when the write runs.
  c.transaction([&](Connection& c) {
    const std::optional<std::string>& id = room.id.value();
    // A record without an id skips the lookup and goes to the insert.
    if (id && c.selectFirst("SELECT 1 FROM \"rooms\" WHERE \"id\" = ?", {*id})) {
      c.update(db_.rooms(), room, kById, {*id});
    } else {
      c.insert(db_.rooms(), room);
    }
  });
}

Task<void> HotelDao::upsertRoom(RoomsCompanion room) {
  return db_.run([this, room = std::move(room)](Connection& c) { upsertRoom(c, room); });
}

std::optional<Room> HotelDao::getRoom(Connection& c, const std::string& id) const {
  return c.selectFirstRow(db_.rooms(), kById, {id});
}

Task<std::optional<Room>> HotelDao::getRoom(std::string id) {
  return db_.run([this, id = std::move(id)](Connection& c) { return getRoom(c, id); });
}

std::optional<RoomType> HotelDao::getRoomType(Connection& c, const std::string& id) const {
  return c.selectFirstRow(db_.roomTypes(), kById, {id});
}

Task<std::optional<RoomType>> HotelDao::getRoomType(std::string id) {
  return db_.run([this, id = std::move(id)](Connection& c) { return getRoomType(c, id); });
}

std::vector<Room> HotelDao::getAllRooms(Connection& c) const {
  return c.selectRows(db_.rooms(), {}, {}, kByName);
}

Task<std::vector<Room>> HotelDao::getAllRooms() {
  return db_.run([this](Connection& c) { return getAllRooms(c); });
}

std::vector<RoomType> HotelDao::getActiveRoomTypes(Connection& c) const {
  return c.selectRows(db_.roomTypes(), "\"is_active\" = ?", {true}, "\"position\"");
}

std::shared_ptr<AsyncNotifier<std::vector<Room>>> HotelDao::watchAllRooms() {
  return db_.watch<std::vector<Room>>([this](Connection& c) { return getAllRooms(c); });
}

std::shared_ptr<AsyncNotifier<std::vector<RoomType>>> HotelDao::watchRoomTypes() {
  return db_.watch<std::vector<RoomType>>([this](Connection& c) { return getActiveRoomTypes(c); });
}

std::shared_ptr<AsyncNotifier<StatusCounts>> HotelDao::watchRoomStats() {
  return db_.watch<StatusCounts>(
      [db = &db_](Connection& c) { return roomStats(c.selectRows(db->rooms(), {}, {}, kByName)); });
}

// Each room adds one to the total and one to exactly one state, so the four states sum to the
// total. Rooms with the statuses "occupied", "dirty", "Dirty", "available" and "cleaning" give
// total 5, occupied 1, dirty 1 and available 3.
StatusCounts HotelDao::roomStats(const std::vector<Room>& rooms) {
  StatusCounts counts{"total", "occupied", "available", "dirty", "out_of_order"};
  counts.add("total", static_cast<std::int64_t>(rooms.size()));
  for (const Room& room : rooms) {
    const bool known =
        room.status == "occupied" || room.status == "dirty" || room.status == "out_of_order";
    counts.add(known ? room.status : std::string("available"));
  }
  return counts;
}

// Leaves the guest columns as they are, and an id without a row changes nothing.
void HotelDao::updateRoomStatus(Connection& c, const std::string& id,
                                const std::string& status) const {
  c.update(db_.rooms(), RoomsCompanion{.status = status}, kById, {id});
}

Task<void> HotelDao::updateRoomStatus(std::string id, std::string status) {
  return db_.run([this, id = std::move(id), status = std::move(status)](Connection& c) {
    updateRoomStatus(c, id, status);
  });
}

// Naming a column with nullopt writes null to it, whereas a column left out of the record, such as
// the status, keeps its value.
void HotelDao::clearRoomGuest(Connection& c, const std::string& id) const {
  c.update(db_.rooms(),
           RoomsCompanion{.guestName = std::nullopt,
                          .currentReservationId = std::nullopt,
                          .checkInDate = std::nullopt,
                          .checkOutDate = std::nullopt},
           kById, {id});
}

Task<void> HotelDao::clearRoomGuest(std::string id) {
  return db_.run([this, id = std::move(id)](Connection& c) { clearRoomGuest(c, id); });
}

}  // namespace morvane

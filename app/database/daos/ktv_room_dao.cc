/*
 * Keeps the KTV rooms and what each one shows of its running session. setSessionActive fills five
 * session columns and clearSession empties the same five, so a session column added to one belongs
 * in the other as well. Their Connection forms take the time from the caller, while the Task forms
 * read the clock before they queue the work. The room list and the counts both come from a
 * selection of all rooms.
 */
#include "app/database/daos/ktv_room_dao.h"

#include "app/database/app_database.h"

namespace morvane {

DateTime KtvRoomDao::currentTime() const { return DateTime::fromTimePoint(db_.clock().now()); }

std::optional<KtvRoom> KtvRoomDao::getRoom(Connection& c, const std::string& id) const {
  return c.selectFirstRow(db_.ktvRooms(), kById, {id});
}

Task<std::optional<KtvRoom>> KtvRoomDao::getRoom(std::string id) {
  return db_.run([this, id = std::move(id)](Connection& c) { return getRoom(c, id); });
}

std::shared_ptr<AsyncNotifier<std::vector<KtvRoom>>> KtvRoomDao::watchAllRooms() {
  return db_.watch<std::vector<KtvRoom>>(
      [db = &db_](Connection& c) { return c.selectRows(db->ktvRooms(), {}, {}, "\"name\""); });
}

std::shared_ptr<AsyncNotifier<StatusCounts>> KtvRoomDao::watchRoomStats() {
  return db_.watch<StatusCounts>([db = &db_](Connection& c) {
    // Counts in memory through roomStats, so the watched figures follow the same rules as a direct
    // call on any list. The name order has no effect on them.
    return roomStats(c.selectRows(db->ktvRooms(), {}, {}, "\"name\""));
  });
}

StatusCounts KtvRoomDao::roomStats(const std::vector<KtvRoom>& rooms) {
  StatusCounts counts{"total", "available", "occupied", "cleaning"};
  // The total comes from the list size, not from the statuses: four rooms, two "occupied", one
  // "available" and one of an unlisted status, give a total of 4 while the named statuses add up
  // to 3.
  counts.add("total", static_cast<std::int64_t>(rooms.size()));
  for (const KtvRoom& room : rooms) {
    // A room whose status text is "total" would be counted twice without this test: three rooms
    // would give a total of 4.
    if (room.status != "total") counts.add(room.status);  // any other status: in the total only
  }
  return counts;
}

Task<void> KtvRoomDao::upsertRooms(std::vector<KtvRoomsCompanion> rooms) {
  // A failing record undoes the ones before it, so the list is never left half refreshed. Rooms
  // missing from the batch are not removed.
  return db_.transaction([db = &db_, rooms = std::move(rooms)](Connection& c) {
    for (const KtvRoomsCompanion& room : rooms) c.upsert(db->ktvRooms(), room);
  });
}

Task<void> KtvRoomDao::updateRoomStatus(std::string id, std::string status) {
  const DateTime now = currentTime();
  return db_.run([db = &db_, id = std::move(id), status = std::move(status), now](Connection& c) {
    // The session columns are left as they are; taking a session off a room is the work of
    // clearSession.
    c.update(db->ktvRooms(), KtvRoomsCompanion{.status = status, .updatedAt = now}, kById, {id});
  });
}

void KtvRoomDao::setSessionActive(Connection& c, const std::string& roomId,
                                  const std::string& sessionId, DateTime startedAt,
                                  std::optional<DateTime> endsAt,
                                  std::int64_t guestCount,
                                  const std::optional<std::string>& packageName,
                                  DateTime now) const {
  // An empty endsAt or packageName is written too, so a value from an earlier session does not
  // linger beside the new one.
  c.update(db_.ktvRooms(),
           KtvRoomsCompanion{.status = "occupied",
                             .currentSessionId = sessionId,
                             .sessionStartedAt = startedAt,
                             .sessionEndsAt = endsAt,
                             .guestCount = guestCount,
                             .packageName = packageName,
                             .updatedAt = now},
           kById, {roomId});
}

Task<void> KtvRoomDao::setSessionActive(std::string roomId, std::string sessionId,
                                        DateTime startedAt, std::optional<DateTime> endsAt,
                                        std::int64_t guestCount,
                                        std::optional<std::string> packageName) {
  // This is the time of the call and goes to updated_at only; startedAt is the caller's own value
  // and may differ.
  const DateTime now = currentTime();
  return db_.run([this, roomId = std::move(roomId), sessionId = std::move(sessionId), startedAt,
                  endsAt, guestCount, packageName = std::move(packageName), now](Connection& c) {
    setSessionActive(c, roomId, sessionId, startedAt, endsAt, guestCount, packageName, now);
  });
}

void KtvRoomDao::clearSession(Connection& c, const std::string& id, DateTime now) const {
  // Each emptied column is named because an omitted one would keep the old session's value. The
  // room goes to "cleaning", so making it "available" takes a later status write.
  c.update(db_.ktvRooms(),
           KtvRoomsCompanion{.status = "cleaning",
                             .currentSessionId = std::nullopt,
                             .sessionStartedAt = std::nullopt,
                             .sessionEndsAt = std::nullopt,
                             .guestCount = std::nullopt,
                             .packageName = std::nullopt,
                             .updatedAt = now},
           kById, {id});
}

Task<void> KtvRoomDao::clearSession(std::string id) {
  const DateTime now = currentTime();
  return db_.run([this, id = std::move(id), now](Connection& c) { clearSession(c, id, now); });
}

}  // namespace morvane

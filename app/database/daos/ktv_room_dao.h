// KTV rooms: the server's rooms as the last refresh stored them, with the running session's
// columns that the KTV session service sets and clears.
//
// The session writes have forms that run on a given connection, so that the session service can
// change a session and its room in one transaction; those forms take the time from the caller.
#ifndef MORVANE_APP_DATABASE_DAOS_KTV_ROOM_DAO_H_
#define MORVANE_APP_DATABASE_DAOS_KTV_ROOM_DAO_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/async_value.h"
#include "app/core/date_time.h"
#include "app/core/task.h"
#include "app/models/status_counts.h"
#include "app/database/relational/connection.h"
#include "database/tables/ktv_rooms.h"

namespace morvane {

class AppDatabase;

class KtvRoomDao {
 public:
  explicit KtvRoomDao(AppDatabase& db) : db_(db) {}

  Task<std::optional<KtvRoom>> getRoom(std::string id);
  std::optional<KtvRoom> getRoom(Connection& c, const std::string& id) const;
  // By name, ascending.
  std::shared_ptr<AsyncNotifier<std::vector<KtvRoom>>> watchAllRooms();
  // roomStats of every list of all rooms.
  std::shared_ptr<AsyncNotifier<StatusCounts>> watchRoomStats();
  // "total", "available", "occupied", "cleaning"; a room of any other status counts in "total"
  // only.
  static StatusCounts roomStats(const std::vector<KtvRoom>& rooms);

  // One transaction: each record inserted, or written over the room with its id (the columns it
  // carries). A record without id, business_id or name fails the whole batch.
  Task<void> upsertRooms(std::vector<KtvRoomsCompanion> rooms);

  // Sets the status and updated_at now.
  Task<void> updateRoomStatus(std::string id, std::string status);
  // The room shows the running session: "occupied", its id, times, guests and package. No
  // booked end for a session without a booked length.
  Task<void> setSessionActive(std::string roomId, std::string sessionId, DateTime startedAt,
                              std::optional<DateTime> endsAt, std::int64_t guestCount,
                              std::optional<std::string> packageName);
  void setSessionActive(Connection& c, const std::string& roomId, const std::string& sessionId,
                        DateTime startedAt, std::optional<DateTime> endsAt, std::int64_t guestCount,
                        const std::optional<std::string>& packageName, DateTime now) const;
  // "cleaning", the five session columns emptied, updated_at now.
  Task<void> clearSession(std::string id);
  void clearSession(Connection& c, const std::string& id, DateTime now) const;

 private:
  DateTime currentTime() const;

  AppDatabase& db_;
};

}  // namespace morvane

#endif  // MORVANE_APP_DATABASE_DAOS_KTV_ROOM_DAO_H_

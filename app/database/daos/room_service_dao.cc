/*
 * Hands each query on the room service orders to the database as a closure, and stamps status and
 * sync writes with the database clock's time at the call. A row to push goes from getPendingOrders
 * to the caller and comes back through markSynced, which compares its status with the stored one.
 * Callers must therefore pass the row back as they read it.
 */
#include "app/database/daos/room_service_dao.h"

#include "app/database/app_database.h"
#include "app/database/daos/pending_rows.h"

namespace morvane {

DateTime RoomServiceDao::currentTime() const { return DateTime::fromTimePoint(db_.clock().now()); }

Task<void> RoomServiceDao::insertOrder(RoomServiceOrdersCompanion order) {
  return db_.run([db = &db_, order = std::move(order)](Connection& c) {
    c.insert(db->roomServiceOrders(), order);
  });
}

Task<void> RoomServiceDao::updateStatus(std::string id, std::string status) {
  const DateTime now = currentTime();
  return db_.run([db = &db_, id = std::move(id), status = std::move(status), now](Connection& c) {
    c.update(db->roomServiceOrders(),
             RoomServiceOrdersCompanion{.status = status, .deliveredAt = now}, "\"id\" = ?", {id});
  });
}

std::shared_ptr<AsyncNotifier<std::vector<RoomServiceOrder>>> RoomServiceDao::watchActiveOrders() {
  return db_.watch<std::vector<RoomServiceOrder>>([db = &db_](Connection& c) {
    return c.selectRows(db->roomServiceOrders(), "\"status\" IN (?, ?)", {"ordered", "preparing"},
                        "\"ordered_at\"");
  });
}

Task<std::vector<RoomServiceOrder>> RoomServiceDao::getPendingOrders() {
  const DateTime now = currentTime();
  return db_.run([db = &db_, now](Connection& c) {
    return selectDuePending(c, db->roomServiceOrders(), now, "\"ordered_at\"");
  });
}

// An order read as "ordered" and moved to "preparing" while the request is out matches no row
// here, so its sync columns stay as they were.
Task<void> RoomServiceDao::markSynced(RoomServiceOrder sent) {
  const DateTime now = currentTime();
  return db_.run([db = &db_, sent = std::move(sent), now](Connection& c) {
    c.update(db->roomServiceOrders(),
             RoomServiceOrdersCompanion{.syncStatus = "synced", .syncedAt = now},
             "\"id\" = ? AND \"status\" = ?", {sent.id, sent.status});
  });
}

}  // namespace morvane

/*
 * Stores maintenance work orders, picks out those due for the push and tells which rooms have an
 * unfinished one. The awaitable methods hand a lambda to the database and do their SQL on the
 * Connection it passes in; the static overloads take that Connection directly, so code already
 * holding one can ask within its own work. A row given out by getPendingWorkOrders comes back
 * through markSynced once it has been sent.
 */
#include "app/database/daos/maintenance_dao.h"

#include "app/database/app_database.h"
#include "app/database/daos/pending_rows.h"

namespace morvane {

DateTime MaintenanceDao::currentTime() const { return DateTime::fromTimePoint(db_.clock().now()); }

Task<void> MaintenanceDao::insertWorkOrder(MaintenanceWorkOrdersCompanion workOrder) {
  return db_.run([db = &db_, workOrder = std::move(workOrder)](Connection& c) {
    c.insert(db->maintenanceWorkOrders(), workOrder);
  });
}

bool MaintenanceDao::hasOpenWorkOrder(Connection& c, const std::string& roomId) {
  const auto row = c.selectFirst(
      "SELECT count(*) FROM \"maintenance_work_orders\" WHERE \"room_id\" = ? AND "
      "(\"status\" = 'open' OR \"status\" = 'in_progress')",
      {roomId});
  if (!row) return false;
  const SqlValue& count = row->at(0);
  return count.kind() == SqlValue::Kind::integer && count.integer() > 0;
}

std::set<std::string> MaintenanceDao::roomsWithOpenWorkOrders(Connection& c) {
  std::set<std::string> rooms;
  for (const SqlRow& row : c.select(
           "SELECT DISTINCT \"room_id\" FROM \"maintenance_work_orders\" WHERE "
           "\"status\" = 'open' OR \"status\" = 'in_progress'",
           {})) {
    const SqlValue& id = row.at(0);
    // A room_id that is not text, such as NULL, names no room and is skipped.
    if (id.kind() == SqlValue::Kind::text) rooms.insert(id.text());
  }
  return rooms;
}

Task<bool> MaintenanceDao::hasOpenWorkOrder(std::string roomId) {
  return db_.run(
      [roomId = std::move(roomId)](Connection& c) { return hasOpenWorkOrder(c, roomId); });
}

Task<std::vector<MaintenanceWorkOrder>> MaintenanceDao::getPendingWorkOrders() {
  // The clock is read before the work is queued, so the lambda carries a fixed time.
  const DateTime now = currentTime();
  return db_.run([db = &db_, now](Connection& c) {
    return selectDuePending(c, db->maintenanceWorkOrders(), now, "\"created_at\"");
  });
}

Task<void> MaintenanceDao::markSynced(MaintenanceWorkOrder sent) {
  const DateTime now = currentTime();
  return db_.run([db = &db_, sent = std::move(sent), now](Connection& c) {
    // The pending test makes a repeated call match no row, so the first synced_at stays.
    c.update(db->maintenanceWorkOrders(),
             MaintenanceWorkOrdersCompanion{.syncStatus = "synced", .syncedAt = now},
             "\"id\" = ? AND \"sync_status\" = ?", {sent.id, "pending"});
  });
}

}  // namespace morvane

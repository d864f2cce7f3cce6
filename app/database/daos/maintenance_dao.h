// Maintenance work orders: faults reported on this terminal wait here to be pushed; pulled ones
// tell whether a room is under maintenance.
#ifndef MORVANE_APP_DATABASE_DAOS_MAINTENANCE_DAO_H_
#define MORVANE_APP_DATABASE_DAOS_MAINTENANCE_DAO_H_

#include <set>
#include <string>
#include <vector>

#include "app/core/date_time.h"
#include "app/core/task.h"
#include "app/database/relational/connection.h"
#include "database/tables/maintenance_work_orders.h"

namespace morvane {

class AppDatabase;

class MaintenanceDao {
 public:
  explicit MaintenanceDao(AppDatabase& db) : db_(db) {}

  // A plain insert; an existing id is refused.
  Task<void> insertWorkOrder(MaintenanceWorkOrdersCompanion workOrder);
  // Whether a work order of the room is "open" or "in_progress".
  Task<bool> hasOpenWorkOrder(std::string roomId);
  static bool hasOpenWorkOrder(Connection& c, const std::string& roomId);
  // The rooms with a work order "open" or "in_progress", in one query.
  static std::set<std::string> roomsWithOpenWorkOrders(Connection& c);
  // The pending work orders that the retry policy makes due now, oldest first.
  Task<std::vector<MaintenanceWorkOrder>> getPendingWorkOrders();
  // After the server accepted `sent`: "synced" with synced_at now, while the row still waits.
  Task<void> markSynced(MaintenanceWorkOrder sent);

 private:
  DateTime currentTime() const;

  AppDatabase& db_;
};

}  // namespace morvane

#endif  // MORVANE_APP_DATABASE_DAOS_MAINTENANCE_DAO_H_

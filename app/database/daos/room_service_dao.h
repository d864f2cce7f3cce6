// Room service orders placed on this terminal: the active list, delivery, and the push queue.
#ifndef MORVANE_APP_DATABASE_DAOS_ROOM_SERVICE_DAO_H_
#define MORVANE_APP_DATABASE_DAOS_ROOM_SERVICE_DAO_H_

#include <memory>
#include <string>
#include <vector>

#include "app/core/async_value.h"
#include "app/core/date_time.h"
#include "app/core/task.h"
#include "database/tables/room_service_orders.h"

namespace morvane {

class AppDatabase;

class RoomServiceDao {
 public:
  explicit RoomServiceDao(AppDatabase& db) : db_(db) {}

  // A plain insert; an existing id is refused.
  Task<void> insertOrder(RoomServiceOrdersCompanion order);
  // Sets the status and delivered_at now; the sync columns stay, so an order already pushed is
  // not queued again.
  Task<void> updateStatus(std::string id, std::string status);
  // Status "ordered" or "preparing", oldest first.
  std::shared_ptr<AsyncNotifier<std::vector<RoomServiceOrder>>> watchActiveOrders();
  // The pending orders that the retry policy makes due now, oldest first.
  Task<std::vector<RoomServiceOrder>> getPendingOrders();
  // After the server accepted `sent` (the row as the push read it): "synced" with synced_at now,
  // unless its status changed while the request was out; it is then pushed again.
  Task<void> markSynced(RoomServiceOrder sent);

 private:
  DateTime currentTime() const;

  AppDatabase& db_;
};

}  // namespace morvane

#endif  // MORVANE_APP_DATABASE_DAOS_ROOM_SERVICE_DAO_H_

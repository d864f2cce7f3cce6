// Housekeeping tasks: pulled from the server, started, completed and inspected on the terminal.
// Each local action is journalled in the task's pending_ops list and marks the task for the push.
#ifndef MORVANE_APP_DATABASE_DAOS_HOUSEKEEPING_DAO_H_
#define MORVANE_APP_DATABASE_DAOS_HOUSEKEEPING_DAO_H_

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/async_value.h"
#include "app/core/date_time.h"
#include "app/core/task.h"
#include "app/database/relational/connection.h"
#include "database/tables/housekeeping_tasks.h"

namespace morvane {

class AppDatabase;

class HousekeepingDao {
 public:
  explicit HousekeepingDao(AppDatabase& db) : db_(db) {}

  Task<std::optional<HousekeepingTask>> getTask(std::string id);

  // The local actions. Each appends {"action", "at"} to pending_ops, sets the new status and its
  // time column and marks the task "pending", whatever the task's status was; a missing task is
  // left alone. The read and the write are one transaction, so two actions never lose an entry.
  // True when the task was there and changed; false for a missing task.
  Task<bool> startTask(std::string id);     // "in_progress", started_at
  Task<bool> completeTask(std::string id);  // "completed", completed_at
  Task<bool> inspectTask(std::string id);   // "inspected", inspected_at, no inspector

  // Status "pending" or "in_progress", most urgent first ("urgent", "high", "normal", "low", then
  // any other priority), then by scheduled time, ascending (unscheduled first).
  std::shared_ptr<AsyncNotifier<std::vector<HousekeepingTask>>> watchPendingTasks();
  // Every task marked "pending", by scheduled time, ascending: these are never given up, so no
  // retry rule applies.
  Task<std::vector<HousekeepingTask>> getPendingSyncTasks();
  // After the server accepted `sent` (the row as the push read it): an empty journal and
  // "synced", unless an action was taken while the request was out; the task then stays pending
  // with its whole journal and is pushed again.
  Task<void> markSynced(HousekeepingTask sent);

 private:
  enum class Action { start, complete, inspect };
  Task<bool> act(std::string id, Action action);

  DateTime currentTime() const;

  AppDatabase& db_;
};

}  // namespace morvane

#endif  // MORVANE_APP_DATABASE_DAOS_HOUSEKEEPING_DAO_H_

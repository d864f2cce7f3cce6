/*
 * Reads housekeeping tasks and records what is done to them on the terminal. The three actions
 * share one transaction that rewrites the row and lengthens its JSON journal together. The push
 * reads the marked rows with getPendingSyncTasks and hands each accepted row back to markSynced,
 * which empties the journal only if it still reads as it was sent.
 */
#include "app/database/daos/housekeeping_dao.h"

#include <nlohmann/json.hpp>

#include "app/database/app_database.h"
#include "app/utils/bounded_json.h"

namespace morvane {

DateTime HousekeepingDao::currentTime() const { return DateTime::fromTimePoint(db_.clock().now()); }

namespace {

// The journal as stored; a text that is not a JSON list starts a new one.
nlohmann::ordered_json decodeOps(const std::string& text) {
  nlohmann::ordered_json ops = parseBoundedOrderedJson(text);
  // A stored object such as {} parses well but is no list. It is replaced too, because push_back
  // in act would throw on an object.
  if (ops.is_discarded() || !ops.is_array()) return nlohmann::ordered_json::array();
  return ops;
}

}  // namespace

Task<std::optional<HousekeepingTask>> HousekeepingDao::getTask(std::string id) {
  return db_.run([db = &db_, id = std::move(id)](Connection& c) {
    return c.selectFirstRow(db->housekeepingTasks(), kById, {id});
  });
}

Task<bool> HousekeepingDao::startTask(std::string id) { return act(std::move(id), Action::start); }
Task<bool> HousekeepingDao::completeTask(std::string id) {
  return act(std::move(id), Action::complete);
}
Task<bool> HousekeepingDao::inspectTask(std::string id) {
  return act(std::move(id), Action::inspect);
}

Task<bool> HousekeepingDao::act(std::string id, Action action) {
  // Read once, before the transaction, so the time column and the journal entry carry the same
  // moment: that of the call.
  const DateTime now = currentTime();
  return db_.transaction([db = &db_, id = std::move(id), action, now](Connection& c) {
    const auto task = c.selectFirstRow(db->housekeepingTasks(), kById, {id});
    if (!task) return false;
    nlohmann::ordered_json ops = decodeOps(task->pendingOps);
    nlohmann::ordered_json entry = nlohmann::ordered_json::object();
    HousekeepingTasksCompanion change{.syncStatus = "pending"};
    switch (action) {
      case Action::start:
        entry["action"] = "start";
        change.status = "in_progress";
        change.startedAt = now;
        break;
      case Action::complete:
        entry["action"] = "complete";
        change.status = "completed";
        change.completedAt = now;
        break;
      case Action::inspect:
        entry["action"] = "inspect";
        change.status = "inspected";
        change.inspectedAt = now;
        // Written out so that the column is emptied; a member left out of the companion would keep
        // the old inspector.
        change.inspectedBy = std::nullopt;
        break;
    }
    entry["at"] = now.toIso8601String();
    // Entries stay in the order of the actions: a task started and then completed holds "start"
    // before "complete".
    ops.push_back(std::move(entry));
    change.pendingOps = ops.dump();
    c.update(db->housekeepingTasks(), change, kById, {id});
    return true;
  });
}

std::shared_ptr<AsyncNotifier<std::vector<HousekeepingTask>>> HousekeepingDao::watchPendingTasks() {
  return db_.watch<std::vector<HousekeepingTask>>([db = &db_](Connection& c) {
    // Housekeepers work the list in the order of the day; the priority chip flags what is
    // pressing. Unscheduled tasks sort first; ties keep the order the tasks arrived in.
    return c.selectRows(db->housekeepingTasks(), "\"status\" IN (?, ?)", {"pending", "in_progress"},
                        "\"scheduled_at\", rowid");
  });
}

Task<std::vector<HousekeepingTask>> HousekeepingDao::getPendingSyncTasks() {
  return db_.run([db = &db_](Connection& c) {
    // Filters on sync_status, not status, so a completed or inspected task is still found until it
    // is synced.
    return c.selectRows(db->housekeepingTasks(), "\"sync_status\" = ?", {"pending"},
                        "\"scheduled_at\"");
  });
}

Task<void> HousekeepingDao::markSynced(HousekeepingTask sent) {
  // The check and the write are one statement. If a row was sent with one entry and a second was
  // added meanwhile, the texts differ, no row matches and both entries stay.
  return db_.run([db = &db_, sent = std::move(sent)](Connection& c) {
    // Every action lengthens the journal, so an unchanged journal means no action came between.
    c.update(db->housekeepingTasks(),
             HousekeepingTasksCompanion{.pendingOps = "[]", .syncStatus = "synced"},
             "\"id\" = ? AND \"pending_ops\" = ?", {sent.id, sent.pendingOps});
  });
}

}  // namespace morvane

/*
 * Turns a housekeeping task into what its card shows, moves it one step on, and stores a fault
 * report as a maintenance work order. stepFor picks the step from the task's status,
 * runHousekeepingStep hands it to the DAO, and stepMessage words the result. No server is asked
 * here: a work order is stored with sync status "pending". The overloads taking a
 * ProviderContainer only look up the database and forward.
 */
#include "app/providers/hospitality/housekeeping_actions.h"

#include <cctype>
#include <stdexcept>
#include <utility>

#include "app/database/app_database.h"
#include "app/database/daos/housekeeping_dao.h"
#include "app/database/daos/maintenance_dao.h"
#include "app/utils/uuid.h"

namespace morvane {
namespace {

constexpr Color kBlue{0xFF3B82F6};
constexpr Color kTeal{0xFF14B8A6};
constexpr Color kGrey{0xFF64748B};

}  // namespace

// Works byte by byte and keeps the length. The cast to unsigned char is needed because
// std::toupper is undefined for negative values, which bytes outside ASCII can be where char is
// signed.
std::string upperSpaced(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    out += c == '_' ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return out;
}

// The label always comes from the status itself, so an unknown "on_hold" still reads "ON HOLD", in
// the grey set first.
ChipLook taskStatusLook(const std::string& status) {
  Color color = kGrey;
  if (status == "pending") color = AppColors::warning;
  if (status == "in_progress") color = kBlue;
  if (status == "completed") color = AppColors::success;
  if (status == "inspected") color = kTeal;
  return {upperSpaced(status), color};
}

// Labels are fixed here, not derived from the text: an unknown priority is shown as "NORMAL" and
// its own wording is lost.
ChipLook taskPriorityLook(const std::string& priority) {
  if (priority == "urgent") return {"URGENT", AppColors::error};
  if (priority == "high") return {"HIGH", AppColors::warning};
  if (priority == "low") return {"LOW", kGrey};
  return {"NORMAL", kBlue};
}

std::string taskRoomName(const HousekeepingTask& task) { return task.roomName.value_or("Room"); }

// Together with the DAO's steps this forms a chain; "inspected" has no entry, so a finished task
// offers nothing more.
std::optional<HousekeepingStep> stepFor(const std::string& status) {
  if (status == "pending") return HousekeepingStep::start;
  if (status == "in_progress") return HousekeepingStep::complete;
  if (status == "completed") return HousekeepingStep::inspect;
  return std::nullopt;
}

Task<void> runHousekeepingStep(std::shared_ptr<AppDatabase> db, std::string taskId,
                               HousekeepingStep step) {
  // The reference stays valid across the wait because the coroutine holds db by value. The step is
  // not compared with the task's status here; a false result from the DAO is reported as a missing
  // task.
  HousekeepingDao& tasks = db->housekeepingDao();
  auto stepping = step == HousekeepingStep::start      ? tasks.startTask(taskId)
                  : step == HousekeepingStep::complete ? tasks.completeTask(taskId)
                                                       : tasks.inspectTask(taskId);
  const bool changed = co_await std::move(stepping);
  if (!changed) throw std::runtime_error("Task not found");
}

std::string stepMessage(HousekeepingStep step, const std::string& roomName) {
  switch (step) {
    case HousekeepingStep::start:
      return "Started cleaning " + roomName;
    case HousekeepingStep::complete:
      return roomName + " marked complete";
    case HousekeepingStep::inspect:
      break;
  }
  return roomName + " inspected \u2713";
}

// Built once on the first call and kept for the run, so callers may hold on to the reference.
const std::vector<FaultCategory>& faultCategories() {
  static const std::vector<FaultCategory> categories = {{"Plumbing", "plumbing"},
                                                        {"Electrical", "electrical"},
                                                        {"HVAC", "hvac"},
                                                        {"Furniture", "furniture"},
                                                        {"General", "general"}};
  return categories;
}

// The id and time come from the caller, so the function itself reads neither clock nor store. A
// task without a room name stores the fallback "Room".
MaintenanceWorkOrdersCompanion faultWorkOrder(const HousekeepingTask& task, std::string id,
                                              std::string title, std::string description,
                                              std::string category, DateTime now) {
  MaintenanceWorkOrdersCompanion::InsertOptions options;
  options.roomName = taskRoomName(task);
  options.description =
      description.empty() ? std::optional<std::string>() : std::optional(std::move(description));
  options.category = std::move(category);
  options.priority = "high";
  options.status = "open";
  options.syncStatus = "pending";
  return MaintenanceWorkOrdersCompanion::insert(std::move(id), task.businessId, task.roomId,
                                                std::move(title), now, std::move(options));
}

Task<void> reportFault(std::shared_ptr<AppDatabase> db, HousekeepingTask task, std::string title,
                       std::string description, std::string category) {
  // The time is taken from the database's clock, not directly from the system's.
  MaintenanceWorkOrdersCompanion order =
      faultWorkOrder(task, newUuidV4(), std::move(title), std::move(description),
                     std::move(category), DateTime::fromTimePoint(db->clock().now()));
  auto inserting = db->maintenanceDao().insertWorkOrder(std::move(order));
  co_await std::move(inserting);
}

// Not a coroutine: the database is looked up before the task is returned, so the container is not
// needed while the step runs.
Task<void> runHousekeepingStep(ProviderContainer& container, std::string taskId,
                               HousekeepingStep step) {
  return runHousekeepingStep(container.read(databaseProvider), std::move(taskId), step);
}

Task<void> reportFault(ProviderContainer& container, HousekeepingTask task, std::string title,
                       std::string description, std::string category) {
  return reportFault(container.read(databaseProvider), std::move(task), std::move(title),
                     std::move(description), std::move(category));
}

}  // namespace morvane

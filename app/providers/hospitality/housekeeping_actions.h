// What the housekeeping card shows of a task and does with it: its status and priority chips, the
// step it offers, the message after a step, and the work order a fault report writes.
#ifndef MORVANE_APP_PROVIDERS_HOSPITALITY_HOUSEKEEPING_ACTIONS_H_
#define MORVANE_APP_PROVIDERS_HOSPITALITY_HOUSEKEEPING_ACTIONS_H_

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/date_time.h"
#include "app/core/provider.h"
#include "app/core/task.h"
#include "app/utils/app_colors.h"
#include "database/tables/housekeeping_tasks.h"
#include "database/tables/maintenance_work_orders.h"

namespace morvane {

class AppDatabase;

struct ChipLook {
  std::string label;
  Color color;
};

// The text in capitals with every "_" a space ("in_progress" reads "IN PROGRESS").
std::string upperSpaced(const std::string& text);
// The status pill: its text as upperSpaced, coloured by status (grey for an unknown one).
ChipLook taskStatusLook(const std::string& status);
// "URGENT", "HIGH", "NORMAL", "LOW"; any other priority reads "NORMAL" in blue.
ChipLook taskPriorityLook(const std::string& priority);
// The task's room name, "Room" when it has none.
std::string taskRoomName(const HousekeepingTask& task);

enum class HousekeepingStep { start, complete, inspect };
// The step a task in `status` offers: "pending" start, "in_progress" complete, "completed"
// inspect; none otherwise.
std::optional<HousekeepingStep> stepFor(const std::string& status);
// Runs the step; throws std::runtime_error("Task not found") when the task is gone.
Task<void> runHousekeepingStep(std::shared_ptr<AppDatabase> db, std::string taskId,
                               HousekeepingStep step);
// The same on the terminal's database.
Task<void> runHousekeepingStep(ProviderContainer& container, std::string taskId,
                               HousekeepingStep step);
// "Started cleaning <room>", "<room> marked complete", "<room> inspected ✓".
std::string stepMessage(HousekeepingStep step, const std::string& roomName);

struct FaultCategory {
  const char* label;
  const char* value;
};
// Plumbing, Electrical, HVAC, Furniture, General, in that order.
const std::vector<FaultCategory>& faultCategories();
inline constexpr char kDefaultFaultCategory[] = "general";

// The work order of a fault report: title as typed, an empty description null, priority "high",
// status "open", waiting for the push.
MaintenanceWorkOrdersCompanion faultWorkOrder(const HousekeepingTask& task, std::string id,
                                              std::string title, std::string description,
                                              std::string category, DateTime now);
// Stores the work order of a fault report under a new id.
Task<void> reportFault(std::shared_ptr<AppDatabase> db, HousekeepingTask task, std::string title,
                       std::string description, std::string category);
// The same on the terminal's database.
Task<void> reportFault(ProviderContainer& container, HousekeepingTask task, std::string title,
                       std::string description, std::string category);

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_HOSPITALITY_HOUSEKEEPING_ACTIONS_H_

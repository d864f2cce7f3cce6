// The steps that move an appointment along (check in, start, complete, cancel): the server is
// asked first, and only when it cannot be reached is the local row changed instead.
//
// Three outcomes are told apart, because staff act on them differently: the server took the step
// (any 2xx answer; the local row waits for the next pull), the server refused it (its own text;
// nothing changes anywhere), or no answer came (the local row takes the new status, and staff are
// told the server does not know yet, since nothing is queued to tell it).
#ifndef MORVANE_APP_PROVIDERS_SERVICE_DESK_APPOINTMENT_ACTIONS_H_
#define MORVANE_APP_PROVIDERS_SERVICE_DESK_APPOINTMENT_ACTIONS_H_

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/core/provider.h"
#include "app/core/task.h"

namespace morvane {

class AppDatabase;
class VerticalApiService;

enum class AppointmentAction { checkIn, start, complete, cancel };

// "Check-in", "Start", "Complete", "Cancel": the word the messages begin with.
const char* appointmentActionLabel(AppointmentAction action);
// The status the step leads to.
const char* appointmentStatusAfter(AppointmentAction action);

enum class ActionTone { success, warning, error };

struct AppointmentActionOutcome {
  ActionTone tone = ActionTone::error;
  std::string message;
  // The appointment's status now, when the step took effect (on the server or on this terminal).
  std::optional<std::string> newStatus;
};

Task<AppointmentActionOutcome> performAppointmentAction(std::shared_ptr<VerticalApiService> api,
                                                        std::shared_ptr<AppDatabase> db,
                                                        AppointmentAction action,
                                                        std::string appointmentId);
// The same over the container's API client and database.
Task<AppointmentActionOutcome> performAppointmentAction(ProviderContainer& container,
                                                        AppointmentAction action,
                                                        std::string appointmentId);

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_SERVICE_DESK_APPOINTMENT_ACTIONS_H_

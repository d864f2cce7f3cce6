// The steps that move an appointment along the desk's one path: check in, start, complete; or
// cancel before check-in. Shared by the desk, which takes a step, and the sync, which sends the
// steps taken while the server could not be reached.
#ifndef MORVANE_APP_MODELS_APPOINTMENT_STEPS_H_
#define MORVANE_APP_MODELS_APPOINTMENT_STEPS_H_

#include <optional>
#include <string_view>
#include <vector>

namespace morvane {

enum class AppointmentAction { checkIn, start, complete, cancel };

// "Check-in", "Start", "Complete", "Cancel": the word the messages begin with.
const char* appointmentActionLabel(AppointmentAction action);
// The status the step leads to.
const char* appointmentStatusAfter(AppointmentAction action);
// The last part of the step's path under "/appointments/<id>/": "check_in", "start", ...
const char* appointmentActionPath(AppointmentAction action);

// The steps, in the order they are taken, that bring an appointment from the status `from` to
// `to`: empty when it is there already or past it on the same path (nothing is left to send),
// none when `to` cannot be reached from `from` (a cancelled appointment to complete, a started
// one to cancel, a status the desk does not know). "upcoming" and "waiting" are where the path
// begins.
std::optional<std::vector<AppointmentAction>> appointmentStepsBetween(std::string_view from,
                                                                      std::string_view to);

}  // namespace morvane

#endif  // MORVANE_APP_MODELS_APPOINTMENT_STEPS_H_

// The steps that move an appointment along (check in, start, complete, cancel): the server is
// asked first, and only when it cannot be reached is the local row changed instead.
//
// The outcomes are told apart, because staff act on them differently: the server took the step
// (an answer naming the appointment in its new status; the local row waits for the next pull), the
// server refused it (its own text; nothing changes here but where the server stands, read again
// from its list, since a step is most often refused for a status reached elsewhere), an answer
// that names nothing (not confirmed; nothing changes), or no answer. A step that went out and lost its answer is looked up
// in the server's list before anything else: done there, or plainly not done (try again); only
// when that list cannot be read either does the local row take the new status, and staff are told
// the server may or may not know. A step kept on the local row waits there for the sync, which
// sends it once the server is reached unless the server has it by then; while steps wait there,
// the row says where the appointment stands, and a step it is already at or past is refused
// with nothing changed. A step behind waiting ones reads the server's list first: a server
// already past it keeps nothing here, and the step is said to be saved offline only when the
// server was not reached. A step the server took settles steps the sync gave up on that it made
// moot, and says so. An answer that does not come whole within kAppointmentStepWait counts as
// lost.
#ifndef MORVANE_APP_PROVIDERS_SERVICE_DESK_APPOINTMENT_ACTIONS_H_
#define MORVANE_APP_PROVIDERS_SERVICE_DESK_APPOINTMENT_ACTIONS_H_

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/core/async_value.h"
#include "app/core/clock.h"
#include "app/core/provider.h"
#include "app/core/task.h"
#include "app/models/appointment_steps.h"
#include "app/services/api/send_once.h"

namespace morvane {

class AppDatabase;
class VerticalApiService;
struct Appointment;

enum class ActionTone { success, warning, error };

struct AppointmentActionOutcome {
  ActionTone tone = ActionTone::error;
  std::string message;
  // The appointment's status now, when the step took effect (on the server or on this terminal),
  // or where the server, read again, has it.
  std::optional<std::string> newStatus;
};

// How long staff wait at the panel for a step: its request, and the look-up of the server's list
// after a lost answer, each end within it. An answer that trickles in would otherwise hold the
// panel busy up to the client's own limit of a minute and a half without a word; a step is small
// and its answer is too.
inline constexpr std::chrono::seconds kAppointmentStepWait{15};

// With `sends`, a step of an appointment is taken once at a time: pressed again while it is out it
// does nothing and says so, and its sends go under one Idempotency-Key (send_once.h).
Task<AppointmentActionOutcome> performAppointmentAction(std::shared_ptr<VerticalApiService> api,
                                                        std::shared_ptr<AppDatabase> db,
                                                        AppointmentAction action,
                                                        std::string appointmentId,
                                                        Clock::Duration wait = kAppointmentStepWait,
                                                        std::shared_ptr<SendOnce> sends = nullptr);
// The steps taken at this terminal's desk, one at a time each.
extern const Provider<SendOnce> appointmentStepSendsProvider;
// The same over the container's API client, database and appointmentStepSendsProvider.
Task<AppointmentActionOutcome> performAppointmentAction(ProviderContainer& container,
                                                        AppointmentAction action,
                                                        std::string appointmentId);

// What became of a step kept on this terminal for the sync (it led the appointment to
// `keptStatus`), read from the appointment's row `row`: nothing while the step still waits to be
// sent; once the sync settled it, what the server decided: it has the step, it was already past it
// (the step was not needed and nothing was sent), or it refused the step and the sync gave it up.
std::optional<AppointmentActionOutcome> keptStepOutcome(const Appointment& row,
                                                        const std::string& keptStatus);
// Whether appointment `appointmentId` waits on this terminal to send a step that led it to
// `status`: one the sync is still to settle.
Task<bool> stepWaitsToSync(ProviderContainer& container, std::string appointmentId,
                           std::string status);
// The stored row of appointment `appointmentId` as it changes; none while it is not stored.
std::shared_ptr<AsyncNotifier<std::optional<Appointment>>> watchStoredAppointment(
    ProviderContainer& container, std::string appointmentId);

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_SERVICE_DESK_APPOINTMENT_ACTIONS_H_

/*
 * Gives each desk action its label, resulting status and path word, and works out which actions
 * lead from one status to another. The status words that follow an action are written once, in
 * appointmentStatusAfter, and stageOf finds a status by comparing with them.
 * appointmentStepsBetween turns both statuses into stages and returns the part of kForward between
 * them.
 */
#include "app/models/appointment_steps.h"

namespace morvane {

const char* appointmentActionLabel(AppointmentAction action) {
  switch (action) {
    case AppointmentAction::checkIn:
      return "Check-in";
    case AppointmentAction::start:
      return "Start";
    case AppointmentAction::complete:
      return "Complete";
    case AppointmentAction::cancel:
      return "Cancel";
  }
  return "";
}

const char* appointmentStatusAfter(AppointmentAction action) {
  switch (action) {
    case AppointmentAction::checkIn:
      return "checked_in";
    case AppointmentAction::start:
      return "in_progress";
    case AppointmentAction::complete:
      return "completed";
    case AppointmentAction::cancel:
      return "cancelled";
  }
  return "";
}

const char* appointmentActionPath(AppointmentAction action) {
  switch (action) {
    case AppointmentAction::checkIn:
      return "check_in";
    case AppointmentAction::start:
      return "start";
    case AppointmentAction::complete:
      return "complete";
    case AppointmentAction::cancel:
      return "cancel";
  }
  return "";
}

namespace {

// An entry's index is the stage it leaves: kForward[1], start, leads from stage 1 to stage 2. The
// loop in stageOf counts to 3, the length of this array.
constexpr AppointmentAction kForward[] = {AppointmentAction::checkIn, AppointmentAction::start,
                                          AppointmentAction::complete};

// How far along the forward path a status is: 0 before check-in, 3 completed; none for
// "cancelled" and for what the desk does not know.
std::optional<int> stageOf(std::string_view status) {
  if (status == "upcoming" || status == "waiting") return 0;
  for (int i = 0; i < 3; ++i) {
    if (status == appointmentStatusAfter(kForward[i])) return i + 1;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::vector<AppointmentAction>> appointmentStepsBetween(std::string_view from,
                                                                      std::string_view to) {
  const std::string_view cancelled = appointmentStatusAfter(AppointmentAction::cancel);
  const std::optional<int> start = stageOf(from);
  if (to == cancelled) {
    // A cancelled status has no stage, so it is compared by its text before the stage test below.
    if (from == cancelled) return std::vector<AppointmentAction>{};
    if (start == 0) return std::vector<AppointmentAction>{AppointmentAction::cancel};
    return std::nullopt;
  }
  const std::optional<int> end = stageOf(to);
  if (!start || !end) return std::nullopt;
  std::vector<AppointmentAction> steps;
  // From "waiting" to "completed" runs stages 0, 1 and 2 and gives all three steps; from
  // "in_progress" back to "checked_in" starts at 2 with an end of 1, so the list stays empty.
  for (int stage = *start; stage < *end; ++stage) steps.push_back(kForward[stage]);
  return steps;
}

}  // namespace morvane

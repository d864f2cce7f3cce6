// The push of appointment steps taken at the desk while the server could not be reached.
//
// Such a step waits on the appointment's own row ("pending"), with the status it led to. The
// steps themselves are not kept: the desk's path is one line (check in, start, complete; or cancel
// before check-in), so the server's current status and the row's say which steps are still to be
// sent, and in which order. Reading the server first means a step it already has (taken online
// by another terminal, or sent here before an answer was lost) is never sent twice. A server
// already past a step taken here whose record shows that step's time empty never took it: the row
// counts a refusal that says so rather than being marked as sent.
//
// Each step goes with an Idempotency-Key naming the appointment, the step, when it was taken here
// and the row's last refusal (push_key.h): a step resent after a lost answer keeps its key, one
// sent again after a counted refusal is judged anew. A refusal, or a server status from which the
// row's cannot be reached (cancelled there, started there and cancelled here), counts an attempt
// with its reason and gives the row up at the tenth, where the sync health shows it. No list to
// read, no answer, or an answer that does not name the appointment leave the row as it was.
#include <fmt/format.h>

#include <cstddef>
#include <exception>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "app/core/error_text.h"
#include "app/core/log.h"
#include "app/database/daos/service_desk_dao.h"
#include "app/models/appointment_steps.h"
#include "app/services/hospitality/vertical_api_service.h"
#include "app/services/sync/push_key.h"
#include "app/services/sync/sync_service.h"
#include "database/tables/appointments.h"

namespace morvane {
namespace {

struct Listed {
  std::string status;
  nlohmann::json record;
};

// The status of each appointment in the server's list, with its record, by id; an entry without a
// status is upcoming, as the desk reads it.
std::map<std::string, Listed> statusesById(const VerticalApiService::JsonList& listed) {
  std::map<std::string, Listed> statuses;
  for (const nlohmann::json& appointment : listed) {
    if (!appointment.is_object()) continue;
    const auto id = appointment.find("id");
    if (id == appointment.end() || id->is_null()) continue;
    const auto status = appointment.find("status");
    std::string text = "upcoming";
    if (status != appointment.end() && !status->is_null()) {
      text = status->is_string() ? status->get<std::string>() : status->dump();
    }
    statuses.emplace(id->is_string() ? id->get<std::string>() : id->dump(),
                     Listed{std::move(text), appointment});
  }
  return statuses;
}

// A step taken here that the server, already at or past the row's status, shows it never took:
// its record names that step's time as null (it was taken elsewhere, or passed by a later step).
// It cannot be sent now without moving the appointment back, so staff are told instead of the row
// being marked as sent.
std::optional<std::string> unrecordedStep(const Listed& there, const Appointment& local) {
  const std::pair<const char*, const std::optional<DateTime>*> times[] = {
      {"checked_in_at", &local.checkedInAt},
      {"started_at", &local.startedAt},
      {"completed_at", &local.completedAt},
  };
  const char* labels[] = {"check-in", "start", "completion"};
  for (std::size_t i = 0; i < std::size(times); ++i) {
    if (!*times[i].second) continue;
    const auto field = there.record.find(times[i].first);
    if (field == there.record.end() || !field->is_null()) continue;
    return fmt::format(
        "The server lists this appointment as {} without the {} taken here; that step was not "
        "recorded there",
        there.status, labels[i]);
  }
  return std::nullopt;
}

// A step goes without a body. Besides the appointment and the step, what names its request is
// when the step was taken here, so a step taken again some other day (the server's day restored
// from a backup, say) is not answered with a verdict kept for the first.
JsonBody keyMaterial(const Appointment& appointment, AppointmentAction step) {
  std::optional<DateTime> takenAt;
  switch (step) {
    case AppointmentAction::checkIn:
      takenAt = appointment.checkedInAt;
      break;
    case AppointmentAction::start:
      takenAt = appointment.startedAt;
      break;
    case AppointmentAction::complete:
      takenAt = appointment.completedAt;
      break;
    case AppointmentAction::cancel:
      break;
  }
  JsonBody material = JsonBody::object();
  material["taken_at"] = takenAt ? JsonBody(takenAt->toIso8601String()) : JsonBody();
  return material;
}

}  // namespace

Task<int> SyncService::pushAppointmentSteps() {
  const auto thisRun = runCancel();
  const auto due = co_await db().serviceDeskDao().getPendingAppointmentSteps();
  if (due.empty()) co_return 0;
  VerticalApiService vertical(api());
  std::optional<VerticalApiService::JsonList> listed;
  try {
    auto reading = vertical.readAppointments();
    listed = co_await std::move(reading);
  } catch (...) {
    logf("SYNC", "The appointments list could not be read: {}",
         errorText(std::current_exception()));
  }
  // Without the server's word on where each appointment stands, nothing is sent.
  if (!listed) co_return 0;
  const std::map<std::string, Listed> onServer = statusesById(*listed);

  int accepted = 0;
  for (const Appointment& appointment : due) {
    if (runEnded(thisRun)) break;
    std::optional<std::string> failure;
    try {
      const auto there = onServer.find(appointment.id);
      if (there == onServer.end()) {
        failure =
            "The server does not list this appointment; the steps taken offline were not "
            "sent";
      } else if (const auto steps =
                     appointmentStepsBetween(there->second.status, appointment.status);
                 !steps) {
        failure =
            fmt::format("The server lists this appointment as {}; it cannot become {} from there",
                        there->second.status, appointment.status);
      } else if (steps->empty() && unrecordedStep(there->second, appointment)) {
        failure = unrecordedStep(there->second, appointment);
      } else {
        bool allTaken = true;
        for (const AppointmentAction step : *steps) {
          const std::string after = appointmentStatusAfter(step);
          std::string key = pushKey(appointment.id + "." + appointmentActionPath(step),
                                    keyMaterial(appointment, step), appointment.lastAttemptAt);
          auto sending = vertical.appointmentStep(appointment.id, step, std::move(key));
          const ApiResponse response = co_await std::move(sending);
          const std::string what =
              fmt::format("{} of appointment {}", appointmentActionLabel(step), appointment.id);
          if (settles(response, what, {appointment.id, true, after})) continue;
          allTaken = false;
          if (isRejected(response)) failure = rejectionText(response, appointmentActionLabel(step));
          break;
        }
        if (allTaken) {
          // With no step left to send, the server is where it already was, perhaps past the
          // steps kept here (taken on another till): the row says so, for staff who kept them.
          std::optional<std::string> serverAt;
          if (steps->empty()) serverAt = there->second.status;
          auto marking = db().serviceDeskDao().markAppointmentStepsSent(appointment, serverAt);
          co_await std::move(marking);
          ++accepted;
        }
      }
    } catch (...) {
      failure = errorText(std::current_exception());
    }
    if (failure) co_await recordFailedAttempt("appointments", appointment.id, *failure);
  }
  co_return accepted;
}

}  // namespace morvane

#include "app/providers/service_desk/appointment_actions.h"

#include <cstdint>
#include <exception>
#include <utility>

#include "app/core/error_text.h"
#include "app/core/log.h"
#include "app/database/app_database.h"
#include "app/database/daos/service_desk_dao.h"
#include "app/providers/hospitality/vertical_api_provider.h"
#include "app/providers/service_desk/service_desk_data.h"
#include "app/services/api/answer_names.h"
#include "app/services/api/api_response.h"
#include "app/services/hospitality/vertical_api_service.h"
#include "app/services/sync/push_key.h"
#include "app/utils/text.h"
#include "database/tables/appointments.h"

namespace morvane {

namespace {

Task<std::int64_t> changeLocally(std::shared_ptr<AppDatabase> db, AppointmentAction action,
                                 std::string id) {
  ServiceDeskDao& dao = db->serviceDeskDao();
  switch (action) {
    case AppointmentAction::checkIn:
      return dao.checkIn(std::move(id));
    case AppointmentAction::start:
      return dao.startService(std::move(id));
    case AppointmentAction::complete:
      return dao.completeService(std::move(id));
    case AppointmentAction::cancel:
      break;
  }
  return dao.updateAppointmentStatus(std::move(id), "cancelled");
}

// Where the server now stands with the appointment, kept so the steps still waiting here are
// counted from there. A failed write costs only that count.
Task<void> noteServerStatus(std::shared_ptr<AppDatabase> db, std::string id, std::string status) {
  try {
    auto noting = db->serviceDeskDao().noteServerStatus(std::move(id), std::move(status));
    co_await std::move(noting);
  } catch (...) {
    logf("DESK", "where the server stands was not kept: {}", errorText(std::current_exception()));
  }
}

// Steps the sync gave up on that the server, now at `onServer`, has gone past: nothing is left to
// send, so the row takes the server's status and the failure no longer stands. Returns the words
// that tell staff so, empty when nothing was cleared. A failed write costs only the clearing; the
// step taken stands.
Task<std::string> clearMootSteps(std::shared_ptr<AppDatabase> db, std::string id,
                                 std::string onServer) {
  try {
    auto reading = db->serviceDeskDao().getAppointment(id);
    const std::optional<Appointment> row = co_await std::move(reading);
    if (!row || row->syncStatus != "failed") co_return std::string();
    const auto left = appointmentStepsBetween(onServer, row->status);
    if (!left || !left->empty()) co_return std::string();
    auto clearing = db->serviceDeskDao().clearGivenUpSteps(id, row->status, onServer);
    const std::int64_t cleared = co_await std::move(clearing);
    if (cleared == 0) co_return std::string();
    co_return ". The step kept here that could not be synced (" +
        lowerCased(appointmentStatusLook(row->status).label) +
        ") is no longer needed and was cleared.";
  } catch (...) {
    logf("DESK", "a given-up step was not cleared: {}", errorText(std::current_exception()));
  }
  co_return std::string();
}

// What the server's list says of the appointment now: whether a list came back at all, and the
// status it gives the appointment (none when it does not hold it).
struct ServerReading {
  bool reached = false;
  std::optional<std::string> status;
};

Task<ServerReading> readOnServer(std::shared_ptr<VerticalApiService> api, std::string id) {
  ServerReading reading;
  try {
    auto listing = api->readAppointments();
    const std::optional<VerticalApiService::JsonList> appointments = co_await std::move(listing);
    if (!appointments) co_return reading;
    reading.reached = true;
    for (const nlohmann::json& appointment : *appointments) {
      if (!appointment.is_object() || appointmentIdText(appointment) != id) continue;
      reading.status = appointmentStatus(appointment);
      break;
    }
  } catch (const std::exception&) {
  }
  co_return reading;
}

// The server's own text ends as a sentence, for more to follow it.
std::string refusalSentence(std::string reason) {
  if (!reason.empty() && reason.find_last_of(".!?") != reason.size() - 1) reason += '.';
  return reason;
}

// "in progress": a status in staff's words.
std::string statusWords(const std::string& status) {
  return lowerCased(appointmentStatusLook(status).label);
}

}  // namespace

Task<AppointmentActionOutcome> performAppointmentAction(std::shared_ptr<VerticalApiService> server,
                                                        std::shared_ptr<AppDatabase> db,
                                                        AppointmentAction action,
                                                        std::string appointmentId,
                                                        Clock::Duration wait,
                                                        std::shared_ptr<SendOnce> sends) {
  // Staff see each step's outcome and press again themselves: no resend behind their back.
  const auto api = std::make_shared<VerticalApiService>(server->within(wait).withoutResends());
  const std::string label = appointmentActionLabel(action);
  const std::string status = appointmentStatusAfter(action);
  std::optional<SendOnce::Ticket> ticket =
      sends ? sends->begin(pushKey(appointmentId + "." + status, JsonBody::object(), std::nullopt))
            : std::nullopt;
  if (sends && !ticket) {
    co_return AppointmentActionOutcome{ActionTone::warning,
                                       label + " is already being sent: its answer will show here.",
                                       std::nullopt};
  }
  // Steps taken here while the server could not be reached go first, and in their order: sent
  // now, this step would pass them, and the server would never record them (a start without
  // its check-in). It waits on the row behind them for the sync. The row, not the card staff
  // pressed, says where the appointment stands: a card drawn from the server's list before the
  // waiting steps reach it offers an earlier step, which would write over them.
  auto checking = db->serviceDeskDao().unsentStepsOf(appointmentId);
  const std::optional<Appointment> waiting = co_await std::move(checking);
  if (waiting) {
    const auto steps = appointmentStepsBetween(waiting->status, status);
    if (!steps || steps->empty()) {
      const std::string here = lowerCased(appointmentStatusLook(waiting->status).label);
      co_return AppointmentActionOutcome{
          ActionTone::warning,
          label + (steps ? " not needed" : " refused") + ": the appointment is " + here +
              " on this terminal, waiting to sync. Nothing was changed.",
          waiting->status};
    }
    // The server is read first: moved on elsewhere past this step, nothing is kept here; and
    // whether it answered decides what staff are told of the step that waits.
    auto asking = readOnServer(api, appointmentId);
    const ServerReading there = co_await std::move(asking);
    if (there.status) {
      auto noting = noteServerStatus(db, appointmentId, *there.status);
      co_await std::move(noting);
      const auto left = appointmentStepsBetween(*there.status, status);
      if (!left || left->empty()) {
        co_return AppointmentActionOutcome{
            ActionTone::warning,
            label + " not needed: the server lists the appointment as " +
                statusWords(*there.status) +
                ". The step kept on this terminal still waits to sync. Nothing was changed.",
            *there.status};
      }
    }
    std::exception_ptr failure;
    try {
      auto local = changeLocally(db, action, appointmentId);
      co_await std::move(local);
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      co_return AppointmentActionOutcome{ActionTone::error,
                                         label + " failed: " + errorText(failure), std::nullopt};
    }
    if (there.reached) {
      // The steps kept before it are moot when the server is already past them (taken
      // elsewhere): the sync sends this one from where the server is.
      const auto before =
          there.status ? appointmentStepsBetween(*there.status, waiting->status) : std::nullopt;
      if (before && before->empty()) {
        co_return AppointmentActionOutcome{
            ActionTone::warning,
            label + " kept on this terminal: the server lists the appointment as " +
                statusWords(*there.status) + ", and the next sync sends the step from there.",
            status};
      }
      co_return AppointmentActionOutcome{
          ActionTone::warning,
          label +
              " kept on this terminal: it follows the step still waiting to sync, and both "
              "go to the server at the next sync.",
          status};
    }
    co_return AppointmentActionOutcome{ActionTone::warning, label + " saved offline — will sync",
                                       status};
  }
  ApiResponse answer;
  try {
    auto asked = api->appointmentStep(appointmentId, action,
                                      ticket ? std::optional(ticket->key()) : std::nullopt);
    answer = co_await std::move(asked);
  } catch (const std::exception&) {
    answer = ApiResponse{};  // no usable answer: as if none came
  }
  const bool confirmed = answerConfirms(answer, recordWithStatus(appointmentId, status));
  if (ticket) ticket->settle(answer, false);
  if (confirmed) {
    auto noting = noteServerStatus(db, appointmentId, status);
    co_await std::move(noting);
    auto clearing = clearMootSteps(db, appointmentId, status);
    const std::string cleared = co_await std::move(clearing);
    co_return AppointmentActionOutcome{ActionTone::success, label + " successful" + cleared,
                                       status};
  }
  if (answer.isSuccess()) {
    co_return AppointmentActionOutcome{ActionTone::warning,
                                       label +
                                           " not confirmed: the answer did not name this "
                                           "appointment as " +
                                           lowerCased(appointmentStatusLook(status).label) +
                                           ". Nothing was changed on this terminal.",
                                       std::nullopt};
  }
  if (answer.statusCode) {
    const std::string reason = answer.errorMessage().value_or(
        label + " refused by the server (" + std::to_string(*answer.statusCode) + ")");
    // A refusal is often for the appointment's state, moved on elsewhere: the server is read
    // again, so the panel and the card show where it stands rather than offer the step again.
    auto asking = readOnServer(api, appointmentId);
    const ServerReading there = co_await std::move(asking);
    if (!there.status) {
      co_return AppointmentActionOutcome{ActionTone::error, reason, std::nullopt};
    }
    auto noting = noteServerStatus(db, appointmentId, *there.status);
    co_await std::move(noting);
    co_return AppointmentActionOutcome{ActionTone::error,
                                       refusalSentence(reason) +
                                           " The server lists the appointment as " +
                                           statusWords(*there.status) + ".",
                                       *there.status};
  }
  std::string localNote;
  std::string unheld = "the server was not reached";
  if (answer.requestSent) {
    // The step went out and its answer was lost: the server's list says whether it was done,
    // before anything is written here or offered again.
    auto reading = readOnServer(api, appointmentId);
    const ServerReading there = co_await std::move(reading);
    const std::optional<std::string>& onServer = there.status;
    if (onServer) {
      auto noting = noteServerStatus(db, appointmentId, *onServer);
      co_await std::move(noting);
    }
    if (onServer == status) {
      auto clearing = clearMootSteps(db, appointmentId, status);
      const std::string cleared = co_await std::move(clearing);
      co_return AppointmentActionOutcome{ActionTone::success, label + " successful" + cleared,
                                         status};
    }
    if (onServer) {
      co_return AppointmentActionOutcome{
          ActionTone::warning,
          label + " not recorded: the server did not answer and still lists the appointment as " +
              lowerCased(appointmentStatusLook(*onServer).label) + ". Try again.",
          std::nullopt};
    }
    localNote = " (the server did not answer and may have it already)";
    unheld = "the server did not answer";
  }
  // Queued on the appointment's row: the sync sends it once the server is reached, unless the
  // server has it by then.
  std::int64_t changed = 0;
  std::exception_ptr failure;
  try {
    auto local = changeLocally(db, action, appointmentId);
    changed = co_await std::move(local);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    co_return AppointmentActionOutcome{ActionTone::error, label + " failed: " + errorText(failure),
                                       std::nullopt};
  }
  if (changed == 0) {
    // Nothing here to keep the step on: saying it was saved would lose it in silence.
    co_return AppointmentActionOutcome{ActionTone::error,
                                       label + " not saved: " + unheld +
                                           " and this terminal does not hold the appointment. "
                                           "Try again.",
                                       std::nullopt};
  }
  co_return AppointmentActionOutcome{ActionTone::warning,
                                     label + " saved offline — will sync" + localNote, status};
}

Task<AppointmentActionOutcome> performAppointmentAction(ProviderContainer& container,
                                                        AppointmentAction action,
                                                        std::string appointmentId) {
  return performAppointmentAction(
      container.read(verticalApiProvider), container.read(databaseProvider), action,
      std::move(appointmentId), kAppointmentStepWait, container.read(appointmentStepSendsProvider));
}

const Provider<SendOnce> appointmentStepSendsProvider("appointmentStepSendsProvider", [](Ref&) {
  return std::make_shared<SendOnce>();
});

std::optional<AppointmentActionOutcome> keptStepOutcome(const Appointment& row,
                                                        const std::string& keptStatus) {
  if (row.syncStatus == "pending") return std::nullopt;
  if (row.syncStatus == "synced") {
    const std::string there = row.serverStatus.value_or(row.status);
    if (there == keptStatus) {
      return AppointmentActionOutcome{
          ActionTone::success,
          "Synced: the server lists the appointment as " + statusWords(there) + ".", there};
    }
    return AppointmentActionOutcome{ActionTone::warning,
                                    "Not needed: the server already lists the appointment as " +
                                        statusWords(there) +
                                        ", so the step kept on this terminal was not sent.",
                                    there};
  }
  return AppointmentActionOutcome{
      ActionTone::error,
      "Not taken by the server: " +
          refusalSentence(row.lastSyncError.value_or("the sync gave the step up")) +
          " Check the appointment on the schedule.",
      std::nullopt};
}

Task<bool> stepWaitsToSync(ProviderContainer& container, std::string appointmentId,
                           std::string status) {
  std::shared_ptr<AppDatabase> db = container.read(databaseProvider);
  auto reading = db->serviceDeskDao().unsentStepsOf(std::move(appointmentId));
  const std::optional<Appointment> waiting = co_await std::move(reading);
  co_return waiting && waiting->status == status;
}

std::shared_ptr<AsyncNotifier<std::optional<Appointment>>> watchStoredAppointment(
    ProviderContainer& container, std::string appointmentId) {
  return container.read(databaseProvider)
      ->serviceDeskDao()
      .watchAppointment(std::move(appointmentId));
}

}  // namespace morvane

#include "app/providers/service_desk/appointment_actions.h"

#include <cstdint>
#include <exception>
#include <utility>

#include "app/core/error_text.h"
#include "app/database/app_database.h"
#include "app/database/daos/service_desk_dao.h"
#include "app/providers/hospitality/vertical_api_provider.h"
#include "app/services/api/api_response.h"
#include "app/services/hospitality/vertical_api_service.h"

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

namespace {

Task<ApiResponse> askServer(std::shared_ptr<VerticalApiService> api, AppointmentAction action,
                            std::string id) {
  switch (action) {
    case AppointmentAction::checkIn:
      return api->checkInAppointment(id);
    case AppointmentAction::start:
      return api->startAppointment(id);
    case AppointmentAction::complete:
      return api->completeAppointment(id);
    case AppointmentAction::cancel:
      break;
  }
  return api->cancelAppointment(id);
}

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

}  // namespace

Task<AppointmentActionOutcome> performAppointmentAction(std::shared_ptr<VerticalApiService> api,
                                                        std::shared_ptr<AppDatabase> db,
                                                        AppointmentAction action,
                                                        std::string appointmentId) {
  const std::string label = appointmentActionLabel(action);
  const std::string status = appointmentStatusAfter(action);
  ApiResponse answer;
  try {
    auto asked = askServer(api, action, appointmentId);
    answer = co_await std::move(asked);
  } catch (const std::exception&) {
    answer = ApiResponse{};  // no usable answer: as if none came
  }
  if (answer.isSuccess()) {
    co_return AppointmentActionOutcome{ActionTone::success, label + " successful", status};
  }
  if (answer.statusCode) {
    const std::string reason = answer.errorMessage().value_or(
        label + " refused by the server (" + std::to_string(*answer.statusCode) + ")");
    co_return AppointmentActionOutcome{ActionTone::error, reason, std::nullopt};
  }
  std::exception_ptr failure;
  try {
    auto local = changeLocally(db, action, appointmentId);
    co_await std::move(local);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    co_return AppointmentActionOutcome{ActionTone::error, label + " failed: " + errorText(failure),
                                       std::nullopt};
  }
  co_return AppointmentActionOutcome{
      ActionTone::warning, label + " saved on this terminal only — the server was not reached",
      status};
}

Task<AppointmentActionOutcome> performAppointmentAction(ProviderContainer& container,
                                                        AppointmentAction action,
                                                        std::string appointmentId) {
  return performAppointmentAction(container.read(verticalApiProvider),
                                  container.read(databaseProvider), action,
                                  std::move(appointmentId));
}

}  // namespace morvane

// REST calls of the hotel, KTV, events, service-desk and gym modules, over one ApiClient.
//
// Four shapes of result: an object read (the body object, or nothing when the request failed),
// a list read (the list, or an empty list when the request failed), an action (the body object
// for a 2xx answer, or nothing) and, for charges to a room, the room actions, the appointment
// steps, walk-ins and gym actions, the whole ApiResponse. A body of an unexpected shape throws
// std::runtime_error. Ids in paths are encoded as one path segment.
#ifndef MORVANE_APP_SERVICES_HOSPITALITY_VERTICAL_API_SERVICE_H_
#define MORVANE_APP_SERVICES_HOSPITALITY_VERTICAL_API_SERVICE_H_

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/core/task.h"
#include "app/models/appointment_steps.h"
#include "app/services/api/api_client.h"

namespace morvane {

class VerticalApiService {
 public:
  using Json = nlohmann::json;
  using JsonList = std::vector<nlohmann::json>;

  explicit VerticalApiService(ApiClient client);
  // The same service whose requests each end within `total` (ApiClient::within).
  VerticalApiService within(Clock::Duration total) const;
  // The same service sending each request once (ApiClient::withoutResends).
  VerticalApiService withoutResends() const;

  // Hotel
  Task<std::optional<Json>> getFolio(const std::string& reservationId);
  // The whole answer: a room action must tell a refusal from a request that got no answer.
  Task<ApiResponse> checkOutReservation(const std::string& reservationId);
  Task<ApiResponse> updateRoom(const std::string& roomId, JsonBody fields);
  // Members in this order: "reservation_id", "outlet_type", "items", and "transaction_id" when
  // given. `idempotencyKey` (the queued charge's id) lets the client resend it safely.
  Task<ApiResponse> chargeToRoom(JsonBody items, const std::string& outletType,
                                 const std::string& reservationId,
                                 std::optional<std::string> transactionId = std::nullopt,
                                 std::optional<std::string> idempotencyKey = std::nullopt);
  // The server's id of the charge an answer took, as text; empty when it names none.
  static std::string chargeIdOf(const ApiResponse& response);
  // The charge a post or a resend went out as: the queued row's id (the answer's "client_uuid",
  // when it has one, must be it), the "transaction_id" it was sent under, its stay and its total.
  struct SentCharge {
    std::string rowId;
    std::string transactionId;
    std::string reservationId;
    double total = 0;
  };
  // Whether a 2xx answer is the server's word on this very charge: it names it (answerNames), and
  // each of "transaction_id", "reservation_id" and "amount" it carries is the charge's own. An
  // answer naming another charge, another stay or another amount settles nothing: the charge stays
  // unconfirmed, for its resend, the folio or a manager.
  static bool answerIsCharge(const ApiResponse& response, const SentCharge& sent);
  Task<JsonList> getEventBookings(const std::string& scope);

  // KTV
  Task<JsonList> getKtvRooms();
  Task<JsonList> getKtvPackages();
  Task<std::optional<Json>> startKtvSession(const std::string& roomId, JsonBody body);
  Task<std::optional<Json>> extendKtvSession(const std::string& roomId, JsonBody body);
  // The whole answer: an end is taken only from one that names the room.
  Task<ApiResponse> endKtvSession(const std::string& roomId);

  // Service desk
  Task<JsonList> getAppointments();
  // The same list, or nothing when no list came back (a failed request), so that an empty day and
  // an unread one are told apart.
  Task<std::optional<JsonList>> readAppointments();
  // The whole answer: a refusal (its status and text) and no answer at all must be told apart.
  Task<ApiResponse> checkInAppointment(const std::string& appointmentId);
  Task<ApiResponse> startAppointment(const std::string& appointmentId);
  Task<ApiResponse> completeAppointment(const std::string& appointmentId);
  Task<ApiResponse> cancelAppointment(const std::string& appointmentId);
  // Any of the four, by its step. `idempotencyKey` goes with a step the sync sends for one taken
  // while the server could not be reached, so that a step whose answer was lost is done once.
  Task<ApiResponse> appointmentStep(const std::string& appointmentId, AppointmentAction action,
                                    std::optional<std::string> idempotencyKey = std::nullopt);
  // The whole answer, so that a refusal, no answer and a queued walk-in are told apart. A plain
  // POST: the client never sends it twice by itself.
  Task<ApiResponse> createWalkIn(JsonBody body);
  Task<JsonList> getStaffUsers();
  Task<JsonList> getServices();
  // "q" is sent only when `q` holds a non-empty text.
  Task<JsonList> searchEntities(const std::string& entityType,
                                std::optional<std::string> q = std::nullopt);
  Task<JsonList> searchMembers(std::optional<std::string> q = std::nullopt);
  Task<std::optional<Json>> getEntitySummary(const std::string& entityId);
  Task<JsonList> getEntityTimeline(const std::string& entityId);

  // Gym
  Task<JsonList> getMembershipTiers();
  Task<std::optional<Json>> getGymTodaySummary();
  Task<JsonList> getClassSchedules();
  // The whole answer: a check-in, enrolment, registration, renewal or freeze the server refused
  // or never answered must not pass for one it took.
  Task<ApiResponse> gymCheckIn(JsonBody body);
  Task<ApiResponse> enrollClass(JsonBody body);
  Task<ApiResponse> registerMember(JsonBody body);
  Task<ApiResponse> renewMembership(JsonBody body);
  Task<ApiResponse> freezeMembership(JsonBody body);

  // A list answer: the objects of a JSON list, or of an object's "data" list (none or null:
  // empty), each other element left out with a log line; nothing (a failed request): empty.
  // Anything else throws std::runtime_error.
  static JsonList listFrom(const std::optional<Json>& body, const std::string& path);

 private:
  Task<JsonList> list(std::string path, QueryParams query = {});
  Task<std::optional<Json>> action(std::string path, std::optional<JsonBody> body = std::nullopt);

  ApiClient client_;
};

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_HOSPITALITY_VERTICAL_API_SERVICE_H_

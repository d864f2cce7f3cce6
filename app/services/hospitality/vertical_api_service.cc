/*
 * Builds the path, query and body of each request, hands it to the one ApiClient and gives the
 * answer the shape its caller needs. List reads go through listFrom, which tells a missing body
 * from one of the wrong shape; object reads and actions pass on the client's result. After
 * chargeToRoom, answerIsCharge tells whether the answer speaks of the charge that was sent, and
 * chargeIdOf takes the server's id from it. The client is the only state, and within and
 * withoutResends leave it unchanged by returning a new service.
 */
#include "app/services/hospitality/vertical_api_service.h"

#include <cmath>
#include <stdexcept>
#include <utility>

#include "app/services/api/answer_names.h"
#include "app/utils/input_bounds.h"
#include "app/utils/number_text.h"
#include "app/utils/record_list.h"

namespace morvane {

namespace {

// Only the id is encoded; prefix and suffix go in as they are and bring their own slashes. An id
// "a/b" under "/rooms/" becomes "/rooms/a%2Fb", so it cannot lead to another path.
std::string withId(std::string_view prefix, const std::string& id, std::string_view suffix = "") {
  std::string path(prefix);
  path += encodePathSegment(id);
  path += suffix;
  return path;
}

// Without a transaction id the member is left out altogether, not sent as null.
JsonBody chargeBody(JsonBody items, const std::string& outletType, const std::string& reservationId,
                    const std::optional<std::string>& transactionId) {
  JsonBody body = JsonBody::object();
  body["reservation_id"] = reservationId;
  body["outlet_type"] = outletType;
  body["items"] = std::move(items);
  if (transactionId) body["transaction_id"] = *transactionId;
  return body;
}

}  // namespace

VerticalApiService::VerticalApiService(ApiClient client) : client_(std::move(client)) {}

// Time limits belong to the copy: a caller can bound one request without shortening those of the
// service it started from.
VerticalApiService VerticalApiService::within(Clock::Duration total) const {
  return VerticalApiService(client_.within(total));
}

VerticalApiService VerticalApiService::withoutResends() const {
  return VerticalApiService(client_.withoutResends());
}

// A missing body is an empty list, but a body that is itself JSON null, a number or a text throws.
// [{"id":1}, 7] gives one record, and {"data":{}} throws because "data" is there but is no list.
VerticalApiService::JsonList VerticalApiService::listFrom(const std::optional<Json>& body,
                                                          const std::string& path) {
  if (!body) return {};
  // Every list here is of records: an element that is not an object costs only itself.
  const std::string what = "record of GET " + path;
  if (body->is_array()) return keepObjectRecords(*body, "API", what);
  if (body->is_object()) {
    auto it = body->find("data");
    // An object without "data" counts as an empty list, so {"total":0} gives no records and no
    // error.
    if (it == body->end() || it->is_null()) return {};
    if (it->is_array()) return keepObjectRecords(*it, "API", what);
    throw std::runtime_error("GET " + path + ": \"data\" is not a list but " + it->type_name());
  }
  throw std::runtime_error("GET " + path + ": expected a list, got " + body->type_name());
}

// A coroutine member keeps only a pointer to its service, so the service has to stay alive while
// the task runs.
Task<VerticalApiService::JsonList> VerticalApiService::list(std::string path, QueryParams query) {
  // `path` is not moved here, since listFrom still needs it for its log and error texts.
  const std::optional<Json> body = co_await client_.getRaw(path, std::move(query));
  co_return listFrom(body, path);
}

// Nothing comes back for a refusal and for a lost answer alike. A caller that must tell them apart
// needs a method returning ApiResponse.
Task<std::optional<VerticalApiService::Json>> VerticalApiService::action(
    std::string path, std::optional<JsonBody> body) {
  return client_.post(path, std::move(body));
}

// ---- hotel ----

Task<std::optional<VerticalApiService::Json>> VerticalApiService::getFolio(
    const std::string& reservationId) {
  return client_.get(withId("/hotel_reservations/", reservationId, "/folio"));
}

Task<ApiResponse> VerticalApiService::checkOutReservation(const std::string& reservationId) {
  return client_.postResult(withId("/hotel_reservations/", reservationId, "/check_out"));
}

Task<ApiResponse> VerticalApiService::updateRoom(const std::string& roomId, JsonBody fields) {
  return client_.patchResult(withId("/rooms/", roomId), std::move(fields));
}

// The transaction id travels in the body and the idempotency key beside it. They are separate
// arguments, so a charge can be sent with either, both or neither.
Task<ApiResponse> VerticalApiService::chargeToRoom(JsonBody items, const std::string& outletType,
                                                   const std::string& reservationId,
                                                   std::optional<std::string> transactionId,
                                                   std::optional<std::string> idempotencyKey) {
  return client_.postResult("/accounts/charge_to_room",
                            chargeBody(std::move(items), outletType, reservationId, transactionId),
                            std::move(idempotencyKey));
}

// A text id is taken without its JSON quotes, which dump would keep; a number is dumped, so 42 and
// "42" both give 42. A body that is no object, or a missing or null id, gives the empty text.
std::string VerticalApiService::chargeIdOf(const ApiResponse& response) {
  if (!response.data.is_object()) return {};
  const auto id = response.data.find("id");
  if (id == response.data.end() || id->is_null()) return {};
  return id->is_string() ? id->get<std::string>() : id->dump();
}

// The checks run from identity to amount, and the first mismatch ends them. The answer must name
// the row; the other members count only when they are present.
bool VerticalApiService::answerIsCharge(const ApiResponse& response, const SentCharge& sent) {
  if (!answerNames(response, {sent.rowId})) return false;
  const Json& body = response.data;
  // A missing or null member passes, as it contradicts nothing; only a different value fails.
  const auto named = [&body](const char* key, const std::string& own) {
    const auto it = body.find(key);
    if (it == body.end() || it->is_null()) return true;
    return boundedIdOf(*it) == own;
  };
  if (!named("transaction_id", sent.transactionId)) return false;
  if (!named("reservation_id", sent.reservationId)) return false;
  const auto amount = body.find("amount");
  if (amount == body.end() || amount->is_null()) return true;
  // The amount may come as a number or as text. Text that does not parse, or a value of another
  // type such as true, leaves this empty, and the answer is then not taken as the charge's.
  std::optional<double> charged;
  if (amount->is_number()) charged = amount->get<double>();
  if (amount->is_string()) charged = parseNumberText(amount->get<std::string>());
  // Half a cent of tolerance absorbs floating-point rounding but not a real difference: for a
  // total of 45.90, "45.9" passes and 45.91 fails.
  return charged && std::isfinite(*charged) && std::abs(*charged - sent.total) < 0.005;
}

Task<VerticalApiService::JsonList> VerticalApiService::getEventBookings(const std::string& scope) {
  return list("/event_bookings", {{"scope", scope}});
}

// ---- KTV ----

Task<VerticalApiService::JsonList> VerticalApiService::getKtvRooms() { return list("/ktv_rooms"); }

Task<VerticalApiService::JsonList> VerticalApiService::getKtvPackages() {
  return list("/ktv_packages");
}

// The JSON body is the caller's and is not checked here; only the room id is put into the path.
Task<std::optional<VerticalApiService::Json>> VerticalApiService::startKtvSession(
    const std::string& roomId, JsonBody body) {
  return action(withId("/ktv_rooms/", roomId, "/start_session"), std::move(body));
}

Task<std::optional<VerticalApiService::Json>> VerticalApiService::extendKtvSession(
    const std::string& roomId, JsonBody body) {
  return action(withId("/ktv_rooms/", roomId, "/extend"), std::move(body));
}

Task<ApiResponse> VerticalApiService::endKtvSession(const std::string& roomId) {
  return client_.postResult(withId("/ktv_rooms/", roomId, "/end_session"));
}

// ---- service desk ----

Task<VerticalApiService::JsonList> VerticalApiService::getAppointments() {
  return list("/appointments", {});
}

// Calls the client itself instead of list, which would turn a failed request into an empty list.
Task<std::optional<VerticalApiService::JsonList>> VerticalApiService::readAppointments() {
  auto reading = client_.getRaw("/appointments");
  const std::optional<Json> body = co_await std::move(reading);
  // Must come before listFrom, where a missing body becomes an empty list. A body such as
  // {"data":null} did arrive, so it still counts as an empty day.
  if (!body) co_return std::nullopt;
  co_return listFrom(body, "/appointments");
}

// This and the three steps below pass no idempotency key; a caller that needs one calls
// appointmentStep directly.
Task<ApiResponse> VerticalApiService::checkInAppointment(const std::string& appointmentId) {
  return appointmentStep(appointmentId, AppointmentAction::checkIn);
}

Task<ApiResponse> VerticalApiService::startAppointment(const std::string& appointmentId) {
  return appointmentStep(appointmentId, AppointmentAction::start);
}

Task<ApiResponse> VerticalApiService::completeAppointment(const std::string& appointmentId) {
  return appointmentStep(appointmentId, AppointmentAction::complete);
}

Task<ApiResponse> VerticalApiService::cancelAppointment(const std::string& appointmentId) {
  return appointmentStep(appointmentId, AppointmentAction::cancel);
}

// The step's name is part of the path and the request has no body, so the appointment id and the
// action say all there is to say.
Task<ApiResponse> VerticalApiService::appointmentStep(const std::string& appointmentId,
                                                      AppointmentAction action,
                                                      std::optional<std::string> idempotencyKey) {
  const std::string suffix = std::string("/") + appointmentActionPath(action);
  return client_.postResult(withId("/appointments/", appointmentId, suffix), std::nullopt,
                            std::move(idempotencyKey));
}

Task<ApiResponse> VerticalApiService::createWalkIn(JsonBody body) {
  return client_.postResult("/walk_in_queue", std::move(body));
}

// The filter is the server's work: listFrom checks only that each record is an object, not its
// role. The same holds for the services and entities below.
Task<VerticalApiService::JsonList> VerticalApiService::getStaffUsers() {
  return list("/users", {{"role", "staff"}});
}

Task<VerticalApiService::JsonList> VerticalApiService::getServices() {
  return list("/products", {{"vertical", "service"}});
}

Task<VerticalApiService::JsonList> VerticalApiService::searchEntities(
    const std::string& entityType, std::optional<std::string> q) {
  QueryParams query{{"entity_type", entityType}};
  // No text and an empty text send the same request, with "entity_type" alone; a single space is
  // not empty and is sent.
  if (q && !q->empty()) query["q"] = *q;
  return list("/entities", std::move(query));
}

Task<VerticalApiService::JsonList> VerticalApiService::searchMembers(std::optional<std::string> q) {
  return searchEntities("member", std::move(q));
}

Task<std::optional<VerticalApiService::Json>> VerticalApiService::getEntitySummary(
    const std::string& entityId) {
  return client_.get(withId("/entities/", entityId, "/summary"));
}

Task<VerticalApiService::JsonList> VerticalApiService::getEntityTimeline(
    const std::string& entityId) {
  return list(withId("/entities/", entityId, "/timeline"));
}

// ---- gym ----

Task<VerticalApiService::JsonList> VerticalApiService::getMembershipTiers() {
  return list("/membership_tiers");
}

Task<std::optional<VerticalApiService::Json>> VerticalApiService::getGymTodaySummary() {
  return client_.get("/gym_reception/today_summary");
}

Task<VerticalApiService::JsonList> VerticalApiService::getClassSchedules() {
  return list("/class_schedules");
}

// Like the four gym actions below, it sends the caller's body unchecked and passes no idempotency
// key, so the caller decides from the ApiResponse whether to post again.
Task<ApiResponse> VerticalApiService::gymCheckIn(JsonBody body) {
  return client_.postResult("/gym_check_ins", std::move(body));
}

Task<ApiResponse> VerticalApiService::enrollClass(JsonBody body) {
  return client_.postResult("/gym_reception/enroll_class", std::move(body));
}

Task<ApiResponse> VerticalApiService::registerMember(JsonBody body) {
  return client_.postResult("/gym_reception/register_member", std::move(body));
}

Task<ApiResponse> VerticalApiService::renewMembership(JsonBody body) {
  return client_.postResult("/gym_reception/renew_membership", std::move(body));
}

Task<ApiResponse> VerticalApiService::freezeMembership(JsonBody body) {
  return client_.postResult("/gym_reception/freeze_membership", std::move(body));
}

}  // namespace morvane

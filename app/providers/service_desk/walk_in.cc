/*
 * Builds a walk-in request from the desk's picks, sends it and works out whether the server queued
 * it. Around each send the server's list is the evidence: the ids listed before form a baseline,
 * and after an unusable answer a new id with matching customer and staff counts as the walk-in.
 * The ledger carries an unresolved body and its baseline over to the next call, where an equal
 * body marks a retry that searches before sending. Callers must therefore pass the same ledger
 * each time.
 */
#include "app/providers/service_desk/walk_in.h"

#include <exception>
#include <utility>

#include "app/core/error_text.h"
#include "app/core/log.h"
#include "app/providers/hospitality/vertical_api_provider.h"
#include "app/services/api/answer_names.h"
#include "app/services/api/api_response.h"
#include "app/services/hospitality/vertical_api_service.h"
#include "app/utils/input_bounds.h"
#include "app/utils/json_fields.h"

namespace morvane {

using nlohmann::json;

namespace {

// Gives null both for an absent key and for a map that is no object, so lookups can be nested
// without checks in between.
json valueOrNull(const json& map, const char* key) {
  if (!map.is_object()) return json();
  const auto it = map.find(key);
  return it == map.end() ? json() : *it;
}

// An id as text: a non-empty text, or a number written out; nothing for null or anything else.
std::optional<std::string> idOf(const json& value) {
  if (value.is_string() && !value.get_ref<const std::string&>().empty()) {
    return value.get<std::string>();
  }
  // Writing numbers out lets 42 and "42" compare as the same id, whichever form a list or a pick
  // uses.
  if (value.is_number()) return value.dump();
  return std::nullopt;
}

// The appointment an accepting answer holds: the object itself, or the one under "data".
std::optional<json> answeredAppointment(const json& answer) {
  const json data = valueOrNull(answer, "data");
  // {"data": {"id": 7}} yields the inner object; when "data" has no id, the answer itself is
  // returned.
  if (data.is_object() && !valueOrNull(data, "id").is_null()) return data;
  if (answer.is_object()) return answer;
  return std::nullopt;
}

// A walk-in is queued "waiting"; an answer that names another status did not queue it.
bool walkInStatusFits(const json& answer) {
  const json status = valueOrNull(answer, "status");
  return status.is_null() || status == "waiting";
}

}  // namespace

double walkInTotal(const JsonMaps& services) {
  double total = 0;
  // Filtered first, so a price that is no valid amount adds nothing: prices 20, -5 and none total
  // 20.
  for (const json& service : offerableServices(services)) {
    total += mapNumber(service, "price").value_or(0);
  }
  return total;
}

JsonMaps offerableServices(JsonMaps services) {
  JsonMaps offered;
  for (json& service : services) {
    const json* price = jsonMember(service, "price");
    const std::optional<double> amount = mapNumber(service, "price");
    // An absent price passes; a price that is present must be a number within bounds.
    if (price != nullptr && (!amount || !isBoundedAmount(*amount))) {
      logf("DESK", "service {} left out: its price {} is not an amount of 0 or more below {}",
           mapText(service, "id").value_or("(no id)"), price->dump().substr(0, 40),
           boundsNumberText(kAmountCeiling));
      continue;
    }
    // Moved last, because the price pointer and the log line above still read from this service.
    offered.push_back(std::move(service));
  }
  return offered;
}

// The body is also what sendWalkIn compares to recognise a retry, so equal picks must build equal
// bodies; the order of the services counts.
json walkInBody(const JsonMaps& services, const json& staff, const std::optional<json>& customer) {
  json list = json::array();
  for (const json& service : services) {
    list.push_back({{"id", valueOrNull(service, "id")}, {"name", valueOrNull(service, "name")}});
  }
  json body = {{"services", std::move(list)}, {"staff_id", valueOrNull(staff, "id")}};
  if (customer) body["entity_id"] = valueOrNull(*customer, "id");
  return body;
}

void WalkInLedger::lost(json body, std::optional<std::set<std::string>> listedBefore) {
  unsettled_ = Unsettled{std::move(body), std::move(listedBefore)};
}

// With `before` holding "7" and a body for customer 3, a listed 7 is passed over and a listed 8
// whose "entity" has id 3 is returned, unless it names other staff.
std::optional<json> newWalkInAmong(const std::vector<json>& listed,
                                   const std::set<std::string>& before, const json& body) {
  const std::optional<std::string> customer = body.contains("entity_id")
                                                  ? idOf(body["entity_id"])
                                                  : std::optional<std::string>();
  const std::optional<std::string> staff = idOf(valueOrNull(body, "staff_id"));
  for (const json& appointment : listed) {
    if (!appointment.is_object()) continue;
    const std::optional<std::string> id = idOf(valueOrNull(appointment, "id"));
    if (!id || before.count(*id) != 0) continue;
    std::optional<std::string> itsCustomer = idOf(valueOrNull(appointment, "entity_id"));
    if (!itsCustomer) itsCustomer = idOf(valueOrNull(valueOrNull(appointment, "entity"), "id"));
    // Two missing customers compare equal, so an anonymous walk-in matches only an appointment
    // without a customer id.
    if (itsCustomer != customer) continue;
    const std::optional<std::string> itsStaff = idOf(valueOrNull(appointment, "staff_id"));
    if (itsStaff && itsStaff != staff) continue;
    return appointment;
  }
  return std::nullopt;
}

namespace {

std::set<std::string> idsOf(const std::vector<json>& listed) {
  std::set<std::string> ids;
  for (const json& appointment : listed) {
    // Entries without a usable id are left out here, and newWalkInAmong skips them too, so they
    // never pass for new.
    if (auto id = idOf(valueOrNull(appointment, "id"))) ids.insert(std::move(*id));
  }
  return ids;
}

// The server's appointments, or nothing when they cannot be read.
Task<std::optional<std::vector<json>>> listedOnServer(std::shared_ptr<VerticalApiService> api) {
  try {
    auto reading = api->readAppointments();
    std::optional<std::vector<json>> listed = co_await std::move(reading);
    co_return listed;
  } catch (const std::exception&) {
    // A failed read stays distinct from an empty list: an empty list is a valid baseline, nothing
    // means that no comparison is possible.
    co_return std::nullopt;
  }
}

}  // namespace

// The pointers and the body are taken by value, so the coroutine keeps its own copies alive across
// each co_await.
Task<WalkInOutcome> sendWalkIn(std::shared_ptr<VerticalApiService> api,
                               std::shared_ptr<WalkInLedger> ledger, json body) {
  // Held until the outcome is known, the ledger's record of a lost answer included.
  std::optional<SendOnce::Ticket> ticket = ledger->sends().begin("walk_in");
  if (!ticket) co_return WalkInOutcome{WalkInResult::alreadyOut, kWalkInAlreadyOut};
  // Decided before settle() below, which would erase the record being compared.
  const bool retry = ledger->unsettled() && ledger->unsettled()->body == body;
  if (!retry) ledger->settle();  // other picks are another walk-in
  auto reading = listedOnServer(api);
  const std::optional<std::vector<json>> listedNow = co_await std::move(reading);
  if (retry) {
    // Refers into the ledger's record, so settle() may run only after the search has used it.
    const std::optional<std::set<std::string>>& before = ledger->unsettled()->listedBefore;
    std::optional<json> found;
    if (before && listedNow) found = newWalkInAmong(*listedNow, *before, body);
    if (found) {
      ledger->settle();
      co_return WalkInOutcome{WalkInResult::created, kWalkInCreated, std::move(found)};
    }
  }
  std::optional<std::set<std::string>> listedBefore;
  // Taken before the request leaves; read later, the list could already hold this walk-in and it
  // would not count as new.
  if (listedNow) listedBefore = idsOf(*listedNow);

  ApiResponse answer;
  std::exception_ptr failure;
  try {
    auto sent = api->createWalkIn(body);
    answer = co_await std::move(sent);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    co_return WalkInOutcome{WalkInResult::unreachable,
                            "Failed to create session: " + errorText(failure)};
  }
  // Only the created appointment says so: one with the server's id and, where the answer names a
  // status, "waiting". {"ok": false} or a maintenance notice answering 200 queues nobody.
  ActionConfirmation created;
  created.namedBy.emplace_back("id", "");
  if (answerConfirms(answer, created) && walkInStatusFits(answer.data)) {
    ledger->settle();
    co_return WalkInOutcome{WalkInResult::created, kWalkInCreated, answeredAppointment(answer.data)};
  }
  // A refusal is a definite outcome, so the record goes and the next try has nothing to search
  // for. Without a message from the server, a 422 reads "Walk-in refused by the server (422)".
  if (answer.statusCode && !answer.isSuccess()) {
    ledger->settle();
    co_return WalkInOutcome{
        WalkInResult::refused,
        answer.errorMessage().value_or("Walk-in refused by the server (" +
                                       std::to_string(*answer.statusCode) + ")")};
  }
  // Nothing left the device, so there is no walk-in to look for and the list is not read again.
  if (!answer.requestSent) {
    ledger->settle();
    co_return WalkInOutcome{WalkInResult::unreachable, kWalkInUnreachable};
  }
  // Sent, and no usable answer: the server's list shows whether it was queued.
  auto rereading = listedOnServer(api);
  const std::optional<std::vector<json>> listedAfter = co_await std::move(rereading);
  std::optional<json> found;
  if (listedBefore && listedAfter) found = newWalkInAmong(*listedAfter, *listedBefore, body);
  if (found) {
    ledger->settle();
    co_return WalkInOutcome{WalkInResult::created, kWalkInCreated, std::move(found)};
  }
  // Recorded while the ticket is still held, so the next send finds the body and its baseline in
  // place.
  ledger->lost(body, listedBefore);
  // Said as it happened: an answer that confirmed nothing is not "no answer".
  const bool answered = answer.statusCode.has_value();
  // "Not shown" may be claimed only when both lists were read; if either is missing, staff are
  // told that it may have been queued.
  const bool notShown = listedBefore && listedAfter;
  co_return WalkInOutcome{WalkInResult::unconfirmed,
                          answered
                              ? (notShown ? kWalkInAnsweredNotShown : kWalkInAnsweredMayBeQueued)
                              : (notShown ? kWalkInNotShown : kWalkInMayBeQueued)};
}

const Provider<WalkInLedger> walkInLedgerProvider("walkInLedgerProvider",
                                                  [](Ref&) { return std::make_shared<WalkInLedger>(); });

}  // namespace morvane

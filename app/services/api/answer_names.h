// Whether a 2xx answer is the server's own word on the work sent: a JSON object that names the
// work. Any JSON object proved too little: a maintenance page answering {"error": "maintenance"}
// or {"ok": false} with 200 would settle the work while the server kept nothing.
#ifndef MORVANE_APP_SERVICES_API_ANSWER_NAMES_H_
#define MORVANE_APP_SERVICES_API_ANSWER_NAMES_H_

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace morvane {

struct ApiResponse;

struct AnswerNames {
  // The id this terminal sent the work under. An answer's "client_uuid", when present, must
  // equal it.
  std::string sentId;
  // Whether the server keeps the work under the sent id (an update by id), so that the answer's
  // "id" must equal it, whatever "client_uuid" the record keeps from its creation; otherwise "id"
  // is the server's own and must only be present.
  bool idIsOurs = false;
  // The "status" the call answers with, when it names one.
  std::optional<std::string> status;
};

// A 2xx JSON object (ApiResponse::hasObjectBody) with the expected "status" that names the work:
// a "client_uuid" equal to the sent id, or without a "client_uuid" an "id" as `names` says; work
// kept under the sent id is named by an "id" equal to it whatever "client_uuid" comes with it.
bool answerNames(const ApiResponse& response, const AnswerNames& names);

// What the answer to an online action (a check-out, an appointment step, a gym or delivery step)
// must say for the action to count as done: the record acted on and, where the call leads to
// one, the record's new status. Any other answer, a captive portal's page answering 200 among
// them, leaves the action unconfirmed.
struct ActionConfirmation {
  // Members that name the record, each with the value it must hold; one of them must be there.
  // An empty value takes any id: the server names a record it made by its own id.
  std::vector<std::pair<std::string, std::string>> namedBy;
  // The status the action leads to, under one of `statusKeys`; none when the call names none.
  std::optional<std::string> status;
  std::vector<std::string> statusKeys{"status"};
  // A member the record may come wrapped in ({"delivery_order": {...}}).
  std::optional<std::string> envelope;
};

// The record `id` under "id", with `status` under "status".
ActionConfirmation recordWithStatus(std::string id, std::optional<std::string> status);

// A 2xx JSON object (ApiResponse::hasObjectBody) whose record says what `expected` asks.
bool answerConfirms(const ApiResponse& response, const ActionConfirmation& expected);

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_API_ANSWER_NAMES_H_

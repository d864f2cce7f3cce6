// Whether a 2xx answer is the server's own word on the work sent: a JSON object that names the
// work. Any JSON object proved too little: a maintenance page answering {"error": "maintenance"}
// or {"ok": false} with 200 would settle the work while the server kept nothing.
#ifndef MORVANE_APP_SERVICES_API_ANSWER_NAMES_H_
#define MORVANE_APP_SERVICES_API_ANSWER_NAMES_H_

#include <optional>
#include <string>

namespace morvane {

struct ApiResponse;

struct AnswerNames {
  // The id this terminal sent the work under. An answer's "client_uuid", when present, must
  // equal it.
  std::string sentId;
  // Whether the server keeps the work under the sent id (an update by id), so that the answer's
  // "id" must equal it; otherwise "id" is the server's own and must only be present.
  bool idIsOurs = false;
  // The "status" the call answers with, when it names one.
  std::optional<std::string> status;
};

// A 2xx JSON object (ApiResponse::hasObjectBody) whose "client_uuid" equals the sent id, or
// whose "id" names the work as `names` says, with no "client_uuid" naming other work, and with
// the expected "status".
bool answerNames(const ApiResponse& response, const AnswerNames& names);

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_API_ANSWER_NAMES_H_

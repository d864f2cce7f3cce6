// The outcome of one request to the server, kept whole so callers can tell a refusal (status and
// error body) from a request that got no answer, and turn either into words for the operator.
#ifndef MORVANE_APP_SERVICES_API_API_RESPONSE_H_
#define MORVANE_APP_SERVICES_API_API_RESPONSE_H_

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/services/api/api_error_kind.h"

namespace morvane {

// Whether an answer's media type (lower case) says JSON: "application/json" or a "+json" type.
bool isJsonMediaType(const std::string& type);

struct ApiResponse {
  std::optional<int> statusCode;  // absent when no answer arrived
  nlohmann::json data;            // the decoded body (the error body of a refusal); null if none
  std::optional<std::string> message;     // the transport's description of a failure
  std::optional<ApiErrorKind> errorType;  // absent on success
  // The whole request reached the wire: with no answer, the server may still have acted on it.
  bool requestSent = false;
  // The body's text as it came: `data` sorts object members, and a reader that must keep the
  // server's order (a report's payment breakdown) decodes this instead.
  std::string rawBody;
  std::string contentType;                // the answer's media type, lower case
  std::string bodyExcerpt;                // the answer's first 100 characters, for the log

  // The one success test: an answer with a status from 200 to 299.
  bool isSuccess() const { return statusCode && *statusCode >= 200 && *statusCode <= 299; }
  // A 2xx answer whose body is a JSON object with at least one member, sent as JSON: the only kind
  // of answer that proves the server itself took work that expects an object back. A login page,
  // a stranger's web app or an empty body answering 200 is not one.
  bool hasObjectBody() const;
  // A refusal in the server's own words: a non-2xx answer sent as JSON whose body is an object
  // naming its error by a non-blank text "code", the API's error shape. A captive portal's or a
  // proxy's page, or an empty body, carries no word of the server's, whatever its status.
  bool isApiRefusal() const;
  // An API refusal (isApiRefusal) with status 404 whose code says what was asked for is not
  // there ("not_found", or a code ending in "_not_found"): the only 404 that may settle work.
  bool isApiNotFound() const;
  // "status <s>, <content type>, \"<first characters>\"", for the log line of an unusable answer.
  std::string answerSummary() const;

  // The body's "error" / "code" when the body is an object and the member is a non-blank text.
  std::optional<std::string> errorMessage() const;
  std::optional<std::string> errorCode() const;

  // The operator's text for this failure; `baseUrl` names the server in it.
  std::string describeFailure(const std::string& baseUrl) const;

 private:
  // "host" or "host:port" of a URL (the port only when named and not the scheme's default),
  // the trimmed text when it has no host, "the server" when empty.
  static std::string targetLabel(const std::string& url);
};

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_API_API_RESPONSE_H_

// How a request to the server failed.
#ifndef MORVANE_APP_SERVICES_API_API_ERROR_KIND_H_
#define MORVANE_APP_SERVICES_API_API_ERROR_KIND_H_

#include <string_view>

namespace morvane {

// Classes failed requests by cause, gives each class a fixed text name and groups the three
// timeouts, so that a caller such as describeFailure can word them alike whichever phase ran out.
enum class ApiErrorKind {
  connectionTimeout,
  sendTimeout,
  receiveTimeout,
  badCertificate,
  badResponse,  // an answer whose status is outside 200 to 299
  cancelled,
  connectionError,
  other,
};

constexpr std::string_view apiErrorKindName(ApiErrorKind kind) {
  switch (kind) {
    case ApiErrorKind::connectionTimeout:
      return "connectionTimeout";
    case ApiErrorKind::sendTimeout:
      return "sendTimeout";
    case ApiErrorKind::receiveTimeout:
      return "receiveTimeout";
    case ApiErrorKind::badCertificate:
      return "badCertificate";
    case ApiErrorKind::badResponse:
      return "badResponse";
    case ApiErrorKind::cancelled:
      return "cancelled";
    case ApiErrorKind::connectionError:
      return "connectionError";
    case ApiErrorKind::other:
      return "other";
  }
  // Reached only by a value that matches no enumerator, such as one cast from an integer. The
  // switch has no default, so a compiler can warn when a new kind is added without a name.
  return "other";
}

constexpr bool isTimeout(ApiErrorKind kind) {
  return kind == ApiErrorKind::connectionTimeout || kind == ApiErrorKind::sendTimeout ||
         kind == ApiErrorKind::receiveTimeout;
}

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_API_API_ERROR_KIND_H_

/*
 * Judges one finished request and words its failure for the operator. The checks build on each
 * other: isApiNotFound narrows isApiRefusal, which needs the status, media type and error code to
 * agree. describeFailure prefers the server's own text, then the status, and turns to the
 * transport's message and error kind only when no status arrived. The methods only read the
 * response, so their call order does not matter.
 */
#include "app/services/api/api_response.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <string_view>

#include "app/core/glib_ptr.h"
#include "app/utils/json_fields.h"
#include "app/utils/text.h"

namespace morvane {

namespace {

bool containsAny(const std::string& haystack, std::initializer_list<std::string_view> needles) {
  return std::any_of(needles.begin(), needles.end(), [&](std::string_view needle) {
    return haystack.find(needle) != std::string::npos;
  });
}

// -1 equals no positive port, so targetLabel keeps any port named under an unknown scheme.
int defaultPort(const char* scheme) {
  if (scheme == nullptr) return -1;
  if (g_ascii_strcasecmp(scheme, "http") == 0 || g_ascii_strcasecmp(scheme, "ws") == 0) return 80;
  if (g_ascii_strcasecmp(scheme, "https") == 0 || g_ascii_strcasecmp(scheme, "wss") == 0) {
    return 443;
  }
  return -1;
}

}  // namespace

// The comparison is exact: "application/json; charset=utf-8" fails it, so parameters must be cut
// off before the type gets here.
bool isJsonMediaType(const std::string& type) {
  return type == "application/json" || type.ends_with("+json");
}

bool ApiResponse::hasObjectBody() const {
  return isSuccess() && isJsonMediaType(contentType) && data.is_object() && !data.empty();
}

bool ApiResponse::isApiRefusal() const {
  return statusCode && !isSuccess() && isJsonMediaType(contentType) && data.is_object() &&
         errorCode().has_value();
}

bool ApiResponse::isApiNotFound() const {
  // An absent status also differs from 404. Passing isApiRefusal guarantees a code, which the
  // dereference below relies on.
  if (statusCode != 404 || !isApiRefusal()) return false;
  const std::string code = *errorCode();
  return code == "not_found" || code.ends_with("_not_found");
}

std::string ApiResponse::answerSummary() const {
  return "status " + (statusCode ? std::to_string(*statusCode) : std::string("none")) + ", " +
         (contentType.empty() ? std::string("no content type") : contentType) + ", \"" +
         bodyExcerpt + "\"";
}

std::optional<std::string> ApiResponse::errorMessage() const {
  return jsonNonBlankText(data, "error");
}

std::optional<std::string> ApiResponse::errorCode() const { return jsonNonBlankText(data, "code"); }

std::string ApiResponse::targetLabel(const std::string& url) {
  const std::string text(trimmed(url));
  if (text.empty()) return "the server";
  const GUriPtr uri(g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr));
  if (uri == nullptr) return text;
  const char* host = g_uri_get_host(uri.get());
  std::string label = host == nullptr ? std::string() : std::string(host);
  const int port = g_uri_get_port(uri.get());
  if (!label.empty() && port > 0 && port != defaultPort(g_uri_get_scheme(uri.get()))) {
    label += ":" + std::to_string(port);
  }
  return label.empty() ? text : label;
}

std::string ApiResponse::describeFailure(const std::string& baseUrl) const {
  if (statusCode) {
    if (auto text = errorMessage()) return *text;
    const std::string status = std::to_string(*statusCode);
    // This also takes statuses below 400, so an unfollowed 302 reads as a rejection.
    if (*statusCode < 500) return "The server rejected the request (" + status + ").";
    return "The server had a problem (" + status + "). Please try again in a moment.";
  }
  std::string lower = message.value_or("");
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which
  // UTF-8 bytes can be where char is signed. The search texts below must stay in lower case to
  // match.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const std::string target = targetLabel(baseUrl);
  // The message is tested before the error kind, so a failed lookup that is also classed as a
  // timeout still gets the lookup advice.
  if (containsAny(lower, {"failed host lookup", "no address associated", "nodename nor servname",
                          "temporary failure in name resolution"})) {
    return "Can't reach the server: the tablet couldn't look up \"" + target +
           "\". Check its Wi-Fi or internet connection.";
  }
  if (containsAny(lower, {"connection refused"})) {
    return "Can't reach the server at " + target +
           " \u2014 the connection was refused. Check the server is running and reachable.";
  }
  // Either sign is enough: a message saying "timed out" gets this text even when its kind is other
  // or absent.
  if ((errorType && isTimeout(*errorType)) || containsAny(lower, {"timed out", "timeout"})) {
    return "The server at " + target +
           " took too long to respond. Check the connection and try again.";
  }
  if (errorType == ApiErrorKind::badCertificate) {
    return "Couldn't establish a secure connection to " + target + " (certificate problem).";
  }
  return "Can't reach the server at " + target +
         ". Check the tablet's Wi-Fi or internet connection.";
}

}  // namespace morvane

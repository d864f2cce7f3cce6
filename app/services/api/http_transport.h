// One HTTP exchange over libsoup on the main loop, with a time limit on each phase and on the
// whole.
//
// Every request gets a connect, a send and a receive limit (the receive limit restarts with each
// piece of the answer that arrives), so a server that goes silent ends the request instead of
// stalling its caller; and one limit on the whole request, redirects included, so a server that
// trickles its answer a byte at a time, or holds a half-open connection, ends it too. A request
// that got no answer says why in `message`, keeping the
// operating system's own words for refused connections and failed lookups, because the operator
// texts are chosen from them.
#ifndef MORVANE_APP_SERVICES_API_HTTP_TRANSPORT_H_
#define MORVANE_APP_SERVICES_API_HTTP_TRANSPORT_H_

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/clock.h"
#include "app/core/glib_ptr.h"
#include "app/core/task.h"
#include "app/services/api/api_error_kind.h"

typedef struct _SoupSession SoupSession;
typedef struct _GCancellable GCancellable;

namespace morvane {

// The largest response body read; a first load of a large catalogue stays far below it.
inline constexpr std::size_t kMaxResponseBytes = 32u * 1024u * 1024u;

struct HttpLimits {
  Clock::Duration connect{std::chrono::seconds(30)};
  Clock::Duration send{std::chrono::seconds(30)};
  Clock::Duration receive{std::chrono::seconds(30)};
  std::size_t bodyBytes = kMaxResponseBytes;  // a longer answer is dropped unread
  // The whole request, from the first connection attempt to the last byte of the answer: room
  // for a slow connection and a silent wait within the phase limits, and for a first load's
  // large answer, but not for an answer that arrives a byte at a time.
  Clock::Duration total{std::chrono::seconds(90)};
};

// Ends every request that carries it: the ones under way at once, the later ones before they are
// sent. Main loop only.
class RequestCancel {
 public:
  RequestCancel();
  ~RequestCancel();
  RequestCancel(const RequestCancel&) = delete;
  RequestCancel& operator=(const RequestCancel&) = delete;

  void cancel();
  bool cancelled() const;
  GCancellable* cancellable() const { return cancellable_; }

 private:
  GCancellable* cancellable_;
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;  // absolute
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> body;
  std::string contentType;  // of the body; empty keeps a Content-Type given in `headers`
  HttpLimits limits;
  Clock* clock = nullptr;  // the system clock when null
  std::shared_ptr<RequestCancel> cancel;  // none: only the limits end it
};

struct HttpReply {
  std::optional<int> status;  // set when an answer arrived
  std::string reasonPhrase;
  std::string contentType;  // media type only, lower case
  std::string body;
  std::optional<ApiErrorKind> failure;  // set when no answer arrived
  std::string message;                  // why, when no answer arrived
  bool malformedUrl = false;            // the request could not even be built
  bool oversized = false;               // the answer was longer than the limit and was dropped
  // The whole request went out before the failure: the server may have acted on it.
  bool requestSent = false;
};

class HttpTransport {
 public:
  // Never throws for network trouble: every failure comes back in the reply. GET and HEAD follow
  // redirects within the same origin only, so headers such as the bearer token never reach
  // another server.
  static Task<HttpReply> send(HttpRequest request);

  // The process's one session (connection pool), shared by REST and the realtime channel.
  static SoupSession* session();

  // host, or host:port, of a URL; for messages.
  static std::string hostLabel(const std::string& url);

  // The URL read as the session reads it; null when it is not one.
  static GUriPtr parse(const std::string& url);
};

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_API_HTTP_TRANSPORT_H_

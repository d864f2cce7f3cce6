/*
 * Sends an HTTP request through a shared libsoup session and gathers the answer in memory. `send`
 * fixes one deadline and runs `exchange` once per redirect hop; `exchange` builds the message,
 * arms a PhaseTimer, awaits the headers and then reads the body in chunks. A limit that runs out,
 * the caller's cancel and a refused restart stop an exchange in the same way, by cancelling its
 * own GCancellable. The resulting GError therefore cannot tell them apart, and flags kept beside
 * it are looked at first.
 */
#include "app/services/api/http_transport.h"

#include <fmt/format.h>
#include <libsoup/soup.h>

#include <algorithm>

#include "app/core/gio_async.h"
#include "app/core/glib_ptr.h"

namespace morvane {

namespace {

constexpr GUriFlags kUriFlags = static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS);

constexpr gsize kChunkSize = 64 * 1024;
constexpr int kMaxRedirects = 5;
// Well past every phase limit a request is given (30 s by default).
constexpr guint kSocketBackstopSeconds = 120;

enum class Phase { connect, send, receive };

// One armed timer at a time for the limit of the phase the exchange is in, and one for the whole
// request. When either fires it cancels the exchange and remembers which limit ran out.
class PhaseTimer {
 public:
  PhaseTimer(Clock& clock, const HttpLimits& limits, GCancellable* cancellable,
             Clock::TimePoint deadline)
      : clock_(clock), limits_(limits), cancellable_(cancellable) {
    const auto left = std::chrono::duration_cast<Clock::Duration>(deadline - clock_.now());
    // A later redirect hop gets what the earlier ones left: with a total of 90 s and 70 s spent,
    // this timer is set to 20 s. A deadline already past gives zero, not a negative delay.
    whole_ = clock_.schedule(std::max(left, Clock::Duration(0)), [this] {
      whole_ = 0;
      // The first limit to run out is the one reported: each callback leaves its own flag unset
      // when the other has fired already.
      if (!fired_) wholeFired_ = true;
      g_cancellable_cancel(cancellable_);
    });
  }
  // Both callbacks capture `this`, so neither timer may outlive the object; for the same reason it
  // cannot be copied.
  ~PhaseTimer() {
    stop();
    if (whole_ != 0) clock_.cancel(whole_);
  }
  PhaseTimer(const PhaseTimer&) = delete;
  PhaseTimer& operator=(const PhaseTimer&) = delete;

  // Entering the phase it is already in restarts that phase's limit, which is how each piece of
  // the body renews the receive limit.
  void enter(Phase phase) {
    stop();
    phase_ = phase;
    pending_ = clock_.schedule(limit(phase), [this] {
      pending_ = 0;
      if (!wholeFired_) fired_ = phase_;
      g_cancellable_cancel(cancellable_);
    });
  }
  // Stops the phase limit only. The limit on the whole request runs on until the timer object is
  // destroyed.
  void stop() {
    if (pending_ != 0) clock_.cancel(pending_);
    pending_ = 0;
  }
  Phase phase() const { return phase_; }
  const std::optional<Phase>& fired() const { return fired_; }
  // The limit of the whole request ran out (in the phase `phase()`).
  bool wholeFired() const { return wholeFired_; }
  Clock::Duration wholeLimit() const { return limits_.total; }
  Clock::Duration limit(Phase phase) const {
    switch (phase) {
      case Phase::connect:
        return limits_.connect;
      case Phase::send:
        return limits_.send;
      case Phase::receive:
        return limits_.receive;
    }
    return limits_.receive;
  }

 private:
  Clock& clock_;
  HttpLimits limits_;
  GCancellable* cancellable_;
  Phase phase_ = Phase::connect;
  Clock::TimerId pending_ = 0;
  Clock::TimerId whole_ = 0;
  std::optional<Phase> fired_;
  bool wholeFired_ = false;
};

void onNetworkEvent(SoupMessage*, GSocketClientEvent event, GIOStream*, gpointer data) {
  auto* timer = static_cast<PhaseTimer*>(data);
  // The phase test keeps a connection event from moving an exchange that is already past
  // connecting back to the send phase.
  if (event == G_SOCKET_CLIENT_COMPLETE && timer->phase() == Phase::connect) {
    timer->enter(Phase::send);
  }
}

// A reused connection skips the network events: writing starts the send phase.
void onWroteHeaders(SoupMessage*, gpointer data) {
  auto* timer = static_cast<PhaseTimer*>(data);
  if (timer->phase() == Phase::connect) timer->enter(Phase::send);
}

// Serves both "wrote-body" and "got-headers", so the wait for the headers and the wait for the
// first piece of the body each get a full receive limit.
void onWaitingForAnswer(SoupMessage*, gpointer data) {
  static_cast<PhaseTimer*>(data)->enter(Phase::receive);
}

// The message's signals point at the timer, which dies with the exchange: they go first.
struct TimerSignals {
  SoupMessage* message;
  PhaseTimer* timer;
  ~TimerSignals() { g_signal_handlers_disconnect_by_data(message, timer); }
};

// libsoup sends a request again by itself when a kept-alive connection closes before any answer
// came, for the methods it deems idempotent (PUT, DELETE), and it sends it without its body. The
// server may well have acted on the first: a write goes again only when its caller sends it, under
// its own key, and an answer to a request the caller did not make is never the caller's. So a
// restart of a write ends the exchange as one whose answer was lost.
struct RestartRefusal {
  GCancellable* cancellable;
  bool refused = false;
};

void onRestarted(SoupMessage*, gpointer data) {
  auto* refusal = static_cast<RestartRefusal*>(data);
  refusal->refused = true;
  g_cancellable_cancel(refusal->cancellable);
}

struct RestartSignal {
  SoupMessage* message;
  RestartRefusal* refusal;
  ~RestartSignal() { g_signal_handlers_disconnect_by_data(message, refusal); }
};

bool isRead(const std::string& method) { return method == "GET" || method == "HEAD"; }

std::string hostOnly(const std::string& url) {
  const GUriPtr uri = HttpTransport::parse(url);
  if (uri == nullptr) return {};
  return g_uri_get_host(uri.get()) != nullptr ? g_uri_get_host(uri.get()) : "";
}

HttpReply failure(ApiErrorKind kind, std::string message) {
  HttpReply reply;
  reply.failure = kind;
  reply.message = std::move(message);
  return reply;
}

// The order of the tests matters. Our own limits act by cancelling, so their error also reads
// G_IO_ERROR_CANCELLED and would pass for the caller's cancel if that were tested first. `error`
// is read without a null check once no limit has fired, so a caller must pass the error of a
// failed operation.
HttpReply describeError(const GError* error, const PhaseTimer& timer, const std::string& url,
                        bool receiving) {
  const std::string target = HttpTransport::hostLabel(url);
  if (timer.wholeFired()) {
    const auto ms = timer.wholeLimit().count();
    // The whole limit has no error kind of its own and borrows that of the phase it ran out in: 90
    // s used up while the body still trickles in gives receiveTimeout.
    const ApiErrorKind kind = timer.phase() == Phase::connect ? ApiErrorKind::connectionTimeout
                              : timer.phase() == Phase::send  ? ApiErrorKind::sendTimeout
                                                              : ApiErrorKind::receiveTimeout;
    return failure(kind, fmt::format("The request to {} timed out: no complete answer within {} ms",
                                     target, ms));
  }
  if (const auto& phase = timer.fired()) {
    const auto ms = timer.limit(*phase).count();
    switch (*phase) {
      case Phase::connect:
        return failure(ApiErrorKind::connectionTimeout,
                       fmt::format("Connecting to {} timed out after {} ms", target, ms));
      case Phase::send:
        return failure(ApiErrorKind::sendTimeout,
                       fmt::format("Sending the request to {} timed out after {} ms", target, ms));
      case Phase::receive:
        return failure(
            ApiErrorKind::receiveTimeout,
            fmt::format("Waiting for the answer of {} timed out after {} ms", target, ms));
    }
  }
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    return failure(ApiErrorKind::cancelled, "The request was cancelled");
  }
  if (error->domain == G_RESOLVER_ERROR) {
    // The resolver's own words ("Name or service not known") do not say what failed.
    return failure(ApiErrorKind::connectionError,
                   fmt::format("Failed host lookup: '{}' ({})", hostOnly(url), error->message));
  }
  if (g_error_matches(error, G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE)) {
    return failure(ApiErrorKind::badCertificate, error->message);
  }
  // Our limits have returned above, so a timeout seen here comes from below them, such as the
  // session's own socket timeout.
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) {
    return failure(receiving ? ApiErrorKind::receiveTimeout : ApiErrorKind::connectionTimeout,
                   error->message);
  }
  if (receiving) {
    return failure(ApiErrorKind::connectionError,
                   fmt::format("The connection to {} broke while receiving the answer: {}", target,
                               error->message));
  }
  return failure(ApiErrorKind::connectionError, error->message);
}

bool isRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The scheme is part of the comparison, so a redirect from http to https on the same host counts
// as leaving the origin and is not followed.
std::string origin(GUri* uri) {
  const char* scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  return fmt::format("{}://{}:{}", scheme ? scheme : "", host ? host : "", g_uri_get_port(uri));
}

// The redirect target when it stays on the request's origin; empty otherwise.
std::string sameOriginTarget(const std::string& from, const std::string& location) {
  const GUriPtr base(g_uri_parse(from.c_str(), kUriFlags, nullptr));
  if (base == nullptr) return {};
  const GUriPtr next(g_uri_parse_relative(base.get(), location.c_str(), kUriFlags, nullptr));
  if (next == nullptr || origin(base.get()) != origin(next.get())) return {};
  const GCharPtr text(g_uri_to_string(next.get()));
  return text.get();
}

struct Exchange {
  HttpReply reply;
  std::string location;
};

void passOn(GCancellable*, gpointer target) {
  g_cancellable_cancel(static_cast<GCancellable*>(target));
}

// Passes a cancellation of the caller's on to one exchange, for as long as the exchange lasts.
class CancelLink {
 public:
  // g_cancellable_connect calls passOn at once when the source is already cancelled, so a cancel
  // that comes before the link is made is not lost. The link holds its own reference, so the
  // disconnect still has a live object if the RequestCancel is gone by then.
  CancelLink(const std::shared_ptr<RequestCancel>& from, GCancellable* to) {
    if (from == nullptr) return;
    from_ = from->cancellable();
    g_object_ref(from_);
    handler_ = g_cancellable_connect(from_, G_CALLBACK(passOn), to, nullptr);
  }
  ~CancelLink() {
    if (from_ == nullptr) return;
    // This call waits for a running handler to return, so an exchange must not be torn down from
    // inside passOn; the handler does nothing but cancel the target.
    g_cancellable_disconnect(from_, handler_);
    g_object_unref(from_);
  }
  CancelLink(const CancelLink&) = delete;
  CancelLink& operator=(const CancelLink&) = delete;

 private:
  GCancellable* from_ = nullptr;
  gulong handler_ = 0;
};

// The request is taken by value because the coroutine frame needs it across its suspensions.
// Locals are destroyed in reverse order, and the cleanup relies on it: whatever points at the
// timer or the cancellable is declared after it.
Task<Exchange> exchange(HttpRequest request, Clock::TimePoint deadline) {
  Exchange result;
  if (request.cancel != nullptr && request.cancel->cancelled()) {
    result.reply = failure(ApiErrorKind::cancelled, "The request was cancelled");
    co_return result;
  }
  const GObjectPtr<SoupMessage> message(
      soup_message_new(request.method.c_str(), request.url.c_str()));
  SoupMessage* raw = message.get();
  if (raw == nullptr) {
    result.reply = failure(ApiErrorKind::other, "The server address is not a valid http(s) URL");
    result.reply.malformedUrl = true;
    co_return result;
  }
  const GObjectPtr<GCancellable> cancel(g_cancellable_new());
  Clock& clock = request.clock != nullptr ? *request.clock : systemClock();
  PhaseTimer timer(clock, request.limits, cancel.get(), deadline);
  // Declared after `timer` and `message`, so the handlers are disconnected while both still exist.
  const TimerSignals signals{raw, &timer};
  const CancelLink link(request.cancel, cancel.get());

  // Without this flag libsoup would follow redirects by itself, to other origins too. `send`
  // decides that instead.
  soup_message_add_flags(raw, SOUP_MESSAGE_NO_REDIRECT);
  SoupMessageHeaders* headers = soup_message_get_request_headers(raw);
  for (const auto& [name, value] : request.headers) {
    // Replaces rather than appends, so when a name is given twice the last value is the one sent.
    soup_message_headers_replace(headers, name.c_str(), value.c_str());
  }
  // Set after the headers, so a non-empty contentType wins over a Content-Type among them.
  // g_bytes_new copies the data.
  if (request.body) {
    const GBytesPtr bytes(g_bytes_new(request.body->data(), request.body->size()));
    soup_message_set_request_body_from_bytes(
        raw, request.contentType.empty() ? nullptr : request.contentType.c_str(), bytes.get());
  }
  g_signal_connect(raw, "network-event", G_CALLBACK(onNetworkEvent), &timer);
  g_signal_connect(raw, "wrote-headers", G_CALLBACK(onWroteHeaders), &timer);
  g_signal_connect(raw, "wrote-body", G_CALLBACK(onWaitingForAnswer), &timer);
  g_signal_connect(raw, "got-headers", G_CALLBACK(onWaitingForAnswer), &timer);
  RestartRefusal restart{cancel.get()};
  const RestartSignal restartSignal{raw, &restart};
  // Reads may be repeated without harm, so libsoup's own restart is left alone for GET and HEAD.
  if (!isRead(request.method)) {
    g_signal_connect(raw, "restarted", G_CALLBACK(onRestarted), &restart);
  }
  // Armed after the handlers are connected and before the send starts, so no network event is
  // missed and the connection attempt is timed from its beginning.
  timer.enter(Phase::connect);

  SoupSession* session = HttpTransport::session();
  GioAsync sending([&](GAsyncReadyCallback ready, gpointer data) {
    soup_session_send_async(session, raw, G_PRIORITY_DEFAULT, cancel.get(), ready, data);
  });
  GAsyncResult* sent = co_await sending;
  GErrorHolder error;
  const GObjectPtr<GInputStream> stream(soup_session_send_finish(session, sent, error.out()));
  // A refused restart also surfaces as a cancelled error, and without this branch the caller would
  // be told that the request was cancelled. If a limit ran out or the caller did cancel, that
  // cause takes precedence and describeError names it.
  if (stream == nullptr && restart.refused && !timer.fired() && !timer.wholeFired() &&
      (request.cancel == nullptr || !request.cancel->cancelled())) {
    result.reply = failure(
        ApiErrorKind::connectionError,
        fmt::format("The connection to {} closed before the answer came; the request may have "
                    "been taken",
                    HttpTransport::hostLabel(request.url)));
    result.reply.requestSent = true;
    co_return result;
  }
  if (stream == nullptr) {
    result.reply = describeError(error.error, timer, request.url, false);
    // The receive phase begins at "wrote-body", so being in it means that the request had gone out
    // in full.
    result.reply.requestSent = timer.phase() == Phase::receive;
    co_return result;
  }

  timer.enter(Phase::receive);
  std::string body;
  bool broken = false;
  for (;;) {
    GioAsync reading([&](GAsyncReadyCallback ready, gpointer data) {
      g_input_stream_read_bytes_async(stream.get(), kChunkSize, G_PRIORITY_DEFAULT, cancel.get(),
                                      ready, data);
    });
    GAsyncResult* read = co_await reading;
    const GBytesPtr chunk(g_input_stream_read_bytes_finish(stream.get(), read, error.out()));
    // Null means that the read failed or was cancelled; an empty chunk is the normal end of the
    // body.
    if (chunk == nullptr) {
      broken = true;
      break;
    }
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(chunk.get(), &size));
    if (size == 0) break;
    // Tested before appending, so `body` never grows past the limit. An answer of exactly
    // bodyBytes is accepted; one more byte drops it.
    if (body.size() + size > request.limits.bodyBytes) {
      g_cancellable_cancel(cancel.get());
      timer.stop();
      // Nobody waits for this close. It gets no cancellable, because the exchange's own has just
      // been cancelled and would stop the close as well.
      g_input_stream_close_async(stream.get(), G_PRIORITY_DEFAULT, nullptr, nullptr, nullptr);
      result.reply =
          failure(ApiErrorKind::other,
                  fmt::format("The answer of {} is longer than {} bytes; not read",
                              HttpTransport::hostLabel(request.url), request.limits.bodyBytes));
      result.reply.oversized = true;
      result.reply.requestSent = true;
      co_return result;
    }
    body.append(data, size);
    timer.enter(Phase::receive);
  }
  // Stopping does not clear a limit that has fired, so describeError can still name it below.
  timer.stop();
  g_input_stream_close_async(stream.get(), G_PRIORITY_DEFAULT, nullptr, nullptr, nullptr);
  if (broken) {
    result.reply = describeError(error.error, timer, request.url, true);
    result.reply.requestSent = true;
    co_return result;
  }

  SoupMessageHeaders* answer = soup_message_get_response_headers(raw);
  const char* contentType = soup_message_headers_get_content_type(answer, nullptr);
  const char* location = soup_message_headers_get_one(answer, "Location");
  const char* reason = soup_message_get_reason_phrase(raw);
  result.reply.status = static_cast<int>(soup_message_get_status(raw));
  result.reply.reasonPhrase = reason != nullptr ? reason : "";
  if (contentType != nullptr) {
    const GCharPtr lower(g_ascii_strdown(contentType, -1));
    result.reply.contentType = lower.get();
  }
  result.reply.body = std::move(body);
  // Kept outside the reply, for `send` alone: the target has not been checked against the origin
  // yet.
  if (location != nullptr) result.location = location;
  co_return result;
}

}  // namespace

RequestCancel::RequestCancel() : cancellable_(g_cancellable_new()) {}
RequestCancel::~RequestCancel() { g_object_unref(cancellable_); }
void RequestCancel::cancel() { g_cancellable_cancel(cancellable_); }
bool RequestCancel::cancelled() const { return g_cancellable_is_cancelled(cancellable_) != 0; }

SoupSession* HttpTransport::session() {
  // libsoup's default of two connections per host would queue the parallel first-load requests
  // behind each other. The time limits that count are ours, per phase and on the app's clock;
  // the socket's own (libsoup's default is none) stands behind them, on real time, so that a
  // socket operation that never ends can never hold a request for good, even if the cancellation
  // our limits send were to go unheard.
  static SoupSession* shared =
      soup_session_new_with_options("max-conns", 32, "max-conns-per-host", 8, "timeout",
                                    kSocketBackstopSeconds, "user-agent", "morvane-pos", nullptr);
  return shared;
}

GUriPtr HttpTransport::parse(const std::string& url) {
  return GUriPtr(g_uri_parse(url.c_str(), kUriFlags, nullptr));
}

std::string HttpTransport::hostLabel(const std::string& url) {
  const GUriPtr uri = parse(url);
  if (uri == nullptr) return "the server";
  std::string label =
      g_uri_get_host(uri.get()) != nullptr ? g_uri_get_host(uri.get()) : "the server";
  // GLib gives -1 for a port that is not known, which leaves the label as the bare host.
  if (g_uri_get_port(uri.get()) > 0) label += ":" + std::to_string(g_uri_get_port(uri.get()));
  return label;
}

Task<HttpReply> HttpTransport::send(HttpRequest request) {
  const bool mayFollow = request.method == "GET" || request.method == "HEAD";
  Clock& clock = request.clock != nullptr ? *request.clock : systemClock();
  // Computed once, before the loop, so that redirects share a single total instead of each
  // starting a new one.
  const Clock::TimePoint deadline = clock.now() + request.limits.total;
  for (int hop = 0;; ++hop) {
    // `request` is copied into the exchange, not moved, because the next hop sends it again with
    // the same headers and cancel handle and only a new URL.
    Exchange result = co_await exchange(request, deadline);
    // Hops count from 0 and the one numbered 5 returns whatever it got, so at most five redirects
    // are followed, in six exchanges. A failed exchange has no status and ends here too. A
    // redirect that is not followed goes back to the caller as an ordinary reply with its 3xx
    // status.
    if (!mayFollow || hop >= kMaxRedirects || !result.reply.status ||
        !isRedirect(*result.reply.status) || result.location.empty()) {
      co_return std::move(result.reply);
    }
    std::string next = sameOriginTarget(request.url, result.location);
    if (next.empty()) co_return std::move(result.reply);
    request.url = std::move(next);
  }
}

}  // namespace morvane

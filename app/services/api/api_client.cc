/*
 * Sends JSON requests and turns each reply into an `ApiResponse`. A public call is packed into a
 * `Call`; `run` repeats `attempt` with pauses between, and `attempt` reads the token, sends and
 * decodes. A 401 leads to one token refresh and a second `run`. The base address and the secure
 * store are process-wide unless a client's options give its own. Stored tokens are tied to the
 * origin they were saved for and are sent only there.
 */
#include "app/services/api/api_client.h"

#include <fmt/format.h>
#include <glib.h>

#include <algorithm>
#include <exception>
#include <set>
#include <stdexcept>
#include <utility>

#include "app/core/deadline.h"
#include "app/core/event_loop.h"
#include "app/core/glib_ptr.h"
#include "app/core/log.h"
#include "app/services/api/app_constants.h"
#include "app/utils/bounded_json.h"

namespace morvane {

namespace {

struct SharedState {
  std::optional<std::string> baseUrl;  // the build's until `configure` sets one
  // The server the stored tokens belong to, as the last `configure` saw it.
  std::optional<std::string> tokenServer;
  std::shared_ptr<SecureStore> store;
};

// Built at first use, so it is ready whatever the order in which static objects are initialised.
SharedState& shared() {
  static SharedState state;
  return state;
}

// Statuses after which the same request may be sent again. Any other, such as 404 or 422, ends the
// call at once.
const std::set<int>& retriedStatuses() {
  static const std::set<int> statuses{408, 429, 440, 460, 499, 500, 502, 503, 504,
                                      520, 521, 522, 523, 524, 525, 527, 598, 599};
  return statuses;
}

// Puts one slash between the parts: base "x/api" or "x/api/" with path "/sales" or "sales" gives
// "x/api/sales".
std::string joinUrl(const std::string& base, std::string_view path) {
  std::string url = base;
  if (url.empty() || url.back() != '/') url += '/';
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  url += path;
  return url;
}

// Reserved and non-ASCII characters are percent-encoded too, so a value cannot end its part of the
// address: "a b/c" becomes "a%20b%2Fc".
std::string escape(const std::string& text) {
  const GCharPtr escaped(g_uri_escape_string(text.c_str(), nullptr, FALSE));
  return escaped.get();
}

bool isBlank(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return g_ascii_isspace(c); });
}

// Invalid UTF-8 is replaced by the Unicode replacement character; with the default handler `dump`
// would throw on it.
std::string serialize(const JsonBody& body) {
  return body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Built apart from `Call` and sent without `run`, so a 401 on the refresh itself cannot start
// another refresh.
HttpRequest refreshRequest(const std::string& url, const std::string& refreshToken,
                           const HttpLimits& limits, Clock* clock) {
  HttpRequest request;
  request.method = "POST";
  request.url = url;
  request.body = serialize(JsonBody{{"refresh_token", refreshToken}});
  request.contentType = "application/json";
  request.limits = limits;
  request.clock = clock;
  return request;
}

}  // namespace

std::string encodePathSegment(std::string_view segment) {
  // "." and ".." are dot segments: URI parsing removes them, even percent-encoded, and the
  // request would go to another path. Escaping the escape keeps it on this one, naming an id
  // that no record has.
  if (segment == ".") return "%252E";
  if (segment == "..") return "%252E%252E";
  // A slash inside an id is escaped as well, so "a/b" stays one segment, "a%2Fb".
  return escape(std::string(segment));
}

namespace {

constexpr const char* kTokenOriginKey = "token_origin";
// An answer longer than this is parsed on a worker thread: a folio of a few thousand lines still
// parses on the main loop in a few milliseconds, a 27 MB one took 1.7 s there.
constexpr std::size_t kDecodeOnLoopBytes = 256 * 1024;

// The first characters of an answer's body, for a log line.
std::string excerpt(const std::string& body) {
  constexpr std::size_t kLength = 100;
  std::string text = body.substr(0, kLength);
  for (char& c : text) {
    // Line breaks become spaces, which keeps the excerpt on one log line. The cast matters where
    // char is signed: bytes of non-ASCII text would be negative there and be blanked too.
    if (static_cast<unsigned char>(c) < ' ') c = ' ';
  }
  return text;
}

}  // namespace

// The key by which tokens are matched to a server: scheme, lower-case host and port. Addresses
// that differ only in their path give the same origin. An address that does not parse stands for
// itself, so it matches only the identical text.
std::string ApiClient::originOf(const std::string& url) {
  const GUriPtr uri = HttpTransport::parse(url);
  if (uri == nullptr) return url;
  const char* scheme = g_uri_get_scheme(uri.get());
  const char* host = g_uri_get_host(uri.get());
  const GCharPtr lowerHost(g_ascii_strdown(host != nullptr ? host : "", -1));
  return std::string(scheme != nullptr ? scheme : "") + "://" + lowerHost.get() + ":" +
         std::to_string(g_uri_get_port(uri.get()));
}

// ---- process-wide settings ----

std::string ApiClient::currentBaseUrl() {
  auto& state = shared();
  if (!state.baseUrl) state.baseUrl = AppConstants::buildApiBaseUrl();
  return *state.baseUrl;
}

// A client takes the store when it is built, so clients built earlier keep the one they had.
void ApiClient::setSecureStore(std::shared_ptr<SecureStore> store) {
  shared().store = std::move(store);
}

std::shared_ptr<SecureStore> ApiClient::secureStore() { return shared().store; }

void ApiClient::resetBaseUrl() {
  shared().baseUrl.reset();
  shared().tokenServer.reset();
}

Task<void> ApiClient::configure() {
  auto store = secureStore();
  if (!store) throw std::logic_error("ApiClient::configure needs a secure store");
  const std::optional<std::string> stored = co_await store->read("server_url");
  const bool given = stored && !stored->empty();
  // The server the tokens go to from the next start on: the stored one, else the build's.
  const std::string next =
      given ? AppConstants::withApiSuffix(*stored) : AppConstants::buildApiBaseUrl();
  auto& state = shared();
  const std::optional<std::string> issuer = co_await store->read(kTokenOriginKey);
  const std::optional<std::string> storedToken = co_await store->read("jwt");
  // Two records can show a move: the server of an earlier `configure` in this process, and the
  // origin saved beside the tokens, which also shows a change made between two starts. A new path
  // on the same host and port is no move.
  const bool moved = (state.tokenServer && originOf(*state.tokenServer) != originOf(next)) ||
                     (issuer && *issuer != originOf(next));
  state.tokenServer = next;
  // Switched before the removals are awaited: a request running meanwhile compares the saved
  // origin with the new address, and goes without a token when they differ.
  state.baseUrl = next;
  if (moved) {
    // Tokens were issued by another server; they must never be presented to this one.
    co_await store->remove("jwt");
    co_await store->remove("refresh_token");
    co_await store->remove(kTokenOriginKey);
    logLine("API", "Server address changed to another origin; stored tokens removed");
  } else if (!issuer && storedToken) {
    // Kept before tokens carried their origin: they went to this server, so it issued them.
    co_await store->write(kTokenOriginKey, originOf(next));
  }
}

// ---- a client ----

ApiClient::ApiClient() : ApiClient(ApiClientOptions{}) {}

// Without options the client uses the process-wide store as it is now, and the system clock. The
// last three members are pointers to slots, so copies of a client share the slots and not just
// their present content.
ApiClient::ApiClient(ApiClientOptions options)
    : fixedBaseUrl_(std::move(options.baseUrl)),
      store_(options.store ? std::move(options.store) : secureStore()),
      clock_(options.clock != nullptr ? options.clock : &systemClock()),
      limits_(options.limits),
      retryDelays_(std::move(options.retryDelays)),
      cancel_(std::make_shared<std::shared_ptr<RequestCancel>>()),
      unanswered_(std::make_shared<std::shared_ptr<int>>()),
      observer_(std::make_shared<std::shared_ptr<RequestObserver>>()) {}

// Writes into the slot shared with copies, so clients made earlier by `within` or `withoutResends`
// see it too. A call that `run` has already begun keeps the one it took.
void ApiClient::cancelWith(std::shared_ptr<RequestCancel> cancel) { *cancel_ = std::move(cancel); }

void ApiClient::countUnansweredWith(std::shared_ptr<int> counter) {
  *unanswered_ = std::move(counter);
}

void ApiClient::observeWith(std::shared_ptr<RequestObserver> observer) {
  *observer_ = std::move(observer);
}

// Only ever tightens: with a total of 30 s, `within` 10 s gives 10 s and cuts any longer phase to
// 10 s, while `within` 60 s leaves 30 s.
ApiClient ApiClient::within(Clock::Duration total) const {
  ApiClient bounded = *this;
  HttpLimits& limits = bounded.limits_;
  limits.total = std::min(limits.total, total);
  for (Clock::Duration* phase : {&limits.connect, &limits.send, &limits.receive}) {
    *phase = std::min(*phase, limits.total);
  }
  return bounded;
}

ApiClient ApiClient::withoutResends() const {
  ApiClient once = *this;
  // With no pauses left, `run` stops after its first attempt. A 401 still refreshes the token and
  // sends the request again.
  once.retryDelays_.clear();
  return once;
}

Task<ApiResponse> ApiClient::postOnce(std::string path, std::optional<JsonBody> body,
                                      std::optional<std::string> idempotencyKey) {
  // Kept in this coroutine's frame, because the posting runs on this client until it ends. The
  // path is taken by value for the same reason.
  ApiClient once = withoutResends();
  auto posting = once.postResult(path, std::move(body), std::move(idempotencyKey));
  co_return co_await std::move(posting);
}

std::string ApiClient::baseUrl() const { return fixedBaseUrl_ ? *fixedBaseUrl_ : currentBaseUrl(); }

Task<void> ApiClient::saveTokens(std::optional<std::string> token,
                                 std::optional<std::string> refresh,
                                 std::shared_ptr<SecureStore> store) {
  // A store given by the caller goes before the client's own; with neither, nothing is saved.
  if (!store) store = store_;
  if (!store) co_return;
  co_await store->write(kTokenOriginKey, originOf(baseUrl()));
  co_await store->write("jwt", token);
  co_await store->write("refresh_token", refresh);
}

Task<bool> ApiClient::tokensIssuedHere() {
  if (!store_) co_return false;
  const std::optional<std::string> issuer = co_await store_->read(kTokenOriginKey);
  // A missing origin counts as another server, so a token without one is not sent until
  // `configure` has recorded its origin.
  co_return issuer&&* issuer == originOf(baseUrl());
}

// Gives nothing for tokens of another origin. A fault of the key store reaches the caller as an
// exception here, unlike in `readBearer`.
Task<std::optional<std::string>> ApiClient::bearerToken() {
  const bool issuedHere = co_await tokensIssuedHere();
  std::optional<std::string> token;
  if (issuedHere) token = co_await store_->read("jwt");
  co_return token;
}

namespace {
struct BearerRead {
  std::optional<std::string> token;
  std::exception_ptr error;  // the key store's, passed on to the request's caller
};

// Owns what it reads through, so that it may finish after the request that started it has gone.
Task<BearerRead> readBearer(std::shared_ptr<SecureStore> store, std::string origin) {
  BearerRead read;
  try {
    if (store) {
      const std::optional<std::string> issuer = co_await store->read(kTokenOriginKey);
      if (issuer && *issuer == origin) {
        std::optional<std::string> token = co_await store->read("jwt");
        read.token = std::move(token);
      }
    }
  } catch (...) {
    // Carried as a value; `attempt` throws it again after it has ruled out the deadline.
    read.error = std::current_exception();
  }
  co_return read;
}
}  // namespace

ApiClient::Call ApiClient::makeCall(std::string_view method, std::string_view path,
                                    QueryParams query, const std::optional<JsonBody>& body,
                                    std::optional<std::string> idempotencyKey) {
  Call call;
  call.method = std::string(method);
  // Used for the log alone: `getRaw` changes it to "GET(raw)", while `method` must stay "GET" for
  // the retry rule.
  call.logMethod = call.method;
  call.path = std::string(path);
  call.query = std::move(query);
  // Turned into text once, so each resend carries the same bytes and the caller's body need not
  // live on.
  if (body) call.body = serialize(*body);
  call.idempotencyKey = std::move(idempotencyKey);
  return call;
}

// Keys and values are escaped, the path is not: ids in it must already have gone through
// `encodePathSegment`. Path "/sales" with a=1 and b="x y" ends in "/sales?a=1&b=x%20y".
std::string ApiClient::urlFor(const Call& call, const std::string& base) const {
  std::string url = joinUrl(base, call.path);
  char separator = '?';
  for (const auto& [key, value] : call.query) {
    url += separator;
    url += escape(key) + "=" + escape(value);
    separator = '&';
  }
  return url;
}

bool ApiClient::shouldRetry(const Outcome& outcome, const Call& call) const {
  const auto& response = outcome.response;
  if (!response.errorType) return false;
  const std::string& method = call.method;
  // A lost answer does not mean that the server did nothing. A POST is therefore repeated only
  // with an idempotency key, by which the server can recognise the second copy.
  const bool repeatable = method == "GET" || method == "HEAD" || method == "PUT" ||
                          method == "PATCH" || method == "DELETE" ||
                          (method == "POST" && call.idempotencyKey.has_value());
  if (!repeatable) return false;
  switch (*response.errorType) {
    case ApiErrorKind::badResponse:
      return !response.statusCode || retriedStatuses().count(*response.statusCode) != 0;
    case ApiErrorKind::cancelled:
      return false;
    default:
      // Connection faults and timeouts may pass, so they are tried again. A malformed address, an
      // oversized answer or unreadable JSON counts as a format error and is not.
      return !outcome.formatError;
  }
}

// Uses its arguments and none of the client's members, which lets `attempt` run it on a worker
// thread. Keep it that way when changing it.
ApiClient::Outcome ApiClient::decode(const HttpReply& reply, const Call& call) const {
  Outcome outcome;
  ApiResponse& response = outcome.response;
  if (reply.failure) {
    response.message = reply.message;
    response.errorType = *reply.failure;
    response.requestSent = reply.requestSent;
    outcome.formatError = reply.malformedUrl || reply.oversized;
    return outcome;
  }
  response.requestSent = true;  // an answer came, so the request went out
  response.contentType = reply.contentType;
  response.bodyExcerpt = excerpt(reply.body);
  nlohmann::json data;
  if (isJsonMediaType(reply.contentType)) {
    // A blank JSON body is no error: the data stays null, and `objectOrNothing` then gives nothing
    // for a successful answer.
    if (!isBlank(reply.body)) {
      data = parseBoundedJson(reply.body);
      if (data.is_discarded()) {
        outcome.formatError = true;
        // Kept for a reader that can use the rest of an answer with one unreadable value.
        if (reply.status && *reply.status >= 200 && *reply.status <= 299) {
          response.rawBody = reply.body;
          response.contentType = reply.contentType;
        }
        response.message = "FormatException: the answer to " + call.method + " " + call.path +
                           " is not valid JSON or nests too deep";
        // The status code stays unset on this path, so `run` counts a write with an unreadable
        // answer among the unanswered ones.
        response.errorType = ApiErrorKind::other;
        return outcome;
      }
    }
  } else if (!reply.body.empty()) {
    // A body of another media type is kept as one JSON string. A web page answering 200 thus
    // reaches the caller as text, and `objectOrNothing` throws on it.
    data = reply.body;
  }
  response.statusCode = reply.status;
  response.data = std::move(data);
  response.rawBody = reply.body;
  if (!response.isSuccess()) {
    // Relies on a reply without a failure having a status. Status 404 with the phrase "Not Found"
    // gives "Bad response: 404 Not Found".
    response.message = "Bad response: " + std::to_string(*reply.status) +
                       (reply.reasonPhrase.empty() ? "" : " " + reply.reasonPhrase);
    response.errorType = ApiErrorKind::badResponse;
  }
  return outcome;
}

void ApiClient::logFailure(const Call& call, const ApiResponse& response) {
  logf("API", "{} {} error: {} {}", call.logMethod, call.path,
       response.statusCode ? std::to_string(*response.statusCode) : "null",
       response.message.value_or("null"));
}

ApiClient::Outcome ApiClient::cancelledUnsent() {
  Outcome unsent;
  unsent.response.errorType = ApiErrorKind::cancelled;
  unsent.response.message = "The request was cancelled before it was sent";
  // Makes `run` return this outcome at once, without a retry.
  unsent.settled = true;
  return unsent;
}

namespace {
// Tells the observer, if any, that the attempt ended.
struct AttemptEnd {
  explicit AttemptEnd(RequestObserver* o) : observer(o) {}
  RequestObserver* observer;
  AttemptEnd(const AttemptEnd&) = delete;
  AttemptEnd& operator=(const AttemptEnd&) = delete;
  ~AttemptEnd() {
    if (observer != nullptr) observer->attemptEnded();
  }
};
}  // namespace

// One sending of the call. `resent` is true when this follows a token refresh, and it bars a
// second refresh.
Task<ApiClient::Outcome> ApiClient::attempt(Call call, bool resent) {
  if (call.cancel && call.cancel->cancelled()) co_return cancelledUnsent();
  if (call.observer) call.observer->attemptStarted();
  // Ended on every way out, a throw of the key store's included.
  const std::shared_ptr<RequestObserver> observer = call.observer;
  const AttemptEnd ending(observer.get());
  // A key store that waits on a prompt nobody answers (a locked keyring) must not hold the
  // request for good: the token read has the connect limit, and past it the request fails unsent.
  auto reading = withinDeadline(*clock_, limits_.connect, readBearer(store_, originOf(baseUrl())));
  const std::optional<BearerRead> read = co_await std::move(reading);
  if (!read) {
    Outcome unsent;
    // Not marked as a format error, so `run` may try a repeatable call again after its pause.
    unsent.response.errorType = ApiErrorKind::other;
    unsent.response.message = fmt::format(
        "The key store did not give the sign-in token within {} ms", limits_.connect.count());
    co_return unsent;
  }
  // Thrown to the caller and not turned into an outcome, so a broken key store is not retried.
  if (read->error) std::rethrow_exception(read->error);
  // Cancelled while the key store was read: the work it belonged to has ended.
  if (call.cancel && call.cancel->cancelled()) co_return cancelledUnsent();
  const std::optional<std::string> token = read->token;

  HttpRequest request;
  request.method = call.method;
  request.url = urlFor(call, baseUrl());
  request.headers = {{"Content-Type", "application/json"}, {"Accept", "application/json"}};
  // Without a token of this origin the request goes out unsigned, and the server decides.
  if (token) request.headers.emplace_back("Authorization", "Bearer " + *token);
  if (call.idempotencyKey) request.headers.emplace_back("Idempotency-Key", *call.idempotencyKey);
  request.body = call.body;
  request.limits = limits_;
  request.clock = clock_;
  request.cancel = call.cancel;

  HttpReply reply = co_await HttpTransport::send(std::move(request));
  Outcome outcome;
  if (reply.body.size() > kDecodeOnLoopBytes) {
    // A long answer (a long stay's folio, a large list) takes the parser a second or more: the
    // screen stays live meanwhile.
    auto decoding =
        background([this, reply = std::move(reply), call] { return decode(reply, call); });
    outcome = co_await std::move(decoding);
  } else {
    outcome = decode(reply, call);
  }
  if (outcome.response.statusCode == 401 && !resent) {
    const bool refreshed = co_await refreshToken();
    if (refreshed) {
      // The new run reads the fresh token and has its own full set of retries. Passing true keeps
      // a second 401 from refreshing again, and marking the outcome settled keeps the outer loop
      // from retrying on top.
      Outcome again = co_await run(call, true);
      again.settled = true;
      co_return again;
    }
  }
  co_return outcome;
}

Task<ApiClient::Outcome> ApiClient::run(Call call, bool resent) {
  // The shared slots are read once per call. The run after a refresh gets the same `Call`, so it
  // keeps the same cancel, counter and observer even if the client was given others meanwhile.
  if (!call.cancelTaken) {
    call.cancel = *cancel_;
    call.unanswered = *unanswered_;
    call.observer = *observer_;
    call.cancelTaken = true;
  }
  // The number of pauses sets the number of tries: pauses of 1 s and 2 s allow three attempts, the
  // last one's outcome being returned whatever it is.
  for (std::size_t retries = 0;; ++retries) {
    Outcome outcome = co_await attempt(call, resent);
    if (outcome.settled || retries >= retryDelays_.size() || !shouldRetry(outcome, call)) {
      const ApiResponse& answer = outcome.response;
      // The request went out but no status came back, so the server may or may not have done the
      // work. Reads change nothing and are left out.
      if (call.unanswered && call.method != "GET" && answer.requestSent && !answer.statusCode) {
        ++*call.unanswered;
      }
      // The run after a refresh stays silent here; the outer run reports the end of the call, so
      // the observer hears it once.
      if (call.observer && !resent) call.observer->callEnded(answer);
      co_return outcome;
    }
    auto pause = clock_->sleep(retryDelays_[retries]);
    co_await pause;
  }
}

// Asks once, with no retries, and stores what comes back. True tells `attempt` to send the refused
// request again.
Task<bool> ApiClient::refreshToken() {
  if (!store_) co_return false;
  try {
    // The refresh token goes only to the server that issued it.
    const bool issuedHere = co_await tokensIssuedHere();
    if (!issuedHere) co_return false;
    const std::optional<std::string> stored = co_await store_->read("refresh_token");
    if (!stored) co_return false;
    HttpRequest asking =
        refreshRequest(joinUrl(baseUrl(), "/auth/refresh"), *stored, limits_, clock_);
    asking.cancel = *cancel_;
    const std::shared_ptr<RequestObserver> observer = *observer_;
    if (observer) observer->attemptStarted();
    const AttemptEnd ending(observer.get());
    const HttpReply reply = co_await HttpTransport::send(std::move(asking));
    // A failed sending has no status, so it ends here as well.
    if (reply.status != 200) co_return false;
    const nlohmann::json answer = parseBoundedJson(reply.body);
    if (!answer.is_object()) co_return false;
    std::optional<std::string> token;
    if (auto it = answer.find("token"); it != answer.end() && !it->is_null()) {
      // A token that is not a text throws here, before either write, and the stored tokens stay as
      // they were.
      token = it->get<std::string>();
    }
    std::optional<std::string> refresh;
    if (auto it = answer.find("refresh_token"); it != answer.end() && !it->is_null()) {
      refresh = it->get<std::string>();
    }
    co_await store_->write("jwt", token);
    // When the server sends no new refresh token, the stored one is kept for the next refresh.
    if (refresh) co_await store_->write("refresh_token", refresh);
    co_return true;
  } catch (...) {
    co_return false;  // the refresh never raises: any fault means "not refreshed"
  }
}

// Logs the final outcome only; attempts that were retried leave no line here.
Task<ApiResponse> ApiClient::result(Call call) {
  Outcome outcome = co_await run(call, false);
  if (!outcome.response.isSuccess()) logFailure(call, outcome.response);
  co_return std::move(outcome.response);
}

Task<std::optional<nlohmann::json>> ApiClient::objectOrNothing(Call call) {
  ApiResponse response = co_await result(call);
  // A failed call and a successful one without data look the same to the caller. One that must
  // tell them apart uses the call that returns an `ApiResponse`.
  if (!response.isSuccess() || response.data.is_null()) co_return std::nullopt;
  if (!response.data.is_object()) {
    throw std::runtime_error(call.method + " " + call.path + ": expected a JSON object, got " +
                             response.data.type_name());
  }
  co_return std::move(response.data);
}

// Like `objectOrNothing`, but takes data of any type, so arrays and plain text come through
// instead of throwing.
Task<std::optional<nlohmann::json>> ApiClient::rawOrNothing(Call call) {
  ApiResponse response = co_await result(call);
  if (!response.isSuccess() || response.data.is_null()) co_return std::nullopt;
  co_return std::move(response.data);
}

// ---- the public calls: plain functions that copy their arguments before any coroutine starts

Task<std::optional<nlohmann::json>> ApiClient::get(std::string_view path, QueryParams query) {
  return objectOrNothing(makeCall("GET", path, std::move(query), std::nullopt));
}

Task<std::optional<nlohmann::json>> ApiClient::getRaw(std::string_view path, QueryParams query) {
  Call call = makeCall("GET", path, std::move(query), std::nullopt);
  call.logMethod = "GET(raw)";
  return rawOrNothing(std::move(call));
}

// Hands back the whole response, with the error kind and status that `get` reduces to nothing.
Task<ApiResponse> ApiClient::getResult(std::string_view path, QueryParams query) {
  return result(makeCall("GET", path, std::move(query), std::nullopt));
}

// The key does more than add a header: with it the POST may be retried, without it a failed POST
// is not.
Task<std::optional<nlohmann::json>> ApiClient::post(std::string_view path,
                                                    std::optional<JsonBody> body,
                                                    std::optional<std::string> idempotencyKey) {
  return objectOrNothing(makeCall("POST", path, {}, body, std::move(idempotencyKey)));
}

Task<ApiResponse> ApiClient::postResult(std::string_view path, std::optional<JsonBody> body,
                                        std::optional<std::string> idempotencyKey) {
  return result(makeCall("POST", path, {}, body, std::move(idempotencyKey)));
}

// PUT is retried without a key, so the body should hold the record's values and not a change to
// add to them.
Task<std::optional<nlohmann::json>> ApiClient::put(std::string_view path, JsonBody body) {
  return objectOrNothing(makeCall("PUT", path, {}, body));
}

Task<ApiResponse> ApiClient::putResult(std::string_view path, JsonBody body) {
  return result(makeCall("PUT", path, {}, body));
}

// Retried like PUT: a body that says "set to 5" may arrive twice without harm, one that says "add
// 5" may not.
Task<std::optional<nlohmann::json>> ApiClient::patch(std::string_view path,
                                                     std::optional<JsonBody> body) {
  return objectOrNothing(makeCall("PATCH", path, {}, body));
}

Task<ApiResponse> ApiClient::patchResult(std::string_view path, std::optional<JsonBody> body) {
  return result(makeCall("PATCH", path, {}, body));
}

}  // namespace morvane

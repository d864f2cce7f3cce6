// The one way the terminal talks to the server's JSON REST API.
//
// Every request goes to the process-wide base URL as it is when the request is sent, so a change
// of address reaches every client at once. The stored tokens carry the origin of the server that
// issued them ("token_origin"): a request carries the stored "jwt" as a bearer token only to that
// origin, and a 401 from it triggers one token refresh through "/auth/refresh" and one re-send.
// Requests that are safe to repeat (GET, PUT, PATCH, DELETE, and a POST carrying an
// Idempotency-Key) are sent again after a transient failure, up to twice, 1 s and 3 s later; a
// plain POST never is, so a lost reply cannot create a record twice.
//
// Failed requests are results, never exceptions: the `...Result` methods return the whole
// ApiResponse, the others return nothing. Each failure writes one "[API]" line; tokens and bodies
// never appear in it.
#ifndef MORVANE_APP_SERVICES_API_API_CLIENT_H_
#define MORVANE_APP_SERVICES_API_API_CLIENT_H_

#include <chrono>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/clock.h"
#include "app/core/secure_store.h"
#include "app/core/task.h"
#include "app/services/api/api_response.h"
#include "app/services/api/http_transport.h"

namespace morvane {

using QueryParams = std::map<std::string, std::string>;

// Told of the requests of a client as they go, for an owner that watches its work for silence.
// Main loop only.
class RequestObserver {
 public:
  virtual ~RequestObserver() = default;
  // One attempt began (the key store's token read included) or ended, answered or not.
  virtual void attemptStarted() = 0;
  virtual void attemptEnded() = 0;
  // The last word of one call, after its retries: what its caller gets.
  virtual void callEnded(const ApiResponse& response) = 0;
};
// Request bodies keep their members in the order they were built.
using JsonBody = nlohmann::ordered_json;

struct ApiClientOptions {
  // Fixed for this client (tests); the process-wide one when absent.
  std::optional<std::string> baseUrl;
  std::shared_ptr<SecureStore> store;  // the process-wide store when null
  Clock* clock = nullptr;              // the system clock when null
  HttpLimits limits;                   // 30 s each phase, 90 s the whole request
  std::vector<Clock::Duration> retryDelays{std::chrono::seconds(1), std::chrono::seconds(3)};
};

// Percent-encodes an id for use as one path segment ("a/b" -> "a%2Fb"), so that no id can move a
// request to another path.
std::string encodePathSegment(std::string_view segment);

class ApiClient {
 public:
  ApiClient();
  explicit ApiClient(ApiClientOptions options);

  // Reads "server_url"; when it holds a text, cuts one trailing "/", appends "/api/v1" unless
  // present, and makes that the base URL of every client from now on; an absent or empty value
  // makes it the build's base URL. When the server the stored tokens would next be sent to is not
  // the origin that issued them, "jwt", "refresh_token" and "token_origin" are deleted; tokens
  // stored before their origin was kept are taken as issued by that server. A failing key-store
  // read propagates.
  static Task<void> configure();
  // The process-wide base URL every client uses.
  static std::string currentBaseUrl();
  // "scheme://host:port" of a URL, the host in lower case and the port made explicit.
  static std::string originOf(const std::string& url);
  // The key store every client and `configure` use unless told otherwise; set once at start-up.
  static void setSecureStore(std::shared_ptr<SecureStore> store);
  static std::shared_ptr<SecureStore> secureStore();
  // Back to the state of a fresh process (tests).
  static void resetBaseUrl();

  std::string baseUrl() const;
  // A copy whose requests each end within `total` (and no phase waits longer), for a caller
  // someone waits on; a tighter limit this client has stays.
  ApiClient within(Clock::Duration total) const;
  // A copy that sends each request once, a keyed POST too: for a press staff see the outcome of
  // and press again themselves (under the same key, send_once.h), rather than wait on resends.
  ApiClient withoutResends() const;
  // Every request of this client, and of every copy made of it, carries `cancel` from now on
  // (none: no cancellation), so that one owner can end all the work it started at once.
  void cancelWith(std::shared_ptr<RequestCancel> cancel);
  // Every write of this client, and of every copy made of it, that went out and got no answer
  // (the connection dropped, the answer was cut or never came) is counted in `counter` from now
  // on (none: not counted), so that work sent blind is not told as done.
  void countUnansweredWith(std::shared_ptr<int> counter);
  // Every request of this client, and of every copy made of it, is told to `observer` from now on
  // (none: to no one).
  void observeWith(std::shared_ptr<RequestObserver> observer);
  // How long each request may take at most, phase by phase and as a whole.
  const HttpLimits& limits() const { return limits_; }
  // The key store this client reads its bearer token from.
  const std::shared_ptr<SecureStore>& store() const { return store_; }
  // Stores the tokens of a sign-in answered by this client's server in `store` (this client's
  // store when null), with that server's origin.
  Task<void> saveTokens(std::optional<std::string> token, std::optional<std::string> refresh,
                        std::shared_ptr<SecureStore> store = nullptr);
  // The stored "jwt" when it was issued by this client's server; nothing otherwise.
  Task<std::optional<std::string>> bearerToken();

  // The body as a JSON object, or nothing when the request failed or the body is empty. A
  // successful body of another shape throws std::runtime_error.
  Task<std::optional<nlohmann::json>> get(std::string_view path, QueryParams query = {});
  // The body in whatever JSON shape it came, or nothing.
  Task<std::optional<nlohmann::json>> getRaw(std::string_view path, QueryParams query = {});
  Task<ApiResponse> getResult(std::string_view path, QueryParams query = {});

  // `idempotencyKey` goes out as the Idempotency-Key header and makes the POST safe to send again
  // after a transient failure. It names one request, not a record: a queued record's push takes
  // it from pushKey (push_key.h), so another body never goes under a key already used.
  Task<std::optional<nlohmann::json>> post(
      std::string_view path, std::optional<JsonBody> body = std::nullopt,
      std::optional<std::string> idempotencyKey = std::nullopt);
  Task<ApiResponse> postResult(std::string_view path, std::optional<JsonBody> body = std::nullopt,
                               std::optional<std::string> idempotencyKey = std::nullopt);
  // The same POST sent once, however it fails (withoutResends): for a press staff see the
  // outcome of and press again themselves, under the same key (send_once.h).
  Task<ApiResponse> postOnce(std::string path, std::optional<JsonBody> body,
                             std::optional<std::string> idempotencyKey);

  Task<std::optional<nlohmann::json>> put(std::string_view path, JsonBody body);
  Task<ApiResponse> putResult(std::string_view path, JsonBody body);

  Task<std::optional<nlohmann::json>> patch(std::string_view path,
                                            std::optional<JsonBody> body = std::nullopt);
  Task<ApiResponse> patchResult(std::string_view path, std::optional<JsonBody> body = std::nullopt);

 private:
  struct Call {
    std::string method;
    std::string logMethod;  // as the log line names it ("GET(raw)")
    std::string path;
    QueryParams query;
    std::optional<std::string> body;
    std::optional<std::string> idempotencyKey;
    // The client's cancellation when the call was made: its retries and its re-send after a
    // token refresh keep it, whoever set another on the client meanwhile.
    std::shared_ptr<RequestCancel> cancel;
    std::shared_ptr<int> unanswered;
    std::shared_ptr<RequestObserver> observer;
    bool cancelTaken = false;
  };
  struct Outcome {
    ApiResponse response;
    bool formatError = false;  // a body that claimed to be JSON and was not
    bool settled = false;      // came from the re-send after a refresh; no further retries
  };

  // The outcome of a request whose work was cancelled before it went out.
  static Outcome cancelledUnsent();
  static Call makeCall(std::string_view method, std::string_view path, QueryParams query,
                       const std::optional<JsonBody>& body,
                       std::optional<std::string> idempotencyKey = std::nullopt);

  Task<Outcome> run(Call call, bool resent);
  Task<Outcome> attempt(Call call, bool resent);
  Task<bool> refreshToken();
  Task<bool> tokensIssuedHere();
  Task<ApiResponse> result(Call call);
  Task<std::optional<nlohmann::json>> objectOrNothing(Call call);
  Task<std::optional<nlohmann::json>> rawOrNothing(Call call);

  bool shouldRetry(const Outcome& outcome, const Call& call) const;
  std::string urlFor(const Call& call, const std::string& base) const;
  Outcome decode(const HttpReply& reply, const Call& call) const;
  static void logFailure(const Call& call, const ApiResponse& response);

  std::optional<std::string> fixedBaseUrl_;
  std::shared_ptr<SecureStore> store_;
  Clock* clock_;
  HttpLimits limits_;
  std::vector<Clock::Duration> retryDelays_;
  // Shared by the copies of this client.
  std::shared_ptr<std::shared_ptr<RequestCancel>> cancel_;
  std::shared_ptr<std::shared_ptr<int>> unanswered_;
  std::shared_ptr<std::shared_ptr<RequestObserver>> observer_;
};

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_API_API_CLIENT_H_

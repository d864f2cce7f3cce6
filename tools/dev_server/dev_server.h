// The fake server: the REST API, direct uploads and the realtime channel, on loopback.
//
// Tests build one per case on port 0, script it (answers, delays, silences, dropped connections),
// point a client at apiUrl() and read back what arrived. The dev_server program runs one with the
// demo business so the terminal can enrol and sell without any other server.
//
// Adding an endpoint is one line:
//   server.api("GET", "/categories/{id}", [](DevRequest& r) { return DevReply::json(...); });
#ifndef MORVANE_TOOLS_DEV_SERVER_DEV_SERVER_H_
#define MORVANE_TOOLS_DEV_SERVER_DEV_SERVER_H_

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

typedef struct _GTlsCertificate GTlsCertificate;

namespace morvane::dev {

struct DevRequest {
  std::string method;
  std::string path;  // decoded by libsoup, so an encoded "/" in an id shows as "/"
  std::map<std::string, std::string> query;    // decoded
  std::map<std::string, std::string> params;   // decoded {placeholders} of the matched route
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;

  // The body parsed as JSON; null when empty or not JSON.
  nlohmann::json json() const;
  std::optional<std::string> header(std::string_view name) const;
  // The token of "Authorization: Bearer <token>".
  std::optional<std::string> bearer() const;
};

struct DevReply {
  enum class Kind {
    answer,
    hang,     // read the request, never answer
    drop,     // close the connection without an answer
    trickle,  // the status and headers, then the body one byte per `every`, never finished
  };
  Kind kind = Kind::answer;
  int status = 200;
  std::string body;
  std::string contentType = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
  std::chrono::milliseconds delay{0};

  static DevReply json(int status, const nlohmann::json& body);
  static DevReply json(const nlohmann::json& body) { return json(200, body); }
  static DevReply text(int status, std::string body, std::string contentType = "text/plain");
  static DevReply empty(int status = 204);
  // {"error": message} and, when given, "code".
  static DevReply error(int status, const std::string& message,
                        const std::optional<std::string>& code = std::nullopt);
  static DevReply hang();
  static DevReply drop();
  // A server that answers and then holds the line: one byte of a JSON answer every `every`.
  static DevReply trickle(std::chrono::milliseconds every, int status = 200);
  std::chrono::milliseconds every{0};  // of a trickle
  DevReply after(std::chrono::milliseconds wait) const;
  // Held back until the test calls DevServer::answerDelayedNow(): the answer comes once the test
  // has looked at what waits for it, however slow the machine is.
  DevReply held() const { return after(std::chrono::minutes(10)); }
  DevReply withHeader(std::string name, std::string value) const;
};

using DevHandler = std::function<DevReply(DevRequest& request)>;

class DevServer {
 public:
  static constexpr std::string_view kApi = "/api/v1";

  struct Options {
    int port = 0;                            // 0: any free port
    bool requireAuth = true;                 // bearer tokens on api() routes and the cable
    GTlsCertificate* tls = nullptr;          // serve HTTPS with this certificate (and key)
    std::chrono::milliseconds cablePing{0};  // Action Cable pings; 0: none
    bool verbose = false;                    // one line per request on stderr
    bool logBodies = false;  // with verbose: each request's body too, PINs and tokens masked
    // Where the tokens and the kept parts (keepState) are kept, so that a restarted server still
    // knows its signed-in terminals and what they sent; empty: in memory only.
    std::string stateFile;
    // Put into every id the server makes while it runs (see uniqueId); the dev_server program
    // sets it from its start time so that ids never repeat across restarts. Empty in tests.
    std::string idStamp;
    // A repeated Idempotency-Key with the same body gets the first answer again, and with
    // another body a 422 "idempotency_key_reused", as a server that keeps its answers per key;
    // off, the routes alone decide (as a server that knows no such header).
    bool honourIdempotencyKeys = true;
  };

  struct Tokens {
    std::string access;
    std::string refresh;
  };

  struct Blob {
    std::string signedId;
    std::string key;
    std::string filename;
    std::string contentType;
    std::string checksum;
    long long byteSize = 0;
    std::optional<std::string> data;  // set once the bytes were PUT
  };

  DevServer();
  explicit DevServer(Options options);
  ~DevServer();
  DevServer(const DevServer&) = delete;
  DevServer& operator=(const DevServer&) = delete;

  // Listens on 127.0.0.1. Throws std::runtime_error when it cannot.
  void start();
  // Stops listening and closes every connection: later requests are refused.
  void stop();

  int port() const { return port_; }
  std::string rootUrl() const;   // http(s)://127.0.0.1:port
  std::string apiUrl() const;    // rootUrl() + "/api/v1"
  std::string cableUrl() const;  // ws(s)://127.0.0.1:port/cable

  // ---- endpoints: `pattern` is a path with {name} segments ----
  void route(std::string method, std::string pattern, DevHandler handler, bool auth = false);
  // Under "/api/v1"; guarded by bearer tokens unless `auth` is false or the server does not
  // require them.
  void api(std::string method, const std::string& pattern, DevHandler handler, bool auth = true);

  // ---- scripting: answers for exactly this method and path (no query; whole path, with
  // "/api/v1"), used before any route and without the token check ----
  void script(std::string method, std::string path, std::vector<DevReply> replies);
  void answerAlways(std::string method, std::string path, DevReply reply);
  // The next `count` requests to this method and path are handled by their route as usual (or
  // given the answer kept for their Idempotency-Key), and then the connection is closed without
  // the answer: the work is done, the client never learns.
  void loseAnswers(std::string method, std::string path, int count);
  // The next `count` requests to this method and path are handled by their route at once, and
  // their answers held back for `wait` (a slow server: the work is done, the answer comes late);
  // an answer lost by loseAnswers is lost after the wait.
  void delayAnswers(std::string method, std::string path, std::chrono::milliseconds wait,
                    int count);
  // Every answer held back for a wait (DevReply::after, held, delayAnswers) goes now; a trickle
  // sends its next byte now and then keeps its pace. Runs the main loop until at least one
  // answer is held, as the request may still be on its way; false when none came within `within`.
  [[nodiscard]] bool answerDelayedNow(std::chrono::milliseconds within = std::chrono::seconds(15));
  // As Options::honourIdempotencyKeys, from now on.
  void honourIdempotencyKeys(bool on) { options_.honourIdempotencyKeys = on; }
  void clearScripts();

  // ---- what arrived ----
  const std::vector<DevRequest>& received() const { return received_; }
  std::vector<DevRequest> received(std::string_view method, std::string_view path) const;
  std::size_t count(std::string_view method, std::string_view path) const;
  void clearReceived() { received_.clear(); }
  // Runs for every request as it arrives (tests read their clock here).
  void onRequest(std::function<void(const DevRequest&)> observer) {
    observer_ = std::move(observer);
  }

  // An id for a record made while the server runs: "<kind>-<n>", or "<kind>-<stamp>-<n>" when
  // the options name a stamp.
  std::string uniqueId(std::string_view kind, long long n) const;

  // ---- tokens ----
  Tokens issueTokens(const std::string& userId);
  bool isValidAccessToken(const std::string& token) const;
  // The user an access token of the request was issued to.
  std::optional<std::string> userOf(const DevRequest& request) const;
  // Every access token issued so far stops working (refresh tokens still do).
  void expireAccessTokens() { accessTokens_.clear(); }

  // ---- what a restarted server still holds (with Options::stateFile) ----
  // A part of the server's records kept in the state file under `name` beside the tokens: `load`
  // is given at once what the file held for it (and is not called when it held nothing), and
  // `save` is asked for the part whenever the file is written. A part the file holds that no one
  // keeps in this run is written back as it was read.
  void keepState(const std::string& name, std::function<nlohmann::json()> save,
                 const std::function<void(const nlohmann::json&)>& load);
  // Writes the state file now: a kept part took a change.
  void saveState() const;

  // ---- the realtime channel at "/cable" ----
  void broadcast(const std::string& channel, const nlohmann::json& message);
  void sendCableFrame(const nlohmann::json& frame);
  void sendCablePing();
  void closeCableClients();
  void rejectChannel(std::string channel) { rejectedChannels_.push_back(std::move(channel)); }
  // Frames the clients sent, decoded, in order.
  const std::vector<nlohmann::json>& cableFrames() const { return cableFrames_; }
  std::size_t cableClientCount() const;

  // ---- direct uploads ----
  const std::map<std::string, Blob>& blobs() const { return blobs_; }
  // Where an uploaded blob is served once its bytes arrived.
  std::string blobUrl(const Blob& blob) const;

  // ---- routes ----
  // Whether a route (not a script) answers this method and path (whole path, with "/api/v1").
  bool hasRoute(std::string_view method, std::string_view path) const;

 private:
  struct Route {
    std::string method;
    std::vector<std::string> segments;
    DevHandler handler;
    bool auth;
  };
  struct CableClient;
  struct Glue;
  friend struct Glue;

  DevReply dispatch(DevRequest& request);
  static DevReply answerOf(const Route& route, DevRequest& request);
  void loadState();
  const Route* findRoute(std::string_view method, std::string_view path,
                         std::map<std::string, std::string>* params) const;
  void installBuiltIns();
  DevReply refresh(DevRequest& request);
  DevReply createDirectUpload(DevRequest& request);
  DevReply receiveUpload(DevRequest& request);
  void cableOpened(void* connection, DevRequest request);
  void cableText(CableClient& client, const std::string& text);

  Options options_;
  void* server_ = nullptr;  // SoupServer
  int port_ = 0;
  std::vector<Route> routes_;
  std::map<std::string, std::deque<DevReply>> scripts_;
  std::map<std::string, DevReply> always_;
  std::map<std::string, int> lostAnswers_;
  std::map<std::string, std::pair<std::chrono::milliseconds, int>> delayedAnswers_;
  // Per Idempotency-Key: the request's body and the answer given to it.
  std::map<std::string, std::pair<std::string, DevReply>> idempotent_;
  std::vector<DevRequest> received_;
  std::function<void(const DevRequest&)> observer_;
  std::map<std::string, std::string> accessTokens_;   // token -> user id
  std::map<std::string, std::string> refreshTokens_;  // token -> user id
  std::vector<std::unique_ptr<CableClient>> cableClients_;
  std::vector<std::string> rejectedChannels_;
  std::vector<nlohmann::json> cableFrames_;
  std::map<std::string, std::function<nlohmann::json()>> keptParts_;  // by name
  nlohmann::json keptAsRead_ = nlohmann::json::object();  // the parts the file held, by name
  std::map<std::string, Blob> blobs_;                     // by key
  std::vector<void*> held_;                               // messages paused for good (hang)
  std::vector<unsigned> delayedSources_;  // answers waiting for their delay, and trickles
  unsigned pingSource_ = 0;
  int nextId_ = 1;
};

}  // namespace morvane::dev

#endif  // MORVANE_TOOLS_DEV_SERVER_DEV_SERVER_H_

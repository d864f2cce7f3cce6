/*
 * Runs a local HTTP and websocket server on libsoup whose answers can be routed, scripted,
 * delayed, lost or left hanging. A request enters through Glue::onHttp, is copied into a
 * DevRequest and turned into a DevReply by dispatch(), and the reply's kind then decides what
 * happens to the connection. Websocket clients enter through onCable and are kept in
 * cableClients_, where broadcasts find their subscriptions. The callbacks run from the GLib main
 * loop, so nothing is served unless that loop runs. Messages held open and timers still pending
 * belong to the server object until stop() releases them.
 */
#include "tools/dev_server/dev_server.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace morvane::dev {

namespace {

constexpr GUriFlags kUriFlags = static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS);

// Patterns and request paths are both split here, so they compare piece by piece. The empty piece
// before the leading slash is kept: "/a/b" gives "", "a", "b", and "/a/" has one segment more than
// "/a" and does not match it.
std::vector<std::string> splitPath(std::string_view path) {
  std::vector<std::string> segments;
  std::size_t start = 0;
  // `<=` lets a path that ends in a slash yield its last, empty segment; start then equals the
  // size, which substr accepts.
  while (start <= path.size()) {
    const auto end = path.find('/', start);
    const auto piece =
        path.substr(start, end == std::string_view::npos ? path.size() - start : end - start);
    segments.emplace_back(piece);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return segments;
}

std::string unescape(const std::string& text) {
  gchar* plain = g_uri_unescape_string(text.c_str(), nullptr);
  // GLib returns null for a malformed escape; the text is then used as it came.
  if (plain == nullptr) return text;
  std::string result = plain;
  g_free(plain);
  return result;
}

// Whether a member's value is a secret the log must not show: PINs, passwords, tokens, and the
// activation code that enrols a terminal.
bool isSecretKey(const std::string& key) {
  std::string lower;
  // unsigned char, because tolower is undefined for negative values other than EOF.
  for (unsigned char c : key) lower += static_cast<char>(std::tolower(c));
  for (const char* secret : {"pin", "password", "token", "secret", "activation_code"}) {
    // A match anywhere in the key is enough, so "access_token" and "new_password" are masked too.
    if (lower.find(secret) != std::string::npos) return true;
  }
  return false;
}

// Works on its own copy, so the caller's value keeps its secrets. An object or list under a secret
// key is replaced whole, without descending into it; a null stays null, which lets the log show
// that no secret was sent.
nlohmann::json masked(nlohmann::json value) {
  if (value.is_object()) {
    for (auto& [key, member] : value.items()) {
      member = isSecretKey(key) && !member.is_null() ? nlohmann::json("***") : masked(member);
    }
  } else if (value.is_array()) {
    for (auto& element : value) element = masked(element);
  }
  return value;
}

// A request body as the log shows it: JSON with its secrets masked, anything else by its size
// (uploads are bytes, and a form could carry a secret the mask cannot find).
std::string loggedBody(const std::string& body) {
  if (body.empty()) return "";
  // The last argument turns exceptions off, so text that is not JSON comes back as a discarded
  // value.
  const auto json = nlohmann::json::parse(body, nullptr, false);
  if (json.is_discarded()) return "<" + std::to_string(body.size()) + " bytes>";
  return masked(json).dump();
}

void collectHeader(const char* name, const char* value, gpointer data) {
  // Names are stored in lower case, because HTTP header names ignore case and DevRequest::header()
  // looks them up that way. When a header is repeated, the last value stays.
  auto& headers = *static_cast<std::map<std::string, std::string>*>(data);
  gchar* lower = g_ascii_strdown(name, -1);
  headers[lower] = value;
  g_free(lower);
}

DevRequest readRequest(SoupServerMessage* message) {
  DevRequest request;
  request.method = soup_server_message_get_method(message);
  GUri* uri = soup_server_message_get_uri(message);
  request.path = g_uri_get_path(uri);
  if (const char* query = g_uri_get_query(uri); query != nullptr && *query != '\0') {
    // A query that cannot be parsed gives null and leaves request.query empty; the request itself
    // is still served. The form flag also reads "+" as a space.
    GHashTable* params = g_uri_parse_params(query, -1, "&", G_URI_PARAMS_WWW_FORM, nullptr);
    if (params != nullptr) {
      GHashTableIter iter;
      gpointer key = nullptr;
      gpointer value = nullptr;
      g_hash_table_iter_init(&iter, params);
      while (g_hash_table_iter_next(&iter, &key, &value)) {
        // The table owns both strings, so they are copied before it is released.
        request.query[static_cast<const char*>(key)] = static_cast<const char*>(value);
      }
      g_hash_table_unref(params);
    }
  }
  soup_message_headers_foreach(soup_server_message_get_request_headers(message), collectHeader,
                               &request.headers);
  SoupMessageBody* body = soup_server_message_get_request_body(message);
  if (body != nullptr) {
    GBytes* bytes = soup_message_body_flatten(body);
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    // Copied by length, since an upload may hold zero bytes in the middle.
    if (size > 0) request.body.assign(data, size);
    g_bytes_unref(bytes);
  }
  return request;
}

void answer(SoupServerMessage* message, const DevReply& reply) {
  soup_server_message_set_status(message, static_cast<guint>(reply.status), nullptr);
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
  for (const auto& [name, value] : reply.headers) {
    // Replaces instead of appending, so of two reply headers with the same name the later one is
    // sent.
    soup_message_headers_replace(headers, name.c_str(), value.c_str());
  }
  if (!reply.body.empty()) {
    // libsoup takes its own copy because the reply may be gone before the bytes are written. With
    // a body, contentType also overrides a Content-Type set in the headers above.
    soup_server_message_set_response(message, reply.contentType.c_str(), SOUP_MEMORY_COPY,
                                     reply.body.data(), reply.body.size());
  }
}

void dropConnection(SoupServerMessage* message) {
  // Stealing takes the connection out of the server's hands, so no response is written and the
  // client just sees it close. The stream is ours from here and has to be released.
  GIOStream* stream = soup_server_message_steal_connection(message);
  if (stream != nullptr) {
    g_io_stream_close(stream, nullptr, nullptr);
    g_object_unref(stream);
  }
}

// An Action Cable identifier is itself JSON text: {"channel":"Orders","id":1} gives "Orders". Text
// that is not an object, or has no string under "channel", gives nothing.
std::optional<std::string> channelOf(const std::string& identifier) {
  const auto identity = nlohmann::json::parse(identifier, nullptr, false);
  if (!identity.is_object()) return std::nullopt;
  auto it = identity.find("channel");
  if (it == identity.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

// ---- requests and replies ----

nlohmann::json DevRequest::json() const {
  // An empty body and one that is not JSON both read as null, so a handler cannot tell them apart
  // here.
  if (body.empty()) return nullptr;
  auto parsed = nlohmann::json::parse(body, nullptr, false);
  return parsed.is_discarded() ? nlohmann::json() : parsed;
}

std::optional<std::string> DevRequest::header(std::string_view name) const {
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(g_ascii_tolower(c)); });
  auto it = headers.find(lower);
  if (it == headers.end()) return std::nullopt;
  return it->second;
}

// The prefix is matched with its exact case and its space. "Bearer abc" gives "abc", and "Bearer "
// alone gives an empty token rather than none.
std::optional<std::string> DevRequest::bearer() const {
  auto value = header("authorization");
  constexpr std::string_view kPrefix = "Bearer ";
  if (!value || !value->starts_with(kPrefix)) return std::nullopt;
  return value->substr(kPrefix.size());
}

DevReply DevReply::json(int status, const nlohmann::json& body) {
  DevReply reply;
  reply.status = status;
  reply.body = body.dump();
  return reply;
}

DevReply DevReply::text(int status, std::string body, std::string contentType) {
  DevReply reply;
  reply.status = status;
  reply.body = std::move(body);
  reply.contentType = std::move(contentType);
  return reply;
}

DevReply DevReply::empty(int status) {
  DevReply reply;
  reply.status = status;
  return reply;
}

DevReply DevReply::error(int status, const std::string& message,
                         const std::optional<std::string>& code) {
  nlohmann::json body = {{"error", message}};
  // The code member is left out when there is no code, not sent as null.
  if (code) body["code"] = *code;
  return json(status, body);
}

// The kind is acted on in Glue::onHttp, which keeps the message open and unanswered until stop().
DevReply DevReply::hang() {
  DevReply reply;
  reply.kind = Kind::hang;
  return reply;
}

DevReply DevReply::drop() {
  DevReply reply;
  reply.kind = Kind::drop;
  return reply;
}

// Only the status and the interval are used for this kind; startTrickle() reads neither the body
// nor the headers nor a delay.
DevReply DevReply::trickle(std::chrono::milliseconds every, int status) {
  DevReply reply;
  reply.kind = Kind::trickle;
  reply.status = status;
  reply.every = every;
  return reply;
}

// Returns a changed copy, so one reply can serve as the base of several. The wait applies to
// answers and drops; onHttp does not read it for a hang or a trickle.
DevReply DevReply::after(std::chrono::milliseconds wait) const {
  DevReply reply = *this;
  reply.delay = wait;
  return reply;
}

DevReply DevReply::withHeader(std::string name, std::string value) const {
  DevReply reply = *this;
  reply.headers.emplace_back(std::move(name), std::move(value));
  return reply;
}

// ---- the realtime channel's clients ----

struct DevServer::CableClient {
  DevServer* server = nullptr;
  // Holds a reference of its own, taken in cableOpened() and given back in the destructor.
  SoupWebsocketConnection* connection = nullptr;
  // Kept exactly as the client sent them, since confirmations and broadcasts have to repeat the
  // same text for the client to recognise its subscription.
  std::vector<std::string> identifiers;

  ~CableClient() {
    // The handlers carry this object as their data, so they go first; otherwise a late message
    // would reach a deleted client. The connection is released last, after the close that still
    // needs it.
    g_signal_handlers_disconnect_by_data(connection, this);
    if (isOpen())
      soup_websocket_connection_close(connection, SOUP_WEBSOCKET_CLOSE_GOING_AWAY, nullptr);
    g_object_unref(connection);
  }
  bool isOpen() const {
    return soup_websocket_connection_get_state(connection) == SOUP_WEBSOCKET_STATE_OPEN;
  }
  void send(const nlohmann::json& frame) {
    // A frame for a closed or closing connection is dropped silently.
    if (isOpen()) soup_websocket_connection_send_text(connection, frame.dump().c_str());
  }
};

// libsoup's callbacks.
struct DevServer::Glue {
  static void onHttp(SoupServer*, SoupServerMessage* message, const char*, GHashTable*,
                     gpointer data) {
    auto* self = static_cast<DevServer*>(data);
    DevRequest request = readRequest(message);
    const DevReply reply = self->dispatch(request);
    if (self->options_.verbose) {
      // Kinds other than a plain answer are logged with status 0. The string from loggedBody()
      // lives until the whole call ends, so its c_str() is valid while printing.
      std::fprintf(stderr, "[DEV] %s %s -> %d%s%s\n", request.method.c_str(), request.path.c_str(),
                   reply.kind == DevReply::Kind::answer ? reply.status : 0,
                   self->options_.logBodies && !request.body.empty() ? " " : "",
                   self->options_.logBodies ? loggedBody(request.body).c_str() : "");
    }
    switch (reply.kind) {
      case DevReply::Kind::trickle:
        startTrickle(self, message, reply);
        return;
      case DevReply::Kind::hang:
        // Without the pause libsoup would send a response as soon as this callback returns. The
        // reference keeps the message alive until stop() gives it back.
        soup_server_message_pause(message);
        self->held_.push_back(g_object_ref(message));
        return;
      case DevReply::Kind::drop:
      case DevReply::Kind::answer:
        if (reply.delay.count() > 0) {
          soup_server_message_pause(message);
          // The local reply ends with this callback, so the timer gets its own copy along with a
          // reference to the message. forgetDelayed() frees both whether the timer fires or is
          // removed.
          auto* delayed = new Delayed{self, SOUP_SERVER_MESSAGE(g_object_ref(message)), reply};
          delayed->source =
              g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(reply.delay.count()),
                                 &Glue::answerLater, delayed, &Glue::forgetDelayed);
          // The id is kept so that stop() can cancel the timer and answerDelayedNow() can bring it
          // forward.
          self->delayedSources_.push_back(delayed->source);
        } else if (reply.kind == DevReply::Kind::drop) {
          dropConnection(message);
        } else {
          answer(message, reply);
        }
        return;
    }
  }

  static void onCable(SoupServer*, SoupServerMessage* message, const char*,
                      SoupWebsocketConnection* connection, gpointer data) {
    static_cast<DevServer*>(data)->cableOpened(connection, readRequest(message));
  }

  static void onCableMessage(SoupWebsocketConnection*, gint type, GBytes* message, gpointer data) {
    // Binary frames are ignored; the channel speaks JSON text.
    if (type != SOUP_WEBSOCKET_DATA_TEXT) return;
    auto* client = static_cast<CableClient*>(data);
    gsize size = 0;
    const auto* bytes = static_cast<const char*>(g_bytes_get_data(message, &size));
    client->server->cableText(*client, std::string(bytes, size));
  }

  // An answer held back for its delay; dropped unsent when the server stops first.
  struct Delayed {
    DevServer* server;
    SoupServerMessage* message;
    DevReply reply;
    guint source = 0;
  };

  static gboolean answerLater(gpointer data) {
    auto* delayed = static_cast<Delayed*>(data);
    auto& sources = delayed->server->delayedSources_;
    // A fired timer takes its own id off the list, so stop() does not try to remove a source that
    // no longer exists.
    sources.erase(std::remove(sources.begin(), sources.end(), delayed->source), sources.end());
    soup_server_message_unpause(delayed->message);
    if (delayed->reply.kind == DevReply::Kind::drop) {
      dropConnection(delayed->message);
    } else {
      answer(delayed->message, delayed->reply);
    }
    // GLib now drops the source and calls forgetDelayed(), so `delayed` must not be used beyond
    // this point.
    return G_SOURCE_REMOVE;
  }

  static void forgetDelayed(gpointer data) {
    auto* delayed = static_cast<Delayed*>(data);
    g_object_unref(delayed->message);
    delete delayed;
  }

  // An answer under way one byte at a time, until the client goes or the server stops.
  struct Trickle {
    DevServer* server;
    SoupServerMessage* message;
    guint source = 0;
    // Set by the message's "finished" signal and read at the next tick, which ends the timer. The
    // struct is thus freed in one place only, forgetTrickle().
    bool finished = false;
  };

  static void startTrickle(DevServer* self, SoupServerMessage* message, const DevReply& reply) {
    soup_server_message_set_status(message, static_cast<guint>(reply.status), nullptr);
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
    // Chunked, because the length is never known: the body is not completed, so the client keeps
    // waiting for its end.
    soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
    soup_message_headers_set_content_type(headers, "application/json", nullptr);
    auto* trickle = new Trickle{self, SOUP_SERVER_MESSAGE(g_object_ref(message))};
    g_signal_connect(message, "finished", G_CALLBACK(&Glue::trickleFinished), trickle);
    // An interval of 0 is raised to 1 ms, so the timer does not keep the main loop busy without a
    // break.
    trickle->source = g_timeout_add_full(G_PRIORITY_DEFAULT,
                                         static_cast<guint>(std::max<long>(1, reply.every.count())),
                                         &Glue::trickleByte, trickle, &Glue::forgetTrickle);
    // Shares the list of the delayed answers, so stop() ends a trickle as well.
    self->delayedSources_.push_back(trickle->source);
  }

  static void trickleFinished(SoupServerMessage*, gpointer data) {
    static_cast<Trickle*>(data)->finished = true;
  }

  static gboolean trickleByte(gpointer data) {
    auto* trickle = static_cast<Trickle*>(data);
    if (trickle->finished) {
      auto& sources = trickle->server->delayedSources_;
      sources.erase(std::remove(sources.begin(), sources.end(), trickle->source), sources.end());
      return G_SOURCE_REMOVE;
    }
    // A space is valid whitespace before a JSON value, so the bytes alone give a parser no reason
    // to fail.
    soup_message_body_append(soup_server_message_get_response_body(trickle->message),
                             SOUP_MEMORY_STATIC, " ", 1);
    // libsoup waits once it has written the chunks it has, so each new byte needs this to be sent.
    soup_server_message_unpause(trickle->message);
    return G_SOURCE_CONTINUE;
  }

  static void forgetTrickle(gpointer data) {
    auto* trickle = static_cast<Trickle*>(data);
    // When stop() removes the timer, the message may still live and finish later; its signal must
    // not reach the deleted struct.
    g_signal_handlers_disconnect_by_data(trickle->message, trickle);
    g_object_unref(trickle->message);
    delete trickle;
  }

  static gboolean onPing(gpointer data) {
    static_cast<DevServer*>(data)->sendCablePing();
    return G_SOURCE_CONTINUE;
  }
};

// ---- the server ----

DevServer::DevServer() : DevServer(Options{}) {}

DevServer::DevServer(Options options) : options_(std::move(options)) {
  // findRoute() takes the first match, so the built-in routes win over the same pattern registered
  // later.
  installBuiltIns();
  loadState();
}

DevServer::~DevServer() {
  stop();
  if (server_ != nullptr) g_object_unref(server_);
}

void DevServer::start() {
  SoupServer* server = options_.tls != nullptr
                           ? soup_server_new("tls-certificate", options_.tls, nullptr)
                           : soup_server_new(nullptr, nullptr);
  // A null path takes the requests no more specific handler claims, so routing is left to
  // dispatch().
  soup_server_add_handler(server, nullptr, &Glue::onHttp, this, nullptr);
  soup_server_add_websocket_handler(server, "/cable", nullptr, nullptr, &Glue::onCable, this,
                                    nullptr);
  auto flags = static_cast<SoupServerListenOptions>(
      SOUP_SERVER_LISTEN_IPV4_ONLY | (options_.tls != nullptr ? SOUP_SERVER_LISTEN_HTTPS : 0));
  GError* error = nullptr;
  // Listens on the loopback interface only. On failure the local server is released and server_ is
  // not set, so the destructor has nothing of it to free.
  if (!soup_server_listen_local(server, static_cast<guint>(options_.port), flags, &error)) {
    const std::string text = error->message;
    g_error_free(error);
    g_object_unref(server);
    throw std::runtime_error("dev server cannot listen: " + text);
  }
  GSList* uris = soup_server_get_uris(server);
  // Read back from the listener, because with port 0 the system picks a free one. The URL methods
  // are therefore only useful after start().
  port_ = uris != nullptr ? g_uri_get_port(static_cast<GUri*>(uris->data)) : 0;
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  server_ = server;
  if (options_.cablePing.count() > 0) {
    pingSource_ =
        g_timeout_add(static_cast<guint>(options_.cablePing.count()), &Glue::onPing, this);
  }
}

void DevServer::stop() {
  // The ping goes first, as its callback uses this server and its clients.
  if (pingSource_ != 0) g_source_remove(pingSource_);
  pingSource_ = 0;
  cableClients_.clear();
  if (server_ != nullptr) soup_server_disconnect(SOUP_SERVER(server_));
  const auto delayed = std::move(delayedSources_);
  delayedSources_.clear();
  // Removing a source runs its destroy callback, which frees the message reference and the struct;
  // the pending answer is not sent.
  for (guint source : delayed) g_source_remove(source);
  for (void* message : held_) g_object_unref(message);
  held_.clear();
}

// Waits up to `within` for a delayed answer to be pending, running the main loop so that the
// request can arrive, and returns false if none does. True means the timers are due, not that the
// answers are out: they go when the loop runs next.
bool DevServer::answerDelayedNow(std::chrono::milliseconds within) {
  const auto until = std::chrono::steady_clock::now() + within;
  while (delayedSources_.empty() && std::chrono::steady_clock::now() < until) {
    // Does not block, so the deadline is checked again after at most a short sleep when nothing is
    // ready.
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
  if (delayedSources_.empty()) return false;
  for (guint id : delayedSources_) {
    if (GSource* source = g_main_context_find_source_by_id(nullptr, id); source != nullptr) {
      // Only marks the timer as due. No callback runs inside this loop, so delayedSources_ does
      // not change while it is walked.
      g_source_set_ready_time(source, 0);
    }
  }
  return true;
}

std::string DevServer::rootUrl() const {
  return std::string(options_.tls != nullptr ? "https" : "http") +
         "://127.0.0.1:" + std::to_string(port_);
}

std::string DevServer::apiUrl() const { return rootUrl() + std::string(kApi); }

std::string DevServer::cableUrl() const {
  return std::string(options_.tls != nullptr ? "wss" : "ws") +
         "://127.0.0.1:" + std::to_string(port_) + "/cable";
}

void DevServer::route(std::string method, std::string pattern, DevHandler handler, bool auth) {
  routes_.push_back(Route{std::move(method), splitPath(pattern), std::move(handler), auth});
}

void DevServer::api(std::string method, const std::string& pattern, DevHandler handler, bool auth) {
  route(std::move(method), std::string(kApi) + pattern, std::move(handler), auth);
}

// Replies are used once each, in order, and a second call adds to the queue. The path is compared
// with the request's full path, so it needs the API prefix and real values in place of {id}.
void DevServer::script(std::string method, std::string path, std::vector<DevReply> replies) {
  auto& queue = scripts_[method + " " + path];
  for (auto& reply : replies) queue.push_back(std::move(reply));
}

void DevServer::answerAlways(std::string method, std::string path, DevReply reply) {
  always_[method + " " + path] = std::move(reply);
}

// The handler still runs and its effects stay; only the reply is replaced by a dropped connection.
// The count is set, not added to, so 0 turns it off.
void DevServer::loseAnswers(std::string method, std::string path, int count) {
  lostAnswers_[method + " " + path] = count;
}

void DevServer::delayAnswers(std::string method, std::string path, std::chrono::milliseconds wait,
                             int count) {
  delayedAnswers_[method + " " + path] = {wait, count};
}

// Clears only the test's overrides. Routes, the recorded requests and the answers kept for
// idempotency keys stay.
void DevServer::clearScripts() {
  scripts_.clear();
  always_.clear();
  lostAnswers_.clear();
  delayedAnswers_.clear();
}

std::vector<DevRequest> DevServer::received(std::string_view method, std::string_view path) const {
  std::vector<DevRequest> matching;
  for (const auto& request : received_) {
    if (request.method == method && request.path == path) matching.push_back(request);
  }
  return matching;
}

std::size_t DevServer::count(std::string_view method, std::string_view path) const {
  return static_cast<std::size_t>(
      std::count_if(received_.begin(), received_.end(),
                    [&](const DevRequest& r) { return r.method == method && r.path == path; }));
}

const DevServer::Route* DevServer::findRoute(std::string_view method, std::string_view path,
                                             std::map<std::string, std::string>* params) const {
  const auto segments = splitPath(path);
  for (const auto& route : routes_) {
    // The number of segments has to be equal, so a {name} takes exactly one segment and never
    // spans a slash.
    if (route.method != method || route.segments.size() != segments.size()) continue;
    std::map<std::string, std::string> found;
    bool same = true;
    for (std::size_t i = 0; i < segments.size() && same; ++i) {
      const auto& want = route.segments[i];
      if (want.size() > 2 && want.front() == '{' && want.back() == '}') {
        // Pattern "/items/{id}" on "/items/a%20b" gives id "a b". Literal segments are compared
        // without unescaping.
        found[want.substr(1, want.size() - 2)] = unescape(segments[i]);
      } else {
        same = want == segments[i];
      }
    }
    if (same) {
      // Parameters are handed over only on a full match, so a route that fails halfway leaves
      // nothing behind.
      if (params != nullptr) *params = std::move(found);
      // Points into routes_, so it is valid only until another route is added.
      return &route;
    }
  }
  return nullptr;
}

bool DevServer::hasRoute(std::string_view method, std::string_view path) const {
  return findRoute(method, path, nullptr) != nullptr;
}

// A body of another shape than a route reads (none at all, a list, a text where an object is
// read) is the client's fault: answered as a real API answers it, never the end of the server.
DevReply DevServer::answerOf(const Route& route, DevRequest& request) {
  try {
    // Only JSON errors become a 422; an exception of another type passes through.
    return route.handler(request);
  } catch (const nlohmann::json::exception& error) {
    std::fprintf(stderr, "[DEV] %s %s: a body of the wrong shape (%s)\n", request.method.c_str(),
                 request.path.c_str(), error.what());
    return DevReply::error(422, "The request body is not of the shape this route takes",
                           "validation_failed");
  }
}

// Decides the reply in a fixed order: standing answer, script, route, token, remembered answer,
// handler, and last the loss and the delay. The request is recorded before any of it, so
// received() and count() include refused and scripted requests, with their path parameters when a
// route matched.
DevReply DevServer::dispatch(DevRequest& request) {
  const std::string key = request.method + " " + request.path;
  const Route* matched = findRoute(request.method, request.path, &request.params);
  received_.push_back(request);
  if (observer_) observer_(request);

  // Standing and scripted replies return at once: they need no route or token, and use up none of
  // the lost or delayed counts.
  if (auto it = always_.find(key); it != always_.end()) return it->second;
  if (auto it = scripts_.find(key); it != scripts_.end() && !it->second.empty()) {
    DevReply reply = std::move(it->second.front());
    it->second.pop_front();
    return reply;
  }
  if (matched == nullptr) return DevReply::error(404, "Not found", "not_found");
  if (matched->auth && options_.requireAuth) {
    const auto token = request.bearer();
    if (!token || !isValidAccessToken(*token)) {
      return DevReply::error(401, "Unauthorized", "unauthorized");
    }
  }
  const auto idempotencyKey =
      options_.honourIdempotencyKeys ? request.header("idempotency-key") : std::nullopt;
  // Method and path are part of the name, so the same key on two paths stands for two requests.
  const std::string remembered = idempotencyKey ? key + " " + *idempotencyKey : std::string();
  std::optional<DevReply> kept;
  if (idempotencyKey) {
    if (auto it = idempotent_.find(remembered); it != idempotent_.end()) {
      // A key names one request: the same key over another body is a client's mistake, and
      // neither the first answer nor a new one would be right for it.
      if (it->second.first != request.body) {
        return DevReply::error(422, "This Idempotency-Key was already used for another request",
                               "idempotency_key_reused");
      }
      kept = it->second.second;
    }
  }
  // The answer kept for the key is given again, and it can be lost or late like any other.
  DevReply reply = kept ? *kept : answerOf(*matched, request);
  // Remembered before the loss below. With one lost answer, the first POST is applied and dropped,
  // and a retry with the same key and body gets the kept answer without being applied again. Error
  // answers are kept too, while hangs, drops and trickles are not.
  if (idempotencyKey && !kept && reply.kind == DevReply::Kind::answer) {
    idempotent_[remembered] = {request.body, reply};
  }
  if (auto it = lostAnswers_.find(key); it != lostAnswers_.end() && it->second > 0) {
    --it->second;
    reply = DevReply::drop();
  }
  // A lost answer is lost late as well: the connection closes once the wait is over.
  if (auto it = delayedAnswers_.find(key); it != delayedAnswers_.end() && it->second.second > 0) {
    --it->second.second;
    reply = reply.after(it->second.first);
  }
  return reply;
}

void DevServer::installBuiltIns() {
  // Needs no access token, since a client refreshes when its own has run out.
  api(
      "POST", "/auth/refresh", [this](DevRequest& r) { return refresh(r); }, false);
  route("POST", "/rails/active_storage/direct_uploads", [this](DevRequest& r) {
    if (options_.requireAuth) {
      const auto token = r.bearer();
      if (!token || !isValidAccessToken(*token)) {
        return DevReply::error(401, "Unauthorized", "unauthorized");
      }
    }
    return createDirectUpload(r);
  });
  route("PUT", "/rails/active_storage/disk/{key}",
        [this](DevRequest& r) { return receiveUpload(r); });
  route("GET", "/rails/active_storage/blobs/{id}/{filename}", [this](DevRequest& r) {
    for (const auto& [key, blob] : blobs_) {
      // blobs_ is keyed differently, so the signed id is searched for. A blob without data yet is
      // answered like an unknown one, and the filename in the path is not checked.
      if (blob.signedId == r.params["id"] && blob.data) {
        return DevReply::text(200, *blob.data, blob.contentType);
      }
    }
    return DevReply::error(404, "Not found", "not_found");
  });
}

// ---- the realtime channel ----

void DevServer::cableOpened(void* connection, DevRequest request) {
  // The opening request is recorded like any HTTP request, so a test can find it under its path.
  received_.push_back(request);
  if (observer_) observer_(request);
  auto client = std::make_unique<CableClient>();
  client->server = this;
  client->connection = SOUP_WEBSOCKET_CONNECTION(g_object_ref(connection));
  // Allows messages up to 16,777,216 bytes; libsoup closes the connection on a larger one.
  soup_websocket_connection_set_max_incoming_payload_size(client->connection, 16 * 1024 * 1024);
  // The raw pointer stays valid after the move into cableClients_, because only ownership moves
  // and not the object.
  g_signal_connect(client->connection, "message", G_CALLBACK(&Glue::onCableMessage), client.get());
  auto token = request.query.find("token");
  // The token is read from the query here, not from the Authorization header.
  const bool allowed =
      !options_.requireAuth || (token != request.query.end() && isValidAccessToken(token->second));
  if (allowed) {
    client->send({{"type", "welcome"}});
  } else {
    // As Action Cable rejects a connection: say why, then close.
    client->send({{"type", "disconnect"}, {"reason", "unauthorized"}, {"reconnect", false}});
    soup_websocket_connection_close(client->connection, SOUP_WEBSOCKET_CLOSE_POLICY_VIOLATION,
                                    nullptr);
  }
  // A refused client is kept as well, which holds its connection while the close completes. Closed
  // clients stay in the list until stop(), and isOpen() keeps them out of sends and counts.
  cableClients_.push_back(std::move(client));
}

void DevServer::cableText(CableClient& client, const std::string& text) {
  const auto frame = nlohmann::json::parse(text, nullptr, false);
  if (frame.is_discarded()) return;
  // Any valid JSON is recorded, even a frame the checks below ignore.
  cableFrames_.push_back(frame);
  if (!frame.is_object() || !frame.contains("identifier") || !frame["identifier"].is_string()) {
    return;
  }
  const std::string identifier = frame["identifier"].get<std::string>();
  const std::string command = frame.value("command", "");
  if (command == "subscribe") {
    const auto channel = channelOf(identifier);
    // An identifier without a readable channel is refused just like a channel listed in
    // rejectedChannels_.
    const bool rejected = !channel || std::find(rejectedChannels_.begin(), rejectedChannels_.end(),
                                                *channel) != rejectedChannels_.end();
    if (!rejected) client.identifiers.push_back(identifier);
    client.send({{"identifier", identifier},
                 {"type", rejected ? "reject_subscription" : "confirm_subscription"}});
  } else if (command == "unsubscribe") {
    auto& ids = client.identifiers;
    // Removes every copy of the identifier, so one unsubscribe is enough after a repeated
    // subscribe.
    ids.erase(std::remove(ids.begin(), ids.end(), identifier), ids.end());
  }
}

void DevServer::broadcast(const std::string& channel, const nlohmann::json& message) {
  for (const auto& client : cableClients_) {
    for (const auto& identifier : client->identifiers) {
      // Sent once per matching subscription, wrapped in that subscription's own identifier: a
      // client with two on this channel gets two frames. An identifier without a channel never
      // equals the name.
      if (channelOf(identifier) == channel) {
        client->send({{"identifier", identifier}, {"message", message}});
      }
    }
  }
}

// Goes to the open clients as it is, whatever they subscribe to and without an identifier around
// it.
void DevServer::sendCableFrame(const nlohmann::json& frame) {
  for (const auto& client : cableClients_) client->send(frame);
}

void DevServer::sendCablePing() {
  sendCableFrame({{"type", "ping"}, {"message", static_cast<long long>(std::time(nullptr))}});
}

// The entries stay in cableClients_, so a client that reconnects is added as a new one beside its
// closed predecessor.
void DevServer::closeCableClients() {
  for (const auto& client : cableClients_) {
    if (client->isOpen()) {
      soup_websocket_connection_close(client->connection, SOUP_WEBSOCKET_CLOSE_NORMAL, nullptr);
    }
  }
}

std::size_t DevServer::cableClientCount() const {
  return static_cast<std::size_t>(
      std::count_if(cableClients_.begin(), cableClients_.end(),
                    [](const auto& client) { return client->isOpen(); }));
}

}  // namespace morvane::dev

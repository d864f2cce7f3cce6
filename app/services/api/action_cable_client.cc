/*
 * Runs one Action Cable subscription over a libsoup websocket. `connect` lists a new socket and
 * starts its opening; once it is open, the handlers are attached and the queued frames go out.
 * Incoming text is parsed, then either changes the confirmed state or goes to the message stream.
 * Only the last listed socket may act on the client, and `connected_` is compared with
 * `lastEmitted_` to decide whether a status is said.
 */
#include "app/services/api/action_cable_client.h"

#include <libsoup/soup.h>

#include <stdexcept>

#include "app/core/glib_ptr.h"
#include "app/core/log.h"
#include "app/services/api/http_transport.h"
#include "app/utils/bounded_json.h"

namespace morvane {

// One websocket: opening, open or closed. Signal handlers point at it and are cut when it goes.
struct ActionCableClient::Socket {
  ActionCableClient* owner = nullptr;
  GCancellable* cancellable = g_cancellable_new();
  // Null until the opening succeeds; from then on this socket owns the reference and releases it
  // in its destructor.
  SoupWebsocketConnection* connection = nullptr;
  std::vector<std::string> queued;  // frames written while the socket was opening
  // Set by `close`. `onOpened` reads it to shut a connection that arrives too late, and `connect`
  // to drop finished sockets from the list.
  bool closing = false;

  ~Socket() {
    g_cancellable_cancel(cancellable);
    g_object_unref(cancellable);
    if (connection != nullptr) {
      // The handlers hold a plain pointer to this socket, so they are cut before the close; a
      // "closed" signal would otherwise reach a destroyed object.
      g_signal_handlers_disconnect_by_data(connection, this);
      if (soup_websocket_connection_get_state(connection) == SOUP_WEBSOCKET_STATE_OPEN) {
        soup_websocket_connection_close(connection, SOUP_WEBSOCKET_CLOSE_NORMAL, nullptr);
      }
      g_object_unref(connection);
    }
  }

  void write(const std::string& text) {
    if (connection == nullptr) {
      queued.push_back(text);
    } else if (soup_websocket_connection_get_state(connection) == SOUP_WEBSOCKET_STATE_OPEN) {
      soup_websocket_connection_send_text(connection, text.c_str());
    }
  }

  void close() {
    closing = true;
    queued.clear();
    if (connection == nullptr) {
      g_cancellable_cancel(cancellable);
    } else if (soup_websocket_connection_get_state(connection) == SOUP_WEBSOCKET_STATE_OPEN) {
      soup_websocket_connection_close(connection, SOUP_WEBSOCKET_CLOSE_NORMAL, nullptr);
    }
  }

  // The pending opening owns a heap-allocated weak pointer, not the socket, so the client may drop
  // the socket meanwhile. The weak pointer is deleted before any return.
  static void onOpened(GObject* source, GAsyncResult* result, gpointer data) {
    auto* weak = static_cast<std::weak_ptr<Socket>*>(data);
    auto socket = weak->lock();
    delete weak;
    GError* error = nullptr;
    SoupWebsocketConnection* connection =
        soup_session_websocket_connect_finish(SOUP_SESSION(source), result, &error);
    // The opening may have succeeded before the cancellation took effect. No socket takes the
    // connection then, so it is closed and released here.
    if (!socket || socket->closing) {
      g_clear_error(&error);
      if (connection != nullptr) {
        soup_websocket_connection_close(connection, SOUP_WEBSOCKET_CLOSE_NORMAL, nullptr);
        g_object_unref(connection);
      }
      return;
    }
    if (connection == nullptr) {
      const std::string text = error->message;
      g_clear_error(&error);
      if (!socket->current()) return;
      socket->owner->onSocketError(text);
      socket->owner->onSocketClosed();
      return;
    }
    // Set before the queue is flushed: `write` would otherwise put each frame back in the queue
    // instead of sending it.
    socket->connection = connection;
    soup_websocket_connection_set_max_incoming_payload_size(connection, kMaxIncomingMessageBytes);
    g_signal_connect(connection, "message", G_CALLBACK(&Socket::onMessage), socket.get());
    g_signal_connect(connection, "error", G_CALLBACK(&Socket::onError), socket.get());
    g_signal_connect(connection, "closed", G_CALLBACK(&Socket::onClosed), socket.get());
    auto queued = std::move(socket->queued);
    for (const auto& text : queued) socket->write(text);
  }

  // Only the current socket speaks for the client: an earlier one that is still closing (or was
  // left open) must neither deliver a frame twice nor end the new socket's confirmed state.
  bool current() const { return !owner->sockets_.empty() && owner->sockets_.back().get() == this; }

  static void onMessage(SoupWebsocketConnection*, gint type, GBytes* message, gpointer data) {
    auto* socket = static_cast<Socket*>(data);
    if (type != SOUP_WEBSOCKET_DATA_TEXT || !socket->current()) return;
    gsize size = 0;
    // The bytes need not end in a zero, so the text is built from pointer and size.
    const auto* bytes = static_cast<const char*>(g_bytes_get_data(message, &size));
    socket->owner->handleText(std::string(bytes, size));
  }

  static void onError(SoupWebsocketConnection*, GError* error, gpointer data) {
    auto* socket = static_cast<Socket*>(data);
    if (socket->current()) socket->owner->onSocketError(error->message);
  }

  static void onClosed(SoupWebsocketConnection*, gpointer data) {
    auto* socket = static_cast<Socket*>(data);
    if (socket->current()) socket->owner->onSocketClosed();
  }
};

namespace {
std::string escapeQueryValue(const std::string& value) {
  const GCharPtr escaped(g_uri_escape_string(value.c_str(), nullptr, FALSE));
  return escaped.get();
}

nlohmann::ordered_json commandFrame(const char* command, const std::string& identifier) {
  return nlohmann::ordered_json{{"command", command}, {"identifier", identifier}};
}
}  // namespace

ActionCableClient::ActionCableClient() = default;

ActionCableClient::~ActionCableClient() { sockets_.clear(); }

void ActionCableClient::connect(const std::string& url, const std::optional<std::string>& token) {
  const std::string address = token ? url + "?token=" + escapeQueryValue(*token) : url;
  // The address is checked before any member changes, so a throw leaves the current socket and
  // state as they were.
  const GObjectPtr<SoupMessage> message(soup_message_new("GET", address.c_str()));
  if (message == nullptr) throw std::invalid_argument("Not a websocket address");
  connected_ = false;
  // With both flags reset, the first confirmation on the new socket counts as a change and is
  // emitted, even when an earlier socket was confirmed.
  lastEmitted_ = false;
  // Sockets their owner closed are done with; the others stay as the header says.
  std::erase_if(sockets_, [](const auto& earlier) { return earlier->closing; });

  auto socket = std::make_shared<Socket>();
  socket->owner = this;
  sockets_.push_back(socket);
  soup_session_websocket_connect_async(HttpTransport::session(), message.get(), nullptr, nullptr,
                                       G_PRIORITY_DEFAULT, socket->cancellable, &Socket::onOpened,
                                       new std::weak_ptr<Socket>(socket));
  emitStatus();
}

// The identifier is compared as text with the one the server sends back, so member order matters:
// channel "Stock" with {"shop": 7} gives {"channel":"Stock","shop":7}. The ordered JSON type keeps
// that order.
void ActionCableClient::subscribe(const std::string& channel,
                                  const nlohmann::ordered_json& params) {
  nlohmann::ordered_json identity = nlohmann::ordered_json::object();
  identity["channel"] = channel;
  for (const auto& [key, value] : params.items()) identity[key] = value;
  identifier_ = identity.dump();
  send(commandFrame("subscribe", *identifier_));
}

void ActionCableClient::send(const nlohmann::ordered_json& frame) {
  // Without a socket the frame is dropped, not kept for a later connection.
  if (sockets_.empty()) return;
  sockets_.back()->write(frame.dump());
}

void ActionCableClient::disconnect() {
  // Must come before the close and the reset: it needs both the open socket and the identifier. If
  // the socket is still opening, the frame is only queued and `close` discards it.
  if (identifier_) send(commandFrame("unsubscribe", *identifier_));
  if (!sockets_.empty()) sockets_.back()->close();
  identifier_.reset();
  connected_ = false;
  emitStatus();
}

void ActionCableClient::dispose() {
  // Comes before the streams close, so that a last false can still be emitted.
  disconnect();
  messages_.close();
  status_.close();
}

void ActionCableClient::handleText(const std::string& text) {
  const nlohmann::json frame = parseBoundedJson(text);
  if (frame.is_discarded() || !frame.is_object()) return;
  try {
    handleMessage(frame);
  } catch (...) {
    // A frame that cannot be handled is dropped; the channel goes on.
    logLine("API", "A realtime frame could not be handled; dropped");
  }
}

void ActionCableClient::handleMessage(const nlohmann::json& frame) {
  const auto type = frame.find("type");
  // A broadcast carries no "type", so an absent or non-text type becomes an empty kind and falls
  // through to the message check.
  const std::string kind = type != frame.end() && type->is_string() ? type->get<std::string>() : "";
  if (kind == "welcome" || kind == "ping") return;
  // A frame that names another subscription than this client's (another channel, or the same
  // channel for another business) is not for this client's owner.
  const auto named = frame.find("identifier");
  // After `disconnect` there is no identifier, so a late frame that names any subscription counts
  // as foreign.
  const bool foreign = named != frame.end() && (!named->is_string() || !identifier_ ||
                                                named->get<std::string>() != *identifier_);
  if (foreign) return;
  if (kind == "confirm_subscription") {
    connected_ = true;
    emitStatus();
    return;
  }
  // A "disconnect" frame without an identifier passes the check above, so it ends the confirmed
  // state.
  if (kind == "reject_subscription" || kind == "disconnect") {
    connected_ = false;
    emitStatus();
    return;
  }
  // A broadcast always names its subscription; one that does not is nobody's.
  const auto message = frame.find("message");
  if (named != frame.end() && message != frame.end() && message->is_object()) {
    messages_.add(*message);
  }
}

void ActionCableClient::onSocketError(const std::string& error) {
  // The state changes before the error is passed on, so a listener that handles the error finds
  // `isConnected` false.
  connected_ = false;
  emitStatus();
  messages_.addError(error);
}

void ActionCableClient::onSocketClosed() {
  connected_ = false;
  emitStatus();
}

void ActionCableClient::emitStatus() {
  if (connected_ == lastEmitted_) return;
  // Updated before the emission, so a nested call during it would see no change and not repeat the
  // value.
  lastEmitted_ = connected_;
  status_.add(connected_);
}

}  // namespace morvane

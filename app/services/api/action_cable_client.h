// The client of the server's realtime channel: a websocket speaking the Action Cable protocol,
// subscribed to one channel, handing the channel's messages to its owner.
//
// Frames written before the socket is open go out once it opens, so an owner can connect and
// subscribe at once. The client never reconnects by itself: after a rejection, a "disconnect"
// from the server, a socket error or a closed socket it reports false on `status` and stays
// down until its owner calls connect and subscribe again.
#ifndef MORVANE_APP_SERVICES_API_ACTION_CABLE_CLIENT_H_
#define MORVANE_APP_SERVICES_API_ACTION_CABLE_CLIENT_H_

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/core/broadcast_stream.h"

namespace morvane {

class ActionCableClient {
 public:
  // Larger than libsoup's 128 KiB default, which would close the socket on a big broadcast.
  static constexpr unsigned long long kMaxIncomingMessageBytes = 16ull * 1024 * 1024;

  ActionCableClient();
  ~ActionCableClient();
  ActionCableClient(const ActionCableClient&) = delete;
  ActionCableClient& operator=(const ActionCableClient&) = delete;

  // Opens the socket at `url`, with "?token=" and the token (encoded as a query value) when one
  // is given. Throws std::invalid_argument when the address does not parse. An earlier socket of
  // this client is left as it is: disconnect before connecting again.
  void connect(const std::string& url, const std::optional<std::string>& token = std::nullopt);
  // Sends {"command": "subscribe", "identifier": the JSON text of {"channel": channel} followed
  // by every member of `params`} and remembers the identifier.
  void subscribe(const std::string& channel,
                 const nlohmann::ordered_json& params = nlohmann::ordered_json::object());
  // Unsubscribes when subscribed, closes the socket, and reports false when true was last said.
  void disconnect();
  // disconnect, then closes both streams.
  void dispose();

  // The "message" objects of the channel's broadcasts, and the socket's errors.
  BroadcastStream<nlohmann::json>& messages() { return messages_; }
  // The subscription's confirmed state, said only when it changes.
  BroadcastStream<bool>& status() { return status_; }
  bool isConnected() const { return connected_; }

 private:
  struct Socket;
  friend struct Socket;

  void send(const nlohmann::ordered_json& frame);
  void handleText(const std::string& text);
  void handleMessage(const nlohmann::json& frame);
  void onSocketError(const std::string& error);
  void onSocketClosed();
  void emitStatus();

  std::vector<std::shared_ptr<Socket>> sockets_;  // the last one is the current socket
  BroadcastStream<nlohmann::json> messages_;
  BroadcastStream<bool> status_;
  bool lastEmitted_ = false;
  bool connected_ = false;
  std::optional<std::string> identifier_;
};

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_API_ACTION_CABLE_CLIENT_H_

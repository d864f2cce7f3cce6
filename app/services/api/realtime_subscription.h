// The one realtime subscription of a state holder: one client, at most one socket, one listener
// on each of its streams, so that every frame of the channel is handled once.
//
// Method: `open` keeps a subscription that is live (confirmed by the server) for the same channel
// and parameters; anything else (nothing open, a subscription still waiting for its confirmation,
// a rejected or closed one, another channel) is ended first: its listeners are cancelled and its
// socket is closed before the new socket is opened. `close` ends it; `dispose` also ends the
// client's streams.
#ifndef MORVANE_APP_SERVICES_API_REALTIME_SUBSCRIPTION_H_
#define MORVANE_APP_SERVICES_API_REALTIME_SUBSCRIPTION_H_

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/core/state_notifier.h"
#include "app/services/api/action_cable_client.h"

namespace morvane {

class RealtimeSubscription {
 public:
  using OnMessage = std::function<void(const nlohmann::json& message)>;
  using OnStatus = std::function<void(bool confirmed)>;

  struct Request {
    std::string url;
    std::optional<std::string> token;
    std::string channel;
    nlohmann::ordered_json params = nlohmann::ordered_json::object();
  };

  RealtimeSubscription() = default;
  ~RealtimeSubscription() { close(); }
  RealtimeSubscription(const RealtimeSubscription&) = delete;
  RealtimeSubscription& operator=(const RealtimeSubscription&) = delete;

  // True when a new socket was opened, false when the live one was kept (with its listeners, which
  // are then replaced by these). Throws std::invalid_argument when the address does not parse.
  bool open(Request request, OnMessage onMessage, OnStatus onStatus = {});
  void close();
  void dispose();

  bool isConnected() const { return client_.isConnected(); }

 private:
  ActionCableClient client_;
  Subscription messages_;
  Subscription status_;
  std::optional<std::string> identity_;  // channel and parameters of the open subscription
};

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_API_REALTIME_SUBSCRIPTION_H_

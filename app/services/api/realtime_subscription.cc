/*
 * Opens a channel over a client, reusing the live socket when the serialized channel and
 * parameters equal those stored by the last open. The listeners are replaced either way.
 */
#include "app/services/api/realtime_subscription.h"

#include <utility>

namespace morvane {

bool RealtimeSubscription::open(Request request, OnMessage onMessage, OnStatus onStatus) {
  nlohmann::ordered_json identity = nlohmann::ordered_json::object();
  identity["channel"] = request.channel;
  for (const auto& [key, value] : request.params.items()) identity[key] = value;
  // Key order counts in an ordered_json dump: the same parameters in another order open a new
  // socket.
  const std::string wanted = identity.dump();
  const bool keep = identity_ == wanted && client_.isConnected();
  // The listeners go first: nothing the old socket still says reaches the owner.
  messages_.cancel();
  status_.cancel();
  if (!keep) {
    if (identity_) client_.disconnect();
    identity_.reset();
    client_.connect(request.url, request.token);
    client_.subscribe(request.channel, request.params);
    // Stored last: if connect throws, no identity remains that a later open could match.
    identity_ = wanted;
  }
  messages_ = client_.messages().listen(
      [onMessage = std::move(onMessage)](const nlohmann::json& message) { onMessage(message); });
  if (onStatus) status_ = client_.status().listen(std::move(onStatus));
  return !keep;
}

void RealtimeSubscription::close() {
  messages_.cancel();
  status_.cancel();
  if (identity_) client_.disconnect();
  identity_.reset();
}

void RealtimeSubscription::dispose() {
  close();
  client_.dispose();
}

}  // namespace morvane

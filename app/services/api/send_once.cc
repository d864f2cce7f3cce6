/*
 * Keeps one action from being sent twice at a time and remembers answers by key. `begin` hands out
 * a Ticket that holds the action until it is destroyed; `settle` records the outcome that later
 * tickets for that key start from.
 */
#include "app/services/api/send_once.h"

#include <utility>

#include "app/core/log.h"

namespace morvane {

SendOnce::Ticket::Ticket(std::shared_ptr<State> state, std::string action, std::string key,
                         std::optional<ApiResponse> taken)
    : state_(std::move(state)),
      action_(std::move(action)),
      key_(std::move(key)),
      sendKey_(key_),
      taken_(std::move(taken)) {
  if (const auto it = state_->refusals.find(key_); it != state_->refusals.end()) {
    // After two refusals the key "k" is sent as "k-r2", while key_ stays "k" for the lookups.
    sendKey_ += "-r" + std::to_string(it->second);
  }
}

SendOnce::Ticket::~Ticket() {
  if (state_) state_->out.erase(action_);
}

void SendOnce::Ticket::settle(const ApiResponse& response, bool taken) {
  if (!state_) return;
  // Without a status nothing is counted, so a retry keeps its send key.
  if (response.statusCode && !response.isSuccess()) ++state_->refusals[key_];
  if (!taken) return;
  // Only a new key is queued, so takenOrder holds each key once.
  if (state_->taken.insert_or_assign(key_, response).second) state_->takenOrder.push_back(key_);
  while (state_->takenOrder.size() > kKept) {
    state_->taken.erase(state_->takenOrder.front());
    state_->takenOrder.pop_front();
  }
}

std::optional<SendOnce::Ticket> SendOnce::begin(const std::string& action,
                                                const std::string& key) {
  if (!state_->out.insert(action).second) {
    logf("API", "{} is already being sent; this press sends nothing", action);
    return std::nullopt;
  }
  std::optional<ApiResponse> taken;
  if (const auto it = state_->taken.find(key); it != state_->taken.end()) {
    logf("API", "{} was taken by the server already; its answer is given again", key);
    taken = it->second;
  }
  return Ticket(state_, action, key, std::move(taken));
}

}  // namespace morvane

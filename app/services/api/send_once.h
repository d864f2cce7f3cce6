// One send of an action at a time, and one answer for a press repeated.
//
// A button that sends (a count completed, a transfer shipped, an order confirmed) may be pressed
// again before the first answer is back, or just after it. Each such action goes through its
// provider's SendOnce under the action's name (the record and the step) and a key that names the
// state it acts on too (pushKey of the record and of what the press would send):
// - while the action is out, another press of it is refused, whatever the record became meanwhile
//   (a pull between two taps): nothing goes, the first one's answer is what counts;
// - once the server took one (an answer that confirms it), the same key gives that answer again and
//   sends nothing;
// - the key goes out as the request's Idempotency-Key, so a server that met the request already
//   (its answer lost on the way) takes it once too.
// A send that failed is not kept: a press after it sends again, under the same Idempotency-Key
// when no answer came (the server may hold the first), under a new one after a refusal (so that
// the server judges it anew rather than give its kept refusal back).
//
// Main loop only. Tickets keep the sender's state alive, so an owner may go while a send is out.
#ifndef MORVANE_APP_SERVICES_API_SEND_ONCE_H_
#define MORVANE_APP_SERVICES_API_SEND_ONCE_H_

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "app/services/api/api_response.h"

namespace morvane {

class SendOnce {
  struct State {
    std::set<std::string> out;  // the actions out now
    std::map<std::string, ApiResponse> taken;
    std::map<std::string, int> refusals;  // by key, the refusals met so far
    std::deque<std::string> takenOrder;   // oldest first, to forget the oldest past kKept
  };

 public:
  // Answers kept per sender: a screen's worth of actions.
  static constexpr std::size_t kKept = 64;

  // The right to send the action under its key, held until it is dropped.
  class Ticket {
   public:
    Ticket(Ticket&& other) noexcept = default;
    Ticket& operator=(Ticket&&) = delete;
    ~Ticket();
    // The Idempotency-Key the request goes under.
    const std::string& key() const { return sendKey_; }
    // The server's answer to this very action when it took it already: give it, send nothing.
    const std::optional<ApiResponse>& taken() const { return taken_; }
    // The answer to the send. `taken`: the answer confirms the action was done (kept for the key
    // then); a refusal (an answer with a status, not 2xx) makes the next send of the key go under
    // a new Idempotency-Key.
    void settle(const ApiResponse& response, bool taken);

   private:
    friend class SendOnce;
    Ticket(std::shared_ptr<State> state, std::string action, std::string key,
           std::optional<ApiResponse> taken);
    std::shared_ptr<State> state_;
    std::string action_;
    std::string key_;
    std::string sendKey_;
    std::optional<ApiResponse> taken_;
  };

  // Nothing while `action` is out (the press is logged as refused). `key` names the request; the
  // action's name serves where the two are one.
  std::optional<Ticket> begin(const std::string& action, const std::string& key);
  std::optional<Ticket> begin(const std::string& key) { return begin(key, key); }

 private:
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_API_SEND_ONCE_H_

/*
 * Answers two gateway routes from one shared state object, which the caller also receives and can
 * change between requests. An initiation is numbered and gets references built from that number; a
 * status request is counted per reference and settles once that count reaches the configured poll.
 * The per-reference counts stay private to the status handler.
 */
#include "tools/dev_server/demo_gateway.h"

#include <map>
#include <string>

namespace morvane::dev {

std::shared_ptr<DemoGateway> installDemoGateway(DevServer& server) {
  auto state = std::make_shared<DemoGateway>();
  // Status requests seen per reference.
  auto polled = std::make_shared<std::map<std::string, int>>();

  server.api("POST", "/gateway/initiate", [state](DevRequest& r) {
    if (state->initiateHangs) return DevReply::hang();
    if (state->initiateStatus != 200) {
      return DevReply::error(state->initiateStatus, "Gateway unavailable", "gateway_error");
    }
    const auto body = r.json();
    if (!body.is_object() || !body.contains("provider") || !body.contains("amount")) {
      return DevReply::error(422, "provider and amount are required", "invalid_request");
    }
    // Counted after the refusals above, so a refused initiation uses up no number.
    const int n = ++state->initiations;
    nlohmann::json answer = {
        {"qr_data", "GW|" + body["provider"].get<std::string>() + "|" + std::to_string(n)},
        {"reference", "REF-" + std::to_string(n)},
        {"reference_number", "RN-" + std::to_string(n)}};
    for (const auto& [key, value] : state->replyFields.items()) {
      if (value.is_null()) {
        answer.erase(key);
      } else {
        answer[key] = value;
      }
    }
    return DevReply::json(answer);
  });

  server.api("POST", "/gateway/check_status", [state, polled](DevRequest& r) {
    const auto body = r.json();
    const std::string reference =
        body.is_object() && body.value("reference", nlohmann::json()).is_string()
            ? body["reference"].get<std::string>()
            : "";
    ++state->polls;
    // An unseen reference starts at 0, so with confirmOnPoll at 3 the first two requests answer
    // "pending" and the third and later ones the outcome.
    const int seen = ++(*polled)[reference];
    const bool settled = state->confirmOnPoll > 0 && seen >= state->confirmOnPoll;
    return DevReply::json(
        {{"status", settled ? state->outcome : "pending"}, {"reference", reference}});
  });

  return state;
}

}  // namespace morvane::dev

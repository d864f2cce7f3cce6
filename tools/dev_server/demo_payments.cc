#include "tools/dev_server/demo_payments.h"

namespace morvane::dev {

using nlohmann::json;

std::shared_ptr<DemoPayments> installDemoPayments(DevServer& server) {
  auto state = std::make_shared<DemoPayments>();
  state->vouchers["WELCOME1000"] = {{"discount", 1000}, {"template_name", "Welcome offer"}};

  server.api("POST", "/vouchers/validate", [state](DevRequest& r) {
    const json body = r.json();
    const json code = body.is_object() ? body.value("code", json()) : json();
    if (!code.is_string() || !body.contains("cart_total") || !body["cart_total"].is_number()) {
      return DevReply::error(422, "code and cart_total are required", "cart_total_required");
    }
    const auto found = state->vouchers.find(code.get<std::string>());
    if (found == state->vouchers.end()) {
      return DevReply::error(404, "Voucher not found", "not_found");
    }
    const json& voucher = found->second;
    if (body["cart_total"].get<double>() < voucher.value("min_purchase", 0.0)) {
      return DevReply::json(
          {{"valid", false}, {"error", "Below the minimum purchase"}, {"code", "below_min_purchase"}});
    }
    return DevReply::json({{"valid", true},
                           {"voucher_id", "v-" + found->first},
                           {"code", found->first},
                           {"voucher_type", "fixed_amount"},
                           {"template_name", voucher.value("template_name", json())},
                           {"discount", voucher.value("discount", json())}});
  });

  server.api("GET", "/stamp_cards", [state](DevRequest& r) {
    const auto found = state->stampCards.find(r.query["entity_id"]);
    return DevReply::json(
        {{"data", found == state->stampCards.end() ? json::array() : found->second}});
  });

  server.api("POST", "/accounts/charge_to_room", [state](DevRequest& r) {
    const json body = r.json();
    if (!body.is_object() || !body.contains("reservation_id") || !body.contains("items")) {
      return DevReply::error(422, "reservation_id and items are required", "invalid_request");
    }
    state->roomCharges.push_back(body);
    return DevReply::json(201, {{"id", "charge-" + std::to_string(state->roomCharges.size())}});
  });
  return state;
}

}  // namespace morvane::dev

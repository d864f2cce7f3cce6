/*
 * Answers voucher checks, stamp card lists and charges to a room from one shared DemoPayments. If
 * a SyncBackend is given, a hook on its accepted sales runs redeem, which prices the reward with
 * namedItemWorth, corrects the "grand_total" in the sale's answer and removes the card, so that a
 * later GET "/stamp_cards" no longer lists it.
 */
#include "tools/dev_server/demo_payments.h"

#include <algorithm>
#include <optional>

#include "tools/dev_server/sync_backend.h"

namespace morvane::dev {

using nlohmann::json;

namespace {

// What a reward that gives an item is worth on this sale: one unit of the dearest line of an item
// it names (after the line's own discount), none when the sale holds none of them (the card then
// stays the customer's). A reward that names no item is worth its value on any sale.
std::optional<double> namedItemWorth(const json& config, const json& sale, double most) {
  const json named = config.is_object() ? config.value("item_ids", json()) : json();
  if (!named.is_array()) return most;
  const json items = sale.value("items", json::array());
  double dearest = 0;
  for (const json& line : items.is_array() ? items : json::array()) {
    if (!line.is_object() ||
        std::find(named.begin(), named.end(), line.value("product_id", json())) == named.end()) {
      continue;
    }
    const json quantity = line.value("quantity", json());
    const json total = line.value("line_total", json());
    // A quantity of 0 or less would spoil the division below, so such a line counts for nothing.
    if (!quantity.is_number() || !total.is_number() || quantity.get<double>() <= 0) continue;
    // The line total is divided by the quantity to get one unit: two coffees at a total of 7000
    // are worth 3500.
    dearest = std::max(dearest, total.get<double>() / quantity.get<double>());
  }
  if (dearest <= 0) return std::nullopt;
  return std::min(most, dearest);
}

// Takes the card off its customer's list and prices its reward into the sale's answer.
void redeem(DemoPayments& state, const json& sale, json& entry) {
  const json cardId = sale.value("stamp_card_id", json());
  if (!cardId.is_string()) return;
  for (auto& [customer, cards] : state.stampCards) {
    for (auto it = cards.begin(); it != cards.end(); ++it) {
      if (!it->is_object() || it->value("id", json()) != cardId) continue;
      const json::json_pointer rewardConfig("/template/reward_config");
      const json config = it->contains(rewardConfig) ? it->at(rewardConfig) : json();
      const json value = config.is_object() ? config.value("max_value", json()) : json();
      const std::optional<double> worth =
          namedItemWorth(config, sale, value.is_number() ? value.get<double>() : 0.0);
      const double total = entry.value("grand_total", 0.0);
      // A till that took the reward off already says how much: the server allows the card's worth
      // of it and charges whatever was taken above that.
      const json taken = sale.value("stamp_discount", json());
      // No named item was sold, so a discount the till already took is charged again: a total of
      // 2500 with 1000 taken becomes 3500. Returning here leaves the card in the list.
      if (!worth) {
        if (taken.is_number()) entry["grand_total"] = total + taken.get<double>();
        return;
      }
      const double most = *worth;
      double reward = 0;
      if (taken.is_number()) {
        // With a worth of 3500, 4000 taken and a total of 6000, the reward is 3500 and the total
        // rises by the excess 500 to 6500.
        reward = std::min(most, taken.get<double>());
        entry["grand_total"] = total + (taken.get<double>() - reward);
      } else {
        // Capped at the total, so a reward of 3500 on a sale of 3000 brings it to 0 and not below.
        reward = std::min(most, total);
        entry["grand_total"] = total - reward;
      }
      state.redeemed[cardId.get<std::string>()] = {{"client_uuid", sale.value("client_uuid", "")},
                                                   {"reward", reward}};
      // Erasing invalidates `it` and may move the other cards, so the loop must not go on after
      // this.
      cards.erase(it);
      return;
    }
  }
}

}  // namespace

std::shared_ptr<DemoPayments> installDemoPayments(DevServer& server,
                                                  std::shared_ptr<SyncBackend> sales) {
  auto state = std::make_shared<DemoPayments>();
  if (sales) {
    // The hook holds the state weakly, so the sales backend does not keep it alive and the hook
    // does nothing once it is gone.
    sales->onAccept.push_back([weak = std::weak_ptr<DemoPayments>(state)](const json& sale, json& entry) {
      if (auto payments = weak.lock()) redeem(*payments, sale, entry);
    });
  }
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
    // A voucher without "min_purchase" has a minimum of 0. Falling short is an ordinary answer
    // with "valid" false, unlike an unknown code, which is a 404.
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
    // A customer without an entry gets an empty list, not an error.
    const auto found = state->stampCards.find(r.query["entity_id"]);
    return DevReply::json(
        {{"data", found == state->stampCards.end() ? json::array() : found->second}});
  });

  server.api("POST", "/accounts/charge_to_room", [state](DevRequest& r) {
    const json body = r.json();
    if (!body.is_object() || !body.contains("reservation_id") || !body.contains("items")) {
      return DevReply::error(422, "reservation_id and items are required", "invalid_request");
    }
    const auto transaction = body.find("transaction_id");
    const bool keyed = transaction != body.end() && transaction->is_string();
    if (keyed) {
      // A repeated transaction id gets the first charge's id back with 200 and adds no second
      // charge, so a terminal can resend. Without a text id, each post is a new charge.
      const auto taken = state->chargeByTransaction.find(transaction->get<std::string>());
      if (taken != state->chargeByTransaction.end()) {
        return DevReply::json(200, {{"id", taken->second}});
      }
    }
    // Added before the id is made from the list's size, so the first charge is "charge-1".
    state->roomCharges.push_back(body);
    const std::string id = "charge-" + std::to_string(state->roomCharges.size());
    if (keyed) state->chargeByTransaction[transaction->get<std::string>()] = id;
    return DevReply::json(201, {{"id", id}});
  });
  return state;
}

}  // namespace morvane::dev

// Vouchers, reward stamp cards and charges to a hotel room on the fake server. Tests add vouchers
// and cards here and read what was charged; any answer can be scripted with DevServer::script.
#ifndef MORVANE_TOOLS_DEV_SERVER_DEMO_PAYMENTS_H_
#define MORVANE_TOOLS_DEV_SERVER_DEMO_PAYMENTS_H_

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tools/dev_server/dev_server.h"

namespace morvane::dev {

class SyncBackend;

struct DemoPayments {
  // By code: {"discount", "template_name", and "min_purchase" when the bill must reach it}.
  std::map<std::string, nlohmann::json> vouchers;
  // Completed cards by customer ("entity_id"), as the list answers them. A card whose template's
  // "reward_config" has a "max_value" is redeemed by the first pushed sale that carries its id:
  // the server takes that much (at most the sale's total) off, and the card leaves the list. A
  // sale whose till took the reward off already ("stamp_discount") keeps its total, less any
  // part of the reward above the card's worth.
  std::map<std::string, nlohmann::json> stampCards;
  // Redeemed cards: card id -> {"client_uuid" of the sale, "reward" taken off}.
  std::map<std::string, nlohmann::json> redeemed;
  // Every charge the server took, as it was posted.
  std::vector<nlohmann::json> roomCharges;
  // The charge id given to each "transaction_id" taken: a charge posted again under the same one
  // is answered with that id and not taken twice.
  std::map<std::string, std::string> chargeByTransaction;
};

// POST "/vouchers/validate", GET "/stamp_cards", POST "/accounts/charge_to_room". With `sales`,
// the sales it takes redeem their stamp cards.
std::shared_ptr<DemoPayments> installDemoPayments(DevServer& server,
                                                  std::shared_ptr<SyncBackend> sales = nullptr);

}  // namespace morvane::dev

#endif  // MORVANE_TOOLS_DEV_SERVER_DEMO_PAYMENTS_H_

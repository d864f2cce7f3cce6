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

struct DemoPayments {
  // By code: {"discount", "template_name", and "min_purchase" when the bill must reach it}.
  std::map<std::string, nlohmann::json> vouchers;
  // Completed cards by customer ("entity_id"), as the list answers them.
  std::map<std::string, nlohmann::json> stampCards;
  // Every charge the server took, as it was posted.
  std::vector<nlohmann::json> roomCharges;
};

// POST "/vouchers/validate", GET "/stamp_cards", POST "/accounts/charge_to_room".
std::shared_ptr<DemoPayments> installDemoPayments(DevServer& server);

}  // namespace morvane::dev

#endif  // MORVANE_TOOLS_DEV_SERVER_DEMO_PAYMENTS_H_

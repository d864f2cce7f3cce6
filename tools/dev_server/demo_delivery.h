// The delivery orders of the fake server: GET "/delivery_orders" (the active ones when
// "active=true") and POST "/delivery_orders/{id}/confirm", "/prepare", "/ready", "/pick_up",
// "/cancel", each moving the order on and announcing its new status to every subscriber of
// "DeliveryOrderChannel" ("delivery_status_changed"). The café's demo orders come in every status
// and from every platform, one without a platform. Tests script refusals and silences with DevServer::script, and
// announce new orders with DevServer::broadcast on the same channel.
#ifndef MORVANE_TOOLS_DEV_SERVER_DEMO_DELIVERY_H_
#define MORVANE_TOOLS_DEV_SERVER_DEMO_DELIVERY_H_

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "tools/dev_server/dev_server.h"

namespace morvane::dev {

struct DemoDelivery {
  static constexpr const char* kChannel = "DeliveryOrderChannel";

  // The orders as the server renders them, newest first.
  std::vector<nlohmann::json> orders;
  // The list's member in the GET answer: "delivery_orders" or "data".
  std::string listKey = "delivery_orders";
};

// The café's orders, created around `now`.
std::vector<nlohmann::json> demoDeliveryOrders(std::chrono::system_clock::time_point now);

std::shared_ptr<DemoDelivery> installDemoDelivery(
    DevServer& server,
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

}  // namespace morvane::dev

#endif  // MORVANE_TOOLS_DEV_SERVER_DEMO_DELIVERY_H_

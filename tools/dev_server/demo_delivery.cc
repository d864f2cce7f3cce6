/*
 * Keeps a fixed set of demo delivery orders in memory and serves them through one list route and
 * five action routes. Each action route finds the order by id, overwrites its status in the shared
 * state, broadcasts the change and answers with the updated order. The list route reads the same
 * state, so it shows a move at once.
 */
#include "tools/dev_server/demo_delivery.h"

#include <ctime>
#include <string>

namespace morvane::dev {
namespace {

using json = nlohmann::json;

// Local time as the server writes it, without a zone.
std::string isoLocal(std::chrono::system_clock::time_point at) {
  // The conversion uses the time zone of the server process, so the same moment reads differently
  // under another zone setting.
  const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

// A null platform leaves the member out altogether instead of writing it as null; dlv-106 is such
// an order.
json order(const std::string& id, const std::string& status, const json& platform,
           const std::string& name, const std::string& phone, const std::string& number,
           double fee, const std::string& notes, std::chrono::system_clock::time_point created) {
  json made = {{"id", id},
               {"status", status},
               {"customer_info", {{"name", name}, {"phone", phone}}},
               {"txn_number", number},
               {"delivery_fee", fee},
               {"notes", notes},
               {"created_at", isoLocal(created)}};
  if (!platform.is_null()) made["platform"] = platform;
  return made;
}

// Names the finished statuses rather than the active ones, so "picked_up" still counts as active,
// and so does an order with no status at all.
bool isActive(const json& order) {
  const std::string status = order.value("status", "");
  return status != "cancelled" && status != "delivered";
}

}  // namespace

// The ages grow down the list, which keeps it newest first without sorting. With `now` at 12:00
// the first order was created at 11:57 and the last at 10:30. Seven of the nine are active.
std::vector<json> demoDeliveryOrders(std::chrono::system_clock::time_point now) {
  using std::chrono::minutes;
  return {
      order("dlv-101", "pending", "grab", "Aye Chan", "09 420 111 222", "GR-5521", 2500,
            "Ring the bell twice", now - minutes(3)),
      order("dlv-102", "pending", "foodpanda", "Ko Zaw", "09 780 333 444", "FP-9013", 1800, "",
            now - minutes(6)),
      order("dlv-103", "confirmed", "shopee_food", "Hnin Si", "", "SF-2207", 0,
            "No ice in the drinks", now - minutes(12)),
      order("dlv-104", "preparing", "morvane_online", "Thant Zin", "09 555 010 203", "MO-0042",
            1500, "", now - minutes(18)),
      order("dlv-105", "ready", "custom", "Office lunch", "09 250 777 888", "CU-0007", 3000,
            "Leave at reception", now - minutes(25)),
      order("dlv-106", "ready", nullptr, "Walk-up call-in", "09 261 000 111", "", 0, "",
            now - minutes(30)),
      order("dlv-107", "picked_up", "grab", "May Thu", "09 420 999 000", "GR-5498", 2200, "",
            now - minutes(50)),
      order("dlv-108", "delivered", "foodpanda", "Min Khant", "", "FP-8990", 1800, "",
            now - minutes(80)),
      order("dlv-109", "cancelled", "shopee_food", "Su Lei", "", "SF-2199", 0, "",
            now - minutes(90)),
  };
}

std::shared_ptr<DemoDelivery> installDemoDelivery(DevServer& server,
                                                  std::chrono::system_clock::time_point now) {
  auto state = std::make_shared<DemoDelivery>();
  state->orders = demoDeliveryOrders(now);
  // The routes must not own the orders: the caller keeps the returned pointer for as long as they
  // should be served, and after that each route answers 503.
  std::weak_ptr<DemoDelivery> weak = state;
  server.api("GET", "/delivery_orders", [weak](DevRequest& request) {
    auto delivery = weak.lock();
    if (!delivery) return DevReply::error(503, "Delivery is not available");
    // The count comes first because operator[] would add an empty "active" entry to the query.
    // Only the exact text "true" filters; other values give the full list.
    const bool activeOnly = request.query.count("active") != 0 && request.query["active"] == "true";
    // Made an array explicitly, as a default json is null and a list without matches must still be
    // sent as [].
    json list = json::array();
    for (const auto& order : delivery->orders) {
      if (!activeOnly || isActive(order)) list.push_back(order);
    }
    // The key is read on each request, so a test can switch it after the routes are installed.
    return DevReply::json({{delivery->listKey, list}});
  });
  // Pairs the last part of the path with the status it sets. None of these sets "delivered"; that
  // status comes only from the seed or from a test's own change.
  const std::pair<const char*, const char*> steps[] = {{"confirm", "confirmed"},
                                                       {"prepare", "preparing"},
                                                       {"ready", "ready"},
                                                       {"pick_up", "picked_up"},
                                                       {"cancel", "cancelled"}};
  for (const auto& [action, status] : steps) {
    // Each route captures its own copy of the status, since the loop variable is gone by the time
    // a request arrives.
    const std::string next = status;
    server.api("POST", std::string("/delivery_orders/{id}/") + action,
               [&server, weak, next](DevRequest& request) {
                 auto delivery = weak.lock();
                 if (!delivery) return DevReply::error(503, "Delivery is not available");
                 // Taken by reference so that the assignment changes the stored order and not a
                 // copy.
                 for (auto& order : delivery->orders) {
                   if (order.value("id", "") == request.params["id"]) {
                     // The new status replaces whatever was there, so repeating an action gives
                     // the same answer and is announced again. It is set before the broadcast and
                     // the reply, so both carry the new value.
                     order["status"] = next;
                     // Every terminal of the business follows the order, not only the one that
                     // moved it.
                     server.broadcast(DemoDelivery::kChannel, {{"type", "delivery_status_changed"},
                                                               {"id", order["id"]},
                                                               {"status", next}});
                     return DevReply::json({{"delivery_order", order}});
                   }
                 }
                 return DevReply::error(404, "Delivery order not found", std::string("not_found"));
               });
  }
  return state;
}

}  // namespace morvane::dev

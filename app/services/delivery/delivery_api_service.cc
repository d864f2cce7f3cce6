/*
 * Fetches the active delivery orders and posts the steps staff take on one of them. The fetched
 * list is cut down to orders with a usable id, because each action builds its path from that id.
 * The actions differ in the last path segment and in the body, and each hands back the client's
 * own task, with the caller's idempotency key passed on.
 */
#include "app/services/delivery/delivery_api_service.h"

#include <optional>
#include <stdexcept>
#include <utility>

#include "app/core/log.h"
#include "app/utils/record_list.h"

namespace morvane {
namespace {

// For id "42" and action "ready" this gives "/delivery_orders/42/ready".
std::string withId(const std::string& id, std::string_view action) {
  std::string path = "/delivery_orders/";
  path += encodePathSegment(id);
  path += '/';
  path += action;
  return path;
}

std::vector<nlohmann::json> ordersOf(const std::optional<nlohmann::json>& reply) {
  if (!reply) return {};
  // The first key present wins whatever its value: with {"delivery_orders": null, "data": []} the
  // null is chosen, and it throws below because it is not a list.
  const char* key = reply->contains("delivery_orders") ? "delivery_orders"
                    : reply->contains("data")          ? "data"
                                                       : nullptr;
  if (key == nullptr) return {};
  const nlohmann::json& list = (*reply)[key];
  if (!list.is_array()) throw std::runtime_error(std::string("\"") + key + "\" is not a list");
  // An order is acted on by its id, which is a text: one without is no order this screen can
  // handle.
  std::vector<nlohmann::json> orders;
  for (nlohmann::json& order : keepObjectRecords(list, "DELIVERY", "delivery order")) {
    const auto id = order.find("id");
    if (id == order.end() || !id->is_string() || id->get_ref<const std::string&>().empty()) {
      // The id is cut to 40 characters because a nested object in its place could fill the log.
      logf("DELIVERY", "delivery order skipped: its id is not a text ({})",
           id == order.end() ? std::string("none") : id->dump().substr(0, 40));
      continue;
    }
    // From here on an order's "id" is a text that is not empty, which is what withId needs.
    orders.push_back(std::move(order));
  }
  return orders;
}

JsonBody pickUpBody() {
  JsonBody body = JsonBody::object();
  body["driver_info"] = JsonBody::object();
  return body;
}

JsonBody cancelBody() {
  JsonBody body = JsonBody::object();
  body["reason"] = "Cancelled by staff";
  return body;
}

}  // namespace

DeliveryApiService::DeliveryApiService(ApiClient client) : client_(std::move(client)) {}

Task<std::vector<nlohmann::json>> DeliveryApiService::fetchActiveOrders() {
  QueryParams query{{"active", "true"}};
  const std::optional<nlohmann::json> reply =
      co_await client_.get("/delivery_orders", std::move(query));
  // A failed request arrives as an empty optional and gives the same empty list as a server
  // without active orders, so a caller cannot take an empty list as proof that there are none.
  co_return ordersOf(reply);
}

Task<ApiResponse> DeliveryApiService::confirmOrder(std::string id,
                                                   std::optional<std::string> idempotencyKey) {
  // This is a plain function and not a coroutine: the path is built at the call, not when the
  // returned task is awaited. The nullopt in second place means the step carries no body.
  return client_.postOnce(withId(id, "confirm"), std::nullopt, std::move(idempotencyKey));
}

Task<ApiResponse> DeliveryApiService::prepareOrder(std::string id,
                                                   std::optional<std::string> idempotencyKey) {
  return client_.postOnce(withId(id, "prepare"), std::nullopt, std::move(idempotencyKey));
}

Task<ApiResponse> DeliveryApiService::markReady(std::string id,
                                                std::optional<std::string> idempotencyKey) {
  return client_.postOnce(withId(id, "ready"), std::nullopt, std::move(idempotencyKey));
}

Task<ApiResponse> DeliveryApiService::markPickedUp(std::string id,
                                                   std::optional<std::string> idempotencyKey) {
  return client_.postOnce(withId(id, "pick_up"), pickUpBody(), std::move(idempotencyKey));
}

Task<ApiResponse> DeliveryApiService::cancelOrder(std::string id,
                                                  std::optional<std::string> idempotencyKey) {
  return client_.postOnce(withId(id, "cancel"), cancelBody(), std::move(idempotencyKey));
}

}  // namespace morvane

// REST calls of the delivery orders that outside platforms bring to the business's server. The
// actions give the whole ApiResponse: a refusal or a request without an answer is a result the
// caller must read before it changes an order's status.
#ifndef MORVANE_APP_SERVICES_DELIVERY_DELIVERY_API_SERVICE_H_
#define MORVANE_APP_SERVICES_DELIVERY_DELIVERY_API_SERVICE_H_

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/core/task.h"
#include "app/services/api/api_client.h"

namespace morvane {

class DeliveryApiService {
 public:
  explicit DeliveryApiService(ApiClient client);

  // GET "/delivery_orders?active=true": the answer's "delivery_orders" list, else its "data"
  // list, else none; none too when the request failed. An element that is not an object is left
  // out with a log line. Throws std::runtime_error when the list member is not a list (or the
  // answer is not an object).
  Task<std::vector<nlohmann::json>> fetchActiveOrders();

  // POST "/delivery_orders/{id}/<action>"; the id is always one path segment.
  // Each step goes under `idempotencyKey` when one is given (DeliveryNotifier gives its
  // SendOnce key).
  Task<ApiResponse> confirmOrder(std::string id,
                                 std::optional<std::string> idempotencyKey = std::nullopt);
  Task<ApiResponse> prepareOrder(std::string id,
                                 std::optional<std::string> idempotencyKey = std::nullopt);
  Task<ApiResponse> markReady(std::string id,
                              std::optional<std::string> idempotencyKey = std::nullopt);
  // With {"driver_info": {}}.
  Task<ApiResponse> markPickedUp(std::string id,
                                 std::optional<std::string> idempotencyKey = std::nullopt);
  // With {"reason": "Cancelled by staff"}.
  Task<ApiResponse> cancelOrder(std::string id,
                                std::optional<std::string> idempotencyKey = std::nullopt);

 private:
  ApiClient client_;
};

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_DELIVERY_DELIVERY_API_SERVICE_H_

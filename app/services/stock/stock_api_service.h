// REST calls of the stock module: the one request that carries the queued stock operations, the
// online stock-take actions, availability, transfers and locations. Every call gives the whole
// ApiResponse: a refusal or a request without an answer is a result for the caller to read.
#ifndef MORVANE_APP_SERVICES_STOCK_STOCK_API_SERVICE_H_
#define MORVANE_APP_SERVICES_STOCK_STOCK_API_SERVICE_H_

#include <optional>
#include <string>
#include <vector>

#include "app/core/task.h"
#include "app/services/api/api_client.h"

namespace morvane {

class StockApiService {
 public:
  explicit StockApiService(ApiClient client);

  // POST "/sync/stock_ops" with {"ops": ops}. It carries no Idempotency-Key: the server tells
  // operations apart by their own "client_uuid", and a batch resent later may hold other ones.
  Task<ApiResponse> pushStockOps(std::vector<JsonBody> ops);

  // The take's steps and a transfer's shipping go under `idempotencyKey` when one is given
  // (StockModule gives its SendOnce key).
  Task<ApiResponse> approveStockTake(std::string id,
                                     std::optional<std::string> idempotencyKey = std::nullopt);
  Task<ApiResponse> completeStockTake(std::string id,
                                      std::optional<std::string> idempotencyKey = std::nullopt);
  // {"stock_take_item_ids": ids} when ids are given, else an empty object.
  Task<ApiResponse> recountStockTake(std::string id,
                                     std::optional<std::vector<std::string>> itemIds,
                                     std::optional<std::string> idempotencyKey = std::nullopt);
  Task<ApiResponse> availability(std::string itemType, std::string itemId);
  // {"stock_transfer": transfer}. With `draftId`, the transfer carries it as "client_uuid" and
  // goes under the Idempotency-Key that names this request (push_key.h), which makes a resend
  // safe: the same lines under the same key, other lines under another.
  Task<ApiResponse> createStockTransfer(JsonBody transfer,
                                        std::optional<std::string> draftId = std::nullopt);
  Task<ApiResponse> shipStockTransfer(std::string id,
                                      std::optional<std::string> idempotencyKey = std::nullopt);
  // Always 100 per page.
  Task<ApiResponse> locations();

 private:
  ApiClient client_;
};

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_STOCK_STOCK_API_SERVICE_H_

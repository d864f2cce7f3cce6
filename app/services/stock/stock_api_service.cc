/*
 * Maps each stock action to one request and hands the client's response back unread. Small helpers
 * build the path and the JSON envelope, and the client does the sending. What differs between the
 * calls is how a repeat is recognised: the stock-take steps and shipping pass on the caller's key,
 * a transfer made from a draft derives its key from its own body, and the operations batch sends
 * none.
 */
#include "app/services/stock/stock_api_service.h"

#include <utility>

#include "app/services/sync/push_key.h"

namespace morvane {
namespace {

// Only the id is encoded; prefix and suffix are written as given. An id "a/b" therefore stays one
// path segment and cannot pick another route.
std::string withId(std::string_view prefix, const std::string& id, std::string_view suffix) {
  std::string path(prefix);
  path += encodePathSegment(id);
  path += suffix;
  return path;
}

JsonBody opsBody(std::vector<JsonBody> ops) {
  JsonBody body = JsonBody::object();
  // The array is set before the loop so that an empty batch still sends {"ops": []}.
  body["ops"] = JsonBody::array();
  for (auto& op : ops) body["ops"].push_back(std::move(op));
  return body;
}

// No list and an empty list are different requests: the first sends {}, the second
// {"stock_take_item_ids": []}.
JsonBody recountBody(const std::optional<std::vector<std::string>>& itemIds) {
  JsonBody body = JsonBody::object();
  if (itemIds) body["stock_take_item_ids"] = *itemIds;
  return body;
}

JsonBody transferBody(JsonBody transfer) {
  JsonBody body = JsonBody::object();
  body["stock_transfer"] = std::move(transfer);
  return body;
}

}  // namespace

// The service owns its client by value. The calls written as coroutines reach it through `this`,
// so the service must outlive their tasks.
StockApiService::StockApiService(ApiClient client) : client_(std::move(client)) {}

Task<ApiResponse> StockApiService::pushStockOps(std::vector<JsonBody> ops) {
  co_return co_await client_.postResult("/sync/stock_ops", opsBody(std::move(ops)));
}

Task<ApiResponse> StockApiService::approveStockTake(std::string id,
                                                    std::optional<std::string> idempotencyKey) {
  // The approve, complete and ship steps have no body; the id in the path says all.
  return client_.postOnce(withId("/stock_takes/", id, "/approve"), std::nullopt,
                          std::move(idempotencyKey));
}

Task<ApiResponse> StockApiService::completeStockTake(std::string id,
                                                     std::optional<std::string> idempotencyKey) {
  return client_.postOnce(withId("/stock_takes/", id, "/complete"), std::nullopt,
                          std::move(idempotencyKey));
}

Task<ApiResponse> StockApiService::recountStockTake(std::string id,
                                                    std::optional<std::vector<std::string>> itemIds,
                                                    std::optional<std::string> idempotencyKey) {
  return client_.postOnce(withId("/stock_takes/", id, "/recount"), recountBody(itemIds),
                          std::move(idempotencyKey));
}

Task<ApiResponse> StockApiService::availability(std::string itemType, std::string itemId) {
  QueryParams query{{"item_type", std::move(itemType)}, {"item_id", std::move(itemId)}};
  co_return co_await client_.getResult("/inventory/availability", std::move(query));
}

Task<ApiResponse> StockApiService::createStockTransfer(JsonBody transfer,
                                                       std::optional<std::string> draftId) {
  std::optional<std::string> key;
  // Must be set before the body is built: the key below is computed from the body, and the id has
  // to be part of what is sent.
  if (draftId) transfer["client_uuid"] = *draftId;
  JsonBody body = transferBody(std::move(transfer));
  // A draft is sent by the one send that makes it, and the client's own resends within it carry
  // this key: no refusal is folded in, so lines sent again after a lost answer always find the
  // transfer the server made rather than make another.
  if (draftId) key = pushKey(*draftId, body, std::nullopt);
  // The body is moved away here, so the key has to be computed before this line. Without a draft
  // the key stays empty and the transfer goes without one.
  auto posting = client_.postResult("/stock_transfers", std::move(body), std::move(key));
  co_return co_await std::move(posting);
}

Task<ApiResponse> StockApiService::shipStockTransfer(std::string id,
                                                     std::optional<std::string> idempotencyKey) {
  return client_.postOnce(withId("/stock_transfers/", id, "/ship"), std::nullopt,
                          std::move(idempotencyKey));
}

Task<ApiResponse> StockApiService::locations() {
  QueryParams query{{"per_page", "100"}};
  co_return co_await client_.getResult("/locations", std::move(query));
}

}  // namespace morvane

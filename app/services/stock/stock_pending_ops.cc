/*
 * Queues stock work as operations and passes every read, selection and verdict on to StockDao.
 * Each typed enqueue function builds a JSON payload and hands it to enqueue, which adds a new id,
 * the document and the user, then asks the DAO to store it. For a push, takePushableOps gives the
 * operations, stockOpWire shapes one for the server, and a verdict method settles it by id;
 * requeueAll puts back those left without a verdict. Apart from the database reference and the id
 * maker, the object holds no state.
 */
#include "app/services/stock/stock_pending_ops.h"

#include <stdexcept>
#include <utility>

#include "app/database/daos/stock_dao.h"
#include "app/utils/bounded_json.h"
#include "app/utils/uuid.h"
#include "database/tables/pending_stock_ops.h"

namespace morvane {

// The database is held by reference and must outlive this object.
StockPendingOps::StockPendingOps(AppDatabase& db, NewId newId)
    : db_(db), newId_(std::move(newId)) {}

// The id made here is only a proposal: when the DAO merges the work into an operation already
// queued, the id returned is that operation's. Callers must keep the returned id.
Task<std::string> StockPendingOps::enqueue(std::string opType,
                                           std::optional<std::string> documentId,
                                           std::optional<std::int64_t> dataVersion,
                                           std::optional<std::string> userId, Json payload) {
  // Braced initialisation runs left to right and each argument is moved once. The parameters are
  // taken by value, so they live in the coroutine frame and a caller's temporaries may go before
  // the task finishes.
  StockOpRequest request{newId_(),    std::move(opType), std::move(documentId),
                         dataVersion, std::move(userId), std::move(payload)};
  co_return co_await db_.stockDao().enqueueStockOp(std::move(request));
}

// `quantity` is what arrived this time, not the line's total: unsent receipts of 2 and 3 for one
// line end as 5. Passing a running total would count the earlier goods twice.
Task<std::string> StockPendingOps::enqueueReceiptLine(std::optional<std::int64_t> dataVersion,
                                                      std::string orderId, std::string lineId,
                                                      std::optional<std::string> userId,
                                                      double quantity) {
  Json payload = Json::object();
  // This "id" names the order line. The order itself travels beside the payload as the document
  // id.
  payload["id"] = std::move(lineId);
  payload["quantity_received"] = quantity;
  co_return co_await enqueue(StockOpType::kReceiptLine, std::move(orderId), dataVersion,
                             std::move(userId), std::move(payload));
}

// `countedQuantity` is the whole figure for the line, not a difference: an unsent count of 12
// followed by one of 10 leaves 10.
Task<std::string> StockPendingOps::enqueueCountLine(std::optional<std::int64_t> dataVersion,
                                                    std::string takeId, std::string itemId,
                                                    std::string itemType, std::string lineId,
                                                    double countedQuantity,
                                                    std::optional<std::string> unit,
                                                    std::optional<std::string> userId,
                                                    std::optional<std::string> zone) {
  Json payload = Json::object();
  payload["id"] = std::move(lineId);
  payload["item_type"] = std::move(itemType);
  payload["item_id"] = std::move(itemId);
  payload["counted_quantity"] = countedQuantity;
  // An absent zone or unit leaves its key out of the payload instead of writing a null.
  if (zone) payload["zone"] = *zone;
  if (unit) payload["unit"] = *unit;
  co_return co_await enqueue(StockOpType::kCountLine, std::move(takeId), dataVersion,
                             std::move(userId), std::move(payload));
}

// The payload has the same two keys as a receipt line, so only the operation type tells a reader
// that the document is a transfer and not an order.
Task<std::string> StockPendingOps::enqueueTransferReceipt(std::optional<std::int64_t> dataVersion,
                                                          std::string transferId,
                                                          std::string lineId,
                                                          std::optional<std::string> userId,
                                                          double quantity) {
  Json payload = Json::object();
  payload["id"] = std::move(lineId);
  payload["quantity_received"] = quantity;
  co_return co_await enqueue(StockOpType::kTransferReceipt, std::move(transferId), dataVersion,
                             std::move(userId), std::move(payload));
}

// Waste belongs to no document, so it is queued without a document id or base version, and
// stockOpWire then sends neither key.
Task<std::string> StockPendingOps::enqueueWasteEntry(std::optional<std::string> locationId,
                                                     std::optional<std::string> notes,
                                                     std::string productId, std::string reason,
                                                     DateTime recordedAt, double quantity,
                                                     std::optional<std::string> userId,
                                                     std::optional<std::string> photoBlobId) {
  Json payload = Json::object();
  payload["product_id"] = std::move(productId);
  if (locationId) payload["location_id"] = *locationId;
  payload["quantity"] = quantity;
  payload["reason"] = std::move(reason);
  if (notes) payload["notes"] = *notes;
  // The time of the waste is fixed in the payload, so an operation sent hours later still carries
  // the moment it was recorded.
  payload["recorded_at"] = recordedAt.toIso8601String();
  if (photoBlobId) payload["photo_blob_id"] = *photoBlobId;
  co_return co_await enqueue(StockOpType::kWasteEntry, std::nullopt, std::nullopt,
                             std::move(userId), std::move(payload));
}

Task<std::vector<PendingStockOp>> StockPendingOps::unsettledOps() {
  return db_.stockDao().unsettledStockOps();
}

StockPendingOps::Watched<std::vector<PendingStockOp>> StockPendingOps::watchUnsettledOps() {
  return db_.stockDao().watchUnsettledStockOps();
}

StockPendingOps::Watched<std::vector<PendingStockOp>> StockPendingOps::watchReviewQueue() {
  return db_.stockDao().watchStockReviewQueue();
}

// Taking is a write, not a plain read: what is returned is already "syncing". The caller owes each
// operation a verdict, or a requeueAll when no usable answer came.
Task<std::vector<PendingStockOp>> StockPendingOps::takePushableOps(
    std::optional<std::string> documentId) {
  return db_.stockDao().takePushableStockOps(std::move(documentId));
}

Task<int> StockPendingOps::countOpsOf(std::string documentId) {
  return db_.stockDao().countStockOpsOf(std::move(documentId));
}

// This touches every "syncing" operation, not just one push's selection. Run while another push
// still awaits its answers, it would make that push's verdicts find nothing to act on.
Task<int> StockPendingOps::requeueAll() { return db_.stockDao().requeueSyncingStockOps(); }

Task<bool> StockPendingOps::markDone(std::string id, std::optional<Json> document) {
  return db_.stockDao().settleStockOp(std::move(id), std::move(document));
}

Task<bool> StockPendingOps::recordRejection(std::string id, std::string text) {
  return db_.stockDao().recordStockOpRejection(std::move(id), std::move(text));
}

Task<bool> StockPendingOps::holdForSignIn(std::string id, std::string text) {
  return db_.stockDao().holdStockOpForSignIn(std::move(id), std::move(text));
}

Task<bool> StockPendingOps::markConflict(std::string id, std::string code, Json serverState) {
  return db_.stockDao().recordStockOpConflict(std::move(id), std::move(code),
                                              std::move(serverState));
}

Task<bool> StockPendingOps::retry(std::string id) {
  return db_.stockDao().retryConflictStockOp(std::move(id));
}

Task<bool> StockPendingOps::takeServerState(std::string id) {
  return db_.stockDao().takeServerStateForStockOp(std::move(id));
}

Task<bool> StockPendingOps::discard(std::string id) {
  return db_.stockDao().discardConflictStockOp(std::move(id));
}

// The payload is stored as text and parsed again here, so that it goes out as a nested object and
// not as a quoted string.
StockPendingOps::Json StockPendingOps::stockOpWire(const PendingStockOp& op) {
  Json payload = parseBoundedOrderedJson(op.payload);
  // Text the parser gives up on comes back as a discarded value; an array or a bare number parses
  // but is refused as well.
  if (payload.is_discarded() || !payload.is_object()) {
    throw std::invalid_argument("stock op " + op.id + " has a payload that is not a JSON object");
  }
  Json wire = Json::object();
  // `clientUuid` is a field apart from the `id` named in the error above, and `id` is not sent.
  wire["client_uuid"] = op.clientUuid;
  wire["op_type"] = op.opType;
  // The tests below ask whether a value is set, not what it is, so a base version of 0 is still
  // sent.
  if (op.documentId) wire["document_id"] = *op.documentId;
  if (op.baseDataVersion) wire["base_data_version"] = *op.baseDataVersion;
  if (op.userId) wire["user_id"] = *op.userId;
  // ordered_json keeps insertion order, so the payload comes last on the wire.
  wire["payload"] = std::move(payload);
  return wire;
}

// Failed operations and conflicts are dropped through different DAO calls, so the caller has to
// pick this or `discard` by the operation's status.
Task<bool> StockPendingOps::discardFailed(std::string id) {
  return db_.stockDao().discardFailedStockOp(std::move(id));
}

}  // namespace morvane

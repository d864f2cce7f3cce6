// The stock outbox as the stock screens and the sync see it: every stock change made on this
// terminal is queued here as one operation until the server has applied it or the operator has
// settled its conflict. All state is in the table (StockDao keeps the rules of merging, selection
// and verdicts), so any number of these may be built over one database.
#ifndef MORVANE_APP_SERVICES_STOCK_STOCK_PENDING_OPS_H_
#define MORVANE_APP_SERVICES_STOCK_STOCK_PENDING_OPS_H_

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/core/date_time.h"
#include "app/core/task.h"
#include "app/database/app_database.h"
#include "app/utils/uuid.h"
#include "database/tables/pending_stock_ops.h"

namespace morvane {

class StockPendingOps {
 public:
  using Json = nlohmann::ordered_json;
  using NewId = std::function<std::string()>;
  template <typename T>
  using Watched = std::shared_ptr<WatchedQuery<T>>;

  // `newId` makes the id of each new operation (a fresh version-4 UUID unless a test says).
  explicit StockPendingOps(AppDatabase& db, NewId newId = &newUuidV4);

  // Receipts add up and a count replaces the one queued before, as long as the operation that
  // carries the line has never been sent; after that, the work goes into a new operation. Each
  // gives the id of the operation that now carries the work.
  Task<std::string> enqueueReceiptLine(std::optional<std::int64_t> dataVersion, std::string orderId,
                                       std::string lineId, std::optional<std::string> userId,
                                       double quantity);
  Task<std::string> enqueueCountLine(std::optional<std::int64_t> dataVersion, std::string takeId,
                                     std::string itemId, std::string itemType, std::string lineId,
                                     double countedQuantity, std::optional<std::string> unit,
                                     std::optional<std::string> userId,
                                     std::optional<std::string> zone);
  Task<std::string> enqueueTransferReceipt(std::optional<std::int64_t> dataVersion,
                                           std::string transferId, std::string lineId,
                                           std::optional<std::string> userId, double quantity);
  // Always a new operation. `photoBlobId` is the signed id of a photo the server already holds;
  // a picture that never reached the server has none.
  Task<std::string> enqueueWasteEntry(std::optional<std::string> locationId,
                                      std::optional<std::string> notes, std::string productId,
                                      std::string reason, DateTime recordedAt, double quantity,
                                      std::optional<std::string> userId,
                                      std::optional<std::string> photoBlobId = std::nullopt);

  // "pending", "syncing" and "failed", oldest first.
  Task<std::vector<PendingStockOp>> unsettledOps();
  Watched<std::vector<PendingStockOp>> watchUnsettledOps();
  // Every operation, conflicts included, oldest first.
  Watched<std::vector<PendingStockOp>> watchReviewQueue();

  // The push's selection: the due "pending" and "syncing" operations (of one document when
  // given), marked "syncing" in the same transaction, oldest first.
  Task<std::vector<PendingStockOp>> takePushableOps(
      std::optional<std::string> documentId = std::nullopt);
  // How many operations of the document the server has not applied yet (any status).
  Task<int> countOpsOf(std::string documentId);
  // A push without a usable answer: every "syncing" operation back to "pending".
  Task<int> requeueAll();
  // The verdicts; each acts only on an operation still "syncing".
  Task<bool> markDone(std::string id, std::optional<Json> document = std::nullopt);
  Task<bool> recordRejection(std::string id, std::string text);
  // Refused for the sign-in: it waits for one without using up its attempts.
  Task<bool> holdForSignIn(std::string id, std::string text);
  Task<bool> markConflict(std::string id, std::string code, Json serverState);
  // Conflict review.
  Task<bool> retry(std::string id);
  Task<bool> takeServerState(std::string id);
  Task<bool> discard(std::string id);
  // An operation given up after its refusals ("failed") is never sent again; it may be dropped.
  Task<bool> discardFailed(std::string id);

  // The operation as the server reads it: "client_uuid", "op_type", "document_id",
  // "base_data_version" and "user_id" when set, and the payload as an object. Throws
  // std::invalid_argument when the stored payload is not a JSON object.
  static Json stockOpWire(const PendingStockOp& op);

 private:
  Task<std::string> enqueue(std::string opType, std::optional<std::string> documentId,
                            std::optional<std::int64_t> dataVersion,
                            std::optional<std::string> userId, Json payload);

  AppDatabase& db_;
  NewId newId_;
};

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_STOCK_STOCK_PENDING_OPS_H_

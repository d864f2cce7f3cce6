// The terminal's mirror of the server's stock documents and levels, its outbound transfer drafts,
// and the stock outbox that carries local receipts, counts and waste entries to the server.
//
// Method. Documents (purchase orders, stock takes, transfers) keep their lines as a JSON list in
// `items_json`; every line edit reads the list, changes one line and writes the whole list back
// inside one database transaction, so two edits never interleave between the read and the write.
// A local stock change is two writes, the mirror's line and the outbox operation that carries it
// to the server; the `receive...`/`record...` operations make both in one transaction, so the
// mirror is never ahead of the outbox.
//
// The outbox (`pending_stock_ops`). A repeated receipt or count of one document line is merged into
// the operation already queued for it, but only while that operation has never been sent: the
// server deduplicates operations by their client id, so a quantity merged into an operation that
// went out (and may have been applied without an answer) would be lost. Sending is marked in
// `last_attempt_at` when the push takes a never-sent operation; with no attempts counted the retry
// rule waits for nothing, so the stamp does not delay the next send. The push takes its
// operations and marks them "syncing" in one transaction, and every verdict it records afterwards
// applies only to an operation still in "syncing" (compare and set). Refusals are counted the same
// way whether the server reports them as failed or as duplicates of an earlier refusal, so an
// operation the server keeps refusing is given up after 10 attempts instead of being resent
// without pause.
//
// Every operation has an awaitable form that runs on the database worker and, where another store
// must compose it inside its own transaction (the pull, the push), a synchronous form taking the
// worker's Connection and, where it stamps a time, the time from its caller. The awaitable forms
// read the clock on the main loop before they hand their work to the worker.
#ifndef MORVANE_APP_DATABASE_DAOS_STOCK_DAO_H_
#define MORVANE_APP_DATABASE_DAOS_STOCK_DAO_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/database/daos/unsupported_operation_error.h"
#include "app/core/date_time.h"
#include "app/core/task.h"
#include "app/database/relational/database.h"
#include "database/tables/inventory_levels.h"
#include "database/tables/pending_stock_ops.h"
#include "database/tables/purchase_orders.h"
#include "database/tables/stock_takes.h"
#include "database/tables/stock_transfer_drafts.h"
#include "database/tables/stock_transfers.h"

namespace morvane {

class AppDatabase;

// The operation kinds of the stock outbox.
struct StockOpType {
  static constexpr const char* kReceiptLine = "receipt_line";
  static constexpr const char* kCountLine = "count_line";
  static constexpr const char* kTransferReceipt = "transfer_receipt";
  static constexpr const char* kWasteEntry = "waste_entry";
};

// One unit of work for the stock outbox. `newId` becomes both `id` and `client_uuid` when a new
// operation is queued (a fresh version-4 UUID from the caller); a merge leaves it unused.
struct StockOpRequest {
  std::string newId;
  std::string opType;
  std::optional<std::string> documentId;
  std::optional<std::int64_t> baseDataVersion;
  std::optional<std::string> userId;
  nlohmann::ordered_json payload = nlohmann::ordered_json::object();
};

// A counted quantity for one stock take line, with what the count operation carries.
struct StockTakeCount {
  std::string lineId;
  std::string itemType;  // "product" or "ingredient"
  std::string itemId;
  double countedQuantity = 0;
  std::optional<std::string> zone;
  std::optional<std::string> unit;
};

class StockDao {
 public:
  template <typename T>
  using Watched = std::shared_ptr<WatchedQuery<T>>;
  using Json = nlohmann::ordered_json;

  explicit StockDao(AppDatabase& db) : db_(db) {}
  StockDao(const StockDao&) = delete;
  StockDao& operator=(const StockDao&) = delete;

  // --- One-shot reads ----------------------------------------------------------------------------

  Task<std::optional<PurchaseOrder>> purchaseOrder(std::string id);
  Task<std::optional<StockTake>> stockTake(std::string id);
  Task<std::optional<StockTransfer>> stockTransfer(std::string id);
  // The latest pull time among the four stock tables; nothing when none has one.
  Task<std::optional<DateTime>> getStockLastSyncedAt();
  // Whether an unsettled ("pending", "syncing" or "failed") operation holds the document; a
  // "conflict" does not.
  Task<bool> hasBlockingStockOp(std::string documentId);
  bool hasBlockingStockOp(Connection& c, const std::string& documentId) const;

  // --- Watched lists -----------------------------------------------------------------------------

  Watched<std::vector<InventoryLevel>> watchLevels();
  Watched<std::vector<PurchaseOrder>> watchPurchaseOrders();
  Watched<std::vector<StockTake>> watchStockTakes();
  Watched<std::vector<StockTransfer>> watchStockTransfers();
  Watched<std::vector<StockTransferDraft>> watchTransferDrafts();

  // --- Server rows in ----------------------------------------------------------------------------
  // Each maps the server's JSON row with the lenient reader (MasterRecordFormatException on a
  // value it cannot convert, and nothing written) and inserts it or overwrites every column.

  Task<void> upsertPurchaseOrder(Json row);
  void upsertPurchaseOrder(Connection& c, const Json& row) const;
  Task<void> upsertStockTake(Json row);
  void upsertStockTake(Connection& c, const Json& row) const;
  Task<void> upsertStockTransfer(Json row);
  void upsertStockTransfer(Connection& c, const Json& row) const;
  Task<void> upsertInventoryLevel(Json row);
  void upsertInventoryLevel(Connection& c, const Json& row) const;
  // "purchase_orders", "stock_transfers" or "stock_takes"; any other name throws
  // UnsupportedOperationError.
  Task<void> applyDocumentRender(std::string table, Json row);
  void applyDocumentRender(Connection& c, const std::string& table, const Json& row) const;
  // A row of the pull's stock page: a document held by an unsettled operation is left alone
  // (false); otherwise, and always for "inventory_levels", it is stored (true). The test and the
  // write are one transaction. Other table names throw UnsupportedOperationError.
  Task<bool> upsertPulledStockRow(std::string table, Json row);
  bool upsertPulledStockRow(Connection& c, const std::string& table, const Json& row) const;

  // --- Line edits (each read-change-write in one transaction) -----------------------------------

  // Adds `quantity` to the line's "quantity_received" (written as decimal text). False, with
  // nothing written, when the document or the line is missing.
  Task<bool> incrementPurchaseOrderLine(std::string orderId, std::string lineId, double quantity);
  bool incrementPurchaseOrderLine(Connection& c, const std::string& orderId,
                                  const std::string& lineId, double quantity) const;
  Task<bool> incrementStockTransferLine(std::string transferId, std::string lineId,
                                        double quantity);
  bool incrementStockTransferLine(Connection& c, const std::string& transferId,
                                  const std::string& lineId, double quantity) const;
  // Lays the patch's keys over the line named by the patch's "id".
  Task<bool> patchStockTakeItem(std::string takeId, Json patch);
  bool patchStockTakeItem(Connection& c, const std::string& takeId, const Json& patch) const;
  // Merges the rendered line into the line with its "id", or appends it.
  Task<void> applyStockTakeItemRender(std::string takeId, Json item);
  void applyStockTakeItemRender(Connection& c, const std::string& takeId, const Json& item) const;
  // Sends the named lines back for a recount.
  Task<void> applyRecount(std::string takeId, std::vector<std::string> lineIds);
  void applyRecount(Connection& c, const std::string& takeId,
                    const std::vector<std::string>& lineIds) const;

  // --- Local stock changes: the mirror's line and its outbox operation together ------------------
  // Each gives the id of the operation that now carries the change, or nothing (and writes
  // nothing) when the document or the line is missing. The operation's base version is the
  // document's `data_version` as read before the change. Status and quantity rules are the
  // caller's.

  Task<std::optional<std::string>> receivePurchaseOrderLine(std::string newOpId,
                                                            std::string orderId, std::string lineId,
                                                            double quantity,
                                                            std::optional<std::string> userId);
  std::optional<std::string> receivePurchaseOrderLine(Connection& c, const std::string& newOpId,
                                                      const std::string& orderId,
                                                      const std::string& lineId, double quantity,
                                                      const std::optional<std::string>& userId,
                                                      DateTime now) const;
  Task<std::optional<std::string>> receiveStockTransferLine(std::string newOpId,
                                                            std::string transferId,
                                                            std::string lineId, double quantity,
                                                            std::optional<std::string> userId);
  std::optional<std::string> receiveStockTransferLine(Connection& c, const std::string& newOpId,
                                                      const std::string& transferId,
                                                      const std::string& lineId, double quantity,
                                                      const std::optional<std::string>& userId,
                                                      DateTime now) const;
  // Writes "counted_quantity" (decimal text) on the line and queues or merges its count.
  Task<std::optional<std::string>> recordStockTakeCount(std::string newOpId, std::string takeId,
                                                        StockTakeCount count,
                                                        std::optional<std::string> userId);
  // `check`, when given, sees the take and the stored line before anything is written: it fills
  // what the count carries from the line (type, zone, unit) or refuses the count. A large take's
  // lines are then decoded once for both.
  using CountCheck = std::function<bool(const StockTake&, const Json& line, StockTakeCount&)>;
  std::optional<std::string> recordStockTakeCount(Connection& c, const std::string& newOpId,
                                                  const std::string& takeId, StockTakeCount count,
                                                  const std::optional<std::string>& userId,
                                                  DateTime now,
                                                  const CountCheck& check = {}) const;

  // --- Transfer drafts ---------------------------------------------------------------------------

  // Inserts the draft, or updates the given columns of the row with its id.
  Task<void> saveTransferDraft(StockTransferDraftsCompanion draft);
  // Status and server transfer id set, last error cleared; nothing else changes.
  Task<void> markDraftCreated(std::string draftId, std::optional<std::string> serverTransferId,
                              std::string status);
  // One more attempt, the message and now; the status stays. Nothing for a missing draft.
  Task<void> recordDraftFailure(std::string draftId, std::string message);

  // --- Stock outbox ------------------------------------------------------------------------------

  // Queues a new operation (never merged); gives its id.
  Task<std::string> queueStockOp(StockOpRequest request);
  std::string queueStockOp(Connection& c, const StockOpRequest& request, DateTime now) const;
  // Receipts and counts are merged into the oldest never-sent "pending" operation of the same
  // kind, document and line (receipts add their quantities, a count replaces the count and, when
  // given, the zone and unit); waste entries and everything else are queued. Gives the id of the
  // operation that carries the work.
  Task<std::string> enqueueStockOp(StockOpRequest request);
  std::string enqueueStockOp(Connection& c, const StockOpRequest& request, DateTime now) const;

  Task<std::optional<PendingStockOp>> getStockOp(std::string id);
  // "pending", "syncing" and "failed", oldest first.
  Task<std::vector<PendingStockOp>> unsettledStockOps();
  Watched<std::vector<PendingStockOp>> watchUnsettledStockOps();
  // Every operation, conflicts included, oldest first.
  Watched<std::vector<PendingStockOp>> watchStockReviewQueue();

  // The push's selection: the "pending" and "syncing" operations whose retry is due now (of one
  // document when given), oldest first, each marked "syncing" (and stamped as sent) in the same
  // transaction; the rows as marked.
  Task<std::vector<PendingStockOp>> takePushableStockOps(
      std::optional<std::string> documentId = std::nullopt);
  // The operations of the document still in the outbox, whatever their status: work the server
  // has not applied yet.
  Task<int> countStockOpsOf(std::string documentId);
  // A push that got no usable answer: every "syncing" operation back to "pending", nothing else
  // changes. Gives the number requeued.
  Task<int> requeueSyncingStockOps();
  // The server applied the operation (or had applied it before): its rendered document, when
  // given, is stored in the mirror by the operation's kind, then the operation is deleted. False,
  // with nothing written, when the operation is no longer "syncing".
  Task<bool> settleStockOp(std::string id, std::optional<Json> document);
  bool settleStockOp(Connection& c, const std::string& id,
                     const std::optional<Json>& document) const;
  // A refusal, reported as failed or as a duplicate: one more attempt, "failed" at the 10th,
  // "pending" before; the text and now stored. Only on a "syncing" operation.
  Task<bool> recordStockOpRejection(std::string id, std::string text);
  // A push refused for the terminal's sign-in, not for the operation: back to "pending" with the
  // text and now stored and no attempt counted. Only on a "syncing" operation.
  Task<bool> holdStockOpForSignIn(std::string id, std::string text);
  // A conflict: "conflict" with the code and the server's state (an object; "{}" when it sent
  // none) and now; attempts and last error kept. Only on a "syncing" operation.
  Task<bool> recordStockOpConflict(std::string id, std::string code, Json serverState);

  // Conflict review; each acts only on an operation in "conflict" and gives false otherwise.
  // Retry: "pending" against the server's "data_version", counters and conflict fields cleared.
  Task<bool> retryConflictStockOp(std::string id);
  // Stores the server's state of the document in the mirror (purchase order for a receipt, transfer
  // for a transfer receipt, stock take for a count; a waste entry has no mirror), then deletes the
  // operation. The state goes in only when its "id" is the operation's document, member by
  // member: what it does not carry (the lines, say) keeps its stored value.
  Task<bool> takeServerStateForStockOp(std::string id);
  // A dropped receipt no longer counts on its document's line (see discardStockOp).
  Task<bool> discardConflictStockOp(std::string id);
  // An operation the push gave up on ("failed") is never sent again; the operator may drop it so
  // that it stops holding its document against the pull. Acts only on a "failed" operation.
  Task<bool> discardFailedStockOp(std::string id);

 private:
  // Deletes the operation `id` while it is in `status`; a receipt's quantity comes off its
  // document's line with it (it was counted there when queued). Gives whether it went.
  bool discardStockOp(Connection& c, const std::string& id, const char* status) const;
  // The database clock's time; main loop only.
  DateTime now() const;
  // Reads a document's lines, lets `change` edit them, writes them back when it returns true.
  template <typename Table, typename Change>
  bool editLines(Connection& c, const Table& table, const std::string& id, Change change) const;
  std::optional<std::string> receiveLine(Connection& c, const char* opType,
                                         const std::string& newOpId, const std::string& documentId,
                                         const std::string& lineId, double quantity,
                                         const std::optional<std::string>& userId,
                                         DateTime now) const;
  std::optional<PendingStockOp> mergeTarget(Connection& c, const StockOpRequest& request,
                                            const std::string& lineId) const;

  AppDatabase& db_;
};

}  // namespace morvane

#endif  // MORVANE_APP_DATABASE_DAOS_STOCK_DAO_H_

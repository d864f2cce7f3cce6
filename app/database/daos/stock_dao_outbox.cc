/*
 * Keeps the queue of stock operations waiting to be sent and moves each one through its states.
 * takePushableStockOps marks due rows 'syncing', and the outcome methods then match that status:
 * settling deletes the row, a rejection or a sign-in hold releases it, and a conflict parks it
 * with the server's state. A conflicted row leaves by being retried, by taking the server's state
 * or by being discarded; a failed one can be discarded. Each outcome tests the status in its own
 * transaction and returns false when the row has moved on, so a late or repeated answer changes
 * nothing.
 */
#include "app/database/daos/stock_dao.h"

#include <utility>

#include "app/core/log.h"
#include "app/database/app_database.h"
#include "app/database/daos/stock_dao_rows.h"
#include "app/database/daos/sync_retry_policy.h"

// The stock outbox half of the store: queued operations, their merging, push states and review.

namespace morvane {

using namespace stock_rows;

// --- Stock outbox --------------------------------------------------------------------------------

Task<std::string> StockDao::queueStockOp(StockOpRequest request) {
  // The time is read here, when the call is made, not when the transaction gets to run, so
  // created_at keeps the order in which operations were requested even if the database is busy.
  return db_.transaction([this, request = std::move(request), at = now()](Connection& c) {
    return queueStockOp(c, request, at);
  });
}

// Appends the operation unconditionally, without looking for one to merge into. The payload has to
// be an object because merging and discarding later look up its "id" and quantities by member
// name.
std::string StockDao::queueStockOp(Connection& c, const StockOpRequest& request,
                                   DateTime now) const {
  if (!request.payload.is_object()) {
    throw std::invalid_argument("a stock operation's payload must be a JSON object");
  }
  c.insert(db_.pendingStockOps(),
           PendingStockOpsCompanion::insert(request.newId, request.newId, request.opType,
                                            request.payload.dump(), now,
                                            {.documentId = request.documentId,
                                             .baseDataVersion = request.baseDataVersion,
                                             .userId = request.userId}));
  return request.newId;
}

// Finds the oldest queued operation of the same type and document whose payload names the same
// line. Callers must have checked that request.documentId is set, since it is dereferenced here. A
// row whose payload does not decode to an object is passed over, so the caller can decode the
// returned row's payload without testing it again.
std::optional<PendingStockOp> StockDao::mergeTarget(Connection& c, const StockOpRequest& request,
                                                    const std::string& lineId) const {
  // Only operations that never went out: see the header.
  const auto candidates = c.selectRows(db_.pendingStockOps(),
                                       "\"op_type\" = ? AND \"document_id\" = ? AND "
                                       "\"status\" = 'pending' AND \"last_attempt_at\" IS NULL",
                                       {request.opType, *request.documentId}, kOldestFirst);
  for (const PendingStockOp& op : candidates) {
    const auto payload = decodeObject(op.payload);
    if (payload && idText(*payload) == lineId) return op;
  }
  return std::nullopt;
}

Task<std::string> StockDao::enqueueStockOp(StockOpRequest request) {
  return db_.transaction([this, request = std::move(request), at = now()](Connection& c) {
    return enqueueStockOp(c, request, at);
  });
}

// Folds a receipt or count into an operation still waiting for the same line, so that repeated
// scans go out as one. Returns the id of the row that now carries the quantity, which after a
// merge is the earlier operation's id and not request.newId.
std::string StockDao::enqueueStockOp(Connection& c, const StockOpRequest& request,
                                     DateTime now) const {
  const bool receipt = request.opType == StockOpType::kReceiptLine ||
                       request.opType == StockOpType::kTransferReceipt;
  const bool count = request.opType == StockOpType::kCountLine;
  const auto lineId = idText(request.payload);
  // Merging needs a document and a line to match on. Other operation types, and requests lacking
  // either id, are queued as rows of their own.
  if (!(receipt || count) || !request.documentId || !lineId) return queueStockOp(c, request, now);
  // Search and rewrite share one transaction, so the target cannot be taken for push between being
  // found and being changed.
  return c.transaction([&](Connection& c) {
    const auto target = mergeTarget(c, request, *lineId);
    if (!target) return queueStockOp(c, request, now);
    Json payload = *decodeObject(target->payload);
    // Receipts are increments and add up: 3 queued and 2 more give one operation for 5. An absent
    // or unreadable quantity counts as 0.
    if (receipt) {
      payload["quantity_received"] = quantityOf(payload, "quantity_received") +
                                     quantityOf(request.payload, "quantity_received");
    } else {
      // A count is a statement of what is there, so the later one replaces the earlier: 7 and then
      // 9 leaves 9, not 16.
      payload["counted_quantity"] = request.payload.value("counted_quantity", Json());
      for (const char* key : {"zone", "unit"}) {
        // Zone and unit are overwritten when the new count gives them; an absent or null one
        // leaves the earlier value in place.
        if (const Json* value = member(request.payload, key)) payload[key] = *value;
      }
    }
    // The condition repeats mergeTarget's. An operation that has gone out may already be known to
    // the server with its old quantity, so its payload must stay as sent.
    c.execute(
        "UPDATE \"pending_stock_ops\" SET \"payload\" = ? WHERE \"id\" = ? AND "
        "\"status\" = 'pending' AND \"last_attempt_at\" IS NULL",
        {payload.dump(), target->id});
    return target->id;
  });
}

Task<std::optional<PendingStockOp>> StockDao::getStockOp(std::string id) {
  return db_.run([this, id = std::move(id)](Connection& c) {
    return c.selectFirstRow(db_.pendingStockOps(), "\"id\" = ?", {id});
  });
}

Task<std::vector<PendingStockOp>> StockDao::unsettledStockOps() {
  // Conflicts are left out by kUnsettled; callers that need them as well use
  // watchStockReviewQueue.
  return db_.run([this](Connection& c) {
    return c.selectRows(db_.pendingStockOps(), kUnsettled, {}, kOldestFirst);
  });
}

StockDao::Watched<std::vector<PendingStockOp>> StockDao::watchUnsettledStockOps() {
  return db_.watch<std::vector<PendingStockOp>>([this](Connection& c) {
    return c.selectRows(db_.pendingStockOps(), kUnsettled, {}, kOldestFirst);
  });
}

StockDao::Watched<std::vector<PendingStockOp>> StockDao::watchStockReviewQueue() {
  // The empty condition is deliberate: rows of every status are returned, conflicts included,
  // oldest first.
  return db_.watch<std::vector<PendingStockOp>>(
      [this](Connection& c) { return c.selectRows(db_.pendingStockOps(), {}, {}, kOldestFirst); });
}

// Claims the operations that may be sent now, for one document or for all of them when no id is
// given. Rows already 'syncing' are candidates too, so one whose push ended without an outcome is
// picked up again once the retry policy finds it due.
Task<std::vector<PendingStockOp>> StockDao::takePushableStockOps(
    std::optional<std::string> documentId) {
  return db_.transaction([this, documentId = std::move(documentId), at = now()](Connection& c) {
    std::vector<PendingStockOp> taken;
    std::string where = "\"status\" IN ('pending', 'syncing')";
    SqlArgs params;
    if (documentId) {
      where += " AND \"document_id\" = ?";
      params.emplace_back(*documentId);
    }
    const auto candidates = c.selectRows(db_.pendingStockOps(), where, params, kOldestFirst);
    for (const PendingStockOp& op : candidates) {
      // An operation still waiting out its retry delay is skipped without holding back the ones
      // queued after it.
      if (!SyncRetryPolicy::isDue(op.attempts, op.lastAttemptAt, at)) continue;
      // The first claim stamps last_attempt_at, which closes the row to merging from then on.
      // COALESCE keeps an existing stamp, so claiming a row again does not move the time that
      // isDue measures from; the outcome methods set it anew.
      c.execute(
          "UPDATE \"pending_stock_ops\" SET \"status\" = 'syncing', "
          "\"last_attempt_at\" = COALESCE(\"last_attempt_at\", ?) WHERE \"id\" = ?",
          {at, op.id});
      // Read again after the update so the caller gets the row as claimed, with its new status and
      // stamp, rather than the candidate's old values.
      taken.push_back(*c.selectFirstRow(db_.pendingStockOps(), "\"id\" = ?", {op.id}));
    }
    return taken;
  });
}

// Counts the document's operations whatever their status, failed and conflicted ones included.
Task<int> StockDao::countStockOpsOf(std::string documentId) {
  return db_.run([documentId = std::move(documentId)](Connection& c) {
    const auto row = c.selectFirst(
        "SELECT COUNT(*) AS \"n\" FROM \"pending_stock_ops\" WHERE \"document_id\" = ?",
        {documentId});
    return row ? static_cast<int>(row->at("n").integer()) : 0;
  });
}

// Releases every claimed row at once and returns how many there were. Attempts and last_attempt_at
// stay as they are, so these rows keep their retry history and are still closed to merging.
Task<int> StockDao::requeueSyncingStockOps() {
  return db_.transaction([](Connection& c) {
    return static_cast<int>(c.execute(
        "UPDATE \"pending_stock_ops\" SET \"status\" = 'pending' WHERE \"status\" = 'syncing'"));
  });
}

Task<bool> StockDao::settleStockOp(std::string id, std::optional<Json> document) {
  return db_.transaction([this, id = std::move(id), document = std::move(document)](Connection& c) {
    return settleStockOp(c, id, document);
  });
}

// Finishes an accepted operation: the server's render, if it sent one, goes into the local mirror
// and the row is deleted in the same transaction. Were the two separate, a failure between them
// could leave an applied operation in the queue.
bool StockDao::settleStockOp(Connection& c, const std::string& id,
                             const std::optional<Json>& document) const {
  return c.transaction([&](Connection& c) {
    const auto op =
        c.selectFirstRow(db_.pendingStockOps(), "\"id\" = ? AND \"status\" = 'syncing'", {id});
    if (!op) return false;
    if (document) {
      // The shape of the render follows the type: a count line brings back one stock take item and
      // so needs the document id beside it, while both receipt types bring back their whole
      // document.
      if (op->opType == StockOpType::kCountLine) {
        applyStockTakeItemRender(c, op->documentId.value_or(""), *document);
      } else if (op->opType == StockOpType::kReceiptLine) {
        applyDocumentRender(c, kPurchaseOrders, *document);
      } else if (op->opType == StockOpType::kTransferReceipt) {
        applyDocumentRender(c, kStockTransfers, *document);
      } else {
        logf("SYNC", "stock op {} returned an unhandled document render; mirror untouched",
             op->opType);
      }
    }
    // The row goes even when no render came or its type has no mirror, because the server has
    // accepted the operation either way.
    c.deleteWhere(db_.pendingStockOps(), "\"id\" = ?", {id});
    return true;
  });
}

Task<bool> StockDao::recordStockOpRejection(std::string id, std::string text) {
  return db_.transaction([id = std::move(id), text = std::move(text), at = now()](Connection& c) {
    // SQL evaluates the right-hand sides against the old row, so both uses of "attempts" + 1 mean
    // the same new count. With a limit of 5, a row at 3 becomes 4 and returns to 'pending', and a
    // row at 4 becomes 5 and turns 'failed'.
    return c.execute(
               "UPDATE \"pending_stock_ops\" SET \"attempts\" = \"attempts\" + 1, "
               "\"status\" = CASE WHEN \"attempts\" + 1 >= ? THEN 'failed' ELSE 'pending' END, "
               "\"last_error\" = ?, \"last_attempt_at\" = ? "
               "WHERE \"id\" = ? AND \"status\" = 'syncing'",
               {SyncRetryPolicy::kMaxAttempts, text, at, id}) > 0;
  });
}

// Releases the row like a rejection but leaves attempts alone, so waiting for a sign-in never uses
// up the retries and cannot turn the operation 'failed'.
Task<bool> StockDao::holdStockOpForSignIn(std::string id, std::string text) {
  return db_.transaction([id = std::move(id), text = std::move(text), at = now()](Connection& c) {
    return c.execute(
               "UPDATE \"pending_stock_ops\" SET \"status\" = 'pending', \"last_error\" = ?, "
               "\"last_attempt_at\" = ? WHERE \"id\" = ? AND \"status\" = 'syncing'",
               {text, at, id}) > 0;
  });
}

Task<bool> StockDao::recordStockOpConflict(std::string id, std::string code, Json serverState) {
  return db_.transaction([id = std::move(id), code = std::move(code),
                          serverState = std::move(serverState), at = now()](Connection& c) {
    // Anything but an object is stored as an empty one. Later reads then find neither a version
    // nor an id in it: a retry goes without a base version, and taking the server's state just
    // drops the operation.
    const std::string state = serverState.is_object() ? serverState.dump() : "{}";
    return c.execute(
               "UPDATE \"pending_stock_ops\" SET \"status\" = 'conflict', \"conflict_token\" = ?, "
               "\"conflict_server_payload\" = ?, \"last_attempt_at\" = ? "
               "WHERE \"id\" = ? AND \"status\" = 'syncing'",
               {code, state, at, id}) > 0;
  });
}

// Sends a conflicted operation again on top of the server's version. Attempts, error and attempt
// time start over as for a new operation, while the payload is kept as it was.
Task<bool> StockDao::retryConflictStockOp(std::string id) {
  return db_.transaction([this, id = std::move(id)](Connection& c) {
    const auto op =
        c.selectFirstRow(db_.pendingStockOps(), "\"id\" = ? AND \"status\" = 'conflict'", {id});
    if (!op) return false;
    const auto state = decodeObject(op->conflictServerPayload);
    // Basing the retry on the version the server reported is what lets it get past the same
    // conflict; the old base version would be stale again.
    const std::optional<std::int64_t> version = state ? dataVersionOf(*state) : std::nullopt;
    c.update(db_.pendingStockOps(),
             PendingStockOpsCompanion{.baseDataVersion = version,
                                      .status = "pending",
                                      .conflictToken = std::nullopt,
                                      .conflictServerPayload = std::nullopt,
                                      .attempts = 0,
                                      .lastError = std::nullopt,
                                      .lastAttemptAt = std::nullopt},
             "\"id\" = ?", {id});
    return true;
  });
}

namespace {

// The stored documents in the shape the server sends them, so that a server state carrying only
// some members can be laid over them and read back by the same mapping as a pulled row.
void putText(Json& out, const char* key, const std::optional<std::string>& value) {
  // A missing value is left out rather than written as null; the readers in stock_dao_rows.h treat
  // both alike.
  if (value) out[key] = *value;
}
void putTime(Json& out, const char* key, const std::optional<DateTime>& value) {
  if (value) out[key] = value->toIso8601String();
}
void putNested(Json& out, const char* key, const std::optional<std::string>& id,
               const std::optional<std::string>& name) {
  // The object is written when either half is known, so a stored name without an id survives the
  // round trip.
  if (!id && !name) return;
  Json nested = Json::object();
  putText(nested, "id", id);
  putText(nested, "name", name);
  out[key] = std::move(nested);
}

// What every stock document ends with: who reversed it, its lines and its version.
template <typename Document>
void putReversalAndItems(Json& out, const Document& d) {
  putText(out, "reversed_by_name", d.reversedByName);
  putTime(out, "reversed_at", d.reversedAt);
  putText(out, "reversal_reason", d.reversalReason);
  out["items"] = d.itemsJson;
  if (d.dataVersion) out["data_version"] = *d.dataVersion;
}

// The member names here must match what applyDocumentRender reads. A stored column left out of
// this JSON would be missing from the merged document that takeServerStateForStockOp writes back.
Json documentJson(const PurchaseOrder& d) {
  Json out = {{"id", d.id}, {"business_id", d.businessId}, {"status", d.status}};
  putText(out, "po_number", d.poNumber);
  putText(out, "order_date", d.orderDate);
  putText(out, "expected_date", d.expectedDate);
  putTime(out, "received_at", d.receivedAt);
  putText(out, "notes", d.notes);
  putNested(out, "supplier", d.supplierId, d.supplierName);
  putNested(out, "location", d.locationId, d.locationName);
  putReversalAndItems(out, d);
  return out;
}

Json documentJson(const StockTake& d) {
  Json out = {{"id", d.id},
              {"business_id", d.businessId},
              {"status", d.status},
              {"scope_type", d.scopeType},
              {"blind_count", d.blindCount},
              {"freeze_movements", d.freezeMovements}};
  putNested(out, "location", d.locationId, d.locationName);
  putTime(out, "completed_at", d.completedAt);
  putText(out, "started_by_name", d.startedByName);
  putText(out, "approved_by_name", d.approvedByName);
  putTime(out, "approved_at", d.approvedAt);
  putReversalAndItems(out, d);
  return out;
}

Json documentJson(const StockTransfer& d) {
  Json out = {{"id", d.id}, {"business_id", d.businessId}, {"status", d.status}};
  putText(out, "transfer_number", d.transferNumber);
  putTime(out, "shipped_at", d.shippedAt);
  putTime(out, "received_at", d.receivedAt);
  putText(out, "notes", d.notes);
  putNested(out, "from_location", d.fromLocationId, d.fromLocationName);
  putNested(out, "to_location", d.toLocationId, d.toLocationName);
  putReversalAndItems(out, d);
  return out;
}

// The stored document with every member the server state carries laid over it; the state alone
// when the document is not stored yet.
template <typename Table>
Json mergedDocument(Connection& c, const Table& table, const std::string& id, const Json& state) {
  const auto stored = c.selectFirstRow(table, "\"id\" = ?", {id});
  if (!stored) return state;
  Json merged = documentJson(*stored);
  // The overlay is one level deep. Stored status "open" and notes "x" under a state of status
  // "received" give "received" and "x", but a nested supplier or the items list is replaced whole,
  // and a null in the state overrides the stored value.
  for (const auto& [key, value] : state.items()) merged[key] = value;
  return merged;
}

}  // namespace

// Resolves a conflict in the server's favour: the local operation is dropped and, where the state
// allows, the mirror takes the server's values at once instead of waiting for a pull.
Task<bool> StockDao::takeServerStateForStockOp(std::string id) {
  return db_.transaction([this, id = std::move(id)](Connection& c) {
    const auto op =
        c.selectFirstRow(db_.pendingStockOps(), "\"id\" = ? AND \"status\" = 'conflict'", {id});
    if (!op) return false;
    const auto state = decodeObject(op->conflictServerPayload);
    // Only a state of this very document goes into the mirror: one naming another document (or
    // none) would overwrite the wrong row, so the operation just goes and the next pull brings
    // the document. A waste entry names no document and has no mirror.
    if (state && op->documentId && idText(*state) == op->documentId) {
      const std::string& documentId = *op->documentId;
      if (op->opType == StockOpType::kReceiptLine) {
        applyDocumentRender(c, kPurchaseOrders,
                            mergedDocument(c, db_.purchaseOrders(), documentId, *state));
      } else if (op->opType == StockOpType::kTransferReceipt) {
        applyDocumentRender(c, kStockTransfers,
                            mergedDocument(c, db_.stockTransfers(), documentId, *state));
      } else if (op->opType == StockOpType::kCountLine) {
        applyDocumentRender(c, kStockTakes,
                            mergedDocument(c, db_.stockTakes(), documentId, *state));
      }
    }
    c.deleteWhere(db_.pendingStockOps(), "\"id\" = ?", {id});
    return true;
  });
}

// Drops an operation that will not be sent, provided it is still in the status the caller expects,
// and undoes its effect on the mirrored line. Count lines have no quantity undone here.
bool StockDao::discardStockOp(Connection& c, const std::string& id, const char* status) const {
  const std::optional<PendingStockOp> op =
      c.selectFirstRow(db_.pendingStockOps(), "\"id\" = ? AND \"status\" = ?", {id, status});
  if (!op) return false;
  // A receipt counted its quantity on the document's line when it was queued: dropped, it is no
  // longer received here, so the line's count loses it in the same transaction.
  const auto payload = decodeObject(op->payload);
  const auto lineId = payload ? idText(*payload) : std::nullopt;
  if (op->documentId && lineId) {
    // With 4 received in the payload, a line standing at 10 goes back to 6. For a merged operation
    // this is the summed quantity, so all of its receipts are taken back together.
    const double received = quantityOf(*payload, "quantity_received");
    if (op->opType == StockOpType::kReceiptLine) {
      incrementPurchaseOrderLine(c, *op->documentId, *lineId, -received);
    } else if (op->opType == StockOpType::kTransferReceipt) {
      incrementStockTransferLine(c, *op->documentId, *lineId, -received);
    }
  }
  return c.deleteWhere(db_.pendingStockOps(), "\"id\" = ?", {id}) > 0;
}

Task<bool> StockDao::discardFailedStockOp(std::string id) {
  return db_.transaction(
      [this, id = std::move(id)](Connection& c) { return discardStockOp(c, id, "failed"); });
}

Task<bool> StockDao::discardConflictStockOp(std::string id) {
  return db_.transaction(
      [this, id = std::move(id)](Connection& c) { return discardStockOp(c, id, "conflict"); });
}

}  // namespace morvane

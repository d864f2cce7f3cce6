/*
 * Carries stock work along two paths. Receipts and counts run in a database transaction that
 * re-reads the document, finds the line and hands it to the stock DAO with a new operation id; an
 * empty optional from any step becomes false. Stock take steps and transfer drafts call the server
 * directly, and the steps and the ship first take a ticket from the shared sends_, which decides
 * whether a request goes out at all. A draft moves from saved to created to shipped, and each
 * stage is stored before the next begins, so that a later send can resume.
 */
#include "app/services/stock/stock_module.h"

#include <algorithm>
#include <utility>
#include <variant>

#include "app/core/log.h"
#include "app/database/app_database.h"
#include "app/database/daos/stock_dao.h"
#include "app/database/stock_payload.h"
#include "app/services/scanning/barcode_service.h"
#include "app/services/stock/stock_lines.h"
#include "app/services/sync/push_key.h"
#include "app/utils/input_bounds.h"

namespace morvane {
namespace {

using Json = nlohmann::ordered_json;

// Times come from the database's clock, not straight from the system, so the rows and operations
// written here share one time source.
DateTime nowOf(const AppDatabase& db) { return DateTime::fromTimePoint(db.clock().now()); }

}  // namespace

// Members are built in the order the header declares them. db_ must come before ops_, which
// dereferences it, and ops_ before newId_, because ops_ copies the newId parameter that newId_
// then moves from. A null db is not allowed.
StockModule::StockModule(std::shared_ptr<AppDatabase> db, ApiClient client,
                         StockPendingOps::NewId newId)
    : db_(std::move(db)), api_(std::move(client)), ops_(*db_, newId), newId_(std::move(newId)) {}

StockModule::Watched<std::vector<InventoryLevel>> StockModule::watchLevels() {
  return db_->stockDao().watchLevels();
}

StockModule::Watched<std::vector<PurchaseOrder>> StockModule::watchPurchaseOrders() {
  return db_->stockDao().watchPurchaseOrders();
}

StockModule::Watched<std::vector<StockTake>> StockModule::watchStockTakes() {
  return db_->stockDao().watchStockTakes();
}

StockModule::Watched<std::vector<StockTransfer>> StockModule::watchStockTransfers() {
  return db_->stockDao().watchStockTransfers();
}

Task<std::optional<PurchaseOrder>> StockModule::purchaseOrder(std::string id) {
  return db_->stockDao().purchaseOrder(std::move(id));
}

Task<std::optional<StockTake>> StockModule::stockTake(std::string id) {
  return db_->stockDao().stockTake(std::move(id));
}

Task<std::optional<StockTransfer>> StockModule::stockTransfer(std::string id) {
  return db_->stockDao().stockTransfer(std::move(id));
}

Task<std::optional<DateTime>> StockModule::levelsSyncedAt() {
  return db_->stockDao().getStockLastSyncedAt();
}

Task<void> StockModule::applyRecount(std::string takeId, std::vector<std::string> lineIds) {
  return db_->stockDao().applyRecount(std::move(takeId), std::move(lineIds));
}

std::string StockModule::takeStepKey(const StockTake& take, const std::string& step,
                                     const std::vector<std::string>& lineIds) {
  // The take as it was shown when the step was pressed: another press on the same take sends the
  // same request; once the take has moved on (a count recorded, a pull), the step is new.
  const Json shown = {{"status", take.status},
                      {"data_version", take.dataVersion ? Json(*take.dataVersion) : Json()},
                      {"items", take.itemsJson},
                      {"lines", lineIds}};
  return pushKey(take.id + "." + step, shown, std::nullopt);
}

Task<StockModule::TakeStep> StockModule::completeStockTake(StockTake take,
                                                           std::function<Task<int>()> pushCounts) {
  // The ticket is taken before the counts are pushed, so a second press while the first is running
  // stops here and does not push them again. The key is also fixed from the take as shown, before
  // the push can change anything.
  std::optional<SendOnce::Ticket> ticket =
      sends_.begin(take.id + ".complete", takeStepKey(take, "complete", {}));
  if (!ticket) co_return TakeStep{.sent = false};
  if (ticket->taken()) co_return TakeStep{.response = *ticket->taken()};
  // pushCounts is held by value in this coroutine's frame, so whatever its closure captured stays
  // alive while the task it returned is running.
  auto pushing = pushCounts();
  const int waiting = co_await std::move(pushing);
  // With 2 counts left the caller gets countsWaiting = 2 and a default response, and the
  // completion request is not sent. The ticket is not settled, since there is no answer to keep.
  if (waiting > 0) co_return TakeStep{.countsWaiting = waiting};
  auto completing = api_.completeStockTake(take.id, ticket->key());
  ApiResponse response = co_await std::move(completing);
  // The second argument tells the ticket whether the server accepted the step; a refusal is
  // settled as not accepted.
  ticket->settle(response, response.isSuccess());
  co_return TakeStep{.response = std::move(response)};
}

// Follows the same ticket steps as completeStockTake, then updates the mirror. The line ids are
// copied into the request, not moved, because the marking afterwards needs them again.
Task<StockModule::TakeStep> StockModule::recountStockTake(StockTake take,
                                                          std::vector<std::string> lineIds) {
  std::optional<SendOnce::Ticket> ticket =
      sends_.begin(take.id + ".recount", takeStepKey(take, "recount", lineIds));
  if (!ticket) co_return TakeStep{.sent = false};
  if (ticket->taken()) co_return TakeStep{.response = *ticket->taken()};
  // An empty list is sent as no list at all, which asks for all flagged lines; an empty array
  // could be read as a recount of nothing.
  auto sending = api_.recountStockTake(
      take.id, lineIds.empty() ? std::nullopt : std::optional(lineIds), ticket->key());
  ApiResponse response = co_await std::move(sending);
  ticket->settle(response, response.isSuccess());
  // Marking waits for the server's success, so a refused recount leaves the mirror as it was. When
  // all lines were asked for there are no ids here to mark, and the mirror is left alone.
  if (response.isSuccess() && !lineIds.empty()) {
    auto marking = applyRecount(take.id, lineIds);
    co_await std::move(marking);
  }
  co_return TakeStep{.response = std::move(response)};
}

// Only the request is made here; the local mirror is not changed, whatever the answer.
Task<StockModule::TakeStep> StockModule::approveStockTake(StockTake take) {
  std::optional<SendOnce::Ticket> ticket =
      sends_.begin(take.id + ".approve", takeStepKey(take, "approve", {}));
  if (!ticket) co_return TakeStep{.sent = false};
  if (ticket->taken()) co_return TakeStep{.response = *ticket->taken()};
  auto approving = api_.approveStockTake(take.id, ticket->key());
  ApiResponse response = co_await std::move(approving);
  ticket->settle(response, response.isSuccess());
  co_return TakeStep{.response = std::move(response)};
}

// Returns a copy of the line, because callers pass the temporary list from stockItemList, and a
// pointer into it would dangle. A line with neither id cannot match: an empty optional is not
// equal to any string, even an empty one.
std::optional<Json> StockModule::poLineForProduct(const Json& lines, const std::string& itemId) {
  if (!lines.is_array()) return std::nullopt;
  for (const auto& line : lines) {
    if (stockLineItemId(line, "product") == itemId ||
        stockLineItemId(line, "ingredient") == itemId) {
      return line;
    }
  }
  return std::nullopt;
}

// With 10 sent and 8 received this gives 2; with 8 sent and 10 received it gives 0, not -2. A
// missing received quantity reads as 0, so the full 10 counts as shrinkage.
double StockModule::transferShrinkage(const Json& line) {
  return std::max(
      0.0, stockLineQuantity(line, "quantity_sent") - stockLineQuantity(line, "quantity_received"));
}

// The quantity is checked before a transaction is opened. Inside it, the order is read again by
// id, so the status and lines judged are the stored ones and not those on the screen.
Task<bool> StockModule::receiveIntoPurchaseOrder(std::string itemId, std::string orderId,
                                                 double quantity,
                                                 std::optional<std::string> userId) {
  if (!isBoundedStockQuantity(quantity)) co_return false;
  AppDatabase& db = *db_;
  // The operation id and the time are captured when the job is built, so they stay fixed however
  // long the transaction waits to run. The other values are captured by copy.
  auto job = db.transaction([&db, opId = newId_(), itemId, orderId, quantity, userId,
                             at = nowOf(db)](Connection& c) -> std::optional<std::string> {
    const auto order = c.selectFirstRow(db.purchaseOrders(), "\"id\" = ?", {orderId});
    if (!order) return std::nullopt;
    // An order in a status outside this list, such as "cancelled", is refused with nothing
    // written.
    static const char* const kReceivable[] = {"draft", "sent", "partial", "received"};
    if (std::find(std::begin(kReceivable), std::end(kReceivable), order->status) ==
        std::end(kReceivable)) {
      return std::nullopt;
    }
    const auto line = poLineForProduct(stockItemList(order->itemsJson), itemId);
    // The receipt is addressed by line id, not by item, so a matching line without an id is
    // refused as well.
    const auto lineId = line ? stockLineText(*line, "id") : std::nullopt;
    if (!lineId) return std::nullopt;
    return db.stockDao().receivePurchaseOrderLine(c, opId, orderId, *lineId, quantity, userId, at);
  });
  const auto queued = co_await std::move(job);
  co_return queued.has_value();
}

Task<bool> StockModule::recordCountLine(std::string lineId, std::string itemId, std::string takeId,
                                        std::optional<std::string> userId, double counted) {
  AppDatabase& db = *db_;
  auto job = db.transaction([&db, opId = newId_(), lineId, itemId, takeId, userId, counted,
                             at = nowOf(db)](Connection& c) -> std::optional<std::string> {
    const StockTakeCount base{.lineId = lineId, .itemId = itemId, .countedQuantity = counted};
    // Passed to the DAO to check the take and line it is given and to complete the count. It
    // refuses a take that is no longer in progress or a line holding another item, and it notes
    // whether the id matched as product or ingredient.
    const auto describe = [&itemId](const StockTake& take, const Json& line,
                                    StockTakeCount& count) {
      if (take.status != "in_progress") return false;
      if (stockLineItemId(line, "product") == itemId) {
        count.itemType = "product";
      } else if (stockLineItemId(line, "ingredient") == itemId) {
        count.itemType = "ingredient";
      } else {
        return false;
      }
      // Zone and unit are optional: when absent or not a text they are left unset, and the count
      // is still recorded.
      if (const Json* zone = stockLineField(line, "zone"); zone && zone->is_string()) {
        count.zone = zone->get<std::string>();
      }
      if (const Json* unit = stockLineField(line, "unit"); unit && unit->is_string()) {
        count.unit = unit->get<std::string>();
      }
      return true;
    };
    return db.stockDao().recordStockTakeCount(c, opId, takeId, base, userId, at, describe);
  });
  const auto queued = co_await std::move(job);
  co_return queued.has_value();
}

// Works like receiveIntoPurchaseOrder, but names the statuses it refuses: a draft or cancelled
// transfer takes no receipts, and any other status does.
Task<bool> StockModule::receiveTransferLine(std::string itemId, std::string transferId,
                                            std::optional<std::string> userId, double quantity) {
  if (!isBoundedStockQuantity(quantity)) co_return false;
  AppDatabase& db = *db_;
  auto job = db.transaction([&db, opId = newId_(), itemId, transferId, quantity, userId,
                             at = nowOf(db)](Connection& c) -> std::optional<std::string> {
    const auto transfer = c.selectFirstRow(db.stockTransfers(), "\"id\" = ?", {transferId});
    if (!transfer || transfer->status == "draft" || transfer->status == "cancelled") {
      return std::nullopt;
    }
    const auto line = poLineForProduct(stockItemList(transfer->itemsJson), itemId);
    const auto lineId = line ? stockLineText(*line, "id") : std::nullopt;
    if (!lineId) return std::nullopt;
    return db.stockDao().receiveStockTransferLine(c, opId, transferId, *lineId, quantity, userId,
                                                  at);
  });
  const auto queued = co_await std::move(job);
  co_return queued.has_value();
}

// Waste belongs to no document, so there is no line to check and the entry goes straight to the
// queue. Its time is converted to local time, unlike the other operations here.
Task<void> StockModule::recordProductWaste(std::optional<std::string> locationId,
                                           std::optional<std::string> notes, std::string productId,
                                           std::string reason, std::optional<std::string> userId,
                                           double quantity,
                                           std::optional<std::string> photoBlobId) {
  co_await ops_.enqueueWasteEntry(std::move(locationId), std::move(notes), std::move(productId),
                                  std::move(reason), nowOf(*db_).toLocal(), quantity,
                                  std::move(userId), std::move(photoBlobId));
}

// Any scan result other than a found product gives nothing, so the caller cannot tell an unknown
// code from another kind of match.
Task<std::optional<Product>> StockModule::productForScan(std::string code) {
  BarcodeService barcodes(db_);
  const BarcodeScanResult result = co_await barcodes.processScan(std::move(code));
  if (const auto* found = std::get_if<ProductFound>(&result)) co_return found->product;
  co_return std::nullopt;
}

// A failed request, a body of another shape and an item without stock rows all give an empty list.
// Rows that are not objects are dropped, so callers can read members without checking.
Task<std::vector<Json>> StockModule::availabilityFor(std::string itemType, std::string itemId) {
  const ApiResponse response = co_await api_.availability(std::move(itemType), std::move(itemId));
  std::vector<Json> rows;
  if (!response.isSuccess() || !response.data.is_object()) co_return rows;
  const auto data = response.data.find("data");
  if (data == response.data.end() || !data->is_array()) co_return rows;
  for (const auto& row : *data) {
    if (row.is_object()) rows.push_back(Json(row));
  }
  co_return rows;
}

// Only saves locally; nothing reaches the server until spoolTransferDraft is called with the
// returned id. Without a business id, "-" is stored in its place.
Task<std::string> StockModule::createOutboundDraft(std::optional<std::string> businessId,
                                                   std::optional<std::string> fromLocationId,
                                                   Json items, std::string toLocationId,
                                                   std::string toLocationName) {
  std::string id = newId_();
  StockTransferDraftsCompanion draft{
      .id = id,
      .businessId = businessId.value_or("-"),
      .fromLocationId = std::move(fromLocationId),
      .toLocationId = std::move(toLocationId),
      .toLocationName = std::move(toLocationName),
      .notes = std::string(kDraftNotes),
      .itemsJson = items.dump(),
      .createdAt = nowOf(*db_),
  };
  auto save = db_->stockDao().saveTransferDraft(std::move(draft));
  co_await std::move(save);
  co_return id;
}

Task<ApiResponse> StockModule::spoolTransferDraft(std::string draftId) {
  AppDatabase& db = *db_;
  auto job = db.run([&db, draftId](Connection& c) {
    return c.selectFirstRow(db.stockTransferDrafts(), "\"id\" = ?", {draftId});
  });
  const auto draft = co_await std::move(job);
  if (!draft) co_return ApiResponse{};
  // A transfer created by an earlier send is only shipped: creating it again would send the
  // goods twice on paper.
  if (draft->serverTransferId) co_return co_await shipDraft(*draft->serverTransferId, draftId);

  // Fields the draft does not have are left out of the request instead of being sent as null.
  Json transfer = Json::object();
  if (draft->fromLocationId) transfer["from_location_id"] = *draft->fromLocationId;
  if (draft->toLocationId) transfer["to_location_id"] = *draft->toLocationId;
  if (draft->notes) transfer["notes"] = *draft->notes;
  transfer["items"] = stockItemList(draft->itemsJson);
  // The draft's id goes along with the request, so sending the same draft again carries the same
  // value.
  ApiResponse created = co_await api_.createStockTransfer(transfer, draftId);
  if (!created.isSuccess()) {
    co_await db.stockDao().recordDraftFailure(
        draftId, created.errorMessage().value_or("The server refused the transfer"));
    co_return created;
  }
  const Json body = created.data.is_object() ? Json(created.data) : Json();
  const auto serverId = stockLineText(body, "id");
  // Without an id the transfer can be neither shipped nor linked to the draft, so the draft gets a
  // failure text although the response itself is a success.
  if (!serverId || serverId->empty()) {
    co_await db.stockDao().recordDraftFailure(draftId, kCreatedWithoutId);
    co_return created;
  }
  // The server id is stored before the mirror is updated or the ship is sent. If either fails, the
  // next send finds the id and goes straight to shipDraft.
  co_await db.stockDao().markDraftCreated(draftId, *serverId, "created");
  // The mirror row is only a convenience at this point: if the answer cannot be stored as a
  // transfer, that is logged and the ship still goes out.
  try {
    co_await db.stockDao().upsertStockTransfer(body);
  } catch (const std::exception& e) {
    logf("STOCK", "create render did not parse as a transfer mirror: {}", e.what());
  }
  co_return co_await shipDraft(*serverId, draftId);
}

// The key uses the transfer id and an empty payload, so it stays the same for transfer 57 whatever
// happens to the draft. A ship still out gives a default response, and one already answered gives
// that answer; neither touches the draft.
Task<ApiResponse> StockModule::shipDraft(std::string transferId, std::string draftId) {
  // A transfer ships once: a ship already out is not sent again, and its sends go under one key.
  std::optional<SendOnce::Ticket> ticket =
      sends_.begin(pushKey(transferId + ".ship", Json::object(), std::nullopt));
  if (!ticket) co_return ApiResponse{};
  if (ticket->taken()) co_return *ticket->taken();
  auto shipping = api_.shipStockTransfer(transferId, ticket->key());
  ApiResponse shipped = co_await std::move(shipping);
  ticket->settle(shipped, shipped.isSuccess());
  if (shipped.isSuccess()) {
    co_await db_->stockDao().markDraftCreated(draftId, transferId, "created_shipped");
  } else {
    // Used only when the response has no message of its own: a 422 reads "Ship refused (422)", and
    // a request that got no status reads "Ship refused (none)".
    const std::string status = shipped.statusCode ? std::to_string(*shipped.statusCode) : "none";
    co_await db_->stockDao().recordDraftFailure(
        draftId, shipped.errorMessage().value_or("Ship refused (" + status + ")"));
  }
  co_return shipped;
}

Task<bool> StockModule::takeServerState(const PendingStockOp& row) {
  return ops_.takeServerState(row.id);
}
Task<bool> StockModule::discardConflictOp(const PendingStockOp& row) {
  return ops_.discard(row.id);
}
Task<bool> StockModule::retryConflictOp(const PendingStockOp& row) { return ops_.retry(row.id); }
// Failed operations have their own call in ops_, separate from the discard used for conflicts.
Task<bool> StockModule::discardFailedOp(const PendingStockOp& row) {
  return ops_.discardFailed(row.id);
}

}  // namespace morvane

#include "app/database/daos/stock_dao.h"

#include <cmath>
#include <set>
#include <utility>

#include "app/core/log.h"
#include "app/database/app_database.h"
#include "app/database/daos/sync_retry_policy.h"
#include "app/database/master_record.h"
#include "app/database/relational/value_text.h"
#include "app/database/stock_payload.h"

namespace morvane {
namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kPurchaseOrders = "purchase_orders";
constexpr const char* kStockTakes = "stock_takes";
constexpr const char* kStockTransfers = "stock_transfers";
constexpr const char* kInventoryLevels = "inventory_levels";

// The row's value for `key`, or nothing when it is absent or null.
const Json* member(const Json& row, const char* key) {
  if (!row.is_object()) return nullptr;
  auto it = row.find(key);
  if (it == row.end() || it->is_null()) return nullptr;
  return &*it;
}

std::optional<std::string> textOrNull(const Json* value) {
  if (value == nullptr || value->is_null()) return std::nullopt;
  return MasterRecord::textOf(*value);
}

// A nested server object such as "supplier": its "id" in text form and its "name"; both null when
// the key does not hold an object.
struct Nested {
  std::optional<std::string> id;
  std::optional<std::string> name;
};

Nested nested(const Json& row, const char* key) {
  const Json* value = member(row, key);
  if (value == nullptr || !value->is_object()) return {};
  return {textOrNull(member(*value, "id")), textOrNull(member(*value, "name"))};
}

// The row's "items" as `items_json`: a text unchanged (the empty text as "[]"), anything else
// JSON-encoded, nothing as "[]".
std::string itemsText(const Json& row) {
  const Json* items = member(row, "items");
  if (items == nullptr) return "[]";
  if (items->is_string()) {
    const auto& text = items->get_ref<const std::string&>();
    return text.empty() ? "[]" : text;
  }
  return items->dump();
}

// The text form of a line's (or payload's) "id"; nothing when it has none.
std::optional<std::string> idText(const Json& object) { return textOrNull(member(object, "id")); }

// The index of the first line whose id is `id`, or -1.
int findLine(const Json& lines, const std::string& id) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (idText(lines[i]) == id) return static_cast<int>(i);
  }
  return -1;
}

double quantityOf(const Json& object, const char* key) {
  const Json* value = member(object, key);
  return value ? stockNumber(*value).value_or(0.0) : 0.0;
}

bool incrementLine(Json& lines, const std::string& lineId, double quantity) {
  const int index = findLine(lines, lineId);
  if (index < 0) return false;
  Json& line = lines[index];
  line["quantity_received"] = realText(quantityOf(line, "quantity_received") + quantity);
  return true;
}

void layOver(Json& line, const Json& patch) {
  for (const auto& [key, value] : patch.items()) line[key] = value;
}

// The document's version in a server state, for a retried operation: an integer, or a text of one.
std::optional<std::int64_t> dataVersionOf(const Json& state) {
  const Json* version = member(state, "data_version");
  if (version == nullptr) return std::nullopt;
  if (version->is_number_integer()) return version->get<std::int64_t>();
  if (version->is_string()) return parseInteger(version->get_ref<const std::string&>());
  return std::nullopt;
}

// A JSON object text decoded, or nothing.
std::optional<Json> decodeObject(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  Json decoded = Json::parse(*text, nullptr, /*allow_exceptions=*/false);
  if (!decoded.is_object()) return std::nullopt;
  return decoded;
}

const char* kUnsettled = "\"status\" IN ('pending', 'syncing', 'failed')";
const char* kOldestFirst = "\"created_at\", rowid";

}  // namespace

DateTime StockDao::now() const { return DateTime::fromTimePoint(db_.clock().now()); }

// --- One-shot reads ------------------------------------------------------------------------------

Task<std::optional<PurchaseOrder>> StockDao::purchaseOrder(std::string id) {
  return db_.run([this, id = std::move(id)](Connection& c) {
    return c.selectFirstRow(db_.purchaseOrders(), "\"id\" = ?", {id});
  });
}

Task<std::optional<StockTake>> StockDao::stockTake(std::string id) {
  return db_.run([this, id = std::move(id)](Connection& c) {
    return c.selectFirstRow(db_.stockTakes(), "\"id\" = ?", {id});
  });
}

Task<std::optional<StockTransfer>> StockDao::stockTransfer(std::string id) {
  return db_.run([this, id = std::move(id)](Connection& c) {
    return c.selectFirstRow(db_.stockTransfers(), "\"id\" = ?", {id});
  });
}

Task<std::optional<DateTime>> StockDao::getStockLastSyncedAt() {
  return db_.run([](Connection& c) -> std::optional<DateTime> {
    auto row = c.selectFirst(
        "SELECT MAX(\"last_synced_at\") AS \"latest\" FROM \"sync_meta\" "
        "WHERE \"sync_table_name\" IN (?, ?, ?, ?) AND \"last_synced_at\" IS NOT NULL",
        {kInventoryLevels, kPurchaseOrders, kStockTakes, kStockTransfers});
    if (!row || row->at("latest").kind() != SqlValue::Kind::integer) return std::nullopt;
    return DateTime::fromMillisecondsSinceEpoch(row->at("latest").integer() * 1000);
  });
}

Task<bool> StockDao::hasBlockingStockOp(std::string documentId) {
  return db_.run([this, documentId = std::move(documentId)](Connection& c) {
    return hasBlockingStockOp(c, documentId);
  });
}

bool StockDao::hasBlockingStockOp(Connection& c, const std::string& documentId) const {
  return c
      .selectFirst(
          std::string("SELECT 1 FROM \"pending_stock_ops\" WHERE \"document_id\" = ? AND ") +
              kUnsettled + " LIMIT 1",
          {documentId})
      .has_value();
}

// --- Watched lists -------------------------------------------------------------------------------

StockDao::Watched<std::vector<InventoryLevel>> StockDao::watchLevels() {
  return db_.watch<std::vector<InventoryLevel>>([this](Connection& c) {
    return c.selectRows(db_.inventoryLevels(), {}, {}, "\"item_type\", \"item_name\"");
  });
}

StockDao::Watched<std::vector<PurchaseOrder>> StockDao::watchPurchaseOrders() {
  return db_.watch<std::vector<PurchaseOrder>>([this](Connection& c) {
    return c.selectRows(db_.purchaseOrders(), {}, {}, "\"data_version\"");
  });
}

StockDao::Watched<std::vector<StockTake>> StockDao::watchStockTakes() {
  return db_.watch<std::vector<StockTake>>([this](Connection& c) {
    return c.selectRows(db_.stockTakes(), {}, {}, "\"status\", \"data_version\"");
  });
}

StockDao::Watched<std::vector<StockTransfer>> StockDao::watchStockTransfers() {
  return db_.watch<std::vector<StockTransfer>>([this](Connection& c) {
    return c.selectRows(db_.stockTransfers(), {}, {}, "\"data_version\"");
  });
}

StockDao::Watched<std::vector<StockTransferDraft>> StockDao::watchTransferDrafts() {
  return db_.watch<std::vector<StockTransferDraft>>([this](Connection& c) {
    return c.selectRows(db_.stockTransferDrafts(), {}, {}, kOldestFirst);
  });
}

// --- Server rows in ------------------------------------------------------------------------------

Task<void> StockDao::upsertPurchaseOrder(Json row) {
  return db_.transaction(
      [this, row = std::move(row)](Connection& c) { upsertPurchaseOrder(c, row); });
}

void StockDao::upsertPurchaseOrder(Connection& c, const Json& row) const {
  const MasterRecord r(kPurchaseOrders, row);
  const Nested supplier = nested(row, "supplier");
  const Nested location = nested(row, "location");
  const PurchaseOrdersCompanion record{
      .id = r.string("id"),
      .businessId = r.stringOrNull("business_id").value_or("-"),
      .poNumber = r.stringOrNull("po_number"),
      .status = r.string("status"),
      .orderDate = r.stringOrNull("order_date"),
      .expectedDate = r.stringOrNull("expected_date"),
      .receivedAt = r.dateTimeOrNull("received_at"),
      .notes = r.stringOrNull("notes"),
      .supplierId = supplier.id,
      .supplierName = supplier.name,
      .locationId = location.id,
      .locationName = location.name,
      .reversedByName = r.stringOrNull("reversed_by_name"),
      .reversedAt = r.dateTimeOrNull("reversed_at"),
      .reversalReason = r.stringOrNull("reversal_reason"),
      .itemsJson = itemsText(row),
      .dataVersion = r.integer("data_version"),
  };
  c.upsert(db_.purchaseOrders(), record);
}

Task<void> StockDao::upsertStockTake(Json row) {
  return db_.transaction([this, row = std::move(row)](Connection& c) { upsertStockTake(c, row); });
}

void StockDao::upsertStockTake(Connection& c, const Json& row) const {
  const MasterRecord r(kStockTakes, row);
  const Nested location = nested(row, "location");
  const StockTakesCompanion record{
      .id = r.string("id"),
      .businessId = r.stringOrNull("business_id").value_or("-"),
      .locationId = location.id,
      .locationName = location.name,
      .status = r.string("status"),
      .scopeType = r.stringOrNull("scope_type").value_or("location"),
      .blindCount = r.boolean("blind_count", false),
      .freezeMovements = r.boolean("freeze_movements", false),
      .completedAt = r.dateTimeOrNull("completed_at"),
      .startedByName = r.stringOrNull("started_by_name"),
      .approvedByName = r.stringOrNull("approved_by_name"),
      .approvedAt = r.dateTimeOrNull("approved_at"),
      .reversedByName = r.stringOrNull("reversed_by_name"),
      .reversedAt = r.dateTimeOrNull("reversed_at"),
      .reversalReason = r.stringOrNull("reversal_reason"),
      .itemsJson = itemsText(row),
      .dataVersion =
          r.has("data_version") ? std::optional(r.integer("data_version")) : std::nullopt,
  };
  c.upsert(db_.stockTakes(), record);
}

Task<void> StockDao::upsertStockTransfer(Json row) {
  return db_.transaction(
      [this, row = std::move(row)](Connection& c) { upsertStockTransfer(c, row); });
}

void StockDao::upsertStockTransfer(Connection& c, const Json& row) const {
  const MasterRecord r(kStockTransfers, row);
  const Nested from = nested(row, "from_location");
  const Nested to = nested(row, "to_location");
  const StockTransfersCompanion record{
      .id = r.string("id"),
      .businessId = r.stringOrNull("business_id").value_or("-"),
      .transferNumber = r.stringOrNull("transfer_number"),
      .status = r.string("status"),
      .shippedAt = r.dateTimeOrNull("shipped_at"),
      .receivedAt = r.dateTimeOrNull("received_at"),
      .notes = r.stringOrNull("notes"),
      .fromLocationId = from.id,
      .fromLocationName = from.name,
      .toLocationId = to.id,
      .toLocationName = to.name,
      .reversedByName = r.stringOrNull("reversed_by_name"),
      .reversedAt = r.dateTimeOrNull("reversed_at"),
      .reversalReason = r.stringOrNull("reversal_reason"),
      .itemsJson = itemsText(row),
      .dataVersion =
          r.has("data_version") ? std::optional(r.integer("data_version")) : std::nullopt,
  };
  c.upsert(db_.stockTransfers(), record);
}

Task<void> StockDao::upsertInventoryLevel(Json row) {
  return db_.transaction(
      [this, row = std::move(row)](Connection& c) { upsertInventoryLevel(c, row); });
}

void StockDao::upsertInventoryLevel(Connection& c, const Json& row) const {
  const MasterRecord r(kInventoryLevels, row);
  const InventoryLevelsCompanion record{
      .id = r.string("id"),
      .businessId = r.stringOrNull("business_id").value_or("-"),
      .locationId = r.string("location_id"),
      .locationName = r.stringOrNull("location_name"),
      .itemType = r.string("item_type"),
      .itemId = r.string("item_id"),
      .itemName = r.stringOrNull("item_name"),
      .unit = r.stringOrNull("unit"),
      .quantityOnHand = r.number("quantity_on_hand"),
      .reorderPoint = r.numberOrNull("reorder_point"),
      .reorderQuantity = r.numberOrNull("reorder_quantity"),
      .minStockLevel = r.numberOrNull("min_stock_level"),
      .maxStockLevel = r.numberOrNull("max_stock_level"),
      .quantityReserved = r.numberOrNull("quantity_reserved"),
      .quantityAvailable = r.numberOrNull("quantity_available"),
      .quantityOnOrder = r.numberOrNull("quantity_on_order"),
      .lastCountedAt = r.dateTimeOrNull("last_counted_at"),
      .dataVersion = r.integer("data_version"),
  };
  c.upsert(db_.inventoryLevels(), record);
}

Task<void> StockDao::applyDocumentRender(std::string table, Json row) {
  return db_.transaction([this, table = std::move(table), row = std::move(row)](Connection& c) {
    applyDocumentRender(c, table, row);
  });
}

void StockDao::applyDocumentRender(Connection& c, const std::string& table, const Json& row) const {
  if (table == kPurchaseOrders) {
    upsertPurchaseOrder(c, row);
  } else if (table == kStockTransfers) {
    upsertStockTransfer(c, row);
  } else if (table == kStockTakes) {
    upsertStockTake(c, row);
  } else {
    throw UnsupportedOperationError("applyDocumentRender: no handler for " + table);
  }
}

Task<bool> StockDao::upsertPulledStockRow(std::string table, Json row) {
  return db_.transaction([this, table = std::move(table), row = std::move(row)](Connection& c) {
    return upsertPulledStockRow(c, table, row);
  });
}

bool StockDao::upsertPulledStockRow(Connection& c, const std::string& table,
                                    const Json& row) const {
  if (table == kInventoryLevels) {
    upsertInventoryLevel(c, row);
    return true;
  }
  if (table != kPurchaseOrders && table != kStockTakes && table != kStockTransfers) {
    throw UnsupportedOperationError("upsertPulledStockRow: no handler for " + table);
  }
  return c.transaction([&](Connection& c) {
    if (auto id = idText(row); id && hasBlockingStockOp(c, *id)) return false;
    applyDocumentRender(c, table, row);
    return true;
  });
}

// --- Line edits ----------------------------------------------------------------------------------

template <typename Table, typename Change>
bool StockDao::editLines(Connection& c, const Table& table, const std::string& id,
                         Change change) const {
  return c.transaction([&](Connection& c) {
    auto document = c.selectFirstRow(table, "\"id\" = ?", {id});
    if (!document) return false;
    Json lines = stockItemList(document->itemsJson);
    if (!change(*document, lines)) return false;
    typename Table::Companion update;
    update.itemsJson = lines.dump();
    c.update(table, update, "\"id\" = ?", {id});
    return true;
  });
}

Task<bool> StockDao::incrementPurchaseOrderLine(std::string orderId, std::string lineId,
                                                double quantity) {
  return db_.transaction(
      [this, orderId = std::move(orderId), lineId = std::move(lineId), quantity](Connection& c) {
        return incrementPurchaseOrderLine(c, orderId, lineId, quantity);
      });
}

bool StockDao::incrementPurchaseOrderLine(Connection& c, const std::string& orderId,
                                          const std::string& lineId, double quantity) const {
  return editLines(c, db_.purchaseOrders(), orderId, [&](const PurchaseOrder&, Json& lines) {
    return incrementLine(lines, lineId, quantity);
  });
}

Task<bool> StockDao::incrementStockTransferLine(std::string transferId, std::string lineId,
                                                double quantity) {
  return db_.transaction([this, transferId = std::move(transferId), lineId = std::move(lineId),
                          quantity](Connection& c) {
    return incrementStockTransferLine(c, transferId, lineId, quantity);
  });
}

bool StockDao::incrementStockTransferLine(Connection& c, const std::string& transferId,
                                          const std::string& lineId, double quantity) const {
  return editLines(c, db_.stockTransfers(), transferId, [&](const StockTransfer&, Json& lines) {
    return incrementLine(lines, lineId, quantity);
  });
}

Task<bool> StockDao::patchStockTakeItem(std::string takeId, Json patch) {
  return db_.transaction([this, takeId = std::move(takeId), patch = std::move(patch)](
                             Connection& c) { return patchStockTakeItem(c, takeId, patch); });
}

bool StockDao::patchStockTakeItem(Connection& c, const std::string& takeId,
                                  const Json& patch) const {
  const auto lineId = idText(patch);
  if (!lineId || !patch.is_object()) return false;
  return editLines(c, db_.stockTakes(), takeId, [&](const StockTake&, Json& lines) {
    const int index = findLine(lines, *lineId);
    if (index < 0) return false;
    layOver(lines[index], patch);
    return true;
  });
}

Task<void> StockDao::applyStockTakeItemRender(std::string takeId, Json item) {
  return db_.transaction([this, takeId = std::move(takeId), item = std::move(item)](Connection& c) {
    applyStockTakeItemRender(c, takeId, item);
  });
}

void StockDao::applyStockTakeItemRender(Connection& c, const std::string& takeId,
                                        const Json& item) const {
  if (!item.is_object()) return;
  editLines(c, db_.stockTakes(), takeId, [&](const StockTake&, Json& lines) {
    const auto lineId = idText(item);
    const int index = lineId ? findLine(lines, *lineId) : -1;
    if (index < 0) {
      lines.push_back(item);
    } else {
      layOver(lines[index], item);
    }
    return true;
  });
}

Task<void> StockDao::applyRecount(std::string takeId, std::vector<std::string> lineIds) {
  return db_.transaction([this, takeId = std::move(takeId), lineIds = std::move(lineIds)](
                             Connection& c) { applyRecount(c, takeId, lineIds); });
}

void StockDao::applyRecount(Connection& c, const std::string& takeId,
                            const std::vector<std::string>& lineIds) const {
  const std::set<std::string> chosen(lineIds.begin(), lineIds.end());
  editLines(c, db_.stockTakes(), takeId, [&](const StockTake&, Json& lines) {
    for (Json& line : lines) {
      const auto id = idText(line);
      if (!id || chosen.count(*id) == 0) continue;
      const Json* previous = member(line, "recount_count");
      const std::optional<double> count = previous ? stockNumber(*previous) : std::nullopt;
      const std::int64_t rounded =
          count ? truncateToInteger(std::round(*count)).value_or(0) : std::int64_t{0};
      line["counted_quantity"] = nullptr;
      line["variance"] = nullptr;
      line["review_status"] = "awaiting_recount";
      line["recount_count"] = rounded + 1;
    }
    return true;  // written back even when no line matched
  });
}

// --- Local stock changes -------------------------------------------------------------------------

std::optional<std::string> StockDao::receiveLine(Connection& c, const char* opType,
                                                 const std::string& newOpId,
                                                 const std::string& documentId,
                                                 const std::string& lineId, double quantity,
                                                 const std::optional<std::string>& userId,
                                                 DateTime now) const {
  return c.transaction([&](Connection& c) -> std::optional<std::string> {
    std::optional<std::int64_t> baseVersion;
    auto increment = [&](const auto& document, Json& lines) {
      baseVersion = document.dataVersion;
      return incrementLine(lines, lineId, quantity);
    };
    const bool changed = std::string_view(opType) == StockOpType::kReceiptLine
                             ? editLines(c, db_.purchaseOrders(), documentId, increment)
                             : editLines(c, db_.stockTransfers(), documentId, increment);
    if (!changed) return std::nullopt;
    StockOpRequest request{newOpId, opType, documentId, baseVersion, userId};
    request.payload["id"] = lineId;
    request.payload["quantity_received"] = quantity;
    return enqueueStockOp(c, request, now);
  });
}

Task<std::optional<std::string>> StockDao::receivePurchaseOrderLine(
    std::string newOpId, std::string orderId, std::string lineId, double quantity,
    std::optional<std::string> userId) {
  return db_.transaction([this, newOpId = std::move(newOpId), orderId = std::move(orderId),
                          lineId = std::move(lineId), quantity, userId = std::move(userId),
                          at = now()](Connection& c) {
    return receivePurchaseOrderLine(c, newOpId, orderId, lineId, quantity, userId, at);
  });
}

std::optional<std::string> StockDao::receivePurchaseOrderLine(
    Connection& c, const std::string& newOpId, const std::string& orderId,
    const std::string& lineId, double quantity, const std::optional<std::string>& userId,
    DateTime now) const {
  return receiveLine(c, StockOpType::kReceiptLine, newOpId, orderId, lineId, quantity, userId, now);
}

Task<std::optional<std::string>> StockDao::receiveStockTransferLine(
    std::string newOpId, std::string transferId, std::string lineId, double quantity,
    std::optional<std::string> userId) {
  return db_.transaction([this, newOpId = std::move(newOpId), transferId = std::move(transferId),
                          lineId = std::move(lineId), quantity, userId = std::move(userId),
                          at = now()](Connection& c) {
    return receiveStockTransferLine(c, newOpId, transferId, lineId, quantity, userId, at);
  });
}

std::optional<std::string> StockDao::receiveStockTransferLine(
    Connection& c, const std::string& newOpId, const std::string& transferId,
    const std::string& lineId, double quantity, const std::optional<std::string>& userId,
    DateTime now) const {
  return receiveLine(c, StockOpType::kTransferReceipt, newOpId, transferId, lineId, quantity,
                     userId, now);
}

Task<std::optional<std::string>> StockDao::recordStockTakeCount(std::string newOpId,
                                                                std::string takeId,
                                                                StockTakeCount count,
                                                                std::optional<std::string> userId) {
  return db_.transaction([this, newOpId = std::move(newOpId), takeId = std::move(takeId),
                          count = std::move(count), userId = std::move(userId),
                          at = now()](Connection& c) {
    return recordStockTakeCount(c, newOpId, takeId, count, userId, at);
  });
}

std::optional<std::string> StockDao::recordStockTakeCount(Connection& c, const std::string& newOpId,
                                                          const std::string& takeId,
                                                          const StockTakeCount& count,
                                                          const std::optional<std::string>& userId,
                                                          DateTime now) const {
  return c.transaction([&](Connection& c) -> std::optional<std::string> {
    std::optional<std::int64_t> baseVersion;
    const bool changed =
        editLines(c, db_.stockTakes(), takeId, [&](const StockTake& take, Json& lines) {
          baseVersion = take.dataVersion;
          const int index = findLine(lines, count.lineId);
          if (index < 0) return false;
          lines[index]["id"] = count.lineId;
          lines[index]["counted_quantity"] = realText(count.countedQuantity);
          return true;
        });
    if (!changed) return std::nullopt;
    StockOpRequest request{newOpId, StockOpType::kCountLine, takeId, baseVersion, userId};
    request.payload["id"] = count.lineId;
    request.payload["item_type"] = count.itemType;
    request.payload["item_id"] = count.itemId;
    request.payload["counted_quantity"] = count.countedQuantity;
    if (count.zone) request.payload["zone"] = *count.zone;
    if (count.unit) request.payload["unit"] = *count.unit;
    return enqueueStockOp(c, request, now);
  });
}

// --- Transfer drafts -----------------------------------------------------------------------------

Task<void> StockDao::saveTransferDraft(StockTransferDraftsCompanion draft) {
  return db_.transaction([this, draft = std::move(draft)](Connection& c) {
    const auto& table = db_.stockTransferDrafts();
    const auto& id = draft.id.value();
    if (id && c.selectFirst("SELECT 1 FROM \"stock_transfer_drafts\" WHERE \"id\" = ?", {*id})) {
      c.update(table, draft, "\"id\" = ?", {*id});
    } else {
      c.insert(table, draft);
    }
  });
}

Task<void> StockDao::markDraftCreated(std::string draftId,
                                      std::optional<std::string> serverTransferId,
                                      std::string status) {
  return db_.transaction([this, draftId = std::move(draftId),
                          serverTransferId = std::move(serverTransferId),
                          status = std::move(status)](Connection& c) {
    c.update(
        db_.stockTransferDrafts(),
        StockTransferDraftsCompanion{
            .syncStatus = status, .serverTransferId = serverTransferId, .lastError = std::nullopt},
        "\"id\" = ?", {draftId});
  });
}

Task<void> StockDao::recordDraftFailure(std::string draftId, std::string message) {
  return db_.transaction(
      [draftId = std::move(draftId), message = std::move(message), at = now()](Connection& c) {
        c.execute(
            "UPDATE \"stock_transfer_drafts\" SET \"attempts\" = \"attempts\" + 1, "
            "\"last_error\" = ?, \"last_attempt_at\" = ? WHERE \"id\" = ?",
            {message, at, draftId});
      });
}

// --- Stock outbox --------------------------------------------------------------------------------

Task<std::string> StockDao::queueStockOp(StockOpRequest request) {
  return db_.transaction([this, request = std::move(request), at = now()](Connection& c) {
    return queueStockOp(c, request, at);
  });
}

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

std::string StockDao::enqueueStockOp(Connection& c, const StockOpRequest& request,
                                     DateTime now) const {
  const bool receipt = request.opType == StockOpType::kReceiptLine ||
                       request.opType == StockOpType::kTransferReceipt;
  const bool count = request.opType == StockOpType::kCountLine;
  const auto lineId = idText(request.payload);
  if (!(receipt || count) || !request.documentId || !lineId) return queueStockOp(c, request, now);
  return c.transaction([&](Connection& c) {
    const auto target = mergeTarget(c, request, *lineId);
    if (!target) return queueStockOp(c, request, now);
    Json payload = *decodeObject(target->payload);
    if (receipt) {
      payload["quantity_received"] = quantityOf(payload, "quantity_received") +
                                     quantityOf(request.payload, "quantity_received");
    } else {
      payload["counted_quantity"] = request.payload.value("counted_quantity", Json());
      for (const char* key : {"zone", "unit"}) {
        if (const Json* value = member(request.payload, key)) payload[key] = *value;
      }
    }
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
  return db_.watch<std::vector<PendingStockOp>>(
      [this](Connection& c) { return c.selectRows(db_.pendingStockOps(), {}, {}, kOldestFirst); });
}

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
      if (!SyncRetryPolicy::isDue(op.attempts, op.lastAttemptAt, at)) continue;
      c.execute(
          "UPDATE \"pending_stock_ops\" SET \"status\" = 'syncing', "
          "\"last_attempt_at\" = COALESCE(\"last_attempt_at\", ?) WHERE \"id\" = ?",
          {at, op.id});
      taken.push_back(*c.selectFirstRow(db_.pendingStockOps(), "\"id\" = ?", {op.id}));
    }
    return taken;
  });
}

Task<int> StockDao::countStockOpsOf(std::string documentId) {
  return db_.run([documentId = std::move(documentId)](Connection& c) {
    const auto row = c.selectFirst(
        "SELECT COUNT(*) AS \"n\" FROM \"pending_stock_ops\" WHERE \"document_id\" = ?",
        {documentId});
    return row ? static_cast<int>(row->at("n").integer()) : 0;
  });
}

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

bool StockDao::settleStockOp(Connection& c, const std::string& id,
                             const std::optional<Json>& document) const {
  return c.transaction([&](Connection& c) {
    const auto op =
        c.selectFirstRow(db_.pendingStockOps(), "\"id\" = ? AND \"status\" = 'syncing'", {id});
    if (!op) return false;
    if (document) {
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
    c.deleteWhere(db_.pendingStockOps(), "\"id\" = ?", {id});
    return true;
  });
}

Task<bool> StockDao::recordStockOpRejection(std::string id, std::string text) {
  return db_.transaction([id = std::move(id), text = std::move(text), at = now()](Connection& c) {
    return c.execute(
               "UPDATE \"pending_stock_ops\" SET \"attempts\" = \"attempts\" + 1, "
               "\"status\" = CASE WHEN \"attempts\" + 1 >= ? THEN 'failed' ELSE 'pending' END, "
               "\"last_error\" = ?, \"last_attempt_at\" = ? "
               "WHERE \"id\" = ? AND \"status\" = 'syncing'",
               {SyncRetryPolicy::kMaxAttempts, text, at, id}) > 0;
  });
}

Task<bool> StockDao::recordStockOpConflict(std::string id, std::string code, Json serverState) {
  return db_.transaction([id = std::move(id), code = std::move(code),
                          serverState = std::move(serverState), at = now()](Connection& c) {
    const std::string state = serverState.is_object() ? serverState.dump() : "{}";
    return c.execute(
               "UPDATE \"pending_stock_ops\" SET \"status\" = 'conflict', \"conflict_token\" = ?, "
               "\"conflict_server_payload\" = ?, \"last_attempt_at\" = ? "
               "WHERE \"id\" = ? AND \"status\" = 'syncing'",
               {code, state, at, id}) > 0;
  });
}

Task<bool> StockDao::retryConflictStockOp(std::string id) {
  return db_.transaction([this, id = std::move(id)](Connection& c) {
    const auto op =
        c.selectFirstRow(db_.pendingStockOps(), "\"id\" = ? AND \"status\" = 'conflict'", {id});
    if (!op) return false;
    const auto state = decodeObject(op->conflictServerPayload);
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
  if (value) out[key] = *value;
}
void putTime(Json& out, const char* key, const std::optional<DateTime>& value) {
  if (value) out[key] = value->toIso8601String();
}
void putNested(Json& out, const char* key, const std::optional<std::string>& id,
               const std::optional<std::string>& name) {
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
  for (const auto& [key, value] : state.items()) merged[key] = value;
  return merged;
}

}  // namespace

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

Task<bool> StockDao::retryFailedStockOp(std::string id) {
  return db_.transaction([this, id = std::move(id)](Connection& c) {
    return c.update(db_.pendingStockOps(),
                    PendingStockOpsCompanion{.status = "pending",
                                             .attempts = 0,
                                             .lastError = std::nullopt,
                                             .lastAttemptAt = std::nullopt},
                    "\"id\" = ? AND \"status\" = 'failed'", {id}) > 0;
  });
}

Task<bool> StockDao::discardFailedStockOp(std::string id) {
  return db_.transaction([this, id = std::move(id)](Connection& c) {
    return c.deleteWhere(db_.pendingStockOps(), "\"id\" = ? AND \"status\" = 'failed'", {id}) > 0;
  });
}

Task<bool> StockDao::discardConflictStockOp(std::string id) {
  return db_.transaction([this, id = std::move(id)](Connection& c) {
    return c.deleteWhere(db_.pendingStockOps(), "\"id\" = ? AND \"status\" = 'conflict'", {id}) > 0;
  });
}

}  // namespace morvane

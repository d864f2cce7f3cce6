/*
 * Writes server stock rows into the local tables, edits single lines inside the JSON list a
 * document row carries, and pairs local receipts and counts with an outbox operation. The
 * awaitable forms move their arguments into a lambda for the database worker; where a form taking
 * a Connection exists, they forward to it and it holds the logic. Pulled rows pass the outbox test
 * in upsertPulledStockRow, then applyDocumentRender picks the table's upsert. Line changes go
 * through editLines, which rewrites only the list column. Receipts and counts note the document's
 * version during that edit and hand it to enqueueStockOp before their transaction ends.
 */
#include "app/database/daos/stock_dao.h"

#include <cmath>
#include <set>
#include <utility>

#include "app/database/app_database.h"
#include "app/database/daos/stock_dao_rows.h"
#include "app/database/master_record.h"
#include "app/database/relational/value_text.h"
#include "app/database/stock_payload.h"

namespace morvane {
namespace {

using namespace stock_rows;

// A nested server object such as "supplier": its "id" in text form and its "name"; both null when
// the key does not hold an object.
struct Nested {
  std::optional<std::string> id;
  std::optional<std::string> name;
};

// The early return covers both an absent key and a value of another type. The upserts overwrite
// every column, so a row that no longer carries the object also clears the id and name stored
// before.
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
    // Binds to the string inside the JSON value, so a long list is copied once, into the result.
    // The empty text is replaced because the column is later decoded as a list.
    const auto& text = items->get_ref<const std::string&>();
    return text.empty() ? "[]" : text;
  }
  // Without an indent argument dump() gives compact text, and the ordered JSON type keeps each
  // line's keys in the order they arrived.
  return items->dump();
}

// The index of the first line whose id is `id`, or -1.
int findLine(const Json& lines, const std::string& id) {
  // A line without an id yields an empty optional, which never equals a string, so it is passed
  // over. When two lines share an id, only the first is found.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (idText(lines[i]) == id) return static_cast<int>(i);
  }
  return -1;
}

// Adds to what the line already holds: a line at 1 that receives 2 and then 3 ends at 6. The sum
// is stored as text, and quantityOf turns it back into a number on the next call. A false result
// makes editLines write nothing.
bool incrementLine(Json& lines, const std::string& lineId, double quantity) {
  const int index = findLine(lines, lineId);
  if (index < 0) return false;
  Json& line = lines[index];
  line["quantity_received"] = realText(quantityOf(line, "quantity_received") + quantity);
  return true;
}

// A shallow merge: {"a":1,"b":2} overlaid with {"b":3,"c":4} becomes {"a":1,"b":3,"c":4}. A nested
// object or list is replaced whole, and an explicit null overwrites. Both callers check first that
// the patch is an object, since items() on an array would hand out index numbers as keys.
void layOver(Json& line, const Json& patch) {
  for (const auto& [key, value] : patch.items()) line[key] = value;
}

}  // namespace

// The awaitable forms call this in the lambda's capture list, so the time is fixed when the
// operation is requested and not when the worker gets to it.
DateTime StockDao::now() const { return DateTime::fromTimePoint(db_.clock().now()); }

// --- One-shot reads ------------------------------------------------------------------------------

Task<std::optional<PurchaseOrder>> StockDao::purchaseOrder(std::string id) {
  // The lambda owns the id, because the work may still be waiting for the worker when the caller's
  // string is gone. A document that is not stored gives an empty optional.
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
    // MAX without GROUP BY yields one row even when nothing matches, with a NULL in it. The test
    // on the value's kind is therefore what catches tables that were never pulled, not the test on
    // the row.
    auto row = c.selectFirst(
        "SELECT MAX(\"last_synced_at\") AS \"latest\" FROM \"sync_meta\" "
        "WHERE \"sync_table_name\" IN (?, ?, ?, ?) AND \"last_synced_at\" IS NOT NULL",
        {kInventoryLevels, kPurchaseOrders, kStockTakes, kStockTransfers});
    if (!row || row->at("latest").kind() != SqlValue::Kind::integer) return std::nullopt;
    // The column counts whole seconds and the factory takes milliseconds: a stored 1700000000
    // becomes 1700000000000.
    return DateTime::fromMillisecondsSinceEpoch(row->at("latest").integer() * 1000);
  });
}

Task<bool> StockDao::hasBlockingStockOp(std::string documentId) {
  return db_.run([this, documentId = std::move(documentId)](Connection& c) {
    return hasBlockingStockOp(c, documentId);
  });
}

// Only the existence of a row matters, hence SELECT 1 with LIMIT 1. The document id is bound as a
// parameter, but kUnsettled is joined in as SQL text, so it must stay a fixed condition. It
// follows an AND, so an OR at its top level needs its own parentheses.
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
  // The empty condition and argument list select the whole table. The lambda keeps `this`, as in
  // the other watches here, so the DAO has to outlive the watched query.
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
    // Sorting by status follows the text of the status, not the order in which a take moves
    // through its stages; within one status the lowest data version comes first.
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
  // All conversions run while this record is built, so one that throws does so before the upsert
  // is reached. An absent business id becomes "-", which keeps the column filled. The data version
  // is read unconditionally here, while takes and transfers first ask whether the row has one.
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
  // Absent keys get fixed defaults here: scope "location", both flags false, business "-". An
  // absent data version is stored as null, and a count recorded on such a take then has no base
  // version.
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
  // Each end of the transfer is its own nested object, flattened into an id and a name column. If
  // the row lacks one end, only that pair becomes null.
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
  // A level is flat: its location arrives as plain keys, not as a nested object, and there is no
  // list of lines. The reorder, limit, reserved, available and on-order figures stay null when
  // absent, so "not given" remains distinct from zero.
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

// Does not look at the outbox: the row replaces the stored document even while local work is
// queued for it. A caller that must respect such work goes through upsertPulledStockRow. Inventory
// levels are not documents, so their table name ends in the throw.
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
  // Levels are handled before the outbox test, because that test asks about document ids and a
  // level row is not a document.
  if (table == kInventoryLevels) {
    upsertInventoryLevel(c, row);
    return true;
  }
  // An unknown table name is refused before the transaction opens, so the outbox is not queried
  // for it.
  if (table != kPurchaseOrders && table != kStockTakes && table != kStockTransfers) {
    throw UnsupportedOperationError("upsertPulledStockRow: no handler for " + table);
  }
  return c.transaction([&](Connection& c) {
    // With a receipt still pending for order "o1", a pulled row for "o1" returns false here, so
    // the quantity already added locally is not overwritten by a server state that may not include
    // it. A row without an id skips the test and goes on to the upsert.
    if (auto id = idText(row); id && hasBlockingStockOp(c, *id)) return false;
    applyDocumentRender(c, table, row);
    return true;
  });
}

// --- Line edits ----------------------------------------------------------------------------------

template <typename Table, typename Change>
bool StockDao::editLines(Connection& c, const Table& table, const std::string& id,
                         Change change) const {
  // Opens a transaction of its own, which nests inside the caller's when there is one, as in
  // receiveLine. A direct caller of the Connection forms therefore also gets the read and the
  // write as one unit.
  return c.transaction([&](Connection& c) {
    auto document = c.selectFirstRow(table, "\"id\" = ?", {id});
    if (!document) return false;
    Json lines = stockItemList(document->itemsJson);
    // `change` works on a decoded copy, so whatever it altered before returning false is simply
    // dropped. It also receives the stored row, which is how receipts and counts learn the
    // document's version.
    if (!change(*document, lines)) return false;
    // Only the list column is set, so the update leaves every other column alone. In particular
    // the data version stays the one the server sent, which later operations on this document need
    // as their base.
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

// Changes the mirror alone and queues nothing for the server. receivePurchaseOrderLine is the call
// that does both.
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

// Like the purchase order form, this raises the stored quantity without an outbox operation;
// receiveStockTransferLine adds one.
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
  // Without an id there is no line to aim at, so the call ends before any transaction is opened.
  if (!lineId || !patch.is_object()) return false;
  return editLines(c, db_.stockTakes(), takeId, [&](const StockTake&, Json& lines) {
    const int index = findLine(lines, *lineId);
    // An unknown line refuses the patch; unlike applyStockTakeItemRender, this never appends.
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
    // -1 stands for two cases, an item without an id and an id that no line has. Both lead to an
    // append, while a match keeps the line's keys that the item does not carry.
    const int index = lineId ? findLine(lines, *lineId) : -1;
    if (index < 0) {
      lines.push_back(item);
    } else {
      layOver(lines[index], item);
    }
    // The list is written back whichever branch ran. If the take itself is not stored, editLines
    // returns false before reaching this lambda, and the call ends without a write or an error.
    return true;
  });
}

Task<void> StockDao::applyRecount(std::string takeId, std::vector<std::string> lineIds) {
  return db_.transaction([this, takeId = std::move(takeId), lineIds = std::move(lineIds)](
                             Connection& c) { applyRecount(c, takeId, lineIds); });
}

void StockDao::applyRecount(Connection& c, const std::string& takeId,
                            const std::vector<std::string>& lineIds) const {
  // The set makes a repeated id harmless: a line named twice still has its recount number raised
  // once.
  const std::set<std::string> chosen(lineIds.begin(), lineIds.end());
  editLines(c, db_.stockTakes(), takeId, [&](const StockTake&, Json& lines) {
    // Visits the whole list instead of using findLine, so if several lines share a chosen id, all
    // of them are reset.
    for (Json& line : lines) {
      const auto id = idText(line);
      if (!id || chosen.count(*id) == 0) continue;
      const Json* previous = member(line, "recount_count");
      const std::optional<double> count = previous ? stockNumber(*previous) : std::nullopt;
      // The stored number is rounded before it is cut to an integer: 1.6 becomes 2 and is written
      // as 3. A value that is absent, unreadable or not convertible counts as 0, so the first
      // recount is written as 1.
      const std::int64_t rounded =
          count ? truncateToInteger(std::round(*count)).value_or(0) : std::int64_t{0};
      // The old count and its variance are set to null, not erased, so the keys remain on the line
      // while it waits for the new count.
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
    // Filled in by the lambda below while editLines holds the row, so the version and the edited
    // list come from the same read. It stays empty if the document has no version.
    std::optional<std::int64_t> baseVersion;
    // The document parameter is generic because the same lambda serves both purchase order and
    // transfer rows.
    auto increment = [&](const auto& document, Json& lines) {
      baseVersion = document.dataVersion;
      return incrementLine(lines, lineId, quantity);
    };
    // The string_view compares the characters; comparing the two pointers would compare addresses.
    // Any kind other than a purchase order receipt goes to the transfers table, so a new caller
    // must pass one of the two receipt kinds.
    const bool changed = std::string_view(opType) == StockOpType::kReceiptLine
                             ? editLines(c, db_.purchaseOrders(), documentId, increment)
                             : editLines(c, db_.stockTransfers(), documentId, increment);
    // Leaves before a request is built, so no operation is queued for a document or line that is
    // not in the mirror.
    if (!changed) return std::nullopt;
    StockOpRequest request{newOpId, opType, documentId, baseVersion, userId};
    request.payload["id"] = lineId;
    // The payload carries this receipt alone, not the new total: a line at 4 that receives 2 shows
    // 6 in the mirror, while the request says 2.
    request.payload["quantity_received"] = quantity;
    // The id returned may belong to an earlier operation the receipt was merged into, so callers
    // must not assume it equals newOpId. An exception here leaves through the transaction, which
    // undoes the line edit as well.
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
    // No check is passed, so the item type, zone and unit are sent exactly as the caller filled
    // them in.
    return recordStockTakeCount(c, newOpId, takeId, count, userId, at);
  });
}

// `count` is taken by value because `check` may change it; the caller's copy stays as it was.
std::optional<std::string> StockDao::recordStockTakeCount(Connection& c, const std::string& newOpId,
                                                          const std::string& takeId,
                                                          StockTakeCount count,
                                                          const std::optional<std::string>& userId,
                                                          DateTime now,
                                                          const CountCheck& check) const {
  return c.transaction([&](Connection& c) -> std::optional<std::string> {
    std::optional<std::int64_t> baseVersion;
    const bool changed =
        editLines(c, db_.stockTakes(), takeId, [&](const StockTake& take, Json& lines) {
          baseVersion = take.dataVersion;
          const int index = findLine(lines, count.lineId);
          if (index < 0) return false;
          // An empty std::function tests as false, so it is not called. The check runs once the
          // line is known to exist and before anything on it changes. A refusal looks the same to
          // the caller as an absent line: nothing is written and no id comes back.
          if (check && !check(take, lines[index], count)) return false;
          // Stores the id as the text the caller gave, whatever form the line had it in.
          lines[index]["id"] = count.lineId;
          // A count replaces the former one, where a receipt adds: counting 5 and then 3 leaves 3.
          // The line holds it as text, while the payload below carries the number.
          lines[index]["counted_quantity"] = realText(count.countedQuantity);
          return true;
        });
    if (!changed) return std::nullopt;
    // Built only after editLines has returned, so the payload uses the item type, zone and unit as
    // `check` left them.
    StockOpRequest request{newOpId, StockOpType::kCountLine, takeId, baseVersion, userId};
    request.payload["id"] = count.lineId;
    request.payload["item_type"] = count.itemType;
    request.payload["item_id"] = count.itemId;
    request.payload["counted_quantity"] = count.countedQuantity;
    // An absent zone or unit is left out of the payload instead of being sent as null, so a merge
    // can tell "not given" from a value and keep what an earlier count carried.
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
    // The lookup and the write share one transaction, so two saves of the same new draft cannot
    // both find it absent and insert it. A draft without an id goes straight to the insert.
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
    // A field named here is written even when its value is nullopt: that is what clears the last
    // error, and a call without a server transfer id likewise sets that column to null. Columns
    // not named keep their values, and an unknown draft id matches no row.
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
        // Plain SQL lets the database raise the counter from its stored value, so 2 becomes 3
        // without reading the row first. The status column is not in the list, so a failed draft
        // keeps the status it had.
        c.execute(
            "UPDATE \"stock_transfer_drafts\" SET \"attempts\" = \"attempts\" + 1, "
            "\"last_error\" = ?, \"last_attempt_at\" = ? WHERE \"id\" = ?",
            {message, at, draftId});
      });
}

}  // namespace morvane

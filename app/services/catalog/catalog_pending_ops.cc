/*
 * Keeps the queue of catalog changes made on this device until the server has taken them, refused
 * them for good or staff have settled them. Changes to products, categories and supplier links are
 * merged into the entity's waiting op where there is one, the push asks for the ops that are due,
 * and its answers come back through the settling methods, which delete the op, requeue it, give it
 * up or park it as a conflict. The overloads that take a Connection run inside the caller's
 * transaction, while those returning a Task open their own database job. Products and categories
 * live under a client id until adoption moves their rows, references and op to the server's id.
 */
#include "app/services/catalog/catalog_pending_ops.h"

#include <utility>

#include "app/database/catalog_payload.h"
#include "app/database/daos/sync_retry_policy.h"
#include "app/services/catalog/catalog_renders.h"
#include "app/utils/bounded_json.h"
#include "app/utils/text.h"
#include "database/tables/categories.h"

namespace morvane {

namespace {

using Json = nlohmann::ordered_json;

// A settled op has no status of its own, since its row is deleted, so these four cover what still
// waits. The text is one IN term, which lets unsettledOpFor join it to other conditions with AND
// without brackets.
constexpr const char* kUnsettled = "\"status\" IN ('pending', 'syncing', 'failed', 'conflict')";
// The rowid decides between ops created at the same instant, so equal times still give a fixed
// order.
constexpr const char* kOldestFirst = "\"created_at\", rowid";
constexpr const char* kCreate = "create";

// The later change's keys written over the earlier payload.
std::string mergedPayload(const std::string& existing, const Json& update) {
  // Only top-level keys are merged: {"name":"Tea","price":2} with {"price":3} gives
  // {"name":"Tea","price":3}, while a nested object such as custom_data is replaced whole. A key
  // already there keeps its place in the ordered JSON. That matters because the settling methods
  // compare payloads as text, where a mere reordering would look like an edit. An existing payload
  // that cannot be read as an object counts as empty, so the new keys still go out.
  Json merged = parseBoundedOrderedJson(existing);
  if (merged.is_discarded() || !merged.is_object()) merged = Json::object();
  for (const auto& [key, value] : update.items()) merged[key] = value;
  return merged.dump();
}

// The kind a merged op takes: archive and restore win, since they are sent as updates of
// "is_active" that carry every other merged field along; any other pair becomes an update, so
// two toggles never reach the server as two flips.
std::string mergedKind(const std::string& existing, const std::string& incoming) {
  // The incoming kind is tested first so that the latest wish wins: archive followed by restore
  // gives restore, while restore followed by a plain update stays restore.
  if (incoming == "archive" || incoming == "restore") return incoming;
  if (existing == "archive" || existing == "restore") return existing;
  return "update";
}

// Carries the wanted state rather than a flip, so merging several of these leaves the last state,
// and sending one twice changes nothing more.
Json activePayload(bool active) {
  Json payload = Json::object();
  payload["is_active"] = active;
  return payload;
}

// The product is not named in here: enqueueSupplierPriceList puts its id on the op as the key,
// which is also how adoptCreatedProduct can move a queued link to the server's id without touching
// the payload.
Json supplierLinkPayload(const std::string& supplierEntityId, double unitCost) {
  Json payload = Json::object();
  payload["item_type"] = "product";
  payload["supplier_entity_id"] = supplierEntityId;
  payload["unit_cost"] = unitCost;
  return payload;
}

// A member of a render as text; null, absent and blank all read as none.
std::optional<std::string> renderText(const Json& render, const char* key) {
  // A number or other value that is not a string also reads as none. Text that is not blank comes
  // back untrimmed, so the comparisons in isCopyOf are exact apart from blanks.
  auto it = render.find(key);
  if (it == render.end() || !it->is_string()) return std::nullopt;
  std::string text = it->get<std::string>();
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) return std::nullopt;
  return text;
}

// Gives stored columns the same reading of blank that renderText gives the server's members, so a
// stored "" equals an absent key.
std::optional<std::string> unlessBlank(const std::optional<std::string>& text) {
  if (!text || text->find_first_not_of(" \t\r\n") == std::string::npos) return std::nullopt;
  return text;
}

// Whether `holder`, the row already stored under the server's id, is the server's own copy of the
// product it answered with (a pull brought it in while the answer to the create was lost): it
// then carries the name, SKU and barcode that the answer carries.
bool isCopyOf(const Product& holder, const Json& render) {
  // None equals none, so two products without a barcode agree on it, but a barcode on one side
  // only makes them different products. All three must agree, otherwise adoptCreatedProduct would
  // write over a row that belongs to something else.
  return renderText(render, "name") == unlessBlank(holder.name) &&
         renderText(render, "sku") == unlessBlank(holder.sku) &&
         renderText(render, "barcode") == unlessBlank(holder.barcode);
}

// Stored text that is broken or holds an array, a number or null gives {}, so callers can look up
// and merge keys without checking first.
Json objectOrEmpty(const std::string& text) {
  Json value = parseBoundedOrderedJson(text);
  return value.is_discarded() || !value.is_object() ? Json::object() : value;
}

}  // namespace

// Every database call below is first held in a named task and then awaited: GCC 12 destroys a
// closure that is a temporary of an await expression twice.

CatalogPendingOps::CatalogPendingOps(AppDatabase& db, UuidGenerator uuid)
    : db_(db), uuid_(std::move(uuid)) {}

// Times come from the database's clock, so the stamps on ops and the due times worked out from
// them can follow one clock. The Task methods read it once, before the transaction, and hand the
// same instant to each step.
DateTime CatalogPendingOps::now() const { return DateTime::fromTimePoint(db_.clock().now()); }

// --- Queries ---------------------------------------------------------------------------------

CatalogPendingOps::OpList CatalogPendingOps::unsettledOps(Connection& c) const {
  return unsettledIn(db_, c);
}

// Static, with the database passed in, so that the watch can run it without holding on to a
// CatalogPendingOps.
CatalogPendingOps::OpList CatalogPendingOps::unsettledIn(AppDatabase& db, Connection& c) {
  return c.selectRows(db.pendingCatalogOps(), kUnsettled, {}, kOldestFirst);
}

std::shared_ptr<WatchedQuery<CatalogPendingOps::OpList>> CatalogPendingOps::watchUnsettledOps() {
  // The watch outlives this object, which its owner may drop at once: its runs refer to the
  // database alone.
  return db_.watch<OpList>([db = &db_](Connection& c) { return unsettledIn(*db, c); });
}

Task<CatalogPendingOps::OpList> CatalogPendingOps::unsettledOps() {
  return db_.run([this](Connection& c) { return unsettledOps(c); });
}

// Finds the waiting op by either identity. A product's create has no entity id yet and is found by
// its client uuid; once an entity id is set, only that one counts. The brackets around the OR keep
// the type and status conditions in force for both halves, and the key is bound twice, once for
// each half. The coalescing path looks here before it inserts, which is what keeps later changes
// to an entity in one op.
std::optional<PendingCatalogOp> CatalogPendingOps::unsettledOpFor(Connection& c,
                                                                  const std::string& entityType,
                                                                  const std::string& key) const {
  return c.selectFirstRow(
      db_.pendingCatalogOps(),
      std::string("\"entity_type\" = ? AND ") + kUnsettled +
          " AND (\"entity_id\" = ? OR (\"entity_id\" IS NULL AND \"client_uuid\" = ?))",
      {entityType, key, key});
}

Task<std::optional<PendingCatalogOp>> CatalogPendingOps::unsettledOpFor(std::string entityType,
                                                                        std::string key) {
  return db_.run([this, entityType = std::move(entityType), key = std::move(key)](Connection& c) {
    return unsettledOpFor(c, entityType, key);
  });
}

// Looks up the op's own id whatever its status. The settling methods read it again inside their
// transaction, because the op may have been merged into or deleted since the caller last saw it,
// and none means there is nothing left to settle.
std::optional<PendingCatalogOp> CatalogPendingOps::getOp(Connection& c,
                                                         const std::string& id) const {
  return c.selectFirstRow(db_.pendingCatalogOps(), "\"id\" = ?", {id});
}

Task<std::optional<PendingCatalogOp>> CatalogPendingOps::getOp(std::string id) {
  return db_.run([this, id = std::move(id)](Connection& c) { return getOp(c, id); });
}

Task<CatalogPendingOps::OpList> CatalogPendingOps::pushableOps(DateTime now) {
  return db_.run([this, now](Connection& c) {
    OpList due;
    for (PendingCatalogOp& op : unsettledOps(c)) {
      // Conflicts wait for a choice by staff and failed ops for a retry, a discard or a new
      // change. What is left is pending and syncing, so an op still marked syncing from an earlier
      // push is offered again once it is due instead of being stuck.
      if (op.status == "conflict" || op.status == "failed") continue;
      if (!SyncRetryPolicy::isDue(op.attempts, op.lastAttemptAt, now)) continue;
      due.push_back(std::move(op));
    }
    return due;
  });
}

// Gives one entry for each given-up op, oldest first, with an empty optional where no error was
// stored, so the length of the list is also the number of such ops.
Task<std::vector<std::optional<std::string>>> CatalogPendingOps::failedOpErrors() {
  return db_.run([this](Connection& c) {
    std::vector<std::optional<std::string>> errors;
    for (const PendingCatalogOp& op :
         c.selectRows(db_.pendingCatalogOps(), "\"status\" = 'failed'", {}, kOldestFirst)) {
      errors.push_back(op.lastError);
    }
    return errors;
  });
}

// --- Queueing --------------------------------------------------------------------------------

void CatalogPendingOps::insertOp(Connection& c, const std::string& entityType,
                                 const std::optional<std::string>& entityId,
                                 const std::string& clientUuid, const std::string& op,
                                 const Json& payload, std::optional<std::int64_t> baseDataVersion,
                                 DateTime at) const {
  // The op gets a fresh id of its own, apart from the client uuid that names the entity. Entity id
  // and base version travel as options because a product's create has neither.
  PendingCatalogOpsCompanion::InsertOptions options;
  options.entityId = entityId;
  options.baseDataVersion = baseDataVersion;
  c.insert(db_.pendingCatalogOps(),
           PendingCatalogOpsCompanion::insert(uuid_(), entityType, clientUuid, op, payload.dump(),
                                              at, options));
}

// Writes just the fields set in the companion. Callers rely on this to change a payload or a
// status without disturbing the attempts, times or error beside it, and an id that is no longer
// there changes no row.
void CatalogPendingOps::updateOp(Connection& c, const std::string& id,
                                 const PendingCatalogOpsCompanion& changes) const {
  c.update(db_.pendingCatalogOps(), changes, "\"id\" = ?", {id});
}

// Folds a change into the entity's waiting op, or queues a new one under the key when there is
// none. With a create of price 2 waiting, an update to price 3 leaves one create of price 3, so
// the server sees a single request. The given base version is used only for a new op. Lookup and
// write must share the caller's transaction, or two changes could each find nothing and queue two
// ops.
void CatalogPendingOps::coalesce(Connection& c, const std::string& entityType,
                                 std::optional<std::int64_t> baseDataVersion, const std::string& op,
                                 const Json& payload, const std::string& key, DateTime at) const {
  const std::optional<PendingCatalogOp> existing = unsettledOpFor(c, entityType, key);
  if (!existing) {
    insertOp(c, entityType, key, key, op, payload, baseDataVersion, at);
    return;
  }
  // The merged op keeps its id, times, base version, status and attempts: the base version is
  // the one the first queued change was made against. An op that was given up is the exception:
  // the new change is usually staff's fix for what the server refused, so it goes out again.
  PendingCatalogOpsCompanion changes{.payload = mergedPayload(existing->payload, payload)};
  // A create stays a create whatever is merged into it: the server has no record yet that an
  // update or an archive could apply to.
  if (existing->op != kCreate) changes.op = mergedKind(existing->op, op);
  // The attempts go back to zero because recordRejection counts on from them: an op that had used
  // up its attempts would otherwise be given up again at the next refusal. The old error text
  // stays until something overwrites it.
  if (existing->status == "failed") {
    changes.status = std::string("pending");
    changes.attempts = std::int64_t{0};
  }
  updateOp(c, existing->id, changes);
}

void CatalogPendingOps::enqueueProductCreate(Connection& c, const Product& product,
                                             DateTime at) const {
  // The is_trackable flag is kept locally inside the custom data but sent as a member of its own,
  // so it is lifted out first. It is copied before the erase, which would destroy the value it
  // refers to. A missing or null flag is not sent at all, and likewise optional fields without a
  // value are left out rather than sent as null.
  Json custom = objectOrEmpty(product.customData);
  Json trackable;
  if (auto it = custom.find("is_trackable"); it != custom.end()) {
    trackable = *it;
    custom.erase(it);
  }
  Json payload = Json::object();
  payload["business_id"] = product.businessId;
  payload["name"] = product.name;
  if (product.categoryId) payload["category_id"] = *product.categoryId;
  if (product.sku) payload["sku"] = *product.sku;
  if (product.barcode) payload["barcode"] = *product.barcode;
  payload["price"] = product.price;
  if (product.alternateName) payload["alternate_name"] = *product.alternateName;
  if (product.costPrice) payload["cost_price"] = *product.costPrice;
  if (product.taxClass) payload["tax_class"] = *product.taxClass;
  if (product.imageUrl) payload["image_url"] = *product.imageUrl;
  payload["is_active"] = product.isActive;
  if (!trackable.is_null()) payload["is_trackable"] = trackable;
  payload["position"] = product.position;
  payload["custom_data"] = custom;
  // The empty entity id marks a product the server has not yet given an id. The local id goes
  // along as the client uuid, by which unsettledOpFor finds this op until settleCreate writes the
  // server's id into it. There is no base version because no server record lies underneath.
  insertOp(c, kProduct, std::nullopt, product.id, kCreate, payload, std::nullopt, at);
}

Task<void> CatalogPendingOps::enqueueProductCreate(Product product) {
  const DateTime at = now();
  auto job = db_.transaction([this, product = std::move(product), at](Connection& c) {
    enqueueProductCreate(c, product, at);
  });
  co_await std::move(job);
}

void CatalogPendingOps::enqueueProductUpdate(Connection& c, const std::string& productId,
                                             const Json& changes,
                                             std::optional<std::int64_t> dataVersion,
                                             DateTime at) const {
  // An empty change is dropped here, since it would queue a request with nothing in it or turn a
  // waiting toggle into an update.
  if (!changes.is_object() || changes.empty()) return;
  coalesce(c, kProduct, dataVersion, "update", changes, productId, at);
}

void CatalogPendingOps::enqueueProductUpdateInConflict(Connection& c, const std::string& productId,
                                                       const Json& changes,
                                                       std::optional<std::int64_t> dataVersion,
                                                       const Json& server, DateTime at) const {
  // The edit has to be merged first, so that the lookup after it finds the op just queued as well
  // as one that was already waiting. Marking it as a conflict in the same transaction keeps
  // pushableOps from handing it out before staff have chosen, and the server's copy is stored for
  // that choice.
  enqueueProductUpdate(c, productId, changes, dataVersion, at);
  if (const auto op = unsettledOpFor(c, kProduct, productId)) {
    updateOp(c, op->id,
             PendingCatalogOpsCompanion{.status = std::string("conflict"),
                                        .conflictServerPayload = server.dump(),
                                        .lastAttemptAt = at});
  }
}

Task<void> CatalogPendingOps::enqueueProductUpdate(std::string productId, Json changes,
                                                   std::optional<std::int64_t> dataVersion) {
  if (!changes.is_object() || changes.empty()) co_return;
  const DateTime at = now();
  auto job = db_.transaction([this, productId = std::move(productId), changes = std::move(changes),
                              dataVersion, at](Connection& c) {
    enqueueProductUpdate(c, productId, changes, dataVersion, at);
  });
  co_await std::move(job);
}

// Expects the product with its new state already set: isActive is queued as it stands, not
// inverted. The product's own version serves as the base when this opens a new op.
void CatalogPendingOps::enqueueProductToggle(Connection& c, const Product& product,
                                             DateTime at) const {
  coalesce(c, kProduct, product.dataVersion, "toggle", activePayload(product.isActive), product.id,
           at);
}

Task<void> CatalogPendingOps::enqueueProductToggle(Product product) {
  const DateTime at = now();
  auto job = db_.transaction([this, product = std::move(product), at](Connection& c) {
    enqueueProductToggle(c, product, at);
  });
  co_await std::move(job);
}

Task<void> CatalogPendingOps::enqueueProductArchive(std::string productId) {
  return enqueueTerminal(std::move(productId), true);
}

Task<void> CatalogPendingOps::enqueueProductRestore(std::string productId) {
  return enqueueTerminal(std::move(productId), false);
}

// Tells whether any sale line refers to the product; one hit is enough, hence the limit. The
// callers use it before deleting a product that never reached the server, because the sale lines
// would be left naming a row that is gone.
bool CatalogPendingOps::namedBySales(Connection& c, const std::string& productId) const {
  return c
      .selectFirst("SELECT 1 FROM \"transaction_items\" WHERE \"product_id\" = ? LIMIT 1",
                   {productId})
      .has_value();
}

void CatalogPendingOps::enqueueTerminal(Connection& c, const std::string& productId, bool archive,
                                        DateTime at) const {
  // Archive and the active flag are opposites: archiving sends is_active false and restoring sends
  // it true.
  const Json payload = activePayload(!archive);
  const std::optional<PendingCatalogOp> existing = unsettledOpFor(c, kProduct, productId);
  if (existing && existing->op == kCreate) {
    // A product the server never saw is simply dropped. One whose create is on its way right
    // now may already exist there, and one that sales name must reach the server with them:
    // both are switched off through their create op instead, which the adoption turns into an
    // update of the server's id.
    if (archive && existing->status != "syncing" && !namedBySales(c, productId)) {
      c.deleteWhere(db_.pendingCatalogOps(), "\"id\" = ?", {existing->id});
      c.deleteWhere(db_.products(), "\"id\" = ?", {productId});
      return;
    }
    // Restores of a waiting create end here too. Only the payload changes, so
    // {"name":"Tea","is_active":true} becomes the same create with is_active false. If that create
    // was being sent, its text now differs from what went out, and settleCreate turns it into an
    // update.
    updateOp(c, existing->id,
             PendingCatalogOpsCompanion{.payload = mergedPayload(existing->payload, payload)});
    return;
  }
  coalesce(c, kProduct, std::nullopt, archive ? "archive" : "restore", payload, productId, at);
}

Task<void> CatalogPendingOps::enqueueTerminal(std::string productId, bool archive) {
  const DateTime at = now();
  auto job = db_.transaction([this, productId = std::move(productId), archive, at](Connection& c) {
    enqueueTerminal(c, productId, archive, at);
  });
  co_await std::move(job);
}

// Queued under the product's id, so a product has one waiting link. Naming supplier A at 2.0 and
// then supplier B at 1.5 before a push leaves a single create for B at 1.5, as the later keys
// overwrite the earlier ones.
Task<void> CatalogPendingOps::enqueueSupplierPriceList(std::string productId,
                                                       std::string supplierEntityId,
                                                       double unitCost) {
  const DateTime at = now();
  Json payload = supplierLinkPayload(supplierEntityId, unitCost);
  auto job = db_.transaction(
      [this, productId = std::move(productId), payload = std::move(payload), at](Connection& c) {
        coalesce(c, kSupplierPriceList, std::nullopt, kCreate, payload, productId, at);
      });
  co_await std::move(job);
}

// --- Settling --------------------------------------------------------------------------------

Task<void> CatalogPendingOps::setStatus(std::string id, std::string status) {
  auto job = db_.run([this, id = std::move(id), status = std::move(status)](Connection& c) {
    updateOp(c, id, PendingCatalogOpsCompanion{.status = status});
  });
  co_await std::move(job);
}

// Settles an op the server accepted. Passing the payload that was sent guards edits made
// meanwhile: if {"price":2} went out and staff have since typed 3, the stored text differs and the
// op stays, pending, to carry the 3. Without a sent payload the op is deleted whatever it holds.
Task<void> CatalogPendingOps::markDone(std::string id, std::optional<std::string> sentPayload,
                                       std::optional<std::int64_t> serverVersion) {
  auto job = db_.transaction(
      [this, id = std::move(id), sentPayload = std::move(sentPayload), serverVersion](
          Connection& c) {
        if (sentPayload) {
          const std::optional<PendingCatalogOp> op = getOp(c, id);
          if (op && op->payload != *sentPayload) {
            PendingCatalogOpsCompanion kept{.status = std::string("pending")};
            // The accepted request has moved the server's record on, say from version 7 to 8, so
            // the rest of the edit must be based on 8 or it would look older than the device's own
            // change. An op queued without a base, such as an archive, stays without one.
            if (serverVersion && op->baseDataVersion) kept.baseDataVersion = *serverVersion;
            updateOp(c, id, kept);
            return;
          }
        }
        c.deleteWhere(db_.pendingCatalogOps(), "\"id\" = ?", {id});
      });
  co_await std::move(job);
}

Task<void> CatalogPendingOps::requeue(std::string id) {
  // Leaves the attempts and the last attempt time alone, so this does not count as a refusal;
  // recordRejection is the path that counts.
  return setStatus(std::move(id), "pending");
}

Task<void> CatalogPendingOps::recordRejection(std::string id, std::string message) {
  const DateTime at = now();
  auto job = db_.transaction([this, id = std::move(id), message = std::move(message),
                              at](Connection& c) {
    const std::optional<PendingCatalogOp> op = getOp(c, id);
    if (!op) return;
    // Counted from the stored row inside the transaction, not from the caller's copy. If
    // kMaxAttempts were 3, the first two refusals would leave the op pending and the third would
    // make it failed, after which pushableOps skips it.
    const std::int64_t attempts = op->attempts + 1;
    updateOp(
        c, id,
        PendingCatalogOpsCompanion{
            .status = std::string(attempts < SyncRetryPolicy::kMaxAttempts ? "pending" : "failed"),
            .attempts = attempts,
            .lastError = message,
            .lastAttemptAt = at,
        });
  });
  co_await std::move(job);
}

Task<void> CatalogPendingOps::markConflict(std::string id, Json server) {
  const DateTime at = now();
  // A reply without a usable copy is stored as an empty object, so the conflict still has an
  // object for the resolving methods to read.
  if (!server.is_object()) server = Json::object();
  auto job = db_.run([this, id = std::move(id), text = server.dump(), at](Connection& c) {
    updateOp(
        c, id,
        PendingCatalogOpsCompanion{
            .status = std::string("conflict"), .conflictServerPayload = text, .lastAttemptAt = at});
  });
  co_await std::move(job);
}

Task<void> CatalogPendingOps::resolveAsDeleted(std::string entityType, std::string key) {
  const DateTime at = now();
  auto job = db_.transaction([this, entityType = std::move(entityType), key = std::move(key),
                              at](Connection& c) {
    // The product is switched off even when no change is waiting for it; the op only decides
    // whether there is something to report to staff.
    const std::optional<PendingCatalogOp> op = unsettledOpFor(c, entityType, key);
    if (entityType == kProduct) {
      // Switched off, never deleted: orders and sales may name it. Its version goes to 0:
      // the row no longer stands for any record the server holds, so whatever the server
      // lists of it later is newer and brings it back.
      c.update(db_.products(), ProductsCompanion{.isActive = false, .dataVersion = std::int64_t{0}},
               "\"id\" = ?", {key});
      const std::optional<Product> row = c.selectFirstRow(db_.products(), "\"id\" = ?", {key});
      if (op && row) {
        // The change staff saved was never taken: it stays, given up, under words that
        // name the product, until staff discard it (or send it again).
        updateOp(c, op->id,
                 PendingCatalogOpsCompanion{.status = std::string("failed"),
                                            .attempts = op->attempts + 1,
                                            .lastError = goneProductText(row->name, *op),
                                            .lastAttemptAt = at});
        return;
      }
    } else if (entityType == kCategory) {
      c.deleteWhere(db_.categories(), "\"id\" = ?", {key});
    }
    // Reached for a category, a supplier link, and a product that has no row here: with nothing
    // left to show or switch off, the waiting change has no use.
    if (op) c.deleteWhere(db_.pendingCatalogOps(), "\"id\" = ?", {op->id});
  });
  co_await std::move(job);
}

// Words the change for the message to staff. A toggle reads as availability, an archive or restore
// by its own name, and other ops by their keys with spaces for underscores:
// {"cost_price":2,"sku":"A1"} gives "cost price, sku". A payload with no keys reads as "change".
std::string CatalogPendingOps::changedFieldsText(const PendingCatalogOp& op) {
  if (op.op == "toggle") return "availability";
  if (op.op == "archive" || op.op == "restore") return op.op;
  const Json payload = objectOrEmpty(op.payload);
  std::string fields;
  for (const auto& [key, value] : payload.items()) {
    std::string field = key;
    for (char& ch : field) {
      if (ch == '_') ch = ' ';
    }
    fields += (fields.empty() ? "" : ", ") + field;
  }
  return fields.empty() ? std::string("change") : fields;
}

std::string CatalogPendingOps::goneProductText(const std::string& name,
                                               const PendingCatalogOp& op) {
  return "The server no longer has \"" + name + "\" (error 404): it was switched off here and " +
         "your change (" + changedFieldsText(op) + ") was not saved. Discard the change, or " +
         "check the product on the server.";
}

bool CatalogPendingOps::holdsNewerThan(Connection& c, const std::string& entityType,
                                       const std::string& clientId,
                                       const std::optional<std::string>& sentPayload) const {
  // True only while the op is still a create, so the adopting methods must ask before settleCreate
  // rewrites or deletes it. When the caller does not know what was sent, the answer is false and
  // the server's render is taken over in full.
  const std::optional<PendingCatalogOp> create = unsettledOpFor(c, entityType, clientId);
  return create && create->op == kCreate && sentPayload && create->payload != *sentPayload;
}

void CatalogPendingOps::settleCreate(Connection& c, const std::string& entityType,
                                     const std::string& clientId, const std::string& serverId,
                                     std::optional<std::int64_t> serverVersion,
                                     const std::optional<std::string>& sentPayload) const {
  const std::optional<PendingCatalogOp> create = unsettledOpFor(c, entityType, clientId);
  if (!create) return;
  if (holdsNewerThan(c, entityType, clientId, sentPayload)) {
    // Edited while the create was on its way: the server has the earlier fields, so the whole
    // payload goes out again as an update of the new id.
    updateOp(c, create->id,
             PendingCatalogOpsCompanion{.entityId = serverId,
                                        .clientUuid = serverId,
                                        .op = std::string("update"),
                                        .baseDataVersion = serverVersion,
                                        .status = std::string("pending")});
    return;
  }
  c.deleteWhere(db_.pendingCatalogOps(), "\"id\" = ?", {create->id});
}

// Moves a product from its client id to the id the server gave it, in one transaction. The result
// is empty when that worked, or the name of the product already holding the id when it was
// refused. If the local row is gone, only the create op is settled.
Task<std::optional<std::string>> CatalogPendingOps::adoptCreatedProduct(
    std::string clientId, std::string serverId, Json render,
    std::optional<std::string> sentPayload) {
  auto job = db_.transaction([this, clientId = std::move(clientId), serverId = std::move(serverId),
                              render = std::move(render), sentPayload = std::move(sentPayload),
                              at = now()](Connection& c) -> std::optional<std::string> {
    const std::optional<Product> local = c.selectFirstRow(db_.products(), "\"id\" = ?", {clientId});
    if (local && clientId != serverId) {
      // Another product already has that id here: taking it over would wipe that product's row
      // without a word. Both stay as they are and the create waits, given up, for staff.
      const std::optional<Product> holder =
          c.selectFirstRow(db_.products(), "\"id\" = ?", {serverId});
      // A row that matches the answer may be written over, but not if it has a waiting change of
      // its own, which was made against that row and would lose what it stands on.
      if (holder && (!isCopyOf(*holder, render) || unsettledOpFor(c, kProduct, serverId))) {
        if (const auto create = unsettledOpFor(c, kProduct, clientId)) {
          updateOp(c, create->id,
                   PendingCatalogOpsCompanion{
                       .status = std::string("failed"),
                       .lastError = "The server gave this new product the id of \"" +
                                    holder->name +
                                    "\" on this tablet. Neither product was changed: check "
                                    "both before you retry or discard this one.",
                       .lastAttemptAt = at});
        }
        return holder->name;
      }
    }
    std::optional<std::int64_t> version;
    if (local) {
      // Fields staff changed since the record the server holds stay as they are here until the
      // update that carries them is answered: a till sells at the price typed last.
      const bool newerHere = holdsNewerThan(c, kProduct, clientId, sentPayload);
      ProductsCompanion adopted = CatalogPayload::productCompanionFromPayload(
          serverId, newerHere ? Json::object() : render, local);
      // The version comes from the answer even when the fields do not, because it says which
      // record the server now holds and becomes the base of the follow-up update.
      version = renderDataVersion(render).value_or(local->dataVersion);
      adopted.dataVersion = *version;
      // The path of the picture file belongs to this device, so it is carried over from the old
      // row.
      adopted.localImagePath = local->localImagePath;
      // The row under the new id is written before the references move and the old row goes, so at
      // no step does a sale line point at a product without a row.
      c.upsert(db_.products(), adopted);
      // Sale lines and queued supplier links move before the old row goes.
      c.execute("UPDATE \"transaction_items\" SET \"product_id\" = ? WHERE \"product_id\" = ?",
                {serverId, clientId});
      c.execute(
          "UPDATE \"pending_catalog_ops\" SET \"entity_id\" = ?, \"client_uuid\" = ? "
          "WHERE \"entity_type\" = 'supplier_price_list' AND "
          "(\"entity_id\" = ? OR \"client_uuid\" = ?)",
          {serverId, serverId, clientId, clientId});
      // When the server kept the client's id, old and new are the same row, and deleting it would
      // remove what was just written.
      if (clientId != serverId) c.deleteWhere(db_.products(), "\"id\" = ?", {clientId});
    }
    // The server has the product either way: its create must never go out again.
    settleCreate(c, kProduct, clientId, serverId, version, sentPayload);
    return std::nullopt;
  });
  co_return co_await std::move(job);
}

Task<void> CatalogPendingOps::adoptCreatedCategory(std::string clientId, std::string serverId,
                                                   Json render,
                                                   std::optional<std::string> sentPayload) {
  auto job = db_.transaction([this, clientId = std::move(clientId), serverId = std::move(serverId),
                              render = std::move(render),
                              sentPayload = std::move(sentPayload)](Connection& c) {
    const std::optional<Category> local =
        c.selectFirstRow(db_.categories(), "\"id\" = ?", {clientId});
    std::optional<std::int64_t> version;
    if (local) {
      const bool newerHere = holdsNewerThan(c, kCategory, clientId, sentPayload);
      CategoriesCompanion adopted = CatalogPayload::categoryCompanionFromPayload(
          serverId, newerHere ? Json::object() : render, local);
      version = renderDataVersion(render).value_or(local->dataVersion);
      adopted.dataVersion = *version;
      c.upsert(db_.categories(), adopted);
      // Subcategories follow their parent to the new id before the old row is deleted, or they
      // would hang from a category that no longer exists.
      c.execute("UPDATE \"categories\" SET \"parent_id\" = ? WHERE \"parent_id\" = ?",
                {serverId, clientId});
      if (clientId != serverId) c.deleteWhere(db_.categories(), "\"id\" = ?", {clientId});
    }
    settleCreate(c, kCategory, clientId, serverId, version, sentPayload);
  });
  co_await std::move(job);
}

// --- Conflict review -------------------------------------------------------------------------

Task<void> CatalogPendingOps::resolveConflictKeepMine(std::string opId) {
  auto job = db_.transaction([this, opId = std::move(opId)](Connection& c) {
    const std::optional<PendingCatalogOp> op = getOp(c, opId);
    if (!op) return;
    // The copy that caused the conflict supplies the new base version: a change made over version
    // 4 and met by a copy at version 6 goes out again based on 6. Keeping the old base would bring
    // the same conflict back. Attempts, error and last attempt are cleared so the op starts
    // afresh.
    const Json server = objectOrEmpty(op->conflictServerPayload.value_or("{}"));
    PendingCatalogOpsCompanion changes{.status = std::string("pending"),
                                       .conflictServerPayload = std::nullopt,
                                       .attempts = 0,
                                       .lastError = std::nullopt,
                                       .lastAttemptAt = std::nullopt};
    changes.baseDataVersion = renderDataVersion(server);
    updateOp(c, opId, changes);
  });
  co_await std::move(job);
}

// Drops the local change in favour of the stored server copy. The result is normally empty; it
// carries a notice only when a new product had to be kept without its barcode or SKU. If no server
// copy was stored, the op is deleted and the row stays as it is.
Task<std::optional<std::string>> CatalogPendingOps::resolveConflictTakeServer(
    std::string entityType, std::string key) {
  auto job = db_.transaction([this, entityType = std::move(entityType),
                              key = std::move(key)](Connection& c) -> std::optional<std::string> {
    const std::optional<PendingCatalogOp> op = unsettledOpFor(c, entityType, key);
    if (!op) return std::nullopt;
    if (op->conflictServerPayload) {
      const Json server = objectOrEmpty(*op->conflictServerPayload);
      const auto serverId = server.find("id");
      // Ids are compared as text, so a numeric 42 from the server matches the key "42". A missing
      // or null id does not count as another product.
      const bool another =
          op->op == kCreate && serverId != server.end() && !serverId->is_null() &&
          (serverId->is_string() ? serverId->get<std::string>() : serverId->dump()) != key;
      if (entityType == kProduct && another) {
        // A create refused because another product holds what it asked for (its barcode, say):
        // the server's version is that product, which stays as it is.
        if (namedBySales(c, key)) {
          // Sales or orders name the new one, and they can only reach the server once it is
          // there: it stays, to be created without what it shares with the other product.
          return keepCreatable(c, *op, server);
        }
        // Nothing names it: it never reached the server, and it goes with its supplier link.
        c.deleteWhere(db_.products(), "\"id\" = ?", {key});
        if (const auto link = unsettledOpFor(c, kSupplierPriceList, key)) {
          c.deleteWhere(db_.pendingCatalogOps(), "\"id\" = ?", {link->id});
        }
      } else if (entityType == kProduct) {
        const std::optional<Product> local = c.selectFirstRow(db_.products(), "\"id\" = ?", {key});
        ProductsCompanion row =
            CatalogPayload::productCompanionFromPayload(key, conflictProductRender(server), local);
        // The server's version is preferred, then the one the local row had, then 0 when there is
        // neither.
        row.dataVersion =
            renderDataVersion(server).value_or(local ? local->dataVersion : std::int64_t{0});
        c.upsert(db_.products(), row);
      } else if (entityType == kCategory) {
        const std::optional<Category> local =
            c.selectFirstRow(db_.categories(), "\"id\" = ?", {key});
        CategoriesCompanion row = CatalogPayload::categoryCompanionFromPayload(key, server, local);
        row.dataVersion =
            renderDataVersion(server).value_or(local ? local->dataVersion : std::int64_t{0});
        c.upsert(db_.categories(), row);
      }
    }
    c.deleteWhere(db_.pendingCatalogOps(), "\"id\" = ?", {op->id});
    return std::nullopt;
  });
  co_return co_await std::move(job);
}

// Rewrites a refused create so it can go out again without the values the other product already
// holds, and returns the notice for staff. It clears them in the payload and in the local row,
// since a value left in the row would still show on this device. If nothing matched, the create
// goes back to pending unchanged and there is no notice.
std::optional<std::string> CatalogPendingOps::keepCreatable(Connection& c,
                                                            const PendingCatalogOp& create,
                                                            const Json& other) const {
  Json payload = objectOrEmpty(create.payload);
  const std::optional<Product> row =
      c.selectFirstRow(db_.products(), "\"id\" = ?", {create.clientUuid});
  std::vector<std::string> cleared;
  for (const char* field : {"barcode", "sku"}) {
    const auto mine = payload.find(field);
    const auto theirs = other.find(field);
    // Both sides must hold the field as a string, and spaces around it are ignored: " 123 " and
    // "123" are the same barcode. A field that differs is kept, as it is not what the two products
    // share.
    if (mine == payload.end() || theirs == other.end() || !mine->is_string() ||
        !theirs->is_string() ||
        trimmed(mine->get_ref<const std::string&>()) !=
            trimmed(theirs->get_ref<const std::string&>())) {
      continue;
    }
    // The value is copied for the notice before the erase, after which the iterator no longer
    // refers to anything. The column name joined into the statement is one of the two literals in
    // the loop; the id is bound.
    cleared.push_back(std::string(field == std::string("sku") ? "SKU " : "barcode ") +
                      trimmedText(mine->get<std::string>()));
    payload.erase(mine);
    c.execute(std::string("UPDATE \"products\" SET \"") + field + "\" = NULL WHERE \"id\" = ?",
              {create.clientUuid});
  }
  updateOp(c, create.id,
           PendingCatalogOpsCompanion{.payload = payload.dump(),
                                      .status = std::string("pending"),
                                      .conflictServerPayload = std::nullopt,
                                      .attempts = 0,
                                      .lastError = std::nullopt,
                                      .lastAttemptAt = std::nullopt});
  if (cleared.empty()) return std::nullopt;
  // Staff scan and search by these: one gone without a word would leave the product unfindable.
  std::string notice = "\"" +
                       (row ? row->name : payload.value("name", std::string("The product"))) +
                       "\" is kept without " + cleared[0];
  // The loop adds at most two entries, barcode first, so the notice can read: "Tea" is kept
  // without barcode 123 and SKU T1: the server has it on "Green tea".
  if (cleared.size() > 1) notice += " and " + cleared[1];
  const std::optional<std::string> owner = renderText(other, "name");
  notice += owner ? ": the server has it on \"" + *owner + "\"."
                  : ": the server has it on another product.";
  return notice;
}

Task<void> CatalogPendingOps::retryFailedOp(std::string opId) {
  auto job = db_.transaction([this, id = std::move(opId)](Connection& c) {
    const std::optional<PendingCatalogOp> op = getOp(c, id);
    // The status is checked inside the transaction, so a second tap on retry, or one that comes
    // after the op was settled or edited, changes nothing.
    if (!op || op->status != "failed") return;
    updateOp(
        c, id,
        PendingCatalogOpsCompanion{.status = std::string("pending"), .attempts = std::int64_t{0}});
  });
  co_await std::move(job);
}

Task<void> CatalogPendingOps::discardFailedOp(std::string opId) {
  auto job = db_.transaction([this, id = std::move(opId)](Connection& c) {
    const std::optional<PendingCatalogOp> op = getOp(c, id);
    if (!op || op->status != "failed") return;
    c.deleteWhere(db_.pendingCatalogOps(), "\"id\" = ?", {id});
    if (op->entityType == kProduct && op->op == kCreate) {
      // A discarded create leaves no server record to fall back on, so its row goes as well,
      // unless sale lines name it; then the row stays, without an op.
      if (!namedBySales(c, op->clientUuid))
        c.deleteWhere(db_.products(), "\"id\" = ?", {op->clientUuid});
    } else if (op->entityType == kProduct || op->entityType == kCategory) {
      // The row still holds the change dropped, at the version of the server's copy it was made
      // over: at version 0 it stands for no copy of the server's, which the pull then brings.
      const std::string target = op->entityId.value_or(op->clientUuid);
      if (op->entityType == kProduct) {
        c.update(db_.products(), ProductsCompanion{.dataVersion = std::int64_t{0}}, "\"id\" = ?",
                 {target});
      } else {
        c.update(db_.categories(), CategoriesCompanion{.dataVersion = std::int64_t{0}},
                 "\"id\" = ?", {target});
      }
    }
    // Runs for each discarded op whatever its kind, and in the same transaction as the delete, so
    // the op cannot vanish without this mark being reset.
    c.execute("UPDATE \"sync_meta\" SET \"local_version\" = 0 WHERE \"sync_table_name\" = ?",
              {std::string("products")});
  });
  co_await std::move(job);
}

}  // namespace morvane

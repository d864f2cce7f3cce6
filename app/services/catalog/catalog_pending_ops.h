// The catalog outbox: every catalog change made on this terminal, kept as one operation per
// entity until the server has accepted it.
//
// The object holds no state of its own; build one wherever it is needed. An operation is
// "unsettled" while it exists (status "pending", "syncing", "failed" or "conflict"); a settled
// one is deleted. An operation belongs to entity key K when its `entity_id` is K, or when it is a
// create (`entity_id` null) whose `client_uuid` is K, so a product made here is found by its
// local id until the server gives it its own. At most one unsettled operation exists per entity:
// later changes merge into it.
//
// A change merged into an operation whose request is already out ("syncing") is never lost: the
// push settles an operation only while its payload is still the one it sent, and otherwise puts
// it back to "pending" so the newer payload goes out too.
#ifndef MORVANE_APP_SERVICES_CATALOG_CATALOG_PENDING_OPS_H_
#define MORVANE_APP_SERVICES_CATALOG_CATALOG_PENDING_OPS_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/core/date_time.h"
#include "app/core/task.h"
#include "app/database/app_database.h"
#include "app/utils/uuid.h"
#include "database/tables/pending_catalog_ops.h"
#include "database/tables/products.h"

namespace morvane {

class CatalogPendingOps {
 public:
  using OpList = std::vector<PendingCatalogOp>;
  using UuidGenerator = std::function<std::string()>;

  static constexpr const char* kProduct = "product";
  static constexpr const char* kCategory = "category";
  static constexpr const char* kSupplierPriceList = "supplier_price_list";

  explicit CatalogPendingOps(AppDatabase& db, UuidGenerator uuid = &newUuidV4);

  // --- Queries (oldest first) -----------------------------------------------------------------
  // The watch needs only the database: it may outlive the object that made it.
  std::shared_ptr<WatchedQuery<OpList>> watchUnsettledOps();
  Task<OpList> unsettledOps();
  Task<std::optional<PendingCatalogOp>> unsettledOpFor(std::string entityType, std::string key);
  Task<std::optional<PendingCatalogOp>> getOp(std::string id);
  // Unsettled, neither "conflict" nor "failed", and due by the retry policy at `now`. Ops left
  // "syncing" by an interrupted run are included.
  Task<OpList> pushableOps(DateTime now);
  // The `last_error` of every op that was given up ("failed"), oldest first.
  Task<std::vector<std::optional<std::string>>> failedOpErrors();

  // --- Queueing --------------------------------------------------------------------------------
  // Each change has two forms: a task that queues it in a transaction of its own, and one that
  // runs on the worker inside the caller's transaction, so that the change itself and its
  // operation are stored together or not at all. `at` is the operation's time (`now()`).
  Task<void> enqueueProductCreate(Product product);
  void enqueueProductCreate(Connection& c, const Product& product, DateTime at) const;
  void enqueueProductUpdate(Connection& c, const std::string& productId,
                            const nlohmann::ordered_json& changes,
                            std::optional<std::int64_t> dataVersion, DateTime at) const;
  // An update that met, before it was sent, another device's change of the same fields
  // (`server`: the row as that change left it, in the server's form): queued as any update, but
  // held in conflict for staff to choose, as one the server refused as stale would be.
  void enqueueProductUpdateInConflict(Connection& c, const std::string& productId,
                                      const nlohmann::ordered_json& changes,
                                      std::optional<std::int64_t> dataVersion,
                                      const nlohmann::ordered_json& server, DateTime at) const;
  void enqueueProductToggle(Connection& c, const Product& product, DateTime at) const;
  void enqueueTerminal(Connection& c, const std::string& productId, bool archive,
                       DateTime at) const;
  DateTime now() const;
  Task<void> enqueueProductUpdate(std::string productId, nlohmann::ordered_json changes,
                                  std::optional<std::int64_t> dataVersion);
  // `product` is already in its new state.
  Task<void> enqueueProductToggle(Product product);
  Task<void> enqueueProductArchive(std::string productId);
  Task<void> enqueueProductRestore(std::string productId);
  Task<void> enqueueSupplierPriceList(std::string productId, std::string supplierEntityId,
                                      double unitCost);

  // --- Settling (the push) ---------------------------------------------------------------------
  Task<void> setStatus(std::string id, std::string status);
  // Deletes the op. With `sentPayload`, only while the op still carries that payload; an op that
  // took a newer change meanwhile goes back to "pending" instead, made against `serverVersion`
  // when the server told it (what it applied is now in that version).
  Task<void> markDone(std::string id, std::optional<std::string> sentPayload = std::nullopt,
                      std::optional<std::int64_t> serverVersion = std::nullopt);
  Task<void> requeue(std::string id);
  // One more attempt; "failed" at the 10th. Nothing when the op is gone.
  Task<void> recordRejection(std::string id, std::string message);
  Task<void> markConflict(std::string id, nlohmann::ordered_json server);
  // The server no longer has the entity. A category goes with its op. A product stays, switched
  // off at version 0 (whatever the server lists of it later brings it back), and its op stays
  // given up ("failed") under goneProductText, so the change staff saved is never dropped
  // without a word. Any other op (a supplier link) is deleted.
  Task<void> resolveAsDeleted(std::string entityType, std::string key);
  // The words staff see for a product change the server refused because it no longer has the
  // product: its name, and what the change was ("price", "name, price", "availability").
  static std::string goneProductText(const std::string& name, const PendingCatalogOp& op);
  static std::string changedFieldsText(const PendingCatalogOp& op);
  // The server made the entity under `serverId`; the local row and everything that points at
  // it move there. With `sentPayload`, a create op that took a newer change meanwhile is kept
  // as an update of the new id rather than deleted, and the row keeps its own fields until that
  // update is answered. When the local row is gone the create op is
  // settled all the same, so it is never sent twice. A product is never adopted over the row of
  // another product that already has `serverId`: both rows stay, the create is given up
  // ("failed", with the reason) for staff, and the other product's name is the result.
  Task<std::optional<std::string>> adoptCreatedProduct(
      std::string clientId, std::string serverId, nlohmann::ordered_json render,
      std::optional<std::string> sentPayload = std::nullopt);
  Task<void> adoptCreatedCategory(std::string clientId, std::string serverId,
                                  nlohmann::ordered_json render,
                                  std::optional<std::string> sentPayload = std::nullopt);

  // --- Conflict review -------------------------------------------------------------------------
  Task<void> resolveConflictKeepMine(std::string opId);
  // The server's side taken. Where that leaves a product without its barcode or SKU (a create
  // that sales name, refused for another product holding them), the words that tell staff so,
  // naming the product, what it lost and the product the server has it on; otherwise nothing.
  Task<std::optional<std::string>> resolveConflictTakeServer(std::string entityType,
                                                             std::string key);

  // --- Given-up ops (staff's choice) -----------------------------------------------------------
  // A "failed" op goes out again with the next sync, its attempts counted afresh.
  Task<void> retryFailedOp(std::string opId);
  // A "failed" op is dropped and the server's row is fetched again by the next pull: the pull
  // asks for changes since the stored "products" version, so that version starts over, and so
  // does the row's (which holds the dropped change), so that the server's copy is newer. A
  // dropped create takes its local product with it unless sales name the product. Ops in any
  // other status are left alone.
  Task<void> discardFailedOp(std::string opId);

 private:
  using Json = nlohmann::ordered_json;

  OpList unsettledOps(Connection& c) const;
  static OpList unsettledIn(AppDatabase& db, Connection& c);
  std::optional<PendingCatalogOp> unsettledOpFor(Connection& c, const std::string& entityType,
                                                 const std::string& key) const;
  std::optional<PendingCatalogOp> getOp(Connection& c, const std::string& id) const;
  void insertOp(Connection& c, const std::string& entityType,
                const std::optional<std::string>& entityId, const std::string& clientUuid,
                const std::string& op, const Json& payload,
                std::optional<std::int64_t> baseDataVersion, DateTime at) const;
  void coalesce(Connection& c, const std::string& entityType,
                std::optional<std::int64_t> baseDataVersion, const std::string& op,
                const Json& payload, const std::string& key, DateTime at) const;
  Task<void> enqueueTerminal(std::string productId, bool archive);
  // Whether sale lines name the product: the server must learn of it before it may go.
  bool namedBySales(Connection& c, const std::string& productId) const;
  // A create refused for another product's record (`other`) that sales name: the fields it shares
  // with that product (barcode, SKU) come off its payload and its row, and it is pending again,
  // attempts and conflict cleared, to be created as a product of its own.
  // What it cleared, told as resolveConflictTakeServer tells it.
  std::optional<std::string> keepCreatable(Connection& c, const PendingCatalogOp& create,
                                           const Json& other) const;
  void updateOp(Connection& c, const std::string& id,
                const PendingCatalogOpsCompanion& changes) const;
  // Whether the create op of `clientId` holds a payload other than `sentPayload`, the one the
  // server's record was made from.
  bool holdsNewerThan(Connection& c, const std::string& entityType, const std::string& clientId,
                      const std::optional<std::string>& sentPayload) const;
  // After an adoption: settles the create op of `clientId`, or turns it into an update of
  // `serverId` when its payload is no longer `sentPayload`.
  void settleCreate(Connection& c, const std::string& entityType, const std::string& clientId,
                    const std::string& serverId, std::optional<std::int64_t> serverVersion,
                    const std::optional<std::string>& sentPayload) const;

  AppDatabase& db_;
  UuidGenerator uuid_;
};

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_CATALOG_CATALOG_PENDING_OPS_H_

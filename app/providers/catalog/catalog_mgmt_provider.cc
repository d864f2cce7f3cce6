#include "app/providers/catalog/catalog_mgmt_provider.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <cmath>
#include <filesystem>
#include <system_error>
#include <utility>

#include "app/core/log.h"
#include "app/database/app_database.h"
#include "app/database/catalog_payload.h"
#include "app/database/daos/product_dao.h"
#include "app/database/relational/connection.h"
#include "app/providers/catalog/product_draft.h"
#include "app/services/catalog/catalog_pending_ops.h"
#include "app/utils/uuid.h"

namespace morvane {
namespace {

bool belongsTo(const PendingCatalogOp& op, const std::string& productId) {
  if (op.entityType != CatalogPendingOps::kProduct) return false;
  return op.entityId ? *op.entityId == productId : op.clientUuid == productId;
}

// The key an op is found under in the outbox: the server's id, or the local one of a create.
std::string opKey(const PendingCatalogOp& op) { return op.entityId.value_or(op.clientUuid); }

using ProductJson = nlohmann::ordered_json;

// What the product holds of a field an edit changes, by the field's server name; nothing for a
// field kept in no column of its own.
std::optional<ProductJson> productFieldValue(const Product& p, const std::string& field) {
  const auto optional = [](const auto& value) {
    return value ? ProductJson(*value) : ProductJson(nullptr);
  };
  if (field == "name") return ProductJson(p.name);
  if (field == "alternate_name") return optional(p.alternateName);
  if (field == "category_id") return optional(p.categoryId);
  if (field == "price") return ProductJson(p.price);
  if (field == "cost_price") return optional(p.costPrice);
  if (field == "tax_class") return optional(p.taxClass);
  if (field == "barcode") return optional(p.barcode);
  if (field == "sku") return optional(p.sku);
  if (field == "position") return ProductJson(p.position);
  if (field == "is_active") return ProductJson(p.isActive);
  if (field == "is_trackable") return ProductJson(ProductDraft::readTracked(p.customData));
  return std::nullopt;
}

// Amounts alike to the cent, anything else exactly; no NaN is like anything.
bool sameFieldValue(const ProductJson& a, const ProductJson& b) {
  if (a.is_number() && b.is_number()) {
    const double x = a.get<double>();
    const double y = b.get<double>();
    return std::isfinite(x) && std::isfinite(y) && std::abs(x - y) <= 0.005;
  }
  return a == b;
}

// The fields of `changes` that someone else changed since the editor opened on `opened`: the
// stored row holds another value than the editor's copy, and not one this terminal saved itself
// (`ownSaved`, the values of its own saves since; a save of its own the server took moves the row
// on too, and is no one else's change).
std::vector<std::string> changedElsewhere(const ProductJson& changes, const Product& opened,
                                          const Product& stored, const ProductJson& ownSaved) {
  std::vector<std::string> fields;
  for (const auto& item : changes.items()) {
    const std::string& field = item.key();
    const std::optional<ProductJson> before = productFieldValue(opened, field);
    const std::optional<ProductJson> now = productFieldValue(stored, field);
    if (!before || !now || sameFieldValue(*before, *now)) continue;
    const auto own = ownSaved.find(field);
    if (own != ownSaved.end() && sameFieldValue(*own, *now)) continue;
    fields.push_back(field);
  }
  return fields;
}

// The stored row as the conflict card reads a server's copy: each changed field's stored value,
// the category in its nested form.
ProductJson storedRowAsServerCopy(const ProductJson& changes, const Product& stored) {
  ProductJson copy = {
      {"id", stored.id}, {"name", stored.name}, {"data_version", stored.dataVersion}};
  for (const auto& item : changes.items()) {
    const std::optional<ProductJson> value = productFieldValue(stored, item.key());
    if (!value) continue;
    if (item.key() == "category_id") {
      copy["category"] = value->is_null() ? ProductJson(nullptr) : ProductJson{{"id", *value}};
    } else {
      copy[item.key()] = *value;
    }
  }
  return copy;
}

}  // namespace

CatalogMgmtState buildCatalogMgmtState(const std::vector<Product>& products,
                                       std::vector<Category> categories,
                                       const std::vector<PendingCatalogOp>& ops) {
  CatalogMgmtState state;
  state.categories = std::move(categories);
  state.entries.reserve(products.size());
  for (const Product& product : products) {
    CatalogProductEntry entry{product};
    const PendingCatalogOp* byStatus[3] = {nullptr, nullptr, nullptr};  // pending, syncing, failed
    for (const PendingCatalogOp& op : ops) {
      if (!belongsTo(op, product.id)) continue;
      if (op.op == "create") entry.isNew = true;
      if (op.status != "conflict" && !entry.refusal && op.lastError && !op.lastError->empty()) {
        entry.refusal = op.lastError;
      }
      if (op.status == "conflict") {
        if (!entry.conflictOp) entry.conflictOp = op;
      } else if (op.status == "pending" && !byStatus[0]) {
        byStatus[0] = &op;
      } else if (op.status == "syncing" && !byStatus[1]) {
        byStatus[1] = &op;
      } else if (op.status == "failed" && !byStatus[2]) {
        byStatus[2] = &op;
      }
    }
    if (entry.conflictOp) entry.refusal.reset();
    if (!entry.conflictOp && !entry.isNew) {
      for (const PendingCatalogOp* op : byStatus) {
        if (op) {
          entry.pendingOp = *op;
          break;
        }
      }
    }
    state.entries.push_back(std::move(entry));
  }
  for (const PendingCatalogOp& op : ops) {
    if (op.status == "conflict") {
      ++state.conflictCount;
    } else {
      ++state.pendingCount;
    }
  }
  return state;
}

struct CatalogMgmtNotifier::Watches {
  std::shared_ptr<WatchedQuery<std::vector<Product>>> products;
  std::shared_ptr<WatchedQuery<std::vector<Category>>> categories;
  std::shared_ptr<WatchedQuery<std::vector<PendingCatalogOp>>> ops;
  Subscription productsChanges;
  Subscription categoriesChanges;
  Subscription opsChanges;
};

CatalogMgmtNotifier::CatalogMgmtNotifier(AppDatabase& db)
    : StateNotifier<CatalogMgmtState>(CatalogMgmtState{}),
      db_(db),
      watches_(std::make_unique<Watches>()) {
  ProductDao& dao = db_.productDao();  // the watches hold on to the store
  watches_->products = dao.watchAllProducts();
  watches_->categories = dao.watchCategories();
  watches_->ops = CatalogPendingOps(db_).watchUnsettledOps();
  watches_->productsChanges = watches_->products->listen([this](const auto&) { rebuild(); });
  watches_->categoriesChanges = watches_->categories->listen([this](const auto&) { rebuild(); });
  watches_->opsChanges = watches_->ops->listen([this](const auto&) { rebuild(); });
  rebuild();
}

CatalogMgmtNotifier::~CatalogMgmtNotifier() { dispose(); }

void CatalogMgmtNotifier::dispose() {
  if (!watches_) return;
  watches_->productsChanges.cancel();
  watches_->categoriesChanges.cancel();
  watches_->opsChanges.cancel();
  watches_.reset();
}

void CatalogMgmtNotifier::rebuild() {
  // Nothing until all three lists have arrived: the screen never sees a half-built catalog.
  const auto& products = watches_->products->state().value;
  const auto& categories = watches_->categories->state().value;
  const auto& ops = watches_->ops->state().value;
  if (!products || !categories || !ops) return;
  setState(buildCatalogMgmtState(*products, *categories, *ops));
}

// Each change and its outbox operation are one transaction: a crash between the two would
// leave a change the server never hears of. Each action keeps its outbox object in its own frame:
// the worker's job refers to it until it has run. The job refers to the database, never to this
// notifier, which a closing screen may drop while the job waits.
Task<std::string> CatalogMgmtNotifier::createProduct(NewProduct p) {
  const std::string id = newUuidV4();
  ProductsCompanion row{
      .id = id,
      .businessId = p.businessId,
      .categoryId = p.categoryId,
      .name = p.name,
      .sku = p.sku,
      .barcode = p.barcode,
      .price = p.price,
      .alternateName = p.alternateName,
      .costPrice = p.costPrice,
      .taxClass = p.taxClass,
      .isActive = true,
      .localImagePath = p.localImagePath,
      .position = p.position,
      .customData = std::string(p.trackable ? R"({"is_trackable":true})" : "{}"),
      .dataVersion = std::int64_t{0},
  };
  CatalogPendingOps outbox(db_);
  auto write = db_.transaction(
      [db = &db_, &outbox, row = std::move(row), id, at = outbox.now()](Connection& c) {
        c.insert(db->products(), row);
        outbox.enqueueProductCreate(c, *c.selectFirstRow(db->products(), "\"id\" = ?", {id}), at);
      });
  co_await std::move(write);
  co_return id;
}

Task<CatalogMgmtNotifier::SaveOutcome> CatalogMgmtNotifier::saveProduct(ProductJson changes,
                                                                        Product product) {
  if (changes.empty()) co_return SaveOutcome::queued;
  ProductJson& saved = ownSaved_[product.id];
  const ProductJson ownSaved = saved.is_object() ? saved : ProductJson::object();
  for (const auto& item : changes.items()) saved[item.key()] = item.value();
  CatalogPendingOps outbox(db_);
  auto write = db_.transaction([db = &db_, &outbox, changes = std::move(changes), product, ownSaved,
                                at = outbox.now()](Connection& c) {
    // Built on the row as it stands now, not on the copy the editor opened with: a save of this
    // terminal's own that the server took meanwhile moved the row's fields and version on, and
    // the editor's older copy would write them back and send a base version the server has
    // already passed (a conflict with itself). A change still waiting keeps the base it was
    // queued against.
    const std::optional<Product> current =
        c.selectFirstRow(db->products(), "\"id\" = ?", SqlArgs{product.id});
    const Product& base = current ? *current : product;
    ProductsCompanion row = CatalogPayload::productCompanionFromPayload(product.id, changes, base);
    row.dataVersion = base.dataVersion;
    c.upsert(db->products(), row);
    const std::vector<std::string> elsewhere =
        current ? changedElsewhere(changes, product, *current, ownSaved)
                : std::vector<std::string>();
    if (elsewhere.empty()) {
      outbox.enqueueProductUpdate(c, product.id, changes, base.dataVersion, at);
      return SaveOutcome::queued;
    }
    // Another device changed what staff changed, and a pull brought it while the editor was
    // open: sending now on the row's version would overwrite it unseen. Staff choose first.
    logf("CATALOG",
         "save of {}: {} changed on another device since the editor opened (v{} to "
         "v{}); held as a conflict, nothing sent",
         product.id, fmt::join(elsewhere, ", "), product.dataVersion, current->dataVersion);
    outbox.enqueueProductUpdateInConflict(c, product.id, changes, product.dataVersion,
                                          storedRowAsServerCopy(changes, *current), at);
    return SaveOutcome::heldAsConflict;
  });
  co_return co_await std::move(write);
}

Task<void> CatalogMgmtNotifier::stageProductImage(Product product, std::string localImagePath) {
  if (product.localImagePath && *product.localImagePath != localImagePath) {
    std::error_code ignored;
    const std::filesystem::path old(*product.localImagePath);
    if (std::filesystem::exists(old, ignored)) std::filesystem::remove(old, ignored);
  }
  auto write =
      db_.run([db = &db_, id = product.id, path = std::move(localImagePath)](Connection& c) {
        c.update(db->products(), ProductsCompanion{.localImagePath = path}, "\"id\" = ?", {id});
      });
  co_await std::move(write);
}

Task<void> CatalogMgmtNotifier::toggleAvailability(Product product) {
  product.isActive = !product.isActive;
  CatalogPendingOps outbox(db_);
  auto write = db_.transaction(
      [db = &db_, &outbox, product = std::move(product), at = outbox.now()](Connection& c) mutable {
        // The switch staff saw is kept; its base is the row's version now, as for an edit.
        if (const std::optional<Product> current =
                c.selectFirstRow(db->products(), "\"id\" = ?", SqlArgs{product.id})) {
          product.dataVersion = current->dataVersion;
        }
        c.update(db->products(), ProductsCompanion{.isActive = product.isActive}, "\"id\" = ?",
                 {product.id});
        outbox.enqueueProductToggle(c, product, at);
      });
  co_await std::move(write);
}

Task<void> CatalogMgmtNotifier::setArchived(Product product, bool archived) {
  CatalogPendingOps outbox(db_);
  auto write = db_.transaction(
      [db = &db_, &outbox, id = product.id, archived, at = outbox.now()](Connection& c) {
        c.update(db->products(), ProductsCompanion{.isActive = !archived}, "\"id\" = ?", {id});
        outbox.enqueueTerminal(c, id, archived, at);
      });
  co_await std::move(write);
}

Task<void> CatalogMgmtNotifier::queueSupplierPriceList(std::string productId,
                                                       std::string supplierEntityId,
                                                       double unitCost) {
  CatalogPendingOps outbox(db_);
  auto queue = outbox.enqueueSupplierPriceList(
      std::move(productId), std::move(supplierEntityId), unitCost);
  co_await std::move(queue);
}

Task<void> CatalogMgmtNotifier::resolveKeepMine(PendingCatalogOp op) {
  CatalogPendingOps outbox(db_);
  auto job = outbox.resolveConflictKeepMine(op.id);
  co_await std::move(job);
}

Task<std::optional<std::string>> CatalogMgmtNotifier::resolveTakeServer(PendingCatalogOp op) {
  CatalogPendingOps outbox(db_);
  auto job = outbox.resolveConflictTakeServer(op.entityType, opKey(op));
  co_return co_await std::move(job);
}

Task<void> CatalogMgmtNotifier::retrySync(PendingCatalogOp op) {
  CatalogPendingOps outbox(db_);
  auto job = outbox.retryFailedOp(op.id);
  co_await std::move(job);
}

Task<void> CatalogMgmtNotifier::discardChange(PendingCatalogOp op) {
  CatalogPendingOps outbox(db_);
  auto job = outbox.discardFailedOp(op.id);
  co_await std::move(job);
}

const Provider<CatalogMgmtNotifier> catalogMgmtProvider("catalogMgmtProvider", [](Ref& ref) {
  return std::make_shared<CatalogMgmtNotifier>(*ref.watch(databaseProvider));
});

}  // namespace morvane

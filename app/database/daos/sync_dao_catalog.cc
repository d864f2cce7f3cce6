// SyncDao: products and categories from the server. Two things stand between a server's record
// and the stored row: a change made here that the catalog outbox still holds, and the row's
// version. Versions only rise, so a record that is not newer than the row (a list read from a
// lagging copy of the server, a page served again) brings nothing the row lacks and would take a
// price staff set, and the server took, back in time. Where neither side carries a version there
// is nothing to compare, and the record is taken.
#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/log.h"
#include "app/database/app_database.h"
#include "app/database/catalog_payload.h"
#include "app/database/daos/sync_dao.h"
#include "app/database/master_record.h"
#include "app/utils/bounded_json.h"
#include "app/utils/input_bounds.h"
#include "database/tables/categories.h"
#include "database/tables/pending_catalog_ops.h"
#include "database/tables/products.h"

namespace morvane {

namespace {

using Json = nlohmann::ordered_json;

// The statuses of a catalog operation that the server has not settled yet.
constexpr const char* kUnsettledCatalogOp =
    "\"status\" IN ('pending', 'syncing', 'failed', 'conflict')";

const char* catalogEntityOf(const std::string& table) {
  return table == "products" ? "product" : "category";
}

// The stored rows of `table` that the listed `rows` would take back in time, as they are now. A
// row stored at a version above every one the server now issues (`serverVersion`, its list's
// mark) is not among them: the server's versions went back (a server restored from a backup),
// or the row took a version no server gave. Those the list takes, and `wentBack` counts them.
template <typename Descriptor>
std::vector<typename Descriptor::Row> catalogRowsNewerThanListed(Connection& c,
                                                                 const Descriptor& table,
                                                                 const std::vector<Json>& rows,
                                                                 std::int64_t serverVersion,
                                                                 int* wentBack) {
  std::vector<typename Descriptor::Row> newer;
  for (const Json& row : rows) {
    const MasterRecord r(table.entityName(), row);
    auto stored = c.selectFirstRow(table, "\"id\" = ?", {r.string("id")});
    if (!stored ||
        SyncDao::isNewerCatalogVersion(r.integer("data_version", 0), stored->dataVersion)) {
      continue;
    }
    if (stored->dataVersion > serverVersion || !isBoundedDataVersion(stored->dataVersion)) {
      ++*wentBack;
      continue;
    }
    newer.push_back(std::move(*stored));
  }
  return newer;
}

// Whether a listed or pulled record carries a version a server issues; logged when not.
bool ofIssuedVersion(const MasterRecord& r) {
  const std::int64_t version = r.integer("data_version", 0);
  if (isBoundedDataVersion(version)) return true;
  logf("SYNC", "{} row {} refused: its data_version {} is beyond any a server issues", r.table(),
       r.string("id"), version);
  return false;
}

// A pulled product as its row, or none (logged) when its price is none a till may charge.
std::optional<ProductsCompanion> pulledProductRow(const MasterRecord& r) {
  Json custom = parseBoundedOrderedJson(r.json("custom_data"));
  if (!custom.is_object()) custom = Json::object();
  const Json& row = r.row();
  if (r.has("modifier_groups")) {
    if (const Json& groups = row.at("modifier_groups"); groups.is_array()) {
      Json ids = Json::array();
      for (const Json& group : groups) {
        if (group.is_object()) {
          auto id = group.find("id");
          ids.push_back(MasterRecord::textOf(id == group.end() ? Json() : *id));
        } else {
          ids.push_back(MasterRecord::textOf(group));
        }
      }
      custom["modifier_group_ids"] = std::move(ids);
    }
  }
  if (r.has("is_trackable")) custom["is_trackable"] = row.at("is_trackable");

  // local_image_path stays absent: a photo staged on this terminal survives every pull.
  const std::optional<double> price = r.numberOrNull("price");
  ProductsCompanion product{
      .id = r.string("id"),
      .businessId = r.string("business_id"),
      .categoryId = r.stringOrNull("category_id"),
      .name = r.string("name"),
      .sku = r.stringOrNull("sku"),
      .barcode = r.stringOrNull("barcode"),
      .price = price.value_or(0.0),
      .alternateName = r.stringOrNull("alternate_name"),
      .costPrice = r.numberOrNull("cost_price"),
      .stockQuantity = r.numberOrNull("stock_quantity"),
      .taxClass = r.stringOrNull("tax_class"),
      .isActive = r.boolean("is_active", true),
      .imageUrl = r.stringOrNull("image_url"),
      .vertical = r.stringOrNull("vertical").value_or("fnb"),
      .position = r.integer("position", 0),
      .customData = custom.dump(),
      .dataVersion = r.integer("data_version", 0),
  };
  // Every sale is priced from this row: a product without a price, or one no till charges (-1,
  // 10^15), is not stored and not offered; the row kept from before stays as it was.
  if (!price) {
    logf("SYNC", "products row {} skipped: it has no price", r.string("id"));
    return std::nullopt;
  }
  if (!isBoundedAmount(*price)) {
    logf("SYNC", "products row {} skipped: its price {} is not an amount of 0 or more below {}",
         r.string("id"), boundsNumberText(*price), boundsNumberText(kAmountCeiling));
    return std::nullopt;
  }
  return product;
}

CategoriesCompanion pulledCategoryRow(const MasterRecord& r) {
  return CategoriesCompanion{
      .id = r.string("id"),
      .businessId = r.string("business_id"),
      .name = r.string("name"),
      .parentId = r.stringOrNull("parent_id"),
      .alternateName = r.stringOrNull("alternate_name"),
      .position = r.integer("position", 0),
      .isActive = r.boolean("is_active", true),
      .imageUrl = r.stringOrNull("image_url"),
      .dataVersion = r.integer("data_version", 0),
  };
}

}  // namespace

bool SyncDao::isNewerCatalogVersion(std::int64_t offered, std::int64_t stored) {
  return offered > stored || (offered == 0 && stored == 0);
}

SyncDao::CatalogRecordFate SyncDao::catalogRecordFate(Connection& c, const std::string& entityType,
                                                      const std::string& id,
                                                      std::int64_t version) const {
  if (hasBlockingCatalogOp(c, entityType, id)) return CatalogRecordFate::heldByChange;
  if (!isBoundedDataVersion(version)) return CatalogRecordFate::notIssued;
  const char* select = entityType == "product"
                           ? "SELECT \"data_version\" FROM \"products\" WHERE \"id\" = ?"
                           : "SELECT \"data_version\" FROM \"categories\" WHERE \"id\" = ?";
  const auto stored = c.selectFirst(select, {id});
  if (!stored || stored->at(0).isNull()) return CatalogRecordFate::taken;
  return isNewerCatalogVersion(version, stored->at(0).integer()) ? CatalogRecordFate::taken
                                                                 : CatalogRecordFate::notNewer;
}

void SyncDao::upsertPulledCatalogRecord(Connection& c, const MasterRecord& r) const {
  // Read whole first: a record of the wrong shape is a fault of the answer, whatever its version.
  const bool product = r.table() == "products";
  const std::optional<ProductsCompanion> productRow = product ? pulledProductRow(r) : std::nullopt;
  const std::optional<CategoriesCompanion> categoryRow =
      product ? std::nullopt : std::optional<CategoriesCompanion>(pulledCategoryRow(r));
  if (product && !productRow) return;
  const std::string id = r.string("id");
  const std::int64_t version = r.integer("data_version", 0);
  switch (catalogRecordFate(c, catalogEntityOf(r.table()), id, version)) {
    case CatalogRecordFate::heldByChange:
      logf("SYNC", "{} row {} held open by a pending catalog op; pull skipped", r.table(), id);
      return;
    case CatalogRecordFate::notNewer:
      logf("SYNC", "{} row {} at version {} is not newer than the stored row; pull skipped",
           r.table(), id, version);
      return;
    case CatalogRecordFate::notIssued:
      ofIssuedVersion(r);  // says why
      return;
    case CatalogRecordFate::taken:
      break;
  }
  if (productRow) {
    c.upsert(db_.products(), *productRow);
  } else {
    c.upsert(db_.categories(), *categoryRow);
  }
}

int SyncDao::replaceCatalogTable(Connection& c, const std::string& table,
                                 const std::vector<Json>& listed, std::int64_t version) const {
  const bool products = table == "products";
  std::vector<Json> rows;
  std::int64_t serverVersion = version;
  for (const Json& row : listed) {
    const MasterRecord r(table, row);
    if (!ofIssuedVersion(r)) continue;
    serverVersion = std::max(serverVersion, r.integer("data_version", 0));
    rows.push_back(row);
  }
  int wentBack = 0;
  // Photos staged on this terminal are unknown to the server: carry them over.
  std::vector<std::pair<std::string, std::string>> photos;
  std::vector<Product> newerProducts;
  std::vector<Category> newerCategories;
  if (products) {
    for (const Product& p : c.selectRows(db_.products(), "\"local_image_path\" IS NOT NULL")) {
      photos.emplace_back(p.id, *p.localImagePath);
    }
    newerProducts = catalogRowsNewerThanListed(c, db_.products(), rows, serverVersion, &wentBack);
  } else {
    newerCategories =
        catalogRowsNewerThanListed(c, db_.categories(), rows, serverVersion, &wentBack);
  }
  clearMasterTable(c, table);
  for (const Json& row : rows) {
    if (products) {
      upsertProductRecord(c, MasterRecord(table, row));
    } else {
      upsertCategoryRecord(c, MasterRecord(table, row));
    }
  }
  for (const Product& kept : newerProducts) c.upsert(db_.products(), kept.toCompanion());
  for (const Category& kept : newerCategories) {
    c.upsert(db_.categories(), CategoriesCompanion{.id = kept.id,
                                                   .businessId = kept.businessId,
                                                   .name = kept.name,
                                                   .parentId = kept.parentId,
                                                   .alternateName = kept.alternateName,
                                                   .position = kept.position,
                                                   .isActive = kept.isActive,
                                                   .imageUrl = kept.imageUrl,
                                                   .dataVersion = kept.dataVersion});
  }
  if (!newerProducts.empty() || !newerCategories.empty()) {
    logf("SYNC", "full resync of {} kept {} row(s) newer than the server's list", table,
         newerProducts.size() + newerCategories.size());
  }
  if (wentBack > 0) {
    logf("SYNC",
         "full resync of {} took {} row(s) stored at versions above any the server now issues "
         "(up to {}): its versions went back, and its list is the catalog",
         table, wentBack, serverVersion);
  }
  reapplyCatalogOverlay(c, table);
  for (const auto& [id, path] : photos) {
    c.update(db_.products(), ProductsCompanion{.localImagePath = path}, "\"id\" = ?", {id});
  }
  return wentBack;
}

Task<bool> SyncDao::hasBlockingCatalogOp(std::string entityType, std::string id) {
  return db_.run([this, entityType = std::move(entityType), id = std::move(id)](Connection& c) {
    return hasBlockingCatalogOp(c, entityType, id);
  });
}

bool SyncDao::hasBlockingCatalogOp(Connection& c, const std::string& entityType,
                                   const std::string& id) const {
  // A "create" that the server has not answered has no entity id yet: its client id stands in.
  return c
      .selectFirst(std::string("SELECT 1 FROM \"pending_catalog_ops\" WHERE \"entity_type\" = ? "
                               "AND ") +
                       kUnsettledCatalogOp +
                       " AND (\"entity_id\" = ? OR (\"entity_id\" IS NULL AND \"client_uuid\" = ?))"
                       " LIMIT 1",
                   {entityType, id, id})
      .has_value();
}

void SyncDao::upsertProductRecord(Connection& c, const MasterRecord& r) const {
  if (const std::optional<ProductsCompanion> row = pulledProductRow(r)) {
    c.upsert(db_.products(), *row);
  }
}

void SyncDao::upsertCategoryRecord(Connection& c, const MasterRecord& r) const {
  c.upsert(db_.categories(), pulledCategoryRow(r));
}

Task<void> SyncDao::reapplyCatalogOverlay(std::string table) {
  return db_.run(
      [this, table = std::move(table)](Connection& c) { reapplyCatalogOverlay(c, table); });
}

void SyncDao::reapplyCatalogOverlay(Connection& c, const std::string& table) const {
  const bool products = table == "products";
  // Oldest first, so that a later edit of a field lays itself over an earlier one.
  const std::vector<PendingCatalogOp> ops = c.selectRows(
      db_.pendingCatalogOps(), std::string("\"entity_type\" = ? AND ") + kUnsettledCatalogOp,
      {products ? "product" : "category"}, "\"created_at\", rowid");
  for (const PendingCatalogOp& op : ops) {
    const Json payload = parseBoundedOrderedJson(op.payload);
    if (payload.is_discarded() || !payload.is_object()) {
      logf("SYNC", "catalog op {} has an unreadable payload; overlay skipped for it", op.id);
      continue;
    }
    if (op.op == "create") {
      // The entity this terminal created comes back under its local id.
      if (products) {
        c.upsert(db_.products(),
                 CatalogPayload::productCompanionFromPayload(op.clientUuid, payload));
      } else {
        c.upsert(db_.categories(),
                 CatalogPayload::categoryCompanionFromPayload(op.clientUuid, payload));
      }
      continue;
    }
    const std::string target = op.entityId.value_or(op.clientUuid);
    if (products) {
      const std::optional<Product> base = c.selectFirstRow(db_.products(), "\"id\" = ?", {target});
      if (!base) continue;
      ProductsCompanion edit = CatalogPayload::productCompanionFromPayload(target, payload, base);
      edit.dataVersion = base->dataVersion;
      c.upsert(db_.products(), edit);
    } else {
      const std::optional<Category> base =
          c.selectFirstRow(db_.categories(), "\"id\" = ?", {target});
      if (!base) continue;
      CategoriesCompanion edit =
          CatalogPayload::categoryCompanionFromPayload(target, payload, base);
      edit.dataVersion = base->dataVersion;
      c.upsert(db_.categories(), edit);
    }
  }
}

}  // namespace morvane

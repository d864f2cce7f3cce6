// The push of catalog operations and staged product photos.
//
// Operations go out one at a time, oldest first, so a product's create is answered and adopted
// before the operations that depend on it. Each reply settles its operation by status alone: a
// 2xx is accepted whatever its body, a refusal counts an attempt (the 10th gives the operation
// up as "failed", which the sync health counts), a conflict waits for staff, and a request that
// got no reply is tried again next run without counting. Every create and supplier link carries
// an Idempotency-Key that names its request (push_key.h) and its row's id as "client_uuid" in the
// record: sent again after a lost reply, the same body goes under the same key and comes back as
// the record the server already made, adopted rather than made twice; edited meanwhile, it goes
// under a new key, and the server knows it by its client_uuid as the record it already holds.
#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

#include "app/core/documents_dir.h"
#include "app/core/error_text.h"
#include "app/core/event_loop.h"
#include "app/core/log.h"
#include "app/database/catalog_payload.h"
#include "app/database/daos/product_dao.h"
#include "app/services/catalog/catalog_op_failure.h"
#include "app/services/catalog/catalog_pending_ops.h"
#include "app/services/catalog/catalog_renders.h"
#include "app/services/catalog/product_photo_capture.h"
#include "app/services/sync/push_key.h"
#include "app/services/sync/sync_service.h"
#include "app/utils/bounded_json.h"
#include "app/utils/number_text.h"

namespace morvane {

namespace {

using OrderedJson = nlohmann::ordered_json;

constexpr auto kOrphanAge = std::chrono::seconds(86400);

bool isCategoryOp(const PendingCatalogOp& op) {
  return op.entityType == CatalogPendingOps::kCategory;
}

std::string nounOf(const PendingCatalogOp& op) {
  return isCategoryOp(op) ? "the category" : "the product";
}

OrderedJson decodePayload(const PendingCatalogOp& op) {
  OrderedJson payload = parseBoundedOrderedJson(op.payload);
  if (payload.is_discarded() || !payload.is_object()) {
    throw std::runtime_error("catalog op payload is not a JSON object");
  }
  return payload;
}

const std::string& requireEntityId(const PendingCatalogOp& op) {
  if (!op.entityId) throw std::runtime_error("catalog op " + op.id + " has no entity id");
  return *op.entityId;
}

JsonBody wrapped(const char* key, const OrderedJson& payload,
                 std::optional<std::int64_t> baseDataVersion) {
  JsonBody body = JsonBody::object();
  body[key] = payload;
  if (baseDataVersion) body["base_data_version"] = *baseDataVersion;
  return body;
}

JsonBody supplierLinkBody(OrderedJson payload, const std::string& productId,
                          const std::string& linkId) {
  payload["item_id"] = productId;
  payload["client_uuid"] = linkId;
  JsonBody body = JsonBody::object();
  body["supplier_price_list"] = std::move(payload);
  return body;
}

JsonBody attachmentBody(const std::string& signedId) {
  JsonBody body = JsonBody::object();
  body["blob"] = signedId;
  return body;
}

// The id of a server object as the local key: a text as itself, a number in its text form.
std::optional<std::string> serverIdOf(const nlohmann::json& object) {
  if (!object.is_object()) return std::nullopt;
  auto id = object.find("id");
  if (id == object.end() || id->is_null()) return std::nullopt;
  return id->is_string() ? id->get<std::string>() : id->dump();
}

// Whether a server record is the one this create made: it carries the create's client id, as
// its own id or as its "client_uuid".
bool namesCreate(const nlohmann::json& record, const std::string& clientUuid) {
  if (!record.is_object()) return false;
  if (serverIdOf(record) == clientUuid) return true;
  const auto uuid = record.find("client_uuid");
  return uuid != record.end() && uuid->is_string() && uuid->get<std::string>() == clientUuid;
}

// Whether a record that names a create carries, as its own id, the id of another product (or
// category) held here: a server that says "this create" and "that product" at once contradicts
// itself, and adopting the record would rename and reprice that product.
Task<bool> namesAnotherHeldHere(AppDatabase& db, nlohmann::json record, std::string clientUuid,
                                bool isCategory) {
  const std::optional<std::string> id = serverIdOf(record);
  if (!id || *id == clientUuid) co_return false;
  auto looking = db.run([&db, id = *id, isCategory](Connection& c) {
    return isCategory ? c.selectFirstRow(db.categories(), "\"id\" = ?", SqlArgs{id}).has_value()
                      : c.selectFirstRow(db.products(), "\"id\" = ?", SqlArgs{id}).has_value();
  });
  co_return co_await std::move(looking);
}

// Whether the server's copy of an entity already holds every field of a change as it was sent:
// the copy must be of this entity, and each field equal as the conflict card compares them (a
// category by the id of the copy's "category", a price as a number or the text of one, anything
// else as its JSON). Such a copy is the change itself, taken by an earlier request whose answer
// was lost (a PUT carries no key, only its base version, so the server cannot tell that resend
// from a stale edit), or made alike elsewhere: there is nothing for staff to choose between.
bool holdsChange(const nlohmann::json& server, const OrderedJson& payload,
                 const std::string& entityId) {
  if (!server.is_object() || serverIdOf(server) != entityId || payload.empty()) return false;
  for (const auto& [field, mine] : payload.items()) {
    nlohmann::json theirs;
    if (field == "category_id" && server.contains("category")) {
      const nlohmann::json& category = server["category"];
      theirs = category.is_object() ? category.value("id", nlohmann::json()) : nlohmann::json();
    } else {
      theirs = server.value(field, nlohmann::json());
    }
    if (mine.is_null() && theirs.is_null()) continue;
    if (mine.is_number() || theirs.is_number()) {
      const std::optional<double> a = mine.is_null() ? std::nullopt : jsonNumberValue(mine);
      const std::optional<double> b =
          theirs.is_null() ? std::nullopt : jsonNumberValue(OrderedJson(theirs));
      // A NaN is unequal to everything; an infinity is no value the change could have held.
      if (!a || !b || !std::isfinite(*a) || !std::isfinite(*b) || std::abs(*a - *b) > 0.005) {
        return false;
      }
      continue;
    }
    if (nlohmann::json(mine) != theirs) return false;
  }
  return true;
}

// The version an accepted change leaves the entity at: the answer's, but never below the version
// the change was made against nor the one stored here. Versions only rise; an answer that says
// otherwise is logged and the higher one kept.
std::optional<std::int64_t> acceptedVersion(std::optional<std::int64_t> answered,
                                            std::optional<std::int64_t> base, std::int64_t stored,
                                            const std::string& entityId) {
  const std::int64_t floor = std::max(base.value_or(0), stored);
  if (!answered) return std::nullopt;
  if (*answered < floor) {
    logf("SYNC", "catalog {}: the answer's version {} is below {}; kept at {}", entityId, *answered,
         floor, floor);
    return floor;
  }
  return answered;
}

std::int64_t positionOf(const OrderedJson& payload) {
  auto it = payload.find("position");
  if (it == payload.end() || !it->is_number()) return 0;
  return static_cast<std::int64_t>(it->get<double>());
}

// Removes the staged photos that no product names and that have not changed for a day, so a
// photo being taken right now is never swept. Errors on single files are ignored.
void sweepFolder(const std::filesystem::path& folder, const std::set<std::string>& referenced,
                 Clock::TimePoint now) {
  namespace fs = std::filesystem;
  std::error_code error;
  if (!fs::is_directory(folder, error)) return;
  const auto canonical = [](const fs::path& path) {
    std::error_code ignored;
    const fs::path resolved = fs::weakly_canonical(path, ignored);
    return ignored ? path.lexically_normal().string() : resolved.string();
  };
  std::set<std::string> kept;
  for (const std::string& path : referenced) kept.insert(canonical(path));
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::error_code fileError;
    if (!it->is_regular_file(fileError) || fileError) continue;
    if (kept.count(canonical(it->path())) != 0) continue;
    const auto modified = fs::last_write_time(it->path(), fileError);
    if (fileError) continue;
    const auto modifiedAt = std::chrono::file_clock::to_sys(modified);
    if (now - modifiedAt <= kOrphanAge) continue;
    fs::remove(it->path(), fileError);
  }
}

}  // namespace

Task<int> SyncService::pushCatalogOps() {
  const auto thisRun = runCancel();
  CatalogPendingOps outbox(db());
  const std::vector<PendingCatalogOp> ops =
      co_await outbox.pushableOps(DateTime::fromTimePoint(clock().now()));
  int settled = 0;
  for (const PendingCatalogOp& op : ops) {
    if (runEnded(thisRun)) break;
    std::optional<std::string> fault;
    try {
      const bool pushed = co_await pushCatalogOp(outbox, op);
      if (pushed) ++settled;
    } catch (...) {
      fault = errorText(std::current_exception());
    }
    // A fault while handling one op counts against that op; the others still go out.
    if (fault) co_await outbox.recordRejection(op.id, *fault);
  }
  co_return settled;
}

Task<bool> SyncService::pushCatalogOp(CatalogPendingOps& outbox, PendingCatalogOp op) {
  co_await outbox.setStatus(op.id, "syncing");
  const OrderedJson payload = decodePayload(op);
  // The payload as sent: an op that takes a newer change while its request is out is not
  // settled by the reply to the older one.
  const std::string sent = op.payload;
  if (op.entityType == CatalogPendingOps::kSupplierPriceList) {
    co_return co_await pushSupplierLink(outbox, std::move(op));
  }
  const bool isCategory = isCategoryOp(op);
  const std::string noun = nounOf(op);
  const char* key = isCategory ? "category" : "product";
  const std::string collection = isCategory ? "/categories" : "/products";

  if (op.op == "create") {
    JsonBody body = wrapped(key, payload, std::nullopt);
    body[key]["client_uuid"] = op.clientUuid;
    std::string requestKey = pushKey(op.clientUuid, body, op.lastAttemptAt);
    auto posting = api().postResult(collection, std::move(body), std::move(requestKey));
    ApiResponse response = co_await std::move(posting);
    std::optional<std::string> serverId;
    nlohmann::json serverObject;
    // The payload the server's record holds, as far as this terminal knows.
    std::optional<std::string> held = sent;
    if (response.isSuccess() && !settles(response, "the new " + noun, {op.clientUuid})) {
      co_await outbox.requeue(op.id);
      co_return false;
    }
    if (response.isSuccess()) {
      serverId = serverIdOf(response.data);
      serverObject = response.data;
      if (!serverId) {
        co_await outbox.recordRejection(
            op.id, "Server accepted the new " + noun + " but sent nothing back");
        co_return false;
      }
    } else if (response.statusCode == 409 && response.data.is_object() &&
               namesCreate(response.data.value("server", nlohmann::json()), op.clientUuid)) {
      // The server already holds this create (its first reply was lost): take its record
      // rather than park the only copy of the entity as a conflict. A record of anything else
      // (another product holding the same barcode, say) is a conflict for staff: adopting it
      // would rename and reprice that product here and on the server. So is a record naming
      // this create under another product's id.
      auto checking = namesAnotherHeldHere(db(), response.data["server"], op.clientUuid, isCategory);
      const bool contradicts = co_await std::move(checking);
      if (!contradicts) {
        serverId = serverIdOf(response.data["server"]);
        serverObject = response.data["server"];
        // It took nothing of this request: what the op holds goes out again as an update of the
        // record (matching no payload, the empty text makes the adoption keep the op as one).
        held = std::string();
      }
    } else if (response.statusCode == 404) {
      // Nothing on the server to have gone missing: the local row is the only copy, so the
      // refusal is counted and retried instead of deleting it.
      co_await outbox.recordRejection(op.id, "The server refused to save " + noun +
                                                 " (error 404). It will be retried automatically.");
      co_return false;
    }
    if (!serverId) {
      co_return co_await handleCatalogFailure(outbox, std::move(op), std::move(response), noun,
                                              isCategory);
    }
    if (isCategory) {
      co_await outbox.adoptCreatedCategory(op.clientUuid, *serverId,
                                           normalizeCategoryRender(serverObject), held);
    } else {
      auto adopting = outbox.adoptCreatedProduct(op.clientUuid, *serverId,
                                                 normalizeProductRender(serverObject), held);
      const std::optional<std::string> holder = co_await std::move(adopting);
      if (holder) {
        logf("SYNC",
             "The server created product {} as {}, the id of \"{}\" on this terminal; neither "
             "row was changed and the create waits for staff",
             op.clientUuid, *serverId, *holder);
        co_return false;
      }
    }
    co_return true;
  }

  const std::string entityId = requireEntityId(op);
  if (op.op == "reorder") {
    ApiResponse response =
        co_await catalogApi().reorderCategory(entityId, positionOf(payload), op.baseDataVersion);
    if (response.isSuccess() && !settles(response, "the new position of " + noun, {entityId, true})) {
      co_await outbox.requeue(op.id);
      co_return false;
    }
    if (!response.isSuccess()) {
      co_return co_await handleCatalogFailure(outbox, std::move(op), std::move(response), noun,
                                              isCategory);
    }
    co_await outbox.markDone(op.id, sent);
    co_return true;
  }

  // Update, archive, restore, and toggle: a toggle's payload holds the wanted "is_active", sent
  // as an update so that a repeated request cannot flip the product back.
  ApiResponse response = co_await api().putResult(collection + "/" + encodePathSegment(entityId),
                                                  wrapped(key, payload, op.baseDataVersion));
  if (response.statusCode == 409 && response.data.is_object() &&
      holdsChange(response.data.value("server", nlohmann::json()), payload, entityId)) {
    // The server holds this very change: it is taken, with the copy's version, as a 2xx
    // carrying that copy would be.
    logf("SYNC", "catalog {} {}: the server's copy already holds the change; taken as accepted",
         op.op, entityId);
    const nlohmann::json server = response.data["server"];
    response.data = server;
    response.statusCode = 200;
  } else if (response.isSuccess() &&
             !settles(response, "the change of " + noun, {entityId, true})) {
    co_await outbox.requeue(op.id);
    co_return false;
  }
  if (!response.isSuccess()) {
    co_return co_await handleCatalogFailure(outbox, std::move(op), std::move(response), noun,
                                            isCategory);
  }
  std::optional<std::int64_t> serverVersion;
  if (op.op == "toggle" && response.data.is_object()) {
    // Only the availability is taken from the answer, and only when it is a flag; and the
    // server's new version, which the next change of the product is made against.
    const auto active = response.data.find("is_active");
    std::optional<bool> value;
    if (active != response.data.end() && active->is_boolean()) value = active->get<bool>();
    const std::optional<std::int64_t> answered = renderDataVersion(OrderedJson(response.data));
    if (value || answered) {
      auto mirroring =
          db().run([this, entityId, value, answered, base = op.baseDataVersion](Connection& c) {
            const std::optional<Product> local =
                c.selectFirstRow(db().products(), "\"id\" = ?", SqlArgs{entityId});
            const std::optional<std::int64_t> version =
                acceptedVersion(answered, base, local ? local->dataVersion : 0, entityId);
            ProductsCompanion row;
            if (value) row.isActive = *value;
            if (version) row.dataVersion = *version;
            c.update(db().products(), row, "\"id\" = ?", SqlArgs{entityId});
          });
      co_await std::move(mirroring);
      serverVersion = acceptedVersion(answered, op.baseDataVersion, 0, entityId);
    }
  } else if (response.data.is_object()) {
    const OrderedJson render =
        isCategory ? normalizeCategoryRender(response.data) : normalizeProductRender(response.data);
    auto mirroring = db().transaction([this, isCategory, entityId, render, id = op.id, sent,
                                       base = op.baseDataVersion](Connection& c) {
      // A change queued meanwhile stays on the row until its own push answers.
      const auto current = c.selectFirstRow(db().pendingCatalogOps(), "\"id\" = ?", SqlArgs{id});
      if (current && current->payload != sent) return;
      if (isCategory) {
        const std::optional<Category> local =
            c.selectFirstRow(db().categories(), "\"id\" = ?", SqlArgs{entityId});
        if (!local) return;
        CategoriesCompanion row =
            CatalogPayload::categoryCompanionFromPayload(entityId, render, local);
        row.dataVersion =
            acceptedVersion(renderDataVersion(render), base, local->dataVersion, entityId)
                .value_or(local->dataVersion);
        c.upsert(db().categories(), row);
      } else {
        const std::optional<Product> local =
            c.selectFirstRow(db().products(), "\"id\" = ?", SqlArgs{entityId});
        if (!local) return;
        ProductsCompanion row =
            CatalogPayload::productCompanionFromPayload(entityId, render, local);
        row.dataVersion =
            acceptedVersion(renderDataVersion(render), base, local->dataVersion, entityId)
                .value_or(local->dataVersion);
        c.upsert(db().products(), row);
      }
    });
    co_await std::move(mirroring);
    serverVersion = acceptedVersion(renderDataVersion(render), op.baseDataVersion, 0, entityId);
  }
  co_await outbox.markDone(op.id, sent, serverVersion);
  co_return true;
}

Task<bool> SyncService::pushSupplierLink(CatalogPendingOps& outbox, PendingCatalogOp op) {
  // An adoption earlier in this run may have moved the link to its product's server id.
  const std::optional<PendingCatalogOp> current = co_await outbox.getOp(op.id);
  if (!current) co_return false;
  const std::string productId = current->entityId.value_or(current->clientUuid);
  const std::optional<Product> product = co_await db().productDao().getProduct(productId);
  const std::optional<PendingCatalogOp> productOp =
      co_await outbox.unsettledOpFor(CatalogPendingOps::kProduct, productId);
  const bool productUnsent = productOp && productOp->op == "create";
  if (productUnsent) {
    // Waits, without counting an attempt, until the product itself is on the server.
    co_await outbox.requeue(current->id);
    co_return false;
  }
  if (!product) {
    co_await outbox.resolveAsDeleted(CatalogPendingOps::kSupplierPriceList, productId);
    co_return true;
  }
  const OrderedJson payload = decodePayload(*current);
  // Named by the op's own id: a later link of the same product merged into it while it waits is
  // the same record with a new cost, sent under a new key.
  JsonBody body = supplierLinkBody(payload, product->id, current->id);
  std::string requestKey = pushKey(current->id, body, current->lastAttemptAt);
  auto posting = api().postResult("/supplier_price_lists", std::move(body), std::move(requestKey));
  ApiResponse response = co_await std::move(posting);
  if (response.isSuccess() && !settles(response, "the supplier link", {current->id})) {
    co_await outbox.requeue(current->id);
    co_return false;
  }
  if (!response.isSuccess()) {
    co_return co_await handleCatalogFailure(outbox, *current, std::move(response),
                                            "the supplier link", false);
  }
  co_await outbox.markDone(current->id, current->payload);
  co_return true;
}

Task<bool> SyncService::handleCatalogFailure(CatalogPendingOps& outbox, PendingCatalogOp op,
                                             ApiResponse response, std::string noun,
                                             bool isCategory) {
  const std::optional<CatalogOpFailure> failure =
      parseCatalogFailure(response.data, noun, isCategory, response.statusCode);
  if (!failure) {
    // No reply at all: an offline terminal never uses up attempts.
    co_await outbox.requeue(op.id);
    co_return false;
  }
  if (failure->kind() == CatalogFailureKind::notFound &&
      !saysEntityIsGone(response, op.entityType, op.entityId.value_or(op.clientUuid))) {
    if (!response.isApiRefusal()) {
      // A 404 that is not the server's own word (a captive portal's page, a proxy) says nothing
      // of the entity: the request failed, and it goes again as one that got no answer would.
      logf("SYNC", "catalog {} {} not settled by a 404 that is not the server's: {}", op.op,
           op.entityId.value_or(op.clientUuid), response.answerSummary());
      co_await outbox.requeue(op.id);
      co_return false;
    }
    // The server's refusal of the request, about something else than the entity (a route it
    // lacks, a business or device it no longer knows): counted as any refusal, in words that
    // name what waits.
    auto naming = refusedChangeText(op, response);
    const std::string refused = co_await std::move(naming);
    co_await outbox.recordRejection(op.id, refused);
    co_return false;
  }
  switch (failure->kind()) {
    case CatalogFailureKind::conflict:
      co_await outbox.markConflict(op.id, failure->serverObject().value_or(OrderedJson::object()));
      co_return true;
    case CatalogFailureKind::notFound:
      co_await outbox.resolveAsDeleted(op.entityType, op.entityId.value_or(op.clientUuid));
      co_return true;
    case CatalogFailureKind::validation:
    case CatalogFailureKind::unknown:
      break;
  }
  co_await outbox.recordRejection(op.id, failure->message());
  co_return false;
}

Task<std::string> SyncService::refusedChangeText(PendingCatalogOp op, ApiResponse response) {
  std::string what = nounOf(op);
  if (op.entityType == CatalogPendingOps::kProduct) {
    const std::string id = op.entityId.value_or(op.clientUuid);
    auto reading = db().productDao().getProduct(id);
    const std::optional<Product> product = co_await std::move(reading);
    if (product) what = "\"" + product->name + "\"";
  } else if (op.entityType == CatalogPendingOps::kSupplierPriceList) {
    what = "the supplier link";
  }
  const std::string said = response.errorMessage().value_or(response.errorCode().value_or(""));
  co_return "The server refused the change (" + CatalogPendingOps::changedFieldsText(op) + ") of " +
      what + " (error " + std::to_string(response.statusCode.value_or(0)) +
      (said.empty() ? std::string() : ": " + said) + "). It will be retried automatically.";
}

Task<int> SyncService::attachStagedImages() {
  const auto thisRun = runCancel();
  if (!isOnline()) co_return 0;
  auto reading = db().run([this](Connection& c) {
    return c.selectRows(db().products(), "\"local_image_path\" IS NOT NULL", {}, "rowid");
  });
  const std::vector<Product> staged = co_await std::move(reading);
  if (staged.empty()) co_return 0;
  CatalogPendingOps outbox(db());
  int attached = 0;
  for (const Product& product : staged) {
    if (runEnded(thisRun)) break;
    const std::string path = *product.localImagePath;
    auto probing = background([path] {
      std::error_code error;
      return std::filesystem::exists(path, error);
    });
    const bool present = co_await probing;
    if (!present) {
      auto clearing = db().run([this, id = product.id, path](Connection& c) {
        c.update(db().products(), ProductsCompanion{.localImagePath = std::nullopt},
                 "\"id\" = ? AND \"local_image_path\" = ?", SqlArgs{id, path});
      });
      co_await std::move(clearing);
      continue;
    }
    const std::optional<PendingCatalogOp> op =
        co_await outbox.unsettledOpFor(CatalogPendingOps::kProduct, product.id);
    // Not on the server yet: the photo follows the product to its server id at adoption.
    if (op && op->op == "create") continue;

    std::optional<std::string> fault;
    try {
      const std::string signedId = co_await catalogApi().uploadImageBlob(path);
      ApiResponse response =
          co_await api().postResult("/products/" + encodePathSegment(product.id) + "/attachment",
                                    attachmentBody(signedId), signedId);
      if (settles(response, "the photo of product " + product.id, {product.id, true})) {
        const nlohmann::json body = response.data;
        auto storing = db().run([this, id = product.id, path, body](Connection& c) {
          ProductsCompanion changes{.localImagePath = std::nullopt};
          if (body.is_object()) {
            auto url = body.find("image_url");
            changes.imageUrl = url != body.end() && url->is_string()
                                   ? std::optional<std::string>(url->get<std::string>())
                                   : std::nullopt;
            if (auto version = renderDataVersion(OrderedJson(body))) changes.dataVersion = *version;
          }
          // A photo taken again while this one was uploading stays staged.
          c.update(db().products(), changes, "\"id\" = ? AND \"local_image_path\" = ?",
                   SqlArgs{id, path});
        });
        co_await std::move(storing);
        ++attached;
      }
    } catch (...) {
      fault = errorText(std::current_exception());
    }
    if (fault) logf("SYNC", "Photo of product {} stays staged: {}", product.id, *fault);
  }
  co_await sweepOrphanedStagedPhotos();
  co_return attached;
}

Task<void> SyncService::sweepOrphanedStagedPhotos() {
  auto listing = db().run([this](Connection& c) {
    std::vector<std::string> named;
    for (const Product& product :
         c.selectRows(db().products(), "\"local_image_path\" IS NOT NULL")) {
      named.push_back(*product.localImagePath);
    }
    return named;
  });
  const std::vector<std::string> paths = co_await std::move(listing);
  const std::set<std::string> referenced(paths.begin(), paths.end());
  const std::filesystem::path folder = stagedPhotoFolder(*documents_);
  const Clock::TimePoint now = clock().now();
  auto sweeping = background([folder, referenced, now] { sweepFolder(folder, referenced, now); });
  co_await sweeping;
}

}  // namespace morvane

/*
 * Serves the demo server's catalog writes, and the product and category lists a terminal loads
 * first. A write is first checked for a missing record, a resend or an outdated base; then the
 * record in the map changes, takes a version above the rest, goes to the sync backend, and is
 * marked as changed so that a save includes it. A shared revision counter tells the rendered
 * product answers when they are out of date. install must come first, since creating a record uses
 * the server it sets, and the serve and keep methods need the shared ownership it gives.
 */
#include "tools/dev_server/demo_catalog.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "tools/dev_server/demo_sync.h"
#include "tools/dev_server/sync_backend.h"

namespace morvane::dev {

using nlohmann::json;

namespace {

// A create the server already made, sent again under another key (its answer was lost and it
// changed since), is known by its client_uuid: answered with the record kept, as a conflict.
std::optional<DevReply> madeBefore(const std::map<std::string, json>& records, const json& sent,
                                   const char* noun) {
  // A missing client_uuid reads as null and ends the search, so records without one are never
  // taken for each other.
  const json uuid = sent.is_object() ? sent.value("client_uuid", json()) : json();
  if (!uuid.is_string()) return std::nullopt;
  for (const auto& [id, record] : records) {
    if (record.value("client_uuid", json()) == uuid) {
      return DevReply::json(409, json{{"error", std::string("This ") + noun + " already exists"},
                                      {"code", "already_created"},
                                      {"server", record}});
    }
  }
  return std::nullopt;
}

// A missing or non-integer version counts as 0, so such a record never raises nextVersion's
// maximum.
std::int64_t catalogVersionOf(const json& record) {
  const auto it = record.find("data_version");
  return it != record.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

// As a real API refuses a write without the record it names: a body that is not a JSON object,
// or one whose record is not one.
std::optional<DevReply> missingRecord(const json& body, const char* record) {
  // An empty object passes: only a missing record or one of another type is refused.
  if (body.is_object() && body.value(record, json()).is_object()) return std::nullopt;
  return DevReply::error(422, std::string("param is missing or the value is empty: ") + record,
                         "validation_failed");
}

// An update made against an older version than the record's: another till changed it since.
// Refused as the Parts define a conflict, with the record as the server has it now.
std::optional<DevReply> staleUpdate(const json& body, const json& record, const char* noun) {
  // An update that names no base version is accepted as it is. With the record at version 7, a
  // base of 6 is refused with 409 and a base of 7 goes through.
  const json base = body.value("base_data_version", json());
  if (!base.is_number_integer() || base.get<std::int64_t>() >= catalogVersionOf(record)) {
    return std::nullopt;
  }
  return DevReply::json(409, json{{"error", std::string(noun) + " was changed by someone else"},
                                  {"code", "stale_version"},
                                  {"server", record}});
}

// Whether a record belongs to the business: one that names none belongs to every business.
bool catalogRecordOf(const json& record, std::string_view businessId) {
  // An owner that is not a string, such as null, counts as none.
  const auto owner = record.find("business_id");
  return owner == record.end() || !owner->is_string() || owner->get<std::string>() == businessId;
}

// The records in the order they were taken, then the others (put straight into the map) by id.
json catalogListed(const std::map<std::string, json>& records,
                   const std::vector<std::string>& order, std::string_view businessId,
                   json (*shape)(json)) {
  json list = json::array();
  // Keeps a record from being listed twice, as the second loop goes over the whole map again. With
  // the order b, a and the map a, b, c, the list is b, a, c.
  std::set<std::string> listed;
  auto add = [&](const std::string& id, const json& record) {
    if (!listed.insert(id).second || !catalogRecordOf(record, businessId)) return;
    list.push_back(shape(record));
  };
  for (const std::string& id : order) {
    // An id in the order whose record is no longer in the map is passed over.
    if (const auto it = records.find(id); it != records.end()) add(id, it->second);
  }
  for (const auto& [id, record] : records) add(id, record);
  return list;
}

json catalogAsIs(json record) { return record; }

}  // namespace

// The handlers hold a shared pointer to the endpoints, which keeps them alive for as long as the
// handlers are. The server is held as a plain pointer and must outlive the calls that use it.
std::shared_ptr<CatalogEndpoints> CatalogEndpoints::install(DevServer& server,
                                                            std::shared_ptr<SyncBackend> pull) {
  std::shared_ptr<CatalogEndpoints> self(new CatalogEndpoints(std::move(pull)));
  self->server = &server;
  server.api("POST", "/products", [self](DevRequest& r) { return self->create(r); });
  server.api("PUT", "/products/{id}", [self](DevRequest& r) { return self->update(r); });
  server.api("POST", "/supplier_price_lists", [self](DevRequest& r) {
    const json body = r.json();
    if (auto refused = missingRecord(body, "supplier_price_list")) return *refused;
    json link = body["supplier_price_list"];
    // A link already made, sent again under another key with a new cost: the same record.
    const json uuid = link.value("client_uuid", json());
    // A link's id is its place in the list plus one, so resending the second link replaces it and
    // answers 2 again. Links must therefore keep their places. Without a string uuid nothing
    // matches, and the link is added as new.
    for (std::size_t i = 0; i < self->supplierLinks.size(); ++i) {
      if (uuid.is_string() && self->supplierLinks[i].value("client_uuid", json()) == uuid) {
        self->supplierLinks[i] = std::move(link);
        self->saveKept();
        return DevReply::json(201, json{{"id", i + 1}, {"client_uuid", uuid}});
      }
    }
    self->supplierLinks.push_back(std::move(link));
    self->saveKept();
    return DevReply::json(201, json{{"id", self->supplierLinks.size()}, {"client_uuid", uuid}});
  });
  return self;
}

// Adds a product, or replaces the one with that id and leaves its place in the order alone. It
// neither publishes the record nor marks it as changed, so a product added only this way is not
// written by kept(). A product without a string id throws.
void CatalogEndpoints::addProduct(json product) {
  const std::string id = product.at("id").get<std::string>();
  if (!products.count(id)) productOrder_.push_back(id);
  products[id] = std::move(product);
  ++revision_;
}

// Works as addProduct does, for categories. The revision it raises also makes productsAnswer
// render again.
void CatalogEndpoints::addCategory(json category) {
  const std::string id = category.at("id").get<std::string>();
  if (!categories.count(id)) categoryOrder_.push_back(id);
  categories[id] = std::move(category);
  ++revision_;
}

json CatalogEndpoints::listedProducts(std::string_view businessId) const {
  return catalogListed(products, productOrder_, businessId, &listedProduct);
}

// Renders the list once per business and reuses it while both the revision and the number of
// products stand. The count catches products put straight into the map, which leave the revision
// alone: going from 40 to 41 renders again. A record edited in place changes neither, so such an
// edit has to raise the revision.
DevReply CatalogEndpoints::productsAnswer(std::string_view businessId) {
  auto rendered = productAnswers_.find(businessId);
  if (rendered == productAnswers_.end()) {
    // The empty entry only gives the code below a place to store the answer; it is filled before
    // anything is returned.
    rendered = productAnswers_.emplace(std::string(businessId), RenderedList{}).first;
  } else if (rendered->second.revision == revision_ &&
             rendered->second.records == products.size()) {
    return rendered->second.answer;
  }
  json body = json::object();
  body["data"] = listedProducts(businessId);
  rendered->second = RenderedList{revision_, products.size(), DevReply::json(body)};
  return rendered->second.answer;
}

json CatalogEndpoints::listedCategories(std::string_view businessId) const {
  return catalogListed(categories, categoryOrder_, businessId, &catalogAsIs);
}

// One above the highest version in both the sync table and the records, whichever business they
// belong to. With 12 in the table and 9 in the records the next is 13; with no backend and no
// versions it is 1. The result always exceeds the record's own version, which is what lets
// staleUpdate notice the change.
std::int64_t CatalogEndpoints::nextVersion(const std::map<std::string, json>& records,
                                           const char* table) const {
  std::int64_t top = pull_ ? pull_->latestVersion(table) : 0;
  for (const auto& [id, record] : records) top = std::max(top, catalogVersionOf(record));
  return top + 1;
}

DevReply CatalogEndpoints::create(DevRequest& r) {
  const json body = r.json();
  if (auto refused = missingRecord(body, "product")) return *refused;
  const auto key = r.header("idempotency-key");
  // A resend under the same key makes nothing new and answers with the product as it is now,
  // including later changes.
  if (key) {
    if (auto it = createdByKey_.find(*key); it != createdByKey_.end()) {
      // Lost replies are counted over resends too. With the counter at 2, the first request makes
      // the product and gets no answer, its resend gets none either, and the third try receives
      // the 201.
      if (dropCreateReplies > 0) {
        --dropCreateReplies;
        return DevReply::drop();
      }
      return DevReply::json(201, products[it->second]);
    }
  }
  // Reached when the key is new or absent. The new key is not noted, so sending it again ends in
  // the same conflict.
  if (auto known = madeBefore(products, body.value("product", json::object()), "product")) {
    return *known;
  }
  // The counter is shared with createCategory, so products and categories draw from one run of
  // numbers.
  const std::string id = server->uniqueId("srv", nextId++);
  json product = body.value("product", json::object());
  // Set after the copy, so an id or version sent by the client is overwritten by the server's.
  product["id"] = id;
  product["data_version"] = nextVersion(products, "products");
  productOrder_.push_back(id);
  products[id] = product;
  publish(product);
  // Noted before tookProduct asks for a save, because kept() writes the keys along with the
  // records.
  if (key) createdByKey_[*key] = id;
  tookProduct(id);
  // The reply is dropped only once the product is stored and published, so the client is left not
  // knowing that its create succeeded.
  if (dropCreateReplies > 0) {
    --dropCreateReplies;
    return DevReply::drop();
  }
  return DevReply::json(201, product);
}

// Checks run in a fixed order: unknown product, scripted refusal, missing record, outdated base.
// Nothing in the product changes until all have passed.
DevReply CatalogEndpoints::update(DevRequest& r) {
  const std::string id = r.params["id"];
  auto it = products.find(id);
  if (it == products.end()) return DevReply::error(404, "Product not found", "not_found");
  // Comes before the body is read, so even a malformed update uses up one scripted refusal.
  if (auto refusal = refuseUpdates.find(id); refusal != refuseUpdates.end()) {
    // A copy, because the next line may erase the entry it was read from.
    const Refusal served = refusal->second;
    // Counted after the refusal is taken: with 1 the entry goes now and the next update gets
    // through, and a count of 0 still refuses once.
    if (--refusal->second.times <= 0) refuseUpdates.erase(refusal);
    json body = served.body;
    if (served.status == 409) body["server"] = it->second;  // the copy as it is now
    return DevReply::json(served.status, body);
  }
  const json body = r.json();
  if (auto refused = missingRecord(body, "product")) return *refused;
  if (auto stale = staleUpdate(body, it->second, "Product")) return *stale;
  const json& changes = body["product"];
  // Fields are replaced whole: a nested object is not merged, a null is stored as null, and fields
  // not sent stay as they were.
  for (const auto& [field, value] : changes.items()) it->second[field] = value;
  // Must follow the merge, or a data_version among the changes would overwrite the new one.
  it->second["data_version"] = nextVersion(products, "products");
  publish(it->second);
  tookProduct(id);
  return DevReply::json(it->second);
}

// Gives a product the address of an uploaded photo. No base version is asked for, so a photo is
// never refused as outdated, but it raises the version: an edit based on the earlier one then gets
// 409.
DevReply CatalogEndpoints::attach(const DevServer& server, DevRequest& r) {
  auto it = products.find(r.params["id"]);
  if (it == products.end()) return DevReply::error(404, "Product not found", "not_found");
  const json body = r.json();
  const json signedId = body.is_object() ? body.value("blob", json()) : json();
  const DevServer::Blob* blob = nullptr;
  // The client names the blob by its signed id, not by the key it is stored under, so the blobs
  // are searched.
  for (const auto& [key, stored] : server.blobs()) {
    if (signedId.is_string() && stored.signedId == signedId.get<std::string>()) blob = &stored;
  }
  // A blob that is known but holds no data is refused just like an unknown one.
  if (blob == nullptr || !blob->data) {
    return DevReply::error(422, "The photo was not uploaded", "invalid_blob");
  }
  it->second["image_url"] = server.blobUrl(*blob);
  it->second["data_version"] = nextVersion(products, "products");
  publish(it->second);
  tookProduct(it->first);
  return DevReply::json(it->second);
}

// Looks at the key before the body, unlike create, so a resend under a known key is answered
// whatever it contains. Scripted lost replies do not apply here.
DevReply CatalogEndpoints::createCategory(DevRequest& r) {
  const auto key = r.header("idempotency-key");
  if (key) {
    if (auto it = categoryByKey_.find(*key); it != categoryByKey_.end()) {
      return DevReply::json(201, categories[it->second]);
    }
  }
  const json body = r.json();
  if (auto refused = missingRecord(body, "category")) return *refused;
  if (auto known = madeBefore(categories, body["category"], "category")) return *known;
  const std::string id = server->uniqueId("srv-cat", nextId++);
  json category = body["category"];
  category["id"] = id;
  category["data_version"] = nextVersion(categories, "categories");
  categoryOrder_.push_back(id);
  categories[id] = category;
  if (pull_) pull_->putRecord("categories", category);
  if (key) categoryByKey_[*key] = id;
  tookCategory(id);
  return DevReply::json(201, category);
}

// Serves both the edit and the reorder route. The edit needs a category object in the body; the
// reorder takes position from the top level. Both are refused when their base version is outdated.
DevReply CatalogEndpoints::updateCategory(DevRequest& r, bool reorder) {
  auto it = categories.find(r.params["id"]);
  if (it == categories.end()) return DevReply::error(404, "Category not found", "not_found");
  const json body = r.json();
  if (!body.is_object() || (!reorder && !body.value("category", json()).is_object())) {
    // Dereferencing is sound because either way into this branch, a body that is not an object or
    // an edit without a category object, is one that missingRecord refuses.
    return *missingRecord(body, "category");
  }
  if (auto stale = staleUpdate(body, it->second, "Category")) return *stale;
  if (reorder) {
    const json position = body.value("position", json());
    // A missing or non-integer position becomes 0. Other categories keep their positions, even if
    // two are then equal.
    it->second["position"] = position.is_number_integer() ? position : json(0);
  } else {
    for (const auto& [field, value] : body["category"].items()) it->second[field] = value;
  }
  it->second["data_version"] = nextVersion(categories, "categories");
  if (pull_) pull_->putRecord("categories", it->second);
  tookCategory(it->first);
  return DevReply::json(it->second);
}

void CatalogEndpoints::serveAttachments(DevServer& server) {
  // The handler refers to the server itself, whose blobs attach reads, so the server must outlive
  // it.
  server.api(
      "POST", "/products/{id}/attachment",
      [self = shared_from_this(), &server](DevRequest& r) { return self->attach(server, r); });
}

void CatalogEndpoints::serveCategories(DevServer& server) {
  auto self = shared_from_this();
  server.api("POST", "/categories", [self](DevRequest& r) { return self->createCategory(r); });
  server.api("PUT", "/categories/{id}",
             [self](DevRequest& r) { return self->updateCategory(r, false); });
  server.api("PUT", "/categories/{id}/reorder",
             [self](DevRequest& r) { return self->updateCategory(r, true); });
}

void CatalogEndpoints::serveLookup(DevServer& server) {
  server.api("GET", "/products/lookup", [self = shared_from_this()](DevRequest& r) {
    const std::string barcode = r.query["barcode"];
    // Without this check an empty query would match a product whose barcode is an empty string.
    if (!barcode.empty()) {
      for (const auto& [id, product] : self->products) {
        // Compared as a JSON string, so a barcode stored as a number does not match. If several
        // products share one, the first by id is answered.
        if (product.value("barcode", json()) == barcode) {
          return DevReply::json(json{{"product", product}});
        }
      }
    }
    return DevReply::error(404, "Product not found", "not_found");
  });
}

// Changes a product on the server's side with no version check, so a client still holding the
// earlier version gets a conflict on its next update. An unknown id makes a new product, which is
// listed after the ordered ones because productOrder_ is not touched.
void CatalogEndpoints::changeProduct(const std::string& id, const json& changes) {
  const std::int64_t version = nextVersion(products, "products");
  json& product = products[id];
  product["id"] = id;
  for (const auto& [field, value] : changes.items()) product[field] = value;
  product["data_version"] = version;
  publish(product);
  tookProduct(id);
}

// Replaces any refusal already set for this product. The status 409 makes update add the current
// record to the body.
void CatalogEndpoints::conflictOnNextUpdate(const std::string& id) {
  refuseUpdates[id] = {409, json{{"error", "Product was changed by someone else"}}, 1};
}

// Sent as 422, so the answer carries the message alone, without the server's record.
void CatalogEndpoints::rejectNextUpdate(const std::string& id, const std::string& message) {
  refuseUpdates[id] = {422, json{{"error", message}}, 1};
}

// With times at 3, three updates get 400 and the fourth is handled normally.
void CatalogEndpoints::failUpdates(const std::string& id, int times) {
  refuseUpdates[id] = {400, json{{"error", "Bad request"}}, times};
}

// Without a sync backend the change stays in the map alone.
void CatalogEndpoints::publish(const json& product) {
  if (pull_) pull_->putRecord("products", product);
}

// ---- kept across restarts ----

void CatalogEndpoints::keepAcrossRestarts(DevServer& server) {
  // Until this is set, saveKept does nothing and changes last only as long as the process.
  keeper_ = &server;
  auto self = shared_from_this();
  server.keepState(
      "catalog", [self] { return self->kept(); },
      [self](const json& kept) { self->restore(kept); });
}

// Call it after the record is changed: it outdates the rendered answers and asks for a save. Only
// the id is noted, and kept() reads the record as it then stands, so ten edits of one product are
// saved as one record.
void CatalogEndpoints::tookProduct(const std::string& id) {
  ++revision_;
  changedProducts_.insert(id);
  saveKept();
}

void CatalogEndpoints::tookCategory(const std::string& id) {
  ++revision_;
  changedCategories_.insert(id);
  saveKept();
}

void CatalogEndpoints::saveKept() const {
  if (keeper_ != nullptr) keeper_->saveState();
}

// Only what changed: the catalog the server starts with is made again at every start, and a
// generated one can hold many thousands of products.
json CatalogEndpoints::kept() const {
  json keptProducts = json::array();
  for (const std::string& id : changedProducts_) {
    if (const auto it = products.find(id); it != products.end()) keptProducts.push_back(it->second);
  }
  json keptCategories = json::array();
  for (const std::string& id : changedCategories_) {
    if (const auto it = categories.find(id); it != categories.end()) {
      keptCategories.push_back(it->second);
    }
  }
  // Supplier links are written in full and in order, since a link's place gives its id. The keys
  // go along so that a resend after a restart still finds its record.
  return {{"products", std::move(keptProducts)},
          {"categories", std::move(keptCategories)},
          {"supplier_links", supplierLinks},
          {"products_by_key", createdByKey_},
          {"categories_by_key", categoryByKey_}};
}

// Lays the kept changes over the starting catalog, which must already be in place: added later, a
// starting product would replace the kept one with the same id. Records keep their saved versions.
void CatalogEndpoints::restore(const json& kept) {
  if (!kept.is_object()) return;
  // A missing or mistyped list reads as empty, so the other parts are still restored.
  auto records = [&kept](const char* key) {
    const json list = kept.value(key, json::array());
    return list.is_array() ? list : json::array();
  };
  for (const json& product : records("products")) {
    // Skipped here because addProduct would throw on a record without a string id.
    if (!product.is_object() || !product.value("id", json()).is_string()) continue;
    addProduct(product);
    // Marked as changed again, or the next save would leave the record out.
    changedProducts_.insert(product["id"].get<std::string>());
    publish(product);
  }
  for (const json& category : records("categories")) {
    if (!category.is_object() || !category.value("id", json()).is_string()) continue;
    addCategory(category);
    changedCategories_.insert(category["id"].get<std::string>());
    if (pull_) pull_->putRecord("categories", category);
  }
  // Appended, so the links get their old ids back only if the list was empty before.
  for (const json& link : records("supplier_links")) supplierLinks.push_back(link);
  auto keys = [&kept](const char* key, std::map<std::string, std::string>& into) {
    const json map = kept.value(key, json::object());
    if (!map.is_object()) return;
    for (const auto& [sent, id] : map.items()) {
      if (id.is_string()) into[sent] = id.get<std::string>();
    }
  };
  keys("products_by_key", createdByKey_);
  keys("categories_by_key", categoryByKey_);
}

}  // namespace morvane::dev

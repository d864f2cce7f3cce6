#include "tests/services/catalog/catalog_fixture.h"

#include <utility>

#include "app/database/daos/product_dao.h"
#include "database/tables/products.h"

namespace morvane::testing {

using dev::DevReply;
using dev::DevRequest;
using nlohmann::json;

FakeCatalogServer::FakeCatalogServer(dev::DevServer& server) {
  server.api("POST", "/products", [this](DevRequest& r) {
    const json body = r.json();
    const auto key = r.header("idempotency-key");
    if (key) {
      if (auto it = createdByKey_.find(*key); it != createdByKey_.end()) {
        if (dropCreateReplies > 0) {
          --dropCreateReplies;
          return DevReply::drop();
        }
        return DevReply::json(201, products[it->second]);
      }
    }
    const std::string id = "srv-" + std::to_string(nextId_++);
    json product = body.value("product", json::object());
    product["id"] = id;
    product["data_version"] = 1;
    products[id] = product;
    if (key) createdByKey_[*key] = id;
    if (dropCreateReplies > 0) {
      --dropCreateReplies;
      return DevReply::drop();
    }
    return DevReply::json(201, product);
  });
  server.api("PUT", "/products/{id}", [this](DevRequest& r) {
    auto it = products.find(r.params["id"]);
    if (it == products.end()) return DevReply::error(404, "Not found", "not_found");
    const json changes = r.json().value("product", json::object());
    for (const auto& [field, value] : changes.items()) {
      it->second[field] = value;
    }
    it->second["data_version"] = it->second.value("data_version", 0) + 1;
    return DevReply::json(it->second);
  });
  server.api("POST", "/supplier_price_lists", [this](DevRequest& r) {
    supplierLinks.push_back(r.json().value("supplier_price_list", json::object()));
    return DevReply::json(201, json{{"id", supplierLinks.size()}});
  });
}

CatalogFixture::CatalogFixture() {
  previousSink_ = setLogSink([this](const std::string& line) { logged.push_back(line); });
  db = std::make_shared<AppDatabase>(std::make_shared<FixedDocumentsDir>(dir.path()), *clock);
  server.start();
  catalog = std::make_unique<FakeCatalogServer>(server);
  store = std::make_shared<FakeSecureStore>(std::map<std::string, std::string>{
      {"jwt", "tok"}, {"token_origin", ApiClient::originOf(server.apiUrl())}});
  clientOptions.baseUrl = server.apiUrl();
  clientOptions.store = store;
  clientOptions.clock = clock.get();
  sync = std::make_shared<SyncService>(
      ApiClient(clientOptions), db, "dev-1", [this] { return online; }, clock);
  sync->setDocumentsDir(std::make_shared<FixedDocumentsDir>(dir.path()));
  outbox = std::make_unique<CatalogPendingOps>(*db);
}

CatalogFixture::~CatalogFixture() { setLogSink(previousSink_); }

Product CatalogFixture::product(std::string id, std::string name, double price) {
  Product row;
  row.id = std::move(id);
  row.businessId = "biz-1";
  row.name = std::move(name);
  row.price = price;
  row.isActive = true;
  row.vertical = "fnb";
  row.customData = "{}";
  return row;
}

void CatalogFixture::insertProduct(const Product& row) {
  run(db->run([this, row](Connection& c) { c.insert(db->products(), row.toCompanion()); }));
}

std::optional<Product> CatalogFixture::productRow(const std::string& id) {
  return run(db->productDao().getProduct(id));
}

std::vector<PendingCatalogOp> CatalogFixture::ops() { return run(outbox->unsettledOps()); }

}  // namespace morvane::testing

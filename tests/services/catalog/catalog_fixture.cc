/*
 * Builds a terminal against a running fake server and gives tests direct access to its rows. The
 * constructor goes from log sink and database to server, endpoints, secure store and client
 * options, and ends with the sync service and the outbox. The row helpers bypass the outbox, so
 * inserting a product queues no change.
 */
#include "tests/services/catalog/catalog_fixture.h"

#include <utility>

#include "app/database/daos/product_dao.h"
#include "database/tables/products.h"

namespace morvane::testing {

CatalogFixture::CatalogFixture() {
  // The sink writes into this object, so the destructor has to put the previous one back before
  // the fixture is gone.
  previousSink_ = setLogSink([this](const std::string& line) { logged.push_back(line); });
  db = std::make_shared<AppDatabase>(std::make_shared<FixedDocumentsDir>(dir.path()), *clock);
  // The store entry and the client options below take the address of the started server.
  server.start();
  backend = dev::SyncBackend::install(server);
  catalog = dev::CatalogEndpoints::install(server, backend);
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

// A terminal with its own database, clock and documents folder, synced against the fake server's
// catalog endpoints, whose products the pull serves too.
#ifndef MORVANE_TESTS_SERVICES_CATALOG_CATALOG_FIXTURE_H_
#define MORVANE_TESTS_SERVICES_CATALOG_CATALOG_FIXTURE_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/core/documents_dir.h"
#include "app/core/log.h"
#include "app/database/app_database.h"
#include "app/services/catalog/catalog_pending_ops.h"
#include "app/services/sync/sync_service.h"
#include "database/tables/pending_catalog_ops.h"
#include "database/tables/products.h"
#include "tests/support/api_test_support.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_secure_store.h"
#include "tests/support/started_task.h"
#include "tests/support/temp_dir.h"
#include "tools/dev_server/demo_catalog.h"
#include "tools/dev_server/dev_server.h"
#include "tools/dev_server/sync_backend.h"

namespace morvane::testing {

// The API root of the fake server, for building request paths.
inline const std::string kApi(dev::DevServer::kApi);

class CatalogFixture : public ::testing::Test {
 protected:
  CatalogFixture();
  ~CatalogFixture() override;

  // A product row as the catalog screens write it.
  static Product product(std::string id, std::string name = "Tea", double price = 2.5);
  void insertProduct(const Product& row);
  std::optional<Product> productRow(const std::string& id);
  std::vector<PendingCatalogOp> ops();
  std::vector<dev::DevRequest> received(const std::string& method, const std::string& path) {
    return server.received(method, std::string(dev::DevServer::kApi) + path);
  }

  // Runs the task to its end, jumping the fake clock over the client's retry pauses.
  template <typename T>
  T run(Task<T> task) {
    StartedTask<T> started(std::move(task));
    EXPECT_TRUE(driveWithClock(started, *clock));
    return started.get();
  }
  int push() { return run(sync->pushCatalogOps()); }
  // A product the server already has, at version 3, with one queued edit.
  void syncedProductWithEdit() {
    Product row = product("p1");
    row.dataVersion = 3;
    insertProduct(row);
    catalog->products["p1"] = {{"id", "p1"}, {"name", "Tea"}, {"price", 2.5}, {"data_version", 3}};
    run(outbox->enqueueProductUpdate("p1", {{"name", "Green tea"}}, 3));
  }
  // No product, no queued change, nothing scripted or received.
  void clearAll() {
    run(db->run([this](Connection& c) {
      c.deleteWhere(db->pendingCatalogOps());
      c.deleteWhere(db->products());
    }));
    server.clearScripts();
    server.clearReceived();
  }
  // Moves past the longest retry pause so every pending op is due again.
  void waitOutBackOff() { clock->advance(std::chrono::seconds(1801)); }

  TempDir dir;
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::shared_ptr<AppDatabase> db;
  dev::DevServer server{dev::DevServer::Options{.requireAuth = false}};
  std::shared_ptr<dev::SyncBackend> backend;  // the pull
  std::shared_ptr<dev::CatalogEndpoints> catalog;
  std::shared_ptr<FakeSecureStore> store;
  ApiClientOptions clientOptions;  // what the sync service's client was built with
  std::shared_ptr<SyncService> sync;
  std::unique_ptr<CatalogPendingOps> outbox;
  bool online = true;
  std::vector<std::string> logged;

 private:
  LogSink previousSink_;
};

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_SERVICES_CATALOG_CATALOG_FIXTURE_H_

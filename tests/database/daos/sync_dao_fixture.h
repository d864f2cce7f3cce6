// The store tests of SyncDao: rows stored as the pull stores them and catalog changes waiting in
// the outbox, over the store tests' database.
#ifndef MORVANE_TESTS_DATABASE_DAOS_SYNC_DAO_FIXTURE_H_
#define MORVANE_TESTS_DATABASE_DAOS_SYNC_DAO_FIXTURE_H_

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/database/daos/sync_dao.h"
#include "database/tables/pending_catalog_ops.h"
#include "tests/database/catalog_dao_fixture.h"

namespace morvane::testing {

// Seeds and reads the database for the SyncDao tests. Rows go in through upsertMasterRecord, so
// the version and outbox guards judge a seeded row just as they judge a pulled one, while outbox
// entries are inserted directly on the database worker. A test usually stores a row, queues an
// operation, pulls again and reads a column back as text.
class SyncDaoFixture : public CatalogDaoTest {
 protected:
  void upsert(const std::string& table, nlohmann::ordered_json row) {
    await(dao.upsertMasterRecord(table, std::move(row)));
  }
  // A product row as the pull stores it.
  void storeProduct(const std::string& id, const std::string& name, double price = 1.0,
                    std::int64_t dataVersion = 1) {
    // Storing the same id again counts as another pull: at the default version 1 over a stored 1
    // it is skipped, so a test that wants the change passes a higher version.
    upsert("products", {{"id", id},
                        {"business_id", "b1"},
                        {"name", name},
                        {"price", price},
                        {"data_version", dataVersion}});
  }
  void queueCatalogOp(const std::string& id, const std::string& entityType,
                      std::optional<std::string> entityId, const std::string& clientUuid,
                      const std::string& op, const std::string& payload,
                      const std::string& status = "pending", int createdAtOffset = 0) {
    // The offset is in seconds, so 3 gives a creation time 3,000,000 microseconds past the test
    // clock. Overlay tests use it to decide which edit comes later.
    const DateTime created = DateTime::fromTimePoint(clock.now())
                                 .plusMicroseconds(std::int64_t{createdAtOffset} * 1'000'000);
    onWorker(db, [&](Connection& c) {
      c.insert(db.pendingCatalogOps(),
               PendingCatalogOpsCompanion::insert(id, entityType, clientUuid, op, payload, created,
                                                  {.entityId = entityId, .status = status}));
    });
  }
  std::string productColumn(const std::string& id, const std::string& column) {
    // The id is spliced in unescaped, so it must hold no single quote. A row that does not exist
    // reads as an empty string.
    return scalar("SELECT \"" + column + "\" FROM products WHERE id = '" + id + "'");
  }

  SyncDao& dao = db.syncDao();
};

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_DATABASE_DAOS_SYNC_DAO_FIXTURE_H_

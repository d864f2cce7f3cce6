// SyncDao's products and categories from the server: the catalog outbox and the rows' versions
// stand between a pulled or listed record and the stored row; a whole-table replacement lays the
// unsettled catalog edits over the fresh rows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/database/daos/sync_dao.h"
#include "database/tables/pending_catalog_ops.h"
#include "database/tables/products.h"
#include "tests/database/catalog_dao_fixture.h"
#include "tests/database/daos/sync_dao_fixture.h"

namespace morvane {
namespace {

using testing::onWorker;

using Json = nlohmann::ordered_json;
using ::testing::HasSubstr;

// The smallest product or category record, under the id given.
Json minimalCatalogRecord(const std::string& table, const std::string& id) {
  Json row = {{"id", id}, {"business_id", "b1"}, {"name", "N"}};
  if (table == "products") row["price"] = 0;
  return row;
}

using SyncDaoCatalogTest = testing::SyncDaoFixture;

// Versions only rise. A price staff set and the server took (stored at its new version) is never
// taken back by a record the server sent before it, or sent again; a record newer than the row is
// taken unless the row waits with a change of its own, which nothing from the server overwrites.
TEST_F(SyncDaoCatalogTest, APulledRecordIsTakenOnlyWhenNewerAndNeverOverAWaitingChange) {
  struct Case {
    const char* name;
    std::int64_t stored;   // the row's version
    std::int64_t offered;  // the record's
    bool waitingChange;
    bool taken;
  };
  const Case cases[] = {
      {"older", 2, 1, false, false},
      {"the same version again", 2, 2, false, false},
      {"newer", 2, 3, false, true},
      {"neither side versioned", 0, 0, false, true},
      {"versioned over unversioned", 0, 4, false, true},
      {"unversioned over versioned", 4, 0, false, false},
      {"newer, over a change waiting to be sent", 2, 9, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    exec("DELETE FROM products");
    exec("DELETE FROM pending_catalog_ops");
    storeProduct("p1", "Green Tea", 2300, c.stored);
    if (c.waitingChange) {
      exec("UPDATE products SET price = 2400 WHERE id = 'p1'");
      queueCatalogOp("o1", "product", "p1", "p1", "update", R"({"price":2400})");
    }
    const double kept = c.waitingChange ? 2400 : 2300;
    clearLog();
    upsert("products", {{"id", "p1"},
                        {"business_id", "b1"},
                        {"name", "Green Tea"},
                        {"price", 2000},
                        {"data_version", c.offered}});
    EXPECT_EQ(productColumn("p1", "price"), std::to_string(c.taken ? 2000.0 : kept));
    EXPECT_EQ(productColumn("p1", "data_version"), std::to_string(c.taken ? c.offered : c.stored));
    if (!c.taken && !c.waitingChange) {
      EXPECT_THAT(logged(), ::testing::ElementsAre(
                                "[SYNC] products row p1 at version " + std::to_string(c.offered) +
                                " is not newer than the stored row; pull skipped"));
    }
  }
  // Categories follow the same rule.
  upsert("categories", {{"id", "c1"}, {"business_id", "b1"}, {"name", "Tea"}, {"data_version", 5}});
  upsert("categories", {{"id", "c1"}, {"business_id", "b1"}, {"name", "Old"}, {"data_version", 4}});
  EXPECT_EQ(scalar("SELECT name || ' ' || data_version FROM categories WHERE id = 'c1'"), "Tea 5");
}

// A whole table replaced from a list older than some rows (a lagging copy of the server) keeps
// those rows as they are; the rest is the list's, and what it leaves out goes.
TEST_F(SyncDaoCatalogTest, AReplacementNeverTakesARowBackInTime) {
  storeProduct("p-edited", "Green Tea", 2300, 2);
  storeProduct("p-old", "Coffee", 1000, 1);
  storeProduct("p-dropped", "Cake", 500, 1);
  exec("UPDATE products SET local_image_path = '/photos/green.jpg' WHERE id = 'p-edited'");
  auto listed = [](const char* id, const char* name, double price, int version) {
    return Json{{"id", id},
                {"business_id", "b1"},
                {"name", name},
                {"price", price},
                {"data_version", version}};
  };
  clearLog();
  await(dao.replaceMasterTable(
      "products", {listed("p-edited", "Green Tea", 2000, 1), listed("p-old", "Coffee", 1100, 3)},
      3));
  auto stored = [this](const char* id) {
    return scalar(std::string("SELECT price || ' v' || data_version || ' ' || "
                              "IFNULL(local_image_path, '-') FROM products WHERE id = '") +
                  id + "'");
  };
  EXPECT_EQ(stored("p-edited"), "2300.0 v2 /photos/green.jpg");
  EXPECT_EQ(stored("p-old"), "1100.0 v3 -");
  EXPECT_EQ(count("products", "id = 'p-dropped'"), 0);
  EXPECT_THAT(logged(), ::testing::ElementsAre(
                            "[SYNC] full resync of products kept 1 row(s) newer than the server's "
                            "list"));
}

TEST_F(SyncDaoCatalogTest, ACatalogRowHeldByAnUnsettledOperationIsNotOverwritten) {
  struct Case {
    std::string table, entityType, status;
    bool byClientUuid;  // a create the server has not answered: no entity id yet
  };
  const std::vector<Case> cases = {
      {"products", "product", "pending", false},     {"products", "product", "syncing", false},
      {"products", "product", "failed", false},      {"products", "product", "conflict", false},
      {"products", "product", "pending", true},      {"categories", "category", "pending", false},
      {"categories", "category", "conflict", false}, {"categories", "category", "failed", true},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string id = c.table + std::to_string(++n);
    SCOPED_TRACE(id + " " + c.status);
    Json local = minimalCatalogRecord(c.table, id);
    local["name"] = "Local";
    upsert(c.table, local);
    queueCatalogOp("op" + id, c.entityType,
                   c.byClientUuid ? std::nullopt : std::optional<std::string>(id), id, "update",
                   "{}", c.status);
    EXPECT_TRUE(await(dao.hasBlockingCatalogOp(c.entityType, id)));
    clearLog();

    Json pulled = minimalCatalogRecord(c.table, id);
    pulled["name"] = "Server";
    upsert(c.table, pulled);
    EXPECT_EQ(scalar("SELECT name FROM " + c.table + " WHERE id = '" + id + "'"), "Local");
    EXPECT_THAT(logged(), ::testing::ElementsAre("[SYNC] " + c.table + " row " + id +
                                                 " held open by a pending catalog op; pull "
                                                 "skipped"));

    // Once the push has settled the operation (it leaves the outbox) the next pull writes.
    exec("DELETE FROM pending_catalog_ops WHERE id = 'op" + id + "'");
    upsert(c.table, pulled);
    EXPECT_EQ(scalar("SELECT name FROM " + c.table + " WHERE id = '" + id + "'"), "Server");
  }
}

TEST_F(SyncDaoCatalogTest, OperationsOnOtherEntitiesDoNotHoldARow) {
  storeProduct("p1", "Local");
  // The server already named the entity: its client id no longer stands for it.
  queueCatalogOp("o1", "product", "p-server", "p1", "update", "{}");
  // Another kind of entity with the same id.
  queueCatalogOp("o2", "supplier_price_list", "p1", "p1", "update", "{}");
  queueCatalogOp("o3", "category", "p1", "p1", "update", "{}");
  EXPECT_FALSE(await(dao.hasBlockingCatalogOp("product", "p1")));
  storeProduct("p1", "Server", 1.0, 2);
  EXPECT_EQ(productColumn("p1", "name"), "Server");
}

TEST_F(SyncDaoCatalogTest, AProductsCustomDataTakesItsModifierGroupsAndTrackingFlag) {
  struct Case {
    Json customData;
    Json extra;
    std::string stored;
  };
  const std::vector<Case> cases = {
      {"not json",
       {{"modifier_groups", {{{"id", "g1"}}, "g2"}}},
       R"({"modifier_group_ids":["g1","g2"]})"},
      {Json::object({{"colour", "red"}}),
       {{"is_trackable", false}},
       R"({"colour":"red","is_trackable":false})"},
      {"[1,2]", {{"modifier_groups", "g1"}}, "{}"},
      {Json(), {{"modifier_groups", {{{"id", 7}}, 8}}}, R"({"modifier_group_ids":["7","8"]})"},
      {R"({"modifier_group_ids":["old"]})",
       {{"modifier_groups", Json()}},
       R"({"modifier_group_ids":["old"]})"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string id = "p" + std::to_string(++n);
    Json row = minimalCatalogRecord("products", id);
    if (!c.customData.is_null()) row["custom_data"] = c.customData;
    for (const auto& [key, value] : c.extra.items()) row[key] = value;
    upsert("products", row);
    EXPECT_EQ(productColumn(id, "custom_data"), c.stored) << row.dump();
  }
}

TEST_F(SyncDaoCatalogTest, AProductPulledAgainKeepsItsLocalPhotoPath) {
  storeProduct("p1", "Tea");
  exec("UPDATE products SET local_image_path = '/photos/p1.jpg'");
  storeProduct("p1", "Green tea", 2.5, 2);
  EXPECT_EQ(productColumn("p1", "local_image_path"), "/photos/p1.jpg");
  EXPECT_EQ(productColumn("p1", "name"), "Green tea");
  EXPECT_EQ(productColumn("p1", "data_version"), "2");
}

// Every sale is priced from the pulled row: a price no till charges, or none at all, leaves the
// product out with a log line (a product stored before keeps its row), in a delta and in a whole
// table replaced; the records around it are stored.
TEST_F(SyncDaoCatalogTest, AProductWhosePriceIsMissingOrOutOfBoundsIsSkippedWithALogLine) {
  // Nothing stands for a record without a "price".
  const std::vector<std::optional<Json>> outside = {-1,
                                                    -1e308,
                                                    1e308,
                                                    1e15,
                                                    1e9,
                                                    "-5",
                                                    8850000000065 /* a scanned code */,
                                                    Json(nullptr),
                                                    std::nullopt};
  for (const bool replaced : {false, true}) {
    for (const std::optional<Json>& price : outside) {
      SCOPED_TRACE((price ? price->dump() : "absent") + (replaced ? ", replaced" : ", delta"));
      await(dao.replaceMasterTable("products", {}, 1));
      storeProduct("p-kept", "Kept", 2.0);
      Json bad = {{"id", "p-kept"}, {"business_id", "b1"}, {"name", "Kept"}, {"data_version", 2}};
      if (price) bad["price"] = *price;
      const std::vector<Json> page = {
          {{"id", "p-free"}, {"business_id", "b1"}, {"name", "Water"}, {"price", 0}},
          bad,
          {{"id", "p-text"}, {"business_id", "b1"}, {"name", "Tea"}, {"price", "2500.5"}}};
      clearLog();
      if (replaced) {
        await(dao.replaceMasterTable("products", page, 2));
      } else {
        for (const Json& row : page) upsert("products", row);
      }
      EXPECT_EQ(productColumn("p-free", "price"), std::to_string(0.0));
      EXPECT_EQ(productColumn("p-text", "price"), std::to_string(2500.5));
      EXPECT_EQ(count("products", "id = 'p-kept'"), replaced ? 0 : 1);
      EXPECT_EQ(productColumn("p-kept", "price"), replaced ? "" : std::to_string(2.0));
      ASSERT_EQ(logged().size(), 1u);
      EXPECT_THAT(logged()[0], HasSubstr("products row p-kept skipped"));
    }
  }
}

TEST_F(SyncDaoCatalogTest, ATombstoneDeletesACatalogRowButLeavesItsOperation) {
  storeProduct("p1", "Tea");
  queueCatalogOp("o1", "product", "p1", "p1", "update", R"({"price": 3})");
  await(dao.applyDeletions("products", {"p1"}));
  EXPECT_EQ(count("products"), 0);
  EXPECT_EQ(count("pending_catalog_ops"), 1);
}

TEST_F(SyncDaoCatalogTest, AReplacementKeepsPhotoPathsOfTheProductsTheServerStillSends) {
  storeProduct("p1", "Tea");
  storeProduct("p2", "Coffee");
  exec("UPDATE products SET local_image_path = '/photos/' || id || '.jpg'");
  await(dao.replaceMasterTable("products", {minimalCatalogRecord("products", "p1")}, 3));
  EXPECT_EQ(productColumn("p1", "local_image_path"), "/photos/p1.jpg");
  EXPECT_EQ(count("products", "id = 'p2'"), 0);
}

TEST_F(SyncDaoCatalogTest, AReplacementLaysTheUnsettledCatalogEditsOverTheFreshRows) {
  // A product created here and not yet pushed, and a price edit of a server product.
  queueCatalogOp("o1", "product", std::nullopt, "local-1", "create",
                 R"({"business_id":"b1","name":"Scone","price":"2.5","custom_data":{"k":1}})");
  queueCatalogOp("o2", "product", "p1", "p1", "update", R"({"price":9.5})", "failed", 1);
  // Two renames of one product: the later one wins.
  queueCatalogOp("o4", "product", "p2", "p2", "update", R"({"name":"Later"})", "conflict", 3);
  queueCatalogOp("o3", "product", "p2", "p2", "update", R"({"name":"Earlier"})", "syncing", 2);
  // Payloads that cannot be read are passed over; an edit of a product the server dropped too.
  queueCatalogOp("o5", "product", "p1", "p1", "update", R"([{"price":1}])", "pending", 4);
  queueCatalogOp("o6", "product", "p1", "p1", "update", "price=1", "pending", 5);
  queueCatalogOp("o7", "product", "gone", "gone", "archive", R"({"is_active":false})");
  queueCatalogOp("o8", "category", "p1", "p1", "update", R"({"name":"Not a product"})");

  Json p1 = minimalCatalogRecord("products", "p1");
  p1["name"] = "Server tea";
  p1["price"] = 3;
  p1["data_version"] = 12;
  await(dao.replaceMasterTable("products", {p1, minimalCatalogRecord("products", "p2")}, 12));

  EXPECT_EQ(scalar("SELECT name || ' ' || price || ' ' || data_version || ' ' || custom_data "
                   "FROM products WHERE id = 'local-1'"),
            "Scone 2.5 0 {\"k\":1}");
  EXPECT_EQ(scalar("SELECT name || ' ' || price || ' ' || data_version FROM products "
                   "WHERE id = 'p1'"),
            "Server tea 9.5 12");
  EXPECT_EQ(productColumn("p2", "name"), "Later");
  EXPECT_EQ(count("products"), 3);
  EXPECT_EQ(count("pending_catalog_ops"), 8);
  EXPECT_THAT(logged(),
              ::testing::ElementsAre(
                  "[SYNC] catalog op o5 has an unreadable payload; overlay skipped for it",
                  "[SYNC] catalog op o6 has an unreadable payload; overlay skipped for "
                  "it"));
}

TEST_F(SyncDaoCatalogTest, ACategoryReplacementLaysCategoryEditsOnly) {
  queueCatalogOp("o1", "category", std::nullopt, "c-local", "create", R"({"name":"Cakes"})");
  queueCatalogOp("o2", "category", "c1", "c1", "update", R"({"position":"4"})", "pending", 1);
  queueCatalogOp("o3", "product", std::nullopt, "p-local", "create", R"({"name":"Scone"})");
  Json c1 = minimalCatalogRecord("categories", "c1");
  c1["data_version"] = 6;
  await(dao.replaceMasterTable("categories", {c1}, 6));
  EXPECT_EQ(scalar("SELECT name || ' ' || business_id || '.' FROM categories "
                   "WHERE id = 'c-local'"),
            "Cakes .");
  EXPECT_EQ(scalar("SELECT position || ' ' || data_version FROM categories WHERE id = 'c1'"),
            "4 6");
  EXPECT_EQ(count("products"), 0);
}

TEST_F(SyncDaoCatalogTest, TheOverlayOnItsOwnKeepsDataVersionsAndPhotoPaths) {
  storeProduct("p1", "Tea", 1.0, 7);
  exec("UPDATE products SET local_image_path = '/photos/p1.jpg'");
  queueCatalogOp("o1", "product", "p1", "p1", "toggle", R"({"is_active":"0"})");
  await(dao.reapplyCatalogOverlay("products"));
  EXPECT_EQ(scalar("SELECT is_active || ' ' || data_version || ' ' || local_image_path FROM "
                   "products"),
            "0 7 /photos/p1.jpg");
  EXPECT_TRUE(logged().empty());
}

}  // namespace
}  // namespace morvane

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/database/daos/sync_dao.h"
#include "app/services/catalog/catalog_pending_ops.h"
#include "app/services/sync/initial_sync_service.h"
#include "tests/services/sync/sync_fixture.h"
#include "tools/dev_server/demo_business.h"

namespace morvane::testing {
namespace {

using nlohmann::json;

class InitialSyncTest : public SyncFixture {
 protected:
  void syncAll(const std::string& slug) {
    InitialSyncService service(client(), db, store);
    runUntilDone(service.syncAll(slug));
  }
  std::map<std::string, std::string> settings() {
    return runUntilDone(db->syncDao().getAllBusinessSettings());
  }
  void answer(const char* path, dev::DevReply reply) {
    server.api("GET", path, [reply](dev::DevRequest&) { return reply; });
  }
};

TEST_F(InitialSyncTest, AfterEnrolmentTheSettingsAndTheFirstCatalogAndFloorAreStored) {
  dev::installDemoBusiness(server);
  enrol("loc-main");
  syncAll("demo-cafe");

  EXPECT_EQ(server.received("GET", "/api/v1/settings").at(0).query.at("location_id"), "loc-main");
  EXPECT_EQ(settings(),
            (std::map<std::string, std::string>{{"tax_class", "tax_excluded"},
                                                {"govt_tax_rate", "5"},
                                                {"service_tax_rate", "0"},
                                                {"max_discount_percent", "20"},
                                                {"currency", "MMK"},
                                                {"business_name", "Morvane Demo Cafe"},
                                                {"insufficient_stock_behavior", "warn_only"},
                                                {"recipe_consumption_enabled", "true"}}));
  EXPECT_EQ(store->values.at("business_name"), "Morvane Demo Cafe");
  EXPECT_EQ(count("SELECT COUNT(*) FROM categories"), 6);
  EXPECT_EQ(count("SELECT COUNT(*) FROM products"), 40);
  EXPECT_EQ(count("SELECT COUNT(*) FROM modifier_groups"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM modifiers"), 4);
  EXPECT_EQ(count("SELECT COUNT(*) FROM assets"), 10);
  EXPECT_EQ(text("SELECT category_id FROM products WHERE id = 'prod-espresso'"), "cat-coffee");
  EXPECT_EQ(json::parse(*text("SELECT custom_data FROM products WHERE id = 'prod-espresso'")),
            json({{"modifier_group_ids", {"mg-size", "mg-milk"}}}));
  EXPECT_EQ(text("SELECT custom_data FROM products WHERE id = 'prod-green-tea'"), "{}");
  EXPECT_EQ(text("SELECT custom_data FROM products WHERE id = 'prod-croissant'"),
            R"({"is_trackable":true})");
  EXPECT_EQ(text("SELECT business_id FROM modifiers WHERE id = 'mod-small'"), "biz-demo");
  EXPECT_EQ(json::parse(*text("SELECT custom_data FROM assets WHERE id = 'table-1'")),
            json({{"seats", 4}, {"position", 1}}));
  EXPECT_EQ(logged.front(), "[SYNC] Starting initial data sync (force=false)...");
  EXPECT_TRUE(logged_has("[SYNC] Business (settings): Morvane Demo Cafe (tax source: business)"));
  EXPECT_TRUE(logged_has("[SYNC] Received 40 products"));
  EXPECT_EQ(logged.back(), "[SYNC] Initial sync complete.");

  // Once a versioned pull has run, sign-ins refresh the settings and read the catalog again: a
  // product missing here, or switched off on the server's word that it was gone, comes back as
  // the server lists it; one waiting with a change of its own keeps it, and so does one the
  // server took an edit of since (a newer version than its list, which is the list of its start
  // on the demo server): a price staff set never goes back in time.
  runUntilDone(db->syncDao().updateSyncVersion("products", 9));
  exec("DELETE FROM products WHERE id = 'prod-espresso'");
  exec("UPDATE products SET price = 1 WHERE id = 'prod-croissant'");
  runUntilDone(CatalogPendingOps(*db).resolveAsDeleted("product", "prod-croissant"));
  exec("UPDATE products SET name = 'Matcha' WHERE id = 'prod-green-tea'");
  runUntilDone(CatalogPendingOps(*db).enqueueProductUpdate("prod-green-tea",
                                                           {{"name", "Matcha"}}, 1));
  exec("UPDATE products SET price = 2300, data_version = 2 WHERE id = 'prod-iced-latte'");
  server.clearReceived();
  logged.clear();
  syncAll("demo-cafe");
  EXPECT_EQ(server.count("GET", "/api/v1/settings"), 1u);
  EXPECT_EQ(server.count("GET", "/api/v1/categories"), 1u);
  EXPECT_EQ(server.count("GET", "/api/v1/products"), 1u);
  EXPECT_EQ(server.count("GET", "/api/v1/modifier_groups"), 0u);
  EXPECT_EQ(count("SELECT COUNT(*) FROM products"), 40);
  EXPECT_EQ(count("SELECT is_active FROM products WHERE id = 'prod-croissant'"), 1);
  EXPECT_NE(text("SELECT price FROM products WHERE id = 'prod-croissant'"), "1.0");
  EXPECT_EQ(text("SELECT data_version FROM products WHERE id = 'prod-croissant'"), "1");
  EXPECT_EQ(text("SELECT name FROM products WHERE id = 'prod-green-tea'"), "Matcha");
  EXPECT_EQ(text("SELECT price || ' v' || data_version FROM products WHERE id = 'prod-iced-latte'"),
            "2300.0 v2");
  EXPECT_TRUE(logged_has(
      "[SYNC] Master data already present (1 tables tracked). Skipping full fetch; "
      "background SyncService will pull incremental updates."));
  EXPECT_EQ(logged.back(),
            "[SYNC] Catalog read again at sign-in: 2 rows taken, 1 kept for their waiting "
            "changes, 43 already as new as the server's list");
}

// The demo server lists the catalog it started with, whatever edits it took since: the price
// staff set and the server took stays through every later sign-in, and so does one still waiting
// to be sent.
TEST_F(InitialSyncTest, ASignInAfterAnAcceptedPriceEditKeepsTheNewPrice) {
  dev::installDemoBusiness(server);
  enrol("loc-main");
  syncAll("demo-cafe");
  const std::string greenTea =
      "SELECT price || ' v' || data_version FROM products WHERE id = 'prod-green-tea'";
  const std::string espresso =
      "SELECT price || ' v' || data_version FROM products WHERE id = 'prod-espresso'";
  ASSERT_EQ(text(greenTea), "2000.0 v1");
  exec("UPDATE products SET price = 2300 WHERE id = 'prod-green-tea'");
  runUntilDone(
      CatalogPendingOps(*db).enqueueProductUpdate("prod-green-tea", {{"price", 2300.0}}, 1));
  auto pushing = sync->pushCatalogOps();
  EXPECT_EQ(runUntilDone(std::move(pushing)), 1);
  ASSERT_EQ(count("SELECT COUNT(*) FROM pending_catalog_ops"), 0);
  ASSERT_EQ(text(greenTea), "2300.0 v2");
  exec("UPDATE products SET price = 2600 WHERE id = 'prod-espresso'");
  runUntilDone(
      CatalogPendingOps(*db).enqueueProductUpdate("prod-espresso", {{"price", 2600.0}}, 1));

  // Before the first versioned pull every sign-in loads the catalog in full; after it, every
  // sign-in reads it again. Neither takes a price back.
  syncAll("demo-cafe");
  EXPECT_EQ(text(greenTea), "2300.0 v2");
  EXPECT_EQ(text(espresso), "2600.0 v1");
  runUntilDone(db->syncDao().updateSyncVersion("products", 2));
  syncAll("demo-cafe");
  EXPECT_EQ(text(greenTea), "2300.0 v2");
  EXPECT_EQ(text(espresso), "2600.0 v1");
}

TEST_F(InitialSyncTest, SettingsWithoutATaxProfileFallBackToTheBusinessAndItsDefaults) {
  answer("/settings", dev::DevReply::json({{"name", "Ignored"}}));
  answer("/businesses/resolve",
         dev::DevReply::json({{"name", "Corner Shop"}, {"currency", "THB"}}));
  syncAll("corner");
  EXPECT_EQ(server.received("GET", "/api/v1/businesses/resolve").at(0).query.at("slug"), "corner");
  EXPECT_TRUE(
      logged_has("[SYNC] /settings unavailable or has no tax_profile; falling back to "
                 "businesses/resolve"));
  EXPECT_EQ(settings(),
            (std::map<std::string, std::string>{{"tax_class", "tax_excluded"},
                                                {"govt_tax_rate", "0"},
                                                {"service_tax_rate", "0"},
                                                {"max_discount_percent", "100"},
                                                {"currency", "THB"},
                                                {"business_name", "Corner Shop"},
                                                {"insufficient_stock_behavior", "warn_only"}}));
}

TEST_F(InitialSyncTest, NoBusinessAnswerWritesNoSettingAndAWrongTypeStopsWhereItStands) {
  answer("/settings", dev::DevReply::error(404, "missing"));
  answer("/businesses/resolve", dev::DevReply::error(404, "missing"));
  store->values["business_name"] = "Kept";
  syncAll("gone");
  EXPECT_TRUE(settings().empty());
  EXPECT_EQ(store->values.at("business_name"), "Kept");

  server.script("GET", "/api/v1/settings",
                {dev::DevReply::json(json::parse(
                    R"({"tax_profile": {"source": "x", "govt_tax_rate": 7},
                        "settings": {"insufficient_stock_behavior": 3}})"))});
  syncAll("gone");
  // Written up to the value of the wrong kind; then the resolve (refused here) follows.
  EXPECT_EQ(settings().at("govt_tax_rate"), "7");
  EXPECT_EQ(settings().count("insufficient_stock_behavior"), 0u);
  EXPECT_EQ(store->values.count("business_name"), 0u);  // a payload without a name removes it
  EXPECT_TRUE(logged_has("[SYNC] Settings sync error: "));
}

TEST_F(InitialSyncTest, ListsAreReadLenientlyAndABadRowIsSkippedAlone) {
  answer("/categories", dev::DevReply::json(json::parse(R"([
      {"id": "c1", "name": "Drinks", "position": "3", "is_active": true},
      {"id": 5, "name": "Broken"},
      {"id": "c3", "name": "Never"}])")));
  answer("/products", dev::DevReply::json(json::parse(R"({"data": [
      {"id": "p1", "name": "Tea", "price": "1500.50", "position": 2.0, "modifier_groups": [],
       "is_trackable": false, "data_version": "12", "cost_price": "n/a"}]})")));
  answer("/modifier_groups", dev::DevReply::json(json::parse(R"({"data": [
      {"id": "g1", "business_id": "b7", "name": "Size", "min_selections": "1",
       "max_selections": "two", "modifiers": [{"id": "m1", "name": "Large",
       "price_adjustment": "500"}]}]})")));
  answer("/assets/tables", dev::DevReply::json(json::parse(R"({"items": []})")));
  syncAll("shop");

  EXPECT_EQ(text("SELECT position FROM categories WHERE id = 'c1'"), "3");
  // A record that does not store is skipped; the records after it still are.
  EXPECT_EQ(count("SELECT COUNT(*) FROM categories"), 2);
  EXPECT_TRUE(logged_has("[SYNC] categories record 5 skipped: "));
  EXPECT_EQ(text("SELECT price FROM products WHERE id = 'p1'"), "1500.5");
  EXPECT_EQ(text("SELECT position FROM products WHERE id = 'p1'"), "0");
  EXPECT_EQ(text("SELECT cost_price FROM products WHERE id = 'p1'"), std::nullopt);
  EXPECT_EQ(text("SELECT data_version FROM products WHERE id = 'p1'"), "12");
  EXPECT_EQ(text("SELECT is_active FROM products WHERE id = 'p1'"), "0");
  EXPECT_EQ(text("SELECT vertical FROM products WHERE id = 'p1'"), "fnb");
  EXPECT_EQ(json::parse(*text("SELECT custom_data FROM products WHERE id = 'p1'")),
            json({{"is_trackable", false}}));
  EXPECT_EQ(text("SELECT business_id FROM modifiers WHERE id = 'm1'"), "b7");
  EXPECT_EQ(text("SELECT price_adjustment FROM modifiers WHERE id = 'm1'"), "500.0");
  EXPECT_EQ(text("SELECT max_selections FROM modifier_groups WHERE id = 'g1'"), std::nullopt);
  EXPECT_TRUE(logged_has("[SYNC] Received 0 assets"));
  EXPECT_EQ(logged.back(), "[SYNC] Initial sync complete.");
}

// "Infinity" was stored as an infinite price, which no tender could ever pay; a missing price as
// 0, and -1 or 10^15 as they came. Each loses only its own product.
TEST_F(InitialSyncTest, APriceThatIsNotAFiniteNumberLosesOnlyItsOwnProduct) {
  answer("/products", dev::DevReply::json(json::parse(R"([
      {"id": "p1", "name": "Tea", "price": 1500},
      {"id": "p2", "name": "Broken", "price": "NaN"},
      {"id": "p3", "name": "Coffee", "price": 2000},
      {"id": "p4", "name": "Endless", "price": "Infinity"},
      {"id": "p5", "name": "Costly", "price": 100, "cost_price": "-Infinity"},
      {"id": "p6", "name": "Unpriced"},
      {"id": "p7", "name": "Null", "price": null},
      {"id": "p8", "name": "Refund", "price": -1},
      {"id": "p9", "name": "Huge", "price": 1e15},
      {"id": "p10", "name": "Scanned", "price": 8850000000065},
      {"id": "p11", "name": "Words", "price": "free"},
      {"id": "p12", "name": "Water", "price": 0}])")));
  syncAll("shop");
  EXPECT_EQ(count("SELECT COUNT(*) FROM products WHERE id IN ('p1', 'p3', 'p12')"), 3);
  EXPECT_EQ(count("SELECT COUNT(*) FROM products WHERE id NOT IN ('p1', 'p3', 'p12')"), 0);
  for (const char* id : {"p2", "p4", "p5", "p6", "p7", "p8", "p9", "p10", "p11"}) {
    EXPECT_TRUE(logged_has(fmt::format("[SYNC] products record \"{}\" skipped: ", id))) << id;
  }
  EXPECT_TRUE(logged_has("\"Infinity\" is not a finite number"));
  EXPECT_TRUE(logged_has("its price 1e+15 is not an amount of 0 or more below 1,000,000,000"));
}

TEST_F(InitialSyncTest, ProductsNestedTooDeepLeaveTheTerminalRunningAndTheOtherListsStored) {
  const std::string deep(100000, '[');
  answer("/products", dev::DevReply::text(200, deep + std::string(100000, ']'),
                                          "application/json"));
  answer("/categories", dev::DevReply::json(json::parse(R"([{"id": "c1", "name": "Drinks"}])")));
  syncAll("shop");
  EXPECT_EQ(count("SELECT COUNT(*) FROM products"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM categories"), 1);
  EXPECT_EQ(logged.back(), "[SYNC] Initial sync complete.");
}

}  // namespace
}  // namespace morvane::testing

#include <gtest/gtest.h>

#include "tests/services/sync/sync_fixture.h"
#include "tools/dev_server/demo_business.h"

namespace morvane::testing {
namespace {

class DemoSyncTest : public SyncFixture {
 protected:
  void installEndpoints() override { dev::installDemoBusiness(server); }
};

TEST_F(DemoSyncTest, TheDemoBusinessTakesSalesAndServesItsCatalogByVersion) {
  enrol("loc-main");
  addSale("s1", 1);
  const SyncResult first = runUntilDone(sync->fullSync());
  EXPECT_EQ(first.status, SyncStatus::success);
  EXPECT_EQ(first.pushed, 1);
  // Six categories, forty products, two modifier groups of two modifiers each, the drinks'
  // recipes (five ingredients, sixteen recipes and twenty-seven recipe lines), three suppliers
  // and eight customers in two membership tiers, and the location's two purchase orders, stock
  // take, transfer and three stock levels; and the café's three staff.
  EXPECT_EQ(first.pulled, 123);
  EXPECT_EQ(text("SELECT COUNT(*) FROM entities WHERE membership_tier_id IS NOT NULL"), "3");
  EXPECT_EQ(text("SELECT name FROM entities WHERE entity_type = 'supplier' ORDER BY name"),
            "Bakery Supplies");
  EXPECT_EQ(text("SELECT COUNT(*) FROM recipe_items WHERE recipe_id = 'rcp-latte'"), "2");
  EXPECT_EQ(text("SELECT base_unit FROM ingredients WHERE id = 'ing-milk'"), "ml");
  EXPECT_EQ(saleColumn("s1", "sync_status"), "synced");
  EXPECT_EQ(text("SELECT category_id FROM products WHERE id = 'prod-latte'"), "cat-coffee");
  EXPECT_EQ(text("SELECT custom_data FROM products WHERE id = 'prod-latte'"),
            R"({"modifier_group_ids":["mg-size","mg-milk"]})");

  const SyncResult second = runUntilDone(sync->fullSync());
  EXPECT_EQ(second.pushed, 0);
  EXPECT_EQ(second.pulled, 0);  // nothing newer than the stored versions
  EXPECT_EQ(server.count("PATCH", "/api/v1/devices/d-1/heartbeat"), 2u);
}

}  // namespace
}  // namespace morvane::testing

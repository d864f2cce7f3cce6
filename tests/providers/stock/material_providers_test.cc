// The live stock figures behind the sale screen's badges, over the real schema.
#include "app/providers/stock/material_providers.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

#include "app/database/daos/material_dao.h"
#include "app/providers/catalog/sale_catalog_providers.h"
#include "app/providers/sales/cart_provider.h"
#include "app/providers/sales/tax_config_provider.h"
#include "tests/services/sales/chain_test_support.h"

namespace morvane {
namespace {

// Runs the loop until `done` holds (watched queries deliver there), at most two seconds.
bool settle(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // FALSE means do not block: with nothing to dispatch it returns at once, so the deadline is
    // looked at again on each turn.
    g_main_context_iteration(nullptr, FALSE);
  }
  return true;
}

class MaterialProvidersTest : public ::testing::Test {
 protected:
  MaterialProvidersTest() {
    container.overrideWith(databaseProvider, [this](Ref&) {
      // s owns the database, so the shared pointer gets a deleter that does nothing; the default
      // one would delete a member of the fixture.
      return std::shared_ptr<AppDatabase>(&s.db, [](AppDatabase*) {});
    });
  }
  // Disposed in the destructor body, while s and its database still exist.
  ~MaterialProvidersTest() override { container.dispose(); }

  void addRecipe() {
    // 250 ml of milk against 100 ml a cup, with a yield of 1 and no waste, makes two whole cups:
    // the 2 the test waits for.
    s.exec("INSERT INTO \"ingredients\" (\"id\", \"business_id\", \"name\", \"unit\", "
           "\"base_unit\", \"dimension\", \"current_stock\") "
           "VALUES ('milk', 'b1', 'Milk', 'ml', 'ml', 'volume', 250)");
    // Both products draw on the same milk, so an order for one lowers what is left of the other.
    for (const char* product : {"latte", "cocoa"}) {
      s.exec("INSERT INTO \"recipes\" (\"id\", \"business_id\", \"product_id\", \"yield_qty\") "
             "VALUES (?, 'b1', ?, 1)",
             {std::string("r-") + product, std::string(product)});
      s.exec("INSERT INTO \"recipe_items\" (\"id\", \"business_id\", \"recipe_id\", \"ingredient_id\", "
             "\"quantity\", \"unit\", \"waste_pct\") VALUES (?, 'b1', ?, 'milk', 100, 'ml', 0)",
             {std::string("i-") + product, std::string("r-") + product});
    }
  }
  std::optional<std::int64_t> remaining(const std::string& product) {
    const auto& map = container.read(availabilityProvider)->state();
    const auto found = map.find(product);
    return found == map.end() ? std::nullopt : found->second.remaining;
  }

  testing::ChainDatabase s;
  ProviderContainer container;
};

TEST_F(MaterialProvidersTest, AvailabilityFollowsTheCartAndWasteAtOnce) {
  auto availability = container.read(availabilityProvider);
  auto cart = container.read(cartProvider);
  int published = 0;
  auto counting = availability->listen([&](const AvailabilityMap&) { ++published; });
  // An empty recipe list leaves the index empty, so the wait also ends once the recipe stream has
  // delivered a value.
  ASSERT_TRUE(settle([&] { return !container.read(materialIndexProvider)->state().isEmpty() ||
                                  container.read(recipesStreamProvider)->state().value; }));
  // Without recipes the cart does not matter.
  cart->addItem({"latte", "Latte", 1000});
  EXPECT_TRUE(availability->state().empty());
  const int quiet = published;
  cart->addItem({"latte", "Latte", 1000});
  EXPECT_EQ(published, quiet);
  // The two lattes must go first: they would reserve 200 ml, and the 50 left would make none.
  cart->clear();

  addRecipe();
  ASSERT_TRUE(settle([&] { return remaining("latte") == 2 && remaining("cocoa") == 2; }));
  cart->addItem({"latte", "Latte", 1000});
  // Checked without settle(), because the cart change must show with no turn of the loop. 250 less
  // 100 reserved leaves 150, one cup.
  EXPECT_EQ(remaining("latte"), 1);
  EXPECT_EQ(remaining("cocoa"), 1);  // the same milk is reserved for the order

  auto waste = container.read(pendingWasteCountProvider);
  MaterialService service(s.db);
  runUntilDone(service.recordWaste({"milk", 100, "ml", "spilt", std::nullopt, "u1"}));
  // Stock falls to 150, and 100 of that is reserved, so the 50 left makes no cup. This change
  // comes through the database, hence the wait.
  ASSERT_TRUE(settle([&] { return remaining("latte") == 0; }));
  EXPECT_TRUE(settle([&] { return waste->state() == 1; }));
}

TEST_F(MaterialProvidersTest, SettingsProvidersAndTheirFallbacks) {
  auto business = container.read(businessNameProvider);
  EXPECT_EQ(runUntilDone(business->future()), "Morvane");  // no setting, nobody signed in
  s.exec("INSERT INTO \"business_settings\" (\"key\", \"value\") VALUES ('business_name', "
         "'Harbour Cafe'), ('tax_class', 'govt_tax'), ('govt_tax_rate', '5'), "
         "('insufficient_stock_behavior', 'block_sale')");
  // The name was already read as the fallback, so it must be built anew to see the row; the two
  // providers below are read here for the first time.
  container.invalidate(businessNameProvider);
  EXPECT_EQ(runUntilDone(container.read(businessNameProvider)->future()), "Harbour Cafe");
  EXPECT_EQ(runUntilDone(container.read(taxConfigProvider)->future()),
            (TaxConfig{"govt_tax", 5, 0}));
  EXPECT_EQ(runUntilDone(container.read(insufficientStockBehaviorProvider)->future()),
            InsufficientStockBehavior::blockSale);
}

}  // namespace
}  // namespace morvane

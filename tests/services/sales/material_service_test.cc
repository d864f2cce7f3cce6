// Recipe consumption of sales, its reversal on voids, waste entries and the recipe index behind
// them, over the real schema.
#include "app/services/sales/material_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/core/log.h"
#include "app/database/daos/material_dao.h"
#include "tests/services/sales/chain_test_support.h"

namespace morvane {
namespace {

using ::testing::ElementsAre;
using testing::line;
using ::testing::Pair;

// Runs the material service against a scratch database of the real schema and checks the stock
// movements it writes, then tests the recipe index behind it on rows built in memory. The fixture
// seeds two ingredients with recipe and modifier lines. Its tests sell, void or record waste
// through the service, then read the movements back as text, so expected values are amounts in the
// ingredient's base unit, negative for stock that leaves. Log lines are captured too, since a
// skipped sale or unreadable modifiers show up there and not as an error. The static and index
// tests need no database and compare returned values directly.
class MaterialServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The sink captures this fixture, so it may stay installed only while the fixture lives; the
    // sink it replaces is kept for TearDown to put back.
    previousSink = setLogSink([this](const std::string& text) { logged.push_back(text); });
    // Flour kept in grams, milk in millilitres. A bun (p1, yield 1) uses 0.25 kg of flour with
    // 20 % waste: 312.5 g per bun. A loaf recipe (p3) makes 4 from 100 g. The "extra milk"
    // modifier uses 0.01 l a unit; "bad" has a line in a unit of another kind.
    s.exec(
        "INSERT INTO \"ingredients\" (\"id\", \"business_id\", \"name\", \"unit\", "
        "\"base_unit\", \"dimension\", \"current_stock\") VALUES "
        "('flour', 'b1', 'Flour', 'kg', 'g', 'mass', 1000), "
        "('milk', 'b1', 'Milk', 'l', 'ml', 'volume', 0)");
    s.exec(
        "INSERT INTO \"recipes\" (\"id\", \"business_id\", \"product_id\", \"yield_qty\") VALUES "
        "('r1', 'b1', 'p1', 1), ('r3', 'b1', 'p3', 4)");
    // A line hangs either on a recipe or on a modifier: i4 and i5 have no recipe_id and are found
    // through modifier_id. Line i5 asks for grams of milk, whose base unit is a volume, so it
    // cannot be converted.
    s.exec(
        "INSERT INTO \"recipe_items\" (\"id\", \"business_id\", \"recipe_id\", \"modifier_id\", "
        "\"ingredient_id\", \"quantity\", \"unit\", \"waste_pct\") VALUES "
        "('i1', 'b1', 'r1', NULL, 'flour', 0.25, 'kg', 20), "
        "('i3', 'b1', 'r3', NULL, 'flour', 100, NULL, 0), "
        "('i4', 'b1', NULL, 'extra-milk', 'milk', 0.01, 'l', 0), "
        "('i5', 'b1', NULL, 'bad', 'milk', 5, 'g', 0)");
    // A line without a unit is read in the ingredient's own unit, here kg. Left at NULL, the 100
    // of i3 would mean 100 kg a batch, or 25000 g a loaf, instead of 25 g.
    s.exec("UPDATE \"recipe_items\" SET \"unit\" = 'g' WHERE \"id\" = 'i3'");
  }
  // Must run before the fixture is destroyed, or a later log call would push into a vector that no
  // longer exists.
  void TearDown() override { setLogSink(previousSink); }

  // Movements of a sale as "ingredient:type:amount", in rowid order.
  std::string deltas(const std::string& transactionId) {
    // group_concat over no rows gives a null, which text() returns as "NULL"; that is how the
    // tests below spell "no movements". The inner query is there to fix the order in which rows
    // are joined.
    return s.text(
        "SELECT group_concat(\"ingredient_id\" || ':' || \"movement_type\" || ':' || "
        "\"quantity_base\") FROM (SELECT * FROM \"stock_deltas\" WHERE \"transaction_id\" = ? "
        "ORDER BY rowid)",
        {transactionId});
  }
  // Inserts the row directly, past the sale chain, so the sequence number and checksum are
  // fillers. Only tests that read a stored sale or its sync status need it; deductForCartItems
  // works from an id with no such row.
  void storeSale(const std::string& id, const std::string& syncStatus) {
    s.exec(
        "INSERT INTO \"transactions\" (\"id\", \"business_id\", \"user_id\", \"device_id\", "
        "\"status\", \"created_at\", \"seq_no\", \"checksum\", \"sync_status\") "
        "VALUES (?, 'b1', 'u1', 'd-1', 'completed', 0, 1, 'c', ?)",
        {id, syncStatus});
  }
  // The item id is the sale id followed by the product id, so a sale can hold one line per
  // product. The log message expected for item "t1p1" depends on this form.
  void storeItem(const std::string& transactionId, const std::string& productId, int quantity,
                 const std::string& modifiers) {
    s.exec(
        "INSERT INTO \"transaction_items\" (\"id\", \"transaction_id\", \"product_id\", "
        "\"product_name\", \"quantity\", \"unit_price\", \"line_total\", \"modifiers\") "
        "VALUES (?, ?, ?, 'x', ?, 1, 1, ?)",
        {transactionId + productId, transactionId, productId, quantity, modifiers});
  }

  // Declared before the service, which is built from its database: members are constructed in this
  // order and destroyed in reverse.
  testing::ChainDatabase s;
  MaterialService service{s.db};
  std::vector<std::string> logged;
  LogSink previousSink;
};

// The id is the part that matters here: a consumption line carries the product, the quantity and
// the modifier ids, so the other arguments are fillers.
SelectedModifier modifier(std::string id) { return makeSelectedModifier(id, id, 0, "g", "G"); }

// Waste is a share of the gross amount: 250 g with 20 % waste takes 250 / 0.8 = 312.5 g, not 300
// g. A modifier listed twice counts twice, so 3 units use 3 x 2 x 10 = 60 ml. Lines that share an
// ingredient are merged into one movement: one bun and four loaves give 312.5 + 4 x 25 = 412.5 g.
TEST_F(MaterialServiceTest, SaleConsumesRecipesInBaseUnits) {
  struct Case {
    const char* name;
    std::vector<CartItem> items;
    const char* deltas;  // "NULL": nothing written
  } cases[] = {
      {"two buns: 2 x 312.5 g", {line("p1", 1, 2)}, "flour:sale:-625.0"},
      {"yield 4: 2 loaves of 100 g", {line("p3", 1, 2)}, "flour:sale:-50.0"},
      {"modifier per unit, twice listed",
       {line("p9", 1, 3, {modifier("extra-milk"), modifier("extra-milk")})},
       "milk:sale:-60.0"},
      {"order of first use",
       {line("p2", 1, 1, {modifier("extra-milk")}), line("p1", 1, 1), line("p3", 1, 4)},
       "milk:sale:-10.0,flour:sale:-412.5"},
      {"unresolved modifier line left out",
       {line("p1", 1, 1, {modifier("bad")})},
       "flour:sale:-312.5"},
      {"no recipe, no modifier lines", {line("p2", 1, 5)}, "NULL"},
      {"quantity 0 consumes nothing", {line("p1", 1, 0, {modifier("extra-milk")})}, "NULL"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh id per case is required, because a sale id that already has movements is skipped.
    const std::string id = "t" + std::to_string(++n);
    runUntilDone(service.deductForCartItems("b1", c.items, id));
    EXPECT_EQ(deltas(id), c.deltas);
  }
  EXPECT_EQ(s.text("SELECT DISTINCT \"business_id\" || ' ' || \"sync_status\" FROM "
                   "\"stock_deltas\""),
            "b1 pending");
}

// With no setting stored, consumption is on exactly when there are recipes. A stored value decides
// by itself: "false" turns it off whatever its case or surrounding spaces, while "0" and the empty
// text leave it on.
TEST_F(MaterialServiceTest, SettingDecidesWhetherSalesConsume) {
  struct Case {
    std::optional<std::string> setting;
    bool recipes;
    bool consumes;
  } cases[] = {
      {std::nullopt, true, true}, {std::nullopt, false, false},
      {"FALSE ", true, false},    {"false", true, false},
      {"0", true, true},          {"", true, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting.value_or("(absent)") + (c.recipes ? " with recipes" : " no recipes"));
    s.exec("DELETE FROM \"business_settings\"");
    if (c.setting) {
      s.exec(
          "INSERT INTO \"business_settings\" (\"key\", \"value\") VALUES "
          "('recipe_consumption_enabled', ?)",
          {*c.setting});
    }
    // The recipes are not put back, so the row that relies on them without a setting has to come
    // first; the rows after this delete carry an explicit setting.
    if (!c.recipes) s.exec("DELETE FROM \"recipes\"");
    EXPECT_EQ(runUntilDone(service.isEnabled()), c.consumes);
    // Without recipes a line of the bun has nothing to consume in any case; use the modifier.
    const std::string id = "s" + std::to_string(++n);
    runUntilDone(
        service.deductForCartItems("b1", {line("p1", 1, 1, {modifier("extra-milk")})}, id));
    EXPECT_EQ(s.count("stock_deltas", "\"transaction_id\" = ?", {id}) > 0, c.consumes);
  }
}

TEST_F(MaterialServiceTest, EachSaleConsumesTheRecipesAndSettingAsTheyStandThen) {
  // The index is kept between sales; each change below must reach the next sale.
  const std::vector<CartItem> bun = {line("p1", 1, 1)};
  // The changes add up, so the order of the steps matters. Half a kilo gives 500 / 0.8 = 625 g,
  // which becomes 0.625 once the base unit is kg. The recipe inserted again gives 0.625 too: its
  // line i1 outlived the delete, and a yield left out counts as 1.
  struct Step {
    const char* change;
    const char* deltas;
  } steps[] = {
      {"", "flour:sale:-312.5"},
      {"UPDATE \"recipe_items\" SET \"quantity\" = 0.5 WHERE \"id\" = 'i1'",
       "flour:sale:-625.0"},
      {"UPDATE \"ingredients\" SET \"base_unit\" = 'kg' WHERE \"id\" = 'flour'",
       "flour:sale:-0.625"},
      {"DELETE FROM \"recipes\" WHERE \"id\" = 'r1'", "NULL"},
      {"INSERT INTO \"recipes\" (\"id\", \"business_id\", \"product_id\") "
       "VALUES ('r1', 'b1', 'p1')",
       "flour:sale:-0.625"},
      {"INSERT INTO \"business_settings\" (\"key\", \"value\") VALUES "
       "('recipe_consumption_enabled', 'false')",
       "NULL"},
  };
  int n = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.change);
    if (*step.change != '\0') s.exec(step.change);
    const std::string id = "k" + std::to_string(++n);
    runUntilDone(service.deductForCartItems("b1", bun, id));
    EXPECT_EQ(deltas(id), step.deltas);
  }
}

TEST_F(MaterialServiceTest, ASaleIsDeductedOnce) {
  runUntilDone(service.deductForCartItems("b1", {line("p1", 1, 1)}, "t1"));
  // The quantity differs on purpose: a second deduction would add a movement of -1562.5, and a
  // replacement would change the first, so either would show in the text.
  runUntilDone(service.deductForCartItems("b1", {line("p1", 1, 5)}, "t1"));
  EXPECT_EQ(deltas("t1"), "flour:sale:-312.5");
  EXPECT_THAT(logged, ElementsAre("[MATERIAL] Transaction t1 already deducted"));
}

TEST_F(MaterialServiceTest, StoredSaleConsumesItsLinesEvenWithUnreadableModifiers) {
  storeSale("t1", "pending");
  storeItem("t1", "p1", 2, "not json");
  // One usable modifier among three that are not: a null id, a bare string and an object without
  // an id. Those three are passed over without a log line, so the single message expected below
  // comes from the "not json" item, whose recipe is still consumed.
  storeItem("t1", "p9", 1, R"([{"id":"extra-milk"},{"id":null},"x",{"name":"no id"}])");
  runUntilDone(service.deductForPersistedTransaction("t1"));
  // An unknown sale is neither an error nor logged, and writes nothing.
  runUntilDone(service.deductForPersistedTransaction("missing"));
  // Either order is accepted, so this test does not tie the service to the order in which it reads
  // the stored items.
  EXPECT_THAT(deltas("t1"), ::testing::AnyOf("flour:sale:-625.0,milk:sale:-10.0",
                                             "milk:sale:-10.0,flour:sale:-625.0"));
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_THAT(logged[0],
              ::testing::StartsWith("[MATERIAL] Could not read modifiers for item t1p1: "));
  EXPECT_EQ(s.count("stock_deltas", "\"transaction_id\" = 'missing'"), 0);
}

TEST_F(MaterialServiceTest, VoidGivesTheConsumptionBack) {
  // The sync status picks the way back. For a sale not marked "synced" the movements are deleted;
  // for a synced one they stay and an opposite movement is added, -625 and +625. With no movements
  // there is nothing to reverse, so none is added.
  struct Case {
    const char* syncStatus;
    bool deducted;
    const char* after;
  } cases[] = {
      {"pending", true, "NULL"},
      {"void_pending", true, "NULL"},
      {"synced", true, "flour:sale:-625.0,flour:void_restore:625.0"},
      {"synced", false, "NULL"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.syncStatus) + (c.deducted ? "" : " without movements"));
    const std::string id = "v" + std::to_string(++n);
    storeSale(id, c.syncStatus);
    if (c.deducted) runUntilDone(service.deductForCartItems("b1", {line("p1", 1, 2)}, id));
    runUntilDone(service.restoreForVoid(id));
    EXPECT_EQ(deltas(id), c.after);
  }
  // What is left nets to nothing: the effective stock is the server's figure again.
  const auto ingredients = runUntilDone(s.db.materialDao().getIngredients());
  std::vector<StockDelta> all =
      s.onWorker([&](Connection& c) { return c.selectRows(s.db.stockDeltas()); });
  // Only the synced sale of the third case still has movements, and they sum to 0, so the result
  // equals the stored current_stock of 1000.
  EXPECT_EQ(MaterialService::effectiveOnHandFrom(ingredients, all).at("flour"), 1000);
}

// Waste is stored as a negative amount in the base unit, 2 kg as -2000 g, with the quantity and
// unit as typed kept beside it.
TEST_F(MaterialServiceTest, WasteIsStoredInTheBaseUnitOrRefused) {
  const WasteEntry twoKilos{
      .ingredientId = "flour", .quantity = 2, .unit = "kg", .reason = "spilt", .userId = "u1"};
  const std::string id = runUntilDone(service.recordWaste(twoKilos));
  EXPECT_EQ(s.text("SELECT \"quantity_base\" || ' ' || \"entered_quantity\" || ' ' || "
                   "\"entered_unit\" || ' ' || \"movement_type\" || ' ' || \"reason\" FROM "
                   "\"stock_deltas\" WHERE \"id\" = ?",
                   {id}),
            "-2000.0 2.0 kg waste spilt");

  // The first entry is wrong twice, in quantity and ingredient, and must report the quantity: that
  // check comes first. The messages are compared whole, so a change of wording fails here.
  struct Case {
    WasteEntry entry;
    const char* message;
  } refused[] = {
      {{.ingredientId = "nothing", .quantity = 0, .unit = "kg"},
       "Invalid argument (quantity): must be greater than 0: 0"},
      {{.ingredientId = "nothing", .quantity = 1, .unit = "kg"},
       "Invalid argument (ingredientId): unknown: \"nothing\""},
      {{.ingredientId = "flour", .quantity = 1, .unit = "ml"},
       "Invalid argument (unit): cannot be converted to Flour's base unit (g): \"ml\""},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.message);
    try {
      runUntilDone(service.recordWaste(c.entry));
      // Reached only if no exception was thrown; ADD_FAILURE records the failure and lets the
      // remaining cases run.
      ADD_FAILURE() << "accepted";
    } catch (const InvalidArgumentError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
  // The one row is the accepted waste above, so the refused entries left nothing behind.
  EXPECT_EQ(s.count("stock_deltas"), 1);
}

TEST(MaterialServiceStaticTest, SettingsAndCartLines) {
  EXPECT_EQ(insufficientStockBehaviorFromSetting(" Block_Sale "),
            InsufficientStockBehavior::blockSale);
  EXPECT_EQ(insufficientStockBehaviorFromSetting("allow_negative"),
            InsufficientStockBehavior::allowNegative);
  EXPECT_EQ(insufficientStockBehaviorFromSetting(std::nullopt),
            InsufficientStockBehavior::warnOnly);
  // A word that is not recognised falls back to warning, the same as an absent setting; "block" is
  // not taken as short for "block_sale".
  EXPECT_EQ(insufficientStockBehaviorFromSetting("block"), InsufficientStockBehavior::warnOnly);

  SelectedModifier numeric = modifier("m1");
  numeric["id"] = 42;
  SelectedModifier nullId = modifier("m2");
  nullId["id"] = nullptr;
  SelectedModifier noId = SelectedModifier::object();
  // A numeric id is turned into text, 42 into "42". A null or absent id is dropped, and the ids
  // that remain keep their order.
  const ConsumptionLine converted = MaterialService::consumptionLineFromCartItem(
      testing::line("p1", 1, 3, {numeric, nullId, noId, modifier("m3")}));
  EXPECT_EQ(converted, (ConsumptionLine{"p1", 3, {"42", "m3"}}));
}

TEST(MaterialIndexTest, ResolvingRecipeLines) {
  auto ingredient = [](std::string id, std::string unit, std::string base) {
    Ingredient row;
    row.id = std::move(id);
    row.unit = std::move(unit);
    row.baseUnit = std::move(base);
    return row;
  };
  auto item = [](std::string ingredient, double quantity, std::optional<std::string> unit,
                 double waste) {
    RecipeItem row;
    row.recipeId = "r";
    row.ingredientId = std::move(ingredient);
    row.quantity = quantity;
    row.unit = std::move(unit);
    row.wastePct = waste;
    return row;
  };
  // A waste of 100 % would divide by 1 - 1 = 0 and a negative one has no meaning, so both leave
  // the line unresolved, like a unit of another kind or an unknown ingredient.
  struct Case {
    const char* name;
    RecipeItem item;
    std::vector<ResolvedBomLine> lines;
    bool unresolved;
  } cases[] = {
      {"kg to g with 20 % waste", item("flour", 0.25, "kg", 20), {{"flour", 312.5}}, false},
      {"no unit: the ingredient's", item("flour", 2, std::nullopt, 0), {{"flour", 2000}}, false},
      {"another kind of unit", item("flour", 2, "ml", 0), {}, true},
      {"waste of 100 %", item("flour", 2, "g", 100), {}, true},
      {"negative waste", item("flour", 2, "g", -1), {}, true},
      {"unknown ingredient", item("salt", 2, "g", 0), {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recipe recipe;
    recipe.id = "r";
    recipe.productId = "p";
    recipe.yieldQty = 0;  // read as 1
    const MaterialIndex index =
        MaterialIndex::build({ingredient("flour", "kg", "g")}, {c.item}, {recipe});
    // The product keeps its entry even when its only line could not be resolved; the flag is what
    // tells such a recipe from one without lines.
    const ProductBom& bom = index.bomsByProduct().at("p");
    EXPECT_EQ(bom.lines, c.lines);
    EXPECT_EQ(bom.hasUnresolved, c.unresolved);
    EXPECT_EQ(bom.yield, 1);
  }
  EXPECT_TRUE(MaterialIndex::build({ingredient("flour", "kg", "g")}, {}, {}).isEmpty());
}

TEST(MaterialIndexTest, AvailabilityAfterTheOrdersOwnDemand) {
  auto ingredient = [](std::string id, double reorderPoint) {
    Ingredient row;
    row.id = std::move(id);
    row.unit = "g";
    row.baseUnit = "g";
    row.reorderPoint = reorderPoint;
    return row;
  };
  auto item = [](std::string recipe, std::string ingredient, double quantity) {
    RecipeItem row;
    row.recipeId = std::move(recipe);
    row.ingredientId = std::move(ingredient);
    row.quantity = quantity;
    row.unit = "g";
    row.wastePct = 0;
    return row;
  };
  auto recipe = [](std::string id, std::string product, double yield) {
    Recipe row;
    row.id = std::move(id);
    row.productId = std::move(product);
    row.yieldQty = yield;
    return row;
  };
  // One index serves all the cases. The ingredient "gone" is not among those given, which makes
  // r-broken incomplete, and r-free has a line of quantity 0 that uses up nothing.
  const MaterialIndex index = MaterialIndex::build(
      {ingredient("beans", 0), ingredient("milk", 50), ingredient("salt", 0)},
      {item("r-batch", "beans", 100), item("r-latte", "beans", 20), item("r-latte", "milk", 100),
       item("r-broken", "beans", 10), item("r-broken", "gone", 1), item("r-free", "salt", 0)},
      {recipe("r-batch", "batch", 4), recipe("r-latte", "latte", 1),
       recipe("r-broken", "broken", 1), recipe("r-free", "free", 1), recipe("r-none", "none", 1)});

  // The figure is whole batches times yield, taken from the scarcest ingredient: 1000 / 100 x 4 =
  // 40 for the batch, and for the latte the smaller of 1000 / 20 = 50 and 250 / 100, cut to 2.
  // Reserved amounts come off first: 250 - 100 leaves 150 and so 1, while 20 - 100 is below zero
  // and gives 0. Low compares what is left with the reorder point, and being equal counts.
  struct Case {
    const char* name;
    IngredientAmounts onHand;
    IngredientAmounts reserved;
    std::string product;
    ProductAvailability expected;
  } cases[] = {
      {"yield multiplies the batches", {{"beans", 1000}}, {}, "batch", {40, false}},
      {"the scarcest ingredient decides", {{"beans", 1000}, {"milk", 250}}, {}, "latte", {2, false}},
      {"the order's demand is reserved", {{"beans", 1000}, {"milk", 250}}, {{"milk", 100}},
       "latte", {1, false}},
      {"reserved beyond stock: 0 and low", {{"beans", 1000}, {"milk", 20}}, {{"milk", 100}},
       "latte", {0, true}},
      {"at the reorder point is low", {{"beans", 1000}, {"milk", 50}}, {}, "latte", {0, true}},
      {"incomplete recipe: no figure", {{"beans", 1000}}, {}, "broken", {std::nullopt, false}},
      {"no line consumes anything", {}, {}, "free", {std::nullopt, false}},
      {"recipe without lines", {}, {}, "none", {std::nullopt, false}},
      {"no recipe", {{"beans", 1000}}, {}, "water", {std::nullopt, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(index.availabilityFor(c.product, c.onHand, c.reserved), c.expected);
  }
  // The map has an entry for each of the five recipes, including those with no figure; a product
  // without a recipe, such as "water", is absent from it.
  const AvailabilityMap all = index.availability({{"beans", 1000}}, {});
  EXPECT_EQ(all.size(), 5u);
  EXPECT_EQ(all.at("batch").remaining, 40);
  EXPECT_EQ(all.count("water"), 0u);
}

}  // namespace
}  // namespace morvane

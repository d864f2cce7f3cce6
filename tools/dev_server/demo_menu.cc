/*
 * Builds the demo café's data as JSON rows, fresh on each call, from constants and the kMenu
 * table. Rows refer to one another only by id text: recipes and the stamp card name "prod-" plus a
 * kMenu id, products name categories and modifier groups, and customers name membership tiers. An
 * id changed in one function therefore has to change in the others that use it. demoProducts can
 * also cut the menu short or extend it with generated products.
 */
#include "tools/dev_server/demo_menu.h"

#include <cstdio>
#include <iterator>
#include <map>
#include <string>

#include "tools/dev_server/demo_business.h"

namespace morvane::dev {

namespace {

using nlohmann::json;

const std::string kBusiness(DemoBusiness::kBusinessId);

// One row of the menu table. The last two fields have defaults, so a row may stop after its tax
// class; a row that gives a stock count has to write out the coffee flag before it, as in
// "standard", false, 24. A stock of 0 means counted and sold out, while the default of -1 means
// not counted at all.
struct MenuItem {
  const char* id;  // after "prod-"
  const char* category;
  const char* name;
  const char* sku;
  double price;
  const char* taxClass;
  bool coffee = false;          // takes the Size and Milk groups
  double trackedStock = -1;     // counted on the shelf when 0 or more
};

// The barcodes run 885000000001… in this order, so the first seven keep the codes they had.
const MenuItem kMenu[] = {
    {"espresso", "cat-coffee", "Espresso", "COF-001", 2500, "standard", true},
    {"latte", "cat-coffee", "Cafe Latte", "COF-002", 3500, "standard", true},
    {"cappuccino", "cat-coffee", "Cappuccino", "COF-003", 3500, "standard", true},
    {"green-tea", "cat-tea", "Green Tea", "TEA-001", 2000, "standard"},
    {"milk-tea", "cat-tea", "Milk Tea", "TEA-002", 2200, "standard"},
    {"croissant", "cat-food", "Croissant", "FD-001", 3000, "standard", false, 24},
    {"sandwich", "cat-food", "Club Sandwich", "FD-002", 6500, "standard", false, 12},
    {"americano", "cat-coffee", "Americano", "COF-004", 3000, "standard", true},
    {"flat-white", "cat-coffee", "Flat White", "COF-005", 3800, "standard", true},
    {"mocha", "cat-coffee", "Mocha", "COF-006", 4000, "standard", true},
    {"caramel-macchiato", "cat-coffee", "Caramel Macchiato", "COF-007", 4200, "standard", true},
    {"long-black", "cat-coffee", "Long Black", "COF-008", 3000, "standard", true},
    {"black-tea", "cat-tea", "Black Tea", "TEA-003", 1800, "standard"},
    {"jasmine-tea", "cat-tea", "Jasmine Tea", "TEA-004", 2000, "standard"},
    {"lemon-tea", "cat-tea", "Lemon Tea", "TEA-005", 2500, "standard"},
    {"chai-latte", "cat-tea", "Chai Latte", "TEA-006", 3500, "standard"},
    {"iced-latte", "cat-cold", "Iced Latte", "CLD-001", 3800, "standard", true},
    {"iced-americano", "cat-cold", "Iced Americano", "CLD-002", 3200, "standard", true},
    {"lemonade", "cat-cold", "Fresh Lemonade", "CLD-003", 2500, "standard"},
    {"orange-juice", "cat-cold", "Orange Juice", "CLD-004", 3000, "standard"},
    {"mango-smoothie", "cat-cold", "Mango Smoothie", "CLD-005", 4000, "standard"},
    {"water", "cat-cold", "Bottled Water", "CLD-006", 800, "no_tax", false, 48},
    {"soda", "cat-cold", "Soda Can", "CLD-007", 1200, "standard", false, 36},
    {"pain-au-chocolat", "cat-bakery", "Pain au Chocolat", "BAK-001", 3500, "standard", false, 18},
    {"blueberry-muffin", "cat-bakery", "Blueberry Muffin", "BAK-002", 2800, "standard", false, 15},
    {"banana-bread", "cat-bakery", "Banana Bread", "BAK-003", 2500, "standard"},
    {"cinnamon-roll", "cat-bakery", "Cinnamon Roll", "BAK-004", 3000, "standard"},
    {"cheesecake", "cat-bakery", "Cheesecake", "BAK-005", 4500, "standard"},
    {"brownie", "cat-bakery", "Brownie", "BAK-006", 2500, "standard"},
    {"chicken-wrap", "cat-food", "Chicken Wrap", "FD-003", 6000, "standard"},
    {"tea-leaf-salad", "cat-food", "Tea Leaf Salad", "FD-004", 4500, "standard"},
    {"fried-rice", "cat-food", "Fried Rice", "FD-005", 5500, "standard"},
    {"noodle-soup", "cat-food", "Noodle Soup", "FD-006", 5000, "standard"},
    {"caesar-salad", "cat-food", "Caesar Salad", "FD-007", 6000, "standard"},
    {"egg-toast", "cat-food", "Egg Toast", "FD-008", 3500, "standard"},
    {"house-beans", "cat-retail", "House Blend Beans 250g", "RTL-001", 12000, "no_tax", false, 20},
    {"drip-bags", "cat-retail", "Drip Coffee Bags (10)", "RTL-002", 8000, "no_tax", false, 25},
    {"tea-leaves", "cat-retail", "Tea Leaves 100g", "RTL-003", 6000, "no_tax", false, 15},
    {"tumbler", "cat-retail", "Steel Tumbler", "RTL-004", 15000, "standard", false, 8},
    {"reusable-cup", "cat-retail", "Reusable Cup", "RTL-005", 9000, "standard", false, 10},
};

// The categories that generated products go through in turn. The order differs from the positions
// in demoCategories and decides only which category a generated product falls into, but each id
// has to exist there.
const char* const kCategoryIds[] = {"cat-coffee", "cat-tea",    "cat-cold",
                                    "cat-bakery", "cat-food",   "cat-retail"};

// The row shape shared by menu and generated products. It starts as a product without counted
// stock or modifiers; demoProducts overwrites those fields where a menu row asks for it. The cost
// is set at 40% of the price, so a price of 2500 gives a cost of 1000.
json product(const std::string& id, const std::string& category, const std::string& name,
             const std::string& sku, const std::string& barcode, double price,
             const std::string& taxClass, int position, int version) {
  // The inner double braces matter: {{"id", category}} makes an object, while {"id", category} as
  // the value would become a two-element array.
  return {{"id", id},
          {"business_id", kBusiness},
          {"category", {{"id", category}}},
          {"name", name},
          {"sku", sku},
          {"barcode", barcode},
          {"price", price},
          {"alternate_name", nullptr},
          {"cost_price", price * 0.4},
          {"stock_quantity", nullptr},
          {"tax_class", taxClass},
          {"is_active", true},
          {"image_url", nullptr},
          {"vertical", "fnb"},
          {"position", position},
          {"custom_data", json::object()},
          {"modifier_groups", json::array()},
          {"data_version", version}};
}

}  // namespace

// Weights the digits 1, 3, 1, 3 and so on from the left, which is right only for exactly twelve
// digits. Neither the length nor the characters are checked, so the caller has to pass twelve
// ASCII digits.
std::string ean13(const std::string& twelve) {
  int sum = 0;
  for (std::size_t i = 0; i < twelve.size(); ++i) {
    sum += (twelve[i] - '0') * (i % 2 == 0 ? 1 : 3);
  }
  // For 885000000001 the sum is 8 + 24 + 5 + 3 = 40, and the outer % 10 turns 10 - 0 into the
  // digit 0 instead of a 10 that is no single digit. For 885000000002 the sum is 43 and the digit
  // is 7.
  return twelve + static_cast<char>('0' + (10 - sum % 10) % 10);
}

// Takes the business id as a parameter so that rows of the same shape can be made for a business
// other than kBusiness. `id` and `name` must point to text, as neither is checked for null.
json demoCategory(std::string_view businessId, const char* id, const char* name, int position) {
  return json{{"id", id},
              {"business_id", std::string(businessId)},
              {"name", name},
              {"parent_id", nullptr},
              {"alternate_name", nullptr},
              {"position", position},
              {"is_active", true},
              {"image_url", nullptr},
              {"data_version", 1}};
}

// These six ids are the ones kMenu and kCategoryIds use; a product with a category not listed here
// would point at no row. The last argument is the category's "position", counted from 1.
json demoCategories() {
  auto category = [](const char* id, const char* name, int position) {
    return demoCategory(kBusiness, id, name, position);
  };
  return json::array({category("cat-coffee", "Coffee", 1), category("cat-tea", "Tea", 2),
                      category("cat-food", "Food", 3), category("cat-cold", "Cold Drinks", 4),
                      category("cat-bakery", "Bakery", 5), category("cat-retail", "Retail", 6)});
}

// Size demands exactly one choice, since its minimum and maximum are both 1, and Small carries an
// adjustment of 0. Milk has a minimum of 0, so it can be left out, and takes one choice at most.
// demoProducts puts the ids of both groups on each coffee.
json demoModifierGroups() {
  auto modifier = [](const char* id, const char* name, double price) {
    return json{{"id", id}, {"name", name}, {"price_adjustment", price}, {"is_active", true}};
  };
  return json::array({json{{"id", "mg-size"},
                           {"business_id", kBusiness},
                           {"name", "Size"},
                           {"min_selections", 1},
                           {"max_selections", 1},
                           {"is_active", true},
                           {"modifiers", json::array({modifier("mod-small", "Small", 0),
                                                      modifier("mod-large", "Large", 500)})}},
                      json{{"id", "mg-milk"},
                           {"business_id", kBusiness},
                           {"name", "Milk"},
                           {"min_selections", 0},
                           {"max_selections", 1},
                           {"is_active", true},
                           {"modifiers", json::array({modifier("mod-oat", "Oat milk", 700),
                                                      modifier("mod-soy", "Soy milk", 500)})}}});
}

// The first loop takes rows from kMenu and the second generates what is still wanted. A count of 0
// or less gives the whole menu of 40; a count below 40 cuts it, so 3 gives Espresso, Cafe Latte
// and Cappuccino; a count of 100 adds 60 generated products.
json demoProducts(int count) {
  json products = json::array();
  const int menuSize = static_cast<int>(std::size(kMenu));
  const int wanted = count > 0 ? count : menuSize;
  // The last position given in each category. A new key starts at 0 and is raised before use, so
  // positions begin at 1. Both loops share the map, so generated products continue after the
  // menu's own: Item 00041 falls into cat-food, which has eight menu items, and gets position 9.
  std::map<std::string, int> positions;
  for (int i = 0; i < wanted && i < menuSize; ++i) {
    const MenuItem& m = kMenu[i];
    // Twelve digits and the terminating null. The number comes from the row's place in kMenu, so a
    // row put in the middle would change the barcode of each row after it; new rows belong at the
    // end.
    char digits[13];
    std::snprintf(digits, sizeof(digits), "885000000%03d", i + 1);
    json item = product(std::string("prod-") + m.id, m.category, m.name, m.sku, ean13(digits),
                        m.price, m.taxClass, ++positions[m.category], 1);
    // Only the ids are nested here; the groups' names, limits and modifiers are in
    // demoModifierGroups.
    if (m.coffee) item["modifier_groups"] = json::array({{{"id", "mg-size"}}, {{"id", "mg-milk"}}});
    // A count of 0 is tracked as well. Rows with -1 get no "is_trackable" and keep the null
    // "stock_quantity" from product.
    if (m.trackedStock >= 0) {
      item["is_trackable"] = true;
      item["stock_quantity"] = m.trackedStock;
    }
    products.push_back(std::move(item));
  }
  // Generated products come one version apart, so a pull pages through them.
  for (int i = menuSize; i < wanted; ++i) {
    // The remainder walks through the six ids in turn: the first generated product has i = 40, and
    // 40 % 6 = 4 picks cat-food.
    const std::string category = kCategoryIds[i % std::size(kCategoryIds)];
    // Room for seven digits and the null. Ids and SKUs are built from this text, so they stay
    // distinct up to 9,999,999 products.
    char number[8];
    std::snprintf(number, sizeof(number), "%05d", i + 1);
    char digits[13];
    // The prefix 20 and ten digits make the twelve that ean13 needs. Menu barcodes begin with 885,
    // so the two kinds cannot collide.
    std::snprintf(digits, sizeof(digits), "20%010d", i + 1);
    // Prices repeat every 50 products, from 1000 to 5900: i = 40 gives 1000 + 40 * 100 = 5000, and
    // i = 50 is back at 1000. The version is i + 1, so Item 00041 has version 41, while menu
    // products all have version 1.
    products.push_back(product(std::string("prod-gen-") + number, category,
                               std::string("Item ") + number, std::string("GEN-") + number,
                               ean13(digits), 1000 + (i % 50) * 100, "standard",
                               ++positions[category], i + 1));
  }
  return products;
}

// Recipes for the drinks, so the sale screen shows what the stock still makes and every sale
// moves ingredient stock; amounts are in each ingredient's base unit.
json demoMaterials() {
  // `stock` and `reorderPoint` are in `baseUnit`, not in `unit`: the beans have the unit kg, and
  // their 5000 is in grams.
  auto ingredient = [](const char* id, const char* name, const char* unit, const char* baseUnit,
                       const char* dimension, double stock, double reorderPoint) {
    return json{{"id", id},           {"business_id", kBusiness},
                {"name", name},       {"unit", unit},
                {"base_unit", baseUnit}, {"dimension", dimension},
                {"cost_per_unit", 0}, {"current_stock", stock},
                {"reorder_point", reorderPoint}, {"active", true},
                {"data_version", 1}};
  };
  struct Use {
    const char* ingredient;
    double quantity;
    const char* unit;
  };
  // The initializer_list does not own its elements. They live as long as `recipes` because that
  // array is brace-initialized in place, so a Recipe must not be kept or returned beyond this
  // function.
  struct Recipe {
    const char* product;
    std::initializer_list<Use> uses;
  };
  // Products and ingredients are named without their "prod-" and "ing-" prefixes, which the loop
  // below adds. The product has to be an id in kMenu and the ingredient one of those listed in the
  // returned object. At 18 g a cup, the 5000 g of beans cover 277 cups.
  const Recipe recipes[] = {
      {"espresso", {{"beans", 18, "g"}}},
      {"latte", {{"beans", 18, "g"}, {"milk", 200, "ml"}}},
      {"cappuccino", {{"beans", 18, "g"}, {"milk", 150, "ml"}}},
      {"americano", {{"beans", 18, "g"}}},
      {"flat-white", {{"beans", 18, "g"}, {"milk", 120, "ml"}}},
      {"mocha", {{"beans", 18, "g"}, {"milk", 180, "ml"}, {"syrup", 20, "ml"}}},
      {"caramel-macchiato", {{"beans", 18, "g"}, {"milk", 180, "ml"}, {"syrup", 25, "ml"}}},
      {"long-black", {{"beans", 18, "g"}}},
      {"iced-latte", {{"beans", 18, "g"}, {"milk", 180, "ml"}}},
      {"iced-americano", {{"beans", 18, "g"}}},
      {"green-tea", {{"tea", 5, "g"}}},
      {"milk-tea", {{"tea", 6, "g"}, {"milk", 100, "ml"}}},
      {"black-tea", {{"tea", 5, "g"}}},
      {"jasmine-tea", {{"tea", 5, "g"}}},
      {"lemon-tea", {{"tea", 5, "g"}, {"syrup", 15, "ml"}}},
      {"chai-latte", {{"tea", 5, "g"}, {"milk", 150, "ml"}}},
  };
  json recipeRows = json::array();
  json items = json::array();
  for (const auto& recipe : recipes) {
    const std::string recipeId = std::string("rcp-") + recipe.product;
    // A yield of 1 makes the quantities below those of a single drink.
    recipeRows.push_back({{"id", recipeId},
                          {"business_id", kBusiness},
                          {"product_id", std::string("prod-") + recipe.product},
                          {"yield_qty", 1},
                          {"data_version", 1}});
    for (const auto& use : recipe.uses) {
      // The id joins product and ingredient, as in "rci-latte-milk", so it is unique only while a
      // recipe names each ingredient once. "modifier_id" is null on each row: no use is tied to a
      // choice such as Large or Oat milk.
      items.push_back({{"id", "rci-" + std::string(recipe.product) + "-" + use.ingredient},
                       {"business_id", kBusiness},
                       {"recipe_id", recipeId},
                       {"modifier_id", nullptr},
                       {"ingredient_id", std::string("ing-") + use.ingredient},
                       {"quantity", use.quantity},
                       {"unit", use.unit},
                       {"waste_pct", 0},
                       {"data_version", 1}});
    }
  }
  return json{
      {"ingredients",
       json::array({ingredient("ing-beans", "Coffee beans", "kg", "g", "mass", 5000, 1000),
                    ingredient("ing-milk", "Milk", "l", "ml", "volume", 8000, 2000),
                    // Below its reorder point, so the bell has low stock to report; no recipe
                    // uses it, so nothing on the menu runs short.
                    ingredient("ing-oat-milk", "Oat milk", "l", "ml", "volume", 800, 1000),
                    ingredient("ing-tea", "Tea leaves", "kg", "g", "mass", 1500, 300),
                    ingredient("ing-syrup", "Sugar syrup", "l", "ml", "volume", 2000, 500)})},
      {"recipes", recipeRows},
      {"recipe_items", items}};
}

// Suppliers and customers share one row shape and are told apart by "entity_type". The customers
// cover the cases of both contacts, only one and none, with and without a tier. The stamp card
// belongs to cust-2, so that id has to stay.
json demoEntities() {
  auto entity = [](const char* id, const char* type, const char* name, const char* phone,
                   const char* email, const char* tier) {
    // A null pointer becomes a JSON null here; it must not reach the string conversion, which
    // needs real text.
    return json{{"id", id},
                {"business_id", kBusiness},
                {"entity_type", type},
                {"name", name},
                {"phone", phone ? json(phone) : json()},
                {"email", email ? json(email) : json()},
                {"membership_tier_id", tier ? json(tier) : json()},
                {"custom_data", json::object()},
                {"data_version", 1}};
  };
  return json::array({
      entity("sup-1", "supplier", "Bakery Supplies", "09 420 100 100", nullptr, nullptr),
      entity("sup-2", "supplier", "Tea Traders", "09 420 200 200", nullptr, nullptr),
      entity("sup-3", "supplier", "Golden Bean Roasters", nullptr, "orders@goldenbean.test",
             nullptr),
      entity("cust-1", "customer", "Aung Aung", "09 111 222 333", "aung@mail.test", "tier-gold"),
      entity("cust-2", "customer", "Hnin Wai", "09 222 333 444", "hnin@mail.test", "tier-silver"),
      entity("cust-3", "customer", "Zaw Min", "09 333 444 555", nullptr, "tier-silver"),
      entity("cust-4", "customer", "Ei Mon", "09 444 555 666", nullptr, nullptr),
      entity("cust-5", "customer", "Kyaw Kyaw", nullptr, "kyaw@mail.test", nullptr),
      entity("cust-6", "customer", "Thu Zar", "09 666 777 888", nullptr, nullptr),
      entity("cust-7", "customer", "Min Thant", "09 777 888 999", nullptr, nullptr),
      entity("cust-8", "customer", "Yadanar", nullptr, nullptr, nullptr),
  });
}

// The ids are the ones customers carry in "membership_tier_id". `percent` is in whole percent, so
// 5 means 5%, not a fraction.
json demoMembershipTiers() {
  auto tier = [](const char* id, const char* name, double percent, int position) {
    return json{{"id", id},           {"business_id", kBusiness}, {"name", name},
                {"discount_percent", percent}, {"position", position}, {"is_active", true},
                {"data_version", 1}};
  };
  return json::array({tier("tier-silver", "Silver", 5, 1), tier("tier-gold", "Gold", 10, 2)});
}

json demoStampCard() {
  // The reward names what it gives: one of the coffees, as the supplier links name their item.
  json coffees = json::array();
  // Chosen by category and not by the coffee flag, so Iced Latte and Iced Americano, which are in
  // cat-cold, do not count for the reward.
  for (const MenuItem& m : kMenu) {
    if (std::string(m.category) == "cat-coffee") coffees.push_back(std::string("prod-") + m.id);
  }
  // The redeem step in demo_payments.cc reads "item_ids" and "max_value" under
  // "/template/reward_config", so that nesting has to stay. With a maximum of 3500, a Mocha at
  // 4000 is worth 3500 off and an Espresso at 2500 is worth 2500.
  return {{"id", "sc-1"},
          {"entity_id", "cust-2"},
          {"status", "completed"},
          {"current_stamps", 10},
          {"template",
           {{"name", "Coffee Lover"},
            {"required_stamps", 10},
            {"reward_description", "One free coffee (up to 3,500 K)"},
            {"reward_config",
             {{"type", "free_item"},
              {"description", "One free coffee"},
              {"item_type", "product"},
              {"item_ids", std::move(coffees)},
              {"max_value", 3500}}}}}};
}

// Roles are matched by exact text. Any role other than cashier and waiter, an unknown one
// included, gets the limit of 20.
json demoPermissions(const std::string& role) {
  if (role == "cashier") return {{"max_discount_percent", 10}};
  if (role == "waiter") return {{"max_discount_percent", 5}};
  return {{"max_discount_percent", 20}};
}

}  // namespace morvane::dev

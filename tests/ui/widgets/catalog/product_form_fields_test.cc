/*
 * Checks the building blocks of a product form: linked pricing fields, pickers for category and
 * tax class, a note, a folding section and a toggle. Number formatting and list building go
 * through static functions and need no widget. The widgets are changed from code, and their
 * callbacks push what they report into a vector that the test reads back. Only the section is put
 * into a window, since whether a widget is mapped depends on one.
 */
#include "app/ui/widgets/catalog/product_form_fields.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/ui/support/ui_test_support.h"

namespace morvane {
namespace {

using testing::findAs;
using testing::findByName;

Category category(std::string id, std::string name, std::optional<std::string> parent = {}) {
  Category c;
  c.id = std::move(id);
  c.name = std::move(name);
  c.parentId = std::move(parent);
  return c;
}

// Three bare text buffers with the object that links them. A write to one buffer reaches the
// others through it, so the tests need no entry widgets.
class PricingTrio {
 public:
  PricingTrio()
      : fields_(cost, margin, price, true, {"cost", "margin", "price"}) {}
  TextHolder cost = Gtk::EntryBuffer::create();
  TextHolder margin = Gtk::EntryBuffer::create();
  TextHolder price = Gtk::EntryBuffer::create();

 private:
  // Declared last: it is built from the three buffers, so they must exist before it, and it is
  // destroyed before them.
  ProductPricingFields fields_;
};

TEST(ProductPricingFieldsTest, CostAndMarginGiveThePriceAndAPriceGivesTheMargin) {
  PricingTrio trio;
  // 1000 raised by 25 % is 1250; then 1300 is 300 above the cost, and 300 / 1000 is 30 %. The cost
  // is an input only and is not written back.
  trio.cost->set_text("1000");
  trio.margin->set_text("25");
  EXPECT_EQ(trio.price->get_text(), "1250");
  trio.price->set_text("1300");
  EXPECT_EQ(trio.margin->get_text(), "30");
  EXPECT_EQ(trio.cost->get_text(), "1000");

  PricingTrio thirds;
  thirds.cost->set_text("3");
  thirds.price->set_text("10");
  // (10 - 3) / 3 is 233.33 %, written as 233.3. Computing the price again from that rounded margin
  // would give 9.999 instead of 10.
  EXPECT_EQ(thirds.margin->get_text(), "233.3");
  EXPECT_EQ(thirds.price->get_text(), "10");  // the margin written back leaves the price alone
}

TEST(ProductPricingFieldsTest, NoUsableCostOrMarginRecomputesNothing) {
  struct Case {
    const char* cost;
    const char* margin;
    const char* price;
  };
  const Case cases[] = {{"0", "25", "7"}, {"", "25", "7"}, {"abc", "25", "7"}, {"-4", "25", "7"},
                        {"10", "", "7"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("cost '") + c.cost + "' margin '" + c.margin + "'");
    PricingTrio trio;
    // The order matters for the last case: with cost 10, the price 7 can already put a margin of
    // -30 in the buffer, and emptying the margin afterwards must leave the 7 alone. In the other
    // cases the cost itself is unusable.
    trio.cost->set_text(c.cost);
    trio.price->set_text(c.price);
    trio.margin->set_text(c.margin);
    EXPECT_EQ(trio.price->get_text(), c.price);
    EXPECT_EQ(trio.margin->get_text(), c.margin);
  }
}

TEST(ProductPricingFieldsTest, NumbersAreWrittenShortAndRoundedHalfAway) {
  EXPECT_EQ(ProductPricingFields::trimDouble(1250.0), "1250");
  EXPECT_EQ(ProductPricingFields::trimDouble(12.5), "12.5");
  EXPECT_EQ(ProductPricingFields::trimDouble(0.1 + 0.2), "0.3");
  EXPECT_EQ(ProductPricingFields::formatMargin(233.33333), "233.3");
  // 0.25 is exact in binary, so this is a true tie: half to even would give 0.2.
  EXPECT_EQ(ProductPricingFields::formatMargin(0.25), "0.3");
  EXPECT_EQ(ProductPricingFields::formatMargin(-0.25), "-0.3");
  EXPECT_EQ(ProductPricingFields::parse(" 12.5 "), 12.5);
  for (const char* bad : {"", "12,5", "abc", "NaN", "Infinity"}) {
    EXPECT_FALSE(ProductPricingFields::parse(bad)) << bad;
  }
}

TEST(ProductCategoryPickerTest, TopCategoriesWithTheirChildrenOneLevelDeep) {
  const std::vector<Category> list = {
      category("tea", "Tea", "drinks"), category("drinks", "Drinks"),
      category("green", "Green", "tea"),      // a grandchild: not offered
      category("orphan", "Lost", "missing"),  // its parent is not listed: not offered
      category("food", "Food"),
  };
  using Entry = ProductCategoryPicker::Entry;
  EXPECT_EQ(ProductCategoryPicker::entries(list, std::nullopt),
            (std::vector<Entry>{{"drinks", "Drinks"}, {"tea", "Drinks › Tea"}, {"food", "Food"}}));
  EXPECT_EQ(ProductCategoryPicker::entries(list, "tea").size(), 3u);
  // An id the list lacks is added last, with the id as its own label, so the stored value stays
  // visible.
  EXPECT_EQ(ProductCategoryPicker::entries(list, "gone-id").back(), (Entry{"gone-id", "gone-id"}));

  // The drop-down shows the unknown id and reports only a choice made while enabled.
  std::vector<std::string> chosen;
  ProductCategoryPicker picker(list, "gone-id", true,
                               [&](const std::string& id) { chosen.push_back(id); }, "cat");
  EXPECT_EQ(picker.combo().get_active_text(), "gone-id");
  picker.combo().set_active_id("tea");
  EXPECT_EQ(chosen, std::vector<std::string>{"tea"});
  ProductCategoryPicker locked(list, "food", false,
                               [&](const std::string& id) { chosen.push_back(id); }, "cat");
  // Insensitivity stops a person, not a call from code: set_active_id still changes the combo, so
  // the picker itself must hold the report back. The count stays at the one choice made above.
  locked.combo().set_active_id("drinks");
  EXPECT_EQ(chosen.size(), 1u);
  EXPECT_FALSE(locked.combo().get_sensitive());
}

TEST(ProductTaxClassPickerTest, AnUnknownStoredClassIsAnEighthEntryAndStaysSelected) {
  EXPECT_EQ(ProductTaxClassPicker::options("standard").size(), 7u);
  // The seven regular classes come first and the stored one last; without that entry the combo
  // would have nothing to select for it.
  const auto options = ProductTaxClassPicker::options("vat_7");
  ASSERT_EQ(options.size(), 8u);
  EXPECT_EQ(options.front(), "standard");
  EXPECT_EQ(options.back(), "vat_7");
  ProductTaxClassPicker picker("vat_7", true, [](const std::string&) {}, "tax");
  EXPECT_EQ(picker.combo().get_active_id(), "vat_7");
}

TEST(ProductModifierGroupsNoteTest, OnlyANonEmptyListCountsAsAttached) {
  const std::string attached = "Modifier groups attached (managed in the web admin)";
  const std::string none = "No modifier groups (managed in the web admin)";
  struct Case {
    std::optional<std::string> customData;
    std::string text;
  };
  // Only an object whose modifier_group_ids holds an id counts. An array at the top level, broken
  // JSON and no data read as none instead of raising an error.
  const Case cases[] = {
      {R"({"modifier_group_ids":["mg-1"]})", attached},
      {R"({"modifier_group_ids":[]})", none},
      {R"({"is_trackable":true})", none},
      {R"(["mg-1"])", none},
      {"not json", none},
      {std::nullopt, none},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProductModifierGroupsNote::text(c.customData), c.text) << c.customData.value_or("-");
  }
}

TEST(ProductFormSectionTest, AClosedSectionCountsItsChildrenAndTheHeaderToggles) {
  std::vector<Gtk::Widget*> children;
  for (int i = 0; i < 5; ++i) children.push_back(Gtk::make_managed<Gtk::Label>("child"));
  ProductFormSection section("Supplier (optional)", "system-users-symbolic", false, children);
  testing::TestWindow window;
  window.show(section);
  auto* count = findAs<Gtk::Label>(section, "product-section-count");
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(count->get_text(), "· 5");
  EXPECT_TRUE(count->get_mapped());
  EXPECT_FALSE(children[0]->get_mapped());

  // The header's widget name is derived from the title in lower case, space and brackets included.
  testing::click(section, "product-section-supplier (optional)");
  testing::waitNextFrame(section);
  EXPECT_TRUE(section.expanded());
  EXPECT_FALSE(count->get_mapped());
  EXPECT_TRUE(children[0]->get_mapped());
}

TEST(ProductTrackedToggleTest, AFlipReportsOnlyWhileEnabled) {
  std::vector<bool> flips;
  ProductTrackedToggle on(false, true, [&](bool v) { flips.push_back(v); }, "t");
  on.toggle().set_active(true);
  ProductTrackedToggle off(false, false, [&](bool v) { flips.push_back(v); }, "t");
  off.toggle().set_active(true);
  EXPECT_EQ(flips, std::vector<bool>{true});
}

}  // namespace
}  // namespace morvane

/*
 * Checks one cart line: its defaults and row id, the stored text of its modifiers, the modifier
 * total, the discount with its limits, and the copies made from it. The lines share one product
 * priced at 1000, so expected amounts follow from that price plus the modifiers, times the
 * quantity. The arithmetic runs from tables of cases whose label is printed when a case fails.
 * Amounts are compared exactly, so added rounding or a different order of arithmetic in the model
 * can fail a case.
 */
#include "app/models/cart_item.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace morvane {
namespace {

using Json = nlohmann::ordered_json;

const CartProduct kTea{"p-tea", "Tea", 1000};

// Goes through the real factory, then overwrites the price with any JSON value. The factory stores
// its price as a floating-point number, so text, null and booleans can only get in by this
// replacement.
SelectedModifier adjustment(Json value) {
  SelectedModifier modifier = makeSelectedModifier("m", "Extra", 0, "g", "Extras");
  modifier["price_adjustment"] = std::move(value);
  return modifier;
}

TEST(CartItemTest, NewLineHasDefaultsAndAFreshVersion4RowId) {
  // Both lines use the same product, so differing row ids show that the id is not derived from the
  // product.
  const CartItem a(kTea);
  const CartItem b(kTea);
  EXPECT_EQ(a.quantity(), 1);
  EXPECT_TRUE(a.selectedModifiers().empty());
  EXPECT_FALSE(a.notes() || a.discountType() || a.discountValue());
  EXPECT_NE(a.rowId(), b.rowId());
  // regex_match has to match the whole string, so extra text around the id fails too. The 4 and
  // the [89ab] are the version and variant digits of a random UUID.
  EXPECT_TRUE(std::regex_match(
      a.rowId(),
      std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
  // An id that is passed in is kept as it stands, with no demand that it look like a UUID.
  EXPECT_EQ(CartItem(kTea, {.rowId = "given"}).rowId(), "given");
}

TEST(CartItemTest, SelectedModifierKeepsItsKeyOrder) {
  // Compares text because key order is the point: ordered_json keeps insertion order, where the
  // plain json type would sort the keys. The 500 prints as 500.0 because it is held as a double.
  EXPECT_EQ(
      makeSelectedModifier("m1", "Large", 500, "g1", "Size").dump(),
      R"({"id":"m1","name":"Large","price_adjustment":500.0,"group_id":"g1","group_name":"Size"})");
}

// The text a stored line keeps of its modifiers: a compact JSON array, each in its key order.
TEST(CartItemTest, ModifiersTextIsTheCompactArrayOfThem) {
  const SelectedModifier large = makeSelectedModifier("m1", "Large", 500, "g1", "Size");
  const SelectedModifier oat = makeSelectedModifier("m2", "Oat \"milk\" é", 50, "g2", "Milk");
  EXPECT_EQ(selectedModifiersText({}), "[]");
  EXPECT_EQ(
      selectedModifiersText({large}),
      R"([{"id":"m1","name":"Large","price_adjustment":500.0,"group_id":"g1","group_name":"Size"}])");
  EXPECT_EQ(selectedModifiersText({large, oat}),
            R"([{"id":"m1","name":"Large","price_adjustment":500.0,"group_id":"g1",)"
            R"("group_name":"Size"},{"id":"m2","name":"Oat \"milk\" é","price_adjustment":50.0,)"
            R"("group_id":"g2","group_name":"Milk"}])");
}

TEST(CartItemTest, ModifierTotalReadsEachAdjustmentFromItsTextForm) {
  struct Case {
    const char* label;
    std::vector<SelectedModifier> modifiers;
    double total;
  };
  // Missing and null are separate cases, so the key is erased here rather than set to null.
  SelectedModifier withoutKey = makeSelectedModifier("m", "Plain", 0, "g", "G");
  withoutKey.erase("price_adjustment");
  // An unreadable price counts as 0 and does not spoil the rest of the sum; true counts as 0 too,
  // not 1. Negative prices are not clamped: -200 + 50 gives -150.
  const std::vector<Case> cases = {
      {"number", {adjustment(500)}, 500},
      {"numeric text", {adjustment("500")}, 500},
      {"number and text add up", {adjustment(500), adjustment("250.5")}, 750.5},
      {"text with spaces", {adjustment(" 12 ")}, 12},
      {"unreadable text", {adjustment("abc")}, 0},
      {"null", {adjustment(nullptr)}, 0},
      {"boolean", {adjustment(true)}, 0},
      {"missing key", {withoutKey, adjustment(100)}, 100},
      {"negative", {adjustment(-200), adjustment(50)}, -150},
      {"not rounded", {adjustment(0.125)}, 0.125},
      {"no modifiers", {}, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CartItem(kTea, {.selectedModifiers = c.modifiers}).modifierTotal(), c.total)
        << c.label;
  }
}

// A percentage is taken of the line's gross, a fixed value once per unit, and the result is held
// between 0 and the gross. For two units the gross is 3000: 10 % gives 300, fixed 100 gives 200,
// and fixed 2000 would give 4000 but stops at 3000. With either type or value missing the discount
// is 0.
TEST(CartItemTest, ItemDiscountStaysBetweenZeroAndTheGross) {
  struct Case {
    const char* label;
    int quantity;
    std::optional<std::string> type;
    std::optional<double> value;
    double discount;
  };
  // Gross = (1000 + 500) × quantity.
  const std::vector<Case> cases = {
      {"percentage", 2, "percentage", 10, 300},
      {"fixed counts per unit", 2, "fixed", 100, 200},
      {"any other type is fixed", 3, "amount", 100, 300},
      {"percentage above 100 capped at gross", 1, "percentage", 150, 1500},
      {"fixed above gross capped", 2, "fixed", 2000, 3000},
      {"negative fixed gives 0", 2, "fixed", -100, 0},
      {"negative percentage gives 0", 1, "percentage", -10, 0},
      {"zero value", 1, "percentage", 0, 0},
      {"no type", 1, std::nullopt, 10, 0},
      {"no value", 1, "fixed", std::nullopt, 0},
      {"not rounded", 1, "percentage", 33.3333, 1500 * (33.3333 / 100)},
  };
  for (const auto& c : cases) {
    const CartItem line(kTea, {.quantity = c.quantity,
                               .selectedModifiers = {adjustment(500)},
                               .discountType = c.type,
                               .discountValue = c.value});
    // Exact equality on doubles: the "not rounded" row divides 33.3333 by 100 before multiplying,
    // and the model has to arrive at that same double.
    EXPECT_EQ(line.itemDiscount(), c.discount) << c.label;
    EXPECT_EQ(line.lineTotal(), line.gross() - c.discount) << c.label;
  }
}

TEST(CartItemTest, CopiesKeepTheRowIdAndOnlyChangeWhatTheySay) {
  const CartItem line(kTea, {.quantity = 3,
                             .selectedModifiers = {adjustment(100)},
                             .notes = "no sugar",
                             .discountType = "fixed",
                             .discountValue = 50});

  // copyWith sets, but cannot remove.
  const CartItem same = line.copyWith(std::nullopt, std::nullopt, std::nullopt);
  EXPECT_EQ(same.notes(), "no sugar");
  EXPECT_EQ(same.discountType(), "fixed");
  EXPECT_EQ(same.discountValue(), 50);
  // Given values replace the old ones; the row id, quantity and modifiers are not among the
  // arguments and carry over.
  const CartItem changed = line.copyWith("hot", "percentage", 5);
  EXPECT_EQ(changed.rowId(), line.rowId());
  EXPECT_EQ(changed.quantity(), 3);
  EXPECT_EQ(changed.selectedModifiers(), line.selectedModifiers());
  EXPECT_EQ(changed.notes(), "hot");
  EXPECT_EQ(changed.discountType(), "percentage");
  EXPECT_EQ(changed.discountValue(), 5);

  // Since nullopt means "keep" to copyWith, removing a discount takes this separate call, which
  // drops type and value together.
  const CartItem plain = line.withoutDiscount();
  EXPECT_EQ(plain.rowId(), line.rowId());
  EXPECT_EQ(plain.notes(), "no sugar");
  EXPECT_FALSE(plain.discountType() || plain.discountValue());

  // Here nullopt does clear the notes, the opposite of what it means to copyWith.
  const CartItem quiet = line.withNotes(std::nullopt);
  EXPECT_EQ(quiet.rowId(), line.rowId());
  EXPECT_FALSE(quiet.notes());
  EXPECT_EQ(quiet.discountValue(), 50);
}

}  // namespace
}  // namespace morvane

/*
 * Pins how a bill is added up, from cart lines to the grand total. Cart items or stored items
 * become BillLine values of gross and discount, BillTotals::of combines them with the tax settings
 * and the bill, membership and voucher discounts, and expectTotals compares the resulting ten
 * fields. Most cases sit in one table run by a single parameterised test. Their figures fix the
 * order of the steps: tax is taken per line on the gross, line discounts lead to the subtotal, and
 * the remaining discounts come off after that.
 */
#include "app/models/bill_totals.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/models/cart_item.h"
#include "app/models/tax_calculator.h"

namespace morvane {
namespace {

// The first number is the percentage behind govtTaxTotal, the second the one behind
// serviceTaxTotal: on a gross of 6500 they give 325 and 650.
const TaxConfig kGovtAndService{"govt_and_service", 5, 10};
const TaxConfig kNoTax{"no_tax", 0, 0};

void expectTotals(const BillTotals& actual, const BillTotals& expected) {
  // Field by field so that a failure names the field; exact, the rounding points are the point.
  EXPECT_EQ(actual.itemDiscountTotal, expected.itemDiscountTotal);
  EXPECT_EQ(actual.subtotal, expected.subtotal);
  EXPECT_EQ(actual.govtTaxTotal, expected.govtTaxTotal);
  EXPECT_EQ(actual.serviceTaxTotal, expected.serviceTaxTotal);
  EXPECT_EQ(actual.taxTotal, expected.taxTotal);
  EXPECT_EQ(actual.cartDiscount, expected.cartDiscount);
  EXPECT_EQ(actual.voucherDiscount, expected.voucherDiscount);
  EXPECT_EQ(actual.membershipDiscount, expected.membershipDiscount);
  EXPECT_EQ(actual.totalDiscount, expected.totalDiscount);
  EXPECT_EQ(actual.grandTotal, expected.grandTotal);
}

// The gross is (1500 + 500) × 2 = 4000 for A and 2500 for B, together 6500. Line discounts of 400
// and 300 leave a subtotal of 5800. Tax is taken on 6500: 325 + 650 = 975. The bill discount is 10
// % of 5800 = 580, membership 5 % = 290, the voucher 1000. The grand total is 5800 + 975 - 580 -
// 290 - 1000 = 4905, and all discounts add up to 2570.
TEST(BillTotalsTest, WorkedExampleWithEveryKindOfDiscount) {
  // Line A: 1500 with a 500 modifier, ×2, 10 % off. Line B: 2500, fixed 300 off.
  const CartItem a(CartProduct{"p-a", "A", 1500},
                   {.quantity = 2,
                    .selectedModifiers = {makeSelectedModifier("m", "Large", 500, "g", "Size")},
                    .discountType = "percentage",
                    .discountValue = 10});
  const CartItem b(CartProduct{"p-b", "B", 2500}, {.discountType = "fixed", .discountValue = 300});
  const BillTotals totals =
      BillTotals::of("percentage", 10, {BillLine::fromCartItem(a), BillLine::fromCartItem(b)}, 5,
                     kGovtAndService, 1000);
  expectTotals(totals, {.itemDiscountTotal = 700,
                        .subtotal = 5800,
                        .govtTaxTotal = 325,
                        .serviceTaxTotal = 650,
                        .taxTotal = 975,
                        .cartDiscount = 580,
                        .voucherDiscount = 1000,
                        .membershipDiscount = 290,
                        .totalDiscount = 2570,
                        .grandTotal = 4905});
}

struct BillCase {
  const char* label;
  // Type and value are separate optionals because a type without a value is a case of its own and
  // has to count as no discount.
  std::optional<std::string> discountType;
  std::optional<double> discountValue;
  // Each line is gross, then discount: {1000, 500} has a subtotal of 500 but is taxed on 1000.
  std::vector<BillLine> lines;
  std::optional<double> membershipPercent;
  TaxConfig tax;
  double voucher;
  // Members that a case does not name keep the defaults of BillTotals, and expectTotals compares
  // them all the same.
  BillTotals expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BillCase. Without it, a failing case could be shown as raw bytes.
void PrintTo(const BillCase& c, std::ostream* os) { *os << c.label; }

class BillTotalsCases : public ::testing::TestWithParam<BillCase> {};

TEST_P(BillTotalsCases, Totals) {
  const BillCase& c = GetParam();
  expectTotals(BillTotals::of(c.discountType, c.discountValue, c.lines, c.membershipPercent, c.tax,
                              c.voucher),
               c.expected);
}

// The lambda at the end turns each label into part of a test name, so labels must be unique and
// keep to letters, digits and underscores. Some figures traced: 5 % contained in 1050 is 1050 -
// 1050 / 1.05 = 50; 7.5 % of 333 is 24.975, rounded to 24.98 before the two lines are added; 10 %
// and 5 % of 333.33 round to 33.33 and 16.67. With 60 % twice, 1000 - 600 - 600 would be -200, so
// the grand total is floored at 0 while totalDiscount stays 1200.
INSTANTIATE_TEST_SUITE_P(
    Cases, BillTotalsCases,
    ::testing::Values(
        BillCase{"EmptyBill", std::nullopt, std::nullopt, {}, std::nullopt, kGovtAndService, 0, {}},
        BillCase{"EmptyBillEvenWithDiscounts", "percentage", 10, {}, 5, kGovtAndService, 0, {}},
        // Contained tax is not added: the grand total is what the customer saw on the shelf.
        BillCase{"IncludedTax",
                 std::nullopt,
                 std::nullopt,
                 {{1050, 0}},
                 std::nullopt,
                 {"tax_included", 5, 0},
                 0,
                 {.subtotal = 1050, .govtTaxTotal = 50, .taxTotal = 50, .grandTotal = 1050}},
        // Tax per line: 24.98 twice, where the same rate on 666 at once would give 49.95.
        BillCase{"TaxIsTakenPerLine",
                 std::nullopt,
                 std::nullopt,
                 {{333, 0}, {333, 0}},
                 std::nullopt,
                 {"tax_excluded", 7.5, 0},
                 0,
                 {.subtotal = 666, .govtTaxTotal = 49.96, .taxTotal = 49.96, .grandTotal = 715.96}},
        // Tax on the gross before the line discount, and discounts never reduce it.
        BillCase{"TaxOnGrossBeforeDiscounts",
                 "fixed",
                 100,
                 {{1000, 500}},
                 std::nullopt,
                 {"tax_excluded", 10, 0},
                 0,
                 {.itemDiscountTotal = 500,
                  .subtotal = 500,
                  .govtTaxTotal = 100,
                  .taxTotal = 100,
                  .cartDiscount = 100,
                  .totalDiscount = 600,
                  .grandTotal = 500}},
        // Bill and membership discounts rounded to two decimals; the line discount is not.
        BillCase{"RoundingPoints",
                 "percentage",
                 10,
                 {{400, 66.67}},
                 5,
                 kNoTax,
                 0,
                 {.itemDiscountTotal = 66.67,
                  .subtotal = 400 - 66.67,
                  .cartDiscount = 33.33,
                  .membershipDiscount = 16.67,
                  .totalDiscount = 66.67 + 33.33 + 16.67,
                  .grandTotal = (400 - 66.67) - 33.33 - 16.67}},
        BillCase{"FixedDiscountAboveSubtotalIsCapped",
                 "fixed",
                 5000,
                 {{1200, 200}},
                 std::nullopt,
                 kNoTax,
                 0,
                 {.itemDiscountTotal = 200,
                  .subtotal = 1000,
                  .cartDiscount = 1000,
                  .totalDiscount = 1200,
                  .grandTotal = 0}},
        BillCase{"NegativeFixedDiscountCountsZero",
                 "fixed",
                 -50,
                 {{1000, 0}},
                 std::nullopt,
                 kNoTax,
                 0,
                 {.subtotal = 1000, .grandTotal = 1000}},
        BillCase{"PercentAbove100IsCapped",
                 "percentage",
                 150,
                 {{1000, 0}},
                 std::nullopt,
                 kNoTax,
                 0,
                 {.subtotal = 1000, .cartDiscount = 1000, .totalDiscount = 1000, .grandTotal = 0}},
        BillCase{"ZeroDiscountValueIsNoDiscount",
                 "percentage",
                 0,
                 {{1000, 0}},
                 std::nullopt,
                 kNoTax,
                 0,
                 {.subtotal = 1000, .grandTotal = 1000}},
        BillCase{"TypeWithoutValueIsNoDiscount",
                 "fixed",
                 std::nullopt,
                 {{1000, 0}},
                 std::nullopt,
                 kNoTax,
                 0,
                 {.subtotal = 1000, .grandTotal = 1000}},
        // Any other type is a fixed amount.
        BillCase{"UnknownTypeIsFixed",
                 "amount",
                 250,
                 {{1000, 0}},
                 std::nullopt,
                 kNoTax,
                 0,
                 {.subtotal = 1000, .cartDiscount = 250, .totalDiscount = 250, .grandTotal = 750}},
        // A voucher larger than what is left floors the grand total but is carried in full.
        BillCase{"VoucherAboveWhatIsLeft",
                 std::nullopt,
                 std::nullopt,
                 {{1000, 0}},
                 std::nullopt,
                 {"tax_excluded", 10, 0},
                 5000,
                 {.subtotal = 1000,
                  .govtTaxTotal = 100,
                  .taxTotal = 100,
                  .voucherDiscount = 5000,
                  .totalDiscount = 5000,
                  .grandTotal = 0}},
        // The voucher is neither rounded nor capped.
        BillCase{"VoucherEntersUnrounded",
                 std::nullopt,
                 std::nullopt,
                 {{1000, 0}},
                 std::nullopt,
                 kNoTax,
                 0.125,
                 {.subtotal = 1000,
                  .voucherDiscount = 0.125,
                  .totalDiscount = 0.125,
                  .grandTotal = 999.875}},
        // Bill and membership both come off the same subtotal; membership is not capped.
        BillCase{"BillAndMembershipShareTheSubtotal",
                 "percentage",
                 60,
                 {{1000, 0}},
                 60,
                 kNoTax,
                 0,
                 {.subtotal = 1000,
                  .cartDiscount = 600,
                  .membershipDiscount = 600,
                  .totalDiscount = 1200,
                  .grandTotal = 0}},
        BillCase{"MembershipZeroOrNegativeGivesNothing",
                 std::nullopt,
                 std::nullopt,
                 {{1000, 0}},
                 -5,
                 kNoTax,
                 0,
                 {.subtotal = 1000, .grandTotal = 1000}},
        // Included tax: the base is the subtotal, and discounts come off it.
        BillCase{"IncludedTaxWithDiscounts",
                 "fixed",
                 50,
                 {{1050, 0}},
                 10,
                 {"tax_included", 5, 10},
                 0,
                 {.subtotal = 1050,
                  .govtTaxTotal = 50,
                  .taxTotal = 50,
                  .cartDiscount = 50,
                  .membershipDiscount = 105,
                  .totalDiscount = 155,
                  .grandTotal = 895}},
        BillCase{"UnknownTaxClassAddsNothing",
                 std::nullopt,
                 std::nullopt,
                 {{1000, 0}},
                 std::nullopt,
                 {"Tax_Excluded", 10, 10},
                 0,
                 {.subtotal = 1000, .grandTotal = 1000}}),
    [](const auto& info) { return std::string(info.param.label); });

// Follows one line through two stages: the figures of the cart item, then the BillLine made from
// it, which carries the gross and the discount and not the net 4950.
TEST(BillLineTest, WorkedLineWithTwoModifiersAndAPercentDiscount) {
  // 2000 + 500 + 250, quantity 2, 10 % off.
  const CartItem line(
      CartProduct{"p", "Set", 2000},
      {.quantity = 2,
       .selectedModifiers = {makeSelectedModifier("m1", "Egg", 500, "g", "Extras"),
                             makeSelectedModifier("m2", "Rice", 250, "g", "Extras")},
       .discountType = "percentage",
       .discountValue = 10});
  EXPECT_EQ(line.unitPrice(), 2750);
  // The discount is for the whole line and not per unit: 10 % of 2 × 2750 = 550.
  EXPECT_EQ(line.itemDiscount(), 550);
  EXPECT_EQ(line.lineTotal(), 4950);

  const BillLine bill = BillLine::fromCartItem(line);
  // The extra parentheses keep the preprocessor from splitting the braced value at its comma into
  // two macro arguments.
  EXPECT_EQ(bill, (BillLine{5500, 550}));
  // The tax base is the undiscounted 5500: 5 % gives 275, not 247.50.
  const TaxResult tax = TaxCalculator(TaxConfig{"tax_excluded", 5, 0}).calculate(bill.gross);
  EXPECT_EQ(tax.totalTax, 275);
}

// The item is a struct local to this test, so fromTransactionItem has to work with whatever type
// offers these members. Only the price is multiplied, 2750 × 2 = 5500; the stored discount of 550
// already covers the line and is taken over as it is.
TEST(BillLineTest, StoredLineGrossIsUnitPriceTimesQuantity) {
  struct StoredItem {
    double unitPrice;
    std::int64_t quantity;
    double discount;
  };
  EXPECT_EQ(BillLine::fromTransactionItem(StoredItem{2750, 2, 550}), (BillLine{5500, 550}));
}

}  // namespace
}  // namespace morvane

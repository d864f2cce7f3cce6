/*
 * Checks the whole cart: the totals derived from its lines, tax setting and order-level discounts,
 * and the copies made with fields changed or cleared. Totals are worked out when asked for, so a
 * test sets public fields and reads the result with no recalculation step between. The first test
 * prices a stamp card reward under several caps; the copy tests start from one cart with its
 * groups of order choices filled in, so a group wrongly lost or kept shows up.
 */
#include "app/models/cart_state.h"

#include <gtest/gtest.h>

namespace morvane {
namespace {

// membershipPriced is set to false, the opposite of its default, so a copy that resets it is
// noticed. No stampCardValue is set, so the stamp card takes nothing off this cart's totals.
CartState fullState() {
  CartState s;
  s.items = {CartItem(CartProduct{"p1", "Tea", 1000}, {.quantity = 2}),
             CartItem(CartProduct{"p2", "Cake", 2500})};
  s.taxConfig = TaxConfig{"govt_and_service", 5, 10};
  s.discountType = "percentage";
  s.discountValue = 10;
  s.discountReason = "regular";
  s.tableId = "t1";
  s.tableName = "Table 1";
  s.customerId = "c1";
  s.customerName = "Ann";
  s.heldTxnId = "txn-1";
  s.tabName = "Ann's tab";
  s.voucherCode = "V10";
  s.voucherDiscountAmount = 1000;
  s.voucherTemplateName = "Ten off";
  s.stampCardId = "sc1";
  s.stampCardDescription = "Free coffee";
  s.membershipDiscountPercent = 5;
  s.membershipTierName = "Gold";
  s.membershipPriced = false;
  return s;
}

// A stamp card's reward comes off what the till asks: the value the card names, never more than
// one unit of the dearest line after its discount, and worked out again as the lines change.
TEST(CartStateTest, AStampCardRewardIsPricedFromTheCardCappedByTheDearestUnit) {
  // The reward is the smaller of the card's value and one unit of the dearest line. For the line
  // of two, gross is 6000 + 2000 and one Americano comes off, leaving 5000. With 1000 off each, a
  // unit is worth 2000, so 4000 - 2000 leaves 2000.
  const struct {
    const char* name;
    std::vector<CartItem> items;
    double cardValue;
    double reward, grand;
  } cases[] = {
      {"worth more than the item", {CartItem(CartProduct{"cof", "Americano", 3000})}, 3500, 3000,
       0},
      {"worth less than the item", {CartItem(CartProduct{"lat", "Latte", 5000})}, 3500, 3500,
       1500},
      {"one unit of a line of two",
       {CartItem(CartProduct{"cof", "Americano", 3000}, {.quantity = 2}),
        CartItem(CartProduct{"cake", "Cake", 2000})},
       3500, 3000, 5000},
      {"after the line's discount (1,000 off each)",
       {CartItem(CartProduct{"cof", "Americano", 3000},
                 {.quantity = 2, .discountType = "fixed", .discountValue = 1000})},
       3500, 2000, 2000},
      {"no lines", {}, 3500, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CartState cart;
    // Without tax the grand total is simply the gross less the discounts, which keeps the expected
    // values readable.
    cart.taxConfig = TaxConfig{"no_tax", 0, 0};
    cart.items = c.items;
    cart.stampCardId = "sc-1";
    cart.stampCardValue = c.cardValue;
    EXPECT_DOUBLE_EQ(cart.stampDiscount(), c.reward);
    EXPECT_DOUBLE_EQ(cart.grandTotal(), c.grand);
    // The total discount also holds the line discounts, so these are subtracted to leave the
    // reward alone: 4000 - 2000 = 2000 in the discounted case.
    EXPECT_DOUBLE_EQ(cart.totalDiscount() - cart.itemDiscountTotal(), c.reward);
    // A card without a value takes nothing off.
    cart.stampCardValue.reset();
    // The card id is still set, so the missing value alone brings the reward to 0, on the same
    // cart that gave one a moment ago.
    EXPECT_DOUBLE_EQ(cart.stampDiscount(), 0);
  }
  // A card that names what it gives comes off one of those, never off another line.
  const struct {
    const char* name;
    // Product ids the reward may be spent on. An empty list means no restriction, not that nothing
    // qualifies.
    std::vector<std::string> itemIds;
    double reward;
  } named[] = {
      {"names the coffee beside a dearer croissant", {"cof"}, 3000},
      {"names only what the bill does not hold", {"tea"}, 0},
      {"names nothing: the dearest line", {}, 3500},
  };
  for (const auto& c : named) {
    SCOPED_TRACE(c.name);
    CartState cart;
    cart.taxConfig = TaxConfig{"no_tax", 0, 0};
    // The croissant is dearer than the card's 3500, so pricing from the wrong line would give 3500
    // instead of the coffee's 3000.
    cart.items = {CartItem(CartProduct{"cro", "Croissant", 4500}),
                  CartItem(CartProduct{"cof", "Americano", 3000})};
    cart.stampCardId = "sc-1";
    cart.stampCardValue = 3500;
    cart.stampCardItemIds = c.itemIds;
    EXPECT_DOUBLE_EQ(cart.stampDiscount(), c.reward);
  }
  // Taxed: the reward comes off after the tax, which stays on the gross as every discount does.
  CartState taxed;
  taxed.taxConfig = TaxConfig{"tax_excluded", 5, 0};
  taxed.items = {CartItem(CartProduct{"cof", "Americano", 3000})};
  taxed.stampCardId = "sc-1";
  taxed.stampCardValue = 3500;
  // 5 % of 3000 is 150, so 3150 is due before the reward. The reward is capped at the item's
  // untaxed 3000, which leaves the tax to pay.
  EXPECT_DOUBLE_EQ(taxed.grandTotal(), 150);
}

TEST(CartStateTest, DefaultIsAnEmptyTaxExcludedCart) {
  const CartState s;
  EXPECT_TRUE(s.isEmpty());
  EXPECT_EQ(s.totalItems(), 0);
  EXPECT_EQ(s.taxConfig, TaxConfig{});
  EXPECT_TRUE(s.membershipPriced);
  EXPECT_EQ(s.grandTotal(), 0);
}

TEST(CartStateTest, DerivedTotalsComeFromTheLinesAndOrderChoices) {
  // The two tax rates are each taken of 4500, not one on top of the other. The 10 % bill discount
  // and 5 % membership are likewise each taken of 4500, so 1675 comes off 5175 and 3500 is due.
  // The membership's 225 counts although membershipPriced is false.
  const CartState s = fullState();
  // Gross 4500; tax 225 + 450; bill 450; membership 225; voucher 1000.
  const BillTotals t = s.totals();
  EXPECT_EQ(t.subtotal, 4500);
  EXPECT_EQ(t.taxTotal, 675);
  EXPECT_EQ(t.cartDiscount, 450);
  EXPECT_EQ(t.membershipDiscount, 225);
  EXPECT_EQ(t.voucherDiscount, 1000);
  EXPECT_EQ(s.grandTotal(), 4500 + 675 - 450 - 1000 - 225);
  EXPECT_EQ(s.totalDiscount(), 450 + 1000 + 225);
  // Counts units and not lines: two teas and one cake.
  EXPECT_EQ(s.totalItems(), 3);
  EXPECT_FALSE(s.isEmpty());
}

TEST(CartStateTest, CopyWithKeepsWhatIsNotGiven) {
  const CartState s = fullState();
  // Fields are copied one by one, not by group: the voucher amount changes while its code stays
  // V10.
  const CartState next = s.copyWith({.tabName = "Bob", .voucherDiscountAmount = 200});
  EXPECT_EQ(next.tabName, "Bob");
  EXPECT_EQ(next.voucherDiscountAmount, 200);
  EXPECT_EQ(next.voucherCode, "V10");
  EXPECT_EQ(next.items.size(), 2u);
  EXPECT_EQ(next.heldTxnId, "txn-1");
  // False is not the default, so this proves the flag was copied.
  EXPECT_FALSE(next.membershipPriced);
}

TEST(CartStateTest, ClearFlagsRemoveTheirGroupAndWinOverValues) {
  const CartState s = fullState();

  // A new type is passed along with the clear flag. The flag wins, and the value and reason go
  // too, so no half-set discount is left.
  const CartState noDiscount = s.copyWith({.discountType = "fixed", .clearDiscount = true});
  EXPECT_FALSE(noDiscount.discountType || noDiscount.discountValue || noDiscount.discountReason);
  EXPECT_EQ(noDiscount.voucherCode, "V10");

  // Clearing the customer also drops its stamp card and membership, and trusts pricing again.
  const CartState noCustomer = s.copyWith({.customerId = "c2", .clearCustomer = true});
  EXPECT_FALSE(noCustomer.customerId || noCustomer.customerName);
  EXPECT_FALSE(noCustomer.membershipDiscountPercent || noCustomer.membershipTierName);
  EXPECT_FALSE(noCustomer.stampCardId || noCustomer.stampCardDescription);
  EXPECT_TRUE(noCustomer.membershipPriced);
  // The bill discount and the voucher belong to the order, not the customer, so they outlive it.
  EXPECT_EQ(noCustomer.discountType, "percentage");
  EXPECT_EQ(noCustomer.voucherCode, "V10");

  const CartState noVoucher = s.copyWith({.voucherCode = "V20", .clearVoucher = true});
  EXPECT_FALSE(noVoucher.voucherCode || noVoucher.voucherDiscountAmount ||
               noVoucher.voucherTemplateName);
  EXPECT_EQ(noVoucher.stampCardId, "sc1");

  // The link runs one way: clearing the customer drops the stamp card, but clearing the stamp card
  // leaves the customer and membership in place.
  const CartState noStamp = s.copyWith({.clearStampCard = true});
  EXPECT_FALSE(noStamp.stampCardId || noStamp.stampCardDescription);
  EXPECT_EQ(noStamp.customerId, "c1");
  EXPECT_EQ(noStamp.membershipTierName, "Gold");
}

}  // namespace
}  // namespace morvane

/*
 * Adds up the lines of one order into taxes, discounts and the amount due. BillTotals::of sums
 * gross and line discounts first, then the tax of each line, and takes the percentages from the
 * resulting subtotal. The discounts do not build on each other: each is worked out alone and all
 * are subtracted together at the end.
 */
#include "app/models/bill_totals.h"

#include "app/models/cart_item.h"
#include "app/models/tax_calculator.h"
#include "app/utils/rounding.h"

namespace morvane {

BillLine BillLine::fromCartItem(const CartItem& item) {
  return {item.gross(), item.itemDiscount()};
}

BillTotals BillTotals::of(const std::optional<std::string>& discountType,
                          std::optional<double> discountValue, const std::vector<BillLine>& lines,
                          std::optional<double> membershipPercent, const TaxConfig& taxConfig,
                          double voucherAmount, double stampAmount) {
  const TaxCalculator calculator(taxConfig);
  BillTotals totals;

  double grossSum = 0;
  for (const auto& line : lines) {
    grossSum += line.gross;
    totals.itemDiscountTotal += line.discount;
  }

  // All lines share one configuration, so the last line's inclusive flag is the bill's; an empty
  // bill takes that of a zero amount.
  bool inclusive = calculator.calculate(0).isInclusive;
  for (const auto& line : lines) {
    const TaxResult tax = calculator.calculate(line.gross);
    totals.govtTaxTotal += tax.govtTax;
    totals.serviceTaxTotal += tax.serviceTax;
    totals.taxTotal += tax.totalTax;
    inclusive = tax.isInclusive;
  }

  totals.subtotal = grossSum - totals.itemDiscountTotal;

  if (discountType && discountValue && *discountValue != 0) {
    // On a subtotal of 80, 10 percent gives 8, while a fixed 100 is cut to 80. A fixed value here
    // counts once for the whole bill, not per unit as on a line.
    double raw = *discountType == kPercentageDiscount ? totals.subtotal * (*discountValue / 100)
                                                      : *discountValue;
    if (raw < 0) {
      raw = 0;
    } else if (raw > totals.subtotal) {
      raw = totals.subtotal;
    }
    totals.cartDiscount = round2(raw);
  }

  if (membershipPercent && *membershipPercent > 0) {
    totals.membershipDiscount = round2(totals.subtotal * *membershipPercent / 100);
  }

  totals.voucherDiscount = voucherAmount;
  totals.stampDiscount = stampAmount;

  // Inclusive prices already hold the tax, so adding taxTotal would charge it twice.
  const double base = inclusive ? totals.subtotal : totals.subtotal + totals.taxTotal;
  const double grand =
      base - totals.cartDiscount - voucherAmount - totals.membershipDiscount - stampAmount;
  // Only the grand total is floored: with a base of 10 and a voucher of 15 it becomes 0, while
  // voucherDiscount and totalDiscount keep the full 15.
  totals.grandTotal = grand < 0 ? 0 : grand;
  totals.totalDiscount = totals.itemDiscountTotal + totals.cartDiscount + voucherAmount +
                         totals.membershipDiscount + stampAmount;
  return totals;
}

}  // namespace morvane

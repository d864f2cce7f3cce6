// The money of one order: line discounts, taxes, bill, voucher and membership discounts.
#ifndef MORVANE_APP_MODELS_BILL_TOTALS_H_
#define MORVANE_APP_MODELS_BILL_TOTALS_H_

#include <optional>
#include <string>
#include <vector>

#include "app/models/tax_config.h"

namespace morvane {

class CartItem;

// One priced line as the bill sees it.
struct BillLine {
  double gross = 0;     // unit price with modifiers × quantity
  double discount = 0;  // the line's discount amount

  static BillLine fromCartItem(const CartItem& item);

  // From a stored sale line (a transaction_items row, or anything with its `unitPrice`, `quantity`
  // and `discount`); the stored unit price already holds the modifiers.
  template <typename StoredItem>
  static BillLine fromTransactionItem(const StoredItem& row) {
    return {row.unitPrice * static_cast<double>(row.quantity), row.discount};
  }

  bool operator==(const BillLine&) const = default;
};

struct BillTotals {
  double itemDiscountTotal = 0;
  double subtotal = 0;  // gross − line discounts
  double govtTaxTotal = 0;
  double serviceTaxTotal = 0;
  double taxTotal = 0;
  double cartDiscount = 0;  // the bill discount
  double voucherDiscount = 0;
  double membershipDiscount = 0;
  double stampDiscount = 0;  // a stamp card's reward
  double totalDiscount = 0;
  double grandTotal = 0;

  // Tax is taken line by line on each gross, before any discount. The bill and membership
  // discounts are both taken from the subtotal and rounded to two decimals; the voucher and a
  // stamp card's reward enter as given. The grand total never goes below 0.
  static BillTotals of(const std::optional<std::string>& discountType,
                       std::optional<double> discountValue, const std::vector<BillLine>& lines,
                       std::optional<double> membershipPercent, const TaxConfig& taxConfig,
                       double voucherAmount, double stampAmount = 0);

  bool operator==(const BillTotals&) const = default;
};

}  // namespace morvane

#endif  // MORVANE_APP_MODELS_BILL_TOTALS_H_

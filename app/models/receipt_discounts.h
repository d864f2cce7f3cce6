// The discounts of a stored sale as its receipts show them, printed or on screen.
//
// A sale's `discount_total` holds every discount: the line discounts, the bill discount, the
// voucher and the membership discount. The line discounts are already out of its `subtotal`, so a
// receipt that listed `discount_total` under the subtotal would take them off twice and its rows
// would not add up to the total. The receipts show the membership and voucher discounts by name
// and a stamp card's reward by name, and the rest of the order's discount (the bill discount) as
// the plain "Discount".
#ifndef MORVANE_APP_MODELS_RECEIPT_DISCOUNTS_H_
#define MORVANE_APP_MODELS_RECEIPT_DISCOUNTS_H_

namespace morvane {

struct ReceiptDiscounts {
  // Below this the plain discount is rounding noise and not shown.
  static constexpr double kShownAbove = 0.005;

  double membership = 0;
  double voucher = 0;
  // `discount_total` less the membership, voucher, reward and line discounts.
  double order = 0;
  double reward = 0;  // a stamp card's

  bool showsOrder() const { return order > kShownAbove; }
  // What the rows under the subtotal take off together.
  double shownTotal() const {
    return (membership > 0 ? membership : 0) + (voucher > 0 ? voucher : 0) +
           (showsOrder() ? order : 0) + (reward > 0 ? reward : 0);
  }

  static ReceiptDiscounts of(double discountTotal, double membership, double voucher,
                             double lineDiscounts, double reward = 0) {
    return {membership, voucher, discountTotal - membership - voucher - lineDiscounts - reward,
            reward};
  }

  // From a stored sale (a transactions row) and its lines (transaction_items rows).
  template <typename Sale, typename Items>
  static ReceiptDiscounts ofSale(const Sale& sale, const Items& items) {
    double lineDiscounts = 0;
    for (const auto& item : items) lineDiscounts += item.discount;
    return of(sale.discountTotal, sale.membershipDiscount, sale.voucherDiscount, lineDiscounts,
              sale.stampDiscount);
  }
};

}  // namespace morvane

#endif  // MORVANE_APP_MODELS_RECEIPT_DISCOUNTS_H_

// The whole order being built on this terminal, replaced as a whole on every change.
#ifndef MORVANE_APP_MODELS_CART_STATE_H_
#define MORVANE_APP_MODELS_CART_STATE_H_

#include <optional>
#include <string>
#include <vector>

#include "app/models/bill_totals.h"
#include "app/models/cart_item.h"
#include "app/models/tax_config.h"

namespace morvane {

// A stamp card's reward on these lines: one item free up to `cardValue`, so never more than one
// unit of the dearest line (after its own discount) of the products it names, of any line when it
// names none; 0 without such a line.
double stampRewardOf(double cardValue, const std::vector<CartItem>& items,
                     const std::vector<std::string>& itemIds = {});

// The arguments of CartState::copyWith. A member left out keeps the present value; a flag wins
// over a value given in the same call.
struct CartStateChanges {
  std::optional<std::vector<CartItem>> items;
  std::optional<TaxConfig> taxConfig;
  std::optional<std::string> discountType;
  std::optional<double> discountValue;
  std::optional<std::string> discountReason;
  std::optional<std::string> tableId;
  std::optional<std::string> tableName;
  std::optional<std::string> customerId;
  std::optional<std::string> customerName;
  std::optional<std::string> heldTxnId;
  std::optional<std::string> tabName;
  std::optional<std::string> voucherCode;
  std::optional<double> voucherDiscountAmount;
  std::optional<std::string> voucherTemplateName;
  std::optional<std::string> stampCardId;
  std::optional<std::string> stampCardDescription;
  std::optional<double> stampCardValue;
  std::optional<double> membershipDiscountPercent;
  std::optional<std::string> membershipTierName;
  std::optional<bool> membershipPriced;
  bool clearDiscount = false;  // type, value and reason of the bill discount
  bool clearCustomer = false;  // customer, membership values and stamp card
  bool clearVoucher = false;
  bool clearStampCard = false;
};

struct CartState {
  std::vector<CartItem> items;  // in the order they were added
  TaxConfig taxConfig;
  std::optional<std::string> discountType;  // bill discount: "percentage" or "fixed"
  std::optional<double> discountValue;
  std::optional<std::string> discountReason;
  std::optional<std::string> tableId;
  std::optional<std::string> tableName;
  std::optional<std::string> customerId;  // an entities row
  std::optional<std::string> customerName;
  // The stored order this cart is bound to; a bound cart holds only the lines not yet sent.
  std::optional<std::string> heldTxnId;
  // The held order whose lines were taken back into this unbound cart: holding the cart again
  // stores it under the same id, since another terminal may hold a copy of it by that id (shown
  // by code) and must know the order when it is shown again.
  std::optional<std::string> recalledTxnId;
  // The id an unbound cart's order is stored under, whoever stores it: the recalled order's, else
  // one made with the cart's first line. Two screens holding one cart, or one cart held twice
  // before it was cleared, store one order.
  std::optional<std::string> orderId;
  std::optional<std::string> tabName;
  std::optional<std::string> voucherCode;
  std::optional<double> voucherDiscountAmount;  // as priced by the server
  std::optional<std::string> voucherTemplateName;
  std::optional<std::string> stampCardId;
  std::optional<std::string> stampCardDescription;
  // What the card's reward is worth at most, as the card names it: the reward taken off is that,
  // capped by one unit of the dearest line (stampRewardOf), worked out afresh with the lines.
  std::optional<double> stampCardValue;
  // The products the reward gives one of, as the card names them; empty for any line (and for a
  // recalled order, whose stored reward was taken off the right line already).
  std::vector<std::string> stampCardItemIds;
  std::optional<double> membershipDiscountPercent;
  std::optional<std::string> membershipTierName;
  // False when the customer's tier is not on this terminal, so membership cannot be priced here.
  bool membershipPriced = true;

  CartState copyWith(CartStateChanges changes) const;

  // Computed afresh on every call; the cart stores no money.
  BillTotals totals() const;
  double subtotal() const { return totals().subtotal; }
  double itemDiscountTotal() const { return totals().itemDiscountTotal; }
  double govtTaxTotal() const { return totals().govtTaxTotal; }
  double serviceTaxTotal() const { return totals().serviceTaxTotal; }
  double taxTotal() const { return totals().taxTotal; }
  double cartDiscount() const { return totals().cartDiscount; }
  double voucherDiscount() const { return totals().voucherDiscount; }
  double membershipDiscount() const { return totals().membershipDiscount; }
  double stampDiscount() const { return totals().stampDiscount; }
  double totalDiscount() const { return totals().totalDiscount; }
  double grandTotal() const { return totals().grandTotal; }

  int totalItems() const;
  bool isEmpty() const { return items.empty(); }
};

}  // namespace morvane

#endif  // MORVANE_APP_MODELS_CART_STATE_H_

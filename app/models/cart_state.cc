/*
 * Makes changed copies of the order under construction and works out its money from the lines.
 * copyWith applies the given values first and the clear flags after them. totals turns the cart
 * lines into bill lines, prices the stamp card's reward with stampRewardOf and hands both to
 * BillTotals::of. Any change to the lines therefore shows in the reward and the taxes at the next
 * call.
 */
#include "app/models/cart_state.h"

#include <algorithm>
#include <utility>

namespace morvane {
namespace {

// An empty change leaves the field alone, so a field cannot be emptied this way; the clear flags
// do that.
template <typename T>
void take(std::optional<T>& field, std::optional<T>& change) {
  if (change) field = std::move(change);
}

}  // namespace

CartState CartState::copyWith(CartStateChanges c) const {
  // recalledTxnId and orderId have no counterpart in CartStateChanges, so the copy carries them
  // over unchanged.
  CartState next = *this;
  if (c.items) next.items = std::move(*c.items);
  if (c.taxConfig) next.taxConfig = std::move(*c.taxConfig);
  take(next.discountType, c.discountType);
  take(next.discountValue, c.discountValue);
  take(next.discountReason, c.discountReason);
  take(next.tableId, c.tableId);
  take(next.tableName, c.tableName);
  take(next.customerId, c.customerId);
  take(next.customerName, c.customerName);
  take(next.heldTxnId, c.heldTxnId);
  take(next.tabName, c.tabName);
  take(next.voucherCode, c.voucherCode);
  take(next.voucherDiscountAmount, c.voucherDiscountAmount);
  take(next.voucherTemplateName, c.voucherTemplateName);
  take(next.stampCardId, c.stampCardId);
  take(next.stampCardDescription, c.stampCardDescription);
  take(next.stampCardValue, c.stampCardValue);
  take(next.membershipDiscountPercent, c.membershipDiscountPercent);
  take(next.membershipTierName, c.membershipTierName);
  if (c.membershipPriced) next.membershipPriced = *c.membershipPriced;

  // The flags must stay below the assignments above: run earlier, a value given in the same call
  // would come back after the clearing.
  if (c.clearDiscount) {
    next.discountType.reset();
    next.discountValue.reset();
    next.discountReason.reset();
  }
  if (c.clearCustomer) {
    next.customerId.reset();
    next.customerName.reset();
    next.membershipDiscountPercent.reset();
    next.membershipTierName.reset();
    next.stampCardId.reset();
    next.stampCardDescription.reset();
    next.stampCardValue.reset();
    next.stampCardItemIds.clear();
    // With no customer there is no tier left to price, so the flag returns to its default.
    next.membershipPriced = true;
  }
  if (c.clearVoucher) {
    next.voucherCode.reset();
    next.voucherDiscountAmount.reset();
    next.voucherTemplateName.reset();
  }
  if (c.clearStampCard) {
    next.stampCardId.reset();
    next.stampCardDescription.reset();
    next.stampCardValue.reset();
    next.stampCardItemIds.clear();
  }
  return next;
}

BillTotals CartState::totals() const {
  std::vector<BillLine> lines;
  lines.reserve(items.size());
  for (const auto& item : items) lines.push_back(BillLine::fromCartItem(item));
  // The reward counts only when both the card's id and its value are present.
  const double reward =
      stampCardId && stampCardValue ? stampRewardOf(*stampCardValue, items, stampCardItemIds) : 0.0;
  return BillTotals::of(discountType, discountValue, lines, membershipDiscountPercent, taxConfig,
                        voucherDiscountAmount.value_or(0), reward);
}

double stampRewardOf(double cardValue, const std::vector<CartItem>& items,
                     const std::vector<std::string>& itemIds) {
  double dearest = 0;
  for (const CartItem& item : items) {
    // Also keeps the division by the quantity below away from zero.
    if (item.quantity() <= 0) continue;
    if (!itemIds.empty() &&
        std::find(itemIds.begin(), itemIds.end(), item.product().id) == itemIds.end()) {
      continue;
    }
    // The line discount is spread over its pieces: a unit price of 10, 2 pieces and a discount of
    // 4 leave 8 per unit. A card value of 12 then gives 8, and one of 6 gives 6.
    dearest = std::max(dearest, item.unitPrice() - item.itemDiscount() / item.quantity());
  }
  // Without a matching line dearest is still 0, and a negative card value is raised to 0.
  return std::max(0.0, std::min(cardValue, dearest));
}

int CartState::totalItems() const {
  int total = 0;
  for (const auto& item : items) total += item.quantity();
  return total;
}

}  // namespace morvane

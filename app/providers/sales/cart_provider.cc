/*
 * Holds the terminal's cart as one CartState and publishes a changed copy of it for each
 * operation. Edits to lines copy the item list, change the copy and pass it to replaceItems, which
 * gives a cart with lines an order id and, when the money changed, goes through setRepriced to
 * drop the voucher. Beside the state stand the row ids of lines the bound order already stores;
 * quantity steps and removal leave those lines alone. Membership pricing arrives later from a
 * coroutine, which a request counter and a shared alive flag keep from writing to the wrong cart
 * or a destroyed one.
 */
#include "app/providers/sales/cart_provider.h"

#include <algorithm>
#include <utility>

#include "app/database/app_database.h"
#include "app/database/daos/local_membership_source.h"
#include "app/utils/uuid.h"

namespace morvane {

CartNotifier::CartNotifier(MembershipSourceFactory membershipSource)
    : StateNotifier<CartState>(CartState{}), membershipSource_(std::move(membershipSource)) {}

// Each running applyMembership holds its own pointer to this flag, so the flag can still be read
// after the notifier is gone.
CartNotifier::~CartNotifier() { *alive_ = false; }

bool CartNotifier::validIndex(int index) const {
  return index >= 0 && static_cast<std::size_t>(index) < state().items.size();
}

void CartNotifier::replaceItems(std::vector<CartItem> items, bool repriced) {
  CartState next = state().copyWith({.items = std::move(items)});
  // The id comes with the first line and is kept through later edits, even when the last line is
  // removed, until clear or loadRecalledItems starts another state.
  if (!next.items.empty() && !next.orderId) next.orderId = newUuidV4();
  if (repriced) {
    setRepriced(std::move(next));
  } else {
    setState(std::move(next));
  }
}

// The code is copied out before the voucher is cleared, and the listeners are told after setState,
// so they already find the cart without it.
void CartNotifier::setRepriced(CartState next) {
  const std::optional<std::string> dropped = next.voucherCode;
  if (dropped) next = next.copyWith({.clearVoucher = true});
  setState(std::move(next));
  if (dropped) voucherDropped_.notify(*dropped);
}

bool CartNotifier::isStored(const CartItem& item) const {
  return std::find(storedRows_.begin(), storedRows_.end(), item.rowId()) != storedRows_.end();
}

void CartNotifier::addItem(const CartProduct& product) {
  std::vector<CartItem> items = state().items;
  for (auto& item : items) {
    // A line the bound order already stores stays as stored: the unit is a new line.
    if (isStored(item)) continue;
    if (item.product().id == product.id && item.selectedModifiers().empty()) {
      item = item.withQuantity(item.quantity() + 1);
      // The list is moved away here and `item` refers into it, so the method must return without
      // another turn of the loop.
      replaceItems(std::move(items));
      return;
    }
  }
  items.emplace_back(product);
  replaceItems(std::move(items));
}

void CartNotifier::addItemWithModifiers(const CartProduct& product,
                                        std::vector<SelectedModifier> modifiers) {
  std::vector<CartItem> items = state().items;
  // With an empty modifier list the new line counts as plain, so a later addItem of the same
  // product can raise it.
  items.emplace_back(product, CartItemOptions{.selectedModifiers = std::move(modifiers)});
  replaceItems(std::move(items));
}

void CartNotifier::setItemNotes(int index, std::optional<std::string> notes) {
  if (!validIndex(index)) return;
  std::vector<CartItem> items = state().items;
  items[index] = items[index].withNotes(std::move(notes));
  // Notes cost nothing, so the voucher stays.
  replaceItems(std::move(items), false);
}

void CartNotifier::setItemDiscount(int index, std::optional<std::string> type,
                                   std::optional<double> value) {
  if (!validIndex(index)) return;
  std::vector<CartItem> items = state().items;
  if (!type || !value || *value == 0) {
    items[index] = items[index].withoutDiscount();
  } else {
    items[index] = items[index].copyWith(std::nullopt, std::move(type), value);
  }
  // Setting and removing a discount both count as a change of price, so either one drops the
  // voucher.
  replaceItems(std::move(items));
}

void CartNotifier::removeItemAt(int index) {
  // The index is checked first because the stored test reads the line at that index.
  if (!validIndex(index) || isStored(state().items[index])) return;
  std::vector<CartItem> items = state().items;
  items.erase(items.begin() + index);
  replaceItems(std::move(items));
}

// A row id that is not in the cart runs through the loop and publishes nothing.
void CartNotifier::incrementQty(const std::string& rowId) {
  std::vector<CartItem> items = state().items;
  for (auto& item : items) {
    // Raised in the stored order, never only here (the cart panel asks the store).
    if (item.rowId() == rowId && isStored(item)) return;
    if (item.rowId() == rowId) {
      item = item.withQuantity(item.quantity() + 1);
      replaceItems(std::move(items));
      return;
    }
  }
}

void CartNotifier::decrementQty(const std::string& rowId) {
  std::vector<CartItem> items = state().items;
  for (auto it = items.begin(); it != items.end(); ++it) {
    if (it->rowId() != rowId) continue;
    if (isStored(*it)) return;  // changed in the stored order, never only here
    if (it->quantity() > 1) {
      *it = it->withQuantity(it->quantity() - 1);
    } else {
      // Erasing invalidates the iterator; the return below keeps the loop from advancing it.
      items.erase(it);
    }
    replaceItems(std::move(items));
    return;
  }
}

// Not a coroutine itself: the customer is published during the call, and only the membership read
// is left to the returned task.
Task<void> CartNotifier::setCustomer(std::string customerId, std::string customerName) {
  // Obtained first and outside the lookup: a missing source is a wiring fault, not a failed read.
  std::shared_ptr<MembershipSource> source = membershipSource_();
  // Makes every earlier read stale. If customer A took request 1 and B then takes 2, A's late
  // answer finds 1 against 2 and is discarded.
  const std::uint64_t request = ++customerRequest_;
  setState(state().copyWith({.customerId = customerId, .customerName = std::move(customerName)}));
  return applyMembership(this, alive_, request, std::move(source), std::move(customerId));
}

// Static, with its parameters held by value in the coroutine frame, because the notifier may be
// destroyed while the read is suspended. After the wait `self` may be used only once `alive` has
// been found true.
Task<void> CartNotifier::applyMembership(CartNotifier* self, std::shared_ptr<bool> alive,
                                         std::uint64_t request,
                                         std::shared_ptr<MembershipSource> source,
                                         std::string customerId) {
  std::optional<MembershipPricing> pricing;
  try {
    pricing = co_await MembershipPricing::lookup(std::move(source), customerId);
  } catch (...) {
    // The operator keeps the customer with the membership values shown before; nothing to say.
  }
  // A slower read for an earlier customer must not price the customer chosen since.
  if (!pricing || !*alive || request != self->customerRequest_) co_return;
  if (self->state().customerId != customerId) co_return;
  // Taken from the state after the wait, so lines and discounts changed during the read are kept.
  CartState next = self->state();
  next.membershipDiscountPercent = pricing->percent;
  next.membershipTierName = pricing->tierName;
  next.membershipPriced = pricing->priced;
  self->setState(std::move(next));
}

void CartNotifier::clearCustomer() {
  // A membership read still running would otherwise put its pricing on a cart without a customer.
  ++customerRequest_;
  setState(state().copyWith({.clearCustomer = true}));
}

void CartNotifier::setTransactionDiscount(std::string type, double value,
                                          std::optional<std::string> reason) {
  // Set as given: a discount applied without a reason must not inherit the previous one's.
  CartState next = state();
  next.discountType = std::move(type);
  next.discountValue = value;
  next.discountReason = std::move(reason);
  setRepriced(std::move(next));
}

void CartNotifier::clearTransactionDiscount() {
  // The voucher was priced with this discount in the bill, so it goes as well.
  setRepriced(state().copyWith({.clearDiscount = true}));
}

void CartNotifier::applyVoucher(std::string code, std::string templateName, double amount) {
  // Plain setState: setRepriced would drop the voucher just applied.
  setState(state().copyWith({.voucherCode = std::move(code),
                             .voucherDiscountAmount = amount,
                             .voucherTemplateName = std::move(templateName)}));
}

void CartNotifier::clearVoucher() { setState(state().copyWith({.clearVoucher = true})); }

void CartNotifier::applyStampCard(std::string cardId, std::optional<std::string> description,
                                  std::optional<double> value, std::vector<std::string> itemIds) {
  // The fields are assigned directly so that an absent description or value replaces the one of
  // the previous card.
  CartState next = state();
  next.stampCardId = std::move(cardId);
  next.stampCardDescription = std::move(description);
  next.stampCardValue = value;
  next.stampCardItemIds = std::move(itemIds);
  setState(std::move(next));
}

void CartNotifier::clearStampCard() { setState(state().copyWith({.clearStampCard = true})); }

void CartNotifier::setTabName(std::string name) {
  setState(state().copyWith({.tabName = std::move(name)}));
}

void CartNotifier::setTable(std::string tableId, std::optional<std::string> tableName) {
  setState(state().copyWith({.tableId = std::move(tableId), .tableName = std::move(tableName)}));
}

void CartNotifier::setTaxConfig(TaxConfig config) {
  setState(state().copyWith({.taxConfig = std::move(config)}));
}

void CartNotifier::setOpenTransaction(std::string heldTxnId) {
  setState(state().copyWith({.heldTxnId = std::move(heldTxnId)}));
}

void CartNotifier::clear() {
  ++customerRequest_;
  prepared_ = false;
  storedRows_.clear();
  storedItemIds_.clear();
  showsStoredLines_ = false;
  CartState next;
  next.taxConfig = state().taxConfig;
  // Published after the stored-line marks are reset and before newOrder_ is told, so its listeners
  // find the fresh cart. That cart has no order id until a line is added.
  setState(std::move(next));
  newOrder_.notify();
}

void CartNotifier::handOverPrepared(std::vector<CartItem> items, RecalledCartBinding binding) {
  loadRecalledItems(std::move(items), std::move(binding));
  // Set after loading, because loadRecalledItems resets the mark.
  prepared_ = true;
}

// Reads and resets in one step: after a hand-over the first call gives true, the next false.
bool CartNotifier::takePrepared() { return std::exchange(prepared_, false); }

// The lines move into the stored order (the kitchen send): the bill stays what it was.
void CartNotifier::clearItemsOnly() {
  storedRows_.clear();
  storedItemIds_.clear();
  showsStoredLines_ = false;
  // Not counted as repricing, so the voucher survives; the order id stays too.
  replaceItems({}, false);
}

void CartNotifier::loadStoredLines(std::vector<CartItem> items, RecalledCartBinding binding,
                                   std::vector<std::string> itemIds) {
  std::vector<std::string> rows;
  // Row ids are collected before the lines are moved away, and stored only after
  // loadRecalledItems, which empties storedRows_.
  for (const CartItem& item : items) rows.push_back(item.rowId());
  loadRecalledItems(std::move(items), std::move(binding));
  storedRows_ = std::move(rows);
  // Three lines with two ids leave the list empty, so storedItemOf answers nothing rather than
  // naming a wrong row.
  if (itemIds.size() == storedRows_.size()) storedItemIds_ = std::move(itemIds);
  showsStoredLines_ = true;
}

void CartNotifier::refreshStoredLines(std::vector<CartItem> items,
                                      std::vector<std::string> itemIds) {
  std::vector<CartItem> shown;
  for (const CartItem& item : state().items) {
    if (isStored(item)) shown.push_back(item);
  }
  // The same rows with the same quantities and money: nothing to show anew.
  bool same = itemIds == storedItemIds_ && shown.size() == items.size();
  for (std::size_t i = 0; same && i < items.size(); ++i) {
    same = shown[i].quantity() == items[i].quantity() &&
           shown[i].lineTotal() == items[i].lineTotal();
  }
  // The lines on show keep their row ids, and the voucher stays.
  if (same) return;
  std::vector<std::string> rows;
  std::vector<CartItem> next;
  for (CartItem& item : items) {
    rows.push_back(item.rowId());
    next.push_back(std::move(item));
  }
  // isStored must still judge by the old row ids here, so storedRows_ is replaced only after this
  // loop. With A and B stored and C unsent, a reading of A and D gives A, D, C.
  for (const CartItem& item : state().items) {
    if (!isStored(item)) next.push_back(item);
  }
  storedRows_ = std::move(rows);
  storedItemIds_ = itemIds.size() == storedRows_.size() ? std::move(itemIds)
                                                        : std::vector<std::string>{};
  // The order's money changed: a voucher priced for the bill before is checked again.
  replaceItems(std::move(next));
}

std::optional<std::string> CartNotifier::storedItemOf(const std::string& rowId) const {
  // Bounded by both lists, since the ids may be empty while the rows are not; a stored line then
  // has no known row.
  for (std::size_t i = 0; i < storedRows_.size() && i < storedItemIds_.size(); ++i) {
    if (storedRows_[i] == rowId) return storedItemIds_[i];
  }
  return std::nullopt;
}

std::vector<CartItem> CartNotifier::unsentItems() const {
  std::vector<CartItem> unsent;
  for (const CartItem& item : state().items) {
    if (!isStored(item)) unsent.push_back(item);
  }
  return unsent;
}

void CartNotifier::loadRecalledItems(std::vector<CartItem> items, RecalledCartBinding binding) {
  // The pricing of the loaded order comes from its binding, and a read begun for the previous cart
  // must not overwrite it.
  ++customerRequest_;
  prepared_ = false;
  storedRows_.clear();
  storedItemIds_.clear();
  showsStoredLines_ = false;
  CartState next;
  next.items = std::move(items);
  next.taxConfig = state().taxConfig;
  next.customerId = std::move(binding.customerId);
  next.customerName = std::move(binding.customerName);
  next.heldTxnId = std::move(binding.heldTxnId);
  next.tabName = std::move(binding.tabName);
  next.tableId = std::move(binding.tableId);
  next.tableName = std::move(binding.tableName);
  next.recalledTxnId = std::move(binding.recalledTxnId);
  // A recalled order goes on under its own id. Without one, a cart with lines gets a new id, and
  // an empty cart gets its id with the first line.
  next.orderId = next.recalledTxnId;
  if (!next.items.empty() && !next.orderId) next.orderId = newUuidV4();
  if (binding.membership) {
    next.membershipDiscountPercent = binding.membership->percent;
    next.membershipTierName = binding.membership->tierName;
    next.membershipPriced = binding.membership->priced;
  }
  setState(std::move(next));
  newOrder_.notify();
}

const Provider<MembershipSource> membershipSourceProvider(
    "membershipSourceProvider", [](Ref& ref) -> std::shared_ptr<MembershipSource> {
      return std::make_shared<LocalMembershipSource>(ref.watch(databaseProvider));
    });

const Provider<CartNotifier> cartProvider("cartProvider", [](Ref& ref) {
  // The source is looked up when a customer is chosen, not when the cart is created; the raw
  // pointer relies on the container outliving the cart.
  ProviderContainer* container = &ref.container();
  return std::make_shared<CartNotifier>(
      [container] { return container->read(membershipSourceProvider); });
});

}  // namespace morvane

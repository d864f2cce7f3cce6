// The one cart of the terminal and the operations that change it.
#ifndef MORVANE_APP_PROVIDERS_SALES_CART_PROVIDER_H_
#define MORVANE_APP_PROVIDERS_SALES_CART_PROVIDER_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/provider.h"
#include "app/core/state_notifier.h"
#include "app/core/task.h"
#include "app/models/cart_item.h"
#include "app/models/cart_state.h"
#include "app/models/membership_pricing.h"
#include "app/models/tax_config.h"

namespace morvane {

// The optional bindings of CartNotifier::loadRecalledItems.
struct RecalledCartBinding {
  std::optional<std::string> customerId;
  std::optional<std::string> customerName;
  std::optional<std::string> heldTxnId;
  std::optional<std::string> tabName;
  std::optional<std::string> tableId;
  std::optional<std::string> tableName;
  std::optional<std::string> recalledTxnId;  // see CartState::recalledTxnId
  // The customer's member pricing as the stored order is priced; none: no member pricing.
  std::optional<MembershipPricing> membership;
};

// Every operation publishes a new CartState, except where it is said to change nothing. Lines are
// addressed by index for notes, discount and removal, and by row id for the quantity steps.
class CartNotifier : public StateNotifier<CartState> {
 public:
  // The customer records are reached only when a customer is chosen.
  using MembershipSourceFactory = std::function<std::shared_ptr<MembershipSource>()>;

  explicit CartNotifier(MembershipSourceFactory membershipSource);
  ~CartNotifier() override;

  // One more of the first plain line (no modifiers) of this product, whatever its notes or
  // discount; otherwise a new line.
  void addItem(const CartProduct& product);
  // Always a new line, even with an empty list.
  void addItemWithModifiers(const CartProduct& product, std::vector<SelectedModifier> modifiers);
  void setItemNotes(int index, std::optional<std::string> notes);
  // No type, no value or a value of 0 removes the line's discount.
  void setItemDiscount(int index, std::optional<std::string> type, std::optional<double> value);
  void removeItemAt(int index);
  void incrementQty(const std::string& rowId);
  // A line of quantity 1 is removed.
  void decrementQty(const std::string& rowId);

  // Sets the customer at once; the returned task reads the customer's membership and publishes
  // it, unless another customer was chosen or the customer was cleared meanwhile. A failed read
  // keeps the membership values the cart had.
  [[nodiscard]] Task<void> setCustomer(std::string customerId, std::string customerName);
  void clearCustomer();

  void setTransactionDiscount(std::string type, double value, std::optional<std::string> reason);
  void clearTransactionDiscount();
  void applyVoucher(std::string code, std::string templateName, double amount);
  void clearVoucher();
  // `value`: what the card's reward is worth at most (CartState::stampCardValue); `itemIds`: the
  // products it gives one of (CartState::stampCardItemIds).
  void applyStampCard(std::string cardId, std::optional<std::string> description,
                      std::optional<double> value, std::vector<std::string> itemIds = {});
  void clearStampCard();
  void setTabName(std::string name);
  // A missing name keeps the present one: table fields are replaced, never removed, here.
  void setTable(std::string tableId, std::optional<std::string> tableName);
  void setTaxConfig(TaxConfig config);
  void setOpenTransaction(std::string heldTxnId);

  // A fresh cart that keeps only the tax configuration.
  void clear();
  // The lines go; the binding and everything else stay (the voucher too: the lines went into
  // the stored order, whose bill it was priced for).
  void clearItemsOnly();
  // A fresh cart with exactly these lines and bindings, keeping the tax configuration.
  void loadRecalledItems(std::vector<CartItem> items, RecalledCartBinding binding = {});

  // The bound order's stored lines, loaded for its bill (as loadRecalledItems): they are the
  // order's own, so no send, hold or leaving stores them with it again. Units added afterwards
  // by a tap or a scan are new lines. `itemIds` names each line's stored row. A stored line is
  // changed only in the stored order: "+", "−" and removal leave it here, and the next reading of
  // the order (refreshStoredLines) shows what was stored.
  void loadStoredLines(std::vector<CartItem> items, RecalledCartBinding binding,
                       std::vector<std::string> itemIds = {});
  // The stored lines as the order holds them now, ahead of the lines not stored yet; the binding,
  // customer and discounts stay. Nothing changes when the lines are the same.
  void refreshStoredLines(std::vector<CartItem> items, std::vector<std::string> itemIds);
  // Whether the cart shows its bound order's stored lines (since loadStoredLines).
  bool showsStoredLines() const { return showsStoredLines_; }
  // The stored row of the cart line `rowId`, when it is one of the bound order's stored lines.
  std::optional<std::string> storedItemOf(const std::string& rowId) const;
  // The lines not yet stored with the bound order; every line of an unbound cart.
  std::vector<CartItem> unsentItems() const;

  // A screen that prepares an order and then opens the sale screen hands the cart over here: the
  // cart is loaded as by loadRecalledItems and marked prepared, so that the next sale screen keeps
  // it instead of starting a fresh order. Any other load or clear drops the mark.
  void handOverPrepared(std::vector<CartItem> items, RecalledCartBinding binding = {});
  // The order in the cart, as it is, is the one to continue: the next sale screen keeps it (a
  // screen that sends staff to collect a fee there must not drop what they had entered).
  void keepForNextSale() { prepared_ = true; }
  // Whether the cart was handed over and not since replaced; the mark is consumed, so only the
  // first sale screen after the hand-over keeps it.
  bool takePrepared();

  // Called after the cart was cleared or replaced by another order (clear, loadRecalledItems,
  // handOverPrepared): what was recorded for the order it held no longer applies.
  Subscription onNewOrder(std::function<void()> listener) {
    return newOrder_.add(std::move(listener));
  }

  // Called with the voucher's code when a change of the lines' money or of the bill discount
  // removed it: the server priced it for the bill as it was, so it must be checked again.
  Subscription onVoucherDropped(std::function<void(const std::string&)> listener) {
    return voucherDropped_.add(std::move(listener));
  }

 private:
  static Task<void> applyMembership(CartNotifier* self, std::shared_ptr<bool> alive,
                                    std::uint64_t request, std::shared_ptr<MembershipSource> source,
                                    std::string customerId);
  bool validIndex(int index) const;
  bool isStored(const CartItem& item) const;
  // `repriced`: the change alters what the lines cost, which a voucher was priced against.
  void replaceItems(std::vector<CartItem> items, bool repriced = true);
  // Publishes `next` without the voucher the cart had, and says so.
  void setRepriced(CartState next);

  MembershipSourceFactory membershipSource_;
  // Each change of customer starts a new request; a membership read answers only its own.
  std::uint64_t customerRequest_ = 0;
  bool prepared_ = false;
  // Row ids of the lines that loadStoredLines put in the cart.
  std::vector<std::string> storedRows_;
  std::vector<std::string> storedItemIds_;  // parallel to storedRows_ where known
  bool showsStoredLines_ = false;
  ListenerList<> newOrder_;
  ListenerList<const std::string&> voucherDropped_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The customer records behind membership pricing, over the local database.
extern const Provider<MembershipSource> membershipSourceProvider;

// The one cart of the app, kept for the life of the container.
extern const Provider<CartNotifier> cartProvider;

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_SALES_CART_PROVIDER_H_

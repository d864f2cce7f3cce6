// The cart panel's actions on the order as a whole: hold, recall, customer, split, edit of the
// stored order, the QR transfer of a bound order to another terminal, and the bill discount (a
// button the panel puts in its header). Each opens its
// sheet over the sale screen or works on the cart and the stored orders directly.
//
// Names: "cart-action-hold", "cart-action-recall", "cart-action-customer", "cart-action-split",
// "cart-action-edit", "cart-action-qr-send", "cart-discount".
#ifndef MORVANE_APP_UI_WIDGETS_POS_CART_ACTIONS_H_
#define MORVANE_APP_UI_WIDGETS_POS_CART_ACTIONS_H_

#include <gtkmm.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/task.h"
#include "app/models/cart_state.h"
#include "app/models/discount_ceiling.h"
#include "app/ui/router/screen_context.h"
#include "database/tables/transaction_items.h"
#include "database/tables/transactions.h"

namespace morvane {

class CartNotifier;

class CartActionRow : public Gtk::FlowBox {
 public:
  CartActionRow(ScreenContext context, std::shared_ptr<CartNotifier> cart);

  // Follows the cart: what is enabled, and the look of the discount button.
  void update(const CartState& cart);
  Gtk::Button& discountButton() { return discount_; }
  // On a narrow screen the actions show their icons alone; a column narrower still wraps them.
  void setNarrow(bool narrow);


  Task<void> hold();
  void showRecallPanel();
  void showDiscountPanel();
  void showCustomerPanel();
  void showSplitBill();
  void showEditPanel();
  // Stores the unsent lines of the bound order (the transfer carries stored lines only), or holds
  // an unbound cart as a held order, then opens the QR send screen with that order.
  Task<void> qrSend();

 private:
  Task<void> recall(Transaction order, std::vector<TransactionItem> items);
  // The bill discount chosen (no type clears it), stored with an order that holds money; staff
  // are told first when some of that money may be handed back.
  Task<void> discountBill(std::optional<std::string> type, std::optional<double> value,
                          std::optional<std::string> reason);
  Gtk::Button& action(const char* name, const char* icon, const char* label);

  ScreenContext context_;
  std::shared_ptr<CartNotifier> cart_;
  Gtk::Button* hold_ = nullptr;
  Gtk::Button* split_ = nullptr;
  Gtk::Button* edit_ = nullptr;
  Gtk::Button* qrSend_ = nullptr;
  std::vector<Gtk::Label*> captions_;
  Gtk::Button discount_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_POS_CART_ACTIONS_H_

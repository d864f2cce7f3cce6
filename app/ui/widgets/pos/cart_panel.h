// The right-hand column of the sale screen: the cart's lines, its badges, its totals, and the
// buttons that send it to the kitchen and take it to payment. On a cart change it redraws what
// changed: a line the cart still holds as it was keeps its row.
//
// Names: "cart-count", "cart-clear", "cart-badge-tab", "cart-badge-table", "cart-badge-customer",
// "cart-empty-title", "cart-send", "cart-pay" (labelled "Pay" or "Bill"); the action row's names
// are those of CartActionRow.
#ifndef MORVANE_APP_UI_WIDGETS_POS_CART_PANEL_H_
#define MORVANE_APP_UI_WIDGETS_POS_CART_PANEL_H_

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "app/core/state_notifier.h"
#include "app/core/task.h"
#include "app/models/cart_state.h"
#include "app/ui/router/screen_context.h"
#include "app/ui/widgets/pos/cart_actions.h"
#include "app/ui/widgets/pos/cart_summary.h"

namespace morvane {

class CartItemRow;
class CartNotifier;
class CartRowIcons;
class BoundOrderNotifier;
struct StoredOrder;

struct CartFooterButtons {
  bool showSend = false;
  bool sendEnabled = false;
  bool payEnabled = false;
  const char* payLabel = "Pay";

  // Paying while a send runs would store the same order twice (as a sale and as an open order),
  // so payment waits for the send. `stored` is the bound order as stored: one holding lines or
  // money kept for it is collected from here, with or without a table. `unsentLines` says whether
  // the cart holds lines its order does not store yet: only those can be sent.
  static CartFooterButtons of(const CartState& cart, bool sending,
                              const StoredOrder* stored = nullptr, bool unsentLines = true);
};

class CartPanel : public Gtk::Box {
 public:
  CartPanel(ScreenContext context, std::shared_ptr<CartNotifier> cart,
            std::function<void()> onSendToKitchen, std::function<void()> onBill);
  ~CartPanel() override;

  void setSending(bool sending);
  // Whether lines use the stacked layout (a screen under 600 wide).
  void setNarrow(bool narrow);
  CartActionRow& actions() { return actions_; }

 private:
  // The title with the count, discount and clear; the totals with Send and Pay.
  void packHeader();
  void packFooter();
  void rebuild(const CartState& cart);
  void scheduleRebuild();
  void showBadges(const CartState& cart);
  void showLines(const CartState& cart);
  void showEmpty(bool bound, bool sentToKitchen);
  // "+", "−" (one unit) or removal on a line the bound order stores: changed in the stored order.
  enum class StoredChange { oneMore, oneLess, wholeLine };
  static Task<void> changeStored(CartPanel* self, std::string itemId, StoredChange change);
  // A stored line swiped off and then kept (cancelled, or refused by the order) is shown again.
  void slideRowsBack();

  ProviderContainer* container_;  // outlives the panel and any line editor it opened
  std::shared_ptr<CartNotifier> cart_;
  std::shared_ptr<BoundOrderNotifier> bound_;
  std::function<void()> onSendToKitchen_;
  std::function<void()> onBill_;
  bool sending_ = false;
  bool narrow_ = false;
  Subscription subscription_;
  Subscription boundSubscription_;
  sigc::connection pendingRebuild_;

  Gtk::Label count_;
  Gtk::Button clear_;
  Gtk::Box badges_{Gtk::ORIENTATION_HORIZONTAL, 6};
  // Tab, table and customer names as the badge strip shows them.
  using Badges = std::tuple<std::optional<std::string>, std::optional<std::string>,
                            std::optional<std::string>>;
  std::optional<Badges> badgesShown_;
  CartActionRow actions_;
  Gtk::ScrolledWindow scroll_;
  Gtk::Box lines_{Gtk::ORIENTATION_VERTICAL, 2};
  std::unique_ptr<CartRowIcons> rowIcons_;  // made with the first row
  std::vector<CartItemRow*> rows_;  // in cart order, each owned by lines_
  Gtk::Widget* empty_ = nullptr;    // the empty cart's text, owned by lines_
  bool emptyBound_ = false;         // whether empty_ speaks of a stored order
  bool emptySent_ = false;          // whether empty_ speaks of the kitchen
  Gtk::Box footer_{Gtk::ORIENTATION_VERTICAL, 8};
  CartSummary summary_;
  Gtk::Box buttons_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Button send_;
  Gtk::Spinner sendSpinner_;
  Gtk::Image sendIcon_;
  Gtk::Button pay_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_POS_CART_PANEL_H_

/*
 * Builds the row of order buttons in the cart panel and carries out what each one starts. A press
 * either opens a sheet whose callbacks come back here, or directly runs a coroutine that stores
 * the cart. Those coroutines share a pattern: take an alive guard, await the work, keep a failure
 * as text, and touch the row again only if the guard still holds. The cart notifier is the shared
 * state: actions read it at the moment of the press, while button states follow the cart passed to
 * update.
 */
#include "app/ui/widgets/pos/cart_actions.h"

#include <utility>

#include "app/core/error_text.h"
#include "app/core/log.h"
#include "app/providers/auth/auth_provider.h"
#include "app/providers/platform/database_provider.h"
#include "app/providers/sales/cart_provider.h"
#include "app/providers/sales/discount_ceiling_provider.h"
#include "app/providers/sales/held_orders.h"
#include "app/providers/sales/sale_orders.h"
#include "app/providers/sales/stored_order.h"
#include "app/ui/theme/app_icons.h"
#include "app/ui/widgets/common/alive_guard.h"
#include "app/ui/widgets/common/dialogs.h"
#include "app/ui/widgets/common/optional_part.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/press_settle.h"
#include "app/ui/widgets/common/style_class.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/pos/cart_aside.h"
#include "app/ui/widgets/pos/customer_search_panel.h"
#include "app/ui/widgets/pos/discount_panel.h"
#include "app/ui/widgets/pos/edit_order_panel.h"
#include "app/ui/widgets/pos/held_orders_panel.h"
#include "app/ui/widgets/pos/split_bill_panel.h"
#include "app/utils/location.h"

namespace morvane {
namespace {

// Every sheet of the panel is shown over the sale screen with its own header inside. One that lists
// what a read finds takes its whole share from the first frame: sized to its rows, it would shrink
// as they arrive and take its search field and rows from under a finger aimed at them.
void openSheet(Gtk::Widget& anchor, Gtk::Widget& panel, double maxHeightFactor,
               SheetHeight height = SheetHeight::content) {
  spawn(showSheet(anchor, *Gtk::make_managed<Gtk::Box>(), panel, maxHeightFactor, true, height),
        "cart sheet");
}

// Reads the signed-in account at the moment of each call, so an order is signed by whoever is
// signed in then, not when the row was built.
SaleSigner signerOf(ProviderContainer& container) {
  const AuthState& auth = container.read(authProvider)->state();
  return {auth.businessId, auth.userId};
}

}  // namespace

// Creates the six actions in display order and wires their presses. Sensitivity is not decided
// here; that comes with update, which the owner calls with the cart's state.
CartActionRow::CartActionRow(ScreenContext context, std::shared_ptr<CartNotifier> cart)
    : context_(context), cart_(std::move(cart)) {
  set_name("cart-actions");
  set_homogeneous(true);
  // A flow box would otherwise select and highlight the child that is pressed, as if it were a
  // list entry.
  set_selection_mode(Gtk::SELECTION_NONE);
  set_column_spacing(4);
  set_row_spacing(4);
  // From one to six per line: all six actions share a line where there is room, and wrap onto more
  // lines as the width shrinks.
  set_min_children_per_line(1);
  set_max_children_per_line(6);
  // Read from the start, so the first discount of the sale is not refused while it loads.
  context_.container.read(maxDiscountPercentProvider);
  // Pointers are kept for the buttons update enables and disables. Recall and Customer stay usable
  // with an empty cart, so theirs are not kept.
  hold_ = &action("cart-action-hold", "media-playback-pause-symbolic", "Hold");
  // Hold and QR Send act on the press itself, with no sheet in between where staff could still
  // turn back.
  PressSettle::kind(*hold_, PressKind::Commits);
  hold_->signal_clicked().connect([this] { spawn(hold(), "hold order"); });
  action("cart-action-recall", "edit-undo-symbolic", "Recall")
      .signal_clicked()
      .connect([this] { showRecallPanel(); });
  action("cart-action-customer", "avatar-default-symbolic", "Customer")
      .signal_clicked()
      .connect([this] { showCustomerPanel(); });
  split_ = &action("cart-action-split", "edit-cut-symbolic", "Split");
  split_->signal_clicked().connect([this] { showSplitBill(); });
  edit_ = &action("cart-action-edit", "document-edit-symbolic", "Edit");
  edit_->signal_clicked().connect([this] { showEditPanel(); });
  qrSend_ = &action("cart-action-qr-send", AppIcons::kQrCode, "QR Send");
  PressSettle::kind(*qrSend_, PressKind::Commits);
  qrSend_->signal_clicked().connect([this] { spawn(qrSend(), "qr send"); });

  // Set up here but not added to this row, so the show_all below does not reach it.
  nameWidget(discount_, "cart-discount", "Discount the whole bill");
  discount_.set_image_from_icon_name(AppIcons::kPriceTag, Gtk::ICON_SIZE_BUTTON);
  // Drawn with items; its room in the cart's header is kept without them (see CartPanel).
  showSteadyPart(discount_, false);
  discount_.signal_clicked().connect([this] { showDiscountPanel(); });
  show_all();
}

// Adds one button with its icon above its caption and returns it. The widgets are managed, so they
// belong to their container, and the reference stays good only while the button is in the row.
Gtk::Button& CartActionRow::action(const char* name, const char* icon, const char* label) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  nameWidget(*button, name, label);
  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  content->pack_start(*Gtk::make_managed<Gtk::Image>(icon, Gtk::ICON_SIZE_BUTTON),
                      Gtk::PACK_SHRINK);
  auto* caption = Gtk::make_managed<Gtk::Label>(label);
  // Shown on wide layouts only; the show_all of the screen holding it comes later.
  caption->set_no_show_all(true);
  // Because show_all now skips the caption, it has to be shown by itself. It stays visible until
  // setNarrow hides it.
  caption->show();
  captions_.push_back(caption);
  content->pack_start(*caption, Gtk::PACK_SHRINK);
  // Keeps the action's words within reach when the caption is hidden on a narrow screen.
  button->set_tooltip_text(label);
  button->add(*content);
  add(*button);
  // The wrapper the flow box puts around the button takes no focus of its own.
  if (auto* slot = button->get_parent()) slot->set_can_focus(false);
  return *button;
}

void CartActionRow::setNarrow(bool narrow) {
  for (Gtk::Label* caption : captions_) caption->set_visible(!narrow);
}

// Two facts decide everything here: whether the cart has lines and whether it is bound to a stored
// order. For an empty cart bound to an order, Hold and Split are off, Edit and QR Send are on, and
// the discount button is not drawn.
void CartActionRow::update(const CartState& cart) {
  const bool hasLines = !cart.isEmpty();
  hold_->set_sensitive(hasLines);
  split_->set_sensitive(hasLines);
  edit_->set_sensitive(cart.heldTxnId.has_value());
  // A bound order goes as it is stored; lines not yet stored are held first (see qrSend).
  qrSend_->set_sensitive(hasLines || cart.heldTxnId.has_value());
  showSteadyPart(discount_, hasLines);
  const char* tip = cart.discountType ? "Bill discount applied" : "Discount the whole bill";
  // update may run on many cart changes, so the tooltip and accessible name are written only when
  // the wording differs. The two are set together so that they agree.
  if (discount_.get_tooltip_text() != tip) {
    discount_.set_tooltip_text(tip);
    if (auto accessible = discount_.get_accessible()) accessible->set_name(tip);
  }
  setStyleClass(discount_, "selected", cart.discountType.has_value());
}

// Stores the cart as a held order and reports the result in a toast. An empty cart ends it without
// a message.
Task<void> CartActionRow::hold() {
  if (cart_->state().isEmpty()) co_return;
  // Taken before the first await, since the screen may be closed while the order is being stored.
  const AliveGuard alive(*this);
  auto db = context_.container.read(databaseProvider);
  std::optional<std::string> failure;
  try {
    auto holding = holdCart(*db, *cart_, signerOf(context_.container));
    co_await std::move(holding);
  } catch (const OrderUnavailableError& refused) {
    // A refusal already carries words meant for staff and is shown as it is. Other errors get a
    // prefix and are logged too, even when the row is gone by then.
    failure = refused.what();
  } catch (...) {
    failure = "Could not hold the order: " + errorText(std::current_exception());
    logf("POS", "hold failed: {}", *failure);
  }
  if (!alive.alive()) co_return;
  if (failure) {
    showToast(*this, *failure, ToastKind::error);
  } else {
    showToast(*this, "Order held", ToastKind::success);
  }
}

Task<void> CartActionRow::qrSend() {
  // Copied before any await, as the id is needed for the route at the end. An empty cart still
  // goes on when it is bound, because its stored lines can be sent.
  std::optional<std::string> order = cart_->state().heldTxnId;
  if (!order && cart_->state().isEmpty()) co_return;
  const AliveGuard alive(*this);
  auto db = context_.container.read(databaseProvider);
  std::optional<std::string> failure;
  try {
    if (order) {
      auto storing = sendCartToKitchen(*db, *cart_, signerOf(context_.container));
      co_await std::move(storing);
    } else {
      // A walk-in (a new one, or a held one recalled into the cart) goes as a held order: it
      // stays listed under Held Orders until the other terminal has it.
      auto holding = holdCart(*db, *cart_, signerOf(context_.container));
      // An unbound cart has no id until it is held, so the one to send comes from the hold.
      order = co_await std::move(holding);
    }
  } catch (const OrderUnavailableError& refused) {
    failure = refused.what();
  } catch (...) {
    failure = "Could not store the order: " + errorText(std::current_exception());
    logf("POS", "qr send: {}", *failure);
  }
  if (!alive.alive()) co_return;
  // No id is treated as a failure as well, since the send screen is opened by id.
  if (failure || !order) {
    showToast(*this, failure.value_or("Could not store the order."), ToastKind::error);
    co_return;
  }
  // Encoded so that the id stays one query value, whatever characters it holds.
  context_.router.push("/qr-transfer/send?txn_id=" + percentEncode(*order));
}

void CartActionRow::showRecallPanel() {
  auto* panel = Gtk::make_managed<HeldOrdersPanel>(
      context_.container, [this](Transaction order, std::vector<TransactionItem> items) {
        spawn(recall(std::move(order), std::move(items)), "recall order");
      });
  openSheet(*this, *panel, 0.6, SheetHeight::share);
}

// Puts a held order into the cart in three steps: set the present order aside, load the chosen
// one, then check whether it was shown to another terminal. The alive guard is checked again after
// each step.
Task<void> CartActionRow::recall(Transaction order, std::vector<TransactionItem> items) {
  const AliveGuard alive(*this);
  // The order in the cart is held first (and said so), never replaced without a word.
  auto aside = putCartAside(this, alive, &context_.container);
  const bool clear = co_await std::move(aside);
  // False means staff kept their order or it could not be held. putCartAside has dealt with any
  // message, so this just stops.
  if (!clear || !alive.alive()) co_return;
  auto db = context_.container.read(databaseProvider);
  // Copied now because the order is moved into the recall below, and the id is needed after that.
  const std::string recalledId = order.id;
  std::optional<std::string> failure;
  std::vector<std::string> gone;
  try {
    auto recalling = recallHeldOrder(*db, *cart_, std::move(order), std::move(items));
    gone = co_await std::move(recalling);
  } catch (const OrderUnavailableError& refused) {
    failure = refused.what();
  } catch (...) {
    failure = "Could not recall the order: " + errorText(std::current_exception());
    logf("POS", "recall failed: {}", *failure);
  }
  if (!alive.alive()) co_return;
  if (failure) {
    showToast(*this, *failure, ToastKind::error);
    co_return;
  }
  // The other terminal may hold the order as well: said before anything else of it.
  auto asking = shownByCodeAt(*db, recalledId);
  const std::optional<DateTime> shownAt = co_await std::move(asking);
  if (!alive.alive()) co_return;
  // One notice at most: the list of products that are gone is shown only if the order was not
  // shown by code.
  if (shownAt) {
    showToast(*this, shownByCodeNotice(*shownAt) + " — confirm where it is before taking payment.",
              ToastKind::warning);
  } else if (!gone.empty()) {
    showToast(*this, goneProductsNotice(gone), ToastKind::warning);
  }
}

// Opens the panel with the discount now on the bill and the highest percentage allowed. Without a
// usable ceiling it gives the reason and opens nothing.
void CartActionRow::showDiscountPanel() {
  const DiscountCeiling ceiling =
      ceilingIn(context_.container.read(maxDiscountPercentProvider)->state());
  if (ceiling.reason) {
    showToast(*this, "Discount unavailable — " + *ceiling.reason + ". Sync and try again.",
              ToastKind::error);
    return;
  }
  const CartState& cart = cart_->state();
  auto* panel = Gtk::make_managed<DiscountPanel>(
      cart.subtotal(), cart.discountType, cart.discountValue, cart.discountReason,
      ceiling.percent,
      [this](std::string type, double value, std::optional<std::string> reason) {
        // Applying and removing both go through discountBill; removing passes no type, value or
        // reason.
        spawn(discountBill(std::move(type), value, std::move(reason)), "bill discount");
      },
      [this] { spawn(discountBill(std::nullopt, std::nullopt, std::nullopt), "bill discount"); },
      cart.itemDiscountTotal());
  openSheet(*this, *panel, 0.75);
}

Task<void> CartActionRow::discountBill(std::optional<std::string> type,
                                       std::optional<double> value,
                                       std::optional<std::string> reason) {
  const AliveGuard alive(*this);
  auto db = context_.container.read(databaseProvider);
  // A copy, to compare with the cart's binding once the question has been answered.
  const std::optional<std::string> bound = cart_->state().heldTxnId;
  std::optional<std::string> failure;
  try {
    // Only setting a discount on a stored order needs these checks. Clearing one, or discounting
    // an unbound cart, goes straight to setBillDiscount.
    if (bound && type) {
      auto reading = loadStoredOrder(*db, *bound);
      const StoredOrder stored = co_await std::move(reading);
      if (!alive.alive()) co_return;
      // A room charge refuses the discount with its reason, before any give-back is offered.
      if (const auto refusal = billDiscountRefusal(stored)) throw std::runtime_error(*refusal);
      const KeptMoney kept = keptMoneyOf(stored);
      // Asks only when money is surely held, none is unconfirmed, and the stored sale is not a
      // refused one. With 20 sure and 0 unconfirmed the question appears; with 20 sure and 5
      // unconfirmed it does not.
      if (kept.sure > 0 && kept.unconfirmed == 0 && stored.order &&
          !isRefusedSale(*stored.order)) {
        auto asking = showConfirmDialog(
            *this, "Discount the bill?",
            kept.text() + " for this order. What was paid above its new total is given back "
                          "from the drawer when it is completed.",
            "Discount", false);
        const bool confirmed = co_await std::move(asking);
        // The cart may have been bound to another order while the question was open, and the
        // answer was given for the first one.
        if (!confirmed || !alive.alive() || cart_->state().heldTxnId != bound) co_return;
      }
    }
    auto storing = setBillDiscount(*db, *cart_, type, value, reason);
    co_await std::move(storing);
  } catch (...) {
    // Also receives the refusal thrown above, so its reason reaches staff word for word.
    failure = errorText(std::current_exception());
    logf("POS", "bill discount not set: {}", *failure);
  }
  if (failure && alive.alive()) showToast(*this, *failure, ToastKind::error);
}

// The callbacks hold the cart notifier itself, not this row, so they keep it alive and work
// without the row. The clear callback stays empty when no customer is set.
void CartActionRow::showCustomerPanel() {
  auto notifier = cart_;
  std::function<void()> clear;
  if (cart_->state().customerId) clear = [notifier] { notifier->clearCustomer(); };
  auto* panel = Gtk::make_managed<CustomerSearchPanel>(
      context_.container,
      [notifier](Entity entity) {
        spawn(notifier->setCustomer(entity.id, entity.name), "customer membership");
      },
      std::move(clear));
  openSheet(*this, *panel, 0.6, SheetHeight::share);
}

void CartActionRow::showSplitBill() {
  const CartState& cart = cart_->state();
  if (cart.isEmpty()) return;
  // The callback needs only the router, so it captures that and not the row.
  AppRouter* router = &context_.router;
  auto* panel = Gtk::make_managed<SplitBillPanel>(
      cart.items, cart.grandTotal(),
      [router](SplitResult result) { router->push(splitPaymentLocation(result)); });
  openSheet(*this, *panel, 0.8);
}

// Needs a stored order, as the panel loads by its id; an unbound cart opens nothing.
void CartActionRow::showEditPanel() {
  const auto& txnId = cart_->state().heldTxnId;
  if (!txnId) return;
  openSheet(*this, *Gtk::make_managed<EditOrderPanel>(context_.container, *txnId), 0.8,
            SheetHeight::share);
}

}  // namespace morvane

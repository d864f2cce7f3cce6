#include "app/ui/widgets/pos/cart_panel.h"

#include <fmt/format.h>

#include <optional>
#include <string>
#include <utility>

#include "app/core/error_text.h"
#include "app/core/log.h"
#include "app/providers/platform/database_provider.h"
#include "app/providers/sales/cart_provider.h"
#include "app/providers/sales/discount_ceiling_provider.h"
#include "app/providers/sales/held_orders.h"
#include "app/providers/sales/payment_provider.h"
#include "app/providers/sales/sale_orders.h"
#include "app/providers/sales/stored_order.h"
#include "app/ui/theme/app_icons.h"
#include "app/ui/widgets/common/alive_guard.h"
#include "app/ui/widgets/common/changed_text.h"
#include "app/ui/widgets/common/cut_label.h"
#include "app/ui/widgets/common/dialogs.h"
#include "app/ui/widgets/common/optional_part.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/press_settle.h"
#include "app/ui/widgets/common/taps_keep_scroll.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/pos/cart_item_row.h"
#include "app/utils/breakpoints.h"
#include "app/utils/formatters.h"

namespace morvane {
namespace {

// Money the customer gave outside the till for the order in the cart, whose sale is not stored
// yet: a wallet payment made, a room charge posted or perhaps posted. Its only record is the
// payment in progress, which dropping the order would throw away.
std::optional<std::string> moneyTakenOutsideTheTill(const PaymentState& payment) {
  if (const auto& wallet = payment.confirmedWallet) {
    const PaymentMethodInfo* method = paymentMethodInfo(wallet->method);
    return fmt::format("A {} payment of {}",
                       method != nullptr ? std::string(method->label) : wallet->method,
                       Formatters::currency(wallet->amount));
  }
  if (const auto& charge = payment.postedRoomCharge) {
    return "A room charge of " + Formatters::currency(charge->amount);
  }
  if (const auto& charge = payment.unconfirmedRoomCharge) {
    return "A room charge of " + Formatters::currency(charge->amount) + " (not confirmed)";
  }
  return std::nullopt;
}

// Where the money of the kept order in the cart stays when the cart is cleared: the order keeps
// it, stored and listed, and staff are told so rather than see it vanish with the lines.
std::optional<std::string> keptOrderStaysWith(const CartState& cart,
                                              const std::optional<StoredOrder>& stored) {
  if (!cart.heldTxnId || !stored || !stored->order || stored->order->id != *cart.heldTxnId) {
    return std::nullopt;
  }
  const KeptMoney kept = keptMoneyOf(*stored);
  if (!kept.any()) return std::nullopt;
  const bool held = stored->order->status == "held";
  return heldOrderTitle(*stored->order) + (held ? " stays held — " : " stays open — ") +
         kept.text() + ". " + (held ? "Recall it" : "Open it again") + " to complete the sale.";
}

}  // namespace

CartFooterButtons CartFooterButtons::of(const CartState& cart, bool sending,
                                        const StoredOrder* stored, bool unsentLines) {
  CartFooterButtons buttons;
  const bool hasLines = !cart.isEmpty();
  // Something is due, or money kept for the order waits for its sale.
  const bool collectable = cart.heldTxnId && stored && stored->order &&
                           stored->order->id == *cart.heldTxnId &&
                           (!stored->items.empty() || !stored->payments.empty());
  buttons.showSend = cart.tableId.has_value();
  buttons.sendEnabled = buttons.showSend && hasLines && unsentLines && !sending;
  buttons.payLabel = buttons.showSend && cart.heldTxnId ? "Bill" : "Pay";
  buttons.payEnabled =
      !sending && (buttons.showSend ? hasLines || cart.heldTxnId : hasLines || collectable);
  return buttons;
}

CartPanel::CartPanel(ScreenContext context, std::shared_ptr<CartNotifier> cart,
                     std::function<void()> onSendToKitchen, std::function<void()> onBill)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8),
      container_(&context.container),
      cart_(std::move(cart)),
      bound_(context.container.read(boundOrderProvider)),
      onSendToKitchen_(std::move(onSendToKitchen)),
      onBill_(std::move(onBill)),
      actions_(context, cart_) {
  set_name("cart-panel");
  set_margin_start(8);
  set_margin_end(8);
  set_margin_top(8);
  set_margin_bottom(8);
  packHeader();
  pack_start(badges_, Gtk::PACK_SHRINK);
  pack_start(actions_, Gtk::PACK_SHRINK);
  scroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  // The box paints nothing of its own and its rows stack from the top, so growing it by a line
  // must repaint only that line, not every row in view.
  lines_.set_redraw_on_allocate(false);
  scroll_.add(lines_);
  tapsKeepScroll(scroll_);
  pack_start(scroll_, Gtk::PACK_EXPAND_WIDGET);
  packFooter();
  show_all_children();
  rebuild(cart_->state());
  // A change may come from a row's own button: the rows are rebuilt after that handler returns,
  // never under it.
  subscription_ = cart_->listen([this](const CartState&) { scheduleRebuild(); });
  // What the bound order stores decides what is offered for it (Pay, the kitchen's words).
  boundSubscription_ = bound_->listen([this](const auto&) { scheduleRebuild(); });
}

void CartPanel::packHeader() {
  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* title = Gtk::make_managed<Gtk::Label>("Cart");
  title->get_style_context()->add_class("title");
  header->pack_start(*title, Gtk::PACK_SHRINK);
  count_.set_name("cart-count");
  // Shown with items; the show_all of the screen holding it comes later.
  count_.set_no_show_all(true);
  header->pack_start(count_, Gtk::PACK_SHRINK);
  nameWidget(clear_, "cart-clear", "Clear cart");
  PressSettle::kind(clear_, PressKind::Commits);
  clear_.set_image_from_icon_name("edit-clear-all-symbolic", Gtk::ICON_SIZE_BUTTON);
  clear_.set_tooltip_text("Clear cart");
  // Drawn with items, but its room (and the bill discount's beside it) is kept on an empty cart:
  // the header keeps its height, so the first line moves no action below it from under a finger
  // already on its way to "Hold".
  showSteadyPart(clear_, false);
  clear_.signal_clicked().connect([this] {
    const auto taken = moneyTakenOutsideTheTill(container_->read(paymentProvider)->state());
    if (taken) {
      showToast(*this, *taken + " was taken for this order: complete the sale to store it.",
                ToastKind::error);
      return;
    }
    const auto stays = keptOrderStaysWith(cart_->state(), bound_->state());
    // A recalled order in the cart goes with it: staff dropped it.
    spawn(clearCart(*container_->read(databaseProvider), *cart_), "clear cart");
    if (stays) showToast(*this, *stays, ToastKind::info);
  });
  header->pack_end(clear_, Gtk::PACK_SHRINK);
  header->pack_end(actions_.discountButton(), Gtk::PACK_SHRINK);
  pack_start(*header, Gtk::PACK_SHRINK);
}

void CartPanel::packFooter() {
  footer_.pack_start(summary_, Gtk::PACK_SHRINK);
  buttons_.set_homogeneous(true);
  nameWidget(send_, "cart-send", "Send");
  PressSettle::kind(send_, PressKind::Commits);
  auto* sendContent = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  sendContent->set_halign(Gtk::ALIGN_CENTER);
  sendContent->pack_start(sendIcon_, Gtk::PACK_SHRINK);
  sendContent->pack_start(sendSpinner_, Gtk::PACK_SHRINK);
  sendContent->pack_start(*Gtk::make_managed<Gtk::Label>("Send"), Gtk::PACK_SHRINK);
  sendIcon_.set_from_icon_name("mail-send-symbolic", Gtk::ICON_SIZE_BUTTON);
  sendIcon_.set_name("cart-send-icon");
  // The spinner takes the icon's place while sending; the show_all of the screen comes later.
  sendSpinner_.set_no_show_all(true);
  sendIcon_.set_no_show_all(true);
  sendIcon_.show();
  send_.add(*sendContent);
  send_.signal_clicked().connect([this] { onSendToKitchen_(); });
  nameWidget(pay_, "cart-pay", "Pay");
  pay_.get_style_context()->add_class("filled");
  pay_.signal_clicked().connect([this] { onBill_(); });
  buttons_.pack_start(send_);
  buttons_.pack_start(pay_);
  footer_.pack_start(buttons_, Gtk::PACK_SHRINK);
  buttons_.show_all();
  // Shown with items; the show_all of the screen holding it comes later.
  footer_.set_no_show_all(true);
  pack_start(footer_, Gtk::PACK_SHRINK);
}

CartPanel::~CartPanel() { pendingRebuild_.disconnect(); }

void CartPanel::scheduleRebuild() {
  if (pendingRebuild_.connected()) return;
  // Ahead of the frame's layout and paint, so a change shows in the frame it happened in.
  pendingRebuild_ = Glib::signal_idle().connect(
      [this] {
        rebuild(cart_->state());
        return false;
      },
      Glib::PRIORITY_HIGH_IDLE);
}

void CartPanel::setSending(bool sending) {
  sending_ = sending;
  scheduleRebuild();
}

void CartPanel::setNarrow(bool narrow) {
  if (narrow == narrow_) return;
  narrow_ = narrow;
  actions_.setNarrow(narrow);
  scheduleRebuild();
}

void CartPanel::rebuild(const CartState& cart) {
  const bool hasLines = !cart.isEmpty();
  const int items = cart.totalItems();
  setChangedText(count_, std::to_string(items) + (items == 1 ? " item" : " items"));
  count_.set_visible(hasLines);
  showSteadyPart(clear_, hasLines);
  actions_.update(cart);
  showBadges(cart);
  showLines(cart);

  footer_.set_visible(hasLines || cart.heldTxnId);
  const CartFooterButtons buttons = CartFooterButtons::of(
      cart, sending_, bound_->state() ? &*bound_->state() : nullptr, !cart_->unsentItems().empty());
  // A bound cart that shows only its new lines (a table's order continued) counts the stored
  // order's total too, not 0 K.
  const std::optional<StoredOrder>& stored = bound_->state();
  const bool storedApart = cart.heldTxnId && !cart_->showsStoredLines() && stored &&
                           stored->order && stored->order->id == *cart.heldTxnId &&
                           (stored->order->status == "open" || stored->order->status == "held");
  summary_.show(cart, storedApart ? &*stored : nullptr);
  send_.set_visible(buttons.showSend);
  send_.set_sensitive(buttons.sendEnabled);
  sendSpinner_.set_visible(sending_);
  sendIcon_.set_visible(!sending_);
  if (sending_) sendSpinner_.start(); else sendSpinner_.stop();
  pay_.set_sensitive(buttons.payEnabled);
  if (pay_.get_label() != buttons.payLabel) {
    pay_.set_label(buttons.payLabel);
    if (auto accessible = pay_.get_accessible()) accessible->set_name(buttons.payLabel);
  }
}

void CartPanel::showBadges(const CartState& cart) {
  // Most changes are lines: the strip is built again only when what it names changes.
  Badges wanted{cart.tabName, cart.tableName, cart.customerName};
  if (wanted == badgesShown_) return;
  badgesShown_ = std::move(wanted);
  for (Gtk::Widget* child : badges_.get_children()) badges_.remove(*child);
  // Each badge with its own icon and colour: tab amber, table blue, customer teal.
  auto badge = [this](const char* name, const std::string& text, const char* icon,
                      const char* colour) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
    box->get_style_context()->add_class("cart-badge");
    box->get_style_context()->add_class(colour);
    auto* image = Gtk::make_managed<Gtk::Image>();
    image->set_from_icon_name(icon, Gtk::ICON_SIZE_MENU);
    box->pack_start(*image, Gtk::PACK_SHRINK);
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->set_name(name);
    // A long guest or tab name is cut rather than widening the cart past the window.
    label->set_max_width_chars(16);
    mayBeCut(*label);
    box->pack_start(*label, Gtk::PACK_SHRINK);
    badges_.pack_start(*box, Gtk::PACK_SHRINK);
    return box;
  };
  if (cart.tabName) badge("cart-badge-tab", *cart.tabName, "user-bookmarks-symbolic", "badge-amber");
  if (cart.tableName) {
    badge("cart-badge-table", *cart.tableName, "view-grid-symbolic", "badge-blue");
  }
  if (cart.customerName) {
    Gtk::Box* customer =
        badge("cart-badge-customer", *cart.customerName, "avatar-default-symbolic", "badge-teal");
    auto* close = Gtk::make_managed<Gtk::Button>();
    nameWidget(*close, "cart-badge-customer-clear", "Remove customer");
    close->set_image_from_icon_name("window-close-symbolic", Gtk::ICON_SIZE_MENU);
    close->signal_clicked().connect([this] { cart_->clearCustomer(); });
    customer->pack_start(*close, Gtk::PACK_SHRINK);
  }
  badges_.show_all();
}

void CartPanel::showLines(const CartState& cart) {
  if (cart.isEmpty()) {
    for (CartItemRow* row : rows_) lines_.remove(*row);
    rows_.clear();
    const auto& stored = bound_->state();
    // Until the order is read, a bound cart is one whose lines went to the kitchen.
    showEmpty(cart.heldTxnId.has_value(), !stored || stored->sentToKitchen);
    return;
  }
  if (empty_ != nullptr) {
    lines_.remove(*empty_);
    empty_ = nullptr;
  }
  // A scan or a tap changes one line: only that line's row is built anew.
  int index = 0;
  for (const CartItem& item : cart.items) {
    const auto at = static_cast<std::size_t>(index);
    if (at < rows_.size() && rows_[at]->shows(item, index, narrow_)) {
      ++index;
      continue;
    }
    const std::string rowId = item.rowId();
    const std::optional<std::string> storedItem = cart_->storedItemOf(rowId);
    CartRowActions actions{
        [this, rowId, storedItem] {
          if (storedItem) {
            spawn(changeStored(this, *storedItem, StoredChange::oneMore), "stored line");
          } else {
            cart_->incrementQty(rowId);
          }
        },
        [this, rowId, storedItem] {
          if (storedItem) {
            spawn(changeStored(this, *storedItem, StoredChange::oneLess), "stored line");
          } else {
            cart_->decrementQty(rowId);
          }
        },
        [this, index, storedItem] {
          if (storedItem) {
            spawn(changeStored(this, *storedItem, StoredChange::wholeLine), "stored line");
          } else {
            cart_->removeItemAt(index);
          }
        },
        [cart = cart_](int i, std::optional<std::string> type, std::optional<double> value) {
          cart->setItemDiscount(i, std::move(type), value);
        },
        [cart = cart_](int i, std::optional<std::string> notes) {
          cart->setItemNotes(i, std::move(notes));
        },
        [container = container_, cart = cart_](int i, std::optional<std::string> type,
                                               std::optional<double> value) {
          return lineDiscountRefusal(*container, cart->state(), i, std::move(type), value);
        }};
    if (!rowIcons_) rowIcons_ = std::make_unique<CartRowIcons>(get_scale_factor());
    auto* row =
        Gtk::make_managed<CartItemRow>(item, index, narrow_, *rowIcons_, std::move(actions));
    lines_.pack_start(*row, Gtk::PACK_SHRINK);
    lines_.reorder_child(*row, index);
    row->show();
    if (at < rows_.size()) {
      lines_.remove(*rows_[at]);
      rows_[at] = row;
    } else {
      rows_.push_back(row);
    }
    ++index;
  }
  while (rows_.size() > cart.items.size()) {
    lines_.remove(*rows_.back());
    rows_.pop_back();
  }
}

Task<void> CartPanel::changeStored(CartPanel* self, std::string itemId, StoredChange change) {
  const AliveGuard alive(*self);
  const CartState cart = self->cart_->state();
  if (!cart.heldTxnId) co_return;
  const bool wholeLine = change == StoredChange::wholeLine;
  // Money already taken for the order: lowering it may leave some to hand back, so staff say so
  // first (a room charge's lines are refused by the store itself).
  const std::optional<StoredOrder>& stored = self->bound_->state();
  if (stored && stored->order && stored->order->id == *cart.heldTxnId) {
    const KeptMoney kept = keptMoneyOf(*stored);
    if (change != StoredChange::oneMore && kept.sure > 0 && kept.unconfirmed == 0) {
      auto asking = showConfirmDialog(
          *self, wholeLine ? "Take the line off?" : "Take one off?",
          kept.text() + " for this order. What was paid above its new total is given back from "
                        "the drawer when it is completed.",
          wholeLine ? "Take It Off" : "Take One Off", true);
      const bool confirmed = co_await std::move(asking);
      if (!alive.alive()) co_return;
      if (!confirmed) {
        self->slideRowsBack();
        co_return;
      }
      if (self->cart_->state().heldTxnId != cart.heldTxnId) co_return;
    }
  }
  std::shared_ptr<AppDatabase> db = self->container_->read(databaseProvider);
  std::optional<std::string> failure;
  try {
    if (change == StoredChange::oneMore) {
      auto raising = raiseStoredLine(*db, *cart.heldTxnId, itemId, cart.taxConfig);
      co_await std::move(raising);
    } else {
      auto changing = changeStoredLine(*db, *cart.heldTxnId, itemId, wholeLine, cart.taxConfig);
      co_await std::move(changing);
    }
  } catch (...) {
    failure = errorText(std::current_exception());
    logf("POS", "stored line {} not changed: {}", itemId, *failure);
  }
  // The cart shows the change from the stored order's next reading.
  if (!alive.alive() || !failure) co_return;
  self->slideRowsBack();
  showToast(*self, *failure, ToastKind::error);
}

void CartPanel::slideRowsBack() {
  for (CartItemRow* row : rows_) row->slideBack();
}

void CartPanel::showEmpty(bool bound, bool sentToKitchen) {
  if (empty_ != nullptr && emptyBound_ == bound && emptySent_ == sentToKitchen) return;
  if (empty_ != nullptr) lines_.remove(*empty_);
  auto* empty = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  empty->set_valign(Gtk::ALIGN_CENTER);
  empty->set_vexpand(true);
  auto* icon = Gtk::make_managed<Gtk::Image>(bound ? "emblem-ok-symbolic" : AppIcons::kCart,
                                             Gtk::ICON_SIZE_DIALOG);
  icon->set_name("cart-empty-icon");
  if (bound) icon->get_style_context()->add_class("success-text");  // the kitchen has it: green
  empty->pack_start(*icon, Gtk::PACK_SHRINK);
  // The kitchen is named only for an order that went to it.
  auto* first = Gtk::make_managed<Gtk::Label>(!bound          ? "Cart is empty"
                                              : sentToKitchen ? "Orders sent to kitchen"
                                                              : "Order stored");
  first->set_name("cart-empty-title");
  empty->pack_start(*first, Gtk::PACK_SHRINK);
  empty->pack_start(*Gtk::make_managed<Gtk::Label>(bound ? "Add more items or collect bill"
                                                         : "Tap products to add"),
                    Gtk::PACK_SHRINK);
  lines_.pack_start(*empty, Gtk::PACK_EXPAND_WIDGET);
  empty->show_all();
  empty_ = empty;
  emptyBound_ = bound;
  emptySent_ = sentToKitchen;
}

}  // namespace morvane

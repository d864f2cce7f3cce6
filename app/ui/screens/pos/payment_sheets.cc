// The sheets the payment screen opens above itself: the voucher and the reward a cart takes, and
// the order's summary.
#include <utility>

#include "app/providers/sales/cart_provider.h"
#include "app/providers/sales/payment_provider.h"
#include "app/services/api/api_client.h"
#include "app/services/payments/stamp_card_api.h"
#include "app/services/payments/voucher_api.h"
#include "app/ui/screens/pos/payment_screen.h"
#include "app/ui/widgets/common/alive_guard.h"
#include "app/ui/widgets/common/dialogs.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/pos/stamp_card_sheet.h"
#include "app/ui/widgets/pos/voucher_apply_sheet.h"
#include "app/utils/formatters.h"

namespace morvane {

void PaymentScreen::tapVoucher() {
  if (cart_->state().voucherCode) {
    cart_->clearVoucher();
  } else {
    openVoucherSheet();
  }
}

void PaymentScreen::tapRewards() {
  if (cart_->state().stampCardId) {
    cart_->clearStampCard();
  } else {
    openStampCardSheet();
  }
}

void PaymentScreen::openVoucherSheet() {
  // The sheet needs the bill's grand total, so a tap does nothing while totals_ is still empty.
  if (!totals_) return;
  const CartState& cart = cart_->state();
  auto* sheet = Gtk::make_managed<VoucherApplySheet>(
      totals_->grandTotal, cart.customerId, VoucherApi(ApiClient()),
      [this, alive = AliveGuard(*this)](std::string code, double discount,
                                        std::optional<std::string> templateName) {
        cart_->applyVoucher(code, templateName.value_or(""), discount);
        if (alive.alive()) {
          showToast(*this, "Voucher " + code + " applied: -" + Formatters::currency(discount),
                    ToastKind::success);
        }
      });
  // The sheet is spawned, not awaited: this method returns at once, and a voucher reaches the cart
  // through the callback above.
  spawn(showSheet(*this, *Gtk::make_managed<Gtk::Box>(), *sheet, 0.8), "voucher sheet");
}

void PaymentScreen::openStampCardSheet() {
  const CartState& cart = cart_->state();
  auto* sheet = Gtk::make_managed<StampCardSheet>(
      cart.customerId, cart.customerName, StampCardApi(ApiClient()),
      [this, alive = AliveGuard(*this)](std::string cardId, std::string reward,
                                        std::optional<std::string>, double value,
                                        std::vector<std::string> itemIds) {
        cart_->applyStampCard(cardId, reward, value, std::move(itemIds));
        // The amount is asked of the cart because `value` is what the reward offers, not what
        // these lines can take. It is read before the card is cleared, so the clearing and both
        // toasts rest on the same figure.
        const double taken = cart_->state().stampDiscount();
        // Nothing on the bill can take it (every line free already): the card stays unspent.
        if (taken <= 0) cart_->clearStampCard();
        if (!alive.alive()) return;
        if (taken <= 0) {
          showToast(*this, "No item on this bill can take this reward", ToastKind::error);
        } else {
          showToast(*this, "Reward applied: " + reward + " · -" + Formatters::currency(taken),
                    ToastKind::success);
        }
      });
  spawn(showSheet(*this, *Gtk::make_managed<Gtk::Box>(), *sheet, 0.8), "stamp card sheet");
}

void PaymentScreen::openOrderSummary() {
  const CartState cart = cart_->state();
  if (cart.isEmpty()) return;
  // The summary can open before the totals or the due are known: the cart's own totals stand in
  // for totals_, and the grand total for the due. With neither read and a cart totalling 42.00,
  // the sheet gets 42.00 both as total and as due.
  const BillTotals totals = totals_.value_or(cart.totals());
  auto* list = Gtk::make_managed<PaymentOrderSummary>(cart, totals, payment_->state(),
                                                      due().value_or(totals.grandTotal));
  auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  // The list scrolls down but not sideways. With its natural height passed on, a short order asks
  // for a short sheet and a long one scrolls.
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll->set_propagate_natural_height(true);
  scroll->add(*list);
  // GTK widgets start hidden, and showing the scrolled window would not show the list inside it.
  list->show();
  auto* header = Gtk::make_managed<Gtk::Label>("Order Summary");
  header->get_style_context()->add_class("title-large");
  spawn(showSheet(*this, *header, *scroll, 0.8, true), "order summary");
}

}  // namespace morvane

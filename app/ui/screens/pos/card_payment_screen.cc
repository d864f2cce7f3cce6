/*
 * Shows an amount, waits a fixed pause once the operator confirms, and then stores the sale. A
 * click runs simulatePayment(), which goes on into completeTransaction(); both are coroutines that
 * may resume after the page has closed or been destroyed. They therefore share the flag left_ with
 * the page and test an AliveGuard before touching it again. processing_ covers the pause and
 * completing_ the storing, and update() derives what is visible from these two and the status
 * text.
 */
#include "app/ui/screens/pos/card_payment_screen.h"

#include <initializer_list>
#include <memory>
#include <utility>

#include "app/core/clock.h"
#include "app/providers/platform/clock_provider.h"
#include "app/providers/sales/sale_completion.h"
#include "app/ui/theme/app_icons.h"
#include "app/ui/widgets/common/alive_guard.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/style_class.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/pos/payment_look.h"
#include "app/ui/widgets/pos/sale_completion_report.h"
#include "app/utils/formatters.h"

namespace morvane {
namespace {

constexpr const char* kReady = "Insert or tap card...";
constexpr const char* kProcessing = "Processing payment...";
// update() recognises the approved state by comparing the status label with this text, so the
// label has to be set from this same constant.
constexpr const char* kApproved = "Payment approved";

}  // namespace

// Records the key of the route current at opening. The page is not a route itself, so this key is
// how it later notices that another page has taken the router.
CardPaymentScreen::CardPaymentScreen(ScreenContext context, double amount,
                                     std::vector<PaymentEntry> earlier)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      context_(context),
      amount_(amount),
      earlier_(std::move(earlier)),
      routeKey_(context.router.current().key),
      bar_("Card Payment", [this] { close(); }) {
  set_name("card-payment-screen");
  installPaymentLook(*this);
  get_style_context()->add_class("screen");
  pack_start(bar_, Gtk::PACK_SHRINK);

  column_.set_size_request(420, -1);
  column_.set_halign(Gtk::ALIGN_CENTER);
  column_.set_valign(Gtk::ALIGN_CENTER);
  icon_.set_from_icon_name(AppIcons::kCreditCard, Gtk::ICON_SIZE_DIALOG);
  icon_.set_pixel_size(72);
  amountLabel_.set_name("card-amount");
  amountLabel_.set_text(Formatters::currency(amount_));
  amountLabel_.get_style_context()->add_class("money-large");
  processingSpinner_.set_name("card-processing");
  status_.set_name("card-status");
  status_.set_text(kReady);
  nameWidget(simulate_, "card-simulate", "Simulate Payment");
  PressSettle::kind(simulate_, PressKind::Commits);
  simulate_.get_style_context()->add_class("filled");
  simulate_.signal_clicked().connect([this] { spawn(simulatePayment(this), "card approval"); });
  nameWidget(cancel_, "card-cancel", "Cancel");
  cancel_.get_style_context()->add_class("text");
  cancel_.signal_clicked().connect([this] { close(); });
  completingSpinner_.set_name("card-completing");
  // The order of this list is the order from top to bottom on the page.
  for (Gtk::Widget* w :
       std::initializer_list<Gtk::Widget*>{&icon_, &amountLabel_, &processingSpinner_, &status_,
                                           &simulate_, &cancel_, &completingSpinner_}) {
    column_.pack_start(*w, Gtk::PACK_SHRINK);
  }
  pack_start(column_, Gtk::PACK_EXPAND_WIDGET);
  show_all_children();
  // Has to follow show_all_children(), which would otherwise leave both spinners visible; update()
  // hides what does not belong to the initial state.
  update();
  // The key is compared because the router may also report changes that leave the same page
  // current; those do not close the payment.
  routeChanges_ = context_.router.listen([this] {
    if (context_.router.current().key != routeKey_) close();
  });
}

// Covers a page destroyed without close(). The flag lives in shared memory, so a coroutine holding
// its own pointer can still read it afterwards.
CardPaymentScreen::~CardPaymentScreen() { *left_ = true; }

// Without an overlay host around the anchor it returns at once and no page is created. The entries
// are taken by value, so they belong to the coroutine and not to the caller.
Task<void> CardPaymentScreen::open(Gtk::Widget& anchor, ScreenContext context, double amount,
                                   std::vector<PaymentEntry> earlier) {
  OverlayHost* host = OverlayHost::of(anchor);
  if (!host) co_return;
  auto* page = Gtk::make_managed<CardPaymentScreen>(context, amount, std::move(earlier));
  co_await host->present(*page, ModalPlacement::fill, false);
}

void CardPaymentScreen::leave() { *left_ = true; }

void CardPaymentScreen::close() {
  // Left before anything else: the page may outlive its closing (a reader of the screen holds
  // it), and its pause or completion must not store the sale then.
  leave();
  // Drops the subscription, so that a page outliving its closing does not answer a later route
  // change by closing again.
  routeChanges_ = {};
  closeModal(*this, std::nullopt);
}

// Call it after each change of processing_, completing_ or the status text. Simulate and Cancel
// are shown only while the payment is neither approved nor being stored; during the pause Simulate
// stays visible but insensitive, and Cancel still works.
void CardPaymentScreen::update() {
  const bool approved = status_.get_text() == kApproved;
  processingSpinner_.set_visible(processing_);
  processingSpinner_.property_active() = processing_;
  setStyleClass(status_, "success-text", approved);
  simulate_.set_visible(!completing_ && !approved);
  simulate_.set_sensitive(!processing_);
  cancel_.set_visible(!completing_ && !approved);
  completingSpinner_.set_visible(completing_);
  completingSpinner_.property_active() = completing_;
}

// Static, with the page passed as a pointer, because the coroutine can outlast the page. After the
// pause it may use self only once the checks have passed.
Task<void> CardPaymentScreen::simulatePayment(CardPaymentScreen* self) {
  // A second press during the pause or the storing ends here, so one page runs one approval at a
  // time.
  if (self->processing_ || self->completing_) co_return;
  const AliveGuard alive(*self);
  self->processing_ = true;
  self->status_.set_text(kProcessing);
  self->update();
  const std::shared_ptr<Clock> clock = self->context_.container.read(clockProvider);
  // Own copies of the clock and the flag stay in the coroutine, so that neither depends on the
  // page during the sleep.
  const std::shared_ptr<bool> left = self->left_;
  co_await clock->sleep(kApprovalPause);
  if (*left || !alive.alive()) co_return;  // closed during the pause: nothing stored
  self->status_.set_text(kApproved);
  // The pause is over before the storing starts: the first spinner stops here and
  // completeTransaction() starts the other.
  self->processing_ = false;
  self->update();
  co_await completeTransaction(self);
}

// Expects the status to show the approved text already. That keeps both buttons hidden while the
// sale is stored.
Task<void> CardPaymentScreen::completeTransaction(CardPaymentScreen* self) {
  const AliveGuard alive(*self);
  self->completing_ = true;
  self->update();
  // stillWanted captures the shared flag and not the page, so the completion can ask it even after
  // the page is gone. It answers false as soon as leave() has run.
  CartPayment card{.method = "card",
                   .amount = self->amount_,
                   .earlier = self->earlier_,
                   .freeTable = true,
                   .openedForDue = self->amount_,
                   .stillWanted = [left = self->left_] { return !*left; }};
  const SaleCompletion result =
      co_await completeAndReport(*self, &self->context_.container, std::move(card));
  // An abandoned sale means the page was already left, so there is nothing to redraw or close.
  if (!alive.alive() || result.outcome == SaleCompletion::Outcome::abandoned) co_return;
  if (result.outcome == SaleCompletion::Outcome::failed) {
    // The status stays approved: the operator leaves by the back arrow and may choose again.
    self->completing_ = false;
    // Stops the spinner. Simulate and Cancel stay hidden because the status still reads approved,
    // so the same page cannot approve a second time.
    self->update();
    co_return;
  }
  self->close();
}

}  // namespace morvane

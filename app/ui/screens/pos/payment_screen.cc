/*
 * Takes payment for the current cart or its stored order, in cash on the page itself and otherwise
 * through a page or sheet opened over it. refreshTotals() reads the total and the earlier
 * payments, due() derives from them what is still owed, and update() redraws all widgets from that
 * and the shared states. Cash and room charges meet in completeWith(), while card and wallet sales
 * complete on their own pages. A room charge passes from unconfirmed, which blocks other tenders,
 * to posted or released. Coroutines check an AliveGuard after waiting, and processing_ keeps two
 * completions from overlapping.
 */
#include "app/ui/screens/pos/payment_screen.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "app/core/error_text.h"
#include "app/core/log.h"
#include "app/models/folio_outlets.h"
#include "app/models/payment_state.h"
#include "app/providers/auth/auth_provider.h"
#include "app/providers/hospitality/charge_to_room_provider.h"
#include "app/providers/platform/clock_provider.h"
#include "app/providers/platform/connectivity_providers.h"
#include "app/providers/sales/cart_provider.h"
#include "app/providers/sales/payment_provider.h"
#include "app/providers/sales/room_charge_lines.h"
#include "app/providers/sales/sale_completion.h"
#include "app/providers/sales/sale_orders.h"
#include "app/providers/sales/stored_order.h"
#include "app/services/sales/transaction_chain.h"
#include "app/ui/screens/pos/card_payment_screen.h"
#include "app/ui/screens/pos/qr_payment_screen.h"
#include "app/ui/widgets/common/alive_guard.h"
#include "app/ui/widgets/common/dialogs.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/press_settle.h"
#include "app/ui/widgets/common/style_class.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/hotel/room_charge_settlement.h"
#include "app/ui/widgets/pos/charge_to_room_sheet.h"
#include "app/ui/widgets/pos/payment_look.h"
#include "app/ui/widgets/pos/sale_completion_report.h"
#include "app/ui/widgets/scanning/scanner_input_listener.h"
#include "app/utils/breakpoints.h"
#include "app/utils/formatters.h"
#include "app/utils/number_text.h"

namespace morvane {
namespace {

constexpr int kTenderColumnWidth = 360;

// Gives a count only for the mode "equal" and a whole number from 2 to 1000; the upper bound also
// keeps the cast to int in range. "3" gives 3, while "1", "2.5" and "1001" give nothing, and the
// page then shows no share per person.
std::optional<int> splitCountOf(const std::optional<std::string>& mode,
                                const std::optional<std::string>& count) {
  if (mode != "equal" || !count) return std::nullopt;
  const auto n = parseNumberText(*count);
  if (!n || *n < 2 || *n != std::floor(*n) || *n > 1000) return std::nullopt;
  return static_cast<int>(*n);
}

// A note chip adds to the amount: written whole when it has no fraction, else with two decimals.
std::string addedTender(double entered, int note) {
  // An entry of 12 plus a note of 10 gives "22", and 12.5 plus 10 gives "22.50". Both hold only
  // digits and a point, so enteredAmount() can read them back.
  const double sum = entered + note;
  if (sum == std::floor(sum)) return fmt::format("{:.0f}", sum);
  return fmt::format("{:.2f}", sum);
}

}  // namespace

// Binds the shared states, builds the two columns, then subscribes to what can change the due. The
// split arguments serve only the line that tells what each guest pays; they do not switch on split
// payment.
PaymentScreen::PaymentScreen(ScreenContext context, std::optional<std::string> splitMode,
                             std::optional<std::string> splitCount)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      context_(context),
      splitCount_(splitCountOf(splitMode, splitCount)),
      cart_(context.container.read(cartProvider)),
      payment_(context.container.read(paymentProvider)),
      bound_(context.container.read(boundOrderProvider)),
      bar_("Payment",
           [this] {
             // The payment state is told before the route goes, because popping may end this page.
             payment_->leaveScreen();
             context_.router.pop();
           }),
      selector_(context.container.read(authProvider)->state().vertical.value_or("fnb"),
                [this](const std::string& id) { onMethodSelected(id); }),
      adjustRow_({.voucher = [this] { tapVoucher(); },
                  .rewards = [this] { tapRewards(); },
                  .split = [this](bool on) { toggleSplit(on); }}),
      chips_([this](std::optional<int> note) { quickAmount(note); }),
      numpad_([this](const std::string& key) { setTendered(tendered_ + key); },
              [this] {
                // Removes the last character typed. With nothing entered the length is 0, so
                // size() - 1 is not evaluated on an empty text.
                setTendered(tendered_.substr(0, tendered_.empty() ? 0 : tendered_.size() - 1));
              },
              [this] { setTendered(""); }),
      // Each non-cash payment completes on its own page; only a room charge whose sale could not
      // be stored is completed from here, again, and one not confirmed is retried or given up.
      nonCash_({.saveAgain = [this] { spawn(processRoomCharge(this), "room sale"); },
                .retry = [this] { spawn(retryHeldCharge(this), "room charge retry"); },
                .cancelCharge = [this] { spawn(cancelHeldCharge(this), "room charge cancel"); }}) {
  set_name("payment-screen");
  get_style_context()->add_class("screen");
  installPaymentLook(*this);

  nameWidget(summaryAction_, "payment-summary-action", "Order summary");
  summaryAction_.set_tooltip_text("Order summary");
  summaryAction_.set_image_from_icon_name("document-properties-symbolic", Gtk::ICON_SIZE_BUTTON);
  summaryAction_.get_style_context()->add_class("icon");
  summaryAction_.signal_clicked().connect([this] { openOrderSummary(); });
  bar_.pack_end(summaryAction_, Gtk::PACK_SHRINK);
  pack_start(bar_, Gtk::PACK_SHRINK);

  packBillColumn();
  packTenderColumn();
  body_.set_border_width(16);
  body_.pack_start(billColumn_, Gtk::PACK_EXPAND_WIDGET);
  body_.pack_start(tenderColumn_, Gtk::PACK_SHRINK);
  // Horizontal scrolling frees the page from the minimum width of its two columns. Without it the
  // window could not shrink far enough for setNarrow() to stack them. Vertically the page does not
  // scroll here; the options have a scroller of their own.
  bodyWidth_.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
  bodyWidth_.set_propagate_natural_width(true);
  bodyWidth_.set_propagate_natural_height(true);
  bodyWidth_.add(body_);
  pack_start(bodyWidth_, Gtk::PACK_EXPAND_WIDGET);
  // Connected to run before the default handler (the false argument). It is called for each
  // allocation, including those its own layout change causes; setNarrow() ends that loop by
  // returning when nothing changed.
  signal_size_allocate().connect(
      [this](Gtk::Allocation& a) { setNarrow(Breakpoints::isMobile(a.get_width())); }, false);
  show_all_children();

  subscriptions_.push_back(
      cart_->listen([this](const CartState&) { spawn(refreshTotals(this), "payment due"); }));
  subscriptions_.push_back(payment_->listen([this](const PaymentState& state) {
    // Money taken outside the till moves between the payment state and the order's payments:
    // the due is read again whenever the state's record of it changes.
    const bool moved = state.confirmedWallet != seenTaken_.confirmedWallet ||
                       state.postedRoomCharge != seenTaken_.postedRoomCharge;
    // Stored after the comparison and before the refresh, so that the next notification is
    // compared with this state.
    seenTaken_ = state;
    // The refresh answers later, so update() still runs at once to show a change of method or
    // split.
    if (moved) spawn(refreshTotals(this), "payment due");
    update();
  }));
  // Connectivity does not alter the due, so a redraw is enough.
  subscriptions_.push_back(
      context_.container.read(isOnlineProvider)->listen([this](bool) { update(); }));
  // The stored order is what is paid: a charge the sync confirms, a line changed elsewhere or a
  // payment kept with it is read again from the store, never remembered here.
  subscriptions_.push_back(bound_->listen([this](const std::optional<StoredOrder>&) {
    spawn(refreshTotals(this), "payment due");
  }));
  // Until this first read has answered, due() gives nothing: the amounts show "…" and Complete
  // Sale stays insensitive.
  spawn(refreshTotals(this), "payment due");
  update();
  // Scans are caught while the page is open and answered with a warning; the scanned code itself
  // is ignored, so the cart does not change under a running payment.
  scanner_ = std::make_unique<ScannerInputListener>(
      *this,
      [this](const std::string&) {
        showToast(*this, "Finish this payment before scanning more items",
                  ToastKind::warning);
      },
      *context.container.read(clockProvider));
}

PaymentScreen::~PaymentScreen() = default;

// The total stays fixed at the top while the options below it scroll, so it remains in view on a
// low window.
void PaymentScreen::packBillColumn() {
  totalCard_.signal_clicked().connect([this] { openOrderSummary(); });
  billColumn_.pack_start(totalCard_, Gtk::PACK_SHRINK);
  options_.pack_start(selector_, Gtk::PACK_SHRINK);
  options_.pack_start(adjustRow_, Gtk::PACK_SHRINK);
  options_.pack_start(chips_, Gtk::PACK_SHRINK);
  optionsScroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  optionsScroll_.add(options_);
  billColumn_.pack_start(optionsScroll_, Gtk::PACK_EXPAND_WIDGET);
}

void PaymentScreen::packTenderColumn() {
  eachPays_.set_name("payment-each-pays");
  eachPays_.set_xalign(0);
  eachPays_.get_style_context()->add_class("title-medium");
  tenderColumn_.pack_start(eachPays_, Gtk::PACK_SHRINK);
  paidBeforeNote_.set_name("payment-paid-before");
  paidBeforeNote_.set_xalign(0);
  paidBeforeNote_.set_line_wrap(true);
  paidBeforeNote_.get_style_context()->add_class("warning-text");
  tenderColumn_.pack_start(paidBeforeNote_, Gtk::PACK_SHRINK);
  refusal_.set_name("payment-refusal");
  refusal_.set_xalign(0);
  refusal_.set_line_wrap(true);
  refusal_.set_max_width_chars(40);
  refusal_.get_style_context()->add_class("error-text");
  // Keeps show_all_children() from revealing the empty label; completeWith() shows it once there
  // is a refusal to tell.
  refusal_.set_no_show_all(true);
  tenderColumn_.pack_start(refusal_, Gtk::PACK_SHRINK);
  tenderColumn_.pack_start(tender_, Gtk::PACK_SHRINK);
  numpad_.set_size_request(-1, 264);
  tenderColumn_.pack_start(numpad_, Gtk::PACK_EXPAND_WIDGET);
  // Shares the place of the number pad: both expand, and update() shows the pad for cash and this
  // panel for all other methods.
  tenderColumn_.pack_start(nonCash_, Gtk::PACK_EXPAND_WIDGET);
  nameWidget(complete_, "payment-complete", "Complete Sale");
  PressSettle::kind(complete_, PressKind::Commits);
  complete_.get_style_context()->add_class("filled");
  complete_.signal_clicked().connect([this] { spawn(processPayment(this), "cash payment"); });
  tenderColumn_.pack_start(complete_, Gtk::PACK_SHRINK);
  tenderColumn_.set_name("payment-tender-column");
  tenderColumn_.pinWidth(kTenderColumnWidth);
}

// The way in for pad keys, backspace and clear. It accepts any text, since enteredAmount() decides
// whether the text is an amount.
void PaymentScreen::setTendered(std::string text) {
  tendered_ = std::move(text);
  update();
}

// Gives 0 for an empty or unreadable entry, so "1.2.3" counts as no money and cannot cover a
// positive due.
double PaymentScreen::enteredAmount() const {
  if (tendered_.empty()) return 0.0;
  // Only plain digits with at most one point: "12.5." or an exponent is no amount.
  if (tendered_.find_first_not_of("0123456789.") != std::string::npos ||
      std::count(tendered_.begin(), tendered_.end(), '.') > 1) {
    return 0.0;
  }
  return parseTypedNumber(tendered_).value_or(0.0);
}

// Nothing means the total is not known, and callers then take no payment. With a total of 50, 20
// paid before and 10 in recorded split payments it gives 20. With a total of 40 and 50 paid
// before, the result of -10 is raised to 0; the money to hand back is worked out in
// paidBeforeText().
std::optional<double> PaymentScreen::due() const {
  if (!totals_) return std::nullopt;
  const PaymentState& payment = payment_->state();
  double due = totals_->grandTotal - paidBefore_.amount;
  if (payment.isSplitPayment) due -= payment.totalPaid();
  // An order paid in part before (a correction that lowered the total, say) asks for nothing
  // more; it never pays money back from here.
  return paidBefore_.amount > 0 ? std::max(due, 0.0) : due;
}

// Started by each event that can change the due, so several runs may overlap. Only the latest one
// may write its result, and it writes total and earlier payments together, with no wait in
// between.
Task<void> PaymentScreen::refreshTotals(PaymentScreen* self) {
  const AliveGuard alive(*self);
  // If run 4 is still waiting when run 5 starts, run 4 finds the counter at 5 when it resumes and
  // drops what it read.
  const std::uint64_t request = ++self->totalsRequest_;
  // A copy, so that both reads below work on the same cart even if it changes while they wait.
  const CartState cart = self->cart_->state();
  std::optional<BillTotals> totals;
  EarlierPayments paidBefore;
  try {
    totals = co_await payableTotals(&self->context_.container, cart);
    // The next line reaches the container through self, so the page must be checked first.
    if (!alive.alive()) co_return;
    paidBefore = co_await paidEarlier(&self->context_.container, cart);
  } catch (...) {
    const std::string text = errorText(std::current_exception());
    logf("PAYMENT", "due of the order not read: {}", text);
    // A superseded run logs its error but shows none, because a newer read is already on its way.
    if (alive.alive() && request == self->totalsRequest_) {
      showToast(*self, "Could not read the order: " + text, ToastKind::error);
    }
  }
  if (!alive.alive() || request != self->totalsRequest_) co_return;
  // When payableTotals() fails, totals is still empty here. The earlier total is given up, and
  // Complete Sale locks until a later read succeeds.
  self->totals_ = totals;
  self->paidBefore_ = paidBefore;
  // A charge to a room that the order's payments hold unconfirmed holds its other tenders, also
  // after a restart or a recall: the guest may have been charged already.
  const auto& held = self->payment_->state().unconfirmedRoomCharge;
  // A hold equal to the stored one is not set again, so a repeated read does not announce a change
  // that did not happen.
  if (paidBefore.unconfirmedCharge && held != paidBefore.unconfirmedCharge) {
    self->payment_->holdRoomCharge(*paidBefore.unconfirmedCharge);
  } else if (held && self->chargeSettledInStore(held->chargeId)) {
    // The sync confirmed it (it pays the order now) or it never reached the folio (it pays
    // nothing): either way the order's other tenders are free again.
    self->payment_->releaseRoomCharge();
    // The hold had forced the room charge method; with it gone, the page returns to cash.
    self->payment_->selectMethod("cash");
  }
  self->update();
}

namespace {

// Used for both the toast and the non-cash panel, so the operator reads the same words in both
// places.
std::string heldChargeText(const UnconfirmedRoomCharge& held) {
  return "The charge of " + Formatters::currency(held.amount) + " to Room " + held.roomName +
         " is not confirmed: the server may have booked it. Retry it, or cancel it before "
         "taking another payment.";
}

}  // namespace

// More than a question: when a charge is held it also warns and switches the selection back to the
// room charge, where retry and cancel are offered. Callers only have to stop on true.
bool PaymentScreen::tendersHeld() {
  const auto& held = payment_->state().unconfirmedRoomCharge;
  if (!held) return false;
  showToast(*this, heldChargeText(*held), ToastKind::warning);
  payment_->selectMethod("charge_to_room");
  return true;
}

void PaymentScreen::onMethodSelected(const std::string& id) {
  if (id != "charge_to_room" && tendersHeld()) return;
  const std::optional<double> due = this->due();
  // Nothing left to collect: a charge would only put the order's lines on a guest's folio.
  const PaymentState& before = payment_->state();
  // Amounts under half a cent count as nothing left, which absorbs rounding in the doubles. A
  // posted or unconfirmed charge is let through, because its panel is where it gets saved, retried
  // or cancelled.
  if (id == "charge_to_room" && due && *due < 0.005 && !before.postedRoomCharge &&
      !before.unconfirmedRoomCharge) {
    return;
  }
  // The method is selected even while the due is unknown; then no page opens, and the operator can
  // choose again once the total is there.
  payment_->selectMethod(id);
  if (id == "cash" || !due) return;
  const PaymentState& payment = payment_->state();
  // Recorded entries go along only in split mode, as due() subtracts them only then. Sending them
  // otherwise would disagree with the amount asked for.
  std::vector<PaymentEntry> earlier =
      payment.isSplitPayment ? payment.payments : std::vector<PaymentEntry>{};
  if (id == "card") {
    spawn(CardPaymentScreen::open(*this, context_, *due, std::move(earlier)), "card page");
  } else if (id == "charge_to_room") {
    spawn(openRoomCharge(this, *due), "room charge");
  } else if (const auto& confirmed = payment.confirmedWallet) {
    // A wallet payment already made is stored, never paid a second time.
    spawn(QrPaymentScreen::open(*this, context_, confirmed->amount, confirmed->method,
                                std::move(earlier)),
          "wallet page");
  } else {
    spawn(QrPaymentScreen::open(*this, context_, *due, id, std::move(earlier)), "wallet page");
  }
}

// Runs in a fixed order: check the order's ownership, build the lines, prepare the write-ahead,
// show the sheet, then see how it closed. A failure before the sheet opens ends the attempt with a
// message.
Task<void> PaymentScreen::openRoomCharge(PaymentScreen* self, double due) {
  // The room is charged for this order once: after a failed storing the sale is stored again
  // from the recorded charge, and an unconfirmed one is retried (the non-cash block offers both).
  if (self->payment_->state().postedRoomCharge || self->payment_->state().unconfirmedRoomCharge) {
    co_return;
  }
  const AliveGuard alive(*self);
  // Created before the first wait, while the page still stands, because a transfer is reported
  // even if the page has closed during the check.
  const CompletionReporter reporter(*self);
  std::vector<nlohmann::ordered_json> lines;
  RoomChargeWriteAhead ahead;
  try {
    // An order taken over by another terminal is refused before anyone's room is charged.
    const bool transferred = co_await cartOrderTransferred(&self->context_.container);
    if (transferred) {
      reporter.transferred();
      if (alive.alive()) self->context_.router.pop();
      co_return;
    }
    if (!alive.alive()) co_return;
    lines = co_await roomChargeLinesOf(&self->context_.container, self->cart_->state(), due);
    if (!alive.alive()) co_return;
    // The order is stored with the charge before the request leaves (see roomChargeWriteAhead).
    auto preparing = roomChargeWriteAhead(&self->context_.container, due);
    ahead = co_await std::move(preparing);
  } catch (...) {
    const std::string text = errorText(std::current_exception());
    logf("PAYMENT", "room charge not prepared: {}", text);
    if (alive.alive()) showToast(*self, "Payment failed: " + text, ToastKind::error);
    co_return;
  }
  if (!alive.alive()) co_return;
  // Own pointers to both notifiers, so that a charge confirmed after the page has closed is still
  // recorded.
  const std::shared_ptr<PaymentNotifier> payment = self->payment_;
  const std::shared_ptr<ChargeToRoomNotifier> charges =
      self->context_.container.read(chargeToRoomProvider);
  // The lines and the write-ahead are moved into the sheet, yet isUnconfirmed() needs the same
  // lines and target afterwards to recognise this very charge.
  const std::vector<nlohmann::ordered_json> sent = lines;
  const std::string target = ahead.target;
  auto sheet = ChargeToRoomSheet::show(
      *self, self->context_.container, due, std::move(lines), "minimart",
      [payment, alive, self, due] {
        // Recorded first, whether or not the page lives: processRoomCharge() reads this entry and
        // does nothing without it.
        payment->recordRoomCharge({"charge_to_room", due, 0.0});
        if (alive.alive()) {
          spawn(processRoomCharge(self), "room sale");
        }
      },
      std::move(ahead));
  const std::optional<std::string> closed = co_await std::move(sheet);
  // Left with its charge unconfirmed, the sheet leaves the order's tenders held: the guest may
  // have been charged already. The order keeps the charge since it was written with it, so a
  // hold, a recall or a restart hold them too.
  if (closed != "charged" && charges->isUnconfirmed(sent, "minimart", due, target)) {
    // The id exists here because isUnconfirmed() has just answered true. A missing room name
    // becomes "---", so the hold is kept without one.
    const UnconfirmedRoomCharge held{.chargeId = *charges->unconfirmedCharge(),
                                     .amount = due,
                                     .roomName = charges->state().roomName.value_or("---")};
    payment->holdRoomCharge(held);
    if (alive.alive()) spawn(refreshTotals(self), "payment due");
  }
}

// Sends the held charge again under its own id. Success turns the hold into a recorded charge and
// goes on to store the sale; failure leaves the hold in place.
Task<void> PaymentScreen::retryHeldCharge(PaymentScreen* self) {
  // A copy, because the state may change while the retry waits.
  const std::optional<UnconfirmedRoomCharge> held = self->payment_->state().unconfirmedRoomCharge;
  if (!held || self->processing_) co_return;
  const AliveGuard alive(*self);
  const std::shared_ptr<PaymentNotifier> payment = self->payment_;
  const std::shared_ptr<ChargeToRoomNotifier> charges =
      self->context_.container.read(chargeToRoomProvider);
  // Set before the wait, so that a second press on Retry or Cancel ends at the check above.
  self->processing_ = true;
  self->update();
  auto retrying = charges->retryCharge(held->chargeId);
  const bool posted = co_await std::move(retrying);
  // Comes before the check on the page: a charge that reached the folio must be recorded even if
  // nobody is looking any more.
  if (posted) payment->recordRoomCharge({"charge_to_room", held->amount, 0.0});
  if (!alive.alive()) co_return;
  // Cleared before processRoomCharge(), which returns at once while processing_ is set.
  self->processing_ = false;
  if (!posted) {
    showToast(*self, charges->state().error.value_or("Charge not confirmed"), ToastKind::error);
    self->update();
    co_return;
  }
  showToast(*self, "Charge posted to room — " + outletLabel("minimart"), ToastKind::success);
  co_await processRoomCharge(self);
}

// Asks the operator, then asks the notifier to cancel. Only a charge reported as removed frees the
// other tenders here; one already posted pays the order, a busy one stays held, and the remaining
// answers go on to settleHeldCharge().
Task<void> PaymentScreen::cancelHeldCharge(PaymentScreen* self) {
  const std::optional<UnconfirmedRoomCharge> held = self->payment_->state().unconfirmedRoomCharge;
  if (!held || self->processing_) co_return;
  const AliveGuard alive(*self);
  const std::shared_ptr<PaymentNotifier> payment = self->payment_;
  auto asking = askCancelRoomCharge(*self, held->amount, held->roomName);
  const bool cancel = co_await std::move(asking);
  // Nothing has been sent yet, so declining, or closing the page during the question, leaves the
  // hold as it was.
  if (!cancel || !alive.alive()) co_return;
  auto cancelling =
      self->context_.container.read(chargeToRoomProvider)->cancelCharge(held->chargeId);
  const ChargeToRoomNotifier::Cancelled cancelled = co_await std::move(cancelling);
  if (cancelled == ChargeToRoomNotifier::Cancelled::removed) payment->releaseRoomCharge();
  if (alive.alive()) spawn(refreshTotals(self), "payment due");
  if (cancelled == ChargeToRoomNotifier::Cancelled::alreadyPosted) {
    // Like the release above, recorded before the page is checked, so the payment state is right
    // even when the page has gone.
    payment->recordRoomCharge({"charge_to_room", held->amount, 0.0});
  }
  if (!alive.alive()) co_return;
  switch (cancelled) {
    case ChargeToRoomNotifier::Cancelled::removed:
      showToast(*self, "Room charge cancelled", ToastKind::info);
      self->update();
      break;
    case ChargeToRoomNotifier::Cancelled::alreadyPosted:
      // It is on the folio: the order is paid by it.
      showToast(*self, "The server had already confirmed the charge", ToastKind::info);
      co_await processRoomCharge(self);
      break;
    case ChargeToRoomNotifier::Cancelled::busy:
      // The hold stays and nothing else is changed, so the operator can try again after the
      // answer.
      showToast(*self, "The charge is being sent: wait for its answer", ToastKind::warning);
      break;
    case ChargeToRoomNotifier::Cancelled::indistinct:
    case ChargeToRoomNotifier::Cancelled::unknown:
      // Both answers leave open whether the charge is on the folio. They differ only in the reason
      // passed along, which is shown if no settlement is made.
      co_await settleHeldCharge(self, *held,
                                cancelled == ChargeToRoomNotifier::Cancelled::unknown
                                    ? ChargeToRoomNotifier::kAnswerUnknown
                                    : ChargeToRoomNotifier::kCheckFolioAtDesk);
      break;
  }
}

// Lets a manager decide a charge whose fate the server could not tell. Takes held and why by
// value, because a reference could point to something gone by the time the coroutine resumes.
Task<void> PaymentScreen::settleHeldCharge(PaymentScreen* self, UnconfirmedRoomCharge held,
                                           std::string why) {
  const AliveGuard alive(*self);
  const std::shared_ptr<PaymentNotifier> payment = self->payment_;
  auto settling = settleRoomChargeByManager(*self, self->context_.container, held.chargeId,
                                            held.amount, held.roomName, why);
  const StaffSettlement settled = co_await std::move(settling);
  // The stored word decides what the order does next: paid by the folio, or paid another way.
  if (settled == StaffSettlement::notOnFolio) payment->releaseRoomCharge();
  // The entry is recorded before processRoomCharge() runs below, which would otherwise find
  // nothing to store.
  if (settled == StaffSettlement::onFolio) {
    payment->recordRoomCharge({"charge_to_room", held.amount, 0.0});
  }
  if (!alive.alive()) co_return;
  spawn(refreshTotals(self), "payment due");
  switch (settled) {
    // No settlement was made: the charge is neither released nor recorded, so other tenders stay
    // blocked.
    case StaffSettlement::none:
      showToast(*self, why, ToastKind::warning);
      break;
    case StaffSettlement::notOnFolio:
      showToast(*self, "Room charge settled as not on the folio: take another payment",
                ToastKind::info);
      self->update();
      break;
    case StaffSettlement::onFolio:
      showToast(*self, "Room charge settled as on the folio", ToastKind::info);
      co_await processRoomCharge(self);
      break;
  }
}

// Stores the sale for a charge that is already posted. It runs after a confirmed sheet, retry or
// settlement, and again from the save button when an earlier storing failed. Without a recorded
// charge, or during another completion, it does nothing.
Task<void> PaymentScreen::processRoomCharge(PaymentScreen* self) {
  const std::optional<PaymentEntry> charged = self->payment_->state().postedRoomCharge;
  if (self->processing_ || !charged) co_return;
  const AliveGuard alive(*self);
  // A charge kept with the order (it was unconfirmed, and is confirmed now) is among its
  // payments already: the sale is stored without adding it a second time.
  double amount = charged->amount;
  try {
    auto reading = paidEarlier(&self->context_.container, self->cart_->state());
    const EarlierPayments paid = co_await std::move(reading);
    // For a charge of 80 with 80 already stored as room charges, the amount becomes 0, and
    // takenOutsideTill below turns false with it. With none stored it stays 80 and is added now.
    // Half a cent of tolerance absorbs rounding.
    if (paid.roomCharged >= charged->amount - 0.005) amount = 0;
  } catch (...) {
    logf("PAYMENT", "payments of the order not read: {}", errorText(std::current_exception()));
    // Without the stored payments it cannot tell whether the charge is already among them, so
    // nothing is stored. The recorded charge remains, and the save button still offers another
    // attempt.
    co_return;
  }
  // processing_ is tested again because another completion may have begun while the payments were
  // read; it is not set during that read.
  if (!alive.alive() || self->processing_) co_return;
  // The table is freed as by every other completion: the guest's bill is settled.
  CartPayment room{.method = "charge_to_room",
                   .amount = amount,
                   .change = 0.0,
                   .earlier = {},
                   .withTabName = true,
                   .freeTable = true,
                   .openDrawer = false,
                   .takenOutsideTill = amount > 0};
  co_await completeWith(self, std::move(room));
}

// The common end of cash and room payments: locks the page, stores and reports the sale, then
// unlocks. Callers must not have set processing_ themselves and must be sure the page is alive.
Task<void> PaymentScreen::completeWith(PaymentScreen* self, CartPayment payment) {
  const AliveGuard alive(*self);
  self->processing_ = true;
  // Clears the refusal of an earlier attempt, so an old reason does not stand beside a new result.
  self->refusal_.hide();
  self->update();
  const SaleCompletion result =
      co_await completeAndReport(*self, &self->context_.container, std::move(payment));
  if (!alive.alive()) co_return;
  self->processing_ = false;
  // The reason stays on the page, since the operator can act on it and press again. It needs a
  // text: an empty error shows no label.
  if ((result.outcome == SaleCompletion::Outcome::failed ||
       result.outcome == SaleCompletion::Outcome::kept) &&
      !result.error.empty()) {
    self->refusal_.set_text("Not completed: " + result.error);
    self->refusal_.show();
  }
  if (result.outcome == SaleCompletion::Outcome::transferred) {
    // Another terminal has taken the order, so there is nothing left to pay here. Popping may end
    // the page, hence the return without a redraw.
    self->context_.router.pop();
    co_return;
  }
  self->update();
}

// No note means the exact button, which replaces the entry with the due rounded up to a whole
// unit: 12.30 becomes "13". A note adds to the entry instead, so pressing 20 after typing 5 gives
// "25". While the due is unknown, the exact button changes nothing.
void PaymentScreen::quickAmount(std::optional<int> note) {
  const std::optional<double> due = this->due();
  if (!note) {
    if (due) tendered_ = fmt::format("{:.0f}", std::ceil(std::max(*due, 0.0)));
  } else {
    tendered_ = addedTender(enteredAmount(), *note);
  }
  update();
}

Task<void> PaymentScreen::processPayment(PaymentScreen* self) {
  const std::optional<double> due = self->due();
  // tendersHeld() comes last because it also shows a warning and changes the selection, which
  // should not happen for a press that is ignored anyway.
  if (self->processing_ || !due || self->tendersHeld()) co_return;
  const double entered = self->enteredAmount();
  // A copy, so that the entries and the split flag used below belong to one moment.
  const PaymentState payment = self->payment_->state();
  // The drawer opens only for cash that moves: taken now or by an earlier split, or handed back
  // from money kept for the order. An order settled by what was kept touches no cash.
  bool cashMoves = entered >= 0.005;
  if (payment.isSplitPayment) {
    for (const PaymentEntry& entry : payment.payments) {
      if (entry.method == "cash" && entry.amount >= 0.005) cashMoves = true;
    }
  }
  // With 50 paid before and a total of 40, the 10 to hand back comes out of the drawer, so it
  // opens even when nothing was entered.
  if (self->totals_ && self->paidBefore_.amount - self->totals_->grandTotal >= 0.005) {
    cashMoves = true;
  }
  // An entry of 50 for a due of 42.50 gives a change of 7.50, while the full 50 is passed as the
  // amount. The change is held at 0 or above, and earlier entries are included only in split mode,
  // as in due().
  CartPayment cash{
      .method = "cash",
      .amount = entered,
      .change = std::max(entered - *due, 0.0),
      .earlier = payment.isSplitPayment ? payment.payments : std::vector<PaymentEntry>{},
      .withTabName = true,
      .freeTable = true,
      .openDrawer = cashMoves,
      .openedForDue = *due};
  co_await completeWith(self, std::move(cash));
}

void PaymentScreen::toggleSplit(bool on) {
  // The notifier only flips its flag, so a call that repeats the present value would switch split
  // payment the wrong way.
  if (on == payment_->state().isSplitPayment) return;
  payment_->toggleSplitPayment();
  // Switching the mode can change the due, so an amount typed for the old one is dropped.
  tendered_.clear();
  update();
}

void PaymentScreen::setNarrow(bool narrow) {
  // The size handler calls this on each allocation; without the early return every layout pass
  // would trigger another redraw.
  if (narrow == narrow_) return;
  narrow_ = narrow;
  body_.set_orientation(narrow ? Gtk::ORIENTATION_VERTICAL : Gtk::ORIENTATION_HORIZONTAL);
  // Stacked, the column gives up its fixed width and takes what the window offers; side by side,
  // it is pinned again.
  tenderColumn_.pinWidth(narrow ? std::nullopt : std::optional<int>(kTenderColumnWidth));
  tender_.setNarrow(narrow);
  chips_.setNarrow(narrow);
  update();
}

// True only if the order stored for this very cart has a room charge with this id that is no
// longer unconfirmed. In every other case, such as no bound order or another order's data, it
// answers false and refreshTotals() keeps the hold.
bool PaymentScreen::chargeSettledInStore(const std::string& chargeId) const {
  const CartState& cart = cart_->state();
  const std::optional<StoredOrder>& stored = bound_->state();
  if (!cart.heldTxnId || !stored || !stored->order || stored->order->id != *cart.heldTxnId) {
    return false;
  }
  for (const StoredPayment& payment : stored->payments) {
    if (payment.row.paymentMethod == "charge_to_room" && payment.row.reference == chargeId) {
      // Any standing other than unconfirmed ends the hold, whether or not the charge pays the
      // order.
      return payment.standing != ChargeStanding::unconfirmed;
    }
  }
  // A charge that is not among the stored payments proves nothing, so it counts as not settled.
  return false;
}

// Counts the stored order's units plus what the cart has not sent yet: 3 stored and one unsent
// item of quantity 2 give 5. Without a matching stored order the cart alone is counted.
int PaymentScreen::itemCount() const {
  const CartState& cart = cart_->state();
  const std::optional<StoredOrder>& stored = bound_->state();
  // The cart of a refused sale holds the whole corrected sale; a bound order's stored lines are
  // its own, whatever the cart shows of them.
  if (!cart.heldTxnId || !stored || !stored->order || stored->order->id != *cart.heldTxnId ||
      isRefusedSale(*stored->order)) {
    return cart.totalItems();
  }
  int units = stored->itemCount();
  for (const CartItem& item : cart_->unsentItems()) units += item.quantity();
  return units;
}

// Needs totals_ to be set, since it is dereferenced without a check; update() calls it only then.
// The text depends on where the earlier money came from: a correction, a method outside the till,
// or else the terminal that sent the order. Each of them ends in giving back, collecting more, or
// nothing more.
std::string PaymentScreen::paidBeforeText() const {
  const std::optional<double> due = this->due();
  const bool more = due && *due > 0;
  const std::string paid = "Paid " + Formatters::currency(paidBefore_.amount);
  // Paid before above what the order now comes to: handed back from this drawer on completion.
  const double back = paidBefore_.amount - totals_->grandTotal;
  if (paidBefore_.forCorrection) {
    if (back >= 0.005)
      return paid + " before the correction — Give back " + Formatters::currency(back);
    return paid + " before the correction — " +
           (more ? "collect only the difference" : "nothing more to collect");
  }
  if (!paidBefore_.outsideMethods.empty()) {
    std::string by;
    for (const std::string& label : paidBefore_.outsideMethods) {
      // A label already in the text is skipped, so two payments by one method name it once.
      if (by.find(label) != std::string::npos) continue;
      by += (by.empty() ? "" : ", ") + label;
    }
    if (back >= 0.005) return paid + " by " + by + " — give back " + Formatters::currency(back);
    return paid + " by " + by + " — " +
           (more ? "collect only the rest" : "nothing more to collect");
  }
  // What the sending terminal charged to a guest's room is on the folio, not in any drawer.
  std::string before = paid + " on the terminal that sent this order";
  // With 100 paid before, of which 30 went to a room, 70 is money and both amounts are named. With
  // all 100 on the room, money is 0 and only the charge is mentioned.
  const double money = paidBefore_.amount - paidBefore_.roomCharged;
  if (paidBefore_.roomCharged >= 0.005 && money < 0.005) {
    before = "Charged " + Formatters::currency(paidBefore_.roomCharged) +
             " to a guest's room on the terminal that sent this order";
  } else if (paidBefore_.roomCharged >= 0.005) {
    before = "Paid " + Formatters::currency(money) + " and charged " +
             Formatters::currency(paidBefore_.roomCharged) +
             " to a guest's room on the terminal that sent this order";
  }
  if (back >= 0.005) return before + " — give back " + Formatters::currency(back);
  return before + " — " + (more ? "collect only the difference" : "nothing more to collect");
}

// Redraws the whole page from the current states and changes none of them, so it may be called
// after any change. It also sets visibility again, which makes it the single place that decides
// what each method shows.
void PaymentScreen::update() {
  const CartState& cart = cart_->state();
  const PaymentState& payment = payment_->state();
  const bool cash = payment.selectedMethod == "cash";
  const bool offline = !context_.container.read(isOnlineProvider)->state();
  const std::optional<double> due = this->due();
  const std::string dueText = due ? Formatters::currency(*due) : "…";
  const double entered = enteredAmount();

  totalCard_.render(itemCount(),
                    totals_ ? std::optional<double>(totals_->grandTotal) : std::nullopt);
  // On a narrow page the total card gives way to the summary button in the top bar; both open the
  // same order summary.
  totalCard_.set_visible(!narrow_);
  summaryAction_.set_visible(narrow_ && !cart.isEmpty());

  selector_.update(payment.selectedMethod, offline, due && *due < 0.005);
  adjustRow_.render(cart, payment.isSplitPayment, offline);
  chips_.set_visible(cash);
  chips_.setDue(due);

  eachPays_.set_visible(splitCount_.has_value() && totals_.has_value());
  if (splitCount_ && totals_) {
    // Shares the whole bill and not the remaining due: a total of 90 for 3 guests shows 30 each,
    // whatever has been paid already.
    eachPays_.set_text("Each pays: " + Formatters::currency(totals_->grandTotal / *splitCount_));
  }
  paidBeforeNote_.set_visible(paidBefore_.amount > 0 && totals_.has_value());
  if (paidBefore_.amount > 0 && totals_) paidBeforeNote_.set_text(paidBeforeText());
  tender_.set_visible(cash || !narrow_);
  std::optional<double> change;
  // For a due of 42.50, an entry of 50 gives 7.50 and an entry of 40 gives -2.50, so a shortfall
  // reaches the display as a negative number. With nothing typed, no change is shown.
  if (due && !tendered_.empty()) change = cash ? entered - *due : 0.0;
  tender_.render(payment.isSplitPayment ? "Amount Due: " + dueText : "Amount Tendered",
                 tendered_.empty() ? "0" : Formatters::currency(entered), !tendered_.empty(),
                 change);
  numpad_.set_visible(cash);
  complete_.set_visible(cash);
  nonCash_.set_visible(!cash);
  const bool saveRoomSale =
      payment.selectedMethod == "charge_to_room" && payment.postedRoomCharge.has_value();
  std::optional<std::string> held;
  // A charge already posted (confirmed or not) is what the panel is about: its amount, not the
  // order's due, stands under its heading.
  std::string nonCashAmount = dueText;
  // The unconfirmed charge is tested first, because its warning and its amount take precedence
  // over a posted one.
  if (payment.unconfirmedRoomCharge) {
    held = heldChargeText(*payment.unconfirmedRoomCharge);
    nonCashAmount = Formatters::currency(payment.unconfirmedRoomCharge->amount);
  } else if (saveRoomSale) {
    nonCashAmount = Formatters::currency(payment.postedRoomCharge->amount);
  }
  nonCash_.render(payment.selectedMethod, nonCashAmount, saveRoomSale, processing_, held);

  // Once the order is covered the due is 0 and an empty entry counts as 0, so the sale can be
  // completed without typing anything.
  const bool canComplete = cash && due && entered >= *due && !processing_;
  complete_.set_sensitive(canComplete);
  if (processing_) {
    // A new spinner is made at each redraw during processing; being managed, it belongs to the
    // button and goes when the image is replaced.
    auto* spinner = Gtk::make_managed<Gtk::Spinner>();
    spinner->start();
    complete_.set_image(*spinner);
    complete_.set_always_show_image(true);
    complete_.set_label("");
  } else {
    // Hides the spinner image left from processing before the label with the amount returns.
    complete_.set_always_show_image(false);
    complete_.set_label("Complete Sale — " + dueText);
  }
}

}  // namespace morvane

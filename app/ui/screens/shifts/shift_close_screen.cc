/*
 * Lets the cashier count the drawer by notes or as a typed total, compares it with the expected
 * cash and closes the shift through a service. Input handlers first ask canEditCash(), then change
 * the count, the typed text or the mode, and refresh() redraws the cash side from those fields.
 * The sales summary is loaded separately and drawn by refreshSummary(), but it also feeds the
 * expected cash and so the variance. A confirmed close sets closedShiftId_, which locks the input
 * for the rest of the screen's life. Width changes move the same widgets between two layouts
 * instead of building a second set.
 */
#include "app/ui/screens/shifts/shift_close_screen.h"

#include <fmt/format.h>

#include <initializer_list>
#include <utility>

#include "app/core/log.h"
#include "app/providers/auth/auth_provider.h"
#include "app/providers/platform/clock_provider.h"
#include "app/providers/platform/database_provider.h"
#include "app/providers/shifts/cash_count_providers.h"
#include "app/providers/shifts/shift_provider.h"
#include "app/providers/shifts/shift_service_providers.h"
#include "app/services/shifts/cash_keys.h"
#include "app/providers/sales/held_orders.h"
#include "app/providers/sales/stored_order.h"
#include "app/services/shifts/shift_close_summary.h"
#include "app/ui/widgets/common/alive_guard.h"
#include "app/ui/widgets/common/container_children.h"
#include "app/ui/widgets/common/dialogs.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/style_class.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/shifts/cash_count_look.h"
#include "app/utils/formatters.h"
#include "app/utils/location.h"
#include "app/utils/number_text.h"

namespace morvane {
namespace {

// Used for formatting while currency_ is still empty. A close cannot run in that state, because
// canEditCash() requires a settled currency equal to currency_.
constexpr const char* kDefaultCurrency = "MMK";

// "+" before a variance of zero or more; the money text carries the minus of a shortage.
std::string signedCash(double amount, const std::string& currency) {
  return (amount >= 0 ? "+" : "") + formatCashAmount(amount, currency);
}

}  // namespace

ShiftCloseScreen::ShiftCloseScreen(ScreenContext context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      context_(context),
      header_([this] { context_.router.go("/dashboard"); }),
      summaryPane_([this] { retrySummary(); }),
      modeSelector_([this](CashCountMode mode) { changeMode(mode); }),
      workspace_(
          "close-shift-table", "close-shift-keypad", [this](int d) { select(d); },
          [this](const std::string& key) { onKey(key); }, [this] { nextNote(); }) {
  set_name("shift-close-screen");
  get_style_context()->add_class("screen");
  CashCountLook::install(*this);

  pack_start(header_, Gtk::PACK_SHRINK);
  keptWarning_.set_name("close-kept-orders");
  keptWarning_.set_xalign(0);
  keptWarning_.set_line_wrap(true);
  keptWarning_.set_max_width_chars(30);  // wraps within the summary column, never widens it
  keptWarning_.set_margin_start(16);
  keptWarning_.set_margin_end(16);
  keptWarning_.set_margin_top(8);
  keptWarning_.get_style_context()->add_class("warning-text");
  summaryColumn_.pack_start(keptWarning_, Gtk::PACK_SHRINK);
  summaryColumn_.pack_start(summaryPane_, Gtk::PACK_EXPAND_WIDGET);

  // The containers of both layouts are packed once and stay in the body. arrangeColumns() decides
  // which are visible and which of them holds the shared parts.
  body_.pack_start(summaryColumn_, Gtk::PACK_EXPAND_WIDGET);
  body_.pack_start(rule_, Gtk::PACK_SHRINK);
  packCashColumn();
  body_.pack_start(cash_, Gtk::PACK_EXPAND_WIDGET);
  body_.pack_start(counting_, Gtk::PACK_EXPAND_WIDGET);
  body_.pack_start(countingRule_, Gtk::PACK_SHRINK);
  body_.pack_start(keypadColumn_, Gtk::PACK_SHRINK);
  bodyWidth_.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
  bodyWidth_.set_propagate_natural_width(true);
  bodyWidth_.set_propagate_natural_height(true);
  bodyWidth_.add(body_);
  pack_start(bodyWidth_, Gtk::PACK_EXPAND_WIDGET);

  // Connected after the widgets are packed. Changes to count_ redraw through this listener, so
  // select() has no refresh() of its own.
  countSubscription_ = count_.addListener([this] { refresh(); });
  ProviderContainer& container = context_.container;
  subscriptions_.push_back(
      container.read(authProvider)->listen([this](const AuthState&) { refreshSummary(); }));
  // The notes follow the currency: reading them first lets them settle before the screen hears.
  notes_ = container.read(denominationListProvider);
  currencyNotifier_ = container.read(businessCurrencyProvider);
  subscriptions_.push_back(notes_->listen([this](const auto&) { refresh(); }));
  subscriptions_.push_back(currencyNotifier_->listen(
      [this](const AsyncValue<std::string>& value) { onCurrency(value); }, true));
  // The false places the handler before the widget's own allocation handler. onAllocated()
  // therefore just notes the width and leaves the relayout to an idle call.
  signal_size_allocate().connect([this](Gtk::Allocation& a) { onAllocated(a); }, false);
  show_all_children();
  // The layout decides which columns show; a show_all of the page must not bring the others back.
  for (Gtk::Widget* part : std::initializer_list<Gtk::Widget*>{&cash_, &counting_, &countingRule_,
                                                               &keypadColumn_, &manualHint_}) {
    part->set_no_show_all(true);
  }
  keptWarning_.set_no_show_all(true);
  kept_ = container.read(keptOrdersProvider);
  subscriptions_.push_back(kept_->listen([this](const auto&) { showKeptOrders(); }));
  showKeptOrders();
  // packCashColumn() has already put the shared parts into cash_, so this call moves nothing and
  // only sets which columns are visible. The wide layout can come in with the first allocation.
  arrangeColumns(false);
  refresh();
  refreshSummary();
  spawn(loadSummary(), "close summary");
}

ShiftCloseScreen::~ShiftCloseScreen() = default;

// The one gate for input and for closing: no close running or done, and both currency and notes
// settled. The comparison with currency_ also blocks input in the moment when the notifier already
// holds a new currency but onCurrency() has not yet cleared the old count.
bool ShiftCloseScreen::canEditCash() const {
  return !closing_ && !closedShiftId_ && settledValue(currencyNotifier_) &&
         currencyNotifier_->state().value == currency_ && settledValue(notes_);
}

// Notice, mode, amount, table and keypad, variance, close button; the wide layout's counting
// panel and keypad column.
void ShiftCloseScreen::packCashColumn() {
  notice_.set_name("close-shift-notice");
  notice_.set_xalign(0);
  notice_.set_line_wrap(true);
  notice_.set_no_show_all(true);  // shown only with a notice, whatever shows the page
  notice_.get_style_context()->add_class("cash-amber");
  cash_.pack_start(notice_, Gtk::PACK_SHRINK);
  cash_.pack_start(modeSelector_, Gtk::PACK_SHRINK);
  amount_.set_name("close-shift-amount");
  amount_.set_xalign(1);
  amount_.get_style_context()->add_class("cash-amount");
  cash_.pack_start(amount_, Gtk::PACK_SHRINK);
  cash_.pack_start(workspace_, Gtk::PACK_EXPAND_WIDGET);
  cash_.pack_start(variance_, Gtk::PACK_SHRINK);
  close_.signal_clicked().connect([this] { spawn(closeShift(), "close shift"); });
  cash_.pack_start(close_, Gtk::PACK_SHRINK);
  counting_.pack_start(manualHint_, Gtk::PACK_EXPAND_WIDGET);
  // The side margins add up to 32 pixels for a column, the same 32 that onAllocated() takes off
  // the keypad column's width. Change the two together.
  for (Gtk::Box* column : {&cash_, &counting_, &keypadColumn_}) {
    column->set_margin_start(16);
    column->set_margin_end(16);
    column->set_margin_top(12);
    column->set_margin_bottom(12);
  }
  counting_.set_name("close-shift-counting");
  keypadColumn_.set_name("close-shift-keypad-column");
}

// Takes over a settled currency; a loading or failed state leaves currency_ alone and only changes
// the notice and the lock through refresh(). The first currency clears nothing, because there is
// no earlier one to compare with. A later change, say from MMK to USD, resets both the note count
// and the typed total, so neither mode keeps an old figure.
void ShiftCloseScreen::onCurrency(const AsyncValue<std::string>& value) {
  if (!value.isLoading && !value.error && value.value) {
    const std::string& code = *value.value;
    if (currency_ && *currency_ != code) {
      // Counts in the old currency mean nothing in the new one.
      count_.reset();
      amountText_ = "0";
      currencyNotice_ =
          "Currency changed from " + *currency_ + " to " + code + ". Recount cash before closing.";
    }
    currency_ = code;
  }
  refresh();
}

// Switching to the total carries the note count over as text, so 15000.0 becomes "15000"; no
// decimals are lost because notes are whole numbers. Switching back leaves count_ as it was, since
// a total cannot be split into notes, and the typed total no longer counts.
void ShiftCloseScreen::changeMode(CashCountMode mode) {
  if (!canEditCash() || mode == mode_) return;
  if (mode == CashCountMode::total) amountText_ = fmt::format("{:.0f}", count_.total());
  mode_ = mode;
  hint_.reset();
  refresh();
}

// The hint is cleared before count_.select(), so a redraw set off by the count's listener already
// shows the table without it.
void ShiftCloseScreen::select(int denomination) {
  if (!canEditCash()) return;
  replaceNext_ = true;
  hint_.reset();
  count_.select(denomination);
}

void ShiftCloseScreen::nextNote() {
  if (!canEditCash()) return;
  // The notes can be dereferenced because canEditCash() has just confirmed that they are settled.
  // When there is no next note the selection stays where it is.
  if (const auto next = nextNoteAfter(*notes_->state().value, count_.selected())) select(*next);
}

void ShiftCloseScreen::onKey(const std::string& key) {
  if (!canEditCash()) return;
  // Both helpers edit the state in place and return the hint to show, so a key that gives no hint
  // clears the previous one. The explicit refresh() is needed for the total mode, where
  // amountText_ is a plain string without a listener.
  hint_ = mode_ == CashCountMode::notes
              ? applyNoteKey(count_, replaceNext_, key)
              : applyTotalKey(amountText_, key,
                              cashDecimalDigits(currency_.value_or(kDefaultCurrency)));
  refresh();
}

// The single source of the counted amount for the display, the variance and the close. Text that
// does not parse as a number counts as 0.
double ShiftCloseScreen::closingAmount() const {
  if (mode_ == CashCountMode::notes) return count_.total();
  return parseTypedNumber(amountText_).value_or(0.0);
}

double ShiftCloseScreen::paymentAmount(const char* method) const {
  return summaryPaymentAmount(summary_ ? &*summary_ : nullptr, method);
}

double ShiftCloseScreen::expectedCash() const {
  // A closed shift's float is gone from the shift state; what the drawer was held against stays.
  if (closedExpected_) return *closedExpected_;
  const auto& shift = context_.container.read(shiftProvider)->state();
  return summaryExpectedCash(shift.openingBalance, summary_ ? &*summary_ : nullptr);
}

// Reads the sales from the opening of the shift up to a moment fixed before the wait. The outcome
// is kept in locals and reaches the fields after the guard test, so a screen that was left
// meanwhile is not touched.
Task<void> ShiftCloseScreen::loadSummary() {
  AliveGuard alive(*this);
  ProviderContainer& container = context_.container;
  const auto openedAt = container.read(shiftProvider)->state().openedAt;
  const auto now = DateTime::fromTimePoint(container.read(clockProvider)->now());
  std::optional<SalesSummary> loaded;
  std::optional<std::string> error;
  try {
    auto database = container.read(databaseProvider);
    auto reading = loadShiftSalesSummary(*database, openedAt, now);
    loaded = co_await std::move(reading);
  } catch (const std::exception& e) {
    logf("ShiftClose", "loadSummary error: {}", e.what());
    error = e.what();
  }
  if (!alive.alive()) co_return;
  summaryLoading_ = false;
  // A failed reload keeps the earlier summary_, but summaryError_ makes the pane show the failure
  // instead of the figures. Both redraws follow because the summary changes the expected cash on
  // the cash side as well as the pane.
  if (loaded) summary_ = std::move(loaded);
  summaryError_ = std::move(error);
  refresh();
  refreshSummary();
}

// The loading state is drawn before the task is spawned, and the old error is cleared so that it
// cannot reappear.
void ShiftCloseScreen::retrySummary() {
  summaryLoading_ = true;
  summaryError_.reset();
  refreshSummary();
  spawn(loadSummary(), "close summary");
}

// Sends the count to the service and locks the screen while waiting. Amount, variance, currency
// and notes are copied before the wait, so the request and the closing dialog speak of the same
// figures whatever changes meanwhile. For example, 152000 counted against 150000 expected gives a
// variance of 2000; after a confirmed close, 152000 - 2000 restores 150000 as closedExpected_.
Task<void> ShiftCloseScreen::closeShift() {
  if (!canEditCash()) co_return;
  ProviderContainer& container = context_.container;
  auto shift = container.read(shiftProvider);
  const auto shiftId = shift->state().shiftId;
  if (!shiftId) co_return;
  AliveGuard alive(*this);
  const double closingBalance = closingAmount();
  const double variance = closingBalance - expectedCash();
  const std::string currency = currency_.value_or(kDefaultCurrency);
  DenominationCounts counts;
  // In total mode the counts stay empty, so notes counted earlier are not sent along with a typed
  // total they may not match.
  if (mode_ == CashCountMode::notes) counts = count_.counts();
  // Makes canEditCash() false, so a second press of the button or a key during the request is
  // ignored.
  closing_ = true;
  hint_.reset();
  refresh();

  ShiftCloseResult result;
  std::optional<std::string> raised;
  try {
    auto service = container.read(closeShiftServiceProvider);
    auto request = service->closeShift(counts, *shiftId, closingBalance);
    result = co_await std::move(request);
  } catch (const std::exception& e) {
    raised = e.what();
  }
  // A shift the server closed is closed here too, also when the operator has left the screen.
  if (result.answer && alive.alive()) closedExpected_ = closingBalance - variance;
  if (result.answer) spawn(shift->closeShift(), "close shift state");
  // The shift state was updated above through the local handle; what follows belongs to the screen
  // and needs it alive.
  if (!alive.alive()) co_return;
  closing_ = false;
  // Back from the Z report the screen shows the shift closed: nothing left to count or close.
  if (result.answer) closedShiftId_ = *shiftId;
  refresh();
  // An answer opens the summary dialog, an exception shows its text, and a result without an
  // answer shows the service's reason or the general message. In the last two cases closing_ is
  // already false and the count is untouched, so the operator can try again.
  if (result.answer) {
    spawn(showCloseSummaryDialog(*shiftId, currency, closingBalance, variance),
          "close summary dialog");
  } else if (raised) {
    showToast(*this, "Failed to close shift: " + *raised, ToastKind::error);
  } else {
    logf("SHIFT", "the close was not confirmed: {}", result.failure.value_or(""));
    showToast(*this,
              "Shift not closed: " + result.failure.value_or(ShiftCloseResult::kNotConfirmed) +
                  " The count is kept; try again.",
              ToastKind::error);
  }
}

// The strings are taken by value because this task is spawned and runs on after closeShift() has
// returned and its locals are gone.
Task<void> ShiftCloseScreen::showCloseSummaryDialog(std::string shiftId, std::string currency,
                                                    double closingBalance, double variance) {
  AliveGuard alive(*this);
  auto* rows = makeShiftClosedRows({.totalSales = summary_ ? summary_->totalSales : 0.0,
                                    .cash = paymentAmount("cash"),
                                    .card = paymentAmount("card"),
                                    .mobile = paymentAmount("mobile"),
                                    .paidOnOtherTerminals =
                                        summary_ ? summary_->paidOnOtherTerminals : 0.0,
                                    .orders = summary_ ? summary_->totalTransactions : 0,
                                    .closingBalance = formatCashAmount(closingBalance, currency),
                                    .variance = variance,
                                    .varianceText = signedCash(variance, currency)});
  // The note follows the figures it speaks of.
  auto* note = Gtk::make_managed<Gtk::Label>(kSavedNote);
  note->set_name("shift-closed-note");
  note->set_line_wrap(true);
  note->set_xalign(0);
  note->set_margin_top(8);
  rows->pack_end(*note, Gtk::PACK_SHRINK);
  note->show();
  auto dialog = showDialog(*this, "✓ Shift Closed", "",
                           {{"view-z", "View Z Report", DialogActionStyle::text},
                            {"done", "Done", DialogActionStyle::filled}},
                           rows, false);
  const auto choice = co_await std::move(dialog);
  if (!alive.alive()) co_return;
  // The report is pushed, so going back returns to this screen in its closed state. Done, or a
  // dialog that ended without a choice, goes to the dashboard.
  if (choice == "view-z") {
    context_.router.push("/shift/report?shift_id=" + percentEncode(shiftId) + "&kind=z");
  } else {
    context_.router.go("/dashboard");
  }
}

void ShiftCloseScreen::onAllocated(Gtk::Allocation& allocation) {
  // The relayout below causes further allocations itself; stopping at an unchanged width keeps
  // that from repeating without end.
  if (allocation.get_width() == width_) return;
  width_ = allocation.get_width();
  // The layout changes after the toolkit has finished this pass; the mode labels follow the width.
  Glib::signal_idle().connect_once([guard = AliveGuard(*this), this] {
    if (!guard.alive()) return;
    const bool narrow = width_ < kNarrowWidth;
    const bool wide = width_ >= kWideWidth;
    body_.set_orientation(narrow ? Gtk::ORIENTATION_VERTICAL : Gtk::ORIENTATION_HORIZONTAL);
    rule_.set_orientation(narrow ? Gtk::ORIENTATION_HORIZONTAL : Gtk::ORIENTATION_VERTICAL);
    // 3 : 4 : 3 when wide; a cash column of fixed width beside the summary from 600; halves below.
    summaryColumn_.set_size_request(wide ? width_ * 3 / 10 : -1, -1);
    gtk_box_set_child_packing(body_.gobj(), GTK_WIDGET(summaryColumn_.gobj()), !wide, !wide, 0,
                              GTK_PACK_START);
    cash_.set_size_request(narrow ? -1 : kCashColumnWidth, -1);
    gtk_box_set_child_packing(body_.gobj(), GTK_WIDGET(cash_.gobj()), narrow, narrow, 0,
                              GTK_PACK_START);
    // In the wide layout a width of 1400 gives 1400 * 3 / 10 = 420 for the summary and 420 - 32 =
    // 388 here, which the column's own side margins bring back to 420. A size of -1 returns the
    // widget to its natural width.
    keypadColumn_.set_size_request(wide ? width_ * 3 / 10 - 32 : -1, -1);
    arrangeColumns(wide);
    // The mode selector is given width_, and the manual hint depends on wide_, so both have to be
    // drawn again.
    refresh();
  });
}

// Whether the parts must move is read from where workspace_ currently sits, not from wide_.
// Repeated calls for the same layout therefore set the visibility and return without repacking.
void ShiftCloseScreen::arrangeColumns(bool wide) {
  const bool moved = wide != (workspace_.get_parent() == &counting_);
  wide_ = wide;
  cash_.set_visible(!wide);
  counting_.set_visible(wide);
  countingRule_.set_visible(wide);
  keypadColumn_.set_visible(wide);
  if (!moved) return;
  Gtk::Widget* parts[] = {&notice_, &modeSelector_, &amount_, &workspace_, &variance_, &close_};
  // A widget can have one parent at a time, so the parts are taken out before being packed again.
  // They are members of the screen, so removing them does not destroy them.
  for (Gtk::Widget* part : parts) {
    if (auto* parent = part->get_parent()) parent->remove(*part);
  }
  if (wide) {
    counting_.pack_start(notice_, Gtk::PACK_SHRINK);
    counting_.pack_start(modeSelector_, Gtk::PACK_SHRINK);
    counting_.pack_start(workspace_, Gtk::PACK_EXPAND_WIDGET);
    // manualHint_ was packed here long before the other parts, so it is moved to the end to sit
    // below them.
    counting_.reorder_child(manualHint_, -1);
    keypadColumn_.pack_start(amount_, Gtk::PACK_SHRINK);
    keypadColumn_.pack_start(variance_, Gtk::PACK_SHRINK);
    keypadColumn_.pack_start(close_, Gtk::PACK_SHRINK);
    workspace_.setKeypadHome(&keypadColumn_, 1);
  } else {
    workspace_.setKeypadHome(nullptr, 0);
    cash_.pack_start(notice_, Gtk::PACK_SHRINK);
    cash_.pack_start(modeSelector_, Gtk::PACK_SHRINK);
    cash_.pack_start(amount_, Gtk::PACK_SHRINK);
    cash_.pack_start(workspace_, Gtk::PACK_EXPAND_WIDGET);
    cash_.pack_start(variance_, Gtk::PACK_SHRINK);
    cash_.pack_start(close_, Gtk::PACK_SHRINK);
  }
}

// Warns only; neither canEditCash() nor closeShift() looks at the kept orders. With two orders the
// text begins "2 orders hold", joins their titles and amounts with "; " and later says "them";
// with one it uses "1 order holds" and "it". A list that has no value yet hides the warning just
// like an empty one.
void ShiftCloseScreen::showKeptOrders() {
  const auto& kept = kept_->state().value;
  if (!kept || kept->empty()) {
    keptWarning_.hide();
    return;
  }
  std::string named;
  for (const KeptOrder& order : *kept) {
    named += (named.empty() ? "" : "; ") + heldOrderTitle(order.order) + ": " + order.money.text();
  }
  const std::size_t count = kept->size();
  keptWarning_.set_text((count == 1 ? std::string("1 order holds")
                                    : std::to_string(count) + " orders hold") +
                        " money taken outside the till that is in no sale yet — " + named +
                        ". Recall and complete " + (count == 1 ? "it" : "them") +
                        " before closing, or the money is not counted in this shift.");
  keptWarning_.show();
}

// Draws the summary pane with loading first, then failure, then figures, so old numbers never show
// beside an error. refresh() does not call it, so code that changes the summary or the session has
// to.
void ShiftCloseScreen::refreshSummary() {
  if (summaryLoading_) {
    summaryPane_.showLoading();
    return;
  }
  if (summaryError_) {
    summaryPane_.showFailed(*summaryError_);
    return;
  }
  const auto& auth = context_.container.read(authProvider)->state();
  const auto& shift = context_.container.read(shiftProvider)->state();
  ShiftCloseSummary::Figures figures;
  figures.user = auth.userName.value_or("");
  if (shift.openedAt) figures.opened = Formatters::time(shift.openedAt->toLocal().toTm());
  figures.totalSales = summary_ ? summary_->totalSales : 0.0;
  figures.orders = summary_ ? summary_->totalTransactions : 0;
  figures.cash = paymentAmount("cash");
  figures.card = paymentAmount("card");
  figures.mobile = paymentAmount("mobile");
  figures.paidOnOtherTerminals = summary_ ? summary_->paidOnOtherTerminals : 0.0;
  figures.givenBack = summary_ ? summary_->givenBack : 0.0;
  figures.givenBackSales = summary_ ? summary_->givenBackSales : 0;
  figures.paidOut = summary_ ? summary_->paidOut : 0.0;
  figures.paidOutSales = summary_ ? summary_->paidOutSales : 0;
  figures.refunded = summary_ ? summary_->refunded : 0.0;
  figures.refundedSales = summary_ ? summary_->refundedSales : 0;
  figures.openingFloat = shift.openingBalance.value_or(0.0);
  figures.expected = expectedCash();
  summaryPane_.showFigures(figures);
}

// Counted minus expected: 98000 against 100000 gives -2000, a shortage, while a surplus or an
// exact match carries a plus sign.
void ShiftCloseScreen::refreshVariance(const std::string& currency) {
  const double variance = closingAmount() - expectedCash();
  variance_.render(variance, signedCash(variance, currency));
}

// Redraws the cash side entirely from the fields, so handlers can change state in whatever order
// suits them and call this once at the end.
void ShiftCloseScreen::refresh() {
  const bool editable = canEditCash();
  const std::string currency = currency_.value_or(kDefaultCurrency);
  const auto& auth = context_.container.read(authProvider)->state();
  header_.setBusiness(auth.businessName.value_or(""));

  const auto& currencyState = currencyNotifier_->state();
  std::optional<std::string> notice;
  // An error comes first, even if an older value is still there. With a settled currency the
  // notice is the recount message, if a change has set one; otherwise the label is hidden.
  if (currencyState.error) {
    notice = "Could not load business currency. Cash entry is unavailable.";
  } else if (!currencyState.isLoading && currencyState.value) {
    notice = currencyNotice_;
  } else {
    notice = "Loading business currency…";
  }
  notice_.set_text(notice.value_or(""));
  notice_.set_visible(notice.has_value());

  // width_ is 0 until the first allocation, so 1280 is assumed for the labels until then.
  modeSelector_.update(mode_, editable, width_ > 0 ? width_ : 1280, CashCountLook::textScale());
  ShiftCashWorkspace::Inputs inputs;
  const auto& notes = notes_->state();
  const bool notesReady = settledValue(notes_);
  // Until the notes are settled the table gets an empty list, which avoids dereferencing a value
  // that may be absent.
  inputs.table = {notesReady ? *notes.value : std::vector<int>{}, count_.counts(),
                  count_.selected(), currency, editable};
  inputs.notesMode = mode_ == CashCountMode::notes;
  inputs.amountText = amountText_;
  inputs.hasDecimals = cashDecimalDigits(currency) >= 1;
  inputs.hint = hint_;
  workspace_.update(inputs);
  workspace_.set_sensitive(editable);
  // In total mode the wide layout's counting panel has no table: it says where the total goes.
  const bool manual = wide_ && !inputs.notesMode;
  manualHint_.set_visible(manual);
  workspace_.set_visible(!manual);

  amount_.set_text(formatCashAmount(closingAmount(), currency));
  refreshVariance(currency);
  // Once the shift is closed the button stays in its closed look, and the editable and closing
  // states no longer affect it.
  if (closedShiftId_) {
    close_.setClosed();
  } else {
    close_.set_sensitive(editable);
    close_.setClosing(closing_);
  }
}

}  // namespace morvane

/*
 * Fetches one shift report and draws it as a column of cards above a print bar. The constructor
 * builds the fixed widgets and starts the fetch; load stores the outcome in the member fields, and
 * render rebuilds the scrolling content from those fields, so a change of state shows only after a
 * render call. The parsed report feeds the cards, while the raw JSON that came with it goes to the
 * printer and decides whether the print bar is visible. Loading and printing both suspend, and
 * each checks that the screen still exists before it touches a member again.
 */
#include "app/ui/screens/shifts/shift_report_screen.h"

#include <utility>

#include "app/models/payment_state.h"
#include "app/printing/print_service.h"
#include "app/providers/printing/printing_providers.h"
#include "app/ui/widgets/common/alive_guard.h"
#include "app/ui/widgets/common/container_children.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/press_settle.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/shifts/cash_count_look.h"
#include "app/ui/widgets/shifts/shift_rows.h"
#include "app/utils/formatters.h"
#include "app/utils/text.h"

namespace morvane {
namespace {

// Returns the packed label so that a caller can adjust it: text is centred by default, and the
// report cards set it back to the left edge with set_xalign(0). The label is managed, so the
// reference is good only while the box keeps the label.
Gtk::Label& addLabel(Gtk::Box& into, const Glib::ustring& text, const Glib::ustring& name,
                     const char* styleClass = nullptr) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_name(name);
  label->set_line_wrap(true);
  label->set_justify(Gtk::JUSTIFY_CENTER);
  if (styleClass) label->get_style_context()->add_class(styleClass);
  into.pack_start(*label, Gtk::PACK_SHRINK);
  return *label;
}

// Callers name just the look fields they change, such as {.emphasised = true}; the others keep
// their defaults.
void addRow(Gtk::Box& card, const Glib::ustring& label, const Glib::ustring& value,
            const ShiftRowLook& look = {}) {
  card.pack_start(makeShiftRow(label, value, look), Gtk::PACK_SHRINK);
}

// Leaves the row out for zero and for a negative amount: 0 adds nothing, 0.5 adds a row. A figure
// that must show even at zero goes through addRow directly, as the subtotal does.
void addIfAboveZero(Gtk::Box& card, const char* label, double amount) {
  if (amount > 0) addRow(card, label, Formatters::currency(amount));
}

// "<first> · <second>" when there is a second.
std::string joined(const std::string& first, const std::optional<std::string>& second) {
  // An empty second part counts as none, so "V1" with "" stays "V1" without a dangling separator,
  // while "V1" with "Damaged" becomes "V1 · Damaged".
  return second && !second->empty() ? first + " · " + *second : first;
}

// The count and total are read from the group itself, not summed from the lines listed beneath
// them. A group without transactions still gets its card, holding just the count row.
void addGroup(Gtk::Box& content, const char* title, const char* name, const ReportTxnGroup& group) {
  auto& card = makeShiftCard(title, name);
  addRow(card, "Count (" + std::to_string(group.count) + ")", Formatters::currency(group.total),
         {.emphasised = true});
  for (const auto& line : group.transactions) {
    addRow(card, joined(line.txnNumber, line.reason), Formatters::currency(line.total),
           {.subdued = true});
  }
  content.pack_start(card, Gtk::PACK_SHRINK);
}

}  // namespace

// The title follows the kind that was asked for, because no answer exists yet; the band inside the
// report follows the kind in the answer. Any kind but "z" is titled X Report, though kind_ goes to
// the service unchanged. topBar_ reads kind_ and not the parameter, which has been moved from by
// then, so kind_ must stay declared before topBar_.
ShiftReportScreen::ShiftReportScreen(ScreenContext context, std::optional<std::string> shiftId,
                                     std::string kind)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      context_(context),
      shiftId_(std::move(shiftId)),
      kind_(std::move(kind)),
      service_(std::make_shared<ShiftService>(std::make_shared<ApiClient>())),
      topBar_(kind_ == "z" ? "Z Report" : "X Report", [this] { context_.router.back(); }) {
  set_name("shift-report-screen");
  get_style_context()->add_class("screen");
  CashCountLook::install(*this);
  pack_start(topBar_, Gtk::PACK_SHRINK);
  content_.set_name("shift-report-body");
  content_.set_margin_start(16);
  content_.set_margin_end(16);
  content_.set_margin_top(12);
  scroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll_.add(content_);
  pack_start(scroll_, Gtk::PACK_EXPAND_WIDGET);

  buildPrintBar();
  pack_start(printBar_, Gtk::PACK_SHRINK);

  // Has to come before render. It makes the print bar and its banner visible too, and render then
  // hides the bar until there is a report to print; in the other order an empty bar would show
  // during the fetch.
  show_all_children();
  render();
  spawn(load(), "load shift report");
}

// The print button, and above it the banner that offers a retry after a failed print.
void ShiftReportScreen::buildPrintBar() {
  printBar_.set_name("shift-report-print-bar");
  printBar_.set_margin_start(16);
  printBar_.set_margin_end(16);
  printBar_.set_margin_bottom(12);
  printBanner_.pack_start(
      *Gtk::make_managed<Gtk::Image>("printer-error-symbolic", Gtk::ICON_SIZE_BUTTON),
      Gtk::PACK_SHRINK);
  printErrorText_.set_name("shift-report-print-error");
  printErrorText_.set_xalign(0);
  printErrorText_.set_line_wrap(true);
  printErrorText_.get_style_context()->add_class("cash-error");
  printBanner_.pack_start(printErrorText_, Gtk::PACK_EXPAND_WIDGET);
  nameWidget(printRetry_, "shift-report-print-retry", "Retry printing");
  PressSettle::kind(printRetry_, PressKind::Commits);
  printRetry_.get_style_context()->add_class("text");
  printRetry_.signal_clicked().connect([this] { spawn(print(), "print shift report"); });
  printBanner_.pack_end(printRetry_, Gtk::PACK_SHRINK);
  printBar_.pack_start(printBanner_, Gtk::PACK_SHRINK);
  nameWidget(print_, "shift-report-print", "Print Report");
  PressSettle::kind(print_, PressKind::Commits);
  print_.get_style_context()->add_class("filled");
  // Both faces of the button are built once and kept in a stack, so a change of state swaps the
  // visible child instead of rebuilding the button. renderPrintBar picks them by the names "idle"
  // and "busy", which must match the ones given here.
  auto* idle = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  idle->set_halign(Gtk::ALIGN_CENTER);
  idle->pack_start(*Gtk::make_managed<Gtk::Image>("printer-symbolic", Gtk::ICON_SIZE_BUTTON),
                   Gtk::PACK_SHRINK);
  idle->pack_start(*Gtk::make_managed<Gtk::Label>("Print Report"), Gtk::PACK_SHRINK);
  auto* busy = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  busy->set_halign(Gtk::ALIGN_CENTER);
  busy->pack_start(printSpinner_, Gtk::PACK_SHRINK);
  busy->pack_start(*Gtk::make_managed<Gtk::Label>("Printing…"), Gtk::PACK_SHRINK);
  printContent_.add(*idle, "idle");
  printContent_.add(*busy, "busy");
  print_.add(printContent_);
  print_.signal_clicked().connect([this] { spawn(print(), "print shift report"); });
  printBar_.pack_start(print_, Gtk::PACK_SHRINK);
}

// Runs from the constructor and again from the Retry button. The old error is cleared and the
// spinner drawn before the request; afterwards all result fields are replaced together, so the
// outcomes of two attempts are not mixed.
Task<void> ShiftReportScreen::load() {
  if (!hasShiftId()) {
    // loading_ starts out true, so it has to be dropped here or the spinner would stay up although
    // nothing was asked.
    loading_ = false;
    render();
    co_return;
  }
  AliveGuard alive(*this);
  loading_ = true;
  errorCode_.reset();
  message_.reset();
  printError_.reset();
  render();
  // The request keeps its service (and the client it retries through) even if the screen goes.
  std::shared_ptr<ShiftService> service = service_;
  auto request = service->getShiftReport(*shiftId_, kind_);
  ShiftReportResult result = co_await std::move(request);
  // If the screen was destroyed during the wait its members are gone, so this check must stay
  // ahead of every assignment below.
  if (!alive.alive()) co_return;
  loading_ = false;
  report_ = std::move(result.report);
  rawReport_ = std::move(result.raw);
  errorCode_ = std::move(result.errorCode);
  message_ = std::move(result.message);
  offline_ = result.offline;
  render();
}

Task<void> ShiftReportScreen::print() {
  // Guards both the print button and the banner's Retry. printing_ is set before the first
  // suspension, so a second quick press finds it true and ends here without another job.
  if (!rawReport_ || printing_) co_return;
  AliveGuard alive(*this);
  printing_ = true;
  printError_.reset();
  // Redraws just the bar, here and at the end, so printing does not rebuild the report cards.
  renderPrintBar();
  auto service = context_.container.read(printServiceProvider);
  auto printing = service->printShiftReport(*rawReport_);
  const auto result = co_await std::move(printing);
  if (!alive.alive()) co_return;
  printing_ = false;
  if (result.success) {
    printError_.reset();
    showToast(*this, kPrinted, ToastKind::success);
  } else {
    // The service's own message wins, and the fixed text covers a failure that came without one. A
    // set printError_ is what brings up the banner, which stays until the next print or load
    // clears it.
    printError_ = result.message.value_or("Printing failed.");
  }
  renderPrintBar();
}

// The order of the branches decides what wins. Loading must come first: after an offline failure
// offline_ is still true during the retry, and testing it earlier would hide the spinner.
void ShiftReportScreen::render() {
  // A press of Retry inside content_ leads here through load, so the children being cleared can
  // include the button that was pressed.
  removeChildrenLater(content_);
  if (loading_) {
    auto* spinner = Gtk::make_managed<Gtk::Spinner>();
    spinner->set_name("shift-report-loading");
    spinner->start();
    content_.pack_start(*spinner, Gtk::PACK_SHRINK);
  } else if (!hasShiftId()) {
    renderState("document-page-setup-symbolic", "No open shift to report on",
                "Open a shift first — the X-report is a live snapshot of the current shift.",
                std::nullopt, false);
  } else if (report_) {
    renderReport(*report_);
  } else if (errorCode_ == "z_report_unavailable") {
    renderState(
        "system-lock-screen-symbolic", "Z-report not available",
        message_.value_or("The Z-report exists only for a closed shift with a saved snapshot."),
        std::nullopt, false);
  } else if (offline_) {
    renderState("network-offline-symbolic", "No connection",
                "Reconnect to the server and try again.", std::nullopt, true);
  } else {
    renderState("dialog-error-symbolic", message_.value_or("Could not load the report"), "",
                errorCode_, true);
  }
  // Widgets made since the constructor's show_all_children start hidden, so the rebuilt content
  // has to be shown on each pass.
  content_.show_all();
  renderPrintBar();
}

// Draws the states that have no report. An empty message or an absent code leaves its label out
// altogether, so a general failure without details is an icon, a title and the Retry button.
void ShiftReportScreen::renderState(const char* icon, const Glib::ustring& title,
                                    const Glib::ustring& message,
                                    const std::optional<std::string>& code, bool retry) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  box->set_valign(Gtk::ALIGN_CENTER);
  box->set_margin_top(48);
  box->pack_start(*Gtk::make_managed<Gtk::Image>(icon, Gtk::ICON_SIZE_DIALOG), Gtk::PACK_SHRINK);
  addLabel(*box, title, "shift-report-state-title", "title");
  if (!message.empty()) addLabel(*box, message, "shift-report-state-message", "cash-muted");
  if (code) addLabel(*box, "Error code: " + *code, "shift-report-error-code", "cash-muted");
  if (retry) {
    auto* button = Gtk::make_managed<Gtk::Button>("Retry");
    nameWidget(*button, "shift-report-retry", "Retry");
    button->get_style_context()->add_class("outlined");
    button->set_halign(Gtk::ALIGN_CENTER);
    button->signal_clicked().connect([this] { spawn(load(), "load shift report"); });
    box->pack_start(*button, Gtk::PACK_SHRINK);
  }
  content_.pack_start(*box, Gtk::PACK_SHRINK);
}

// Appends its cards to content_, which render has just cleared; called on its own it would add a
// second report under the first.
void ShiftReportScreen::renderReport(const ShiftReport& report) {
  // 1. Which report this is, by the report's own kind.
  auto* band = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
  band->set_name("shift-report-kind");
  band->get_style_context()->add_class(report.isZ() ? "cash-band-z" : "cash-band-x");
  band->set_margin_bottom(12);
  band->pack_start(*Gtk::make_managed<Gtk::Image>(report.isZ() ? "system-lock-screen-symbolic"
                                                               : "document-page-setup-symbolic",
                                                  Gtk::ICON_SIZE_LARGE_TOOLBAR),
                   Gtk::PACK_SHRINK);
  auto* bandText = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  auto& kindTitle = addLabel(*bandText, report.isZ() ? "Z-REPORT · SNAPSHOT" : "X-REPORT · LIVE",
                             "shift-report-kind-title", "cash-strong");
  kindTitle.set_xalign(0);
  auto& kindNote = addLabel(
      *bandText,
      report.isZ() ? "Frozen when the shift closed — reprints come from the stored snapshot."
                   : "Live snapshot of the open shift — read-only.",
      "shift-report-kind-note", "cash-muted");
  kindNote.set_xalign(0);
  band->pack_start(*bandText, Gtk::PACK_EXPAND_WIDGET);
  content_.pack_start(*band, Gtk::PACK_SHRINK);

  // 2. The shift.
  const auto& shift = report.shift;
  auto& shiftCard = makeShiftCard("Shift", "shift-report-shift");
  addRow(shiftCard, "Shift ID", shift.id, {.valueName = "shift-report-shift-id"});
  // Optional details get a row only when the report carries them, so an absent one leaves no blank
  // value. Times are converted to local time before they are formatted.
  if (shift.cashier) addRow(shiftCard, "Cashier", *shift.cashier);
  if (shift.deviceName) addRow(shiftCard, "Device", *shift.deviceName);
  if (shift.locationName) addRow(shiftCard, "Location", *shift.locationName);
  if (shift.openedAt)
    addRow(shiftCard, "Opened", Formatters::dateTime(shift.openedAt->toLocal().toTm()));
  if (shift.closedAt)
    addRow(shiftCard, "Closed", Formatters::dateTime(shift.closedAt->toLocal().toTm()));
  addRow(shiftCard, "Opening Float", Formatters::currency(report.openingFloat));
  content_.pack_start(shiftCard, Gtk::PACK_SHRINK);

  // 3. Sales.
  auto& sales = makeShiftCard("Sales", "shift-report-sales");
  auto* total = Gtk::make_managed<Gtk::Label>(Formatters::currency(report.sales.total));
  total->set_name("shift-report-sales-total");
  total->set_xalign(0);
  total->get_style_context()->add_class("cash-big");
  sales.pack_start(*total, Gtk::PACK_SHRINK);
  auto& count = addLabel(sales, std::to_string(report.sales.transactionCount),
                         "shift-report-sales-count", "cash-muted");
  count.set_xalign(0);
  addRow(sales, "Subtotal", Formatters::currency(report.sales.subtotal));
  addIfAboveZero(sales, "Tax", report.sales.taxTotal);
  addIfAboveZero(sales, "Service charge", report.sales.serviceCharge);
  addIfAboveZero(sales, "Tips", report.sales.tipTotal);
  content_.pack_start(sales, Gtk::PACK_SHRINK);

  // 4. Payments, in the server's order.
  auto& payments = makeShiftCard("Payment Breakdown", "shift-report-payments");
  // The card appears even with no payments, with a sentence in place of the rows; the loop below
  // then adds nothing.
  if (report.paymentBreakdown.empty()) {
    auto& none = addLabel(payments, "No payments recorded this shift.", "shift-report-no-payments",
                          "cash-muted");
    none.set_xalign(0);
  }
  for (const auto& [method, amount] : report.paymentBreakdown) {
    addRow(payments, asciiUpper(paymentMethodName(method)), Formatters::currency(amount));
  }
  // Money another terminal took for orders received from it: counted in the sales, not in this
  // drawer, so the rows above add up to the total only with it.
  if (report.sales.paidOnOtherTerminals > 0) {
    addRow(payments, "Paid on another terminal",
           Formatters::currency(report.sales.paidOnOtherTerminals), {.subdued = true});
  }
  content_.pack_start(payments, Gtk::PACK_SHRINK);

  // 5. Cash.
  auto& cash = makeShiftCard("Cash", "shift-report-cash");
  addRow(cash, "Cash sales", Formatters::currency(report.cash.cashSales));
  addIfAboveZero(cash, "Cash in", report.cash.cashInTotal);
  addIfAboveZero(cash, "Cash out", report.cash.cashOutTotal);
  cash.pack_start(makeShiftDivider(), Gtk::PACK_SHRINK);
  // This is the expectedCash field as received, not a sum of the rows above. The movements below
  // it are detail, and they are not added up here either.
  addRow(cash, "Expected in Drawer", Formatters::currency(report.cash.expectedCash),
         {.emphasised = true});
  for (const auto& movement : report.cash.movements) {
    addRow(cash, joined(movement.type, movement.reason), Formatters::currency(movement.amount),
           {.subdued = true});
  }
  content_.pack_start(cash, Gtk::PACK_SHRINK);

  // 6. Discounts.
  const auto& d = report.discounts;
  auto& discounts = makeShiftCard("Discounts", "shift-report-discounts");
  addIfAboveZero(discounts, "Item", d.itemDiscounts);
  addIfAboveZero(discounts, "Cart", d.cartDiscounts);
  addIfAboveZero(discounts, "Membership", d.membershipDiscounts);
  addIfAboveZero(discounts, "Voucher", d.voucherDiscounts);
  addIfAboveZero(discounts, "Stamp", d.stampDiscounts);
  discounts.pack_start(makeShiftDivider(), Gtk::PACK_SHRINK);
  addRow(discounts, "TOTAL", Formatters::currency(d.total), {.emphasised = true});
  content_.pack_start(discounts, Gtk::PACK_SHRINK);

  // 7, 8. Voids and refunds.
  addGroup(content_, "Voids", "shift-report-voids", report.voids);
  addGroup(content_, "Refunds", "shift-report-refunds", report.refunds);

  // 9. What was counted at the close.
  if (report.counted) {
    auto& counted = makeShiftCard("Counted", "shift-report-counted");
    addRow(counted, "Closing balance",
           Formatters::currency(report.counted->closingBalance.value_or(0.0)));
    const auto& variance = report.counted->variance;
    // The comparison is exact: 0 gives "Balanced" in green, while 2.5 gives "Over" in the error
    // style. Both amounts get a leading plus.
    const bool balanced = variance && *variance == 0;
    const char* label = balanced ? "Balanced" : variance && *variance > 0 ? "Over" : "Short";
    const double amount = variance.value_or(0.0);
    addRow(counted, label, (variance && amount >= 0 ? "+" : "") + Formatters::currency(amount),
           {.emphasised = true,
            .valueClass = balanced ? "cash-green" : "cash-error",
            .valueName = "shift-report-variance"});
    content_.pack_start(counted, Gtk::PACK_SHRINK);
  }
}

// Brings the bar in line with rawReport_, printError_ and printing_, so it must be called after
// any of them changes. When there is nothing to print the rest is skipped, since the hidden bar is
// set up afresh on the call that shows it.
void ShiftReportScreen::renderPrintBar() {
  printBar_.set_visible(rawReport_.has_value());
  if (!rawReport_) return;
  printBanner_.set_visible(printError_.has_value());
  printErrorText_.set_text(printError_.value_or(""));
  printRetry_.set_sensitive(!printing_);
  print_.set_sensitive(!printing_);
  printContent_.set_visible_child(printing_ ? "busy" : "idle");
  if (printing_) {
    printSpinner_.start();
  } else {
    printSpinner_.stop();
  }
}

}  // namespace morvane

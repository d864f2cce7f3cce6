/*
 * Holds the pieces of the close shift screen: the header, the sales and cash summary with its
 * loading and failure pages, the variance row, the manual entry hint, the submit button and the
 * rows of the closing dialog. They show figures and texts handed to them and add nothing up, so
 * the caller answers for totals that agree. ShiftSummaryPane ties the summary together by
 * switching a stack between its three pages, and ShiftCloseButton switches its faces in the same
 * way. User actions leave through the callbacks given to the constructors.
 */
#include "app/ui/widgets/shifts/shift_close_parts.h"

#include <fmt/format.h>

#include <string_view>
#include <utility>

#include "app/ui/theme/app_icons.h"
#include "app/ui/widgets/common/container_children.h"
#include "app/ui/widgets/common/press_settle.h"
#include "app/ui/widgets/common/style_class.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/shifts/shift_rows.h"
#include "app/utils/formatters.h"

namespace morvane {
namespace {

// The line and its parts are managed, so the container they are packed into owns them. A long text
// is cut at its end rather than widening the summary.
void summaryIconLine(Gtk::Box& into, const char* icon, const Glib::ustring& text,
                     const Glib::ustring& name) {
  auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  line->pack_start(*Gtk::make_managed<Gtk::Image>(icon, Gtk::ICON_SIZE_MENU), Gtk::PACK_SHRINK);
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_name(name);
  label->set_xalign(0);
  label->set_ellipsize(Pango::ELLIPSIZE_END);
  line->pack_start(*label, Gtk::PACK_EXPAND_WIDGET);
  into.pack_start(*line, Gtk::PACK_SHRINK);
}

}  // namespace

ShiftCloseSummary::ShiftCloseSummary() : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8) {
  set_name("close-summary");
}

// Builds the rows anew from `figures` on each call instead of updating labels in place, because
// which rows appear depends on the amounts. The order is sales, payment methods, then the cash
// that leads to the expected drawer content.
void ShiftCloseSummary::render(const Figures& figures) {
  removeChildrenLater(*this);
  summaryIconLine(*this, "avatar-default-symbolic", figures.user, "close-summary-user");
  // The opening time is optional; without it the line is left out rather than shown empty.
  if (figures.opened) {
    summaryIconLine(*this, "document-open-recent-symbolic", "Opened " + *figures.opened,
                    "close-summary-opened");
  }
  pack_start(makeShiftHeading("Total Sales"), Gtk::PACK_SHRINK);
  auto* total = Gtk::make_managed<Gtk::Label>(Formatters::currency(figures.totalSales));
  total->set_name("close-summary-total");
  total->set_xalign(0);
  total->set_ellipsize(Pango::ELLIPSIZE_END);
  total->get_style_context()->add_class("cash-big");
  pack_start(*total, Gtk::PACK_SHRINK);
  // Only exactly one order takes the singular: "0 orders", "1 order", "2 orders".
  auto* count = Gtk::make_managed<Gtk::Label>(std::to_string(figures.orders) + " order" +
                                              (figures.orders == 1 ? "" : "s") + " this shift");
  count->set_name("close-summary-orders");
  count->set_xalign(0);
  pack_start(*count, Gtk::PACK_SHRINK);

  pack_start(makeShiftDivider(), Gtk::PACK_SHRINK);
  pack_start(makeShiftHeading("Payment Breakdown"), Gtk::PACK_SHRINK);
  // The key ends the widget's name and the label is what the user reads: "cash" gives
  // "close-summary-cash" beside the text "Cash".
  struct Method {
    const char* key;
    const char* label;
    double amount;
  };
  for (const Method m : {Method{"cash", "Cash", figures.cash}, Method{"card", "Card", figures.card},
                         Method{"mobile", "Mobile", figures.mobile}}) {
    // Cash and card keep their rows at zero; mobile appears only above it. The string_view makes
    // this compare characters, where two plain char pointers would compare addresses.
    if (std::string_view(m.key) == "mobile" && m.amount <= 0) continue;
    pack_start(makeShiftRow(m.label, Formatters::currency(m.amount),
                            {.valueName = std::string("close-summary-") + m.key}),
               Gtk::PACK_SHRINK);
  }
  // Without it the rows above fall short of the total by what the sending terminals took.
  if (figures.paidOnOtherTerminals > 0) {
    pack_start(
        makeShiftRow("Paid on another terminal", Formatters::currency(figures.paidOnOtherTerminals),
                     {.subdued = true, .valueName = "close-summary-other-terminal"}),
        Gtk::PACK_SHRINK);
  }
  pack_start(makeShiftDivider(), Gtk::PACK_SHRINK);
  pack_start(makeShiftHeading("Cash Reconciliation"), Gtk::PACK_SHRINK);
  pack_start(makeShiftRow("Opening Float", Formatters::currency(figures.openingFloat),
                          {.valueName = "close-summary-float"}),
             Gtk::PACK_SHRINK);
  // The same amount as the "Cash" row of the breakdown, repeated as a step towards the drawer's
  // content. Its name ends in "cash-sales" so that the two can be told apart.
  pack_start(makeShiftRow("Cash Sales", Formatters::currency(figures.cash),
                          {.valueName = "close-summary-cash-sales"}),
             Gtk::PACK_SHRINK);
  // Named, not summed: the voided sales' cash is in no row above, as on the server's report.
  if (figures.givenBack > 0) {
    // Shown as a positive amount and subdued, to set it apart from the rows that count towards the
    // expected cash.
    pack_start(
        makeShiftRow(fmt::format("Given back \u00b7 {} sale{} voided, paid by room",
                                 figures.givenBackSales, figures.givenBackSales == 1 ? "" : "s"),
                     Formatters::currency(figures.givenBack),
                     {.subdued = true, .valueName = "close-summary-given-back"}),
        Gtk::PACK_SHRINK);
  }
  // Summed: the money left this drawer, and the shift that took the sale's cash keeps it.
  if (figures.paidOut > 0) {
    // The figure arrives positive and is negated for display: 20 paid out is formatted as -20, to
    // read as money taken from the float and cash sales above.
    pack_start(makeShiftRow(fmt::format("Given back \u00b7 {} sale{} of an earlier shift, paid by "
                                        "room",
                                        figures.paidOutSales, figures.paidOutSales == 1 ? "" : "s"),
                            Formatters::currency(-figures.paidOut),
                            {.valueName = "close-summary-paid-out"}),
               Gtk::PACK_SHRINK);
  }
  // Negated like the row before it, and left out when nothing was refunded. The number of sales
  // only shapes the text; the amount alone decides whether the row appears.
  if (figures.refunded > 0) {
    pack_start(makeShiftRow(fmt::format("Refunded \u00b7 {} sale{} of an earlier shift, voided",
                                        figures.refundedSales,
                                        figures.refundedSales == 1 ? "" : "s"),
                            Formatters::currency(-figures.refunded),
                            {.valueName = "close-summary-refunded"}),
               Gtk::PACK_SHRINK);
  }
  pack_start(makeShiftDivider(), Gtk::PACK_SHRINK);
  // Taken from `figures` as it is, not worked out from the rows above. Whoever fills the figures
  // must keep the two in step, or the column will not add up for the reader.
  pack_start(makeShiftRow("Expected in Drawer", Formatters::currency(figures.expected),
                          {.emphasised = true, .valueName = "close-summary-expected"}),
             Gtk::PACK_SHRINK);
  // Widgets start hidden in GTK 3, so the rows just built need this after each render.
  show_all_children();
}

// `onBack` must hold a function: the click calls it unchecked, and an empty std::function throws.
ShiftCloseHeader::ShiftCloseHeader(std::function<void()> onBack)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12), onBack_(std::move(onBack)) {
  get_style_context()->add_class("top-bar");
  nameWidget(back_, "close-shift-back", "Back to dashboard");
  back_.set_image_from_icon_name("go-previous-symbolic", Gtk::ICON_SIZE_BUTTON);
  back_.get_style_context()->add_class("icon");
  back_.signal_clicked().connect([this] { onBack_(); });
  pack_start(back_, Gtk::PACK_SHRINK);
  auto* product = Gtk::make_managed<Gtk::Label>("MORVANE");
  product->get_style_context()->add_class("title");
  pack_start(*product, Gtk::PACK_SHRINK);
  business_.set_name("close-shift-business");
  business_.set_xalign(0);
  business_.set_ellipsize(Pango::ELLIPSIZE_END);
  // The business name takes the spare width between the title and the badge, and is cut at its end
  // when there is too little.
  pack_start(business_, Gtk::PACK_EXPAND_WIDGET);
  auto* badge = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  badge->get_style_context()->add_class("cash-band-z");
  auto* clockLock = Gtk::make_managed<Gtk::Image>();
  AppIcons::show(*clockLock, AppIcons::kClockLock, 16, AppColors::error);
  badge->pack_start(*clockLock, Gtk::PACK_SHRINK);
  auto* badgeText = Gtk::make_managed<Gtk::Label>("Close Shift");
  badgeText->get_style_context()->add_class("cash-error");
  badge->pack_start(*badgeText, Gtk::PACK_SHRINK);
  badge->set_valign(Gtk::ALIGN_CENTER);
  // Packed from the end, so the badge keeps to the far edge whatever the length of the business
  // name.
  pack_end(*badge, Gtk::PACK_SHRINK);
  show_all_children();
}

// `onRetry` is called unchecked on a click, so it must hold a function. The error label is still
// empty here; ShiftSummaryPane::showFailed() sets its text before this page comes up.
ShiftSummaryFailure::ShiftSummaryFailure(std::function<void()> onRetry)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8), onRetry_(std::move(onRetry)) {
  set_valign(Gtk::ALIGN_CENTER);
  pack_start(*Gtk::make_managed<Gtk::Image>("dialog-error-symbolic", Gtk::ICON_SIZE_DIALOG),
             Gtk::PACK_SHRINK);
  auto* title = Gtk::make_managed<Gtk::Label>("Could not load shift summary");
  title->set_name("close-summary-error-title");
  pack_start(*title, Gtk::PACK_SHRINK);
  error_.set_name("close-summary-error");
  // Error texts can be long: wrapping lets them grow in height instead of width.
  error_.set_line_wrap(true);
  error_.get_style_context()->add_class("cash-muted");
  pack_start(error_, Gtk::PACK_SHRINK);
  auto* retry = Gtk::make_managed<Gtk::Button>("Retry");
  nameWidget(*retry, "close-summary-retry", "Retry");
  retry->get_style_context()->add_class("outlined");
  retry->set_halign(Gtk::ALIGN_CENTER);
  retry->signal_clicked().connect([this] { onRetry_(); });
  pack_start(*retry, Gtk::PACK_SHRINK);
  show_all_children();
}

ShiftVarianceRow::ShiftVarianceRow() : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8) {
  set_name("close-shift-variance");
  pack_start(icon_, Gtk::PACK_SHRINK);
  label_.set_name("close-shift-variance-label");
  label_.set_xalign(0);
  pack_start(label_, Gtk::PACK_EXPAND_WIDGET);
  amount_.set_name("close-shift-variance-amount");
  amount_.get_style_context()->add_class("cash-strong");
  pack_end(amount_, Gtk::PACK_SHRINK);
  show_all_children();
}

// Sets everything that depends on the sign, so it can be called again as the count changes. The
// wording, icon and colour come from `variance`, while the amount is shown as the caller formatted
// it; both must describe the same difference.
void ShiftVarianceRow::render(double variance, const std::string& amountText) {
  // An exact comparison: 0.001 already reads "Over". Any rounding has to happen before the call.
  const bool balanced = variance == 0;
  label_.set_text(balanced ? "Balanced" : variance > 0 ? "Over" : "Short");
  icon_.set_from_icon_name(balanced       ? "object-select-symbolic"
                           : variance > 0 ? "go-up-symbolic"
                                          : "go-down-symbolic",
                           Gtk::ICON_SIZE_BUTTON);
  amount_.set_text(amountText);
  // Both classes are set on each call, one on and one off, so the colour of an earlier result does
  // not linger. Over and short share the error colour; the label and icon tell them apart.
  for (Gtk::Widget* part :
       {static_cast<Gtk::Widget*>(&label_), static_cast<Gtk::Widget*>(&amount_)}) {
    setStyleClass(*part, "cash-green", balanced);
    setStyleClass(*part, "cash-error", !balanced);
  }
}

// Fixed content without callbacks or state, centred in the height it is given.
ShiftManualHint::ShiftManualHint() : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8) {
  set_name("close-shift-manual-hint");
  set_valign(Gtk::ALIGN_CENTER);
  pack_start(*Gtk::make_managed<Gtk::Image>("input-dialpad-symbolic", Gtk::ICON_SIZE_DIALOG),
             Gtk::PACK_SHRINK);
  auto* text = Gtk::make_managed<Gtk::Label>("Enter the drawer total on the keypad");
  text->get_style_context()->add_class("cash-muted");
  pack_start(*text, Gtk::PACK_SHRINK);
  show_all_children();
}

// The three faces are built once and kept in a stack; setClosing() and setClosed() only choose
// among them. A stack keeps one size for its pages by default, so the button does not jump when
// the text changes.
ShiftCloseButton::ShiftCloseButton() {
  nameWidget(*this, "close-shift-submit", "Close Shift");
  PressSettle::kind(*this, PressKind::Commits);
  get_style_context()->add_class("cash-close");
  auto* idle = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  idle->set_halign(Gtk::ALIGN_CENTER);
  idle->pack_start(
      *Gtk::make_managed<Gtk::Image>("system-lock-screen-symbolic", Gtk::ICON_SIZE_BUTTON),
      Gtk::PACK_SHRINK);
  idle->pack_start(*Gtk::make_managed<Gtk::Label>("Close Shift"), Gtk::PACK_SHRINK);
  auto* busy = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  busy->set_halign(Gtk::ALIGN_CENTER);
  busy->pack_start(spinner_, Gtk::PACK_SHRINK);
  busy->pack_start(*Gtk::make_managed<Gtk::Label>("Closing…"), Gtk::PACK_SHRINK);
  auto* closed = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  closed->set_halign(Gtk::ALIGN_CENTER);
  closed->pack_start(
      *Gtk::make_managed<Gtk::Image>("object-select-symbolic", Gtk::ICON_SIZE_BUTTON),
      Gtk::PACK_SHRINK);
  closed->pack_start(*Gtk::make_managed<Gtk::Label>("Shift Closed"), Gtk::PACK_SHRINK);
  // These names are what the setters look up, so they must match there. The idle face is added
  // first and is the one shown at the start.
  content_.add(*idle, "idle");
  content_.add(*busy, "busy");
  content_.add(*closed, "closed");
  add(content_);
  show_all_children();
}

// The last state of the button. Nothing in this class makes it sensitive again, and a later
// setClosing(false) would bring back the idle face on a button that still takes no clicks.
void ShiftCloseButton::setClosed() {
  spinner_.stop();
  content_.set_visible_child("closed");
  set_sensitive(false);
  // The spoken name belongs to the button and does not follow the face shown in the stack, so it
  // is changed by hand. There may be no accessible object, hence the check.
  if (auto accessible = get_accessible()) accessible->set_name("Shift Closed");
}

// Changes the face and the spinner but not the sensitivity: keeping a second press out while
// closing is up to the caller.
void ShiftCloseButton::setClosing(bool closing) {
  content_.set_visible_child(closing ? "busy" : "idle");
  if (closing) {
    spinner_.start();
  } else {
    spinner_.stop();
  }
}

// The pages are added once and live as long as the pane. Loading is added first, so it is what
// shows until one of the show methods is called. The spinner is started here and not stopped on a
// change of page, which is why showLoading() has only the page to switch.
ShiftSummaryPane::ShiftSummaryPane(std::function<void()> onRetry) : failed_(std::move(onRetry)) {
  spinner_.start();
  spinner_.set_name("close-summary-loading");
  stack_.add(spinner_, "loading");
  stack_.add(failed_, "failed");
  stack_.add(figures_, "loaded");
  stack_.set_margin_start(16);
  stack_.set_margin_end(16);
  stack_.set_margin_top(12);
  // Scrolls up and down only: the pane asks for the width its content needs, and a long summary
  // scrolls instead of stretching the screen.
  set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  add(stack_);
  show_all_children();
}

void ShiftSummaryPane::showLoading() { stack_.set_visible_child("loading"); }

// The text is set before the page is switched, so an earlier error is not seen first.
void ShiftSummaryPane::showFailed(const std::string& error) {
  failed_.setError(error);
  stack_.set_visible_child("failed");
}

// Renders before switching, so the page never comes up with the figures of an earlier load.
void ShiftSummaryPane::showFigures(const ShiftCloseSummary::Figures& figures) {
  figures_.render(figures);
  stack_.set_visible_child("loaded");
}

// Returns a managed box: the caller has to pack it into a container, which then owns it. The
// closing balance and the variance text arrive already formatted, while the other amounts are
// formatted here.
Gtk::Box* makeShiftClosedRows(const ShiftClosedFigures& figures) {
  auto* rows = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  rows->set_name("close-dialog-rows");
  rows->pack_start(
      makeShiftRow("Total Sales", Formatters::currency(figures.totalSales), {.emphasised = true}),
      Gtk::PACK_SHRINK);
  rows->pack_start(makeShiftRow("Cash Sales", Formatters::currency(figures.cash)),
                   Gtk::PACK_SHRINK);
  rows->pack_start(makeShiftRow("Card Sales", Formatters::currency(figures.card)),
                   Gtk::PACK_SHRINK);
  // Like the summary, leaves out mobile sales and payments on other terminals unless they are
  // above zero; cash and card are listed even at zero.
  if (figures.mobile > 0) {
    rows->pack_start(makeShiftRow("Mobile Sales", Formatters::currency(figures.mobile),
                                  {.valueName = "close-dialog-mobile"}),
                     Gtk::PACK_SHRINK);
  }
  if (figures.paidOnOtherTerminals > 0) {
    rows->pack_start(
        makeShiftRow("Paid on another terminal", Formatters::currency(figures.paidOnOtherTerminals),
                     {.subdued = true, .valueName = "close-dialog-other-terminal"}),
        Gtk::PACK_SHRINK);
  }
  rows->pack_start(makeShiftRow("Orders", std::to_string(figures.orders)), Gtk::PACK_SHRINK);
  rows->pack_start(makeShiftDivider(), Gtk::PACK_SHRINK);
  rows->pack_start(makeShiftRow("Closing Balance", figures.closingBalance,
                                {.emphasised = true, .valueName = "close-dialog-balance"}),
                   Gtk::PACK_SHRINK);
  // The colour follows the number and the text is the caller's, so the two must agree. As in
  // ShiftVarianceRow, only exactly zero is green.
  rows->pack_start(makeShiftRow("Variance", figures.varianceText,
                                {.valueClass = figures.variance == 0 ? "cash-green" : "cash-error",
                                 .valueName = "close-dialog-variance"}),
                   Gtk::PACK_SHRINK);
  // Shows the rows but not the box itself, which is left to the caller.
  rows->show_all_children();
  return rows;
}

}  // namespace morvane

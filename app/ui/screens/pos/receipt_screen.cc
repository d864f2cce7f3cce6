/*
 * Shows one stored sale as a receipt and runs the print, drawer and void actions on it. The
 * constructor builds the pages of a stack, then a first load and a standing watch both hand a
 * StoredOrder to show(), which replaces the sale, its items and its payments before showSale()
 * redraws from them. The actions run as coroutines that hold a raw pointer to the screen together
 * with an AliveGuard, and must check the guard after a wait before they touch the pointer again.
 * printing_ is shared between the Print button's handler, which sets it, and print(), which clears
 * it.
 */
#include "app/ui/screens/pos/receipt_screen.h"

#include <fmt/format.h>

#include <exception>
#include <utility>

#include "app/core/error_text.h"
#include "app/core/log.h"
#include "app/models/payment_state.h"
#include "app/models/receipt_discounts.h"
#include "app/printing/cash_drawer_service.h"
#include "app/printing/print_service.h"
#include "app/providers/auth/auth_provider.h"
#include "app/providers/auth/sign_in_providers.h"
#include "app/providers/platform/database_provider.h"
#include "app/providers/printing/printing_providers.h"
#include "app/providers/router/app_router.h"
#include "app/providers/sales/sale_orders.h"
#include "app/providers/sales/stored_order.h"
#include "app/providers/shifts/shift_provider.h"
#include "app/services/sales/sale_void.h"
#include "app/services/transfer/qr_transfer_service.h"
#include "app/ui/theme/app_theme.h"
#include "app/ui/widgets/common/container_children.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/press_settle.h"
#include "app/ui/widgets/common/style_class.h"
#include "app/ui/widgets/common/two_panel_layout.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/pos/void_dialog.h"
#include "app/utils/app_colors.h"
#include "app/utils/formatters.h"
#include "app/utils/text.h"

namespace morvane {

namespace {

constexpr int kActionsWidth = 260;

// An empty string counts as absent: a voucher code stored as "" gives a plain "Discount" row, and
// a tableId of "" sends "New Sale" to "/pos".
bool present(const std::optional<std::string>& text) { return text && !text->empty(); }

// The label is managed, so the box it is packed into owns it; the reference is for callers that
// still have to name it.
Gtk::Label& label(Gtk::Box& box, const Glib::ustring& text, const char* css = nullptr) {
  auto* l = Gtk::make_managed<Gtk::Label>(text);
  if (css != nullptr) AppTheme::paint(*l, css);
  box.pack_start(*l, Gtk::PACK_SHRINK);
  return *l;
}

// `labelled` false: the caller puts its own content in the button.
void actionButton(Gtk::Button& b, const char* name, const char* text, const char* style,
                  bool labelled = true) {
  // The text is passed on even when `labelled` is false, so the print button, which packs its own
  // content, gets its name and text here too.
  nameWidget(b, name, text);
  if (labelled) b.set_label(text);
  b.get_style_context()->add_class(style);
  b.set_hexpand(true);
}

}  // namespace

std::vector<ReceiptScreen::Row> ReceiptScreen::totalsRows(
    const Transaction& sale, const std::vector<TransactionItem>& items) {
  std::vector<Row> rows;
  rows.push_back({"Subtotal", Formatters::currency(sale.subtotal)});
  if (sale.govtTaxTotal > 0) rows.push_back({"Govt Tax", Formatters::currency(sale.govtTaxTotal)});
  if (sale.serviceTaxTotal > 0) {
    rows.push_back({"Service Tax", Formatters::currency(sale.serviceTaxTotal)});
  }
  // One discount row on screen: what the sale took off below its subtotal (the line discounts are
  // already out of the subtotal, so the rows still add up to the total).
  const double discount = ReceiptDiscounts::ofSale(sale, items).shownTotal();
  // Both tests must hold: the sale has a discount stored, and the part to show below the subtotal
  // is above kShownAbove. The amount is negated for display, so 2.50 off is formatted from -2.50.
  if (sale.discountTotal > 0 && discount > ReceiptDiscounts::kShownAbove) {
    rows.push_back({present(sale.voucherCode) ? "Discount (voucher " + *sale.voucherCode + ")"
                                              : std::string("Discount"),
                    Formatters::currency(-discount), false, true});
  }
  rows.push_back({"TOTAL", Formatters::currency(sale.grandTotal), true});
  return rows;
}

// Keeps the order of the payments given. A payment with an amount of 20.00 and a changeAmount of
// 3.50 makes two rows, its method with 20.00 and a green "Change" with 3.50; without change it
// makes one. No payments, no rows.
std::vector<ReceiptScreen::Row> ReceiptScreen::paymentRows(
    const std::vector<TransactionPayment>& payments) {
  std::vector<Row> rows;
  for (const TransactionPayment& payment : payments) {
    // Money handed back from the drawer when the order came to less than was paid for it (a
    // correction, lines taken off after a wallet payment): what is handed over now.
    if (payment.paymentMethod == "cash" && payment.amount == 0 && payment.changeAmount > 0) {
      rows.push_back({"Give back", Formatters::currency(payment.changeAmount), false, true});
      // Without this the same payment would go on to show a cash row of zero and a "Change" row
      // for money already listed as "Give back".
      continue;
    }
    rows.push_back({receiptPaymentLabel(payment.paymentMethod,
                                        payment.gatewayStatus == kTakenOnOtherTerminal),
                    Formatters::currency(payment.amount)});
    if (payment.changeAmount > 0) {
      rows.push_back({"Change", Formatters::currency(payment.changeAmount), false, true});
    }
  }
  return rows;
}

// The stack's pages must exist before the load is spawned, because showSale() picks "not-found",
// "loading" or "receipt" by name.
ReceiptScreen::ReceiptScreen(ScreenContext context, std::string txnId)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      context_(context),
      txnId_(std::move(txnId)),
      guard_(*this),
      db_(context.container.read(databaseProvider)) {
  set_name("receipt-screen");
  AppTheme::installSheet(*this, "receipt-screen", [] {
    // The text is a format string: doubled braces come out as the single braces of the CSS, while
    // {0} to {5} take the colours in the order of the arguments. A new colour goes at the end of
    // that list, or the numbers in the rules shift.
    return fmt::format(
        ".receipt-row {{ color: {0}; }}\n"
        ".receipt-row.bold {{ font-weight: 700; }}\n"
        ".receipt-row.green {{ color: {1}; }}\n"
        ".receipt-voided {{ background-color: {2}; color: white; border-radius: 4px; "
        "padding: 2px 8px; font-weight: 700; }}\n"
        ".receipt-total {{ font-size: 28px; font-weight: 800; color: {3}; }}\n"
        ".receipt-total.voided {{ color: {0}; }}\n"
        ".receipt-mark-done {{ color: {1}; }}\n"
        ".receipt-mark-voided {{ color: {2}; }}\n"
        ".receipt-badge {{ border-radius: 9999px; padding: 14px; background-color: {4}; }}\n"
        ".receipt-badge.voided {{ background-color: {5}; }}\n",
        AppColors::textSecondary.css(), AppColors::success.css(), AppColors::error.css(),
        AppColors::primary.css(), AppColors::success.withOpacity(0.15).css(),
        AppColors::error.withOpacity(0.15).css());
  });

  spinner_.start();
  stack_.add(spinner_, "loading");

  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name("document-page-setup-symbolic", Gtk::ICON_SIZE_DIALOG);
  notFoundPage_.pack_start(*icon, Gtk::PACK_SHRINK);
  label(notFoundPage_, "Receipt not found").set_name("receipt-not-found");
  notFoundPage_.set_valign(Gtk::ALIGN_CENTER);
  stack_.add(notFoundPage_, "not-found");

  buildContent();
  buildActions();
  auto* layout = Gtk::make_managed<TwoPanelLayout>(content_, actionsPanel_, kActionsWidth);
  stack_.add(*layout, "receipt");

  pack_start(stack_, Gtk::PACK_EXPAND_WIDGET);
  // Comes before the page is chosen, as a Gtk::Stack switches only to a child that is itself
  // visible. It also shows nested widgets, the print spinner among them, so the spinner has to be
  // hidden after this call and not before.
  show_all_children();
  printSpinner_.hide();  // shown while a print runs
  stack_.set_visible_child("loading");
  spawn(loadTransaction(this, guard_), "receipt load");
  // The sale as stored from then on: a void made elsewhere, or a sync, shows here too.
  if (!txnId_.empty()) {
    // An empty id has nothing to watch; loadTransaction() shows it as not found without a query.
    watched_ = watchStoredOrder(*db_, txnId_);
    watchedChanges_ = watched_->listen([this](const AsyncValue<StoredOrder>& reading) {
      // Readings are passed over until the first load has set sale_ or notFound_, so the "loading"
      // page is left through loadTransaction(). A reading without a value keeps what is on screen.
      // A receipt shown as not found still listens: a later reading that has the order brings it
      // up.
      if (reading.value && (sale_ || notFound_)) show(*reading.value);
    });
  }
}

// Builds the header and the empty item list once. The number, the date and the rows are filled in
// by showSale(), which may do so many times over the same widgets.
void ReceiptScreen::buildContent() {
  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  header->set_margin_start(16);
  header->set_margin_end(16);
  header->set_margin_top(12);
  header->set_margin_bottom(12);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name("document-page-setup-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR);
  header->pack_start(*icon, Gtk::PACK_SHRINK);
  label(*header, "Receipt", "label { font-size: 18px; font-weight: 700; }");
  seqNo_.set_name("receipt-seq-no");
  header->pack_start(seqNo_, Gtk::PACK_SHRINK);
  voidedBadge_.set_name("receipt-voided-badge");
  voidedBadge_.set_text("VOIDED");
  voidedBadge_.get_style_context()->add_class("receipt-voided");
  // Widgets packed from the end run inwards: the badge, packed first, sits at the outer edge and
  // the date stands before it.
  header->pack_end(voidedBadge_, Gtk::PACK_SHRINK);
  when_.set_name("receipt-when");
  header->pack_end(when_, Gtk::PACK_SHRINK);
  content_.pack_start(*header, Gtk::PACK_SHRINK);
  content_.pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
  itemsList_.set_margin_start(16);
  itemsList_.set_margin_end(16);
  itemsList_.set_margin_top(8);
  itemsList_.set_name("receipt-items");
  itemsScroll_.add(itemsList_);
  // With no horizontal scrolling the list has to fit the panel's width, which is why showSale()
  // lets product names wrap.
  itemsScroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  content_.pack_start(itemsScroll_, Gtk::PACK_EXPAND_WIDGET);
}

// Packs the widgets and connects the buttons once; showSale() later changes texts, classes and
// visibility and refills rowsBox_. Print, drawer and void start coroutines that get a guard, while
// "New Sale" just moves the router on.
void ReceiptScreen::buildActions() {
  actions_.set_margin_start(16);
  actions_.set_margin_end(16);
  actions_.set_margin_top(16);
  actions_.set_margin_bottom(16);
  // A sale paid in several parts has more rows: they scroll here, so no button moves down under
  // a hand that presses "New Sale" where it always is.
  buttons_.set_name("receipt-buttons");
  buttons_.set_margin_start(16);
  buttons_.set_margin_end(16);
  buttons_.set_margin_bottom(16);
  statusIcon_.set_pixel_size(48);
  statusBadge_.set_name("receipt-status-badge");
  statusBadge_.get_style_context()->add_class("receipt-badge");
  statusBadge_.set_halign(Gtk::ALIGN_CENTER);
  statusBadge_.pack_start(statusIcon_, Gtk::PACK_SHRINK);
  actions_.pack_start(statusBadge_, Gtk::PACK_SHRINK);
  status_.set_name("receipt-status");
  actions_.pack_start(status_, Gtk::PACK_SHRINK);
  total_.set_name("receipt-total");
  total_.get_style_context()->add_class("receipt-total");
  actions_.pack_start(total_, Gtk::PACK_SHRINK);
  table_.set_name("receipt-table");
  actions_.pack_start(table_, Gtk::PACK_SHRINK);
  actions_.pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
  rowsBox_.set_name("receipt-rows");
  actions_.pack_start(rowsBox_, Gtk::PACK_SHRINK);

  actionButton(print_, "receipt-print", "Print Receipt", "filled", false);
  PressSettle::kind(print_, PressKind::Commits);
  printLabel_.set_text("Print Receipt");
  auto* printIcon = Gtk::make_managed<Gtk::Image>();
  printIcon->set_from_icon_name("printer-symbolic", Gtk::ICON_SIZE_BUTTON);
  printContent_.set_halign(Gtk::ALIGN_CENTER);
  printContent_.pack_start(*printIcon, Gtk::PACK_SHRINK);
  printContent_.pack_start(printSpinner_, Gtk::PACK_SHRINK);
  printContent_.pack_start(printLabel_, Gtk::PACK_SHRINK);
  // A Gtk::Button holds a single child, so the icon, spinner and text share one box. A label set
  // by actionButton() would already have taken that place, hence its `false` above.
  print_.add(printContent_);
  print_.signal_clicked().connect([this] {
    // One print at a time: the flag is set here, before the print task gets its first turn, so a
    // second press meanwhile sends nothing.
    if (printing_) return;
    // print() has to clear this on each way out that leaves the screen alive, or the button would
    // ignore presses from then on.
    printing_ = true;
    spawn(print(this, guard_), "receipt print");
  });
  buttons_.pack_start(print_, Gtk::PACK_SHRINK);

  actionButton(drawer_, "receipt-drawer", "Open Cash Drawer", "outlined");
  PressSettle::kind(drawer_, PressKind::Commits);
  drawer_.signal_clicked().connect([this] { spawn(openCashDrawer(this, guard_), "drawer"); });
  buttons_.pack_start(drawer_, Gtk::PACK_SHRINK);

  actionButton(void_, "receipt-void", "Void Transaction", "text");
  void_.get_style_context()->add_class("destructive");
  void_.signal_clicked().connect([this] { showVoidDialog(); });
  buttons_.pack_start(void_, Gtk::PACK_SHRINK);

  actionButton(newSale_, "receipt-new-sale", "New Sale", "filled");
  newSale_.set_size_request(-1, 56);
  // It ends the sale for the cashier: the change due goes with the page, and no Back brings it.
  PressSettle::kind(newSale_, PressKind::Commits);
  newSale_.signal_clicked().connect([this] {
    // Looked up at the press, since sale_ is still empty when the button is built and may be
    // replaced by a later reading. A sale with a table returns to the tables, another to the sale
    // screen.
    const bool tableOrder = sale_ && present(sale_->tableId);
    context_.router.go(tableOrder ? "/tables" : "/pos");
  });
  buttons_.pack_start(newSale_, Gtk::PACK_SHRINK);

  actionsScroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  actionsScroll_.add(actions_);
  actionsPanel_.pack_start(actionsScroll_, Gtk::PACK_EXPAND_WIDGET);
  actionsPanel_.pack_end(buttons_, Gtk::PACK_SHRINK);
}

// Runs when the screen opens and again after a void. It is static and takes the screen as a
// pointer, so what must outlive a wait is copied into locals first.
Task<void> ReceiptScreen::loadTransaction(ReceiptScreen* self, AliveGuard guard) {
  if (self->txnId_.empty()) {
    self->notFound_ = true;
    self->showSale();
    co_return;
  }
  // A share of its own keeps the database open for the query even if the screen, and db_ with it,
  // goes away during the wait.
  std::shared_ptr<AppDatabase> db = self->db_;
  auto reading = loadStoredOrder(*db, self->txnId_);
  StoredOrder stored = co_await std::move(reading);
  // The screen may have been closed while the query ran; `self` must not be used past this point
  // without the check.
  if (!guard.alive()) co_return;
  self->show(std::move(stored));
}

// Takes in one complete reading, so the sale, items and payments on screen come from the same
// moment. A reading without an order sets notFound_, and a later one with an order clears it
// again.
void ReceiptScreen::show(StoredOrder stored) {
  notFound_ = !stored.order;
  sale_ = std::move(stored.order);
  items_ = std::move(stored.items);
  // Emptied first, because payments are appended one by one; a second reading of the same sale
  // would otherwise list them twice.
  payments_.clear();
  for (StoredPayment& payment : stored.payments) payments_.push_back(std::move(payment.row));
  showSale();
}

// Redraws from the stored members and may run at any time after the constructor: on load, on a
// watched change and after a void. Whatever one call sets, the next must be able to undo, so
// classes are switched both ways and rows are removed before new ones go in. With neither a sale
// nor notFound_ it stays on "loading".
void ReceiptScreen::showSale() {
  if (notFound_ || !sale_) {
    stack_.set_visible_child(notFound_ ? "not-found" : "loading");
    return;
  }
  const Transaction& sale = *sale_;
  const bool voided = sale.status == "voided";
  // The number of the order it was, which no other order of the day shows (a held order's number
  // goes with it to its receipt); a sale stored before orders were numbered, its place in the
  // chain. A received order has no number in this terminal's chain (its 0 is not a number): the
  // server's number once it has one, else where it came from.
  if (sale.prevHash != kImportedOrderPrevHash && sale.heldNumber) {
    // A sale with heldNumber 12 and seqNo 340 shows "#12"; without the held number it shows
    // "#340".
    seqNo_.set_text(fmt::format("#{}", *sale.heldNumber));
  } else if (sale.prevHash != kImportedOrderPrevHash) {
    seqNo_.set_text(fmt::format("#{}", sale.seqNo));
  } else if (sale.serverTxnNumber) {
    // An imported order whose server number is "A-77" shows "#A-77". A held number on such an
    // order is passed over, as both tests above ask for a sale that was not imported.
    seqNo_.set_text("#" + *sale.serverTxnNumber);
  } else {
    seqNo_.set_text("(received order)");
  }
  // A sale with no completion time shows when it was created.
  when_.set_text(Formatters::dateTime(sale.completedAt.value_or(sale.createdAt).toTm()));
  voidedBadge_.set_visible(voided);

  // Without this a redraw would add the items below those of the last one.
  removeChildrenLater(itemsList_);
  for (const TransactionItem& item : items_) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    label(*row, fmt::format("{}\u00D7", item.quantity));
    // The name starts right after its quantity, the amount at the far end.
    auto* name = Gtk::make_managed<Gtk::Label>(item.productName);
    name->set_xalign(0);
    name->set_line_wrap(true);
    row->pack_start(*name, Gtk::PACK_EXPAND_WIDGET);
    row->pack_end(*Gtk::make_managed<Gtk::Label>(Formatters::currency(item.lineTotal)),
                  Gtk::PACK_SHRINK);
    itemsList_.pack_start(*row, Gtk::PACK_SHRINK);
  }
  // New GTK 3 widgets start hidden, and the constructor's show_all_children() ran before these
  // rows existed.
  itemsList_.show_all();

  statusIcon_.set_from_icon_name(voided ? "process-stop-symbolic" : "emblem-ok-symbolic",
                                 Gtk::ICON_SIZE_DIALOG);
  // The two marks are set as a pair, on and off, because a sale shown as complete can turn voided
  // while the page is open.
  setStyleClass(statusIcon_, "receipt-mark-voided", voided);
  setStyleClass(statusIcon_, "receipt-mark-done", !voided);
  setStyleClass(statusBadge_, "voided", voided);
  status_.set_text(voided ? "Transaction Voided" : "Payment Complete");
  total_.set_text(Formatters::currency(sale.grandTotal));
  if (voided) {
    total_.get_style_context()->add_class("voided");
  } else {
    total_.get_style_context()->remove_class("voided");
  }
  table_.set_visible(present(sale.tabName));
  table_.set_text("Table: " + sale.tabName.value_or(""));

  rows_ = totalsRows(sale, items_);
  // Marks where the payments begin. With Subtotal, Govt Tax and TOTAL at 0 to 2 this is 3, and the
  // separator is drawn before row 3. With no payments the loop ends at 2 and no separator appears.
  const std::size_t totalsCount = rows_.size();
  for (Row& row : paymentRows(payments_)) rows_.push_back(std::move(row));
  removeChildrenLater(rowsBox_);
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (i == totalsCount) {
      rowsBox_.pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
    }
    const Row& row = rows_[i];
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    auto* name = Gtk::make_managed<Gtk::Label>(row.label);
    auto* amount = Gtk::make_managed<Gtk::Label>(row.amount);
    name->set_name("receipt-row-label");
    amount->set_name("receipt-row-amount");
    for (auto* part : {name, amount}) {
      auto style = part->get_style_context();
      style->add_class("receipt-row");
      if (row.bold) style->add_class("bold");
      if (row.green) style->add_class("green");
    }
    // A long label (a voucher's code) wraps inside the panel; the amount always shows whole.
    name->set_line_wrap(true);
    // Lets a line break inside a word when no space fits. A voucher code without spaces would
    // otherwise push the panel wider, as the scroller around it does not scroll sideways.
    name->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    name->set_max_width_chars(14);
    name->set_xalign(0);
    line->pack_start(*name, Gtk::PACK_EXPAND_WIDGET);
    line->pack_end(*amount, Gtk::PACK_SHRINK);
    rowsBox_.pack_start(*line, Gtk::PACK_SHRINK);
  }
  rowsBox_.show_all();

  // A voided sale loses the button altogether; a sale in another status than "completed" shows it
  // greyed out.
  void_.set_visible(!voided);
  void_.set_sensitive(sale.status == "completed");
  stack_.set_visible_child("receipt");
}

// Expects printing_ to be set by the press that spawned it. It shows the busy state, waits for the
// printer and puts the button back whether the print worked, was refused or threw.
Task<void> ReceiptScreen::print(ReceiptScreen* self, AliveGuard guard) {
  std::shared_ptr<PrintService> printer = self->context_.container.read(printServiceProvider);
  // Both cases end the print and free the flag, but only a missing printer is told to the
  // operator.
  if (!printer->hasPrinter() || !self->sale_) {
    self->printing_ = false;
    if (!printer->hasPrinter()) showToast(*self, kNoPrinter, ToastKind::warning);
    co_return;
  }
  self->print_.set_sensitive(false);
  self->printSpinner_.show();
  self->printSpinner_.start();
  self->printLabel_.set_text("Printing\u2026");
  const AuthState& auth = self->context_.container.read(authProvider)->state();
  // Stays false when the print throws, so an exception and a plain false from the printer end in
  // the same toast; the exception also leaves its text in the log.
  bool printed = false;
  try {
    printed = co_await printer->printReceipt(auth.businessName.value_or(""), self->items_,
                                             self->payments_, *self->sale_);
  } catch (...) {
    logf("PRINT", "Receipt print failed: {}", errorText(std::current_exception()));
  }
  // With the screen gone there is no button to restore and nowhere to show a toast, so the result
  // is dropped.
  if (!guard.alive()) co_return;
  self->printing_ = false;
  self->print_.set_sensitive(true);
  self->printSpinner_.stop();
  self->printSpinner_.hide();
  self->printLabel_.set_text("Print Receipt");
  if (!printed) showToast(*self, kPrintFailed, ToastKind::error);
}

// Follows print() without a busy state. The result starts as false, so a throw is reported as a
// failure like a refusal, and one toast tells the outcome if the screen is still there.
Task<void> ReceiptScreen::openCashDrawer(ReceiptScreen* self, AliveGuard guard) {
  std::shared_ptr<CashDrawerService> drawer =
      self->context_.container.read(cashDrawerServiceProvider);
  if (!drawer->hasPrinter()) {
    showToast(*self, kNoPrinter, ToastKind::warning);
    co_return;
  }
  bool opened = false;
  try {
    opened = co_await drawer->openDrawer();
  } catch (...) {
    logf("PRINT", "Cash drawer failed: {}", errorText(std::current_exception()));
  }
  if (!guard.alive()) co_return;
  showToast(*self, opened ? kDrawerOpened : kDrawerFailed,
            opened ? ToastKind::success : ToastKind::error);
}

// Takes no screen pointer: shared ownership of the database and of `done` lets the void run to its
// end even if the screen closes meanwhile. The dialog gets a bare yes or no, while the caller
// reads the full outcome from `done`. When voidSale() throws, `done` keeps its initial value.
Task<bool> ReceiptScreen::voidAction(std::shared_ptr<AppDatabase> db, std::string txnId,
                                     std::string reason, std::optional<DateTime> shiftOpenedAt,
                                     std::shared_ptr<SaleVoid> done) {
  try {
    auto voiding = voidSale(*db, std::move(txnId), std::move(reason), shiftOpenedAt);
    *done = co_await std::move(voiding);
    co_return done->done();
  } catch (...) {
    logf("POS", "Void failed: {}", errorText(std::current_exception()));
  }
  co_return false;
}

void ReceiptScreen::showVoidDialog() { spawn(voidAndReload(this, guard_), "void"); }

// Judges the sale, lets the dialog run the void, reloads and then says what happened. An early end
// at any step leaves the receipt as it was drawn.
Task<void> ReceiptScreen::voidAndReload(ReceiptScreen* self, AliveGuard guard) {
  const AuthState& auth = self->context_.container.read(authProvider)->state();
  std::shared_ptr<AppDatabase> db = self->db_;
  std::string id = self->txnId_;
  // Read once, so the judgement and the later void work from the same shift opening time. Empty
  // when the shift state has none.
  const std::optional<DateTime> opened =
      self->context_.container.read(shiftProvider)->state().openedAt;
  // A sale that cannot be voided here is said so before a manager is asked for anything.
  auto judging = judgeVoid(*db, id, opened);
  const SaleVoid judged = co_await std::move(judging);
  if (!guard.alive()) co_return;
  if (!judged.done()) {
    showToast(*self, judged.refusal, ToastKind::error);
    co_return;
  }
  // Shared between the action, which fills it while the dialog is open, and the code below, which
  // reads it after the dialog has closed.
  auto done = std::make_shared<SaleVoid>();
  VoidDialog::VoidAction action = [db, id, opened, done](std::string reason,
                                                         std::optional<std::string>) {
    // The dialog has already checked the manager's approval; the void needs only the reason.
    return voidAction(db, id, std::move(reason), opened, done);
  };
  const bool voided =
      co_await VoidDialog::show(*self, auth.userRole, std::move(action),
                                self->context_.container.read(managerAuthorizerProvider));
  // No void means nothing to reload or report.
  if (!voided || !guard.alive()) co_return;
  // Reloaded here and not left to the watch, so the page is up to date before the toast appears
  // over it.
  co_await loadTransaction(self, guard);
  if (!guard.alive()) co_return;
  // A refund needs its own words, with the amount that left the drawer; kVoided would not tell the
  // cashier about the money.
  if (done->outcome == SaleVoid::Outcome::refunded) {
    showToast(*self,
              Formatters::currency(done->refunded) +
                  " refunded from this drawer: the sale stays in its closed shift, and the "
                  "refund is recorded in this one",
              ToastKind::warning);
    co_return;
  }
  showToast(*self, kVoided, ToastKind::warning);
}

}  // namespace morvane

/*
 * Lists the held orders and hands a chosen one back to the caller with its lines. Three providers
 * feed the list: the orders themselves, the money kept on them and the orders shown by code; a
 * change in one of them draws the whole list again. A recall reads the lines first, then closes
 * the sheet, then calls back, so a failed reading leaves the sheet usable. The question asked
 * before paying an order shown to another terminal also lives here and works without the panel.
 */
#include "app/ui/widgets/pos/held_orders_panel.h"

#include <chrono>
#include <utility>

#include "app/core/error_text.h"
#include "app/core/log.h"
#include "app/providers/platform/clock_provider.h"
#include "app/providers/platform/database_provider.h"
#include "app/providers/sales/held_orders.h"
#include "app/providers/sales/stored_order.h"
#include "app/ui/widgets/common/alive_guard.h"
#include "app/ui/widgets/common/container_children.h"
#include "app/ui/widgets/common/dialogs.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/press_settle.h"
#include "app/ui/widgets/common/sheet_list_area.h"
#include "app/ui/widgets/common/sheet_shell.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/utils/formatters.h"

namespace morvane {

// Whole minutes, cut toward zero: 119 seconds give 1. A since later than now gives 0 or less, for
// example -1 at 90 seconds ahead.
long long minutesBetween(const DateTime& since, Clock::TimePoint now) {
  return std::chrono::duration_cast<std::chrono::minutes>(now - since.toTimePoint()).count();
}

// Adds nothing while the kept orders are not read yet, and one label for each entry of this order.
// The caller chooses the widget name, so the lines can be packed under rows other than this
// panel's.
void packKeptMoney(Gtk::Box& lines, const std::optional<std::vector<KeptOrder>>& kept,
                   const std::string& orderId, const std::string& name) {
  if (!kept) return;
  for (const KeptOrder& held : *kept) {
    if (held.order.id != orderId) continue;
    auto* label = Gtk::make_managed<Gtk::Label>(held.money.text());
    label->set_name(name);
    label->set_xalign(0);
    label->set_line_wrap(true);
    label->get_style_context()->add_class("warning-text");
    lines.pack_start(*label, Gtk::PACK_SHRINK);
  }
}

namespace {

// Under a held order, that its code was shown to another terminal and not confirmed: the other
// terminal may hold it as well.
void packShownByCode(Gtk::Box& lines, const std::optional<std::vector<ShownByCode>>& shown,
                     const std::string& orderId) {
  // Not read yet means no notice for now; the panel listens to this provider and draws the rows
  // again when it changes.
  if (!shown) return;
  for (const ShownByCode& order : *shown) {
    if (order.orderId != orderId) continue;
    auto* label = Gtk::make_managed<Gtk::Label>(shownByCodeNotice(order.shownAt) +
                                                " — confirm where it is before taking payment");
    label->set_name("held-shown-" + orderId);
    label->set_xalign(0);
    label->set_line_wrap(true);
    // Caps the width the label asks for, so a long notice wraps instead of widening the sheet.
    label->set_max_width_chars(52);
    label->get_style_context()->add_class("warning-text");
    lines.pack_start(*label, Gtk::PACK_SHRINK);
  }
}

// The id "pay" is what askBeforePayingShownOrder compares with; the two must change together.
std::vector<DialogAction> payShownOrderActions() {
  return {{"cancel", "Not Now"}, {"pay", "Take Payment Here", DialogActionStyle::filled}};
}

}  // namespace

// True means the payment may go on: at once when there is no stored order or no unanswered
// showing, otherwise only after "pay". It is false when the anchor is gone. The id is taken by
// value and the database held locally, since both are used after the waits.
Task<bool> askBeforePayingShownOrder(Gtk::Widget& anchor, ProviderContainer& container,
                                     std::optional<std::string> orderId) {
  if (!orderId) co_return true;
  const AliveGuard alive(anchor);
  std::shared_ptr<AppDatabase> db = container.read(databaseProvider);
  auto reading = shownByCodeUnanswered(*db, *orderId);
  const std::optional<DateTime> shownAt = co_await std::move(reading);
  if (!alive.alive()) co_return false;
  if (!shownAt) co_return true;
  auto asking = showDialog(anchor, "Take payment for this order here?",
                           shownByCodeNotice(*shownAt) +
                               ", and the transfer was not confirmed. Check on the other terminal "
                               "that it has not been paid there before taking money for it here.",
                           payShownOrderActions());
  const std::optional<std::string> chosen = co_await std::move(asking);
  // A dialog closed without a choice gives no value, which differs from "pay" and so counts as a
  // no.
  if (chosen != std::string("pay")) co_return false;
  try {
    // The answer is stored with the moment of showing that the question was about. A failure here
    // is only logged and does not stop the payment.
    auto keeping = keepTakePaymentHere(*db, *orderId, *shownAt);
    co_await std::move(keeping);
  } catch (...) {
    // Not kept: the next Pay asks again, which is the safe side.
    logf("POS", "the answer to pay order {} here was not kept: {}", *orderId,
         errorText(std::current_exception()));
  }
  // The anchor may have closed while the answer was being stored, and then there is nothing left
  // to take the payment on.
  co_return alive.alive();
}

std::string HeldOrdersPanel::title(const Transaction& order) { return heldOrderTitle(order); }

// The age is in whole minutes: an order made 12 minutes and 40 seconds before now counts as 12.
// now is passed in so that one reading of the clock serves the whole list.
std::string HeldOrdersPanel::subtitle(const Transaction& order, Clock::TimePoint now) {
  return Formatters::currency(order.grandTotal) + "  ·  " +
         Formatters::minutesAge(minutesBetween(order.createdAt, now)) + " ago";
}

HeldOrdersPanel::HeldOrdersPanel(ProviderContainer& container, OnRecall onRecall)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8),
      onRecall_(std::move(onRecall)),
      db_(container.read(databaseProvider)),
      clock_(*container.read(clockProvider)),
      orders_(container.read(heldOrdersProvider)),
      kept_(container.read(keptOrdersProvider)),
      shown_(container.read(shownByCodeProvider)) {
  set_name("held-orders-panel");
  set_margin_start(16);
  set_margin_end(16);
  set_margin_bottom(16);
  auto* header = sheetTitleRow(*this, "media-playback-pause-symbolic", "Held Orders", "held-close");
  pack_start(*header, Gtk::PACK_SHRINK);
  pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);

  pack_start(area_, Gtk::PACK_EXPAND_WIDGET);
  // The notices on kept money and shown codes are drawn inside the order rows, so their changes
  // need the same full redraw as the orders.
  ordersChanges_ = orders_->listen([this](const auto&) { showOrders(); });
  keptChanges_ = kept_->listen([this](const auto&) { showOrders(); });
  shownChanges_ = shown_->listen([this](const auto&) { showOrders(); });
  show_all_children();
  // Draws what the providers hold already, without waiting for a first change.
  showOrders();
}

// The first state that fits wins: an error hides even orders read earlier, then comes loading,
// then the empty list. Only the orders decide this; when the other two providers have no value,
// the rows merely lack their notices.
void HeldOrdersPanel::showOrders() {
  const auto& state = orders_->state();
  if (state.error) {
    area_.showStatus("Error: " + state.errorText());
    return;
  }
  if (!state.value) {
    area_.showLoading();
    return;
  }
  if (state.value->empty()) {
    area_.showStatus("No held orders");
    return;
  }
  // The rows are made anew each time, so the old ones go first or each order would appear twice.
  area_.clearRows();
  const Clock::TimePoint now = clock_.now();
  for (const Transaction& order : *state.value) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
    PressSettle::subject(*row, "order " + order.id);
    row->pack_start(
        *Gtk::make_managed<Gtk::Image>("document-page-setup-symbolic", Gtk::ICON_SIZE_BUTTON),
        Gtk::PACK_SHRINK);
    auto* text = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    auto* titleLabel = Gtk::make_managed<Gtk::Label>(title(order));
    titleLabel->set_name("held-title-" + order.id);
    titleLabel->set_xalign(0);
    text->pack_start(*titleLabel, Gtk::PACK_SHRINK);
    auto* subtitleLabel = Gtk::make_managed<Gtk::Label>(subtitle(order, now));
    subtitleLabel->set_name("held-subtitle-" + order.id);
    subtitleLabel->set_xalign(0);
    text->pack_start(*subtitleLabel, Gtk::PACK_SHRINK);
    packKeptMoney(*text, kept_->state().value, order.id, "held-kept-" + order.id);
    packShownByCode(*text, shown_->state().value, order.id);
    row->pack_start(*text, Gtk::PACK_EXPAND_WIDGET);
    auto* recallButton = Gtk::make_managed<Gtk::Button>("Recall");
    nameWidget(*recallButton, "held-recall-" + order.id, "Recall " + title(order));
    PressSettle::kind(*recallButton, PressKind::Commits);
    recallButton->get_style_context()->add_class("text");
    recallButton->signal_clicked().connect(
        [this, order] { spawn(recall(order), "held order recall"); });
    row->pack_end(*recallButton, Gtk::PACK_SHRINK);
    area_.addRow(*row);
  }
  area_.showRows();
}

Task<void> HeldOrdersPanel::recall(Transaction order) {
  if (recalling_) co_return;
  recalling_ = true;
  const AliveGuard alive(*this);
  std::shared_ptr<AppDatabase> db = db_;
  std::optional<std::vector<TransactionItem>> items;
  try {
    auto reading = heldOrderLines(*db, order.id);
    items = co_await std::move(reading);
  } catch (...) {
    // The sheet stays open and another tap may try again.
    if (alive.alive()) recalling_ = false;
    throw;
  }
  if (!alive.alive()) co_return;  // closed meanwhile: one sheet never recalls twice
  if (!items) {
    OverlayHost* host = OverlayHost::of(*this);
    closeModal(*this, std::nullopt);
    if (host != nullptr) host->showToast(kTransferredOrderMessage, ToastKind::error);
    co_return;
  }
  OnRecall onRecall = onRecall_;
  closeModal(*this, "recall");
  onRecall(std::move(order), std::move(*items));
}

}  // namespace morvane

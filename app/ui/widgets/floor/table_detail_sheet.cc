/*
 * Shows one table in a sheet, with the actions its status allows. The constructor lays out the
 * header, a spinner, a hidden box for the order and the buttons from its own copy of the table,
 * then starts load(), which reads the order in the background and fills the box through
 * showOrder(). The buttons do not wait for that read. The sheet closes with kChanged after a move
 * or a cleaning, which showTableDetailSheet() turns into true; the close button and "New Order"
 * close it with no result, hence false. Each coroutine that uses the sheet after a wait first asks
 * its AliveGuard whether the sheet still exists.
 */
#include "app/ui/widgets/floor/table_detail_sheet.h"

#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include "app/core/error_text.h"
#include "app/providers/floor/table_floor.h"
#include "app/providers/platform/clock_provider.h"
#include "app/providers/platform/database_provider.h"
#include "app/providers/sales/stored_order.h"
#include "app/services/transfer/qr_transfer_service.h"
#include "app/ui/widgets/common/alive_guard.h"
#include "app/ui/widgets/common/dialogs.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/press_settle.h"
#include "app/ui/widgets/common/status_badge.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/floor/floor_style.h"
#include "app/ui/widgets/floor/move_table_dialog.h"
#include "app/utils/formatters.h"

namespace morvane {
namespace {

// Owns the task while it waits. An empty result is unequal to kChanged, so only a sheet closed
// with that text yields true.
Task<bool> changedWhenClosed(Task<std::optional<std::string>> shown) {
  const std::optional<std::string> result = co_await std::move(shown);
  co_return result == TableDetailSheet::kChanged;
}

// Name and class are optional: null leaves the widget without one. The label is managed, so the
// caller is expected to pack it into a container, which then owns it.
Gtk::Label& label(const Glib::ustring& text, const char* name, const char* cssClass) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  if (name != nullptr) label->set_name(name);
  if (cssClass != nullptr) label->get_style_context()->add_class(cssClass);
  label->set_xalign(0);
  return *label;
}

// One metric of the order: its title above its value.
Gtk::Widget& infoCard(const char* title, const std::string& value, const char* name) {
  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  card->get_style_context()->add_class("info-card");
  card->pack_start(label(title, nullptr, "info-card-title"), Gtk::PACK_SHRINK);
  // The name goes to the value, not the title, so looking up "table-info-total" finds the amount.
  card->pack_start(label(value, name, "info-card-value"), Gtk::PACK_SHRINK);
  return *card;
}

// Unlike in label(), the class must not be null; it is added next to the shared "floor-action".
// The caller connects the click and packs the button.
Gtk::Button& actionButton(const char* name, const char* text, const char* icon,
                          const char* cssClass) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  nameWidget(*button, name, text);
  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  // The row stretches its buttons, so icon and text are centred as one group instead of starting
  // at the left edge.
  content->set_halign(Gtk::ALIGN_CENTER);
  content->pack_start(*Gtk::make_managed<Gtk::Image>(icon, Gtk::ICON_SIZE_BUTTON),
                      Gtk::PACK_SHRINK);
  content->pack_start(*Gtk::make_managed<Gtk::Label>(text), Gtk::PACK_SHRINK);
  button->add(*content);
  button->get_style_context()->add_class("floor-action");
  button->get_style_context()->add_class(cssClass);
  return *button;
}

}  // namespace

Task<bool> showTableDetailSheet(Gtk::Widget& anchor, ScreenContext context, Asset table) {
  auto* sheet = Gtk::make_managed<TableDetailSheet>(context, std::move(table));
  return changedWhenClosed(
      showSheet(anchor, *Gtk::make_managed<Gtk::Box>(), *sheet, TableDetailSheet::kMaxHeight));
}

// The table is a copy taken at opening: message, buttons and order all follow the status it had
// then, even if the floor changes while the sheet is open.
TableDetailSheet::TableDetailSheet(ScreenContext context, Asset table)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12), context_(context), table_(std::move(table)) {
  set_name("table-sheet");
  PressSettle::subject(*this, "table " + table_.id);
  installFloorStyle(*this);
  set_margin_start(16);
  set_margin_end(16);
  set_margin_bottom(16);
  pack_start(header(), Gtk::PACK_SHRINK);
  spinner_.set_name("table-sheet-spinner");
  spinner_.start();
  pack_start(spinner_, Gtk::PACK_SHRINK);
  pack_start(order_, Gtk::PACK_EXPAND_WIDGET);
  if (table_.status == "dirty" || table_.status == "reserved") {
    pack_start(
        label(table_.status == "dirty" ? "This table needs cleaning." : "This table is reserved.",
              "table-sheet-message", "muted-text"),
        Gtk::PACK_SHRINK);
  }
  pack_start(buttons(), Gtk::PACK_SHRINK);
  show_all_children();
  // Must follow show_all_children(), which would show it again. A visible but empty box would
  // still cost the sheet its 12 pixels of spacing; showOrder() reveals it once it has content.
  order_.hide();
  // Comes last because load() hides the spinner and may show the order; a show_all_children()
  // after that would bring the spinner back.
  spawn(load(), "table order");
}

Gtk::Widget& TableDetailSheet::header() {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  const TableStatusLook look = tableStatusLook(table_.status);
  auto* icon = Gtk::make_managed<Gtk::Image>("view-grid-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR);
  setFloorStatusClass(*icon, table_.status);
  row->pack_start(*icon, Gtk::PACK_SHRINK);
  Gtk::Label& name = label(table_.name, "table-sheet-name", "table-card-name");
  // A long name gives way, so that the zone, the status and the close button keep their room.
  name.set_ellipsize(Pango::ELLIPSIZE_END);
  row->pack_start(name, Gtk::PACK_SHRINK);
  if (table_.zone) {
    Gtk::Label& zone = label(*table_.zone, "table-sheet-zone", "zone-tag");
    zone.set_valign(Gtk::ALIGN_CENTER);
    row->pack_start(zone, Gtk::PACK_SHRINK);
  }
  auto* status = Gtk::make_managed<StatusBadge>(look.label, look.color);
  status->set_name("table-sheet-status");
  row->pack_start(*status, Gtk::PACK_SHRINK);
  auto* close = Gtk::make_managed<Gtk::Button>();
  nameWidget(*close, "table-sheet-close", "Close");
  close->get_style_context()->add_class("icon");
  close->set_image_from_icon_name("window-close-symbolic", Gtk::ICON_SIZE_BUTTON);
  close->signal_clicked().connect([this] { closeModal(*this, std::nullopt); });
  row->pack_end(*close, Gtk::PACK_SHRINK);
  return *row;
}

// An occupied table with an open order gets two buttons of equal width, a dirty one gets one. Any
// other case, also an occupied table without an order, leaves the row empty.
Gtk::Widget& TableDetailSheet::buttons() {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  row->set_homogeneous(true);
  if (table_.status == "occupied" && table_.activeTransactionId) {
    Gtk::Button& open =
        actionButton("table-new-order", "New Order", "list-add-symbolic", "new-order");
    open.signal_clicked().connect([this] { newOrder(); });
    row->pack_start(open);
    Gtk::Button& move =
        actionButton("table-move", "Move Table", "media-playlist-shuffle-symbolic", "move");
    move.signal_clicked().connect([this] { spawn(moveTable(), "move table"); });
    row->pack_start(move);
  } else if (table_.status == "dirty") {
    // This button is a member, unlike the other two, because markClean() changes its label and
    // sensitivity later. It enters the sheet only in this branch.
    nameWidget(clean_, "table-mark-clean", "Mark Clean");
    PressSettle::kind(clean_, PressKind::Commits);
    clean_.set_label("Mark Clean");
    clean_.set_image_from_icon_name("edit-clear-all-symbolic", Gtk::ICON_SIZE_BUTTON);
    // GTK may leave out the image of a button that has a label, depending on the desktop's
    // settings; this shows it regardless.
    clean_.set_always_show_image(true);
    clean_.get_style_context()->add_class("floor-action");
    clean_.get_style_context()->add_class("clean");
    clean_.signal_clicked().connect([this] { spawn(markClean(), "mark clean"); });
    row->pack_start(clean_);
  }
  return *row;
}

// Reads the order and then its stored form, and fills the sheet once. A failed read raises no
// message, but the spinner still ends, because everything after the catch runs in both cases.
Task<void> TableDetailSheet::load() {
  const AliveGuard alive(*this);
  std::optional<TableOrder> order;
  std::optional<StoredOrder> stored;
  try {
    std::shared_ptr<AppDatabase> db = context_.container.read(databaseProvider);
    auto reading = loadTableOrder(db, table_.activeTransactionId);
    // Assigned before the second read starts, so if that one throws, the order is still shown,
    // with `stored` left empty.
    order = co_await std::move(reading);
    if (table_.activeTransactionId) {
      auto storedReading = loadStoredOrder(*db, *table_.activeTransactionId);
      stored = co_await std::move(storedReading);
    }
  } catch (...) {
    // Shown without its details: the header and the buttons still serve.
  }
  // The sheet may have been closed during the reads; from here on its members are used again.
  if (!alive.alive()) co_return;
  loading_ = false;
  spinner_.stop();
  spinner_.hide();
  // `order` is empty after a failed first read, and showOrder() dereferences the transaction
  // without a test, so both are checked here.
  if (order && table_.status == "occupied" && order->transaction) showOrder(*order, stored);
}

// Needs order.transaction to be set. It appends to order_ without clearing it, so a second call
// would show everything twice; load() calls it at most once.
void TableDetailSheet::showOrder(const TableOrder& order,
                                 const std::optional<StoredOrder>& stored) {
  const Transaction& sale = *order.transaction;
  const Clock::TimePoint now = context_.container.read(clockProvider)->now();
  // The cast drops the seconds: 125 seconds count as 2 minutes, 59 seconds as 0. It is worked out
  // once, so the card does not tick on while the sheet is open.
  const auto minutes =
      std::chrono::duration_cast<std::chrono::minutes>(now - sale.createdAt.toTimePoint()).count();
  auto* cards = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  cards->set_homogeneous(true);
  cards->pack_start(infoCard("Total", Formatters::currency(sale.grandTotal), "table-info-total"));
  cards->pack_start(infoCard("Rounds", std::to_string(order.rounds.size()), "table-info-rounds"));
  cards->pack_start(infoCard("Elapsed", orderElapsed(minutes), "table-info-elapsed"));
  order_.pack_start(*cards, Gtk::PACK_SHRINK);

  auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  // A received order has no number in this terminal's chain.
  std::string number = sale.prevHash == kImportedOrderPrevHash
                           ? std::string("Received order")
                           : "Order #" + std::to_string(sale.seqNo);
  // A tab name follows the number after two spaces: number 12 with the tab "Bar" reads "Order #12
  // Bar".
  if (sale.tabName) number += "  " + *sale.tabName;
  line->pack_start(label(number, "table-sheet-order", nullptr), Gtk::PACK_SHRINK);
  // The order's own lines count, also those never sent to the kitchen (an order kept with its
  // payment); the rounds are the kitchen's.
  const int items = stored && !stored->items.empty() ? stored->itemCount()
                                                     : totalItemQuantity(order.rounds);
  // The count comes from the rounds when the stored order is unread or has no lines. One gives "1
  // item total"; zero takes the plural, "0 items total".
  line->pack_end(label(std::to_string(items) + (items == 1 ? " item total" : " items total"),
                       "table-sheet-items", "muted-text"),
                 Gtk::PACK_SHRINK);
  order_.pack_start(*line, Gtk::PACK_SHRINK);
  if (stored) {
    const KeptMoney kept = keptMoneyOf(*stored);
    if (kept.any()) {
      Gtk::Label& keptLabel = label(kept.text(), "table-sheet-kept", "warning-text");
      keptLabel.set_line_wrap(true);
      order_.pack_start(keptLabel, Gtk::PACK_SHRINK);
    }
  }

  // An order without rounds gets neither the separator nor an empty scrolling area.
  if (!order.rounds.empty()) {
    order_.pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
    auto* rounds = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
    for (std::size_t i = 0; i < order.rounds.size(); ++i) {
      // Drawn before every round but the first, so three rounds have two separators and none
      // trails at the end.
      if (i > 0) rounds->pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
      rounds->pack_start(roundRow(order.rounds[i]), Gtk::PACK_SHRINK);
    }
    auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroll->set_name("table-sheet-rounds");
    scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    // A few rounds take just the height they need; beyond the limit set below they scroll.
    scroll->set_propagate_natural_height(true);
    const Gtk::Widget* top = get_toplevel();
    const int screenHeight = top != nullptr ? top->get_allocated_height() : 720;
    // A window 1000 pixels high allows 320 for the rounds; the fallback of 720 gives 230, as the
    // cast cuts 230.4. The limit is fixed here and does not follow a later resize.
    scroll->set_max_content_height(static_cast<int>(screenHeight * kRoundsMaxHeight));
    scroll->add(*rounds);
    order_.pack_start(*scroll, Gtk::PACK_EXPAND_WIDGET);
  }
  // The constructor's show_all_children() ran before these widgets existed, and order_ itself was
  // hidden, so both are shown here.
  order_.show_all();
}

// The names of title and badge end in the course number, so they tell rounds apart only as far as
// those numbers differ.
Gtk::Widget& TableDetailSheet::roundRow(const KitchenOrder& round) {
  const std::string course = std::to_string(round.courseNumber);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  auto* top = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  Gtk::Label& title = label(roundTitle(round), nullptr, "round-tag");
  title.set_name("table-round-" + course);
  top->pack_start(title, Gtk::PACK_SHRINK);
  const RoundLook look = roundLook(round.status);
  auto* state = Gtk::make_managed<StatusBadge>(look.label, look.color);
  state->set_name("table-round-state-" + course);
  top->pack_end(*state, Gtk::PACK_SHRINK);
  row->pack_start(*top, Gtk::PACK_SHRINK);
  for (const RoundLine& item : roundLines(round.items)) {
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
    line->pack_start(label(item.text, nullptr, nullptr), Gtk::PACK_SHRINK);
    if (item.notes) {
      line->pack_start(label("(" + *item.notes + ")", nullptr, "round-notes"), Gtk::PACK_SHRINK);
    }
    row->pack_start(*line, Gtk::PACK_SHRINK);
  }
  return *row;
}

void TableDetailSheet::newOrder() {
  // Location and router are fetched before the sheet closes, since closing may end the sheet's
  // life; after closeModal() neither table_ nor context_ is read.
  const std::string location = tableOrderLocation(table_, table_.activeTransactionId);
  AppRouter& router = context_.router;
  closeModal(*this, std::nullopt);
  router.go(location);
}

// The sheet stays open beneath the dialog. A cancelled move returns to it unchanged; a completed
// one closes it too, as its copy of the table is then out of date.
Task<void> TableDetailSheet::moveTable() {
  const AliveGuard alive(*this);
  auto shown = showMoveTableDialog(*this, context_, table_);
  const bool moved = co_await std::move(shown);
  if (moved && alive.alive()) closeModal(*this, std::string(kChanged));
}

Task<void> TableDetailSheet::markClean() {
  const AliveGuard alive(*this);
  // Set before the wait, so a second tap cannot start another cleaning. Success closes the sheet
  // without undoing this; a failure restores label and button at the end so that staff can try
  // again.
  clean_.set_sensitive(false);
  clean_.set_label("Clearing...");
  std::optional<std::string> failure;
  try {
    auto db = context_.container.read(databaseProvider);
    auto clearing = markTableClean(*db, table_.id);
    co_await std::move(clearing);
  } catch (...) {
    failure = errorText(std::current_exception());
  }
  // Asked before either outcome is handled, since closing, the toast and the button all need the
  // sheet.
  if (!alive.alive()) co_return;
  if (!failure) {
    closeModal(*this, std::string(kChanged));
    co_return;
  }
  showToast(*this, "Failed to update: " + *failure, ToastKind::error);
  clean_.set_label("Mark Clean");
  clean_.set_sensitive(true);
}

}  // namespace morvane

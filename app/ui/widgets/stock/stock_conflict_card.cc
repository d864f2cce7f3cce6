/*
 * Shows a queued stock operation that the server refused, as a row that opens into a card with the
 * remedy, a field comparison and two answers. The row creates the card on the first press and
 * destroys it on the next, so the card holds its own copy of the operation and a share of the
 * module. An answer starts a coroutine that calls the module and may outlive the card. Only a
 * retry that was queued again reports back, and the row then closes the card.
 */
#include "app/ui/widgets/stock/stock_conflict_card.h"

#include <string>
#include <utility>

#include "app/core/task.h"
#include "app/services/stock/stock_conflict_view.h"
#include "app/services/stock/stock_module.h"
#include "app/services/stock/stock_op_outcome.h"
#include "app/ui/theme/app_icons.h"
#include "app/ui/theme/app_theme.h"
#include "app/ui/widgets/common/press_settle.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/utils/app_colors.h"

namespace morvane {
namespace {

// Wraps by default, so a long field value or remedy grows downwards instead of widening the card.
Gtk::Label* cell(const std::string& text, bool heading = false) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_xalign(0);
  label->set_line_wrap(true);
  if (heading) label->get_style_context()->add_class("body-medium");
  return label;
}

// Each answer to a conflict sends, replaces or drops the queued work: it commits.
Gtk::Button* actionButton(const char* name, const char* text, const char* style) {
  auto* button = Gtk::make_managed<Gtk::Button>(text);
  nameWidget(*button, name, text);
  PressSettle::kind(*button, PressKind::Commits);
  button->get_style_context()->add_class(style);
  return button;
}

}  // namespace

StockConflictCard::StockConflictCard(PendingStockOp row, std::shared_ptr<StockModule> module,
                                     std::function<void()> onRetried)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8),
      row_(std::move(row)),
      module_(std::move(module)),
      onRetried_(std::move(onRetried)) {
  set_name("stock-conflict-card");
  get_style_context()->add_class("card");
  set_margin_start(12);
  set_margin_end(12);
  set_margin_bottom(8);

  // The parameter has been moved from by now, so everything from here on reads row_.
  const std::string kind = StockConflictView::kindLabel(row_.opType);
  auto* title = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  title->pack_start(
      *Gtk::make_managed<Gtk::Image>("dialog-warning-symbolic", Gtk::ICON_SIZE_BUTTON),
      Gtk::PACK_SHRINK);
  title->pack_start(*cell(StockConflictView::conflictLabel(row_.conflictToken), true),
                    Gtk::PACK_SHRINK);
  pack_start(*title, Gtk::PACK_SHRINK);

  // The remedy depends on both the conflict token and the status found in the server's payload; a
  // missing token is passed as an empty string.
  const std::string remedy = StockOps::conflictRemedy(
      row_.conflictToken.value_or(""), StockConflictView::serverStatus(row_.conflictServerPayload));
  auto* remedyLabel = cell(kind + " queued on this tablet was not applied. " + remedy);
  remedyLabel->set_name("stock-conflict-remedy");
  pack_start(*remedyLabel, Gtk::PACK_SHRINK);

  buildComparison();
  buildActions();
  show_all_children();
}

// A stale copy may be retried; any other refusal leaves taking the server's state or dropping the work.
void StockConflictCard::buildActions() {
  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  Gtk::Button* first = nullptr;
  Gtk::Button* second = nullptr;
  // The token is optional, and an empty one compares unequal, so an operation without a token gets
  // the second pair of buttons.
  if (row_.conflictToken == "stale_version") {
    first = actionButton("stock-conflict-retry", "Retry", "filled");
    // Bears the same widget name as "Show server's state" below because both run "take"; only the
    // wording and the style differ.
    second = actionButton("stock-conflict-take-server", "Drop mine", "outlined");
    first->signal_clicked().connect([this] { act("retry"); });
    second->signal_clicked().connect([this] { act("take"); });
  } else {
    // The server's state replaces this tablet's copy and the queued work is dropped.
    first = actionButton("stock-conflict-take-server", "Show server's state", "filled");
    second = actionButton("stock-conflict-discard", "Discard queued op", "outlined");
    first->signal_clicked().connect([this] { act("take"); });
    second->signal_clicked().connect([this] { act("discard"); });
  }
  buttons->pack_start(*first, Gtk::PACK_SHRINK);
  buttons->pack_start(*second, Gtk::PACK_SHRINK);
  pack_start(*buttons, Gtk::PACK_SHRINK);
}

// Each field as this tablet queued it beside what the server holds.
void StockConflictCard::buildComparison() {
  // Compares the queued payload with the one the server sent along with the conflict. No rows
  // means there is nothing to set side by side, and a sentence takes the table's place.
  const auto rows = StockConflictView::comparison(row_.payload, row_.conflictServerPayload);
  if (rows.empty()) {
    auto* none = cell(StockConflictView::kNoComparableFields);
    none->set_name("stock-conflict-no-fields");
    pack_start(*none, Gtk::PACK_SHRINK);
  } else {
    auto* grid = Gtk::make_managed<Gtk::Grid>();
    grid->set_name("stock-conflict-table");
    grid->set_column_spacing(16);
    grid->set_row_spacing(4);
    // An empty corner cell above the column of field names.
    grid->attach(*cell(""), 0, 0);
    grid->attach(*cell("Queued", true), 1, 0);
    grid->attach(*cell("Server", true), 2, 0);
    // Row 0 holds the headings, so three fields would fill rows 1 to 3.
    int y = 1;
    for (const auto& r : rows) {
      grid->attach(*cell(r.label), 0, y);
      grid->attach(*cell(r.queued), 1, y);
      grid->attach(*cell(r.server), 2, y);
      ++y;
    }
    pack_start(*grid, Gtk::PACK_SHRINK);
  }
}

// Runs the chosen answer: "retry" and "take" are matched by name, and anything else discards. A
// discard then depends on the operation's status, since a failed one and a conflicting one are
// dropped through different module calls.
void StockConflictCard::act(const char* what) {
  // The lambda captures nothing and takes all it needs as parameters. Those are copied into the
  // coroutine's frame and last until it ends, while captures would go with the temporary lambda at
  // the end of this statement, before a suspended call resumes.
  spawn(
      [](std::string what, PendingStockOp row, std::shared_ptr<StockModule> module,
         AliveGuard alive, std::function<void()> onRetried) -> Task<void> {
        bool requeued = false;
        if (what == "retry") {
          requeued = co_await module->retryConflictOp(row);
        } else if (what == "take") {
          co_await module->takeServerState(row);
        } else if (row.status == "failed") {
          // Never sent again, it would hold its document against the pull for good: dropping it
          // is the way out.
          co_await module->discardFailedOp(row);
        } else {
          co_await module->discardConflictOp(row);
        }
        // The card may have been closed while the call was under way, so the guard is asked first.
        // The callback destroys the card, and with it onRetried_; that is why the coroutine runs
        // its own copy. "take" and "discard" leave requeued false and never get here with a
        // callback to run.
        if (requeued && alive.alive() && onRetried) onRetried();
      }(what, row_, module_, guard_, onRetried_),
      "stock review action");
}

StockConflictReviewRow::StockConflictReviewRow(PendingStockOp row,
                                               std::shared_ptr<StockModule> module)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), row_(std::move(row)), module_(std::move(module)) {
  // The outer box is named after the operation's id, so rows can be told apart, while the header
  // button has the same name in each row.
  set_name("stock-conflict-row-" + row_.id);
  nameWidget(header_, "stock-conflict-row",
             StockConflictView::kindLabel(row_.opType) + " — " +
                 StockConflictView::conflictLabel(row_.conflictToken));
  header_.get_style_context()->add_class("card");
  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  auto* icon = Gtk::make_managed<Gtk::Image>(AppIcons::kSyncProblem, Gtk::ICON_SIZE_BUTTON);
  icon->get_style_context()->add_class("error-text");
  content->pack_start(*icon, Gtk::PACK_SHRINK);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  auto* title = Gtk::make_managed<Gtk::Label>(StockConflictView::kindLabel(row_.opType) + " — " +
                                              StockConflictView::conflictLabel(row_.conflictToken));
  title->set_name("stock-conflict-title");
  title->set_xalign(0);
  texts->pack_start(*title, Gtk::PACK_SHRINK);
  // A conflict is never sent again on its own: an earlier refusal's "…retried automatically"
  // would tell staff the opposite of what happens, and the title already names the conflict.
  if (row_.status != "conflict" && row_.lastError && !row_.lastError->empty()) {
    auto* error = Gtk::make_managed<Gtk::Label>(*row_.lastError);
    error->set_name("stock-conflict-error");
    error->set_xalign(0);
    error->set_line_wrap(true);
    // The line limit works together with wrapping and ellipsizing: a longer error is cut with an
    // ellipsis at the end of its second line.
    error->set_lines(2);
    error->set_ellipsize(Pango::ELLIPSIZE_END);
    texts->pack_start(*error, Gtk::PACK_SHRINK);
  }
  content->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
  chevron_.set_from_icon_name("pan-down-symbolic", Gtk::ICON_SIZE_BUTTON);
  content->pack_end(chevron_, Gtk::PACK_SHRINK);
  header_.add(*content);
  header_.signal_clicked().connect([this] { toggle(); });
  pack_start(header_, Gtk::PACK_SHRINK);
  show_all_children();
}

// card_ is the open or closed state itself: null means closed. Closing destroys the card, so
// opening it again builds a new one from row_.
void StockConflictReviewRow::toggle() {
  if (card_ != nullptr) {
    // The card is owned by card_ and not by the box, so it is taken out of the box before it is
    // destroyed.
    remove(*card_);
    card_.reset();
    chevron_.set_from_icon_name("pan-down-symbolic", Gtk::ICON_SIZE_BUTTON);
    return;
  }
  // The check matters because toggle() on a closed row would open it; a late retry may only close.
  card_ = std::make_unique<StockConflictCard>(row_, module_, [this] {
    if (card_ != nullptr) toggle();
  });
  pack_start(*card_, Gtk::PACK_SHRINK);
  // The card's constructor has shown its children but not the card itself.
  card_->show();
  chevron_.set_from_icon_name("pan-up-symbolic", Gtk::ICON_SIZE_BUTTON);
}

}  // namespace morvane

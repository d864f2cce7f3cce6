/*
 * Shows a modal in which staff pick a free table and move an order to it. The constructor builds
 * the fixed parts, subscribes to the table list and draws its current state; later changes come
 * back through showCandidates(), which rebuilds the tiles. Two members steer the button:
 * selected_, the id of the chosen table, and moving_, true while the move runs. Both are turned
 * into what is seen by showConfirm(), which has to follow a change to either. A successful
 * confirm() closes the modal with kMoved, which showMoveTableDialog() hands its caller as true;
 * closing without that result gives false.
 */
#include "app/ui/widgets/floor/move_table_dialog.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "app/core/error_text.h"
#include "app/core/log.h"
#include "app/providers/floor/table_floor.h"
#include "app/providers/platform/database_provider.h"
#include "app/ui/theme/app_theme.h"
#include "app/ui/widgets/common/alive_guard.h"
#include "app/ui/widgets/common/container_children.h"
#include "app/ui/widgets/common/dialogs.h"
#include "app/ui/widgets/common/load_state_area.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/press_settle.h"
#include "app/ui/widgets/common/style_class.h"
#include "app/ui/widgets/common/taps_keep_scroll.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/floor/floor_style.h"

namespace morvane {
namespace {

// The task is taken by value so that the coroutine frame owns it while it waits. An empty result
// compares unequal to kMoved, so a dialog closed without a move needs no test of its own.
Task<bool> movedWhenClosed(Task<std::optional<std::string>> shown) {
  const std::optional<std::string> result = co_await std::move(shown);
  co_return result == MoveTableDialog::kMoved;
}

// showMoveTableDialog() is a plain function, not a coroutine, so it needs a task to return when
// there is nothing to wait for.
Task<bool> notMoved() { co_return false; }

}  // namespace

// The host is looked up first, so without an overlay no dialog is made and the answer is false.
// Otherwise the dialog is built during this call, before the caller awaits the result.
Task<bool> showMoveTableDialog(Gtk::Widget& anchor, ScreenContext context, Asset source) {
  if (OverlayHost::of(anchor) == nullptr) return notMoved();
  auto* dialog = Gtk::make_managed<MoveTableDialog>(context, std::move(source));
  // Laid clear of "Move Table": a tile or the close pressed at once lands where it is aimed.
  return movedWhenClosed(showModal(anchor, *dialog));
}

MoveTableDialog::MoveTableDialog(ScreenContext context, Asset source)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12),
      context_(context),
      source_(std::move(source)),
      tables_(context.container.read(tableAssetsProvider)) {
  set_name("move-dialog");
  installFloorStyle(*this);
  get_style_context()->add_class("dialog");
  set_size_request(kMaxWidth, -1);
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
  pack_start(buildHeader(), Gtk::PACK_SHRINK);
  pack_start(buildArea(), Gtk::PACK_EXPAND_WIDGET);
  pack_start(buildConfirm(), Gtk::PACK_SHRINK);

  tablesChanges_ = tables_->listen([this](const auto&) { showCandidates(); });
  // Has to come before the two calls below: a Gtk::Stack switches only to a page that is itself
  // visible, and both of them choose pages.
  show_all_children();
  // Draws what the notifier holds already, so the dialog does not depend on a later change to fill
  // its area.
  showCandidates();
  showConfirm();
}

Gtk::Widget& MoveTableDialog::buildHeader() {
  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
  header->pack_start(*Gtk::make_managed<Gtk::Image>("media-playlist-shuffle-symbolic",
                                                    Gtk::ICON_SIZE_LARGE_TOOLBAR),
                     Gtk::PACK_SHRINK);
  auto* titles = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  auto* title = Gtk::make_managed<Gtk::Label>("Move to Table");
  title->get_style_context()->add_class("dialog-title");
  title->set_xalign(0);
  titles->pack_start(*title, Gtk::PACK_SHRINK);
  auto* from = Gtk::make_managed<Gtk::Label>("From: " + source_.name);
  from->set_name("move-from");
  from->get_style_context()->add_class("muted-text");
  from->set_xalign(0);
  titles->pack_start(*from, Gtk::PACK_SHRINK);
  header->pack_start(*titles, Gtk::PACK_EXPAND_WIDGET);
  auto* close = Gtk::make_managed<Gtk::Button>();
  nameWidget(*close, "move-close", "Close");
  close->get_style_context()->add_class("icon");
  close->set_image_from_icon_name("window-close-symbolic", Gtk::ICON_SIZE_BUTTON);
  // An empty result reads as "not moved" in movedWhenClosed().
  close->signal_clicked().connect([this] { closeModal(*this, std::nullopt); });
  header->pack_end(*close, Gtk::PACK_SHRINK);
  return *header;
}

// Loading, an error, nothing free, or the free tables: one of them at a time.
Gtk::Widget& MoveTableDialog::buildArea() {
  spinner_.set_name("move-spinner");
  status_.set_name("move-status");
  status_.get_style_context()->add_class("error-text");
  status_.set_line_wrap(true);
  empty_.set_name("move-empty");
  empty_.set_text("No available tables");
  empty_.get_style_context()->add_class("muted-text");
  tiles_.set_row_spacing(8);
  tiles_.set_column_spacing(8);
  tiles_.set_column_homogeneous(true);
  // With no horizontal scrolling the tiles must fit the dialog's width, which is why their labels
  // are cut short in showCandidates().
  scroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  // A short list makes a low dialog; a long one grows to 520 - 160 = 360 pixels and then scrolls.
  scroll_.set_propagate_natural_height(true);
  // The dialog stays within 520 pixels: the header and the button take the rest.
  scroll_.set_max_content_height(kMaxHeight - 160);
  scroll_.add(tiles_);
  tapsKeepScroll(scroll_);
  area_.add(spinner_, "loading");
  area_.add(status_, "status");
  area_.add(empty_, "empty");
  area_.add(scroll_, "tiles");
  // The stack takes the height of the page shown, so the one-line "empty" page does not reserve
  // the room of the tiles.
  area_.set_vhomogeneous(false);
  return area_;
}

Gtk::Widget& MoveTableDialog::buildConfirm() {
  nameWidget(confirm_, "move-confirm", "Confirm Move");
  PressSettle::kind(confirm_, PressKind::Commits);
  confirm_.get_style_context()->add_class("filled");
  confirm_.set_size_request(-1, 44);
  // 44 high, as every dialog's main button: the filled style's padding alone makes it 52.
  AppTheme::paint(confirm_, "button { padding-top: 8px; padding-bottom: 8px; }");
  // Text and spinner are pages of one stack, which by default is as wide as its widest page, so
  // the button keeps its size when showConfirm() swaps them.
  confirmContent_.add(*Gtk::make_managed<Gtk::Label>("Confirm Move"), "text");
  confirmContent_.add(confirmSpinner_, "moving");
  confirm_.add(confirmContent_);
  confirm_.signal_clicked().connect([this] { spawn(confirm(), "confirm move"); });
  return confirm_;
}

void MoveTableDialog::showCandidates() {
  const auto& state = tables_->state();
  // Past this line state.value is dereferenced, so the function relies on true meaning that a
  // value is there.
  if (!showLoadState(state, area_, spinner_, status_)) return;
  const std::vector<Asset> candidates = moveCandidates(*state.value, source_.id);
  // A chosen table that is no longer free leaves the choice with its tile.
  if (selected_ && std::none_of(candidates.begin(), candidates.end(),
                                [this](const Asset& t) { return t.id == *selected_; })) {
    selected_.reset();
    showConfirm();
  }
  if (candidates.empty()) {
    // The old tiles stay in the hidden grid; the next list that is not empty replaces them.
    area_.set_visible_child("empty");
    return;
  }
  removeChildrenLater(tiles_);
  // Tiles are made anew at each redraw. The choice survives because it is kept as an id in
  // selected_, not in a tile.
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const Asset& table = candidates[i];
    auto* tile = Gtk::make_managed<Gtk::Button>();
    nameWidget(*tile, "move-tile-" + table.id, table.name);
    tile->get_style_context()->add_class("move-tile");
    setStyleClass(*tile, "selected", selected_ == table.id);
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    content->pack_start(
        *Gtk::make_managed<Gtk::Image>("view-grid-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR),
        Gtk::PACK_SHRINK);
    auto* name = Gtk::make_managed<Gtk::Label>(table.name);
    name->set_ellipsize(Pango::ELLIPSIZE_END);
    // Together with the ellipsis this keeps the label's wished width tiny, so a long name is cut
    // to the tile instead of widening the homogeneous columns.
    name->set_max_width_chars(1);
    content->pack_start(*name, Gtk::PACK_SHRINK);
    if (table.zone) {
      auto* zone = Gtk::make_managed<Gtk::Label>(*table.zone);
      zone->get_style_context()->add_class("muted-text");
      zone->set_ellipsize(Pango::ELLIPSIZE_END);
      zone->set_max_width_chars(1);
      content->pack_start(*zone, Gtk::PACK_SHRINK);
    }
    tile->add(*content);
    tile->set_size_request(-1, 72);
    // The handler outlives this function, while `table` refers into the local vector, so the
    // handler gets its own copy of the id.
    const std::string id = table.id;
    tile->signal_clicked().connect([this, id] { select(id); });
    // Fills row by row: with four columns the sixth table (i = 5) lands in column 1 of row 1.
    tiles_.attach(*tile, static_cast<int>(i % kColumns), static_cast<int>(i / kColumns));
  }
  // Two tables leave columns 2 and 3 of the first row to blank labels. From four tables on the
  // loop does not run, as the first row already spans the grid.
  for (auto i = static_cast<int>(candidates.size()); i < kColumns; ++i) {
    tiles_.attach(*Gtk::make_managed<Gtk::Label>(), i, 0);  // a short row keeps the tile widths
  }
  tiles_.show_all();
  area_.set_visible_child("tiles");
}

// Finds the tile by the widget name showCandidates() gave it, so the two must build the name
// alike. The blank filler labels do not match. Choosing the same table again keeps it chosen.
void MoveTableDialog::select(const std::string& id) {
  selected_ = id;
  for (Gtk::Widget* tile : tiles_.get_children()) {
    setStyleClass(*tile, "selected", tile->get_name() == "move-tile-" + id);
  }
  showConfirm();
}

void MoveTableDialog::showConfirm() {
  confirm_.set_sensitive(selected_.has_value() && !moving_);
  confirmContent_.set_visible_child(moving_ ? "moving" : "text");
  if (moving_) {
    confirmSpinner_.start();
  } else {
    confirmSpinner_.stop();
  }
}

Task<void> MoveTableDialog::confirm() {
  // A press that arrives during a move ends here, so one dialog runs one move at a time.
  if (!selected_ || moving_) co_return;
  // Without an open order there is nothing to move: the dialog closes and the caller gets false.
  if (!source_.activeTransactionId) {
    closeModal(*this, std::nullopt);
    co_return;
  }
  // Made before the wait, since the dialog may be gone when the coroutine resumes; no member is
  // touched after the wait until it has been asked.
  const AliveGuard alive(*this);
  moving_ = true;
  showConfirm();
  std::optional<std::string> failure;
  bool refused = false;
  // Failure comes in two ways. A returned text is a refusal and sets `refused`; an exception
  // leaves it false, so the chosen table stays chosen and the move can be tried again.
  try {
    auto db = context_.container.read(databaseProvider);
    auto moving = moveTableOrder(*db, source_.id, *selected_, source_.activeTransactionId);
    failure = co_await std::move(moving);
    refused = failure.has_value();
  } catch (...) {
    failure = "Move failed: " + errorText(std::current_exception());
    logf("FLOOR", "{}", *failure);
  }
  if (!alive.alive()) co_return;
  if (!failure) {
    closeModal(*this, std::string(kMoved));
    co_return;
  }
  // Cleared before the redraws below, or showConfirm() would keep the button greyed and the
  // spinner turning.
  moving_ = false;
  showToast(*this, *failure, ToastKind::error);
  if (refused) {
    // The floor changed behind the list shown: the choice goes and the list is read again.
    selected_.reset();
    tables_->refresh();
  }
  showCandidates();
  showConfirm();
}

}  // namespace morvane

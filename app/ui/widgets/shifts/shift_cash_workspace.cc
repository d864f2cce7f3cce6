/*
 * Places the note table and the keypad for the space at hand and passes the count's inputs on to
 * both. A new size comes in through onAllocated(), which works out a layout and leaves the moving
 * of widgets to an idle callback; a new mode or keypad home is applied at once. arrange() does the
 * moving from layout_, inputs_ and keypadHome_, so these must be set before it runs. An update()
 * has to follow when the keypad's form may have changed, since arrange() does not pass that on.
 */
#include "app/ui/widgets/shifts/shift_cash_workspace.h"

#include <algorithm>
#include <cmath>

#include "app/ui/widgets/shifts/cash_count_look.h"

namespace morvane {
namespace {

constexpr double kLargeTextScale = 1.5;
constexpr int kNotesExtra = 104;  // the table's least useful height beside the keypad
constexpr int kFixedTableHeight = 220;
// The fixed height wins until the scaled one passes it: scale 1.5 gives max(220, 180) = 220, scale
// 2 gives 240.
constexpr int kScaledTableHeight = 120;

void detach(Gtk::Widget& widget) {
  if (auto* parent = widget.get_parent()) parent->remove(widget);
}

}  // namespace

// At scale 1 the compact keypad needs 284. A space of 800 by 500 in notes mode is wide with normal
// keys. One of 500 by 380 is a single column needing 284 + 104 = 388, so it scrolls with a table
// 220 high; at a height of 388 it no longer would.
ShiftCashWorkspace::Layout ShiftCashWorkspace::layoutFor(double width, double height,
                                                         double textScale, bool notesMode) {
  Layout layout;
  const bool wideSpace = width >= kWideWidth &&
                         height >= ShiftCashKeypad::heightFor(true, textScale) &&
                         textScale < kLargeTextScale;
  // Normal keys need both the wide space and the height: a narrow space gets compact ones however
  // tall it is.
  layout.compact = !(wideSpace && height >= kRoomyHeight);
  layout.wide = wideSpace && notesMode;
  if (layout.wide) return layout;
  const int needed =
      ShiftCashKeypad::heightFor(layout.compact, textScale) + (notesMode ? kNotesExtra : 0);
  if (needed > height) {
    layout.scrolls = true;
    layout.tableHeight =
        std::max(kFixedTableHeight, static_cast<int>(std::lround(kScaledTableHeight * textScale)));
  }
  return layout;
}

ShiftCashWorkspace::ShiftCashWorkspace(const Glib::ustring& tableName,
                                       const Glib::ustring& keypadName,
                                       std::function<void(int)> onSelect,
                                       std::function<void(const std::string&)> onKey,
                                       std::function<void()> onNextNote)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      table_(std::move(onSelect)),
      keypad_(std::move(onKey), std::move(onNextNote)) {
  CashCountLook::install(*this);
  table_.set_name(tableName);
  keypad_.set_name(keypadName);
  wide_.set_column_homogeneous(true);
  columnScroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  columnScroll_.add(column_);
  pack_start(wide_, Gtk::PACK_EXPAND_WIDGET);
  pack_start(columnScroll_, Gtk::PACK_EXPAND_WIDGET);
  // The width picks one; the show_all of the screen holding it comes later.
  wide_.set_no_show_all(true);
  // The width picks one; the show_all of the screen holding it comes later.
  columnScroll_.set_no_show_all(true);
  signal_size_allocate().connect([this](Gtk::Allocation& a) { onAllocated(a); }, false);
  arrange();
}

ShiftCashWorkspace::~ShiftCashWorkspace() {
  // The idle callback holds `this` and must not run after the workspace is gone.
  pendingArrange_.disconnect();
  // The table and keypad are members: take them out of the containers before those go.
  detach(table_);
  detach(keypad_);
}

void ShiftCashWorkspace::update(const Inputs& inputs) {
  // Compared before inputs_ is overwritten. The calls that pass inputs_ itself find no change
  // here, so they refresh the children without arranging again.
  const bool modeChanged = inputs.notesMode != inputs_.notesMode;
  inputs_ = inputs;
  const auto& table = inputs_.table;
  table_.update(table);
  // The keypad only sees a selection that is one of the notes shown.
  const bool listed =
      table.selected && std::find(table.denominations.begin(), table.denominations.end(),
                                  *table.selected) != table.denominations.end();
  ShiftCashKeypad::Inputs keys;
  keys.notesMode = inputs_.notesMode;
  keys.compact = layout_.compact;
  keys.enabled = table.enabled;
  // Otherwise the selection stays empty, and the keypad asks for a note and disables its keys. A
  // listed note without an entry in counts shows 0.
  if (listed) {
    keys.selected = table.selected;
    for (const auto& [denomination, count] : table.counts) {
      if (denomination == *table.selected) keys.selectedCount = count;
    }
  }
  keys.currency = table.currency;
  keys.amountText = inputs_.amountText;
  keys.hasDecimals = inputs_.hasDecimals;
  keys.hint = inputs_.hint;
  keypad_.update(keys);
  if (modeChanged) {
    layout_ = currentLayout();
    arrange();
  }
}

ShiftCashWorkspace::Layout ShiftCashWorkspace::currentLayout() const {
  if (keypadHome_ == nullptr) {
    return layoutFor(width_, height_, CashCountLook::textScale(), inputs_.notesMode);
  }
  Layout layout;
  const int height = keypadHome_->get_allocated_height();
  // A height of 1 or less means the home has not been laid out yet, and the normal form is
  // assumed. After that 639 gives compact keys and 640 normal ones.
  layout.compact = height > 1 && height < kRoomyColumn;
  return layout;
}

void ShiftCashWorkspace::setKeypadHome(Gtk::Box* home, int position) {
  if (home == keypadHome_ && position == keypadPosition_ && arranged_) return;
  keypadHome_ = home;
  keypadPosition_ = position;
  layout_ = currentLayout();
  arrange();
  update(inputs_);
}

void ShiftCashWorkspace::onAllocated(Gtk::Allocation& allocation) {
  width_ = allocation.get_width();
  height_ = allocation.get_height();
  const Layout next = currentLayout();
  // Arranging leads to another allocation; finding the same layout then is what ends the round.
  if (next == layout_ && arranged_) return;
  layout_ = next;
  // Moving children while the toolkit lays them out is not allowed: do it right after.
  pendingArrange_.disconnect();
  // Replaces an arrangement still waiting, so a run of size changes moves the children once.
  // layout_ is already the new one by then, ahead of what is on screen.
  pendingArrange_ = Glib::signal_idle().connect([this] {
    arrange();
    update(inputs_);
    return false;
  });
}

// Starts from a clean slate: both widgets leave their parents, and size requests and the margin
// set by an earlier arrangement are undone. In total mode the table is left without a parent.
void ShiftCashWorkspace::arrange() {
  arranged_ = true;
  detach(table_);
  detach(keypad_);
  table_.set_size_request(-1, -1);
  keypad_.set_size_request(-1, -1);
  keypad_.set_margin_start(0);
  if (keypadHome_ != nullptr) {
    // The table scrolls in the workspace; the keypad fills the width of its own column.
    if (inputs_.notesMode) column_.pack_start(table_, Gtk::PACK_EXPAND_WIDGET);
    keypad_.set_halign(Gtk::ALIGN_FILL);
    keypad_.set_valign(Gtk::ALIGN_START);
    keypadHome_->pack_start(keypad_, Gtk::PACK_SHRINK);
    // pack_start() appends, so the keypad is moved to its place afterwards.
    keypadHome_->reorder_child(keypad_, keypadPosition_);
    wide_.hide();
    columnScroll_.show();
    column_.show();
  } else if (layout_.wide) {
    keypad_.set_margin_start(kWideGap);
    keypad_.set_valign(Gtk::ALIGN_START);
    keypad_.set_halign(Gtk::ALIGN_FILL);
    table_.set_vexpand(true);
    // Ten equal columns split 6 to 4. At a width of 1000 the table gets 600 and the keypad 400, of
    // which the margin takes 28.
    wide_.attach(table_, 0, 0, 6, 1);
    wide_.attach(keypad_, 6, 0, 4, 1);
    columnScroll_.hide();
    wide_.show();
  } else {
    if (inputs_.notesMode) {
      if (layout_.scrolls) table_.set_size_request(-1, layout_.tableHeight);
      column_.pack_start(table_, layout_.scrolls ? Gtk::PACK_SHRINK : Gtk::PACK_EXPAND_WIDGET);
    }
    keypad_.set_halign(Gtk::ALIGN_CENTER);
    keypad_.set_valign(Gtk::ALIGN_START);
    // Capped by the width known now: 300 gives 300, 900 gives 440.
    keypad_.set_size_request(std::min(kColumnKeypadWidth, std::max(width_, 1)), -1);
    column_.pack_start(keypad_, Gtk::PACK_SHRINK);
    wide_.hide();
    columnScroll_.show();
    column_.show();
  }
  // show_all passes over both containers, so their content has to be shown here.
  table_.show();
  keypad_.show();
}

}  // namespace morvane

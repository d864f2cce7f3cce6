/*
 * Lays out a fixed heading above a scrolling list of buttons, with a row for each denomination in
 * the inputs. update() is the way in: it stores the inputs, rebuilds the rows when the
 * denominations or currency differ, then writes counts, subtotals, highlight and sensitivity into
 * them. A tap goes out through onSelect_ and changes nothing here; the highlight moves when the
 * caller passes the new selection back to update(). A changed selection also queues an idle
 * callback that scrolls its row into view once the layout is done.
 */
#include "app/ui/widgets/shifts/shift_denomination_table.h"

#include <algorithm>

#include "app/ui/widgets/common/style_class.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/utils/formatters.h"

namespace morvane {
namespace {

// Column widths 3 : 2 : 4.
constexpr int kNoteSpan = 3;
constexpr int kQtySpan = 2;
constexpr int kSubtotalSpan = 4;

// The heading and the rows both go through here, so their columns line up. Equal grid columns with
// spans 3, 2 and 4 make nine: the note takes 0 to 2, the quantity 3 and 4, the subtotal 5 to 8.
void placeColumns(Gtk::Grid& grid, Gtk::Label& note, Gtk::Label& qty, Gtk::Label& subtotal) {
  grid.set_column_homogeneous(true);
  note.set_xalign(0);
  qty.set_xalign(0.5);
  subtotal.set_xalign(1);
  grid.attach(note, 0, 0, kNoteSpan, 1);
  grid.attach(qty, kNoteSpan, 0, kQtySpan, 1);
  grid.attach(subtotal, kNoteSpan + kQtySpan, 0, kSubtotalSpan, 1);
}

}  // namespace

ShiftDenominationTable::ShiftDenominationTable(std::function<void(int)> onSelect)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), onSelect_(std::move(onSelect)) {
  get_style_context()->add_class("cash-table");
  heading_.get_style_context()->add_class("cash-table-heading");
  placeColumns(heading_, headNote_, headQty_, headSubtotal_);
  // The heading is packed outside the scroller, so it stays in place while the rows move.
  pack_start(heading_, Gtk::PACK_SHRINK);
  pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_ALWAYS);
  scroller_.set_overlay_scrolling(false);  // the bar stays visible
  list_.set_margin_start(6);
  list_.set_margin_end(6);
  list_.set_margin_top(6);
  list_.set_margin_bottom(6);
  scroller_.add(list_);
  pack_start(scroller_, Gtk::PACK_EXPAND_WIDGET);
  show_all_children();
}

// The queued idle callback holds a plain `this`, so it must be cut off before the widget goes.
ShiftDenominationTable::~ShiftDenominationTable() { pendingReveal_.disconnect(); }

std::string ShiftDenominationTable::subtotalText(int denomination, int count,
                                                 const std::string& currency) {
  if (count == 0) return "—";
  // The cast comes before the multiplication, so a product such as 10,000 × 300,000 is worked out
  // as a double and can't overflow an int.
  std::string text = formatCashAmount(static_cast<double>(denomination) * count, currency);
  // The heading already shows the code, so the space and code are cut from the formatted amount.
  // An amount that doesn't contain them is returned as it was formatted.
  const std::string suffix = " " + normalizeCurrencyCode(currency);
  if (const auto at = text.find(suffix); at != std::string::npos) text.erase(at, suffix.size());
  return text;
}

std::string ShiftDenominationTable::rowDescription(int denomination, int count,
                                                   const std::string& currency) {
  const std::string code = normalizeCurrencyCode(currency);
  return Formatters::grouped(denomination, 0) + " " + code + ", " + Formatters::grouped(count, 0) +
         " notes, " + formatCashAmount(static_cast<double>(denomination) * count, code);
}

// Moves the view no further than needed. With value 100, page 200 and upper 600, a row at 40 to 80
// gives 40, a row at 340 to 380 gives 380 - 200 = 180, and a row at 150 to 190 keeps 100.
double ShiftDenominationTable::revealOffset(double value, double page, double upper, double rowTop,
                                            double rowBottom) {
  double next = value;
  if (rowTop < value) {
    next = rowTop;
  } else if (rowBottom > value + page) {
    next = rowBottom - page;
  }
  // Content shorter than the page would make upper - page negative; the inner max keeps the upper
  // bound at 0, since std::clamp needs its bounds in order.
  return std::clamp(next, 0.0, std::max(0.0, upper - page));
}

void ShiftDenominationTable::update(const Inputs& inputs) {
  // This must be worked out before inputs_ is overwritten, or the new inputs would be compared
  // with themselves.
  const bool rebuild =
      inputs.denominations != inputs_.denominations || inputs.currency != inputs_.currency;
  inputs_ = inputs;
  headSubtotal_.set_text("SUBTOTAL · " + normalizeCurrencyCode(inputs_.currency));
  if (rebuild || rows_.empty()) rebuildRows();
  for (auto& row : rows_) {
    // A denomination without an entry in the counts shows as zero; if it had two entries, the
    // first would be used.
    const auto found = std::find_if(inputs_.counts.begin(), inputs_.counts.end(),
                                    [&](const auto& e) { return e.first == row.denomination; });
    const int count = found == inputs_.counts.end() ? 0 : found->second;
    const bool selected = inputs_.selected == row.denomination;
    row.count->set_text(Formatters::grouped(count, 0));
    row.subtotal->set_text(subtotalText(row.denomination, count, inputs_.currency));
    setStyleClass(*row.subtotal, "cash-muted", count == 0);
    setStyleClass(*row.button, "selected", selected);
    row.button->set_sensitive(inputs_.enabled);
    if (auto accessible = row.button->get_accessible()) {
      accessible->set_name(rowDescription(row.denomination, count, inputs_.currency));
      accessible->set_description(selected ? "selected" : "");
    }
  }
  // Only a changed selection scrolls, so an update that merely changes a count leaves the list
  // where the user scrolled it.
  if (inputs_.selected != shownSelection_) {
    shownSelection_ = inputs_.selected;
    // Dropping the earlier callback leaves at most one waiting. It reads shownSelection_ when it
    // runs, and returning false makes it run once.
    pendingReveal_.disconnect();
    // After the next frame the rows have their places.
    pendingReveal_ = Glib::signal_idle().connect(
        [this] {
          revealSelected();
          return false;
        },
        Glib::PRIORITY_LOW);
  }
}

void ShiftDenominationTable::rebuildRows() {
  // The list holds these managed buttons, so the pointers in rows_ mustn't be used after the
  // removal and are cleared at once.
  for (auto& row : rows_) list_.remove(*row.button);
  rows_.clear();
  for (int denomination : inputs_.denominations) {
    Row row;
    row.denomination = denomination;
    row.button = Gtk::make_managed<Gtk::Button>();
    nameWidget(*row.button, "denom-row-" + std::to_string(denomination),
               rowDescription(denomination, 0, inputs_.currency));
    row.button->get_style_context()->add_class("cash-row");
    auto* grid = Gtk::make_managed<Gtk::Grid>();
    auto* note = Gtk::make_managed<Gtk::Label>(Formatters::grouped(denomination, 0));
    note->set_name("denom-note");
    row.count = Gtk::make_managed<Gtk::Label>("0");
    row.count->set_name("denom-count");
    row.count->get_style_context()->add_class("cash-row-count");
    row.count->set_halign(Gtk::ALIGN_CENTER);
    // The zero and the dash are placeholders: update() fills in the real count and subtotal right
    // after the rebuild.
    row.subtotal = Gtk::make_managed<Gtk::Label>("—");
    row.subtotal->set_name("denom-subtotal");
    placeColumns(*grid, *note, *row.count, *row.subtotal);
    grid->set_valign(Gtk::ALIGN_CENTER);
    row.button->add(*grid);
    // The denomination is captured by value because the local Row is copied into a vector that may
    // move its elements. Whether taps are accepted is read from inputs_ at the time of the click.
    row.button->signal_clicked().connect([this, denomination] {
      if (inputs_.enabled && onSelect_) onSelect_(denomination);
    });
    list_.pack_start(*row.button, Gtk::PACK_SHRINK);
    rows_.push_back(row);
  }
  list_.show_all();
}

void ShiftDenominationTable::revealSelected() {
  if (!shownSelection_) return;
  const auto row = std::find_if(rows_.begin(), rows_.end(), [this](const Row& r) {
    return r.denomination == *shownSelection_;
  });
  // The selection may name a denomination that has no row, and a row that isn't mapped has no
  // position to scroll to.
  if (row == rows_.end() || !row->button->get_mapped()) return;
  int x = 0;
  int y = 0;
  if (!row->button->translate_coordinates(list_, 0, 0, x, y)) return;
  const int height = row->button->get_allocated_height();
  if (height <= 1) return;              // not laid out
  y += list_.get_allocation().get_y();  // the list's place in the scrolled content
  auto adjustment = scroller_.get_vadjustment();
  const double next = revealOffset(adjustment->get_value(), adjustment->get_page_size(),
                                   adjustment->get_upper(), y, y + height);
  if (next != adjustment->get_value()) adjustment->set_value(next);
}

}  // namespace morvane

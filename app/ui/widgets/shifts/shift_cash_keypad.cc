/*
 * Shows what is being typed in a cash count and reports key presses as short texts such as "7",
 * "00" or "backspace". The constructor builds the widgets once; update() then stores a copy of the
 * inputs and refreshes texts, names, sizes and sensitivity from it. The click handlers read that
 * stored copy and keyTexts_ at the moment of the press, so a change of mode needs no new
 * connections. heightFor() lets a layout reckon the height before the keypad is placed.
 */
#include "app/ui/widgets/shifts/shift_cash_keypad.h"

#include <cmath>

#include "app/services/shifts/cash_count.h"
#include "app/ui/widgets/common/steady_size.h"
#include "app/ui/widgets/common/style_class.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/utils/formatters.h"

namespace morvane {
namespace {

// Key, header and spacing heights of the two forms, before the text scale.
struct Metrics {
  int key;
  int header;
  int spacing;
};
constexpr Metrics kNormal{64, 88, 10};
constexpr Metrics kCompact{48, 68, 6};

}  // namespace

std::string ShiftCashKeypad::bottomLeftKey(bool notesMode, bool hasDecimals) {
  if (notesMode) return "clear";
  return hasDecimals ? "." : "00";
}

// Adds the header, four rows of keys and four gaps: one under the header and three between the
// rows. Only the first two grow with the text. The normal form at scale 1 needs 88 + 4 * 64 + 4 *
// 10 = 384; the compact one at 1.25 needs 260 * 1.25 + 24 = 349. A scale below 1 counts as 1.
int ShiftCashKeypad::heightFor(bool compact, double textScale) {
  const Metrics& m = compact ? kCompact : kNormal;
  const double scale = std::max(1.0, textScale);
  return static_cast<int>(std::ceil((m.header + 4 * m.key) * scale + 4 * m.spacing));
}

ShiftCashKeypad::ShiftCashKeypad(std::function<void(const std::string&)> onKey,
                                 std::function<void()> onNextNote)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, kNormal.spacing),
      onKey_(std::move(onKey)),
      onNextNote_(std::move(onNextNote)) {
  caption_.set_name("shift-entry-caption");
  caption_.set_xalign(0);
  caption_.get_style_context()->add_class("cash-caption");
  value_.set_name("shift-entry-value");
  value_.set_xalign(0);
  // Long values give way rather than widen the keypad beyond its share of the space.
  caption_.set_ellipsize(Pango::ELLIPSIZE_END);
  // Cut at the start, so the digits typed last stay in sight.
  value_.set_ellipsize(Pango::ELLIPSIZE_START);
  value_.get_style_context()->add_class("cash-entry-value");
  hint_.set_name("shift-entry-hint");
  hint_.set_xalign(0);
  hint_.set_line_wrap(true);
  // GTK heeds the line limit only on a label that both wraps and ellipsizes, so the three settings
  // belong together.
  hint_.set_lines(2);
  hint_.set_ellipsize(Pango::ELLIPSIZE_END);
  hint_.get_style_context()->add_class("cash-amber");
  // The hint's line is kept while it is empty: a hint coming with a key would otherwise
  // shrink and move the keys under the fingers typing the count.
  keepLines(hint_, 1);
  readout_.pack_start(caption_, Gtk::PACK_SHRINK);
  readout_.pack_start(value_, Gtk::PACK_SHRINK);
  readout_.pack_start(hint_, Gtk::PACK_SHRINK);
  header_.pack_start(readout_, Gtk::PACK_EXPAND_WIDGET);
  side_.get_style_context()->add_class("outlined");
  side_.set_valign(Gtk::ALIGN_CENTER);
  // In total mode the bottom-left key is "." or "00", so this button takes over clearing and sends
  // the same "clear" text as the key does in notes mode.
  side_.signal_clicked().connect([this] {
    if (!inputs_.enabled) return;
    if (inputs_.notesMode) {
      if (onNextNote_) onNextNote_();
    } else if (onKey_) {
      onKey_("clear");
    }
  });
  header_.pack_start(side_, Gtk::PACK_SHRINK);
  pack_start(header_, Gtk::PACK_SHRINK);

  keys_.set_row_homogeneous(true);
  keys_.set_column_homogeneous(true);
  keys_.set_row_spacing(kNormal.spacing);
  keys_.set_column_spacing(kNormal.spacing);
  static constexpr const char* kDigits[] = {"7", "8", "9", "4", "5", "6", "1", "2", "3"};
  // Index i goes to column i % 3 and row i / 3, so 9, 10 and 11 make the last row. Slot 9 gets its
  // text in update(), as it depends on the mode.
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    if (i < 9) keyTexts_[i] = kDigits[i];
    buttons_[i].get_style_context()->add_class("cash-key");
    buttons_[i].signal_clicked().connect([this, i] { keyPressed(i); });
    keys_.attach(buttons_[i], static_cast<int>(i % 3), static_cast<int>(i / 3));
  }
  keyTexts_[10] = "0";
  keyTexts_[11] = "backspace";
  pack_start(keys_, Gtk::PACK_SHRINK);
  show_all_children();
  // Comes last because it needs the texts of all the other slots. The default inputs are notes
  // mode without a selection, so the keypad starts with its keys disabled.
  update(inputs_);
}

void ShiftCashKeypad::update(const Inputs& inputs) {
  inputs_ = inputs;
  const std::string code = normalizeCurrencyCode(inputs_.currency);
  keyTexts_[9] = bottomLeftKey(inputs_.notesMode, inputs_.hasDecimals);
  // In notes mode a digit needs a note to count for. keyPressed() repeats this condition, so the
  // two must change together.
  const bool keysEnabled = inputs_.enabled && (!inputs_.notesMode || inputs_.selected.has_value());
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    const std::string& key = keyTexts_[i];
    Glib::ustring face = key;
    Glib::ustring spoken = key;
    if (key == "clear") {
      face = "C";
      spoken = "Clear count";
    } else if (key == "backspace") {
      face = "⌫";
      spoken = "Backspace";
    }
    if (buttons_[i].get_label() != face) buttons_[i].set_label(face);
    nameWidget(buttons_[i], "shift-key-" + key, spoken);
    setStyleClass(buttons_[i], "dark", key == "clear" || key == "backspace");
    setStyleClass(buttons_[i], "compact", inputs_.compact);
    buttons_[i].set_sensitive(keysEnabled);
  }

  if (inputs_.notesMode) {
    caption_.set_text(inputs_.selected ? Formatters::grouped(*inputs_.selected, 0) + " " + code
                                       : "Select a note");
    value_.set_text(Formatters::grouped(inputs_.selectedCount, 0) + " notes");
    side_.set_label("Next note ↓");
    nameWidget(side_, "shift-next-note", "Next note");
  } else {
    caption_.set_text("TOTAL · " + code);
    value_.set_text(inputs_.amountText);
    side_.set_label("Clear amount");
    // The name "shift-key-clear" moves here from the bottom-left key, which the loop above has
    // already renamed for total mode.
    nameWidget(side_, "shift-key-clear", "Clear amount");
  }
  // Does not depend on a selection: "Next note" stays usable while the keys wait for a note.
  side_.set_sensitive(inputs_.enabled);
  setStyleClass(value_, "compact", inputs_.compact);
  hint_.set_text(inputs_.hint.value_or(""));
  const Metrics& m = inputs_.compact ? kCompact : kNormal;
  set_spacing(m.spacing);
  keys_.set_row_spacing(m.spacing);
  keys_.set_column_spacing(m.spacing);
}

void ShiftCashKeypad::keyPressed(std::size_t index) {
  const bool keysEnabled = inputs_.enabled && (!inputs_.notesMode || inputs_.selected.has_value());
  if (!keysEnabled || !onKey_) return;
  onKey_(keyTexts_[index]);
}

}  // namespace morvane

/*
 * Presents two toggle buttons as one choice whose state belongs to the caller. A press fires the
 * toggled signal, and pressed() puts the checks back to the stored mode before it reports the
 * wanted one. The checks move to another mode only through update(). Both set syncing_ around
 * their own set_active calls, because those fire the same signal.
 */
#include "app/ui/widgets/shifts/shift_mode_selector.h"

#include "app/ui/widgets/common/widget_names.h"

namespace morvane {

ShiftModeSelector::ShiftModeSelector(std::function<void(CashCountMode)> onChoose)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8), onChoose_(std::move(onChoose)) {
  set_homogeneous(true);
  nameWidget(notes_, "shift-mode-notes", "Count denominations");
  nameWidget(total_, "shift-mode-total", "Enter total");
  total_.set_label("Enter total");
  for (auto* button : {&notes_, &total_}) {
    button->get_style_context()->add_class("cash-mode");
    pack_start(*button, Gtk::PACK_EXPAND_WIDGET);
  }
  notes_.signal_toggled().connect([this] { pressed(CashCountMode::notes); });
  total_.signal_toggled().connect([this] { pressed(CashCountMode::total); });
  // Gives the buttons a valid state before the caller's first update; width 1280 at scale 1.0
  // picks the long label.
  update(CashCountMode::notes, true, 1280, 1.0);
  show_all_children();
}

// Width 499 gives the short label and 500 the long one, while a text scale of 1.5 gives the short
// one at any width.
const char* ShiftModeSelector::notesLabel(double screenWidth, double textScale) {
  return screenWidth < kNarrowWidth || textScale >= kLargeTextScale ? "Count notes"
                                                                    : "Count denominations";
}

void ShiftModeSelector::update(CashCountMode mode, bool enabled, double screenWidth,
                               double textScale) {
  mode_ = mode;
  enabled_ = enabled;
  syncing_ = true;
  notes_.set_active(mode == CashCountMode::notes);
  total_.set_active(mode == CashCountMode::total);
  syncing_ = false;
  const char* label = notesLabel(screenWidth, textScale);
  if (notes_.get_label() != label) notes_.set_label(label);
  notes_.set_sensitive(enabled);
  total_.set_sensitive(enabled);
}

void ShiftModeSelector::pressed(CashCountMode mode) {
  if (syncing_) return;
  // The toggle only reports the press: the checked button follows the screen's mode.
  syncing_ = true;
  // GTK has already flipped the pressed button, so pressing the checked one would leave neither
  // checked without this.
  notes_.set_active(mode_ == CashCountMode::notes);
  total_.set_active(mode_ == CashCountMode::total);
  syncing_ = false;
  if (enabled_ && onChoose_) onChoose_(mode);
}

}  // namespace morvane

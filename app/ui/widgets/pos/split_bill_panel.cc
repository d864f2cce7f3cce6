/*
 * Lets the operator split a bill by a number of equal shares or by putting each line on a seat.
 * The buttons and the mode choice change mode_ or splits_ and call refresh, which brings the
 * widgets in line with them. The seat pickers write itemSeats_, which runs parallel to items_, and
 * rebuild the by-item view alone. Submitting closes the sheet and then hands mode and count to the
 * owner; splitPaymentLocation turns such a result into a payment location.
 */
#include "app/ui/widgets/pos/split_bill_panel.h"

#include <fmt/format.h>

#include <algorithm>

#include "app/ui/widgets/common/container_children.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/sheet_shell.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/utils/formatters.h"

namespace morvane {

const char* splitModeName(SplitMode mode) { return mode == SplitMode::equal ? "equal" : "byItem"; }

// An equal split by 3 gives "/pos/payment?split_mode=equal&split_count=3".
std::string splitPaymentLocation(const SplitResult& result) {
  return fmt::format("/pos/payment?split_mode={}&split_count={}", splitModeName(result.mode),
                     result.splitCount);
}

// Every line starts on seat 1. itemSeats_ is sized from the member items_, which is declared
// earlier and already filled; the parameter has been moved from by then.
SplitBillPanel::SplitBillPanel(std::vector<CartItem> items, double grandTotal,
                               std::function<void(SplitResult)> onSplit)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 10),
      items_(std::move(items)),
      grandTotal_(grandTotal),
      onSplit_(std::move(onSplit)),
      itemSeats_(items_.size(), 1),
      modeChoice_({"split-mode-equal", "Equal Split", "view-dual-symbolic"},
                  {"split-mode-byItem", "By Item", "view-list-symbolic"},
                  [this](bool equal) {
                    mode_ = equal ? SplitMode::equal : SplitMode::byItem;
                    refresh();
                  }) {
  set_name("split-bill-panel");
  set_margin_start(16);
  set_margin_end(16);
  set_margin_bottom(16);
  pack_start(*sheetFigureRow("edit-cut-symbolic", "Split Bill", "split-total",
                           "Total: " + Formatters::currency(grandTotal_)),
             Gtk::PACK_SHRINK);
  pack_start(modeChoice_, Gtk::PACK_SHRINK);
  pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
  views_.add(buildEqualView(), "equal");
  views_.add(buildByItemView(), "byItem");
  pack_start(views_, Gtk::PACK_EXPAND_WIDGET);
  buildSubmit();
  show_all_children();
  // Comes after show_all_children because a Gtk::Stack switches only to a child that is visible.
  refresh();
}

Gtk::Widget& SplitBillPanel::buildEqualView() {
  equal_.pack_start(*Gtk::make_managed<Gtk::Label>("Number of splits"), Gtk::PACK_SHRINK);
  auto* stepper = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
  stepper->set_halign(Gtk::ALIGN_CENTER);
  nameWidget(dec_, "split-dec", "Fewer splits");
  dec_.set_image_from_icon_name("list-remove-symbolic", Gtk::ICON_SIZE_BUTTON);
  dec_.signal_clicked().connect([this] {
    splits_ = std::max(kMinSplits, splits_ - 1);
    refresh();
  });
  nameWidget(inc_, "split-inc", "More splits");
  inc_.set_image_from_icon_name("list-add-symbolic", Gtk::ICON_SIZE_BUTTON);
  inc_.signal_clicked().connect([this] {
    splits_ = std::min(kMaxSplits, splits_ + 1);
    refresh();
  });
  count_.set_name("split-count");
  count_.get_style_context()->add_class("title");
  stepper->pack_start(dec_, Gtk::PACK_SHRINK);
  stepper->pack_start(count_, Gtk::PACK_SHRINK);
  stepper->pack_start(inc_, Gtk::PACK_SHRINK);
  equal_.pack_start(*stepper, Gtk::PACK_SHRINK);
  each_.set_name("split-each");
  equal_.pack_start(each_, Gtk::PACK_SHRINK);
  return equal_;
}

// Builds just the scroller; buildByItem fills byItem_ whenever refresh runs in by-item mode.
Gtk::Widget& SplitBillPanel::buildByItemView() {
  auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll->set_propagate_natural_height(true);
  scroll->add(byItem_);
  return *scroll;
}

void SplitBillPanel::buildSubmit() {
  nameWidget(submit_, "split-submit", "Split");
  submit_.get_style_context()->add_class("filled");
  submit_.signal_clicked().connect([this] {
    // Copied to the stack first: closing can release the panel, and with it onSplit_ and this
    // handler.
    auto split = onSplit_;
    const SplitResult result{mode_, splits_};
    closeModal(*this, "split");
    split(result);
  });
  pack_start(submit_, Gtk::PACK_SHRINK);
}

// Lines of 10.00, 5.00 and 2.50 on seats 2, 1 and 2 give {2, 12.50} and {1, 5.00}. A seat without
// lines has no entry.
std::vector<std::pair<int, double>> SplitBillPanel::seatTotals() const {
  std::vector<std::pair<int, double>> totals;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    const int seat = itemSeats_[i];
    auto entry = std::find_if(totals.begin(), totals.end(),
                              [seat](const auto& total) { return total.first == seat; });
    // insert may move the elements, so `entry` is taken from its result.
    if (entry == totals.end()) entry = totals.insert(totals.end(), {seat, 0.0});
    entry->second += items_[i].lineTotal();
  }
  return totals;
}

void SplitBillPanel::buildByItem() {
  // A seat picker calls this from its own change signal, so the old rows must outlast the call.
  removeChildrenLater(byItem_);
  for (std::size_t i = 0; i < items_.size(); ++i) {
    const CartItem& item = items_[i];
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    auto* text = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    auto* name = Gtk::make_managed<Gtk::Label>(item.product().name);
    name->set_xalign(0);
    text->pack_start(*name, Gtk::PACK_SHRINK);
    auto* amount = Gtk::make_managed<Gtk::Label>(
        fmt::format("{}x  {}", item.quantity(), Formatters::currency(item.lineTotal())));
    amount->set_xalign(0);
    text->pack_start(*amount, Gtk::PACK_SHRINK);
    row->pack_start(*text, Gtk::PACK_EXPAND_WIDGET);
    auto* seat = Gtk::make_managed<Gtk::ComboBoxText>();
    nameWidget(*seat, fmt::format("split-seat-{}", i), "Seat of " + item.product().name);
    // A seat chosen before the count was lowered stays offered for its line.
    const int offered = std::max(splits_, itemSeats_[i]);
    // With 3 splits and a line still on seat 5, that line offers seats 1 to 5, while a line on
    // seat 2 offers 1 to 3.
    for (int s = 1; s <= offered; ++s) seat->append(fmt::format("Seat {}", s));
    // Row 0 is seat 1. Set before the signal is connected, or each rebuild would set off the next.
    seat->set_active(itemSeats_[i] - 1);
    seat->signal_changed().connect([this, seat, i] {
      // GTK reports -1 when no row is active, which would become seat 0.
      if (seat->get_active_row_number() < 0) return;
      itemSeats_[i] = seat->get_active_row_number() + 1;
      buildByItem();
    });
    row->pack_end(*seat, Gtk::PACK_SHRINK);
    byItem_.pack_start(*row, Gtk::PACK_SHRINK);
  }
  byItem_.pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
  auto* totals = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  totals->set_name("split-seat-totals");
  for (const auto& [seat, amount] : seatTotals()) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    row->pack_start(*Gtk::make_managed<Gtk::Label>(fmt::format("Seat {}", seat)), Gtk::PACK_SHRINK);
    auto* value = Gtk::make_managed<Gtk::Label>(Formatters::currency(amount));
    value->set_name(fmt::format("split-seat-total-{}", seat));
    row->pack_end(*value, Gtk::PACK_SHRINK);
    totals->pack_start(*row, Gtk::PACK_SHRINK);
  }
  byItem_.pack_start(*totals, Gtk::PACK_SHRINK);
  byItem_.show_all();
}

void SplitBillPanel::refresh() {
  const bool equal = mode_ == SplitMode::equal;
  modeChoice_.select(equal);
  count_.set_text(std::to_string(splits_));
  dec_.set_sensitive(splits_ > kMinSplits);
  inc_.set_sensitive(splits_ < kMaxSplits);
  // 100.00 shared by 3 is passed on unrounded, as 33.333 and so on; the share is for display and
  // is not part of the result. splits_ never drops below kMinSplits, so the division is defined.
  each_.set_text("Each pays: " + Formatters::currency(grandTotal_ / splits_));
  // A count changed in equal mode reaches the seat pickers here, on the switch to by-item.
  if (!equal) buildByItem();
  views_.set_visible_child(equal ? "equal" : "byItem");
  submit_.set_label(equal ? fmt::format("Split into {}", splits_) : "Split by Seats");
}

}  // namespace morvane

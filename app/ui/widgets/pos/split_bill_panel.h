// The sheet "Split Bill": the bill shared equally among 2 to 10 people, or the cart's lines put
// on seats with each seat's share. Its one output is the chosen mode and count, handed over
// once the sheet has closed.
//
// Names: "split-mode-equal", "split-mode-byItem", "split-dec", "split-inc", "split-count",
// "split-each", "split-seat-<line index>" (seat pickers), "split-seat-totals" (one row per seat
// in first-use order, each label named "split-seat-total-<seat>"), "split-submit".
#ifndef MORVANE_APP_UI_WIDGETS_POS_SPLIT_BILL_PANEL_H_
#define MORVANE_APP_UI_WIDGETS_POS_SPLIT_BILL_PANEL_H_

#include <gtkmm.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/models/cart_item.h"
#include "app/ui/widgets/pos/choice_pair.h"

namespace morvane {

enum class SplitMode { equal, byItem };

// "equal" or "byItem": the form that travels onward.
const char* splitModeName(SplitMode mode);

struct SplitResult {
  SplitMode mode = SplitMode::equal;
  int splitCount = 2;
};

// The payment location the split hands over to.
std::string splitPaymentLocation(const SplitResult& result);

class SplitBillPanel : public Gtk::Box {
 public:
  static constexpr int kMinSplits = 2;
  static constexpr int kMaxSplits = 10;

  SplitBillPanel(std::vector<CartItem> items, double grandTotal,
                 std::function<void(SplitResult)> onSplit);

  // Seats with their totals, in the order a seat is first used by a line.
  std::vector<std::pair<int, double>> seatTotals() const;

 private:
  Gtk::Widget& buildEqualView();
  Gtk::Widget& buildByItemView();
  void buildSubmit();
  void refresh();
  void buildByItem();

  std::vector<CartItem> items_;
  double grandTotal_;
  std::function<void(SplitResult)> onSplit_;
  SplitMode mode_ = SplitMode::equal;
  int splits_ = kMinSplits;
  std::vector<int> itemSeats_;  // by line position

  ChoicePair modeChoice_;
  Gtk::Stack views_;
  Gtk::Box equal_{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Button dec_;
  Gtk::Label count_;
  Gtk::Button inc_;
  Gtk::Label each_;
  Gtk::Box byItem_{Gtk::ORIENTATION_VERTICAL, 4};
  Gtk::Button submit_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_POS_SPLIT_BILL_PANEL_H_

// The table of the currency's notes: one row per note with its count and subtotal, the selected
// row highlighted and scrolled into view. Holds no count: the screen passes the counts in and
// hears of each tapped row.
#ifndef MORVANE_APP_UI_WIDGETS_SHIFTS_SHIFT_DENOMINATION_TABLE_H_
#define MORVANE_APP_UI_WIDGETS_SHIFTS_SHIFT_DENOMINATION_TABLE_H_

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/services/shifts/cash_count.h"

namespace morvane {

class ShiftDenominationTable : public Gtk::Box {
 public:
  struct Inputs {
    std::vector<int> denominations;
    DenominationCounts counts;
    std::optional<int> selected;
    std::string currency;
    bool enabled = true;
  };

  // Rows are named "denom-row-<denomination>".
  explicit ShiftDenominationTable(std::function<void(int)> onSelect);
  ~ShiftDenominationTable() override;

  void update(const Inputs& inputs);

  // What the accessibility layer reads for a row: "10,000 MMK, 3 notes, 30,000 MMK".
  static std::string rowDescription(int denomination, int count, const std::string& currency);
  // The subtotal column: the amount without its code, "—" for no notes.
  static std::string subtotalText(int denomination, int count, const std::string& currency);
  // The scroll offset that shows the whole of a row spanning [rowTop, rowBottom) in a view of
  // `page` at offset `value`, clamped to [0, upper - page]; `value` when it is fully shown.
  static double revealOffset(double value, double page, double upper, double rowTop,
                             double rowBottom);

  Gtk::ScrolledWindow& scroller() { return scroller_; }

 private:
  struct Row {
    int denomination = 0;
    Gtk::Button* button = nullptr;
    Gtk::Label* count = nullptr;
    Gtk::Label* subtotal = nullptr;
  };

  void rebuildRows();
  void revealSelected();

  std::function<void(int)> onSelect_;
  Inputs inputs_;
  std::optional<int> shownSelection_;
  std::vector<Row> rows_;
  Gtk::Grid heading_;
  Gtk::Label headNote_{"NOTE"};
  Gtk::Label headQty_{"QTY"};
  Gtk::Label headSubtotal_;
  Gtk::ScrolledWindow scroller_;
  Gtk::Box list_{Gtk::ORIENTATION_VERTICAL, 2};
  sigc::connection pendingReveal_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_SHIFTS_SHIFT_DENOMINATION_TABLE_H_

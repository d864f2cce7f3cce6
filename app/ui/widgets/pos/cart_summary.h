// The totals at the foot of the cart panel, from the cart's own arithmetic.
//
// Names: rows "summary-row-<n>" with labels "summary-label-<n>" and "summary-amount-<n>" in shown
// order; the total "summary-total".
#ifndef MORVANE_APP_UI_WIDGETS_POS_CART_SUMMARY_H_
#define MORVANE_APP_UI_WIDGETS_POS_CART_SUMMARY_H_

#include <gtkmm.h>

#include <string>
#include <vector>

#include "app/models/cart_state.h"
#include "app/providers/sales/stored_order.h"

namespace morvane {

struct SummaryRow {
  std::string label;
  double amount = 0;
  bool discount = false;  // amber, written as "-" and the absolute amount

  bool operator==(const SummaryRow&) const = default;
};

class CartSummary : public Gtk::Box {
 public:
  CartSummary();

  // The rows between subtotal and total, in order, as they apply to this cart.
  static std::vector<SummaryRow> rowsFor(const CartState& cart);
  // A percentage with no decimals when whole, else exactly one ("10", "12.5").
  static std::string trimPercent(double value);

  // What the cart's new lines add to its bound order `bound`: the new lines, then what they change
  // of the order's discounts and taxes, priced as the order is when they are stored with it.
  static std::vector<SummaryRow> addedRowsFor(const CartState& cart, const StoredOrder& bound);

  // `bound`: the stored order of a bound cart that shows only what is new; the rows then start
  // with the stored order's total, and the TOTAL is what the order comes to, as it will be stored.
  void show(const CartState& cart, const StoredOrder* bound = nullptr);

 private:
  struct Line {
    Gtk::Box* box;
    Gtk::Label* label;
    Gtk::Label* amount;
  };
  Line& addLine();

  Gtk::Box rows_{Gtk::ORIENTATION_VERTICAL, 2};
  std::vector<Line> lines_;  // the shown rows, in order; owned by rows_
  Gtk::Label total_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_POS_CART_SUMMARY_H_

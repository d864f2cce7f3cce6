/*
 * Fills the totals block of a cart: a changing list of label and amount rows above a fixed TOTAL
 * line. Each show() computes a fresh list of SummaryRow values, from the cart alone through
 * rowsFor() or, when a stored order is given, from that order plus addedRowsFor(). It then fits
 * the widgets to the list, dropping surplus lines and adding missing ones. lines_ holds bare
 * pointers to widgets that live in rows_, so the two must change together.
 */
#include "app/ui/widgets/pos/cart_summary.h"

#include <fmt/format.h>

#include <cmath>

#include "app/ui/widgets/common/changed_text.h"
#include "app/ui/widgets/common/style_class.h"
#include "app/utils/formatters.h"
#include "app/utils/text.h"

namespace morvane {

// 9.96 is not whole, so it takes the one-decimal form and reads "10.0", not "10".
std::string CartSummary::trimPercent(double value) {
  if (std::round(value) == value) return fmt::format("{:.0f}", value);
  return fmt::format("{:.1f}", value);
}

// Subtotal is listed even at zero, while the others need a positive amount. Discounts stay
// positive here; their flag makes show() write the minus sign.
std::vector<SummaryRow> CartSummary::rowsFor(const CartState& cart) {
  const BillTotals totals = cart.totals();
  std::vector<SummaryRow> rows{{"Subtotal", totals.subtotal, false}};
  if (totals.itemDiscountTotal > 0) rows.push_back({"Item discounts", totals.itemDiscountTotal, true});
  if (totals.cartDiscount > 0) {
    rows.push_back({cart.discountType == kPercentageDiscount
                        ? "Discount (" + trimPercent(cart.discountValue.value_or(0)) + "%)"
                        : std::string("Discount"),
                    totals.cartDiscount, true});
  }
  if (totals.membershipDiscount > 0) {
    rows.push_back({cart.membershipTierName ? "Member (" + *cart.membershipTierName + ")"
                                            : std::string("Member"),
                    totals.membershipDiscount, true});
  }
  if (totals.voucherDiscount > 0) {
    rows.push_back(
        {trimmedText("Voucher " + cart.voucherCode.value_or("")), totals.voucherDiscount, true});
  }
  if (totals.stampDiscount > 0) rows.push_back({"Reward", totals.stampDiscount, true});
  if (totals.govtTaxTotal > 0) rows.push_back({"Govt Tax", totals.govtTaxTotal, false});
  if (totals.serviceTaxTotal > 0) rows.push_back({"Service Tax", totals.serviceTaxTotal, false});
  // Stands in when the tax isn't split. With a taxTotal of 5, made of govt 3 and service 2, the
  // rows above already show it and a Tax row would repeat it.
  if (totals.taxTotal > 0 && totals.govtTaxTotal <= 0 && totals.serviceTaxTotal <= 0) {
    rows.push_back({"Tax", totals.taxTotal, false});
  }
  return rows;
}

CartSummary::CartSummary() : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 6) {
  set_name("cart-summary");
  pack_start(rows_, Gtk::PACK_SHRINK);
  auto* totalRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  auto* caption = Gtk::make_managed<Gtk::Label>("TOTAL");
  caption->get_style_context()->add_class("title");
  totalRow->pack_start(*caption, Gtk::PACK_SHRINK);
  total_.set_name("summary-total");
  total_.get_style_context()->add_class("summary-total");
  totalRow->pack_end(total_, Gtk::PACK_SHRINK);
  pack_start(*totalRow, Gtk::PACK_SHRINK);
  show_all();
}

// The index is read before the push, so the first line is number 0. Names stay gapless because
// show() removes lines from the end only. The returned reference may dangle after the next
// addLine().
CartSummary::Line& CartSummary::addLine() {
  const std::size_t n = lines_.size();
  Line line{Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL),
            Gtk::make_managed<Gtk::Label>(), Gtk::make_managed<Gtk::Label>()};
  line.box->set_name(fmt::format("summary-row-{}", n));
  line.label->set_name(fmt::format("summary-label-{}", n));
  line.amount->set_name(fmt::format("summary-amount-{}", n));
  line.box->pack_start(*line.label, Gtk::PACK_SHRINK);
  line.box->pack_end(*line.amount, Gtk::PACK_SHRINK);
  rows_.pack_start(*line.box, Gtk::PACK_SHRINK);
  // The constructor's show_all() ran before this box existed, so the box has to be shown here.
  line.box->show_all();
  lines_.push_back(line);
  return lines_.back();
}

// Prices the order twice, without and with the cart's lines, and takes the difference field by
// field: if cartDiscount goes from 2.00 to 3.00, the Discount row carries 1.00. Labels come from
// the order, not the cart.
std::vector<SummaryRow> CartSummary::addedRowsFor(const CartState& cart, const StoredOrder& bound) {
  const BillTotals before = boundOrderTotals(bound, {}, cart.taxConfig);
  const BillTotals after = boundOrderTotals(bound, cart.items, cart.taxConfig);
  std::vector<SummaryRow> rows{{"New items", after.subtotal - before.subtotal, false}};
  auto add = [&rows](std::string label, double amount, bool discount) {
    // Drops changes under half a hundredth, which subtracting two doubles can leave behind: 0.004
    // gives no row. "New items" skips this test and is listed even at zero.
    if (std::abs(amount) >= 0.005) rows.push_back({std::move(label), amount, discount});
  };
  const std::optional<Transaction>& order = bound.order;
  const bool percentage = order && order->discountType == kPercentageDiscount;
  add(percentage ? "Discount (" + trimPercent(order->discountValue.value_or(0)) + "%)"
                 : std::string("Discount"),
      after.cartDiscount - before.cartDiscount, true);
  add(order && order->membershipTierName ? "Member (" + *order->membershipTierName + ")"
                                         : std::string("Member"),
      after.membershipDiscount - before.membershipDiscount, true);
  add("Voucher", after.voucherDiscount - before.voucherDiscount, true);
  add("Reward", after.stampDiscount - before.stampDiscount, true);
  const double govt = after.govtTaxTotal - before.govtTaxTotal;
  const double service = after.serviceTaxTotal - before.serviceTaxTotal;
  add("Govt Tax", govt, false);
  add("Service Tax", service, false);
  if (std::abs(govt) < 0.005 && std::abs(service) < 0.005) {
    add("Tax", after.taxTotal - before.taxTotal, false);
  }
  return rows;
}

void CartSummary::show(const CartState& cart, const StoredOrder* bound) {
  // Called on every cart change: the rows that stay are written over, not built again.
  std::vector<SummaryRow> rows;
  double total = 0;
  if (bound && bound->order) {
    // What was stored first, then what the cart adds to it, if anything, priced as the order is:
    // its bill discount and member's tier take their share of the new lines too.
    rows.push_back({"Stored order", bound->order->grandTotal, false});
    total = bound->order->grandTotal;
    if (!cart.items.empty()) {
      std::vector<SummaryRow> added = addedRowsFor(cart, *bound);
      rows.insert(rows.end(), added.begin(), added.end());
      total = boundOrderTotals(*bound, cart.items, cart.taxConfig).grandTotal;
    }
  } else {
    rows = rowsFor(cart);
    total = cart.totals().grandTotal;
  }
  while (lines_.size() > rows.size()) {
    // Must come before pop_back(), which discards the pointer needed here. The labels go with
    // their box, as all three are managed.
    rows_.remove(*lines_.back().box);
    lines_.pop_back();
  }
  for (std::size_t n = 0; n < rows.size(); ++n) {
    const SummaryRow& row = rows[n];
    const Line& line = n < lines_.size() ? lines_[n] : addLine();
    setChangedText(*line.label, row.label);
    setChangedText(*line.amount, row.discount ? "-" + Formatters::currency(std::abs(row.amount))
                                              : Formatters::currency(row.amount));
    // Both classes are set either way, because a reused line may have held a discount before and a
    // tax now.
    for (Gtk::Label* l : {line.label, line.amount}) {
      setStyleClass(*l, "warning-text", row.discount);
      setStyleClass(*l, "dim-label", !row.discount);
    }
  }
  setChangedText(total_, Formatters::currency(total));
}

}  // namespace morvane

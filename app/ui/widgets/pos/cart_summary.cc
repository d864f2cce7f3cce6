#include "app/ui/widgets/pos/cart_summary.h"

#include <fmt/format.h>

#include <cmath>

#include "app/ui/widgets/common/changed_text.h"
#include "app/ui/widgets/common/style_class.h"
#include "app/utils/formatters.h"
#include "app/utils/text.h"

namespace morvane {

std::string CartSummary::trimPercent(double value) {
  if (std::round(value) == value) return fmt::format("{:.0f}", value);
  return fmt::format("{:.1f}", value);
}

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
  line.box->show_all();
  lines_.push_back(line);
  return lines_.back();
}

void CartSummary::show(const CartState& cart, double stored) {
  // Called on every cart change: the rows that stay are written over, not built again.
  std::vector<SummaryRow> rows;
  if (stored > 0) {
    // What was stored first, then what the cart adds to it, if anything.
    rows.push_back({"Stored order", stored, false});
    if (!cart.items.empty()) {
      std::vector<SummaryRow> added = rowsFor(cart);
      added.front().label = "New items";
      rows.insert(rows.end(), added.begin(), added.end());
    }
  } else {
    rows = rowsFor(cart);
  }
  while (lines_.size() > rows.size()) {
    rows_.remove(*lines_.back().box);
    lines_.pop_back();
  }
  for (std::size_t n = 0; n < rows.size(); ++n) {
    const SummaryRow& row = rows[n];
    const Line& line = n < lines_.size() ? lines_[n] : addLine();
    setChangedText(*line.label, row.label);
    setChangedText(*line.amount, row.discount ? "-" + Formatters::currency(std::abs(row.amount))
                                              : Formatters::currency(row.amount));
    for (Gtk::Label* l : {line.label, line.amount}) {
      setStyleClass(*l, "warning-text", row.discount);
      setStyleClass(*l, "dim-label", !row.discount);
    }
  }
  setChangedText(total_, Formatters::currency(stored + cart.totals().grandTotal));
}

}  // namespace morvane

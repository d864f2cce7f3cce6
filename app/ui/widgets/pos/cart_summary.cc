#include "app/ui/widgets/pos/cart_summary.h"

#include <fmt/format.h>

#include <cmath>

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
  total_.get_style_context()->add_class("cash-amount");
  totalRow->pack_end(total_, Gtk::PACK_SHRINK);
  pack_start(*totalRow, Gtk::PACK_SHRINK);
}

void CartSummary::show(const CartState& cart) {
  for (Gtk::Widget* child : rows_.get_children()) rows_.remove(*child);
  int n = 0;
  for (const SummaryRow& row : rowsFor(cart)) {
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
    line->set_name(fmt::format("summary-row-{}", n));
    auto* label = Gtk::make_managed<Gtk::Label>(row.label);
    label->set_name(fmt::format("summary-label-{}", n));
    auto* amount = Gtk::make_managed<Gtk::Label>(
        row.discount ? "-" + Formatters::currency(std::abs(row.amount))
                     : Formatters::currency(row.amount));
    amount->set_name(fmt::format("summary-amount-{}", n));
    for (Gtk::Label* l : {label, amount}) {
      l->get_style_context()->add_class(row.discount ? "warning-text" : "dim-label");
    }
    line->pack_start(*label, Gtk::PACK_SHRINK);
    line->pack_end(*amount, Gtk::PACK_SHRINK);
    rows_.pack_start(*line, Gtk::PACK_SHRINK);
    ++n;
  }
  total_.set_text(Formatters::currency(cart.totals().grandTotal));
  show_all();
}

}  // namespace morvane

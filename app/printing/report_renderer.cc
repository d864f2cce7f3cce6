/*
 * Turns a shift report into printer bytes by running one EscPosBuilder from top to bottom: title,
 * shift details, sales, payments, cash, discounts, voids and refunds, then the counted drawer. The
 * figures are printed as the report holds them; nothing is summed or checked here. Bold and
 * alignment stay in force until they are changed, so the helpers switch bold off again after their
 * own line. X and Z reports share this path and differ only in title and closing note.
 */
#include "app/printing/report_renderer.h"

#include <fmt/format.h>

#include "app/models/payment_state.h"
#include "app/printing/esc_pos_builder.h"
#include "app/utils/formatters.h"
#include "app/utils/text.h"

namespace morvane {

namespace {

// "type reason" or "number reason" without the blank when the reason is absent.
std::string labelled(const std::string& head, const std::optional<std::string>& reason) {
  // The join puts a blank after the head and trimming removes it when nothing follows: "pay_in"
  // without a reason stays "pay_in", with "change" it becomes "pay_in change".
  return trimmedText(head + " " + reason.value_or(""));
}

void heading(EscPosBuilder& b, const char* title) { b.bold(true).textln(title).bold(false); }

void boldRow(EscPosBuilder& b, const std::string& label, const std::string& value) {
  b.bold(true).columns({label, value}).bold(false);
}

void rowAbove0(EscPosBuilder& b, const char* label, double amount) {
  // Zero and negative amounts print no row.
  if (amount > 0) b.columns({label, Formatters::currency(amount)});
}

void transactionRows(EscPosBuilder& b, const char* title, const ReportTxnGroup& group) {
  // The count and total come from the group itself, not from its list, and the row prints even for
  // an empty group, as "VOIDS (0)".
  boldRow(b, fmt::format("{} ({})", title, group.count), Formatters::currency(group.total));
  for (const auto& txn : group.transactions) {
    b.columns({labelled(txn.txnNumber, txn.reason), Formatters::currency(txn.total)});
  }
}

}  // namespace

std::string ReportRenderer::signedAmount(std::optional<double> amount) {
  // An absent amount prints unsigned, which keeps it apart from a real zero, printed with "+".
  if (!amount) return Formatters::currency(0);
  return *amount >= 0 ? "+" + Formatters::currency(*amount) : Formatters::currency(*amount);
}

std::string ReportRenderer::utcStamp(const DateTime& moment) {
  // Converting before splitting into fields makes the stamp independent of the zone the moment
  // carries; the padding below turns month 3 into "03".
  const DateTime::Fields f = moment.toUtc().fields();
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}", f.year, f.month, f.day, f.hour, f.minute);
}

PrintBytes ReportRenderer::render(const ShiftReport& report) {
  const bool z = report.isZ();
  EscPosBuilder b;
  b.init().alignCenter().fontSize(FontSize::doubleSize).bold(true).textln("Morvane");
  b.fontSize(FontSize::normal);
  // Bold is still on from the title line, so the location prints bold too.
  if (report.shift.locationName) b.textln(*report.shift.locationName);
  b.bold(true).textln(z ? "Z-REPORT (CLOSEOUT SNAPSHOT)" : "X-REPORT (LIVE)").bold(false);
  if (report.generatedAt) b.textln("Generated " + utcStamp(*report.generatedAt));
  b.textln("").alignLeft();

  const ShiftReportShift& shift = report.shift;
  b.columns({"Shift", shift.id});
  if (shift.deviceName) b.columns({"Device", *shift.deviceName});
  if (shift.cashier) b.columns({"Cashier", *shift.cashier});
  if (shift.openedAt) b.columns({"Opened", utcStamp(*shift.openedAt) + "Z"});
  if (shift.closedAt) b.columns({"Closed", utcStamp(*shift.closedAt) + "Z"});
  b.columns({"OPENING FLOAT", Formatters::currency(report.openingFloat)});

  b.lineSeparator("=");
  heading(b, "SALES");
  const ReportSales& sales = report.sales;
  b.columns({"Subtotal", Formatters::currency(sales.subtotal)});
  rowAbove0(b, "Tax", sales.taxTotal);
  rowAbove0(b, "Service charge", sales.serviceCharge);
  rowAbove0(b, "Tips", sales.tipTotal);
  boldRow(b, fmt::format("TOTAL ({})", sales.transactionCount), Formatters::currency(sales.total));

  b.lineSeparator("-");
  heading(b, "PAYMENT BREAKDOWN");
  for (const auto& [method, amount] : report.paymentBreakdown) {
    b.columns({asciiUpper(paymentMethodName(method)), Formatters::currency(amount)});
  }
  rowAbove0(b, "Paid on another terminal", sales.paidOnOtherTerminals);

  b.lineSeparator("-");
  heading(b, "CASH");
  const ReportCash& cash = report.cash;
  b.columns({"Cash sales", Formatters::currency(cash.cashSales)});
  rowAbove0(b, "Cash in", cash.cashInTotal);
  rowAbove0(b, "Cash out", cash.cashOutTotal);
  boldRow(b, "Expected in drawer", Formatters::currency(cash.expectedCash));
  for (const auto& movement : cash.movements) {
    // Movements print their amount without an added sign; the type in the label tells them apart.
    b.columns({labelled(movement.type, movement.reason), Formatters::currency(movement.amount)});
  }

  b.lineSeparator("-");
  heading(b, "DISCOUNTS");
  const ReportDiscounts& discounts = report.discounts;
  rowAbove0(b, "Item", discounts.itemDiscounts);
  rowAbove0(b, "Cart", discounts.cartDiscounts);
  rowAbove0(b, "Membership", discounts.membershipDiscounts);
  rowAbove0(b, "Voucher", discounts.voucherDiscounts);
  rowAbove0(b, "Stamp", discounts.stampDiscounts);
  boldRow(b, "TOTAL", Formatters::currency(discounts.total));

  b.lineSeparator("-");
  transactionRows(b, "VOIDS", report.voids);
  transactionRows(b, "REFUNDS", report.refunds);

  if (report.counted) {
    b.lineSeparator("-");
    heading(b, "COUNTED");
    // A missing closing balance prints as zero, the same as a counted zero.
    b.columns(
        {"Closing balance", Formatters::currency(report.counted->closingBalance.value_or(0))});
    boldRow(b, "Variance", signedAmount(report.counted->variance));
  }

  b.textln("").alignCenter();
  b.textln(z ? "End-of-shift closeout — reprint from snapshot"
             : "Mid-shift snapshot — does not close the shift");
  b.textln("Powered by Morvane");
  // Feeding first moves the last printed line past the cutter.
  b.feed().cut();
  return b.build();
}

}  // namespace morvane

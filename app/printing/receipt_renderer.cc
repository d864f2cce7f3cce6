/*
 * Lays out one sale as ESC/POS bytes in a single pass from top to bottom: heading, sale numbers,
 * items, totals, payments, closing lines. All of it goes through one EscPosBuilder whose
 * alignment, size and weight stay in force until changed, so each section sets back what it
 * altered before the next begins. Amounts are taken from the stored sale and not added up again
 * here; optional rows appear only when their value is present or above zero.
 */
#include "app/printing/receipt_renderer.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "app/database/daos/transaction_dao.h"
#include "app/models/payment_state.h"
#include "app/models/receipt_discounts.h"
#include "app/printing/esc_pos_builder.h"
#include "app/services/transfer/qr_transfer_service.h"
#include "app/utils/bounded_json.h"
#include "app/utils/formatters.h"
#include "app/utils/text.h"

namespace morvane {

namespace {

// A line whose total is not its quantity times its unit price (a line discount, say) shows the
// unit price under it.
bool showsUnitPrice(const TransactionItem& item) {
  // Three at 4.00 with a line total of 10.80 come to 3.60 each, 0.40 off, so the unit price is
  // shown. Three at 3.33 with a total of 10.00 differ by about 0.003, which passes as rounding.
  // The division is in floating point, so quantity 0 with total 0 gives NaN, the comparison is
  // false and no price line appears.
  const double perUnit = item.lineTotal / static_cast<double>(item.quantity);
  return std::fabs(item.unitPrice - perUnit) > 0.005;
}

bool present(const std::optional<std::string>& text) { return text && !text->empty(); }

}  // namespace

// Reads the names out of the item's JSON list and skips whatever does not fit, so bad modifier
// data costs only those lines and not the receipt. [{"name":"Oat
// milk"},{"name":7},{"name":null},5] gives "Oat milk" and "7".
std::vector<std::string> ReceiptRenderer::modifierNames(const TransactionItem& item) {
  std::vector<std::string> names;
  const auto decoded = parseBoundedJson(item.modifiers);
  if (decoded.is_discarded() || !decoded.is_array()) return names;
  for (const auto& element : decoded) {
    if (!element.is_object()) continue;
    const auto name = element.find("name");
    if (name == element.end() || name->is_null()) continue;
    // A name that is not text is printed as its JSON form; get<std::string>() would throw on it.
    names.push_back(name->is_string() ? name->get<std::string>() : name->dump());
  }
  return names;
}

PrintBytes ReceiptRenderer::render(const std::string& businessName,
                                   const std::vector<TransactionItem>& items,
                                   const std::vector<TransactionPayment>& payments,
                                   const Transaction& transaction) {
  EscPosBuilder b;
  b.init();
  b.alignCenter().fontSize(FontSize::doubleSize).bold(true).textln(businessName);
  b.fontSize(FontSize::normal).bold(false);
  // A sale without a completion time is dated by its creation.
  const DateTime when = transaction.completedAt.value_or(transaction.createdAt);
  b.textln(Formatters::dateTime(when.toTm()));
  // A reprint of a voided sale must never pass for a paid receipt.
  if (transaction.status == "voided") b.bold(true).textln("VOIDED").bold(false);
  // The heading was centred; the column rows and item lines below start from the left.
  b.textln("").alignLeft();

  if (transaction.serverTxnNumber) b.columns({"Receipt #", *transaction.serverTxnNumber});
  // A received order's 0 is no number in this terminal's chain.
  if (transaction.prevHash == kImportedOrderPrevHash) {
    b.columns({"Seq #", "Received order"});
  } else {
    b.columns({"Seq #", std::to_string(transaction.seqNo)});
  }
  if (transaction.tabName) b.columns({"Tab", *transaction.tabName});
  b.lineSeparator("=");
  b.bold(true).columns({"Item", "Qty", "Amount"}).bold(false);
  b.lineSeparator("-");

  for (const auto& item : items) {
    // The amount is the stored line total, so a line discount is already in it; the indented lines
    // that follow explain the row.
    b.columns({item.productName, "x" + std::to_string(item.quantity),
               Formatters::currency(item.lineTotal)});
    if (showsUnitPrice(item)) b.textln("   @ " + Formatters::currency(item.unitPrice) + " each");
    for (const auto& name : modifierNames(item)) b.textln("   + " + name);
    if (present(item.notes)) b.textln("   * " + *item.notes);
  }
  b.lineSeparator("-");

  b.columns({"Subtotal", Formatters::currency(transaction.subtotal)});
  if (transaction.govtTaxTotal > 0)
    b.columns({"Govt Tax", Formatters::currency(transaction.govtTaxTotal)});
  if (transaction.serviceTaxTotal > 0) {
    b.columns({"Service Tax", Formatters::currency(transaction.serviceTaxTotal)});
  }
  // The sale's discounts arrive split by kind, and each kind gets its own row with the minus sign
  // added here, so the amounts themselves are positive.
  const ReceiptDiscounts discounts = ReceiptDiscounts::ofSale(transaction, items);
  if (discounts.membership > 0) {
    // Without a tier name the row keeps a general label, which avoids printing empty brackets. The
    // voucher row does the same with its code.
    const std::string label = present(transaction.membershipTierName)
                                  ? "Member (" + *transaction.membershipTierName + ")"
                                  : std::string("Member discount");
    b.columns({label, "-" + Formatters::currency(discounts.membership)});
  }
  if (discounts.voucher > 0) {
    const std::string label = present(transaction.voucherCode)
                                  ? "Discount (voucher " + *transaction.voucherCode + ")"
                                  : std::string("Discount");
    b.columns({label, "-" + Formatters::currency(discounts.voucher)});
  }
  if (discounts.reward > 0) b.columns({"Reward", "-" + Formatters::currency(discounts.reward)});
  // Whether the order discount gets a row is decided by ReceiptDiscounts, unlike the plain
  // above-zero tests for the other kinds.
  if (discounts.showsOrder()) b.columns({"Discount", "-" + Formatters::currency(discounts.order)});
  b.lineSeparator("=");

  b.bold(true).fontSize(FontSize::doubleHeight);
  b.columns({"TOTAL", Formatters::currency(transaction.grandTotal)});
  // Size and weight go back to normal here, or the payment rows would print in the style of the
  // total.
  b.fontSize(FontSize::normal).bold(false);
  b.lineSeparator("-");

  for (const auto& payment : payments) {
    // Handed back from the drawer when the sale came to less than was paid for it: said as such,
    // as the receipt screen says it.
    if (payment.paymentMethod == "cash" && payment.amount == 0 && payment.changeAmount > 0) {
      b.columns({"Give back", Formatters::currency(payment.changeAmount)});
      // Skips the ordinary rows: a cash entry of amount 0 with 2.50 change prints only "Give
      // back", with no zero cash row and no second row for the same 2.50.
      continue;
    }
    // The label depends on the method and also on whether the gateway status marks the payment as
    // taken on another terminal.
    b.columns({receiptPaymentLabel(payment.paymentMethod,
                                   payment.gatewayStatus == kTakenOnOtherTerminal),
               Formatters::currency(payment.amount)});
    // Change belongs to its own payment, so in a split payment it stands directly under the row it
    // came from.
    if (payment.changeAmount > 0) b.columns({"Change", Formatters::currency(payment.changeAmount)});
  }
  b.textln("").alignCenter().textln("Thank you!").textln("Powered by Morvane");
  // A number code set B cannot carry is left out by the builder; the receipt still prints.
  if (transaction.serverTxnNumber) b.barcode(*transaction.serverTxnNumber);
  // The paper is fed before the cut so that the last printed lines are clear of the blade.
  b.feed().cut();
  return b.build();
}

}  // namespace morvane

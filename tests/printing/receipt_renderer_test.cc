/*
 * Checks the printed receipt by rendering it to printer bytes and decoding those back into
 * readable tokens, one for each command or line of text. Most tests start from the same plain
 * sale, change a few fields and look for the rows that should appear or stay away. One test
 * compares a complete receipt token by token, and a parameterised one looks only at what is
 * printed under a single item. The last test checks the discount split on its own, without
 * rendering.
 */
#include "app/printing/receipt_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/models/receipt_discounts.h"
#include "tests/support/esc_pos_decoder.h"

namespace morvane {
namespace {

using testing::decodeEscPos;
using testing::anyStartsWith;
using testing::hasToken;
using testing::printedLines;
using testing::row;
using Tokens = std::vector<std::string>;

// The line total is passed in rather than computed, so a test can let it differ from quantity
// times unit price, which decides whether the unit price is printed. The modifiers are JSON text,
// by default an empty list.
TransactionItem item(std::string name, std::int64_t quantity, double unitPrice, double lineTotal,
                     std::string modifiers = "[]", std::optional<std::string> notes = {},
                     double discount = 0) {
  TransactionItem row;
  row.productName = std::move(name);
  row.quantity = quantity;
  row.unitPrice = unitPrice;
  row.lineTotal = lineTotal;
  row.modifiers = std::move(modifiers);
  row.notes = std::move(notes);
  row.discount = discount;
  return row;
}

TransactionPayment payment(std::string method, double amount, double change = 0) {
  TransactionPayment row;
  row.paymentMethod = std::move(method);
  row.amount = amount;
  row.changeAmount = change;
  return row;
}

// A completed sale without server number, tab, taxes or discounts. Creation at 9:00 and completion
// at 14:05 differ so that the printed date shows which of the two was used.
Transaction sale() {
  Transaction txn;
  txn.status = "completed";
  txn.createdAt = DateTime::local(2024, 5, 1, 9, 0);
  txn.completedAt = DateTime::local(2024, 5, 1, 14, 5);
  txn.seqNo = 17;
  txn.subtotal = 3000;
  txn.grandTotal = 3000;
  return txn;
}

// The bill of two lines with line, bill, membership and voucher discounts and both taxes: the
// printed rows must add up to the printed total.
TEST(ReceiptRendererTest, FullReceiptRowsAddUpToTheTotal) {
  Transaction txn = sale();
  txn.serverTxnNumber = "R-0042";
  txn.tabName = "Window";
  // The sum of the line totals, 3600 + 2200, from which the line discounts of 400 and 300 are
  // already gone.
  txn.subtotal = 5800;
  txn.govtTaxTotal = 325;
  txn.serviceTaxTotal = 650;
  // Holds every discount at once: 700 on the lines, 290 for membership, 1000 for the voucher and
  // 580 on the order.
  txn.discountTotal = 2570;
  txn.membershipDiscount = 290;
  txn.membershipTierName = "Gold";
  txn.voucherDiscount = 1000;
  txn.voucherCode = "SPRING";
  txn.grandTotal = 4905;
  const std::vector<TransactionItem> items{
      item("Latte", 2, 2000, 3600, R"([{"name":"Oat milk","price_adjustment":500}])",
           "extra hot", 400),
      item("Cake", 1, 2500, 2200, "[]", std::nullopt, 300)};
  const std::vector<TransactionPayment> payments{payment("cash", 5000, 95)};

  // Rows are 48 columns wide. In the three-column rows the spare blanks are split between the two
  // gaps, the odd one going to the right: "Cake", "x1" and "2,200 K" take 13 columns, and the
  // remaining 35 become 17 and 18. The "{B" in front of the barcode data selects Code 128's code
  // set B and is not part of the number.
  const Tokens expected{
      "[INIT]",
      "[ALIGN CENTER]", "[SIZE DOUBLE]", "[BOLD ON]", "Harbour Cafe", "[SIZE NORMAL]",
      "[BOLD OFF]", "01 May 2024 14:05", "", "[ALIGN LEFT]",
      row("Receipt #", "R-0042"),
      row("Seq #", "17"),
      row("Tab", "Window"),
      std::string(48, '='),
      "[BOLD ON]", "Item" + std::string(17, ' ') + "Qty" + std::string(18, ' ') + "Amount",
      "[BOLD OFF]",
      std::string(48, '-'),
      "Latte" + std::string(17, ' ') + "x2" + std::string(17, ' ') + "3,600 K",
      "   @ 2,000 K each",
      "   + Oat milk",
      "   * extra hot",
      "Cake" + std::string(17, ' ') + "x1" + std::string(18, ' ') + "2,200 K",
      "   @ 2,500 K each",
      std::string(48, '-'),
      row("Subtotal", "5,800 K"),
      row("Govt Tax", "325 K"),
      row("Service Tax", "650 K"),
      row("Member (Gold)", "-290 K"),
      row("Discount (voucher SPRING)", "-1,000 K"),
      // 2570 - 290 - 1000 less the 700 of line discounts already out of the subtotal.
      row("Discount", "-580 K"),
      std::string(48, '='),
      "[BOLD ON]", "[SIZE DOUBLE HEIGHT]", row("TOTAL", "4,905 K"), "[SIZE NORMAL]", "[BOLD OFF]",
      std::string(48, '-'),
      row("CASH", "5,000 K"),
      row("Change", "95 K"),
      "", "[ALIGN CENTER]", "Thank you!", "Powered by Morvane",
      "[BARCODE HEIGHT 80]", "[BARCODE WIDTH 2]", "[BARCODE {BR-0042]",
      "[FEED 3]", "[FEED 3]", "[CUT PARTIAL]"};
  EXPECT_EQ(decodeEscPos(ReceiptRenderer::render("Harbour Cafe", items, payments, txn)), expected);
  // The rows as printed: 5800 + 325 + 650 is 6775, less 1870 of discounts gives 4905, and 5000 in
  // cash leaves the 95 of change.
  EXPECT_DOUBLE_EQ(5800 + 325 + 650 - 290 - 1000 - 580, 4905);
}

TEST(ReceiptRendererTest, WithoutServerNumberNoReceiptRowNorBarcodeButAlwaysTheSequence) {
  Transaction txn = sale();
  txn.completedAt.reset();  // the creation time stands in
  const Tokens tokens = decodeEscPos(ReceiptRenderer::render("", {}, {}, txn));
  EXPECT_TRUE(hasToken(tokens, row("Seq #", "17")));
  EXPECT_TRUE(hasToken(tokens, "01 May 2024 09:00"));
  // Compared by prefix, so a row with any value at all, even an empty one, would be caught.
  EXPECT_FALSE(std::any_of(tokens.begin(), tokens.end(), [](const std::string& t) {
    return t.rfind("Receipt #", 0) == 0 || t.rfind("[BARCODE", 0) == 0 || t.rfind("Tab", 0) == 0;
  }));
  EXPECT_FALSE(hasToken(tokens, "VOIDED"));
}

// A received order stores 0 for a sequence it does not have in this terminal's chain.
TEST(ReceiptRendererTest, AReceivedOrderPrintsWhereItCameFromInsteadOfSequenceZero) {
  Transaction txn = sale();
  txn.seqNo = 0;
  txn.prevHash = "qr-transfer";
  const Tokens tokens = decodeEscPos(ReceiptRenderer::render("", {}, {}, txn));
  EXPECT_TRUE(hasToken(tokens, row("Seq #", "Received order")));
  EXPECT_FALSE(hasToken(tokens, row("Seq #", "0")));
}

TEST(ReceiptRendererTest, AServerNumberTheBarcodeCannotCarryStillPrintsTheReceipt) {
  Transaction txn = sale();
  // "Ñ" lies outside the ASCII range that the barcode's code set B can carry. The text row still
  // shows the number, only the barcode is left out, and the receipt runs on to its cut.
  txn.serverTxnNumber = "Ñ-42";
  const Tokens tokens = decodeEscPos(ReceiptRenderer::render("Cafe", {}, {}, txn));
  EXPECT_TRUE(hasToken(tokens, row("Receipt #", "Ñ-42")));
  EXPECT_FALSE(hasToken(tokens, "[BARCODE HEIGHT 80]"));
  EXPECT_EQ(tokens.back(), "[CUT PARTIAL]");
}

TEST(ReceiptRendererTest, AVoidedSaleSaysSoUnderTheDate) {
  Transaction txn = sale();
  txn.status = "voided";
  const Tokens tokens = decodeEscPos(ReceiptRenderer::render("Cafe", {}, {}, txn));
  // Tokens 0 to 5 are the setup commands and the business name. The slice starts at the command
  // that ends the name's bold type and runs to the blank line closing the header, so VOIDED has to
  // stand directly below the date.
  const Tokens head(tokens.begin() + 6, tokens.begin() + 12);
  EXPECT_EQ(head, (Tokens{"[BOLD OFF]", "01 May 2024 14:05", "[BOLD ON]", "VOIDED", "[BOLD OFF]",
                          ""}));
}

struct LineCase {
  const char* label;
  TransactionItem item;
  Tokens under;  // the lines printed under the item's row
};

class ReceiptLineTest : public ::testing::TestWithParam<LineCase> {};

// Takes what lies between the item's row and the next dashed line. The search for that line starts
// at the item's row, because the column headings have a dashed line of their own further up.
TEST_P(ReceiptLineTest, PrintsWhatBelongsUnderTheLine) {
  const auto& c = GetParam();
  const Tokens lines = printedLines(ReceiptRenderer::render("", {c.item}, {}, sale()));
  const auto row = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
    return l.rfind(c.item.productName, 0) == 0;
  });
  // Has to stop the test here, because row + 1 is not valid when the item was not found.
  ASSERT_NE(row, lines.end());
  const auto separator = std::find(row, lines.end(), std::string(48, '-'));
  EXPECT_EQ(Tokens(row + 1, separator), c.under);
}

// The unit price appears only if quantity times price differs from the line total: 2 × 1500
// against 4000 prints it, while 3 × 333.33 = 999.99 against 999.995 is close enough to leave it
// out. Modifiers that are not a JSON list print nothing and do not stop the receipt. Within a
// list, entries without a usable name are skipped, but the number 5 prints as "5". Control
// characters become question marks because ESC @ and GS V would otherwise reach the printer as
// commands, a reset and a paper cut.
INSTANTIATE_TEST_SUITE_P(
    Lines, ReceiptLineTest,
    ::testing::Values(
        LineCase{"unitPriceWhenTotalsDiffer", item("Tea", 2, 1500, 4000), {"   @ 1,500 K each"}},
        LineCase{"noUnitPriceWhenEqual", item("Tea", 2, 1500, 3000), {}},
        LineCase{"withinHalfACent", item("Tea", 3, 333.33, 999.995), {}},
        LineCase{"emptyModifierList", item("Tea", 1, 10, 10, "[]"), {}},
        LineCase{"invalidJson", item("Tea", 1, 10, 10, "[{oops"), {}},
        LineCase{"jsonObject", item("Tea", 1, 10, 10, R"({"name":"Big"})"), {}},
        LineCase{"namesInOrderOthersSkipped",
                 item("Tea", 1, 10, 10,
                      R"([{"name":"Big"},{"id":"m2"},"Sugar",{"name":null},{"name":5}])"),
                 {"   + Big", "   + 5"}},
        LineCase{"emptyNotesPrintNothing", item("Tea", 1, 10, 10, "[]", ""), {}},
        LineCase{"controlCharactersPrintAsQuestionMarks",
                 item("Tea", 1, 10, 10, R"([{"name":"\u001b@"}])", "\x1d" "V1"),
                 {"   + ?@", "   * ?V1"}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ReceiptRendererTest, DiscountAndChangeRowsOnlyWhenThereIsSomething) {
  Transaction txn = sale();
  // 1500.004 less 500 and 1000 leaves 0.004, too little for an order discount row of its own. The
  // single row starting with "Discount" is therefore the voucher's.
  txn.discountTotal = 1500.004;
  txn.membershipDiscount = 500;
  txn.voucherDiscount = 1000;
  const Tokens lines = printedLines(ReceiptRenderer::render(
      "", {}, {payment("card", 3000), payment("kbzpay", 0.5, 0)}, txn));
  EXPECT_TRUE(hasToken(lines, row("Member discount", "-500 K")));
  EXPECT_TRUE(hasToken(lines, row("Discount", "-1,000 K")));  // the voucher, without a code
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.rfind("Discount", 0) == 0; }),
            1);
  EXPECT_TRUE(hasToken(lines, row("CARD", "3,000 K")));
  // Half a kyat is rounded up to 1, not down to the even 0.
  EXPECT_TRUE(hasToken(lines, row("KBZPAY", "1 K")));
  EXPECT_FALSE(std::any_of(lines.begin(), lines.end(),
                           [](const std::string& l) { return l.rfind("Change", 0) == 0; }));
}

// A correction below what was paid: the change handed over then and what is handed back now, each
// on its own row, so nobody hands over the whole change again.
TEST(ReceiptRendererTest, WhatIsGivenBackNowHasItsOwnRow) {
  // The second payment has amount 0 and only change. It prints as "Give back", without a "CASH 0
  // K" row, and is not added to the 1,205 of the first.
  const Tokens lines = printedLines(ReceiptRenderer::render(
      "", {}, {payment("cash", 5000, 1205), payment("cash", 0, 1725)}, sale()));
  EXPECT_TRUE(hasToken(lines, row("CASH", "5,000 K")));
  EXPECT_TRUE(hasToken(lines, row("Change", "1,205 K")));
  EXPECT_TRUE(hasToken(lines, row("Give back", "1,725 K")));
  EXPECT_FALSE(hasToken(lines, row("CASH", "0 K")));
}

// A method by the name staff know it by; money another terminal took for a received order is
// said to be so, not read as this drawer's cash.
TEST(ReceiptRendererTest, PaymentsAreNamedAndOneTakenElsewhereSaysSo) {
  TransactionPayment elsewhere = payment("cash", 20000);
  // This status alone sets the first cash payment apart from the second, so the two stay separate
  // rows instead of being summed to 63,000.
  elsewhere.gatewayStatus = "other_terminal";
  const Tokens lines = printedLines(ReceiptRenderer::render(
      "", {}, {elsewhere, payment("cash", 43000), payment("charge_to_room", 500)}, sale()));
  EXPECT_TRUE(hasToken(lines, row("CASH (OTHER TERMINAL)", "20,000 K")));
  EXPECT_TRUE(hasToken(lines, row("CASH", "43,000 K")));
  EXPECT_TRUE(hasToken(lines, row("ROOM", "500 K")));
}

TEST(ReceiptRendererTest, ALongBusinessNameIsNeitherShortenedNorWrapped) {
  // Longer than the 48 columns of a row. The name is token 4, after the reset, centring, size and
  // bold commands, and must arrive there as one piece.
  const std::string name(70, 'N');
  const Tokens tokens = decodeEscPos(ReceiptRenderer::render(name, {}, {}, sale()));
  EXPECT_EQ(tokens[4], name);
}

TEST(ReceiptDiscountsTest, TheOrderDiscountLeavesOutWhatTheSubtotalAlreadyTookOff) {
  // The order's part is what remains of the total: 2570 - 290 - 1000 - 700 = 580. The shown total
  // leaves out the 700 of line discounts: 290 + 1000 + 580 = 1870.
  const ReceiptDiscounts d = ReceiptDiscounts::of(2570, 290, 1000, 700);
  EXPECT_DOUBLE_EQ(d.order, 580);
  EXPECT_TRUE(d.showsOrder());
  EXPECT_DOUBLE_EQ(d.shownTotal(), 1870);
  // Only line discounts: nothing more to show under the subtotal.
  const ReceiptDiscounts lineOnly = ReceiptDiscounts::of(700, 0, 0, 700);
  EXPECT_FALSE(lineOnly.showsOrder());
  EXPECT_DOUBLE_EQ(lineOnly.shownTotal(), 0);
  // A remainder of 0.004 comes from rounding and does not count as a discount.
  EXPECT_FALSE(ReceiptDiscounts::of(1000.004, 0, 1000, 0).showsOrder());
  // A stamp card's reward has its own row, out of the plain discount.
  const ReceiptDiscounts rewarded = ReceiptDiscounts::of(4000, 0, 0, 0, 3500);
  EXPECT_DOUBLE_EQ(rewarded.reward, 3500);
  // 4000 less the reward of 3500. The reward still counts towards the shown total, which stays at
  // 4000.
  EXPECT_DOUBLE_EQ(rewarded.order, 500);
  EXPECT_DOUBLE_EQ(rewarded.shownTotal(), 4000);
}

}  // namespace
}  // namespace morvane

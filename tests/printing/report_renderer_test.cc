/*
 * Turns shift reports written as JSON text into printer bytes through ShiftReport::fromMap and
 * ReportRenderer::render, then decodes those bytes into readable tokens and compares them with
 * what should be on paper. One case pins a complete closeout token by token, control codes
 * included. The others look for single rows when much of the input is absent or when the variance
 * changes sign.
 */
#include "app/printing/report_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/esc_pos_decoder.h"

namespace morvane {
namespace {

using testing::decodeEscPos;
using testing::anyStartsWith;
using testing::hasToken;
using testing::printedLines;
using testing::row;
using Tokens = std::vector<std::string>;
using Json = nlohmann::ordered_json;

// Json is the ordered variant, so object keys keep the order of the text. The payment rows depend
// on it: a key-sorting map would put "cash" before "kbzpay", while the full report expects KBZPAY
// first.
Tokens render(const char* body) {
  return decodeEscPos(ReportRenderer::render(ShiftReport::fromMap(Json::parse(body))));
}

TEST(ReportRendererTest, ZReportInFull) {
  const Tokens tokens = render(R"({
    "kind": "z", "generated_at": "2024-05-01T18:00:00+06:30",
    "shift": {"id": "s-9", "device_name": "Front till", "cashier": "Mina",
              "location_name": "Harbour", "opened_at": "2024-05-01T10:00:00+06:30",
              "closed_at": "2024-05-01T17:45:00Z"},
    "opening_float": 50000,
    "sales": {"total": 128450, "transaction_count": 14, "subtotal": 125000, "tax_total": 3450,
              "service_charge": 0, "tip_total": 0, "paid_on_other_terminals": 5000},
    "payment_breakdown": {"kbzpay": 23450, "cash": 100000},
    "cash": {"cash_sales": 100000, "cash_in_total": 0, "cash_out_total": 2000,
             "expected_cash": 148000,
             "movements": [{"type": "out", "amount": 2000, "reason": "ice"},
                           {"type": "float", "amount": 0}]},
    "discounts": {"total": 1500, "item_discounts": 1500, "cart_discounts": 0},
    "voids": {"count": 1, "total": 4000,
              "transactions": [{"txn_number": "R-7", "reason": "wrong table", "total": 4000}]},
    "refunds": {"count": 0, "total": 0, "transactions": []},
    "counted": {"closing_balance": 147500, "variance": -500}
  })");
  // Times are expected in UTC: 18:00 at +06:30 prints as 11:30, and 10:00 at +06:30 as 03:30Z.
  // Service charge, tips, cash in and cart discounts are zero in the input and have no row here,
  // yet the zero "float" movement and the refunds total still print.
  const Tokens expected{
      "[INIT]", "[ALIGN CENTER]", "[SIZE DOUBLE]", "[BOLD ON]", "Morvane", "[SIZE NORMAL]",
      "Harbour",
      "[BOLD ON]", "Z-REPORT (CLOSEOUT SNAPSHOT)", "[BOLD OFF]",
      "Generated 2024-05-01 11:30",
      "", "[ALIGN LEFT]",
      row("Shift", "s-9"), row("Device", "Front till"), row("Cashier", "Mina"),
      row("Opened", "2024-05-01 03:30Z"), row("Closed", "2024-05-01 17:45Z"),
      row("OPENING FLOAT", "50,000 K"),
      std::string(48, '='), "[BOLD ON]", "SALES", "[BOLD OFF]",
      row("Subtotal", "125,000 K"), row("Tax", "3,450 K"),
      "[BOLD ON]", row("TOTAL (14)", "128,450 K"), "[BOLD OFF]",
      std::string(48, '-'), "[BOLD ON]", "PAYMENT BREAKDOWN", "[BOLD OFF]",
      row("KBZPAY", "23,450 K"), row("CASH", "100,000 K"), row("Paid on another terminal", "5,000 K"),
      std::string(48, '-'), "[BOLD ON]", "CASH", "[BOLD OFF]",
      row("Cash sales", "100,000 K"), row("Cash out", "2,000 K"),
      "[BOLD ON]", row("Expected in drawer", "148,000 K"), "[BOLD OFF]",
      row("out ice", "2,000 K"), row("float", "0 K"),
      std::string(48, '-'), "[BOLD ON]", "DISCOUNTS", "[BOLD OFF]",
      row("Item", "1,500 K"),
      "[BOLD ON]", row("TOTAL", "1,500 K"), "[BOLD OFF]",
      std::string(48, '-'),
      "[BOLD ON]", row("VOIDS (1)", "4,000 K"), "[BOLD OFF]",
      row("R-7 wrong table", "4,000 K"),
      "[BOLD ON]", row("REFUNDS (0)", "0 K"), "[BOLD OFF]",
      std::string(48, '-'), "[BOLD ON]", "COUNTED", "[BOLD OFF]",
      row("Closing balance", "147,500 K"),
      "[BOLD ON]", row("Variance", "-500 K"), "[BOLD OFF]",
      "", "[ALIGN CENTER]",
      // The dash is outside what the printer is sent as text.
      "End-of-shift closeout ? reprint from snapshot", "Powered by Morvane",
      "[FEED 3]", "[FEED 3]", "[CUT PARTIAL]"};
  // Comparing the whole sequence makes a missing bold-off or a row in the wrong section fail just
  // as a wrong amount does.
  EXPECT_EQ(tokens, expected);
}

TEST(ReportRendererTest, AReportWithoutKindIsALiveXReport) {
  // Neither kind, generated_at nor counted is given, so the live title and the two missing parts
  // checked below come from defaults.
  const Tokens tokens = render(R"({"shift": {"id": "s-1"}})");
  EXPECT_TRUE(hasToken(tokens, "X-REPORT (LIVE)"));
  EXPECT_TRUE(hasToken(tokens, "Mid-shift snapshot ? does not close the shift"));
  EXPECT_FALSE(anyStartsWith(tokens, "Generated"));
  EXPECT_FALSE(hasToken(tokens, "COUNTED"));
  // Zero amounts print no optional rows; the totals and cash sales always print.
  for (const char* absent : {"Tax", "Service charge", "Tips", "Cash in", "Cash out", "Item",
                             "Cart", "Membership", "Voucher", "Stamp", "Device", "Opened"}) {
    // The added space ends the match where the label ends, so a longer word that merely begins
    // with the label is not taken for the row.
    EXPECT_FALSE(anyStartsWith(tokens, std::string(absent) + " ")) << absent;
  }
  EXPECT_TRUE(hasToken(tokens, row("Cash sales", "0 K")));
  EXPECT_TRUE(hasToken(tokens, row("TOTAL (0)", "0 K")));
}

// counted is a JSON object pasted into the report; the other two are the amounts expected beside
// their labels.
struct VarianceCase {
  const char* counted;
  std::string closing;
  std::string variance;
};

TEST(ReportRendererTest, CountedBlockSignsTheVariance) {
  // An absent variance prints a bare "0 K", while a variance given as 0 gets a plus sign. An
  // absent closing balance prints as zero.
  const VarianceCase cases[] = {
      {R"({})", "0 K", "0 K"},
      {R"({"variance": 0})", "0 K", "+0 K"},
      {R"({"variance": 1250, "closing_balance": 9})", "9 K", "+1,250 K"},
      {R"({"variance": -500})", "0 K", "-500 K"},
  };
  for (const auto& c : cases) {
    // The last case gives {"kind":"z","counted":{"variance": -500}}.
    const std::string body = std::string(R"({"kind":"z","counted":)") + c.counted + "}";
    const Tokens lines = printedLines(ReportRenderer::render(ShiftReport::fromMap(Json::parse(body))));
    EXPECT_TRUE(hasToken(lines, row("Closing balance", c.closing))) << c.counted;
    EXPECT_TRUE(hasToken(lines, row("Variance", c.variance))) << c.counted;
  }
}

}  // namespace
}  // namespace morvane

// The server's stored refusal of a sale, read back into operator words and figures.
#include "app/services/sync/rejection_error.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace morvane {
namespace {

// Runs each stored text through the parser and compares code, message and raw text, covering known
// codes, unknown codes and input that is not a stored refusal.
TEST(RejectionErrorTest, EachStoredRefusalReadsAsTheOperatorText) {
  // A missing stored value stands for a sale with nothing recorded. A missing code means that none
  // could be read, even when a message could.
  struct Case {
    std::optional<std::string> stored;
    std::optional<std::string> code;
    std::string message;
  };
  // A known code picks its own wording and fills in a figure if the payload has one of the right
  // kind; a shortfall sent as the text "12.5" falls back to the wording without a figure. An empty
  // voucher code counts as missing. A percentage is rounded to a whole number, 12.5 to 13. Codes
  // without wording of their own show the error member, then a general sentence. In "price_drift"
  // both steps can be seen.
  const Case cases[] = {
      {R"({"code":"totals_shortfall","error":"short","payload":{"shortfall":1500,)"
       R"("tendered_total":10000,"server_grand_total":11500}})",
       "totals_shortfall",
       "Payment is short by 1500. The server total exceeds the amount tendered."},
      {R"({"code":"totals_shortfall","payload":{"shortfall":12.5}})", "totals_shortfall",
       "Payment is short by 12.50. The server total exceeds the amount tendered."},
      {R"({"code":"totals_shortfall","payload":{"shortfall":"12.5"}})", "totals_shortfall",
       "Payment totals do not match server calculation."},
      {R"({"code":"discount_over_ceiling","payload":{"max_percent":20}})",
       "discount_over_ceiling",
       "Discount exceeds the 20% limit. Reduce the discount to continue."},
      {R"({"code":"discount_over_ceiling","payload":{"max_percent":12.5}})",
       "discount_over_ceiling",
       "Discount exceeds the 13% limit. Reduce the discount to continue."},
      {R"({"code":"discount_over_ceiling"})", "discount_over_ceiling",
       "Discount exceeds the allowed limit."},
      {R"({"code":"voucher_spent","payload":{"voucher_code":"V10"}})", "voucher_spent",
       "Voucher \"V10\" has already been used. Remove the voucher or pay the difference."},
      {R"({"code":"voucher_spent","payload":{"voucher_code":""}})", "voucher_spent",
       "This voucher has already been used."},
      {R"({"code":"product_not_found","payload":{"product_name":"Latte"}})",
       "product_not_found",
       "Product \"Latte\" no longer exists on the server. Remove it from the sale."},
      {R"({"code":"product_not_found","payload":{"product_name":7}})", "product_not_found",
       "A product in this sale no longer exists."},
      {R"({"code":"chain_broken","error":"gap"})", "chain_broken",
       "Transaction chain integrity error. This sale must be voided and re-entered."},
      {R"({"code":"duplicate_transaction"})", "duplicate_transaction",
       "This sale was already recorded by another device."},
      {R"({"code":"price_drift","error":"Prices changed on the server"})", "price_drift",
       "Prices changed on the server"},
      {R"({"code":"price_drift"})", "price_drift", "Server rejected this sale."},
      {R"({"error":"Outlet closed"})", std::nullopt, "Outlet closed"},
      // Not the stored shape: shown unchanged.
      {"  Outlet closed  ", std::nullopt, "Outlet closed"},
      {"{not json", std::nullopt, "{not json"},
      {R"({"code":5,"error":"x"})", std::nullopt, R"({"code":5,"error":"x"})"},
      {"[1,2]", std::nullopt, "[1,2]"},
      {"", std::nullopt, "Unknown error"},
      // Past the parser's nesting limit (kept inside a JSON string of the push answer).
      {R"({"code":"invalid_sale","error":"bad","payload":{"d":)" + std::string(100000, '[') +
           std::string(100000, ']') + "}}",
       std::nullopt, "Unknown error"},
      {"   ", std::nullopt, "Unknown error"},
      {std::nullopt, std::nullopt, "Unknown error"},
  };
  for (const Case& c : cases) {
    const RejectionError parsed = RejectionError::parse(c.stored);
    // Names the failing case in the output, since the loop itself does not say which entry it is
    // on.
    const std::string label = c.stored.value_or("(none)");
    EXPECT_EQ(parsed.code(), c.code) << label;
    EXPECT_EQ(parsed.message(), c.message) << label;
    // The raw text is kept exactly as stored, including the outer spaces that the message drops; a
    // missing value becomes an empty string.
    EXPECT_EQ(parsed.raw(), c.stored.value_or("")) << label;
  }
}

TEST(RejectionErrorTest, FiguresComeOnlyFromTheirOwnCodeAndKind) {
  // The payload deliberately carries max_percent too, a figure that belongs to
  // discount_over_ceiling, to show that accessors look at the code before the payload.
  const RejectionError shortfall = RejectionError::parse(
      R"({"code":"totals_shortfall","payload":{"shortfall":1500,"tendered_total":10000,)"
      R"("server_grand_total":11500,"max_percent":20}})");
  EXPECT_EQ(shortfall.shortfallAmount(), 1500);
  EXPECT_EQ(shortfall.tenderedTotal(), 10000);
  EXPECT_EQ(shortfall.serverGrandTotal(), 11500);
  EXPECT_EQ(shortfall.maxDiscountPercent(), std::nullopt);  // another code's figure

  // The text "1500" is not converted to a number, and null is treated like an absent figure.
  const RejectionError wrongKinds = RejectionError::parse(
      R"({"code":"totals_shortfall","payload":{"shortfall":"1500","server_grand_total":null}})");
  EXPECT_EQ(wrongKinds.shortfallAmount(), std::nullopt);
  EXPECT_EQ(wrongKinds.serverGrandTotal(), std::nullopt);

  // A payload that is an array is dropped as a whole, so the voucher code inside it is not found
  // although the refusal's code matches.
  const RejectionError notAnObject =
      RejectionError::parse(R"({"code":"voucher_spent","payload":["V10"]})");
  EXPECT_EQ(notAnObject.payload(), std::nullopt);
  EXPECT_EQ(notAnObject.spentVoucherCode(), std::nullopt);
}

// Whole amounts are printed without decimals, others with two, so 12.5 becomes "12.50".
TEST(RejectionErrorTest, MoneyIsWholeOrHasTwoDecimals) {
  EXPECT_EQ(RejectionError::formatMoney(1500), "1500");
  EXPECT_EQ(RejectionError::formatMoney(12.5), "12.50");
  EXPECT_EQ(RejectionError::formatMoney(0.5), "0.50");
  // Seven digits would turn into exponent form under the default six-digit stream formatting; the
  // amount has to stay plain and without group separators.
  EXPECT_EQ(RejectionError::formatMoney(1234567), "1234567");
}

}  // namespace
}  // namespace morvane

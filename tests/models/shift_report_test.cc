/*
 * Checks how a shift report is built from JSON whose fields may be missing, of the wrong type or
 * not finite. ShiftReport::fromMap does all the reading and the tests look at the fields it fills.
 * A bad value costs only itself: it falls back to 0, an empty text or no value, depending on the
 * field, while its neighbours are still read. The last test also captures the log, since rejected
 * amounts must leave a trace there.
 */
#include "app/models/shift_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/log.h"

namespace morvane {
namespace {

using Json = nlohmann::ordered_json;

// One body mixes good values with numbers written as texts, nulls, missing keys and stray list
// entries, so a reader that gives up at the first oddity fails here.
TEST(ShiftReportTest, AFullReportReadsEveryPart) {
  const auto report = ShiftReport::fromMap(Json::parse(R"({
    "kind": "z", "generated_at": "2024-05-01T18:00:00Z", "opening_float": "30000",
    "shift": {"id": 77, "device_name": "Front till", "cashier": null, "opened_at": "2024-05-01T08:00:00"},
    "sales": {"total": "125000.5", "transaction_count": "12", "subtotal": 120000, "tax_total": 5000.5,
              "service_charge": 0, "tip_total": "x"},
    "payment_breakdown": {"cash": "1500", "card": 250.5, "kbzpay": null},
    "cash": {"cash_sales": 1500, "expected_cash": 31500,
             "movements": [{"type": "cash_in", "amount": "200", "reason": "change"}, 3, {"type": 5}]},
    "discounts": {"total": 10, "voucher_discounts": "10"},
    "voids": {"count": 1, "total": 4500, "transactions": [{"txn_number": 1042}, "stray"]},
    "refunds": [],
    "counted": {"closing_balance": 31000, "variance": "-500"}
  })"));
  EXPECT_TRUE(report.isZ());
  // The trailing Z makes this time UTC, whereas opened_at below has no zone and is read as local
  // time.
  EXPECT_EQ(report.generatedAt, DateTime::utc(2024, 5, 1, 18));
  EXPECT_EQ(report.openingFloat, 30000);
  EXPECT_EQ(report.shift.id, "77");
  EXPECT_EQ(report.shift.deviceName, "Front till");
  // A null and a missing key read alike: cashier is null in the body, location_name is not there
  // at all.
  EXPECT_EQ(report.shift.cashier, std::nullopt);
  EXPECT_EQ(report.shift.locationName, std::nullopt);
  EXPECT_EQ(report.shift.openedAt, DateTime::local(2024, 5, 1, 8));
  EXPECT_EQ(report.sales.total, 125000.5);
  EXPECT_EQ(report.sales.transactionCount, 12);
  EXPECT_EQ(report.sales.taxTotal, 5000.5);
  // The text "x" is no number, so the amount is 0.
  EXPECT_EQ(report.sales.tipTotal, 0);
  // The order is that of the body, which ordered_json keeps; the default json type sorts its keys
  // and would put card before cash. A method with a null amount stays in the list at 0.
  EXPECT_EQ(report.paymentBreakdown, (std::vector<std::pair<std::string, double>>{
                                         {"cash", 1500}, {"card", 250.5}, {"kbzpay", 0}}));
  EXPECT_EQ(report.cash.expectedCash, 31500);
  // Three entries become two: the bare 3 is dropped as no object, while the one whose type is a
  // number stays with an empty type.
  ASSERT_EQ(report.cash.movements.size(), 2u);
  EXPECT_EQ(report.cash.movements[0].amount, 200);
  EXPECT_EQ(report.cash.movements[0].reason, "change");
  EXPECT_EQ(report.cash.movements[1].type, "");  // not a text
  EXPECT_EQ(report.discounts.voucherDiscounts, 10);
  ASSERT_EQ(report.voids.transactions.size(), 1u);
  // Identifiers may arrive as numbers and are kept as text, like the shift id 77 above.
  EXPECT_EQ(report.voids.transactions[0].txnNumber, "1042");
  EXPECT_EQ(report.voids.transactions[0].reason, std::nullopt);
  EXPECT_EQ(report.voids.transactions[0].total, 0);
  EXPECT_EQ(report.refunds.count, 0);  // a list where an object belongs reads as empty
  ASSERT_TRUE(report.counted.has_value());
  EXPECT_EQ(report.counted->closingBalance, 31000);
  EXPECT_EQ(report.counted->variance, -500);
}

TEST(ShiftReportTest, LenientReadingsOfKindCountsAndTheCountedPart) {
  struct Case {
    const char* name;
    const char* body;
    const char* kind;
    bool isZ;
    long long transactions;
    bool counted;
  };
  // Kind is kept as written but compared exactly, so "Z" is not a Z report, and a kind that is no
  // text becomes "x". A count must be an integer or a text holding one: 12.0 parses as a
  // floating-point number and gives 0. An empty counted object still counts as present, a null
  // does not.
  const std::vector<Case> cases{
      {"empty", "{}", "x", false, 0, false},
      {"upper-case Z", R"({"kind":"Z"})", "Z", false, 0, false},
      {"kind not a text", R"({"kind":1})", "x", false, 0, false},
      {"count as a number", R"({"sales":{"transaction_count":12}})", "x", false, 12, false},
      {"count as a text", R"({"sales":{"transaction_count":"12"}})", "x", false, 12, false},
      {"count with a fraction", R"({"sales":{"transaction_count":12.0}})", "x", false, 0, false},
      {"sales not an object", R"({"sales":"lots"})", "x", false, 0, false},
      {"counted null", R"({"counted":null})", "x", false, 0, false},
      {"counted empty", R"({"counted":{}})", "x", false, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto report = ShiftReport::fromMap(Json::parse(c.body));
    EXPECT_EQ(report.kind, c.kind);
    EXPECT_EQ(report.isZ(), c.isZ);
    EXPECT_EQ(report.sales.transactionCount, c.transactions);
    EXPECT_EQ(report.counted.has_value(), c.counted);
    // Reached only by the empty object, whose amounts are unset and not 0, so a part without
    // figures differs from a drawer counted at nothing.
    if (report.counted) {
      EXPECT_EQ(report.counted->closingBalance, std::nullopt);
      EXPECT_EQ(report.counted->variance, std::nullopt);
    }
  }
  // Not even an object: every part at its default.
  const auto nothing = ShiftReport::fromMap(Json::array());
  EXPECT_EQ(nothing.kind, "x");
  EXPECT_TRUE(nothing.paymentBreakdown.empty());
}

TEST(ShiftReportTest, AnAmountThatIsNoFiniteNumberReadsAsNone) {
  // A text past a double's range reads as an infinity.
  for (const std::string hostile :
       {R"("NaN")", R"("Infinity")", R"("-Infinity")", R"("1e999")"}) {
    SCOPED_TRACE(hostile);
    std::vector<std::string> logged;
    // Collects the log lines of this one reading and keeps the former sink so it can be put back.
    const LogSink previous = setLogSink([&](const std::string& line) { logged.push_back(line); });
    const auto report = ShiftReport::fromMap(Json::parse(
        R"({"opening_float": )" + hostile + R"(, "sales": {"total": )" + hostile +
        R"(}, "payment_breakdown": {"cash": )" + hostile + R"(}, "cash": {"expected_cash": )" +
        hostile + R"(, "movements": [{"type": "cash_in", "amount": )" + hostile +
        R"(}]}, "counted": {"closing_balance": )" + hostile + R"(, "variance": 5}})"));
    // Restored before the checks, because a failing ASSERT leaves the test at once and the sink
    // refers to the local list of lines.
    setLogSink(previous);
    EXPECT_EQ(report.openingFloat, 0);
    EXPECT_EQ(report.sales.total, 0);
    EXPECT_EQ(report.paymentBreakdown, (std::vector<std::pair<std::string, double>>{{"cash", 0}}));
    EXPECT_EQ(report.cash.expectedCash, 0);
    ASSERT_EQ(report.cash.movements.size(), 1u);
    EXPECT_EQ(report.cash.movements[0].amount, 0);
    ASSERT_TRUE(report.counted.has_value());
    // The counted amount becomes unset where the others become 0, and the good variance beside it
    // survives.
    EXPECT_EQ(report.counted->closingBalance, std::nullopt);
    EXPECT_EQ(report.counted->variance, 5);
    // One line for each refused amount: opening float, sales total, cash payment, expected cash,
    // movement and closing balance. The variance of 5 adds none.
    EXPECT_EQ(logged.size(), 6u);
  }
}

}  // namespace
}  // namespace morvane

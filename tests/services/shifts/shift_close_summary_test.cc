// The terminal's own count of a shift's takings: which sales belong to the shift, what each method
// took, and the cash that should be in the drawer.
#include "app/services/shifts/shift_close_summary.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/database/daos/transaction_dao.h"
#include "tests/database/sales_test_support.h"

namespace morvane {
namespace {

using testing::saleRow;

// The amount is what was handed over, before change: {"Cash", 10000, 2500} pays for a sale of
// 7500.
struct Payment {
  const char* method;
  double amount;
  double change = 0;
};

// The status and the completion time are set separately, so a sale can be "completed" and still
// have no time, which is one of the cases below.
struct Sale {
  const char* id;
  const char* status;
  std::optional<DateTime> completedAt;
  double grandTotal;
  std::vector<Payment> payments;
  bool transferred = false;
};

class ShiftCloseSummaryTest : public ::testing::Test {
 protected:
  testing::SalesDatabase s;  // "now" is 2025-03-01 14:00 local

  DateTime today(int hour, int minute = 0) { return DateTime::local(2025, 3, 1, hour, minute); }
  DateTime yesterday(int hour) { return DateTime::local(2025, 2, 28, hour); }

  void store(const std::vector<Sale>& sales) {
    // The list is captured by copy, so the work does not depend on the caller's temporary.
    runUntilDone(s.db.transaction([this, sales](Connection& c) {
      int n = 0;
      for (const auto& sale : sales) {
        TransactionsCompanion::InsertOptions options;
        options.status = sale.status;
        options.grandTotal = sale.grandTotal;
        options.completedAt = sale.completedAt;
        if (sale.transferred) options.transferredAt = today(9);
        // saleRow wants a time even for a sale that was never completed, so 08:00 is passed there,
        // while completedAt in the options stays empty.
        s.db.transactionDao().insertTransaction(
            c, saleRow(sale.id, sale.completedAt.value_or(today(8)), options, ++n));
        // Starts again with each sale; the sale's id in front keeps the payment ids apart, as in
        // "split-p1" and "split-p2".
        int p = 0;
        for (const auto& pay : sale.payments) {
          TransactionPaymentsCompanion::InsertOptions paid;
          paid.changeAmount = pay.change;
          s.db.transactionDao().insertTransactionPayment(
              c, TransactionPaymentsCompanion::insert(
                     std::string(sale.id) + "-p" + std::to_string(++p), sale.id, pay.method,
                     pay.amount, paid));
        }
      }
    }));
  }
  // As the close screen reads it.
  SalesSummary summaryFor(std::optional<DateTime> openedAt) {
    // The current time matters when no opening time is known: it tells which day's midnight the
    // window starts from.
    return runUntilDone(loadShiftSalesSummary(s.db, openedAt, s.now()));
  }
};

TEST_F(ShiftCloseSummaryTest, TheWindowStartsWhenTheShiftOpened) {
  store({
      {"night", "completed", yesterday(23), 1000, {{"cash", 1000}}},
      {"early", "completed", today(9), 2000, {{"cash", 2000}}},  // an earlier shift of today
      {"late", "completed", today(14, 30), 4000, {{"cash", 4000}}},
  });
  struct Case {
    const char* name;
    std::optional<DateTime> openedAt;
    double total;
    std::int64_t orders;
  };
  // From 22:00 yesterday all three sales count: 1000 + 2000 + 4000 = 7000. From 14:00 today the
  // 4000 alone is left. From midnight the night sale drops out, which gives 6000.
  const std::vector<Case> cases{
      {"opened yesterday at 22:00", yesterday(22), 7000, 3},
      {"opened today at 14:00", today(14), 4000, 1},
      {"opening time unknown: from midnight", std::nullopt, 6000, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto summary = summaryFor(c.openedAt);
    EXPECT_EQ(summary.totalSales, c.total);
    EXPECT_EQ(summary.totalTransactions, c.orders);
    // These sales were all paid in cash without change, so the cash taken must equal the total.
    EXPECT_EQ(summaryPaymentAmount(&summary, "cash"), c.total);
  }
}

TEST_F(ShiftCloseSummaryTest, OnlyCompletedSalesCountEachPaymentUnderItsMethod) {
  store({
      {"split", "completed", today(10), 5000, {{"cash", 3000}, {"card", 2000}}},
      {"change", "completed", today(11), 7500, {{"Cash", 10000, 2500}}},
      {"wallets", "completed", today(12), 900, {{"kbzpay", 500}, {"mmqr", 300}, {"wavepay", 100}}},
      {"room", "completed", today(12), 250, {{"charge_to_room", 250}}},
      {"voided", "voided", today(10), 800, {{"cash", 800}}},
      {"held", "held", today(10), 800, {{"cash", 800}}},
      {"open", "open", today(10), 800, {{"cash", 800}}},
      {"transferred", "transferred", today(10), 800, {{"cash", 800}}, true},
      {"no completion time", "completed", std::nullopt, 800, {{"cash", 800}}},
  });
  // The window opens at midnight and so takes in every sale that has a completion time. What is
  // left out below is left out for its status or for the missing time.
  const auto summary = summaryFor(today(0));
  EXPECT_EQ(summary.totalSales, 5000 + 7500 + 900 + 250);
  // The split sale counts once although it has two payments, which makes four orders from seven
  // payments.
  EXPECT_EQ(summary.totalTransactions, 4);
  // Change handed back left the drawer: 3000 + (10000 - 2500).
  EXPECT_EQ(summaryPaymentAmount(&summary, "cash"), 10500);
  // Just the card part of the split sale; its other 3000 went under cash.
  EXPECT_EQ(summaryPaymentAmount(&summary, "card"), 2000);
  // "mobile" gathers the three wallets: 500 + 300 + 100. The room charge is in none of these
  // groups and is found under its own name, though it does count in the total.
  EXPECT_EQ(summaryPaymentAmount(&summary, "mobile"), 900);
  EXPECT_EQ(summary.paymentBreakdown.at("charge_to_room"), 250);
  // The float plus the net cash: 50000 + 10500. "Cash" and "cash" were added together as one
  // method.
  EXPECT_EQ(summaryExpectedCash(50000, &summary), 60500);
}

TEST_F(ShiftCloseSummaryTest, NoSalesLeaveTheFloatAlone) {
  const auto summary = summaryFor(today(8));
  EXPECT_EQ(summary.totalSales, 0);
  EXPECT_EQ(summary.totalTransactions, 0);
  EXPECT_TRUE(summary.paymentBreakdown.empty());
  // A method that took nothing reads as zero, even though the breakdown has no entry for it.
  EXPECT_EQ(summaryPaymentAmount(&summary, "mobile"), 0);
  EXPECT_EQ(summaryExpectedCash(20000, &summary), 20000);
  // Before the summary has loaded, and with no float known.
  EXPECT_EQ(summaryExpectedCash(20000, nullptr), 20000);
  // An unknown float counts as zero, so the result is always a number that can be shown.
  EXPECT_EQ(summaryExpectedCash(std::nullopt, nullptr), 0);
}

}  // namespace
}  // namespace morvane

/*
 * Works out a shift's sales and its expected drawer cash in two stages. The start time picks which
 * transactions the database sums up, and the resulting summary is then read by plain functions
 * that also accept a null summary, so figures can be given before or without a load.
 */
#include "app/services/shifts/shift_close_summary.h"

#include <array>
#include <string>
#include <utility>

#include "app/database/app_database.h"
#include "app/database/daos/transaction_dao.h"

namespace morvane {

DateTime shiftSummaryStart(const std::optional<DateTime>& openedAt, DateTime now) {
  if (openedAt) return openedAt->toLocal();
  // The change to local time comes before startOfDay, so the day is cut at the terminal's
  // midnight.
  return now.toLocal().startOfDay();
}

Task<SalesSummary> loadShiftSalesSummary(AppDatabase& db, std::optional<DateTime> openedAt,
                                         DateTime now) {
  auto reading = db.transactionDao().getSalesSummarySince(shiftSummaryStart(openedAt, now));
  SalesSummary summary = co_await std::move(reading);
  co_return summary;
}

double summaryPaymentAmount(const SalesSummary* summary, std::string_view method) {
  if (!summary) return 0.0;
  static constexpr std::array<std::string_view, 4> kMobile{"kbzpay", "wavepay", "ayapay", "mmqr"};
  auto amountOf = [summary](std::string_view key) {
    const auto it = summary->paymentBreakdown.find(std::string(key));
    return it == summary->paymentBreakdown.end() ? 0.0 : it->second;
  };
  // "mobile" is a sum and not a key of the breakdown: an entry stored under that very name would
  // not be read.
  if (method != "mobile") return amountOf(method);
  double sum = 0.0;
  for (const auto key : kMobile) sum += amountOf(key);
  return sum;
}

// Refunds are taken off as well as payouts: 50,000 opening + 120,000 cash - (10,000 paid out +
// 5,000 refunded) = 155,000. Without a summary the result is the opening balance alone.
double summaryExpectedCash(const std::optional<double>& openingBalance,
                           const SalesSummary* summary) {
  return openingBalance.value_or(0.0) + summaryPaymentAmount(summary, "cash") -
         (summary != nullptr ? summary->paidOut + summary->refunded : 0.0);
}

}  // namespace morvane

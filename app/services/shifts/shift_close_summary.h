// What the terminal itself knows of a shift at its close: the sales it completed since the shift
// opened, the money taken per method, and so the cash that should be in the drawer.
#ifndef MORVANE_APP_SERVICES_SHIFTS_SHIFT_CLOSE_SUMMARY_H_
#define MORVANE_APP_SERVICES_SHIFTS_SHIFT_CLOSE_SUMMARY_H_

#include <optional>
#include <string_view>

#include "app/core/date_time.h"
#include "app/core/task.h"
#include "app/models/sales_summary.h"

namespace morvane {

class AppDatabase;

// The sales of the shift are those completed from its opening on. Only when the opening time is
// unknown does the count start at local midnight of `now`: starting at midnight for every shift
// would count an earlier shift's takings of the same day into this drawer.
DateTime shiftSummaryStart(const std::optional<DateTime>& openedAt, DateTime now);

// The sales completed from shiftSummaryStart(openedAt, now) on.
Task<SalesSummary> loadShiftSalesSummary(AppDatabase& db, std::optional<DateTime> openedAt,
                                         DateTime now);

// The money of one row of the summary; "mobile" gathers the wallets and QR payments ("kbzpay",
// "wavepay", "ayapay", "mmqr"). 0 without a summary or an entry.
double summaryPaymentAmount(const SalesSummary* summary, std::string_view method);

// The opening float (0 when unknown) and the cash taken, less the cash paid out.
double summaryExpectedCash(const std::optional<double>& openingBalance,
                           const SalesSummary* summary);

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_SHIFTS_SHIFT_CLOSE_SUMMARY_H_

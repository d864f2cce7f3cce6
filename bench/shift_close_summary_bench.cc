// The close screen's summary of a shift's takings over a busy day: 5,000 completed sales, each paid
// in two parts (cash with change, and card or a wallet), read with the grouped query from the main
// loop and back.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <string>

#include "app/core/event_loop.h"
#include "app/database/app_database.h"
#include "app/database/daos/transaction_dao.h"
#include "app/services/shifts/shift_close_summary.h"
#include "database/tables/transaction_payments.h"
#include "database/tables/transactions.h"
#include "tests/support/temp_dir.h"

namespace morvane {
namespace {

// Loads a temporary database once with a day of paid sales, then times repeated summary reads over
// those unchanged rows. The load runs in the constructor, before the benchmark loop starts, so its
// cost stays out of the figure. The directory is declared ahead of the database because the
// database opens inside it and must be destroyed first.
struct Day {
  testing::TempDir dir;
  AppDatabase db{std::make_shared<FixedDocumentsDir>(dir.path())};
  DateTime opened = DateTime::local(2025, 1, 1, 6, 0);

  explicit Day(int sales) {
    // Runs ahead of the transaction, since SQLite refuses to change this setting inside one.
    runUntilDone(db.run([](Connection& c) { c.execute("PRAGMA synchronous = OFF"); }));
    runUntilDone(db.transaction([this, sales](Connection& c) {
      auto& dao = db.transactionDao();
      static const char* kOther[] = {"card", "kbzpay", "wavepay", "mmqr"};
      for (int n = 0; n < sales; ++n) {
        // Sales are 10 seconds apart; with 5,000 the last falls at 19:53:10, before the 23:00
        // passed to the query. The 64-bit product is needed: 4,999 steps make 49,990,000,000
        // microseconds.
        const DateTime at = opened.plusMicroseconds(std::int64_t{n} * 10'000'000);
        const std::string id = fmt::format("s{}", n);
        dao.insertTransaction(
            c, TransactionsCompanion::insert(
                   id, "b1", "u1", "d1", at, n + 1, "c0ffee",
                   {.status = "completed", .grandTotal = 7500.0, .completedAt = at}));
        // Cash 6000 less 500 change, plus the 2000 below, equals the 7500 total.
        dao.insertTransactionPayment(
            c, TransactionPaymentsCompanion::insert(id + "-a", id, "cash", 6000.0,
                                                    {.changeAmount = 500.0}));
        dao.insertTransactionPayment(
            c, TransactionPaymentsCompanion::insert(id + "-b", id, kOther[n % 4], 2000.0));
      }
    }));
  }
};

void BM_CloseSummary(benchmark::State& state) {
  Day day(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto summary = runUntilDone(day.db.transactionDao().getSalesSummarySince(
        shiftSummaryStart(day.opened, DateTime::local(2025, 1, 1, 23, 0))));
    // Each sale has two payment rows, so counting payments instead of sales would give 10,000 and
    // fail here.
    if (summary.totalTransactions != state.range(0)) state.SkipWithError("wrong count");
    benchmark::DoNotOptimize(summary);
  }
  day.db.close();
}

BENCHMARK(BM_CloseSummary)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace morvane

// A full sync against the fake server on loopback, with 1,000 completed sales waiting.
//
// "one_run" times one full sync: it pushes the first 50 sales in one request, pulls (nothing
// new), refreshes ingredient stock and sends the heartbeat. "drain" times the full syncs it takes
// to push all 1,000 sales (20 runs of 50). Setting up the database and the server is not timed.
#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "app/core/event_loop.h"
#include "app/database/app_database.h"
#include "app/services/sync/sync_service.h"
#include "database/tables/transaction_items.h"
#include "database/tables/transaction_payments.h"
#include "tests/support/temp_dir.h"
#include "tools/dev_server/dev_server.h"
#include "tools/dev_server/sync_backend.h"

namespace morvane {
namespace {

// Each iteration builds its own Rig, a temporary database seeded with unsynced sales and a dev
// server to receive them, and drives SyncService::fullSync against it on the event loop. Building
// and tearing down the rig fall in paused timing, so the clock covers the sync calls. The rig
// cannot be reused: a sync uses up waiting sales, and the next iteration would start with fewer.
// Both benchmarks check how many sales were pushed and report an error when the count is off.
constexpr int kSales = 1000;

// A terminal with kSales sales waiting and a server to take them.
struct Rig {
  // Declared first so that it is destroyed last, after the database that was opened in it.
  testing::TempDir dir;
  std::shared_ptr<AppDatabase> db =
      std::make_shared<AppDatabase>(std::make_shared<FixedDocumentsDir>(dir.path()));
  dev::DevServer server{[] {
    dev::DevServer::Options options;
    options.requireAuth = false;
    return options;
  }()};
  std::shared_ptr<SyncService> sync;

  Rig() {
    server.start();
    dev::SyncBackend::install(server);
    ApiClientOptions options;
    options.baseUrl = server.apiUrl();
    options.retryDelays = {};
    // The system clock is not ours to free, so the shared_ptr gets a deleter that does nothing;
    // the default one would call delete on it.
    auto clock = std::shared_ptr<Clock>(&systemClock(), [](Clock*) {});
    sync = std::make_shared<SyncService>(
        ApiClient(std::move(options)), db, "bench-device", [] { return true; }, clock);
    AppDatabase& d = *db;
    const DateTime at = DateTime::now();
    // One transaction covers all 5,000 rows (1,000 sales, each with three items and a payment), so
    // seeding commits once.
    runUntilDone(d.transaction([&d, at](Connection& c) {
      for (int i = 1; i <= kSales; ++i) {
        const std::string id = "sale-" + std::to_string(i);
        // The amounts agree with the rows below: three lines of 2 x 1500 make 9000, and with 450
        // tax the cash payment is 9450.
        c.insert(d.transactions(), TransactionsCompanion::insert(id, "b1", "u1", "bench-device", at,
                                                                 i, "checksum-" + std::to_string(i),
                                                                 {.status = "completed",
                                                                  .subtotal = 9000.0,
                                                                  .taxTotal = 450.0,
                                                                  .grandTotal = 9450.0,
                                                                  .completedAt = at,
                                                                  .syncStatus = "pending"}));
        for (int line = 1; line <= 3; ++line) {
          c.insert(d.transactionItems(),
                   TransactionItemsCompanion::insert(id + "-" + std::to_string(line), id, "p1",
                                                     "Tea", 2, 1500.0, 3000.0));
        }
        c.insert(d.transactionPayments(),
                 TransactionPaymentsCompanion::insert(id + "-pay", id, "cash", 9450.0));
      }
    }));
  }
};

void BM_FullSyncOneRun(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto rig = std::make_unique<Rig>();
    state.ResumeTiming();
    const SyncResult result = runUntilDone(rig->sync->fullSync());
    if (result.pushed != 50) state.SkipWithError("the run did not push 50 sales");
    state.PauseTiming();
    rig.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FullSyncOneRun)
    ->Name("full_sync/one_run")
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_FullSyncDrain(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto rig = std::make_unique<Rig>();
    state.ResumeTiming();
    int pushed = 0;
    while (pushed < kSales) {
      const SyncResult result = runUntilDone(rig->sync->fullSync());
      // A run that pushes nothing ends the loop, which would otherwise spin forever; the check
      // below then reports the shortfall.
      if (result.pushed == 0) break;
      pushed += result.pushed;
    }
    if (pushed != kSales) state.SkipWithError("not every sale was pushed");
    state.PauseTiming();
    rig.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FullSyncDrain)
    ->Name("full_sync/drain")
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace morvane

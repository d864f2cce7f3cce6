// The sales queries that every sync run and the sync indicators make, on a terminal that has
// stored many sales: the push batch, the void batch, the waiting and failed counts, and the
// sequence head that every chained sale reads. Each figure is one round trip from the main loop
// to the database worker and back.
//
// The sales table has no index besides its key, so the batch and count queries read every row;
// this shows what that costs as the table grows.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <stdexcept>
#include <string>

#include "app/core/event_loop.h"
#include "app/database/app_database.h"
#include "app/database/daos/sync_dao.h"
#include "app/database/daos/transaction_dao.h"
#include "database/tables/transactions.h"
#include "tests/support/temp_dir.h"

namespace morvane {
namespace {

// `sales` stored sales, nearly all synced; 60 waiting, 5 failed, 10 voids waiting.
struct Terminal {
  testing::TempDir dir;
  AppDatabase db{std::make_shared<FixedDocumentsDir>(dir.path())};

  explicit Terminal(int sales) {
    const DateTime start = DateTime::local(2025, 1, 1, 9, 0);
    runUntilDone(db.run([](Connection& c) { c.execute("PRAGMA synchronous = OFF"); }));
    constexpr int kChunk = 5000;
    for (int first = 0; first < sales; first += kChunk) {
      runUntilDone(db.transaction([this, first, sales, start](Connection& c) {
        for (int n = first; n < std::min(first + kChunk, sales); ++n) {
          const int fromEnd = sales - n;
          const char* sync = fromEnd <= 60   ? "pending"
                             : fromEnd <= 65 ? "failed"
                             : fromEnd <= 75 ? "void_pending"
                                             : "synced";
          const char* status = fromEnd > 65 && fromEnd <= 75 ? "voided" : "completed";
          const DateTime at = start.plusMicroseconds(std::int64_t{n} * 60'000'000);
          db.transactionDao().insertTransaction(
              c,
              TransactionsCompanion::insert(
                  fmt::format("s{}", n), "b1", "u1", "d1", at, n % 400 + 1, "c0ffee",
                  {.status = status, .grandTotal = 7875.0, .completedAt = at, .syncStatus = sync}));
          if (n % 400 == 399) db.syncDao().updateSequence(c, "d1", at, 400, "c0ffee");
        }
      }));
    }
  }
};

template <typename F>
void roundTrips(benchmark::State& state, F query) {
  Terminal terminal(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(runUntilDone(query(terminal.db)));
  terminal.db.close();
}

void BM_PushBatch(benchmark::State& state) {
  roundTrips(state, [](AppDatabase& db) { return db.transactionDao().getUnsyncedTransactions(); });
}
void BM_VoidBatch(benchmark::State& state) {
  roundTrips(state,
             [](AppDatabase& db) { return db.transactionDao().getVoidPendingTransactions(); });
}
void BM_UnsyncedCount(benchmark::State& state) {
  roundTrips(state, [](AppDatabase& db) { return db.transactionDao().getUnsyncedCount(); });
}
void BM_FailedCount(benchmark::State& state) {
  roundTrips(state, [](AppDatabase& db) { return db.transactionDao().getFailedCount(); });
}
void BM_SequenceHead(benchmark::State& state) {
  roundTrips(state, [](AppDatabase& db) {
    return db.syncDao().getNextSequence("d1", DateTime::local(2025, 1, 2, 12, 0));
  });
}

BENCHMARK(BM_PushBatch)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VoidBatch)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UnsyncedCount)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FailedCount)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SequenceHead)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace morvane

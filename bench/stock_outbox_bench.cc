// The stock push sends every due operation in one request and then records one verdict per
// operation, each in its own transaction. This measures the terminal's side of a large batch
// after a long time offline: taking the operations (selected and marked "syncing" in one
// transaction), building their wire forms, and settling each as applied. The goal: a backlog of
// 1,000 operations is settled in well under the 60 seconds between two automatic syncs.
#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/core/documents_dir.h"
#include "app/core/event_loop.h"
#include "app/database/app_database.h"
#include "app/services/stock/stock_pending_ops.h"
#include "tests/support/temp_dir.h"

namespace morvane {
namespace {

Task<int> settleAll(StockPendingOps* outbox) {
  const auto taken = co_await outbox->takePushableOps();
  std::vector<StockPendingOps::Json> wire;
  for (const auto& op : taken) wire.push_back(StockPendingOps::stockOpWire(op));
  benchmark::DoNotOptimize(wire);
  for (const auto& op : taken) co_await outbox->markDone(op.id);
  co_return static_cast<int>(taken.size());
}

void BM_SettleBacklog(benchmark::State& state) {
  const int backlog = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto dir = std::make_unique<testing::TempDir>();
    auto db = std::make_unique<AppDatabase>(std::make_shared<FixedDocumentsDir>(dir->path()));
    auto outbox = std::make_unique<StockPendingOps>(*db);
    for (int i = 0; i < backlog; ++i) {
      runUntilDone(outbox->enqueueReceiptLine(3, "po-" + std::to_string(i % 20),
                                              "line-" + std::to_string(i), "u1", 1.0));
    }
    state.ResumeTiming();
    if (runUntilDone(settleAll(outbox.get())) != backlog) state.SkipWithError("not all settled");
    state.PauseTiming();
    outbox.reset();
    db.reset();
    dir.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * backlog);
}
BENCHMARK(BM_SettleBacklog)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

}  // namespace
}  // namespace morvane

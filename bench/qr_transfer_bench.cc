// The order transfer of a 60-line order with Myanmar product names (about 8 codes): writing its
// payload and cutting it into codes from the stored order, painting every code at level M, and
// importing the payload on the receiving terminal (checked, then written in one transaction).
// Goal: each at most 100 ms (median).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "app/core/documents_dir.h"
#include "app/core/event_loop.h"
#include "app/database/app_database.h"
#include "app/database/relational/connection.h"
#include "app/services/sales/transaction_chain.h"
#include "app/services/transfer/qr_transfer_service.h"
#include "app/ui/widgets/common/qr_code_view.h"
#include "tests/support/temp_dir.h"
#include "tests/support/transfer_orders.h"

namespace morvane {
namespace {

struct TransferWorld {
  TransferWorld()
      : db(std::make_shared<AppDatabase>(std::make_shared<FixedDocumentsDir>(dir.path()))),
        service(db, [] { return TransferReceiver{"b1", "u1"}; }) {
    TransactionChain chain(*db);
    id = runUntilDone(chain.createOpenTransaction(testing::myanmarTableOrder(60, "dev-S", "t4")));
  }
  std::vector<std::string> codes() {
    return runUntilDone(service.generateTransferPayload("b1", "dev-S", id));
  }

  testing::TempDir dir;
  std::shared_ptr<AppDatabase> db;
  QrTransferService service;
  std::string id;
};

void BM_GenerateAndCut(benchmark::State& state) {
  TransferWorld world;
  for (auto _ : state) benchmark::DoNotOptimize(world.codes());
  state.counters["codes"] = static_cast<double>(world.codes().size());
}
BENCHMARK(BM_GenerateAndCut)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PaintCodes(benchmark::State& state) {
  TransferWorld world;
  const std::vector<std::string> codes = world.codes();
  for (auto _ : state) {
    for (const std::string& code : codes) {
      benchmark::DoNotOptimize(QrMatrix::encode(code, QrLevel::medium));
    }
  }
}
BENCHMARK(BM_PaintCodes)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Import(benchmark::State& state) {
  TransferWorld sender;
  const std::vector<std::string> codes = sender.codes();
  const std::string payload = *assembleTransferChunks(codes);
  testing::TempDir dir;
  auto receiver = std::make_shared<AppDatabase>(std::make_shared<FixedDocumentsDir>(dir.path()));
  QrTransferService service(receiver, [] { return TransferReceiver{"b1", "u1"}; });
  for (auto _ : state) {
    const QrTransferResult result = runUntilDone(service.importTransaction(payload));
    if (!std::holds_alternative<QrTransferSuccess>(result)) state.SkipWithError("not imported");
    state.PauseTiming();
    runUntilDone(receiver->run([](Connection& c) {
      c.execute("DELETE FROM transaction_items");
      c.execute("DELETE FROM transactions");
    }));
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Import)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace morvane

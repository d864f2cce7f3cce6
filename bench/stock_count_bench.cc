// A count is recorded while the operator stands at the shelf: the take is read, the counted line
// patched in its JSON list, the whole list written back and the count queued, in one transaction.
// A take of a large shop holds thousands of lines, so this measures one count on a take of 5,000
// lines. The goal: well under the 100 ms in which a tap still feels immediate.
#include <benchmark/benchmark.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "app/core/documents_dir.h"
#include "app/core/event_loop.h"
#include "app/database/app_database.h"
#include "app/database/daos/stock_dao.h"
#include "app/services/stock/stock_module.h"
#include "tests/support/temp_dir.h"

namespace morvane {
namespace {

constexpr int kLines = 5000;

nlohmann::json bigTake() {
  nlohmann::json lines = nlohmann::json::array();
  for (int i = 0; i < kLines; ++i) {
    const std::string id = std::to_string(i);
    lines.push_back({{"id", "line-" + id},
                     {"item_name", "Item " + id},
                     {"zone", "Zone " + std::to_string(i % 12)},
                     {"unit", "pcs"},
                     {"system_quantity", i % 40},
                     {"product", {{"id", "prod-" + id}, {"name", "Item " + id}}}});
  }
  return {{"id", "st-big"},
          {"status", "in_progress"},
          {"location", {{"id", "loc"}, {"name", "Main"}}},
          {"items", lines},
          {"data_version", 1}};
}

void BM_RecordCountOnALargeTake(benchmark::State& state) {
  testing::TempDir dir;
  auto db = std::make_shared<AppDatabase>(std::make_shared<FixedDocumentsDir>(dir.path()));
  runUntilDone(db->stockDao().upsertStockTake(bigTake()));
  StockModule module(db, ApiClient());
  int next = 0;
  for (auto _ : state) {
    const std::string id = std::to_string(next++ % kLines);
    if (!runUntilDone(module.recordCountLine("line-" + id, "prod-" + id, "st-big", "u1", 3.0))) {
      state.SkipWithError("count refused");
      break;
    }
  }
}
BENCHMARK(BM_RecordCountOnALargeTake)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(100)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

}  // namespace
}  // namespace morvane

// What it costs to count a room charge of 40 lines against a folio without transaction ids, up to
// the longest folio that is counted at all, with the stay's other charges taking their lines.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "app/models/folio.h"

namespace morvane {
namespace {

using nlohmann::json;

void BM_MatchFolioByCount(benchmark::State& state) {
  const auto lines = static_cast<std::size_t>(state.range(0));
  json items = json::array();
  for (int i = 0; i < 40; ++i) {
    items.push_back(
        {{"description", "Dish " + std::to_string(i)}, {"quantity", 1}, {"unit_price", 1000 + i}});
  }
  json folio = {{"charges", json::array()}};
  for (std::size_t i = 0; i < lines; ++i) {
    const int dish = static_cast<int>(i % 40);
    folio["charges"].push_back({{"outlet_type", "minimart"},
                                {"description", "Dish " + std::to_string(dish)},
                                {"quantity", 1},
                                {"amount", 1000 + dish}});
  }
  const std::vector<FolioRival> rivals(20, FolioRival{"minimart", items, true});
  for (auto _ : state) {
    benchmark::DoNotOptimize(matchFolioCharge(folio, {"ch-1"}, "minimart", items, rivals));
  }
}
BENCHMARK(BM_MatchFolioByCount)->Arg(200)->Arg(kMaxFolioLines)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace morvane

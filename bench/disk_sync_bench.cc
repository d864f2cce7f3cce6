// The disk's floor for a durable commit: one 4 KiB write and fdatasync. Run in the same session as
// the storage benchmarks, whose durable figures are read against it.
#include <benchmark/benchmark.h>

#include "bench/disk_floor.h"
#include "tests/support/temp_dir.h"

namespace morvane {
namespace {

void BM_FdatasyncOf4KiB(benchmark::State& state) {
  testing::TempDir dir;
  bench::DiskFloor disk(dir.file("page"));
  for (auto _ : state) disk.syncPage();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FdatasyncOf4KiB)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace morvane

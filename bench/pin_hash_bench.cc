// What the slow PIN hash costs: one stored hash (each pulled or cached user), and one comparison
// (offline sign-in checks each active cached user until one matches).
#include <benchmark/benchmark.h>

#include "app/core/pin_hash.h"

namespace morvane {
namespace {

void BM_ProtectDigest(benchmark::State& state) {
  const std::string digest = PinHash::digest("1234");
  for (auto _ : state) benchmark::DoNotOptimize(PinHash::protect(digest));
}
BENCHMARK(BM_ProtectDigest)->Unit(benchmark::kMillisecond);

void BM_MatchDigest(benchmark::State& state) {
  const std::string stored = PinHash::protect(PinHash::digest("1234"));
  const std::string digest = PinHash::digest("1234");
  for (auto _ : state) benchmark::DoNotOptimize(PinHash::matches(digest, stored));
}
BENCHMARK(BM_MatchDigest)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace morvane

// The local side of the service desk's customer search: when the server finds nobody or cannot be
// reached, the desk searches its own customers by name, phone or e-mail. Over a store of 50,000
// customers (and as many other entities), one search must answer within 50 ms, so that the list
// follows the receptionist's typing. Three texts: a rare name, a common fragment that fills the
// 20 rows at once, and a phone fragment found nowhere (the whole table read).
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <string>

#include "app/core/event_loop.h"
#include "app/database/app_database.h"
#include "app/database/daos/service_desk_dao.h"
#include "app/database/relational/connection.h"
#include "tests/support/temp_dir.h"

namespace morvane {
namespace {

constexpr int kCustomers = 50'000;

void fill(AppDatabase& db) {
  runUntilDone(db.transaction([](Connection& c) {
    for (int i = 0; i < 2 * kCustomers; ++i) {
      const bool customer = i % 2 == 0;
      c.execute(
          "INSERT INTO entities (id, business_id, entity_type, name, phone, email) "
          "VALUES (?, 'b1', ?, ?, ?, ?)",
          {fmt::format("e{}", i), customer ? "customer" : "supplier",
           fmt::format("{} Customer {}", i % 97 == 0 ? "Thandar" : "Aung", i),
           fmt::format("09 {:03} {:06}", i % 1000, i), fmt::format("person{}@mail.test", i)});
    }
  }));
}

void BM_LocalCustomerSearch(benchmark::State& state, std::string text) {
  testing::TempDir dir;
  AppDatabase db(std::make_shared<FixedDocumentsDir>(dir.path()));
  fill(db);
  for (auto _ : state) {
    benchmark::DoNotOptimize(runUntilDone(db.serviceDeskDao().searchCustomers(text)));
  }
}
BENCHMARK_CAPTURE(BM_LocalCustomerSearch, rare_name, std::string("thandar customer 9"))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_LocalCustomerSearch, common_fragment, std::string("AUNG"))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_LocalCustomerSearch, found_nowhere, std::string("09 999 999999"))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace morvane

// A terminal's first meeting with a large catalog: `dev_server --products 10000` on loopback.
//
// "first_load" times the initial sync after enrolment: settings, then the 10,000 products with
// their categories, modifier groups and tables, each stored as it arrives. "first_pull" times the
// versioned pull that follows on a terminal that has none of it yet (20 pages of 500 products and
// the rest of the master data). A fresh database each run; setting it up is not timed.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "app/core/event_loop.h"
#include "app/core/log.h"
#include "app/database/app_database.h"
#include "app/services/sync/initial_sync_service.h"
#include "app/services/sync/sync_service.h"
#include "tests/support/fake_secure_store.h"
#include "tests/support/temp_dir.h"
#include "tools/dev_server/demo_business.h"
#include "tools/dev_server/dev_server.h"

namespace morvane {
namespace {

constexpr int kProducts = 10000;

struct Server {
  dev::DevServer server{[] {
    dev::DevServer::Options options;
    options.requireAuth = false;
    return options;
  }()};
  Server() {
    server.start();
    dev::installDemoBusiness(server, {.products = kProducts});
  }
};

Server& demoServer() {
  static Server server;
  return server;
}

ApiClient client() {
  ApiClientOptions options;
  options.baseUrl = demoServer().server.apiUrl();
  options.store = std::make_shared<testing::FakeSecureStore>();
  options.retryDelays = {};
  return ApiClient(std::move(options));
}

struct Terminal {
  testing::TempDir dir;
  std::shared_ptr<AppDatabase> db =
      std::make_shared<AppDatabase>(std::make_shared<FixedDocumentsDir>(dir.path()));
};

std::int64_t products(AppDatabase& db) {
  return runUntilDone(db.run([](Connection& c) {
    return c.selectFirst("SELECT COUNT(*) FROM products", {})->at(std::size_t{0}).integer();
  }));
}

void BM_FirstLoad(benchmark::State& state) {
  const LogSink previous = setLogSink([](const std::string&) {});
  for (auto _ : state) {
    state.PauseTiming();
    auto terminal = std::make_unique<Terminal>();
    InitialSyncService service(client(), terminal->db, std::make_shared<testing::FakeSecureStore>());
    state.ResumeTiming();
    runUntilDone(service.syncAll("demo-cafe"));
    state.PauseTiming();
    if (products(*terminal->db) != kProducts) state.SkipWithError("not every product was stored");
    terminal.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kProducts);
  setLogSink(previous);
}
BENCHMARK(BM_FirstLoad)->Name("first_load")->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FirstPull(benchmark::State& state) {
  const LogSink previous = setLogSink([](const std::string&) {});
  auto clock = std::shared_ptr<Clock>(&systemClock(), [](Clock*) {});
  for (auto _ : state) {
    state.PauseTiming();
    auto terminal = std::make_unique<Terminal>();
    SyncService sync(client(), terminal->db, "bench-device", [] { return true; }, clock);
    state.ResumeTiming();
    runUntilDone(sync.pullMasterData());
    state.PauseTiming();
    if (products(*terminal->db) != kProducts) state.SkipWithError("not every product was pulled");
    terminal.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kProducts);
  setLogSink(previous);
}
BENCHMARK(BM_FirstPull)->Name("first_pull")->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace morvane

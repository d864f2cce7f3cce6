// What the floor and the kitchen board cost per redraw: the kitchen board brought up to date after
// one ticket changes state with 200 open tickets (from the committed write to the board painted
// again: the tickets read again, the changed card rebuilt, the frame drawn), and
// the table grid's 15-second tick with 100 tables (the tables read again and every card redrawn).
// Each must fit one 60 Hz frame (16.7 ms).
//
// Needs a display (the widgets are real): run under Xvfb. Without one the benchmarks skip.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <gtkmm.h>

#include <memory>
#include <string>

#include "app/core/event_loop.h"
#include "app/core/provider.h"
#include "app/database/app_database.h"
#include "app/providers/floor/table_floor.h"
#include "app/providers/kitchen/kitchen_orders.h"
#include "app/providers/platform/clock_provider.h"
#include "app/providers/router/app_router.h"
#include "app/ui/screens/floor/table_grid_screen.h"
#include "app/ui/screens/kitchen/kitchen_display_screen.h"
#include "bench/widget_frame.h"
#include "tests/support/fake_clock.h"
#include "tests/support/temp_dir.h"

namespace morvane {
namespace {

constexpr int kTickets = 200;
constexpr int kTables = 100;

using bench::haveDisplay;
using bench::render;

// A terminal's database and container on a fake clock, and a router that goes nowhere.
struct Floor {
  testing::TempDir dir;
  std::shared_ptr<testing::FakeClock> clock = std::make_shared<testing::FakeClock>();
  std::shared_ptr<AppDatabase> db =
      std::make_shared<AppDatabase>(std::make_shared<FixedDocumentsDir>(dir.path()), *clock);
  ProviderContainer container;
  AppRouter router{[](const std::string&) { return std::nullopt; }, "/", nullptr};

  Floor() {
    container.overrideWithValue(databaseProvider, db);
    container.overrideWithValue<Clock>(clockProvider, clock);
  }
  ~Floor() {
    container.dispose();
    db->close();
  }
  void exec(std::string sql, SqlArgs args = {}) {
    runUntilDone(db->run([sql, args](Connection& c) { c.execute(sql, args); }));
  }
};

void BM_KitchenBoardAfterOneStatusChange(benchmark::State& state) {
  if (!haveDisplay()) return state.SkipWithError("no display");
  Floor floor;
  floor.exec(
      "INSERT INTO transactions (id, business_id, user_id, device_id, created_at, seq_no, "
      "checksum) VALUES ('s1', 'b1', 'u1', 'd1', 0, 1, 'c0ffee')");
  runUntilDone(floor.db->transaction([&](Connection& c) {
    const auto now = DateTime::fromTimePoint(floor.clock->now());
    for (int i = 0; i < kTickets; ++i) {
      c.execute(
          "INSERT INTO kitchen_orders (id, transaction_id, station, items, created_at, "
          "course_number) VALUES (?, 's1', 'Kitchen', ?, ?, ?)",
          {fmt::format("k{:03d}", i),
           R"([{"name":"Soup","qty":2,"notes":"no onion"},{"name":"Rice","qty":1}])",
           now.plusMicroseconds(-1'000'000LL * (kTickets - i)), std::int64_t{i % 3 + 1}});
    }
  }));
  Gtk::OffscreenWindow window;
  window.set_default_size(1280, 720);
  auto* board =
      Gtk::make_managed<KitchenDisplayScreen>(ScreenContext{floor.container, floor.router});
  window.add(*board);
  window.show_all();
  auto tickets = floor.container.read(kitchenOrdersProvider);
  pumpUntil([&] { return board->cards().size() == kTickets; });
  render(window);
  int deliveries = 0;
  Subscription counting = tickets->listen([&](const auto& s) {
    if (!s.isLoading) ++deliveries;
  });
  int i = 0;
  for (auto _ : state) {
    // The write itself (a durable commit) is the store's cost, measured with the stores; the
    // board's begins when the write is announced.
    state.PauseTiming();
    const std::string id = fmt::format("k{:03d}", i++ % kTickets);
    const int before = deliveries;
    floor.exec(
        "UPDATE kitchen_orders SET status = CASE status WHEN 'pending' THEN 'accepted' "
        "ELSE 'pending' END WHERE id = ?",
        {id});
    state.ResumeTiming();
    while (deliveries == before) g_main_context_iteration(nullptr, TRUE);
    render(window);  // the card shows its new state and buttons
  }
  if (board->cards().size() != kTickets) state.SkipWithError("board lost tickets");
}
BENCHMARK(BM_KitchenBoardAfterOneStatusChange)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TableGridTick(benchmark::State& state) {
  if (!haveDisplay()) return state.SkipWithError("no display");
  Floor floor;
  runUntilDone(floor.db->transaction([&](Connection& c) {
    const std::string started = DateTime::fromTimePoint(floor.clock->now()).toIso8601String();
    const char* zones[] = {"Main hall", "Terrace", "Bar", "Patio"};
    for (int i = 0; i < kTables; ++i) {
      const bool occupied = i % 3 == 0;
      c.execute(
          "INSERT INTO assets (id, business_id, asset_type, name, status, zone, "
          "active_transaction_id, custom_data) VALUES (?, 'b1', 'table', ?, ?, ?, ?, ?)",
          {fmt::format("t{:03d}", i), fmt::format("T{}", i + 1),
           occupied ? "occupied" : "available", zones[i % 4],
           occupied ? SqlValue(fmt::format("s{}", i)) : SqlValue(),
           fmt::format(R"({{"seats":4,"order_started_at":"{}"}})", started)});
    }
  }));
  Gtk::OffscreenWindow window;
  window.set_default_size(1280, 720);
  auto* grid = Gtk::make_managed<TableGridScreen>(ScreenContext{floor.container, floor.router});
  window.add(*grid);
  window.show_all();
  auto tables = floor.container.read(tableAssetsProvider);
  pumpUntil([&] { return grid->columns() > 0 && !tables->state().isLoading; });
  render(window);
  for (auto _ : state) {
    floor.clock->advance(TableGridScreen::kRefreshInterval);  // the tick reads the tables again
    while (tables->state().isLoading) g_main_context_iteration(nullptr, TRUE);
    render(window);  // every card redrawn with its timer
  }
}
BENCHMARK(BM_TableGridTick)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace morvane

// What listing the rooms a walk-in may take costs on a large hotel: 300 rooms (most of them free
// or waiting to be cleaned) and 2,000 work orders, a tenth of them still open. It must stay within
// 50 ms; the list is read in one transaction with one query for the rooms under maintenance.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <memory>
#include <string>

#include "app/core/event_loop.h"
#include "app/database/app_database.h"
#include "app/providers/hospitality/walk_in_booking_provider.h"
#include "tests/support/fake_clock.h"
#include "tests/support/temp_dir.h"

namespace morvane {
namespace {

constexpr int kRooms = 300;
constexpr int kWorkOrders = 2000;

void BM_WalkInAvailableRooms(benchmark::State& state) {
  testing::TempDir dir;
  testing::FakeClock clock;
  auto db = std::make_shared<AppDatabase>(std::make_shared<FixedDocumentsDir>(dir.path()), clock);
  runUntilDone(db->transaction([](Connection& c) {
    for (int t = 0; t < 5; ++t) {
      c.execute(
          "INSERT INTO room_types (id, business_id, name, base_rate, is_active, position) "
          "VALUES (?, 'b1', ?, ?, ?, ?)",
          {fmt::format("t{}", t), fmt::format("Type {}", t), 40000.0 + t * 10000, t != 4,
           std::int64_t{t}});
    }
    const char* statuses[] = {"available", "available", "dirty", "occupied", "out_of_order"};
    for (int i = 0; i < kRooms; ++i) {
      c.execute(
          "INSERT INTO rooms (id, business_id, room_type_id, name, status) "
          "VALUES (?, 'b1', ?, ?, ?)",
          {fmt::format("r{:03d}", i), fmt::format("t{}", i % 5), fmt::format("{}", 100 + i),
           statuses[i % 5]});
    }
    for (int i = 0; i < kWorkOrders; ++i) {
      c.execute(
          "INSERT INTO maintenance_work_orders (id, business_id, room_id, title, status, "
          "created_at) VALUES (?, 'b1', ?, 'Fault', ?, 0)",
          {fmt::format("w{:04d}", i), fmt::format("r{:03d}", (i * 7) % kRooms),
           i % 10 == 0 ? "open" : "resolved"});
    }
  }));
  WalkInBookingNotifier booking(db, clock);
  std::size_t offered = 0;
  for (auto _ : state) {
    offered = runUntilDone(booking.getAvailableRooms()).size();
  }
  if (offered != kRooms * 3 / 5) state.SkipWithError("unexpected room count");
  db->close();
}
BENCHMARK(BM_WalkInAvailableRooms)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace morvane

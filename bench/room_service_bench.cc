// What the room-service screen costs to open over a catalog of 2,000 active products: from the
// screen being built to its first frame painted (the menu grid laid out with tiles only near the
// visible rows). The lists it shows are already read, as on a till that has run a while. It must
// stay within 100 ms.
//
// Needs a display (the widgets are real): run under Xvfb. Without one the benchmark skips.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <gtkmm.h>

#include <memory>
#include <string>

#include "app/core/event_loop.h"
#include "app/core/provider.h"
#include "app/database/app_database.h"
#include "app/providers/catalog/sale_catalog_providers.h"
#include "app/providers/hospitality/charge_to_room_provider.h"
#include "app/providers/hospitality/hotel_providers.h"
#include "app/providers/router/app_router.h"
#include "app/ui/screens/hotel/room_service_screen.h"
#include "bench/widget_frame.h"
#include "tests/support/temp_dir.h"

namespace morvane {
namespace {

constexpr int kProducts = 2000;

void BM_RoomServiceFirstFrame(benchmark::State& state) {
  if (!bench::haveDisplay()) return state.SkipWithError("no display");
  testing::TempDir dir;
  auto db = std::make_shared<AppDatabase>(std::make_shared<FixedDocumentsDir>(dir.path()));
  ProviderContainer container;
  container.overrideWithValue(databaseProvider, db);
  AppRouter router{[](const std::string&) { return std::nullopt; }, "/", nullptr};
  runUntilDone(db->transaction([](Connection& c) {
    for (int i = 0; i < kProducts; ++i) {
      c.execute(
          "INSERT INTO products (id, business_id, name, price, position, is_active) "
          "VALUES (?, 'b1', ?, ?, ?, 1)",
          {fmt::format("p{:04d}", i), fmt::format("Dish number {}", i), 1500.0 + i,
           std::int64_t{i}});
    }
    c.execute(
        "INSERT INTO hotel_reservations (id, business_id, room_name, guest_name, check_in_date, "
        "check_out_date, status) VALUES ('r1', 'b1', '101', 'Mya', 0, 86400, 'checked_in')");
  }));
  // The lists are read once, before the screen opens.
  auto products = container.read(allProductsProvider);
  auto guests = container.read(checkedInReservationsProvider);
  auto orders = container.read(activeRoomServiceOrdersProvider);
  pumpUntil([&] {
    return products->state().hasValue() && guests->state().hasValue() && orders->state().hasValue();
  });
  if (!products->state().value || products->state().value->size() != kProducts) {
    return state.SkipWithError("products not loaded");
  }
  for (auto _ : state) {
    Gtk::OffscreenWindow window;
    window.set_default_size(1280, 720);
    auto* screen = Gtk::make_managed<RoomServiceScreen>(ScreenContext{container, router});
    window.add(*screen);
    window.show_all();
    bench::render(window);
    bench::render(window);  // the grid lays its tiles out once it knows its width
    state.PauseTiming();
    window.remove();
    bench::drain();
    state.ResumeTiming();
  }
  container.dispose();
  db->close();
}
BENCHMARK(BM_RoomServiceFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace morvane

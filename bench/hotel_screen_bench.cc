// What the hotel screen costs on a large property: its first layout with 200 rooms, 40 KTV rooms
// (20 in session), 100 of today's stays and 50 open housekeeping tasks, within 150 ms; and one
// room's status change, redrawn within 16.7 ms (one frame) by building that room's tile alone.
// The lists are already read, as on a desk that has run a while; events are empty.
//
// Needs a display (the widgets are real): run under Xvfb. Without one the benchmarks skip.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <gtkmm.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/core/event_loop.h"
#include "app/core/provider.h"
#include "app/database/app_database.h"
#include "app/providers/hospitality/event_providers.h"
#include "app/providers/hospitality/hotel_providers.h"
#include "app/providers/hospitality/ktv_providers.h"
#include "app/providers/router/app_router.h"
#include "app/ui/screens/hotel/hotel_screen.h"
#include "bench/widget_frame.h"
#include "tests/support/temp_dir.h"

namespace morvane {
namespace {

// Seeds a temporary database with a property, waits until the providers have read it, then times
// HotelScreen drawing into an offscreen window. The Desk is built before the timed loop, and both
// benchmarks stop early if its main lists are not of the expected size. The first makes a new
// window and screen in each iteration. The second keeps one screen, emits changed room lists
// straight into the rooms provider and counts the tiles built, so its timed loop writes nothing to
// the database.
constexpr int kRooms = 200;
constexpr int kKtvRooms = 40;
constexpr int kStays = 100;
constexpr int kTasks = 50;

// A property of that size, its lists read once.
struct Desk {
  testing::TempDir dir;
  std::shared_ptr<AppDatabase> db =
      std::make_shared<AppDatabase>(std::make_shared<FixedDocumentsDir>(dir.path()));
  ProviderContainer container;
  AppRouter router{[](const std::string&) { return std::nullopt; }, "/", nullptr};

  Desk() {
    // The overrides go in before the first read below, so the providers find this database and the
    // fixed event lists when they are built.
    container.overrideWithValue(databaseProvider, db);
    // Both event lists already hold an empty value, so the screen has no event query to wait for.
    // The loop goes over pointers so that the providers are not copied.
    for (const auto* events : {&eventsTodayProvider, &eventsUpcomingProvider}) {
      auto none = std::make_shared<EventList>();
      none->emit({});
      container.overrideWithValue(*events, none);
    }
    // Whole seconds since the epoch, taken once so that session starts and stay dates all count
    // from the same moment.
    const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    runUntilDone(db->transaction([now](Connection& c) {
      const char* statuses[] = {"available", "occupied", "dirty", "out_of_order"};
      for (int i = 0; i < kRooms; ++i) {
        // Matches the place of "occupied" in statuses, so only those rooms get a guest: room-001
        // is named "101" and holds "Guest 1", while room-002 is dirty and has none.
        const bool occupied = i % 4 == 1;
        c.execute(
            "INSERT INTO rooms (id, business_id, name, status, guest_name) VALUES (?, 'b1', ?, ?, ?)",
            {fmt::format("room-{:03d}", i), fmt::format("{}", 100 + i), statuses[i % 4],
             occupied ? SqlValue(fmt::format("Guest {}", i)) : SqlValue()});
      }
      for (int i = 0; i < kKtvRooms; ++i) {
        const bool running = i % 2 == 0;
        c.execute(
            "INSERT INTO ktv_rooms (id, business_id, name, status, rate_per_hour) "
            "VALUES (?, 'b1', ?, ?, 120)",
            {fmt::format("ktv-{:02d}", i), fmt::format("KTV {}", i + 1),
             running ? "occupied" : "available"});
        // Only even rooms get a session, 20 in all, each pair started 20 minutes apart: ktv-00
        // starts now, ktv-02 started 1,200 seconds ago and ktv-38 22,800 seconds ago.
        if (!running) continue;
        c.execute(
            "INSERT INTO ktv_sessions (id, room_id, started_at, fb_total) VALUES (?, ?, ?, 25)",
            {fmt::format("s-{:02d}", i), fmt::format("ktv-{:02d}", i), now - 600 * i});
      }
      // Stays name their room by its number, "100" to "199", the names given to the first 100
      // rooms above. Each began an hour ago and ends a day from now.
      for (int i = 0; i < kStays; ++i) {
        c.execute(
            "INSERT INTO hotel_reservations (id, business_id, room_name, guest_name, "
            "check_in_date, check_out_date, status) VALUES (?, 'b1', ?, ?, ?, ?, 'checked_in')",
            {fmt::format("res-{:03d}", i), fmt::format("{}", 100 + i), fmt::format("Guest {}", i),
             now - 3600, now + 86400});
      }
      for (int i = 0; i < kTasks; ++i) {
        c.execute(
            "INSERT INTO housekeeping_tasks (id, business_id, room_id, room_name) "
            "VALUES (?, 'b1', ?, ?)",
            {fmt::format("hk-{:02d}", i), fmt::format("room-{:03d}", i), fmt::format("{}", 100 + i)});
      }
    }));
    auto rooms = container.read(hotelRoomsProvider);
    auto stays = container.read(hotelReservationsProvider);
    auto tasks = container.read(hotelHousekeepingProvider);
    auto stats = container.read(hotelStatsProvider);
    auto ktv = container.read(ktvRoomsLocalProvider);
    auto ktvStats = container.read(ktvLocalStatsProvider);
    auto sessions = container.read(ktvActiveSessionsProvider);
    // A value in each of the seven ends the wait, whatever its size; full() checks the sizes
    // afterwards.
    pumpUntil([&] {
      return rooms->state().hasValue() && stays->state().hasValue() && tasks->state().hasValue() &&
             stats->state().hasValue() && ktv->state().hasValue() &&
             ktvStats->state().hasValue() && sessions->state().hasValue();
    });
  }
  // The container is disposed of while the database is still open, so the providers are gone
  // before what they read from closes.
  ~Desk() {
    container.dispose();
    db->close();
  }
  // False when a list has no value or the wrong number of rows, so a benchmark does not time a
  // half-empty screen. The sessions and the two stats are not checked here.
  bool full() {
    const auto& rooms = container.read(hotelRoomsProvider)->state().value;
    const auto& stays = container.read(hotelReservationsProvider)->state().value;
    const auto& tasks = container.read(hotelHousekeepingProvider)->state().value;
    const auto& ktv = container.read(ktvRoomsLocalProvider)->state().value;
    return rooms && rooms->size() == kRooms && stays && stays->size() == kStays && tasks &&
           tasks->size() == kTasks && ktv && ktv->size() == kKtvRooms;
  }
};

void BM_HotelScreenFirstLayout(benchmark::State& state) {
  if (!bench::haveDisplay()) return state.SkipWithError("no display");
  Desk desk;
  if (!desk.full()) return state.SkipWithError("the property did not load");
  for (auto _ : state) {
    Gtk::OffscreenWindow window;
    window.set_default_size(1280, 720);
    window.add(*Gtk::make_managed<HotelScreen>(ScreenContext{desk.container, desk.router}));
    window.show_all();
    bench::render(window);
    state.PauseTiming();
    // Taking the managed screen out of the window lets it go, and drain() runs here so that
    // leftover work stays out of the next iteration's time.
    window.remove();
    bench::drain();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_HotelScreenFirstLayout)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_HotelRoomStatusChange(benchmark::State& state) {
  if (!bench::haveDisplay()) return state.SkipWithError("no display");
  Desk desk;
  if (!desk.full()) return state.SkipWithError("the property did not load");
  Gtk::OffscreenWindow window;
  window.set_default_size(1280, 720);
  auto* screen = Gtk::make_managed<HotelScreen>(ScreenContext{desk.container, desk.router});
  window.add(*screen);
  window.show_all();
  bench::render(window);
  // The same notifier the screen shows its rooms from. The list is a copy, so it can be edited and
  // emitted again on every iteration.
  auto rooms = desk.container.read(hotelRoomsProvider);
  std::vector<Room> list = *rooms->state().value;
  // Read after the first render, so the tiles built for the initial layout are not counted as
  // changes.
  const int built = screen->roomTilesBuilt();
  int changes = 0;
  for (auto _ : state) {
    Room& room = list[0];  // shown at the top of the grid
    // Room 0 is seeded as available, so it turns dirty first and then flips back and forth; each
    // emitted list therefore differs from the last in exactly this room.
    room.status = room.status == "available" ? "dirty" : "available";
    rooms->emit(list);  // as the room table's query answers after the change
    bench::render(window);
    ++changes;
  }
  // The count must match exactly: after 10 changes it is built + 10. A higher count means other
  // tiles were rebuilt, a lower one that a change did not build its tile.
  if (screen->roomTilesBuilt() != built + changes) state.SkipWithError("more than one tile built");
  // The screen is taken down while desk, and with it the container and router it was given, is
  // still alive.
  window.remove();
  bench::drain();
}
BENCHMARK(BM_HotelRoomStatusChange)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace morvane

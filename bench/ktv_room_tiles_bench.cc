// What the KTV block costs while sessions run, with 60 running tiles: one clock tick (every tile's
// timer fires and rewrites its clock and projection, then the frame is drawn) and one frame of the
// glow's pulse on all 60. Each must stay within 2 ms; medians of five runs are reported.
//
// The display's animations are off while they run: the glows then hold still at the middle of
// their pulse (so each is still drawn at a strength below full) and the frame clock brings no pulse
// frame of its own into a measured tick, whose number would grow with the time each iteration
// takes; the pulse benchmark moves the glows itself, one frame an iteration.
//
// Needs a display (the widgets are real): run under Xvfb. Without one the benchmarks skip.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <gtkmm.h>

#include <chrono>
#include <vector>

#include "app/ui/widgets/hotel/ktv_room_card.h"
#include "bench/widget_frame.h"
#include "tests/support/fake_clock.h"

namespace morvane {
namespace {

constexpr int kTiles = 60;

using bench::haveDisplay;
using bench::render;

// Sixty rooms in session, started a minute apart, in a grid of six a row.
struct Tiles {
  testing::FakeClock clock;
  Gtk::OffscreenWindow window;
  Gtk::Grid grid;
  std::vector<KtvRoomCard*> cards;

  Tiles() {
    Gtk::Settings::get_default()->property_gtk_enable_animations() = false;
    window.set_default_size(1280, 720);
    grid.set_column_homogeneous(true);
    for (int i = 0; i < kTiles; ++i) {
      KtvRoomView room{.id = fmt::format("k{}", i),
                       .name = fmt::format("Room {}", i + 1),
                       .tier = "VIP",
                       .status = "occupied",
                       .sessionStartedAt = DateTime::fromTimePoint(clock.now() - std::chrono::minutes(i)),
                       .ratePerHour = 120,
                       .guestCount = 4,
                       .packageName = "Party pack"};
      auto* card = Gtk::make_managed<KtvRoomCard>(clock, room, 25.0, [] {});
      grid.attach(*card, i % 6, i / 6);
      cards.push_back(card);
    }
    window.add(grid);
    window.show_all();
    for (KtvRoomCard* card : cards) card->pulseAt(KtvRoomCard::kPulsePeriod / 2);
    render(window);
  }
  int fills() const {
    int total = 0;
    for (const KtvRoomCard* card : cards) total += card->fills();
    return total;
  }
};

void BM_KtvClockTickOf60Tiles(benchmark::State& state) {
  if (!haveDisplay()) return state.SkipWithError("no display");
  Tiles tiles;
  const int fills = tiles.fills();
  for (auto _ : state) {
    tiles.clock.advance(std::chrono::seconds(1));  // every tile's timer fires
    render(tiles.window);
  }
  if (tiles.fills() != fills) state.SkipWithError("a tick rebuilt a tile");
}
BENCHMARK(BM_KtvClockTickOf60Tiles)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_KtvPulseFrameOf60Tiles(benchmark::State& state) {
  if (!haveDisplay()) return state.SkipWithError("no display");
  Tiles tiles;
  long long ms = 0;
  for (auto _ : state) {
    ms += 16;  // one 60 Hz frame later
    for (KtvRoomCard* card : tiles.cards) card->pulseAt(std::chrono::milliseconds(ms));
    render(tiles.window);
  }
}
BENCHMARK(BM_KtvPulseFrameOf60Tiles)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace morvane

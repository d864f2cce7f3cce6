// What the service desk's schedule costs on screen: a day of 300 appointments built and drawn from
// nothing (the Schedule tab opened; goal 100 ms), and the 30-second refresh that brings the same
// appointments back (read again, compared, drawn; goal one 60 Hz frame, 16.7 ms) without
// rebuilding a card.
//
// Needs a display (the widgets are real): run under Xvfb. Without one the benchmarks skip.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <gtkmm.h>

#include <memory>
#include <string>

#include "app/core/async_value.h"
#include "app/core/event_loop.h"
#include "app/providers/service_desk/service_desk_data.h"
#include "app/ui/widgets/service_desk/schedule_panel.h"
#include "bench/widget_frame.h"
#include "tests/support/fake_clock.h"

namespace morvane {
namespace {

constexpr int kAppointments = 300;

using bench::haveDisplay;
using bench::render;

ScheduleData busyDay() {
  JsonMaps items;
  for (int i = 0; i < kAppointments; ++i) {
    items.push_back({{"id", fmt::format("appt-{:03d}", i)},
                     {"status", std::string(kScheduleStatuses[i % kScheduleStatuses.size()])},
                     {"entity", {{"name", fmt::format("Customer {}", i)}, {"phone", "09 222"}}},
                     {"service_name", i % 2 == 0 ? "Swedish Massage" : "Signature Facial"},
                     {"staff_name", i % 3 == 0 ? "Thiri" : "Nandar"},
                     {"scheduled_at", fmt::format("2026-03-05T{:02d}:{:02d}:00Z", 8 + i % 10,
                                                  (i * 7) % 60)},
                     {"duration", 45 + 15 * (i % 3)},
                     {"price", 38000}});
  }
  return groupServerAppointments(items);
}

// The server's answer again: the same appointments.
Task<ScheduleData> sameDay(ScheduleData day) { co_return day; }

void BM_ScheduleOf300Built(benchmark::State& state) {
  if (!haveDisplay()) return state.SkipWithError("no display");
  testing::FakeClock clock;
  const ScheduleData day = busyDay();
  for (auto _ : state) {
    auto schedule = std::make_shared<AsyncNotifier<ScheduleData>>();
    schedule->emit(day);
    Gtk::OffscreenWindow window;
    window.set_default_size(900, 720);
    auto* panel = Gtk::make_managed<SchedulePanel>(schedule, clock, [](const nlohmann::json&) {});
    window.add(*panel);
    window.show_all();
    render(window);
    state.PauseTiming();
    window.remove();
    bench::drain();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ScheduleOf300Built)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScheduleRefreshWithTheSameDay(benchmark::State& state) {
  if (!haveDisplay()) return state.SkipWithError("no display");
  testing::FakeClock clock;
  const ScheduleData day = busyDay();
  auto schedule = std::make_shared<AsyncNotifier<ScheduleData>>([day] { return sameDay(day); });
  Gtk::OffscreenWindow window;
  window.set_default_size(900, 720);
  auto* panel = Gtk::make_managed<SchedulePanel>(schedule, clock, [](const nlohmann::json&) {});
  window.add(*panel);
  window.show_all();
  pumpUntil([&] { return !schedule->state().isLoading; });
  render(window);
  const int built = panel->sectionsBuilt();
  for (auto _ : state) {
    clock.advance(SchedulePanel::kRefreshInterval);  // the tick reads the schedule again
    while (schedule->state().isLoading) g_main_context_iteration(nullptr, TRUE);
    render(window);
  }
  if (panel->sectionsBuilt() != built) state.SkipWithError("the refresh rebuilt cards");
}
BENCHMARK(BM_ScheduleRefreshWithTheSameDay)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace morvane

// What the gym reception costs on screen: a status chip switched over a list of 1,000 members (a
// card is built when the list first reaches it and kept for the reply; a chip shows and hides the
// cards built and builds those it newly reaches), and the week's timetable built and drawn from 300
// classes (seven painted days, each painting the cards in view). Goal for each: one 60 Hz frame,
// 16.7 ms. The timetable's counters split each round into the time its first frame spends painting
// the timetable ("draw_ms", over "draws" paints) and the rest: building, styling and layout
// ("build_ms").
//
// Needs a display (the widgets are real): run under Xvfb. Without one the benchmarks skip.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <gtkmm.h>

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/core/async_value.h"
#include "app/core/event_loop.h"
#include "app/core/log.h"
#include "app/providers/gym/gym_data.h"
#include "app/services/hospitality/vertical_api_service.h"
#include "app/ui/widgets/gym/class_timetable.h"
#include "app/ui/widgets/gym/member_search_area.h"
#include "bench/widget_frame.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_secure_store.h"

namespace morvane {
namespace {

using bench::haveDisplay;
using bench::render;
using nlohmann::json;

constexpr std::array<const char*, 5> kStatuses = {"active", "expiring", "expired", "frozen",
                                                  "Active"};

GymRecords manyMembers(int count) {
  GymRecords members;
  for (int i = 0; i < count; ++i) {
    members.push_back({{"id", fmt::format("m-{:04d}", i)},
                       {"name", fmt::format("Member {}", i)},
                       {"tier_name", i % 3 == 0 ? "Gold" : "Silver"},
                       {"membership_status", kStatuses[i % kStatuses.size()]},
                       {"expiry_date", "2027-03-31"},
                       {"visit_count", i % 90}});
  }
  return members;
}

GymRecords manyClasses(int count) {
  static constexpr const char* kDays[] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                          "Friday", "Saturday", "Sunday"};
  GymRecords classes;
  for (int i = 0; i < count; ++i) {
    classes.push_back({{"id", fmt::format("cls-{:03d}", i)},
                       {"day_of_week", kDays[i % 7]},
                       {"class_name", fmt::format("Class {}", i)},
                       {"start_time", fmt::format("{}:{:02d}", 6 + (i * 5) % 15, (i * 7) % 60)},
                       {"instructor_name", i % 2 == 0 ? "Hnin Si" : ""},
                       {"enrolled_count", i % 21},
                       {"capacity", 20}});
  }
  return classes;
}

// A client of a server that is not there: the search the area starts with ends at once, empty.
std::shared_ptr<VerticalApiService> nowhere() {
  ApiClientOptions options;
  options.baseUrl = "http://127.0.0.1:9/api/v1";
  options.store = std::make_shared<testing::FakeSecureStore>();
  options.retryDelays = {};
  return std::make_shared<VerticalApiService>(ApiClient(options));
}

void BM_MemberChipSwitchedOver1000(benchmark::State& state) {
  if (!haveDisplay()) return state.SkipWithError("no display");
  const LogSink previous = setLogSink([](const std::string&) {});
  testing::FakeClock clock;
  Gtk::OffscreenWindow window;
  window.set_default_size(900, 720);
  auto* area = Gtk::make_managed<MemberSearchArea>(nowhere(), clock, "bench", "Search",
                                                   [](const json&) {});
  window.add(*area);
  window.show_all();
  pumpUntil([&] { return !area->loading(); });
  area->showMembers(manyMembers(1000));
  render(window);
  int turn = 0;
  for (auto _ : state) {
    area->setFilter(turn++ % 2 == 0 ? "active" : "all");
    render(window);
  }
  setLogSink(previous);
}
BENCHMARK(BM_MemberChipSwitchedOver1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TimetableOf300Built(benchmark::State& state) {
  if (!haveDisplay()) return state.SkipWithError("no display");
  using Clock = std::chrono::steady_clock;
  const GymRecords classes = manyClasses(300);
  std::chrono::duration<double, std::milli> total{0}, drawing{0};
  int draws = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    auto schedules = std::make_shared<AsyncNotifier<GymRecords>>();
    schedules->emit(classes);
    Gtk::OffscreenWindow window;
    window.set_default_size(900, 720);
    auto* timetable = Gtk::make_managed<ClassTimetable>(schedules, [](const json&) {});
    // The time spent painting the timetable, wherever in the round its frame comes.
    Clock::time_point drawStart;
    timetable->signal_draw().connect(
        [&](const Cairo::RefPtr<Cairo::Context>&) {
          drawStart = Clock::now();
          return false;
        },
        false);
    timetable->signal_draw().connect(
        [&](const Cairo::RefPtr<Cairo::Context>&) {
          drawing += Clock::now() - drawStart;
          ++draws;
          return false;
        },
        true);
    window.add(*timetable);
    window.show_all();
    render(window);
    total += Clock::now() - start;
    state.PauseTiming();
    window.remove();
    bench::drain();
    state.ResumeTiming();
  }
  using benchmark::Counter;
  state.counters["build_ms"] = Counter((total - drawing).count(), Counter::kAvgIterations);
  state.counters["draw_ms"] = Counter(drawing.count(), Counter::kAvgIterations);
  state.counters["draws"] = Counter(draws, Counter::kAvgIterations);
}
BENCHMARK(BM_TimetableOf300Built)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace morvane

// What the service desk's schedule costs on screen: a day of 300 appointments built and drawn from
// nothing (the Schedule tab opened; goal 100 ms), and the 30-second refresh that brings the same
// appointments back (read again, compared, drawn; goal one 60 Hz frame, 16.7 ms) without
// rebuilding a card. And the wait behind the note's "Gallery": a 12-megapixel photo written as a
// JPEG of at most 1200 by 1200 at quality 85 (goal 300 ms).
//
// Needs a display (the widgets are real): run under Xvfb. Without one the benchmarks skip.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <gtkmm.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/core/async_value.h"
#include "app/core/event_loop.h"
#include "app/providers/service_desk/service_desk_data.h"
#include "app/services/platform/photo_encoding.h"
#include "app/ui/widgets/service_desk/schedule_panel.h"
#include "bench/widget_frame.h"
#include "tests/support/fake_clock.h"
#include "tests/support/temp_dir.h"

namespace morvane {
namespace {

constexpr int kAppointments = 300;

using bench::haveDisplay;
using bench::render;

ScheduleData busyDay() {
  JsonMaps items;
  for (int i = 0; i < kAppointments; ++i) {
    items.push_back(
        {{"id", fmt::format("appt-{:03d}", i)},
         {"status", std::string(kScheduleStatuses[i % kScheduleStatuses.size()])},
         {"entity", {{"name", fmt::format("Customer {}", i)}, {"phone", "09 222"}}},
         {"service_name", i % 2 == 0 ? "Swedish Massage" : "Signature Facial"},
         {"staff_name", i % 3 == 0 ? "Thiri" : "Nandar"},
         {"scheduled_at", fmt::format("2026-03-05T{:02d}:{:02d}:00Z", 8 + i % 10, (i * 7) % 60)},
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
    // An offscreen window takes the size its content asks for, not its default size: without a
    // size of its own it would be a few rows high, unlike the till's screen.
    window.set_size_request(900, 720);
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
  window.set_size_request(900, 720);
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

// A camera-like 4000 by 3000 photo: smooth shading with fine grain, so the encoder has real work.
std::string twelveMegapixelPhoto(const std::string& folder) {
  auto pixbuf = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, false, 8, 4000, 3000);
  guint8* pixels = pixbuf->get_pixels();
  const int stride = pixbuf->get_rowstride();
  for (int y = 0; y < 3000; ++y) {
    for (int x = 0; x < 4000; ++x) {
      guint8* p = pixels + y * stride + x * 3;
      const int grain = (x * 7919 + y * 104729) % 23;
      p[0] = static_cast<guint8>((x / 16 + grain) & 0xFF);
      p[1] = static_cast<guint8>((y / 12 + grain) & 0xFF);
      p[2] = static_cast<guint8>(((x + y) / 28 + grain) & 0xFF);
    }
  }
  const std::string path = folder + "/gallery.jpg";
  pixbuf->save(path, "jpeg", {"quality"}, {"92"});
  return path;
}

void BM_GalleryPhotoForANote(benchmark::State& state) {
  testing::TempDir dir;
  const std::string source = twelveMegapixelPhoto(dir.path());
  const std::string target = dir.path() + "/service_note.jpg";
  for (auto _ : state) writeScaledJpeg(source, target, 85, 1200, 1200);
  const ImageSize size = imageSize(target);
  if (size.width > 1200 || size.height > 1200) state.SkipWithError("the photo does not fit");
}
BENCHMARK(BM_GalleryPhotoForANote)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace morvane

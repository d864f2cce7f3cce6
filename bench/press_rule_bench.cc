// What the window's press rule costs: after every frame it notes what is drawn where, and on a
// press it notes it again and judges the point. Measured on a full sale screen's worth of widgets
// (a grid of 2,000 products, of which the rows in view and a screen's worth on either side are
// built, beside a cart of 30 lines) and on the front desk's grid of 60 running KTV rooms, each note
// must stay within a thirtieth of a 60 Hz frame (0.5 ms), so that animating screens (a spinner, a
// sliding sheet, the rooms' glow) keep their frame rate.
//
// Needs a display (the widgets are real): run under Xvfb. Without one it skips.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <gtkmm.h>

#include <memory>
#include <string>
#include <vector>

#include "app/core/provider.h"
#include "app/providers/router/app_router.h"
#include "app/providers/sales/cart_provider.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/press_settle.h"
#include "app/ui/widgets/hotel/desk_tile_grids.h"
#include "app/ui/widgets/pos/cart_panel.h"
#include "app/ui/widgets/pos/product_grid.h"
#include "bench/widget_frame.h"
#include "tests/support/catalog_rows.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_membership_source.h"

namespace morvane {
namespace {

using bench::drain;
using bench::haveDisplay;
using bench::render;

// With argument 0, presses at one point of `window` on a screen that has long stood still: each
// is judged (what is drawn noted once more, the point looked up in what was drawn lately) and
// taken. With 1, the note alone that follows every frame drawn.
void measure(benchmark::State& state, Gtk::OffscreenWindow& window, Gtk::Widget& host,
             testing::FakeClock& clock) {
  PressSettle* rule = PressSettle::of(host);
  if (rule == nullptr) return state.SkipWithError("the window has no press rule");
  if (state.range(0) == 1) {
    GdkFrameClock* frames = gtk_widget_get_frame_clock(GTK_WIDGET(window.gobj()));
    if (frames == nullptr) return state.SkipWithError("the window has no frame clock");
    for (auto _ : state) g_signal_emit_by_name(frames, "after-paint");
    drain();
    return;
  }
  GdkEvent* press = gdk_event_new(GDK_BUTTON_PRESS);
  press->button.window = GDK_WINDOW(g_object_ref(window.get_window()->gobj()));
  press->button.button = GDK_BUTTON_PRIMARY;
  press->button.x = 300;
  press->button.y = 300;
  GdkEvent* release = gdk_event_copy(press);
  release->type = GDK_BUTTON_RELEASE;
  for (auto _ : state) {
    const bool dropped = rule->drops(press);
    benchmark::DoNotOptimize(dropped);
    state.PauseTiming();
    rule->drops(release);
    clock.advance(PressSettle::kWatch);
    state.ResumeTiming();
  }
  gdk_event_free(release);
  gdk_event_free(press);
  drain();
}

void BM_PressRuleOnASaleScreen(benchmark::State& state) {
  if (!haveDisplay()) return state.SkipWithError("no display");
  testing::FakeClock clock;
  auto cart = std::make_shared<CartNotifier>(
      [] { return std::make_shared<testing::FakeMembershipSource>(); });
  std::vector<CartItem> lines;
  for (int i = 0; i < 30; ++i) {
    lines.emplace_back(CartProduct{fmt::format("p{}", i), fmt::format("Product {}", i), 1000});
  }
  cart->loadRecalledItems(lines);
  ProviderContainer container;
  AppRouter router{[](const std::string&) { return std::nullopt; }, "/pos", nullptr};
  Gtk::OffscreenWindow window;
  window.set_default_size(1280, 720);
  OverlayHost host(clock);
  Gtk::Box page(Gtk::ORIENTATION_HORIZONTAL);
  ProductGrid grid([](const Product&) {});
  std::vector<Product> products;
  for (int i = 0; i < 2'000; ++i) {
    products.push_back(testing::shelfProduct(fmt::format("p{}", i), fmt::format("Product {}", i),
                                             std::nullopt));
  }
  grid.show(products, {}, InsufficientStockBehavior::warnOnly);
  CartPanel panel(ScreenContext{container, router}, cart, [] {}, [] {});
  panel.set_size_request(512, -1);
  page.pack_start(grid, Gtk::PACK_EXPAND_WIDGET);
  page.pack_start(panel, Gtk::PACK_SHRINK);
  host.add(page);
  window.add(host);
  window.show_all();
  render(window);
  measure(state, window, host, clock);
}
BENCHMARK(BM_PressRuleOnASaleScreen)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The front desk's KTV block: 60 rooms in session, each tile a button painted by one widget.
void BM_PressRuleOnTheKtvGrid(benchmark::State& state) {
  if (!haveDisplay()) return state.SkipWithError("no display");
  testing::FakeClock clock;
  std::vector<KtvRoomView> rooms;
  for (int i = 0; i < 60; ++i) {
    rooms.push_back({.id = fmt::format("k{}", i),
                     .name = fmt::format("Room {}", i + 1),
                     .tier = "VIP",
                     .status = "occupied",
                     .sessionStartedAt =
                         DateTime::fromTimePoint(clock.now() - std::chrono::minutes(i)),
                     .ratePerHour = 120,
                     .guestCount = 4,
                     .packageName = "Party pack"});
  }
  Gtk::OffscreenWindow window;
  window.set_default_size(1280, 720);
  OverlayHost host(clock);
  Gtk::ScrolledWindow scroll;
  KtvTileGrid grid(clock, rooms, {}, [](const KtvRoomView&) {});
  scroll.add(grid);
  host.add(scroll);
  window.add(host);
  window.show_all();
  render(window);
  measure(state, window, host, clock);
}
BENCHMARK(BM_PressRuleOnTheKtvGrid)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace morvane

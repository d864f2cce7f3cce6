// What the window's press rule costs: after every frame it notes what is drawn where, and on a
// press it notes it again and judges the point. Measured on a full sale screen's worth of widgets
// (a grid of 2,000 products, of which the rows in view and a screen's worth on either side are
// built, beside a cart of 30 lines), each note must stay within a tenth of a 60 Hz frame (1.7 ms),
// so that animating screens (a spinner, a sliding sheet) keep their frame rate.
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

void BM_PressJudgedOnASaleScreen(benchmark::State& state) {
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
  PressSettle* rule = PressSettle::of(host);
  if (rule == nullptr) return state.SkipWithError("the window has no press rule");
  GdkEvent* press = gdk_event_new(GDK_BUTTON_PRESS);
  press->button.window = GDK_WINDOW(g_object_ref(window.get_window()->gobj()));
  press->button.button = GDK_BUTTON_PRIMARY;
  press->button.x = 300;
  press->button.y = 300;
  GdkEvent* release = gdk_event_copy(press);
  release->type = GDK_BUTTON_RELEASE;
  for (auto _ : state) {
    // Each press comes on a screen that has long stood still: it is judged, and taken.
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
BENCHMARK(BM_PressJudgedOnASaleScreen)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace morvane

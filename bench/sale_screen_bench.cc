// What the till costs the operator per action, over a large catalog: a barcode scan, from the
// Enter of the scanner's 13-digit burst to the cart panel showing the new line and its totals
// (10,000 products, 30 lines already in the cart; the goal is a quarter of a 60 Hz frame,
// 4.2 ms), the grid rebuilt when a category tab is chosen (2,000 products), and the grid scrolled
// by a page (each within one frame, 16.7 ms). The widgets wear the app's own theme, as on the
// till. BM_BarcodeLookup is the store's lookup of a scanned code alone, over 1,000, 10,000 and
// 100,000 products: it must stay flat as the catalog grows (100,000 within 1.5 x 1,000).
//
// Needs a display (the widgets are real): run under Xvfb. Without one the widget benchmarks skip.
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
#include "app/database/daos/product_dao.h"
#include "app/providers/router/app_router.h"
#include "app/providers/sales/cart_provider.h"
#include "app/providers/sales/sale_orders.h"
#include "app/services/scanning/barcode_service.h"
#include "app/services/scanning/scanner_input_service.h"
#include "app/ui/widgets/pos/cart_panel.h"
#include "app/ui/widgets/pos/product_grid.h"
#include "bench/widget_frame.h"
#include "tests/support/fake_membership_source.h"
#include "tests/support/temp_dir.h"

namespace morvane {
namespace {

constexpr int kCatalog = 10'000;
constexpr int kCartLines = 30;
constexpr int kCategoryProducts = 2'000;

std::string barcodeOf(int i) { return fmt::format("885{:010d}", i); }

using bench::drain;
using bench::haveDisplay;
using bench::render;

// `count` active products with barcodes, in one transaction.
void addCatalog(AppDatabase& db, int count) {
  runUntilDone(db.transaction([count](Connection& c) {
    for (int i = 0; i < count; ++i) {
      c.execute(
          "INSERT INTO \"products\" (\"id\", \"business_id\", \"name\", \"barcode\", \"price\") "
          "VALUES (?, 'b1', ?, ?, ?)",
          {fmt::format("p{}", i), fmt::format("Product {}", i), barcodeOf(i), 1000.0 + i});
    }
  }));
}

void BM_ScanToCartLine(benchmark::State& state) {
  if (!haveDisplay()) return state.SkipWithError("no display");
  testing::TempDir dir;
  auto db = std::make_shared<AppDatabase>(std::make_shared<FixedDocumentsDir>(dir.path()));
  addCatalog(*db, kCatalog);
  BarcodeService barcodes(db);
  auto cart = std::make_shared<CartNotifier>(
      [] { return std::make_shared<testing::FakeMembershipSource>(); });
  cart->setTaxConfig({"govt_and_service", 5, 10});
  std::vector<CartItem> lines;
  for (int i = 0; i < kCartLines; ++i) {
    lines.emplace_back(CartProduct{fmt::format("p{}", i), fmt::format("Product {}", i), 1000});
  }
  Gtk::OffscreenWindow window;
  // The panel's actions reach providers and the router only when pressed.
  ProviderContainer container;
  AppRouter router{[](const std::string&) { return std::nullopt; }, "/pos", nullptr};
  CartPanel panel(
      ScreenContext{container, router}, cart, [] {}, [] {});
  window.add(panel);
  window.set_default_size(512, 720);
  window.show_all();
  drain();

  bool done = false;
  ScannerInputService scanner(
      [&](const std::string& code) {
        spawn(
            [](BarcodeService& service, CartNotifier& c, std::string scanned,
               bool& finished) -> Task<void> {
              const auto result = co_await service.processScan(std::move(scanned));
              if (const auto* found = std::get_if<ProductFound>(&result)) {
                c.addItem(cartProductOf(found->product));
              }
              finished = true;
            }(barcodes, *cart, code, done),
            "scan");
      },
      [] { return true; });
  const std::string code = barcodeOf(kCatalog - 7);
  double paintedPx = 0;
  // Where a scan's time goes: the lookup, building the rows, layout, painting.
  using Clock = std::chrono::steady_clock;
  const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
  double phases[4] = {0, 0, 0, 0};
  for (auto _ : state) {
    state.PauseTiming();
    cart->loadRecalledItems(lines);
    render(window);
    done = false;
    for (char ch : code) scanner.handleEvent({KeyEvent::Kind::down, KeyEvent::Key::other, {ch}});
    state.ResumeTiming();
    const auto start = Clock::now();
    scanner.handleEvent({KeyEvent::Kind::down, KeyEvent::Key::enter, ""});
    while (!done) g_main_context_iteration(nullptr, TRUE);
    const auto found = Clock::now();
    // The panel shows the new line and its summary: its rows built, laid out, painted.
    drain();
    const auto built = Clock::now();
    window.check_resize();
    const auto laidOut = Clock::now();
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_window_process_updates(window.get_window()->gobj(), TRUE);
    G_GNUC_END_IGNORE_DEPRECATIONS
    const auto painted = Clock::now();
    state.PauseTiming();
    phases[0] += ms(found - start);
    phases[1] += ms(built - found);
    phases[2] += ms(laidOut - built);
    phases[3] += ms(painted - laidOut);
    // The same scan again, untimed, to see how much of the panel it has painted.
    cart->loadRecalledItems(lines);
    render(window);
    const BarcodeScanResult again = runUntilDone(barcodes.processScan(code));
    cart->addItem(cartProductOf(std::get<ProductFound>(again).product));
    paintedPx += bench::pendingPaintArea(window);
    render(window);
    state.ResumeTiming();
  }
  // How much of the panel (512 x 720) one scan paints again: the new line and the totals at best.
  state.counters["painted_px"] = benchmark::Counter(paintedPx, benchmark::Counter::kAvgIterations);
  const char* phaseNames[] = {"lookup_ms", "build_ms", "layout_ms", "paint_ms"};
  for (int i = 0; i < 4; ++i) {
    state.counters[phaseNames[i]] = benchmark::Counter(phases[i], benchmark::Counter::kAvgIterations);
  }
  if (cart->state().items.size() != kCartLines + 1) state.SkipWithError("scan did not add");
  db->close();
}
BENCHMARK(BM_ScanToCartLine)->Unit(benchmark::kMillisecond)->UseRealTime();

// The lookup of a scanned code, through the worker and back, codes spread over the catalog.
void BM_BarcodeLookup(benchmark::State& state) {
  const int products = static_cast<int>(state.range(0));
  testing::TempDir dir;
  AppDatabase db(std::make_shared<FixedDocumentsDir>(dir.path()));
  addCatalog(db, products);
  ProductDao& dao = db.productDao();
  int next = 0;
  for (auto _ : state) {
    next = (next + 7919) % products;
    benchmark::DoNotOptimize(runUntilDone(dao.getByBarcode(barcodeOf(next))));
  }
  db.close();
}
BENCHMARK(BM_BarcodeLookup)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// Two categories of 2,000 products each, shown in turn as the operator switches tabs.
std::vector<Product> categoryShelf(const std::string& prefix, AvailabilityMap& stock) {
  std::vector<Product> shelf;
  for (int i = 0; i < kCategoryProducts; ++i) {
    Product p;
    p.id = fmt::format("{}{}", prefix, i);
    p.name = fmt::format("Product {} {}", prefix, i);
    p.price = 1000 + i;
    shelf.push_back(p);
    if (i % 10 == 0) stock[p.id] = {i % 20, false};
  }
  return shelf;
}

void BM_GridCategorySwitch(benchmark::State& state) {
  if (!haveDisplay()) return state.SkipWithError("no display");
  AvailabilityMap stock;
  const std::vector<Product> shelves[] = {categoryShelf("a", stock), categoryShelf("b", stock)};
  Gtk::OffscreenWindow window;
  ProductGrid grid([](const Product&) {});
  window.add(grid);
  window.set_default_size(768, 720);
  window.show_all();
  drain();
  int shown = 0;
  for (auto _ : state) {
    grid.show(shelves[shown++ % 2], stock, InsufficientStockBehavior::warnOnly);
    render(window);
  }
}
BENCHMARK(BM_GridCategorySwitch)->Unit(benchmark::kMillisecond)->UseRealTime();

Gtk::ScrolledWindow* findScroll(Gtk::Widget& root) {
  if (auto* scroll = dynamic_cast<Gtk::ScrolledWindow*>(&root)) return scroll;
  if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : container->get_children()) {
      if (auto* found = findScroll(*child)) return found;
    }
  }
  return nullptr;
}

// One page down the same 2,000 products: the tiles that scroll out are handed to the ones that
// scroll in.
void BM_GridScrollPage(benchmark::State& state) {
  if (!haveDisplay()) return state.SkipWithError("no display");
  AvailabilityMap stock;
  const std::vector<Product> shelf = categoryShelf("a", stock);
  Gtk::OffscreenWindow window;
  ProductGrid grid([](const Product&) {});
  window.add(grid);
  window.set_default_size(768, 720);
  window.show_all();
  grid.show(shelf, stock, InsufficientStockBehavior::warnOnly);
  drain();
  auto* scroll = findScroll(grid);
  if (scroll == nullptr) return state.SkipWithError("the grid does not scroll");
  auto adjustment = scroll->get_vadjustment();
  for (auto _ : state) {
    const double next = adjustment->get_value() + adjustment->get_page_size();
    adjustment->set_value(next + adjustment->get_page_size() > adjustment->get_upper() ? 0 : next);
    render(window);
  }
}
BENCHMARK(BM_GridScrollPage)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace morvane

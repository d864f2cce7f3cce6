// What the till costs the operator per action, over a large catalog: a barcode scan, from the
// Enter of the scanner's 13-digit burst to the cart panel showing the new line and its totals
// (10,000 products, 30 lines already in the cart), and the grid rebuilt when a category tab is
// chosen (2,000 products). Both must fit one 60 Hz frame (16.7 ms).
//
// Needs a display (the widgets are real): run under Xvfb. Without one the benchmarks skip.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <gtkmm.h>

#include <memory>
#include <string>
#include <vector>

#include "app/core/event_loop.h"
#include "app/database/app_database.h"
#include "app/providers/sales/cart_provider.h"
#include "app/providers/sales/sale_orders.h"
#include "app/services/scanning/barcode_service.h"
#include "app/services/scanning/scanner_input_service.h"
#include "app/ui/widgets/pos/cart_panel.h"
#include "app/ui/widgets/pos/product_grid.h"
#include "tests/support/fake_membership_source.h"
#include "tests/support/temp_dir.h"

namespace morvane {
namespace {

constexpr int kCatalog = 10'000;
constexpr int kCartLines = 30;
constexpr int kCategoryProducts = 2'000;

std::string barcodeOf(int i) { return fmt::format("885{:010d}", i); }

bool haveDisplay() {
  static const bool ok = [] {
    if (!gtk_init_check(nullptr, nullptr)) return false;
    Gtk::Main::init_gtkmm_internals();
    return true;
  }();
  return ok;
}

void drain() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

void BM_ScanToCartLine(benchmark::State& state) {
  if (!haveDisplay()) return state.SkipWithError("no display");
  testing::TempDir dir;
  auto db = std::make_shared<AppDatabase>(std::make_shared<FixedDocumentsDir>(dir.path()));
  runUntilDone(db->transaction([](Connection& c) {
    for (int i = 0; i < kCatalog; ++i) {
      c.execute(
          "INSERT INTO \"products\" (\"id\", \"business_id\", \"name\", \"barcode\", \"price\") "
          "VALUES (?, 'b1', ?, ?, ?)",
          {fmt::format("p{}", i), fmt::format("Product {}", i), barcodeOf(i), 1000.0 + i});
    }
  }));
  BarcodeService barcodes(db);
  auto cart = std::make_shared<CartNotifier>(
      [] { return std::make_shared<testing::FakeMembershipSource>(); });
  cart->setTaxConfig({"govt_and_service", 5, 10});
  std::vector<CartItem> lines;
  for (int i = 0; i < kCartLines; ++i) {
    lines.emplace_back(CartProduct{fmt::format("p{}", i), fmt::format("Product {}", i), 1000});
  }
  Gtk::OffscreenWindow window;
  CartPanel panel(cart, [] {}, [] {});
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
  for (auto _ : state) {
    state.PauseTiming();
    cart->loadRecalledItems(lines);
    drain();
    done = false;
    for (char ch : code) scanner.handleEvent({KeyEvent::Kind::down, KeyEvent::Key::other, {ch}});
    state.ResumeTiming();
    scanner.handleEvent({KeyEvent::Kind::down, KeyEvent::Key::enter, ""});
    while (!done) g_main_context_iteration(nullptr, TRUE);
    drain();  // the panel rebuilds its lines and summary, and the window draws
  }
  if (cart->state().items.size() != kCartLines + 1) state.SkipWithError("scan did not add");
  db->close();
}
BENCHMARK(BM_ScanToCartLine)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GridCategorySwitch(benchmark::State& state) {
  if (!haveDisplay()) return state.SkipWithError("no display");
  std::vector<Product> shelf;
  AvailabilityMap stock;
  for (int i = 0; i < kCategoryProducts; ++i) {
    Product p;
    p.id = fmt::format("p{}", i);
    p.name = fmt::format("Product {}", i);
    p.price = 1000 + i;
    shelf.push_back(p);
    if (i % 10 == 0) stock[p.id] = {i % 20, false};
  }
  Gtk::OffscreenWindow window;
  ProductGrid grid([](const Product&) {});
  window.add(grid);
  window.set_default_size(768, 720);
  window.show_all();
  for (auto _ : state) {
    grid.show(shelf, stock, InsufficientStockBehavior::warnOnly);
    drain();
  }
}
BENCHMARK(BM_GridCategorySwitch)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace morvane

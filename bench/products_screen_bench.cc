// What the products screen costs with a large catalog: 10,000 products. Opening the screen (built,
// laid out and drawn, the catalog already read), and a search typed key by key into its field as a
// cashier types it ("Item 0299", then BackSpace back to the whole list): each keystroke filters
// the catalog and redraws the list, and must settle within one 60 Hz frame (16.7 ms). The counters
// give the median and the slowest keystroke. The same keystroke through the window's press rule, as
// on the till (the rule notes what each frame draws), and the rule's own note after a frame of the
// whole list, must fit in that frame too.
//
// Needs a display (the widgets are real): run under Xvfb. Without one the benchmarks skip.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <gtkmm.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/core/event_loop.h"
#include "app/core/provider.h"
#include "app/database/app_database.h"
#include "app/database/relational/connection.h"
#include "app/providers/catalog/catalog_mgmt_provider.h"
#include "app/providers/catalog/catalog_permissions.h"
#include "app/providers/router/app_router.h"
#include "app/ui/screens/catalog/products_screen.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/press_settle.h"
#include "bench/widget_frame.h"
#include "database/tables/categories.h"
#include "database/tables/products.h"
#include "tests/support/catalog_rows.h"
#include "tests/support/fake_clock.h"
#include "tests/support/temp_dir.h"

namespace morvane {
namespace {

constexpr int kProducts = 10000;
constexpr double kFrameMs = 1000.0 / 60.0;

// A shop of that size, read once by the catalog state, and an owner's rights.
struct Shop {
  testing::TempDir dir;
  std::shared_ptr<AppDatabase> db =
      std::make_shared<AppDatabase>(std::make_shared<FixedDocumentsDir>(dir.path()));
  ProviderContainer container;
  AppRouter router{[](const std::string&) { return std::nullopt; }, "/", nullptr};

  Shop() {
    container.overrideWithValue(databaseProvider, db);
    runUntilDone(db->transaction([this](Connection& c) {
      for (int i = 0; i < 8; ++i) {
        c.insert(db->categories(),
                 CategoriesCompanion{.id = fmt::format("cat-{}", i),
                                     .businessId = std::string("biz-1"),
                                     .name = fmt::format("Aisle {}", i),
                                     .position = std::int64_t{i}});
      }
      for (int i = 0; i < kProducts; ++i) {
        Product p = testing::shelfProduct(fmt::format("prod-{:05d}", i), fmt::format("Item {:04d}", i),
                                          fmt::format("885{:010d}", i), fmt::format("SKU-{:05d}", i));
        p.categoryId = fmt::format("cat-{}", i % 8);
        p.position = i;
        if (i % 7 == 0) p.stockQuantity = 12.5;
        c.insert(db->products(), p.toCompanion());
      }
    }));
    auto catalog = container.read(catalogMgmtProvider);
    auto rights = container.read(catalogPermissionsProvider);
    pumpUntil([&] {
      return catalog->state().entries.size() == kProducts && !rights->state().isLoading;
    });
    rights->emit(CatalogPermissions{.canCreate = true, .canUpdate = true});
  }
  ~Shop() {
    container.dispose();
    db->close();
  }
  bool full() { return container.read(catalogMgmtProvider)->state().entries.size() == kProducts; }
};

Gtk::Entry* searchField(Gtk::Widget& root) {
  if (root.get_name() == "products-search") return dynamic_cast<Gtk::Entry*>(&root);
  if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : container->get_children()) {
      if (Gtk::Entry* found = searchField(*child)) return found;
    }
  }
  return nullptr;
}

// One keystroke into the field: a character typed at its end, or BackSpace taking the last one
// (an offscreen window has no keyboard focus to route real key events through).
void typeKey(Gtk::Entry& entry, char key) {
  if (key == '\b') {
    const int length = entry.get_text_length();
    if (length > 0) entry.delete_text(length - 1, length);
    return;
  }
  int at = entry.get_text_length();
  entry.insert_text(std::string(1, key), 1, at);
}

void BM_ProductsScreenOpensWith10000Products(benchmark::State& state) {
  if (!bench::haveDisplay()) return state.SkipWithError("no display");
  Shop shop;
  if (!shop.full()) return state.SkipWithError("the catalog did not load");
  for (auto _ : state) {
    Gtk::OffscreenWindow window;
    window.set_default_size(1280, 720);
    window.set_size_request(1280, 720);
    window.add(*Gtk::make_managed<ProductsScreen>(ScreenContext{shop.container, shop.router}));
    window.show_all();
    bench::render(window);
    bench::render(window);  // what the first layout asked for (rows for the list's height)
    state.PauseTiming();
    window.remove();
    bench::drain();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ProductsScreenOpensWith10000Products)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The products screen in an offscreen window of a till's size, drawn once its first layout has
// asked for the rows of the list's height; inside the host that gives the window its press rule
// when `guarded`.
struct ShownScreen {
  testing::FakeClock clock;
  Gtk::OffscreenWindow window;
  std::unique_ptr<OverlayHost> host;
  ProductsScreen* screen = nullptr;

  ShownScreen(Shop& shop, bool guarded) {
    window.set_default_size(1280, 720);
    window.set_size_request(1280, 720);
    screen = Gtk::make_managed<ProductsScreen>(ScreenContext{shop.container, shop.router});
    if (guarded) {
      host = std::make_unique<OverlayHost>(clock);
      host->add(*screen);
      window.add(*host);
    } else {
      window.add(*screen);
    }
    window.show_all();
    frame();
    frame();
  }
  ~ShownScreen() {
    window.remove();
    bench::drain();
  }
  // A frame drawn, and what follows it on the till: the press rule notes what it shows.
  void frame() {
    bench::render(window);
    if (host == nullptr) return;
    if (GdkFrameClock* frames = gtk_widget_get_frame_clock(GTK_WIDGET(window.gobj()))) {
      g_signal_emit_by_name(frames, "after-paint");
    }
  }
};

// A search typed and taken back key by key ("Item 0299", then BackSpace to the whole list), each
// key filtering the whole catalog and its frame drawn: the median and slowest key.
void searchKeystrokes(benchmark::State& state, bool guarded) {
  if (!bench::haveDisplay()) return state.SkipWithError("no display");
  Shop shop;
  if (!shop.full()) return state.SkipWithError("the catalog did not load");
  ShownScreen shown(shop, guarded);
  if (guarded && PressSettle::of(*shown.screen) == nullptr) {
    return state.SkipWithError("the window has no press rule");
  }
  Gtk::Entry* search = searchField(*shown.screen);
  if (search == nullptr) return state.SkipWithError("no search field");
  shown.frame();

  // Typed, then taken back: every key filters the whole catalog.
  const std::string typed = "Item 0299";
  std::string keys = typed + std::string(typed.size(), '\b');
  std::vector<double> millis;
  std::size_t next = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    typeKey(*search, keys[next]);
    shown.frame();
    millis.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    next = (next + 1) % keys.size();
    if (next == typed.size() && shown.screen->listedIds().size() != 1) {
      return state.SkipWithError("the search did not find its one product");
    }
  }
  std::sort(millis.begin(), millis.end());
  const double median = millis[millis.size() / 2];
  state.counters["median_ms"] = median;
  state.counters["slowest_ms"] = millis.back();
  if (median > kFrameMs) state.SkipWithError("a keystroke takes longer than a frame");
}

void BM_ProductsSearchKeystrokeWith10000Products(benchmark::State& state) {
  searchKeystrokes(state, false);
}
BENCHMARK(BM_ProductsSearchKeystrokeWith10000Products)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(180);

void BM_ProductsSearchKeystrokeThroughThePressRuleWith10000Products(benchmark::State& state) {
  searchKeystrokes(state, true);
}
BENCHMARK(BM_ProductsSearchKeystrokeThroughThePressRuleWith10000Products)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(180);

// The press rule's note after one frame of the whole list of 10,000 products, nothing changed: what
// every frame of the screen costs on top of drawing it.
void BM_PressRuleFrameOnTheProductsListWith10000Products(benchmark::State& state) {
  if (!bench::haveDisplay()) return state.SkipWithError("no display");
  Shop shop;
  if (!shop.full()) return state.SkipWithError("the catalog did not load");
  ShownScreen shown(shop, true);
  GdkFrameClock* frames = gtk_widget_get_frame_clock(GTK_WIDGET(shown.window.gobj()));
  if (frames == nullptr || PressSettle::of(*shown.screen) == nullptr) {
    return state.SkipWithError("the window has no press rule");
  }
  for (auto _ : state) g_signal_emit_by_name(frames, "after-paint");
}
BENCHMARK(BM_PressRuleFrameOnTheProductsListWith10000Products)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace morvane

// What the realtime screens cost per message: the customer display drawing a "cart_update" of 50
// lines (the message applied, the rows refilled, the frame drawn), and the delivery list of 200
// orders brought up to date after one "delivery_status_changed" (the list sectioned again, the
// changed card rebuilt and moved, the frame drawn). Each must fit one 60 Hz frame (16.7 ms).
//
// Needs a display (the widgets are real): run under Xvfb. Without one the benchmarks skip. The
// server is an address nobody answers: the screens load nothing and the messages are handed to
// their state holders directly, as the realtime client would.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <gtkmm.h>

#include <memory>
#include <string>

#include "app/core/event_loop.h"
#include "app/core/provider.h"
#include "app/providers/customer_display/customer_display_provider.h"
#include "app/providers/delivery/delivery_provider.h"
#include "app/providers/platform/clock_provider.h"
#include "app/providers/router/app_router.h"
#include "app/services/api/api_client.h"
#include "app/ui/screens/customer_display/customer_display_screen.h"
#include "app/ui/screens/delivery/delivery_orders_screen.h"
#include "bench/widget_frame.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_secure_store.h"

namespace morvane {
namespace {

using bench::haveDisplay;
using bench::render;
using nlohmann::json;

constexpr int kCartLines = 50;
constexpr int kOrders = 200;
constexpr const char* kNobody = "http://127.0.0.1:9/api/v1";

ApiClient nobody() {
  ApiClientOptions options;
  options.baseUrl = kNobody;
  options.store = std::make_shared<testing::FakeSecureStore>();
  options.retryDelays = {};
  return ApiClient(options);
}

struct Screens {
  std::shared_ptr<testing::FakeClock> clock = std::make_shared<testing::FakeClock>();
  ProviderContainer container;
  AppRouter router{[](const std::string&) { return std::nullopt; }, "/", nullptr};
  Screens() {
    container.overrideWithValue<Clock>(clockProvider, clock);
    container.overrideWith(customerDisplayProvider, [this](Ref&) {
      return std::make_shared<CustomerDisplayNotifier>(CustomerDisplayNotifier::Dependencies{
          .clock = clock.get(), .makeClient = nobody, .wsUrl = [] { return "ws://127.0.0.1:9/cable"; }});
    });
    container.overrideWith(deliveryProvider, [](Ref&) {
      return std::make_shared<DeliveryNotifier>(DeliveryNotifier::Dependencies{
          .makeClient = nobody,
          .wsUrl = [] { return "ws://127.0.0.1:9/cable"; },
          .businessId = [] { return std::optional<std::string>("b1"); }});
    });
  }
  ~Screens() { container.dispose(); }

  // The screen in a 1280x720 window of its own. An offscreen window takes the size its content
  // asks for, not its default size: without a size of its own the window would be a few rows high
  // and grow or shrink with each message (a new surface and a whole repaint each time), which is
  // not what a message costs on the till's screen.
  template <typename S>
  S& show(Gtk::OffscreenWindow& window) {
    window.set_default_size(1280, 720);
    window.set_size_request(1280, 720);
    auto* screen = Gtk::make_managed<S>(ScreenContext{container, router});
    window.add(*screen);
    window.show_all();
    return *screen;
  }
};

json cartOf(int lines, int round) {
  json items = json::array();
  for (int i = 0; i < lines; ++i) {
    items.push_back({{"name", fmt::format("Item {} with a longer name", i)},
                     {"quantity", 1 + (i + round) % 3},
                     {"unit_price", 1500 + 100 * i}});
  }
  return {{"type", "cart_update"},
          {"transaction",
           {{"items", items}, {"subtotal", 90000 + round}, {"tax_total", 4500},
            {"discount_total", round % 2 ? 500 : 0}, {"total", 94000 + round}}}};
}

void BM_CustomerDisplayCartOf50Lines(benchmark::State& state) {
  if (!haveDisplay()) return state.SkipWithError("no display");
  Screens screens;
  Gtk::OffscreenWindow window;
  auto& screen = screens.show<CustomerDisplayScreen>(window);
  auto display = screens.container.read(customerDisplayProvider);
  display->handleMessage(cartOf(kCartLines, 0));
  render(window);
  int round = 1;
  for (auto _ : state) {
    state.PauseTiming();
    const json message = cartOf(kCartLines, round++);
    state.ResumeTiming();
    display->handleMessage(message);
    render(window);
  }
  if (screen.shownView() != "order") state.SkipWithError("the order is not shown");
}
BENCHMARK(BM_CustomerDisplayCartOf50Lines)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DeliveryListAfterOneStatusEvent(benchmark::State& state) {
  if (!haveDisplay()) return state.SkipWithError("no display");
  Screens screens;
  Gtk::OffscreenWindow window;
  auto& screen = screens.show<DeliveryOrdersScreen>(window);
  auto delivery = screens.container.read(deliveryProvider);
  pumpUntil([&] { return !delivery->state().loading; });  // nobody answers: an empty list
  const char* platforms[] = {"grab", "foodpanda", "shopee_food", "morvane_online", "custom"};
  const char* statuses[] = {"pending", "confirmed", "preparing", "ready", "picked_up"};
  for (int i = 0; i < kOrders; ++i) {
    delivery->handleMessage(
        {{"type", "new_delivery_order"},
         {"delivery_order",
          {{"id", fmt::format("d{:03d}", i)},
           {"status", statuses[i % 5]},
           {"platform", platforms[i % 5]},
           {"customer_info", {{"name", fmt::format("Customer {}", i)}, {"phone", "09 123 456"}}},
           {"txn_number", fmt::format("TX-{:04d}", i)},
           {"delivery_fee", 1500 + i},
           {"notes", i % 4 == 0 ? "Leave at the door" : ""}}}});
  }
  render(window);
  int i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const int n = i++;
    const json message = {{"type", "delivery_status_changed"},
                          {"id", fmt::format("d{:03d}", n % kOrders)},
                          {"status", statuses[(n / kOrders + n) % 4]}};
    state.ResumeTiming();
    delivery->handleMessage(message);
    render(window);
  }
  if (screen.cards().empty()) state.SkipWithError("no cards shown");
}
BENCHMARK(BM_DeliveryListAfterOneStatusEvent)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace morvane

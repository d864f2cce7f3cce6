// What a busy channel costs on screen: a channel of 10,000 stored messages opened (its newest page
// read, its bubbles built, the first frame drawn; goal 100 ms), and one new message added to it
// while it is open (the message written, what the screen shows read again, one bubble added, the
// frame drawn; goal one 60 Hz frame, 16.7 ms).
//
// Needs a display (the widgets are real): run under Xvfb. Without one the benchmarks skip. The
// server is an address nobody answers; the messages are in the local table, as the chat keeps them.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <gtkmm.h>

#include <memory>
#include <string>
#include <vector>

#include "app/core/documents_dir.h"
#include "app/core/event_loop.h"
#include "app/core/provider.h"
#include "app/database/app_database.h"
#include "app/database/daos/chat_dao.h"
#include "app/providers/chat/chat_provider.h"
#include "app/providers/platform/audio_providers.h"
#include "app/providers/platform/clock_provider.h"
#include "app/providers/router/app_router.h"
#include "app/services/api/api_client.h"
#include "app/ui/screens/chat/channel_messages_screen.h"
#include "app/ui/widgets/chat/message_bubble.h"
#include "bench/widget_frame.h"
#include "tests/support/fake_audio.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_secure_store.h"
#include "tests/support/temp_dir.h"

namespace morvane {
namespace {

using bench::haveDisplay;
using bench::render;

constexpr int kMessages = 10000;
constexpr const char* kChannel = "ch-busy";

ApiClient nobody() {
  ApiClientOptions options;
  options.baseUrl = "http://127.0.0.1:9/api/v1";
  options.store = std::make_shared<testing::FakeSecureStore>();
  options.retryDelays = {};
  return ApiClient(options);
}

ChatMessagesTableCompanion row(int i) {
  const char* senders[] = {"Aye Owner", "Ko Cashier", "Ma Waiter"};
  return ChatMessagesTableCompanion::insert(
      fmt::format("m{:05d}", i), "b1", kChannel, fmt::format("u{}", (i / 3) % 3),
      senders[(i / 3) % 3], DateTime::utc(2026, 3, 1).plusMicroseconds(i * 60'000'000LL),
      {.body = fmt::format("Message {} about the order for table {}", i, i % 20)});
}

struct Channel {
  testing::TempDir dir;
  std::shared_ptr<AppDatabase> db =
      std::make_shared<AppDatabase>(std::make_shared<FixedDocumentsDir>(dir.path()));
  std::shared_ptr<testing::FakeClock> clock = std::make_shared<testing::FakeClock>();
  ProviderContainer container;
  AppRouter router{[](const std::string&) { return std::nullopt; }, "/", nullptr};
  int next = kMessages;

  Channel() {
    std::vector<ChatMessagesTableCompanion> rows;
    for (int i = 0; i < kMessages; ++i) rows.push_back(row(i));
    runUntilDone(db->chatDao().upsertMessages(std::move(rows)));
    container.overrideWithValue<Clock>(clockProvider, clock);
    container.overrideWithValue(databaseProvider, db);
    container.overrideWithValue<AudioPlayerFactory>(
        audioPlayerFactoryProvider, std::make_shared<testing::FakeAudioPlayerFactory>());
    container.overrideWith(chatProvider, [this](Ref&) {
      auto chat = std::make_shared<ChatNotifier>(ChatNotifier::Dependencies{
          .api = std::make_shared<ChatApiService>(nobody(), *clock),
          .db = db,
          .businessId = "b1",
          .wsUrl = [] { return std::string("ws://127.0.0.1:9/cable"); }});
      return chat;
    });
  }
  ~Channel() {
    container.dispose();
    db->close();
  }

  ChannelMessagesScreen& open(Gtk::OffscreenWindow& window) {
    window.set_default_size(1280, 720);
    auto* screen =
        Gtk::make_managed<ChannelMessagesScreen>(ScreenContext{container, router}, kChannel, "busy");
    window.add(*screen);
    window.show_all();
    return *screen;
  }
};

bool newestShownIn(const ChannelMessagesScreen& screen) {
  return !screen.bubbles().empty() &&
         screen.bubbles().back()->message().id == fmt::format("m{:05d}", kMessages - 1);
}

void BM_OpenAChannelOf10000Messages(benchmark::State& state) {
  if (!haveDisplay()) return state.SkipWithError("no display");
  Channel channel;
  bool newestShown = false;
  for (auto _ : state) {
    auto window = std::make_unique<Gtk::OffscreenWindow>();
    ChannelMessagesScreen& screen = channel.open(*window);
    // The channel opens at its newest message; older ones are read as it is scrolled up.
    pumpUntil([&] { return newestShownIn(screen); }, 60000);
    render(*window);
    newestShown = newestShownIn(screen);
    // Closing the screen is not part of opening it.
    state.PauseTiming();
    window.reset();
    bench::drain();
    state.ResumeTiming();
  }
  if (!newestShown) state.SkipWithError("the newest message was not shown");
}
BENCHMARK(BM_OpenAChannelOf10000Messages)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OneNewMessageInAChannelOf10000(benchmark::State& state) {
  if (!haveDisplay()) return state.SkipWithError("no display");
  Channel channel;
  Gtk::OffscreenWindow window;
  ChannelMessagesScreen& screen = channel.open(window);
  pumpUntil([&] { return newestShownIn(screen); }, 60000);
  render(window);
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<ChatMessagesTableCompanion> one;
    one.push_back(row(channel.next++));
    const std::size_t before = screen.bubbles().size();
    state.ResumeTiming();
    spawn(channel.db->chatDao().upsertMessages(std::move(one)), "bench message");
    pumpUntil([&] { return screen.bubbles().size() == before + 1; }, 10000);
    render(window);
  }
}
BENCHMARK(BM_OneNewMessageInAChannelOf10000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace morvane

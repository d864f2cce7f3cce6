/*
 * Checks how AsyncNotifier passes through loading, value and error while its loader is run again.
 * Each test builds its own source, whose reads take one second of fake time, and then a notifier
 * that calls it. The loader captures the source by reference, so the source is declared first and
 * outlives the notifier.
 */
#include "app/core/async_value.h"

#include <gtest/gtest.h>

#include "tests/support/fake_clock.h"

namespace morvane {
namespace {

using std::chrono::seconds;

// A loader whose reads finish when the fake clock says so, returning successive numbers.
struct SlowSource {
  testing::FakeClock clock;
  int next = 1;
  bool fail = false;
  static Task<int> read(SlowSource* s) {
    // Number and failure flag are both taken before the sleep, so changing `fail` or starting
    // another read meanwhile leaves this read's outcome as it was.
    const int value = s->next++;
    const bool fail = s->fail;
    co_await s->clock.sleep(seconds(1));
    if (fail) throw std::runtime_error("offline");
    co_return value;
  }
};

TEST(AsyncValueTest, ReloadKeepsThePreviousValueVisibleUntilTheNewOneArrives) {
  SlowSource source;
  AsyncNotifier<int> notifier([&] { return SlowSource::read(&source); });
  EXPECT_TRUE(notifier.state().isLoading);
  EXPECT_FALSE(notifier.state().hasValue());
  source.clock.advance(seconds(1));
  EXPECT_FALSE(notifier.state().isLoading);
  EXPECT_EQ(notifier.state().value, 1);

  notifier.reload();
  EXPECT_TRUE(notifier.state().isLoading);
  EXPECT_EQ(notifier.state().value, 1);
  source.clock.advance(seconds(1));
  EXPECT_EQ(notifier.state().value, 2);
}

TEST(AsyncValueTest, ErrorKeepsLastValueAndStaleResultsAreDropped) {
  SlowSource source;
  AsyncNotifier<int> notifier([&] { return SlowSource::read(&source); });
  source.clock.advance(seconds(1));
  source.fail = true;
  notifier.reload();
  source.clock.advance(seconds(1));
  EXPECT_TRUE(notifier.state().hasError());
  EXPECT_EQ(notifier.state().errorText(), "offline");
  EXPECT_EQ(notifier.state().value, 1);

  // The failed read used up 2, so the next two take 3 and 4; both fall due in the same advance.
  source.fail = false;
  notifier.reload();   // reads 3, superseded
  notifier.reload();   // reads 4
  source.clock.advance(seconds(1));
  EXPECT_EQ(notifier.state().value, 4);
  EXPECT_FALSE(notifier.state().hasError());
}

TEST(AsyncValueTest, FutureWaitsForTheReadInProgress) {
  SlowSource source;
  AsyncNotifier<int> notifier([&] { return SlowSource::read(&source); });
  auto wait = [](AsyncNotifier<int>* n, testing::FakeClock* c) -> Task<int> {
    auto settle = [](testing::FakeClock* clock) -> Task<void> {
      // Suspends before the advance, so that the read is still in progress when the caller reaches
      // future().
      co_await background([] {});
      clock->advance(seconds(1));
    };
    spawn(settle(c));
    co_return co_await n->future();
  };
  EXPECT_EQ(runUntilDone(wait(&notifier, &source.clock)), 1);
}

}  // namespace
}  // namespace morvane

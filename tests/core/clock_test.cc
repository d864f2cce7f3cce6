/*
 * Exercises timers and sleeps, first on a fake clock that the test advances by hand, then on the
 * system clock through the main loop. The fake-clock tests can stop just short of a due time and
 * then step onto it. The system-clock tests wait for an outcome and measure no durations.
 */
#include "app/core/clock.h"

#include <gtest/gtest.h>

#include "app/core/event_loop.h"
#include "tests/support/fake_clock.h"

namespace morvane {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using testing::FakeClock;

TEST(ClockTest, PeriodicTimerFiresOncePerIntervalAndStopsWithItsOwner) {
  FakeClock clock;
  int fired = 0;
  {
    auto timer = Timer::periodic(clock, seconds(60), [&] { ++fired; });
    clock.advance(seconds(59));
    EXPECT_EQ(fired, 0);
    clock.advance(seconds(1));
    EXPECT_EQ(fired, 1);
    // One advance across several intervals fires once for each: 180 s covers the ticks at 120, 180
    // and 240 s, taking 1 to 4.
    clock.advance(seconds(180));
    EXPECT_EQ(fired, 4);
  }
  clock.advance(seconds(600));
  EXPECT_EQ(fired, 4);
  EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST(ClockTest, TimerMayStopItselfFromItsCallback) {
  FakeClock clock;
  int fired = 0;
  Timer timer;
  // Assigned after its declaration because the callback captures `timer` by reference to stop it.
  timer = Timer::periodic(clock, seconds(1), [&] {
    if (++fired == 3) timer.stop();
  });
  clock.advance(seconds(10));
  EXPECT_EQ(fired, 3);
  EXPECT_FALSE(timer.active());
}

TEST(ClockTest, SleepResumesWhenTheFakeClockPassesTheDueTime) {
  FakeClock clock;
  bool woke = false;
  auto sleeper = [](FakeClock* c, bool* flag) -> Task<void> {
    co_await c->sleep(seconds(5));
    *flag = true;
  };
  spawn(sleeper(&clock, &woke));
  clock.advance(milliseconds(4999));
  EXPECT_FALSE(woke);
  clock.advance(milliseconds(1));
  EXPECT_TRUE(woke);
}

TEST(ClockTest, SystemClockSleepsOnTheMainLoop) {
  auto sleeper = []() -> Task<int> {
    co_await sleepFor(milliseconds(5));
    co_return 7;
  };
  EXPECT_EQ(runUntilDone(sleeper()), 7);
}

TEST(ClockTest, CancelledSystemTimerNeverRuns) {
  bool ran = false;
  auto id = systemClock().schedule(milliseconds(1), [&] { ran = true; });
  systemClock().cancel(id);
  bool later = false;
  // Due well after the cancelled timer, so once this one has run the other has had its chance.
  systemClock().schedule(milliseconds(20), [&] { later = true; });
  ASSERT_TRUE(pumpUntil([&] { return later; }));
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace morvane

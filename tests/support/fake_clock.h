// A clock that moves only when the test says so. Timers fire, in due order, inside advance().
#ifndef MORVANE_TESTS_SUPPORT_FAKE_CLOCK_H_
#define MORVANE_TESTS_SUPPORT_FAKE_CLOCK_H_

#include <map>
#include <optional>
#include <utility>

#include "app/core/clock.h"

namespace morvane::testing {

class FakeClock : public Clock {
 public:
  explicit FakeClock(TimePoint start = TimePoint(std::chrono::seconds(1'800'000'000)))
      : now_(start) {}

  TimePoint now() const override { return now_; }
  TimerId schedule(Duration delay, std::function<void()> fn) override;
  void cancel(TimerId id) override;

  // Moves time forward, firing every timer that falls due on the way (including timers those
  // timers schedule), each with now() set to its due time.
  void advance(Duration by);
  void set(TimePoint to) { advance(std::chrono::duration_cast<Duration>(to - now_)); }
  std::size_t pendingTimers() const { return timers_.size(); }
  // How many timers have fired so far: whether a step of time set anything going.
  std::size_t firedTimers() const { return fired_; }
  // When the earliest pending timer falls due; none when nothing is pending.
  std::optional<TimePoint> nextDue() const {
    if (timers_.empty()) return std::nullopt;
    return timers_.begin()->first.first;
  }

 private:
  TimePoint now_;
  TimerId lastId_ = 0;
  std::size_t fired_ = 0;
  // Ordered by due time, then by scheduling order.
  std::map<std::pair<TimePoint, TimerId>, std::function<void()>> timers_;
};

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_SUPPORT_FAKE_CLOCK_H_

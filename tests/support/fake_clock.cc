/*
 * Keeps pending callbacks in a map sorted by due time and runs them from advance().
 */
#include "tests/support/fake_clock.h"

namespace morvane::testing {

Clock::TimerId FakeClock::schedule(Duration delay, std::function<void()> fn) {
  const TimerId id = ++lastId_;
  timers_.emplace(std::make_pair(now_ + std::max(delay, Duration(0)), id), std::move(fn));
  return id;
}

void FakeClock::cancel(TimerId id) {
  std::erase_if(timers_, [id](const auto& entry) { return entry.first.second == id; });
}

void FakeClock::advance(Duration by) {
  const TimePoint target = now_ + by;
  while (!timers_.empty() && timers_.begin()->first.first <= target) {
    // Taken out before it runs, so the callback may schedule or cancel timers freely.
    auto node = timers_.extract(timers_.begin());
    now_ = node.key().first;
    ++fired_;
    node.mapped()();
  }
  now_ = target;
}

}  // namespace morvane::testing

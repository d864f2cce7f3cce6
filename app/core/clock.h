// The one source of time and timers. Every periodic loop of the app takes a Clock so that tests
// drive it with FakeClock instead of waiting.
#ifndef MORVANE_APP_CORE_CLOCK_H_
#define MORVANE_APP_CORE_CLOCK_H_

#include <chrono>
#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>

namespace morvane {

class Clock {
 public:
  using TimePoint = std::chrono::system_clock::time_point;
  using Duration = std::chrono::milliseconds;
  using TimerId = std::uint64_t;

  virtual ~Clock() = default;
  virtual TimePoint now() const = 0;
  // Runs `fn` once on the main loop after `delay`. Ids are never 0.
  virtual TimerId schedule(Duration delay, std::function<void()> fn) = 0;
  // Cancelling a timer that already ran or was cancelled does nothing.
  virtual void cancel(TimerId id) = 0;

  // Awaitable pause. A coroutine suspended here must not be destroyed before it resumes.
  auto sleep(Duration delay) {
    struct Awaiter {
      Clock& clock;
      Duration delay;
      bool await_ready() const noexcept { return delay.count() <= 0; }
      void await_suspend(std::coroutine_handle<> h) {
        clock.schedule(delay, [h] { h.resume(); });
      }
      void await_resume() const noexcept {}
    };
    return Awaiter{*this, delay};
  }
};

// Wall-clock time and GLib timeouts on the thread-default main context.
Clock& systemClock();

inline auto sleepFor(Clock::Duration delay) { return systemClock().sleep(delay); }
inline auto sleepFor(Clock& clock, Clock::Duration delay) { return clock.sleep(delay); }

// A timer owned by whoever holds it: it stops when destroyed. Periodic timers fire every
// `interval` until stopped; the first firing is one interval after start.
class Timer {
 public:
  Timer() = default;
  static Timer once(Clock& clock, Clock::Duration delay, std::function<void()> fn);
  static Timer periodic(Clock& clock, Clock::Duration interval, std::function<void()> fn);
  Timer(Timer&& other) noexcept;
  Timer& operator=(Timer&& other) noexcept;
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;
  ~Timer();

  void stop();
  bool active() const;

  struct State;  // defined in clock.cc

 private:
  std::shared_ptr<State> state_;
};

}  // namespace morvane

#endif  // MORVANE_APP_CORE_CLOCK_H_

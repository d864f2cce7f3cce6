// Waiting for a task at most a given time on the app's clock.
#ifndef MORVANE_APP_CORE_DEADLINE_H_
#define MORVANE_APP_CORE_DEADLINE_H_

#include <coroutine>
#include <memory>
#include <optional>

#include "app/core/clock.h"
#include "app/core/event_loop.h"
#include "app/core/task.h"

namespace morvane {

namespace detail {
template <typename T>
struct DeadlineState {
  std::optional<T> value;
  bool settled = false;
  std::coroutine_handle<> waiter;
  Clock::TimerId timer = 0;

  void settle() {
    if (settled) return;
    settled = true;
    if (waiter) {
      std::coroutine_handle<> h = waiter;
      waiter = {};
      postToMain([h] { h.resume(); });
    }
  }
};

template <typename T>
Task<void> runToDeadline(std::shared_ptr<DeadlineState<T>> state, Clock* clock, Task<T> task) {
  std::optional<T> value;
  try {
    T result = co_await std::move(task);
    value.emplace(std::move(result));
  } catch (...) {
    // A failure counts as no answer.
  }
  if (state->settled) co_return;
  clock->cancel(state->timer);
  state->value = std::move(value);
  state->settle();
}

template <typename T>
Task<std::optional<T>> awaitDeadline(std::shared_ptr<DeadlineState<T>> state) {
  struct Awaiter {
    std::shared_ptr<DeadlineState<T>> state;
    bool await_ready() const noexcept { return state->settled; }
    void await_suspend(std::coroutine_handle<> h) { state->waiter = h; }
    void await_resume() const noexcept {}
  };
  Awaiter settled{state};
  co_await settled;
  co_return std::move(state->value);
}
}  // namespace detail

// The task's result, or nothing when it fails or has not finished after `limit`. Unlike a plain
// task this one starts at once, and so does the limit. A task still running at the limit is left
// to finish unobserved: it owns what it works on. The clock must outlive the task.
template <typename T>
Task<std::optional<T>> withinDeadline(Clock& clock, Clock::Duration limit, Task<T> task) {
  auto state = std::make_shared<detail::DeadlineState<T>>();
  state->timer = clock.schedule(limit, [state] { state->settle(); });
  spawn(detail::runToDeadline(state, &clock, std::move(task)), "deadline");
  return detail::awaitDeadline(state);
}

}  // namespace morvane

#endif  // MORVANE_APP_CORE_DEADLINE_H_

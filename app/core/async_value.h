// Loading, value or error: the state of anything read asynchronously (one-shot reads, watched
// queries). While a new read runs, the previous value stays visible with `isLoading` set.
#ifndef MORVANE_APP_CORE_ASYNC_VALUE_H_
#define MORVANE_APP_CORE_ASYNC_VALUE_H_

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/core/error_text.h"
#include "app/core/event_loop.h"
#include "app/core/state_notifier.h"
#include "app/core/task.h"

namespace morvane {

template <typename T>
struct AsyncValue {
  bool isLoading = true;
  std::optional<T> value;
  std::exception_ptr error;  // set only while the last read failed

  static AsyncValue loading() { return {}; }
  static AsyncValue data(T v) { return {false, std::move(v), nullptr}; }
  static AsyncValue failure(std::exception_ptr e) { return {false, std::nullopt, std::move(e)}; }

  bool hasValue() const { return value.has_value(); }
  bool hasError() const { return static_cast<bool>(error); }
  // The error's text, without the type; empty when there is none.
  std::string errorText() const { return morvane::errorText(error); }
};

// A notifier over an AsyncValue. `reload` runs a loader; `emit` and `emitError` serve pushed
// results (watched queries). A result that arrives after a newer reload started is dropped.
template <typename T>
class AsyncNotifier : public StateNotifier<AsyncValue<T>> {
 public:
  using Loader = std::function<Task<T>()>;

  AsyncNotifier() : StateNotifier<AsyncValue<T>>(AsyncValue<T>::loading()) {}
  explicit AsyncNotifier(Loader loader) : AsyncNotifier() {
    loader_ = std::move(loader);
    reload();
  }
  ~AsyncNotifier() override {
    *alive_ = false;
    for (auto h : waiters_) postToMain([h] { h.resume(); });  // they see the disposal and throw
  }

  // Starts a new read; the current value (if any) stays visible while it runs.
  void reload() {
    if (!loader_) return;
    const auto generation = ++generation_;
    auto next = this->state();
    next.isLoading = true;
    this->setState(std::move(next));
    spawn(load(this, alive_, generation, loader_()), "async provider");
  }

  void emit(T value) {
    ++generation_;
    finish(AsyncValue<T>::data(std::move(value)));
  }
  void emitError(std::exception_ptr error) {
    ++generation_;
    auto next = AsyncValue<T>::failure(std::move(error));
    next.value = this->state().value;  // keep showing the last good value beside the error
    finish(std::move(next));
  }

  // Awaits the read in progress (if any) and returns its value or rethrows its error.
  Task<T> future() { return awaitSettled(this, alive_); }

 private:
  static Task<void> load(AsyncNotifier* self, std::shared_ptr<bool> alive, std::uint64_t generation,
                         Task<T> task) {
    std::optional<AsyncValue<T>> result;
    try {
      T value = co_await std::move(task);
      result = AsyncValue<T>::data(std::move(value));
    } catch (...) {
      result = AsyncValue<T>::failure(std::current_exception());
    }
    if (!*alive || generation != self->generation_) co_return;
    if (result->hasError()) result->value = self->state().value;
    self->finish(std::move(*result));
  }

  static Task<T> awaitSettled(AsyncNotifier* self, std::shared_ptr<bool> alive) {
    while (*alive && self->state().isLoading) {
      WaitSettled settled{self};
      co_await settled;
    }
    if (!*alive) throw std::runtime_error("provider disposed while loading");
    const auto& s = self->state();
    if (s.error) std::rethrow_exception(s.error);
    co_return *s.value;
  }

  struct WaitSettled {
    AsyncNotifier* self;
    bool await_ready() const noexcept { return !self->state().isLoading; }
    void await_suspend(std::coroutine_handle<> h) { self->waiters_.push_back(h); }
    void await_resume() const noexcept {}
  };

  void finish(AsyncValue<T> next) {
    this->setState(std::move(next));
    auto waiters = std::move(waiters_);
    waiters_.clear();
    for (auto h : waiters) postToMain([h] { h.resume(); });
  }

  Loader loader_;
  std::uint64_t generation_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::vector<std::coroutine_handle<>> waiters_;
};

}  // namespace morvane

#endif  // MORVANE_APP_CORE_ASYNC_VALUE_H_

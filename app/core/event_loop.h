// Bridges between the GLib main loop, worker threads and coroutines.
//
// Work that blocks (SQLite, files, devices, the key store) never runs on the main loop: it is
// handed to an Executor and the awaiting coroutine resumes on the main context it came from.
#ifndef MORVANE_APP_CORE_EVENT_LOOP_H_
#define MORVANE_APP_CORE_EVENT_LOOP_H_

#include <glib.h>

#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "app/core/task.h"

namespace morvane {

// Runs `fn` later on `context` (the thread-default one when null), from an idle source.
void postTo(GMainContext* context, std::function<void()> fn);
// The same without a function object: `fn(data)` runs once, then `destroy(data)` (also when the
// source is dropped unrun). One wake-up of the context's loop, no allocation of our own.
void postTo(GMainContext* context, GSourceFunc fn, gpointer data, GDestroyNotify destroy);
inline void postToMain(std::function<void()> fn) { postTo(nullptr, std::move(fn)); }

// Something that runs jobs off the main loop.
class Executor {
 public:
  virtual ~Executor() = default;
  virtual void execute(std::function<void()> job) = 0;
};

// A small shared pool for blocking work that has no thread of its own.
Executor& backgroundExecutor();

// One dedicated thread that runs its jobs strictly in order (the database worker is one).
class SerialExecutor : public Executor {
 public:
  explicit SerialExecutor(const char* name);
  ~SerialExecutor() override;  // finish()
  // Runs the jobs already queued, then joins the thread (drops the idle job). The executor stays
  // usable by those jobs while they run; nothing queued afterwards runs. Once is enough.
  void finish();
  void execute(std::function<void()> job) override;
  // Housekeeping for quiet times: `job` runs `after` from now, or later, once no job is queued.
  // A later call replaces a job not yet run, and its time.
  void executeWhenIdle(std::chrono::milliseconds after, std::function<void()> job);
  bool isCurrentThread() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

namespace detail {
template <typename R>
struct ExecutorResult {
  std::optional<R> value;
  std::exception_ptr error;
  void run(auto& fn) { value.emplace(fn()); }
  R take() {
    if (error) std::rethrow_exception(error);
    return std::move(*value);
  }
};
template <>
struct ExecutorResult<void> {
  std::exception_ptr error;
  void run(auto& fn) { fn(); }
  void take() {
    if (error) std::rethrow_exception(error);
  }
};
}  // namespace detail

// Awaitable: runs `fn` on `executor`, then resumes the awaiting coroutine on its main context with
// fn's result, or rethrows what fn threw.
template <typename F>
auto runOn(Executor& executor, F fn) {
  using R = std::invoke_result_t<F&>;
  struct Awaiter {
    Executor& executor;
    F fn;
    detail::ExecutorResult<R> result;
    bool await_ready() noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) {
      GMainContext* context = g_main_context_ref_thread_default();
      executor.execute([this, h, context] {
        try {
          result.run(fn);
        } catch (...) {
          result.error = std::current_exception();
        }
        postTo(context, [h] { h.resume(); });
        g_main_context_unref(context);
      });
    }
    R await_resume() { return result.take(); }
  };
  return Awaiter{executor, std::move(fn), {}};
}

template <typename F>
auto background(F fn) {
  return runOn(backgroundExecutor(), std::move(fn));
}

// Drives `task` to completion by iterating `context` (the thread-default one when null) and
// returns its result or rethrows its error. For tests and the few synchronous edges of the app.
template <typename T>
T runUntilDone(Task<T> task, GMainContext* context = nullptr);

namespace detail {
template <typename T>
struct DoneBox {
  bool done = false;
  ExecutorResult<T> result;
};
template <typename T>
Detached driveToBox(Task<T> task, DoneBox<T>* box) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
    } else {
      T value = co_await std::move(task);
      box->result.value.emplace(std::move(value));
    }
  } catch (...) {
    box->result.error = std::current_exception();
  }
  box->done = true;
}
}  // namespace detail

template <typename T>
T runUntilDone(Task<T> task, GMainContext* context) {
  if (context == nullptr) context = g_main_context_get_thread_default();
  if (context == nullptr) context = g_main_context_default();
  detail::DoneBox<T> box;
  detail::driveToBox(std::move(task), &box);
  while (!box.done) g_main_context_iteration(context, TRUE);
  return box.result.take();
}

// Iterates the context until `predicate` holds or `timeoutMs` has passed; for tests that wait on
// another process or thread. Returns whether the predicate held.
bool pumpUntil(const std::function<bool()>& predicate, int timeoutMs = 5000,
               GMainContext* context = nullptr);

}  // namespace morvane

#endif  // MORVANE_APP_CORE_EVENT_LOOP_H_

// Coroutines on the GLib main loop.
//
// Task<T> is lazy: nothing runs until it is awaited (or handed to spawn / runUntilDone). An
// exception escaping the coroutine is stored and rethrown to whoever awaits it, so errors travel
// up through nested tasks like through ordinary calls. Awaiting a task transfers control to it
// directly; when it finishes it resumes its awaiter directly, so a chain of tasks that never
// suspends on I/O runs to the end without going through the main loop.
//
// Rules for writers of coroutines: take parameters by value, never capture in a lambda that is a
// coroutine (its captures live in the lambda object, which may be gone when the coroutine resumes),
// and re-check any widget you hold after every co_await. Write every awaited call as a named local
// awaited on its own line: no co_await inside a braced initializer, a capture list, an argument
// list or a condition, and no braced temporary or capturing lambda inside a co_await expression
// (`auto job = db.run([x] {...}); co_await std::move(job);`). GCC 12 destroys the temporaries of
// those shapes twice, which is why the build refuses it; tools/coroutine_check keeps the shapes
// out of every source, whatever the compiler. A braced JSON literal with string-literal keys is
// built in an ordinary function rather than inside a coroutine body, for the same compiler.
#ifndef MORVANE_APP_CORE_TASK_H_
#define MORVANE_APP_CORE_TASK_H_

#include <coroutine>
#include <exception>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace morvane {

template <typename T = void>
class Task;

namespace detail {

struct TaskPromiseBase {
  std::coroutine_handle<> continuation;
  std::exception_ptr error;

  struct FinalAwaiter {
    bool await_ready() noexcept { return false; }
    template <typename Promise>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> h) noexcept {
      auto next = h.promise().continuation;
      return next ? next : std::noop_coroutine();
    }
    void await_resume() noexcept {}
  };

  std::suspend_always initial_suspend() noexcept { return {}; }
  FinalAwaiter final_suspend() noexcept { return {}; }
  void unhandled_exception() noexcept { error = std::current_exception(); }
};

template <typename T>
struct TaskPromise : TaskPromiseBase {
  std::optional<T> value;
  Task<T> get_return_object() noexcept;
  template <typename U>
    requires std::is_convertible_v<U&&, T>
  void return_value(U&& v) {
    value.emplace(std::forward<U>(v));
  }
  T take() {
    if (error) std::rethrow_exception(error);
    return std::move(*value);
  }
};

template <>
struct TaskPromise<void> : TaskPromiseBase {
  Task<void> get_return_object() noexcept;
  void return_void() noexcept {}
  void take() {
    if (error) std::rethrow_exception(error);
  }
};

}  // namespace detail

template <typename T>
class [[nodiscard]] Task {
 public:
  using promise_type = detail::TaskPromise<T>;
  using value_type = T;

  Task() = default;
  explicit Task(std::coroutine_handle<promise_type> h) : handle_(h) {}
  Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Task& operator=(Task&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = std::exchange(other.handle_, {});
    }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() { reset(); }

  bool valid() const { return static_cast<bool>(handle_); }
  bool done() const { return handle_ && handle_.done(); }

  auto operator co_await() && noexcept {
    struct Awaiter {
      std::coroutine_handle<promise_type> h;
      bool await_ready() noexcept { return !h || h.done(); }
      std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiting) noexcept {
        h.promise().continuation = awaiting;
        return h;
      }
      T await_resume() { return h.promise().take(); }
    };
    return Awaiter{handle_};
  }

 private:
  void reset() {
    if (handle_) handle_.destroy();
    handle_ = {};
  }
  std::coroutine_handle<promise_type> handle_;
};

namespace detail {
template <typename T>
Task<T> TaskPromise<T>::get_return_object() noexcept {
  return Task<T>(std::coroutine_handle<TaskPromise<T>>::from_promise(*this));
}
inline Task<void> TaskPromise<void>::get_return_object() noexcept {
  return Task<void>(std::coroutine_handle<TaskPromise<void>>::from_promise(*this));
}

// A fire-and-forget coroutine frame that frees itself when it ends.
struct Detached {
  struct promise_type {
    Detached get_return_object() noexcept { return {}; }
    std::suspend_never initial_suspend() noexcept { return {}; }
    std::suspend_never final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { std::terminate(); }
  };
};

void logEscapedTaskError(const std::string& label, std::exception_ptr error);

template <typename T>
Detached runDetached(Task<T> task, std::string label) {
  try {
    co_await std::move(task);
  } catch (...) {
    logEscapedTaskError(label, std::current_exception());
  }
}
}  // namespace detail

// Starts a task without awaiting it. An exception that escapes it is logged, never lost silently
// and never thrown into the main loop.
template <typename T>
void spawn(Task<T> task, std::string label = "task") {
  detail::runDetached(std::move(task), std::move(label));
}

}  // namespace morvane

#endif  // MORVANE_APP_CORE_TASK_H_

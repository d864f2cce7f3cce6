// Starts a task now and lets a test look at it while the loop runs: done(), then get().
#ifndef MORVANE_TESTS_SUPPORT_STARTED_TASK_H_
#define MORVANE_TESTS_SUPPORT_STARTED_TASK_H_

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "app/core/task.h"

namespace morvane::testing {

template <typename T>
class StartedTask {
 public:
  explicit StartedTask(Task<T> task) : box_(std::make_shared<Box>()) {
    drive(std::move(task), box_);
  }

  bool done() const { return box_->done; }
  // The result, or the task's exception rethrown. Only once done.
  T get() {
    if (box_->error) std::rethrow_exception(box_->error);
    if constexpr (!std::is_void_v<T>) return std::move(*box_->value);
  }

 private:
  using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
  struct Box {
    bool done = false;
    std::optional<Stored> value;
    std::exception_ptr error;
  };
  static detail::Detached drive(Task<T> task, std::shared_ptr<Box> box) {
    try {
      if constexpr (std::is_void_v<T>) {
        co_await std::move(task);
      } else {
        T value = co_await std::move(task);
        box->value.emplace(std::move(value));
      }
    } catch (...) {
      box->error = std::current_exception();
    }
    box->done = true;
  }
  std::shared_ptr<Box> box_;
};

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_SUPPORT_STARTED_TASK_H_

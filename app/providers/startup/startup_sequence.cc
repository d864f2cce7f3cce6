/*
 * Runs named start-up steps in two phases, one before and one after the provider container is
 * created, with the prepare hook in between. Within a phase the steps run in the order they were
 * added. The first failure stops the run with the step's name, its text and the original error.
 */
#include "app/providers/startup/startup_sequence.h"

#include <exception>
#include <optional>

#include "app/core/error_text.h"

namespace morvane {
StartupSequence& StartupSequence::beforeContainer(std::string name, BeforeContainer step) {
  before_.emplace_back(std::move(name), std::move(step));
  return *this;
}

StartupSequence& StartupSequence::withContainer(std::string name, WithContainer step) {
  with_.emplace_back(std::move(name), std::move(step));
  return *this;
}

StartupSequence& StartupSequence::prepareContainer(PrepareContainer prepare) {
  prepare_ = std::move(prepare);
  return *this;
}

// The sequence is taken by value, so the step callables live in the coroutine's frame and outlast
// the tasks they return.
Task<std::unique_ptr<ProviderContainer>> StartupSequence::run(StartupSequence sequence) {
  std::optional<std::pair<std::string, std::exception_ptr>> failure;
  for (auto& [name, step] : sequence.before_) {
    try {
      co_await step();
    } catch (...) {
      failure.emplace(name, std::current_exception());
    }
    if (failure) throw StartupError(failure->first, errorText(failure->second), failure->second);
  }
  auto container = std::make_unique<ProviderContainer>();
  if (sequence.prepare_) sequence.prepare_(*container);
  for (auto& [name, step] : sequence.with_) {
    try {
      co_await step(container.get());
    } catch (...) {
      failure.emplace(name, std::current_exception());
    }
    if (failure) throw StartupError(failure->first, errorText(failure->second), failure->second);
  }
  co_return container;
}

}  // namespace morvane

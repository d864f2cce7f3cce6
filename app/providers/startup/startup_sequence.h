// The awaited steps of start-up that must complete before the first screen is routed: the server
// address, the open shift, the printer, the automatic sync. Each step completes before the next
// begins; a failing step ends the sequence, and the caller shows why instead of a first screen.
#ifndef MORVANE_APP_PROVIDERS_STARTUP_STARTUP_SEQUENCE_H_
#define MORVANE_APP_PROVIDERS_STARTUP_STARTUP_SEQUENCE_H_

#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/core/provider.h"
#include "app/core/task.h"

namespace morvane {

// Names the step that failed; what() is the step's own error text, cause() the error itself (for
// a caller that shows some failures in a screen of their own).
class StartupError : public std::runtime_error {
 public:
  StartupError(std::string step, const std::string& message, std::exception_ptr cause = {})
      : std::runtime_error(message), step_(std::move(step)), cause_(std::move(cause)) {}
  const std::string& step() const { return step_; }
  const std::exception_ptr& cause() const { return cause_; }

 private:
  std::string step_;
  std::exception_ptr cause_;
};

class StartupSequence {
 public:
  // Runs before the provider container exists (the API base URL is one).
  using BeforeContainer = std::function<Task<void>()>;
  // Runs with the container, which outlives every step.
  using WithContainer = std::function<Task<void>(ProviderContainer*)>;

  // Sets up the new container before any step reads from it: tests put their fakes here; the app
  // itself creates its container as it is.
  using PrepareContainer = std::function<void(ProviderContainer&)>;

  StartupSequence& beforeContainer(std::string name, BeforeContainer step);
  StartupSequence& withContainer(std::string name, WithContainer step);
  StartupSequence& prepareContainer(PrepareContainer prepare);

  // Runs the steps before the container, creates it, runs the steps with it, and returns it. A
  // step's error is rethrown as StartupError; the container built so far is disposed.
  static Task<std::unique_ptr<ProviderContainer>> run(StartupSequence sequence);

 private:
  std::vector<std::pair<std::string, BeforeContainer>> before_;
  std::vector<std::pair<std::string, WithContainer>> with_;
  PrepareContainer prepare_;
};

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_STARTUP_STARTUP_SEQUENCE_H_

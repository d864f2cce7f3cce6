#include "app/core/task.h"

#include <stdexcept>

#include "app/core/log.h"

namespace morvane::detail {

void logEscapedTaskError(const std::string& label, std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    logLine("TASK", label + " failed: " + e.what());
  } catch (...) {
    logLine("TASK", label + " failed with an unknown error");
  }
}

}  // namespace morvane::detail

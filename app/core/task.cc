/*
 * Writes a spawned task's escaped exception to the log, tagged with its label.
 */
#include "app/core/task.h"

#include "app/core/error_text.h"
#include "app/core/log.h"

namespace morvane::detail {

void logEscapedTaskError(const std::string& label, std::exception_ptr error) {
  logLine("TASK", label + " failed: " + errorText(error));
}

}  // namespace morvane::detail

// Runs one of the repository's own Python tools (the table generator, the coroutine check) the way
// the build does, and collects its exit status and everything it printed.
#ifndef MORVANE_TESTS_SUPPORT_SOURCE_TOOL_H_
#define MORVANE_TESTS_SUPPORT_SOURCE_TOOL_H_

#include <string>

namespace morvane::testing {

struct ToolRun {
  int status;  // the exit status, or -1 when the tool did not exit normally
  std::string output;  // standard output and standard error together
};

// `script` is relative to the source tree; `arguments` are passed through the shell as written.
ToolRun runSourceTool(const std::string& script, const std::string& arguments);

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_SUPPORT_SOURCE_TOOL_H_

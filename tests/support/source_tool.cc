#include "tests/support/source_tool.h"

#include <stdio.h>
#include <sys/wait.h>

#include <filesystem>

#include "tests/support/build_paths.h"

namespace morvane::testing {

ToolRun runSourceTool(const std::string& script, const std::string& arguments) {
  // The system interpreter when there is one: version shims add a second to every start.
  const std::string python =
      std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  const std::string command = python + " " + sourceDir() + "/" + script + " " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {-1, "could not start " + script};
  std::string output;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  const int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

}  // namespace morvane::testing

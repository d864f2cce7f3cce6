// Starts the real build/morvane_pos with the probe app library and follows it.
#ifndef MORVANE_TESTS_RUNNER_RUNNER_PROCESS_H_
#define MORVANE_TESTS_RUNNER_RUNNER_PROCESS_H_

#include <glib.h>
#include <sys/types.h>

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/build_paths.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_ceiling.h"

namespace morvane::testing {

std::string probeLibrary();

// Spawns a program and keeps track of its exit; kills it (by its pid) if still running when
// destroyed.
class ChildProcess {
 public:
  ChildProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
               bool captureStdout = false);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  bool running() const { return !exited_; }
  // Pumps the main loop until the process ends; its exit status, or nullopt on timeout.
  std::optional<int> waitForExit(int timeoutMs = kWaitCeilingMs);
  // Reads one line of the child's stdout (blocking); for programs that announce readiness.
  std::string readLine();
  void signal(int signo);

 private:
  static void onExit(GPid pid, gint status, gpointer self);
  pid_t pid_ = 0;
  bool exited_ = false;
  int status_ = -1;
  guint watch_ = 0;
  int stdout_ = -1;
};

// morvane_pos with the probe as its app, reporting to a file of `dir`. Its home (where the app
// keeps its database, which decides whether a start hands over to a terminal running there) is
// `home`, else a folder of `dir` of its own.
class RunnerProcess {
 public:
  RunnerProcess(const TempDir& dir, const std::string& name, std::vector<std::string> args,
                const std::string& mode = "now", const std::string& display = "",
                const std::string& home = "");
  ChildProcess& process() { return process_; }
  pid_t pid() const { return process_.pid(); }
  // Waits until the probe wrote its report, then returns it (null on timeout).
  nlohmann::json waitForReport(int timeoutMs = kWaitCeilingMs);

 private:
  std::string reportPath_;
  ChildProcess process_;
};

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_RUNNER_RUNNER_PROCESS_H_

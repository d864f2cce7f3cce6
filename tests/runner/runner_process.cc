/*
 * Starts programs as child processes through GLib and follows them on the main loop. The exit
 * arrives through a child watch, so exited_ and status_ change only while the loop is pumped,
 * which waitForExit does. RunnerProcess prepares the arguments and environment for one program,
 * and waitForReport polls for the JSON file whose path that environment carries.
 */
#include "tests/runner/runner_process.h"

#include <glib/gstdio.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "app/core/event_loop.h"

namespace morvane::testing {

std::string probeLibrary() { return buildDir() + "/tests/libmorvane_probe_app.so"; }

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::map<std::string, std::string>& env, bool captureStdout) {
  std::vector<gchar*> args;
  for (auto& a : argv) args.push_back(const_cast<gchar*>(a.c_str()));
  args.push_back(nullptr);
  gchar** environment = g_get_environ();
  for (auto& [key, value] : env) {
    environment = g_environ_setenv(environment, key.c_str(), value.c_str(), TRUE);
  }
  GError* error = nullptr;
  GPid pid = 0;
  // Without G_SPAWN_DO_NOT_REAP_CHILD GLib would reap the child itself, and the watch added below
  // could not collect its status.
  gboolean ok = g_spawn_async_with_pipes(
      nullptr, args.data(), environment,
      static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_SEARCH_PATH), nullptr, nullptr,
      &pid, nullptr, captureStdout ? &stdout_ : nullptr, nullptr, &error);
  g_strfreev(environment);
  if (!ok) {
    std::string message = error->message;
    g_error_free(error);
    throw std::runtime_error("cannot start " + argv[0] + ": " + message);
  }
  pid_ = pid;
  watch_ = g_child_watch_add(pid, &ChildProcess::onExit, this);
}

ChildProcess::~ChildProcess() {
  if (!exited_) {
    kill(pid_, SIGTERM);
    // The wait pumps the loop so that onExit can run; a child still there 5 seconds after SIGTERM
    // gets SIGKILL.
    if (!waitForExit(5000)) {
      kill(pid_, SIGKILL);
      waitForExit(5000);
    }
  }
  // The watch holds a pointer to this object, so it must not outlive it.
  if (!exited_ && watch_ != 0) g_source_remove(watch_);
  if (stdout_ >= 0) close(stdout_);
}

void ChildProcess::onExit(GPid pid, gint status, gpointer data) {
  auto* self = static_cast<ChildProcess*>(data);
  self->exited_ = true;
  self->watch_ = 0;
  // An exit with code 3 gives 3; death by SIGTERM, signal 15, gives 128 + 15 = 143, as shells
  // report it.
  self->status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  g_spawn_close_pid(pid);
}

std::optional<int> ChildProcess::waitForExit(int timeoutMs) {
  if (!pumpUntil([this] { return exited_; }, timeoutMs)) return std::nullopt;
  return status_;
}

// Reads byte by byte so that nothing after the newline is consumed. End of input or an error also
// ends the line, and without a captured stdout the result is empty.
std::string ChildProcess::readLine() {
  std::string line;
  char c = 0;
  while (stdout_ >= 0 && read(stdout_, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

void ChildProcess::signal(int signo) { kill(pid_, signo); }

namespace {
std::map<std::string, std::string> runnerEnv(const std::string& report, const std::string& mode,
                                             const std::string& display,
                                             const std::string& home) {
  std::map<std::string, std::string> env = {{"MORVANE_APP_LIBRARY", probeLibrary()},
                                            {"MORVANE_PROBE_OUT", report},
                                            {"MORVANE_PROBE_MODE", mode},
                                            {"MORVANE_DOCUMENTS_DIR", home}};
  if (!display.empty()) env["DISPLAY"] = display;
  return env;
}
std::vector<std::string> runnerArgv(std::vector<std::string> args) {
  args.insert(args.begin(), buildDir() + "/morvane_pos");
  return args;
}
}  // namespace

// reportPath_ is declared before process_ and so initialized first; the child's environment is
// built from it.
RunnerProcess::RunnerProcess(const TempDir& dir, const std::string& name,
                             std::vector<std::string> args, const std::string& mode,
                             const std::string& display, const std::string& home)
    : reportPath_(dir.file(name + ".json")),
      process_(runnerArgv(std::move(args)),
               runnerEnv(reportPath_, mode, display,
                         home.empty() ? dir.file(name + "-home") : home)) {}

nlohmann::json RunnerProcess::waitForReport(int timeoutMs) {
  if (!pumpUntil([this] { return g_file_test(reportPath_.c_str(), G_FILE_TEST_EXISTS); },
                 timeoutMs)) {
    return nullptr;
  }
  gchar* contents = nullptr;
  if (!g_file_get_contents(reportPath_.c_str(), &contents, nullptr, nullptr)) return nullptr;
  // With exceptions turned off, malformed text yields a discarded value instead of a throw.
  auto report = nlohmann::json::parse(contents, nullptr, false);
  g_free(contents);
  return report;
}

}  // namespace morvane::testing

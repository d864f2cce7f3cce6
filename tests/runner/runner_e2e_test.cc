// The real morvane_pos with the probe app: arguments, window, first frame, title bar, instances.
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/core/event_loop.h"
#include "tests/runner/runner_process.h"
#include "tests/runner/x11_windows.h"

namespace morvane::testing {
namespace {

using nlohmann::json;

// The viewable window of the process once it shows; by title unless `title` is null (a window
// with only a header bar leaves the X title to GTK).
std::optional<XWindowInfo> waitForVisibleWindow(XConnection& x, pid_t pid,
                                                const char* title = "morvane_pos") {
  std::optional<XWindowInfo> shown;
  pumpUntil(
      [&] {
        for (auto& w : x.visibleWindowsOf(pid)) {
          if (title == nullptr || w.name == title) shown = w;
        }
        return shown.has_value();
      },
      kWaitCeilingMs);
  return shown;
}

// A display of our own, for a window manager (or a pretend one) that must not disturb the other
// tests sharing the suite's display.
class PrivateDisplay {
 public:
  PrivateDisplay()
      : server_({"Xvfb", "-displayfd", "1", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"}, {},
                /*captureStdout=*/true) {
    name_ = ":" + server_.readLine();  // written once the server accepts clients
  }
  const std::string& name() const { return name_; }

 private:
  ChildProcess server_;
  std::string name_;
};

TEST(RunnerArguments, DeliversEveryArgumentAfterTheProgramNameUnchanged) {
  struct Case {
    std::vector<std::string> args;
  };
  const std::vector<Case> cases = {
      {{"a", "--b", "c"}},
      {{}},
      // Options GLib would act on if the runner let it parse the command line.
      {{"--help", "--gapplication-service", "plain"}},
      {{"", "with space", "ünïcode"}},
  };
  TempDir dir;
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(json(c.args).dump());
    RunnerProcess runner(dir, "args" + std::to_string(n++), c.args, "close");
    json report = runner.waitForReport();
    ASSERT_TRUE(report.is_object());
    EXPECT_EQ(report["args"], json(c.args));
    EXPECT_FALSE(report["argsWasNull"]);
    // The probe closes the window after the first frame: the run ends normally.
    EXPECT_EQ(runner.process().waitForExit(), 0);
  }
}

// The window's pixels are read on a display of its own: on the suite's display another program's
// window may lie over it, and X gives what is drawn on top for a window's covered part.
TEST(RunnerWindow, BuiltHiddenAndShownOnlyByTheFirstFrame) {
  PrivateDisplay display;
  TempDir dir;
  XConnection x(display.name());
  RunnerProcess runner(dir, "first-frame", {}, "on-signal", display.name());
  json report = runner.waitForReport();
  ASSERT_TRUE(report.is_object());

  // The app is running: the window, the view and the plugins exist, and nothing is shown.
  EXPECT_FALSE(report["windowVisible"]);
  EXPECT_FALSE(report["windowMapped"]);
  EXPECT_TRUE(report["viewRealized"]);
  EXPECT_TRUE(report["viewIsFocusWidget"]);
  EXPECT_EQ(report["windowType"], "GtkApplicationWindow");
  EXPECT_EQ(report["defaultSize"], json({1280, 720}));
  EXPECT_EQ(report["background"], json({0.0, 0.0, 0.0, 1.0}));
  EXPECT_EQ(report["channels"],
            json({"morvane/file_selector", "morvane/secure_store", "morvane/audio_recorder",
                  "morvane/sqlite_loader", "morvane/url_launcher"}));
  EXPECT_TRUE(report["applicationId"].get<std::string>().starts_with("com.morvane.morvane_pos.home_"))
      << report["applicationId"];
  EXPECT_EQ(report["prgname"], "com.morvane.morvane_pos");
  EXPECT_TRUE(x.visibleWindowsOf(runner.pid()).empty());

  runner.process().signal(SIGUSR1);  // the probe now signals its first frame
  auto window = waitForVisibleWindow(x, runner.pid());
  ASSERT_TRUE(window.has_value());
  EXPECT_EQ(window->width, 1280);
  EXPECT_EQ(window->height, 720);
  // The probe draws nothing: the view's black background is what shows once the mapped window has
  // painted (right after the map the server may still show the toolkit's default background).
  const std::uint32_t centre = [&] {
    std::uint32_t pixel = 0xFFFFFFFFu;
    pumpUntil([&] { return (pixel = x.pixel(window->id, 640, 360)) == 0x000000u; },
              kWaitCeilingMs);
    return pixel;
  }();
  EXPECT_EQ(centre, 0x000000u);
  EXPECT_TRUE(runner.process().running());
}

// Terminals on different homes (two demo tills, the tests) run side by side on one session.
TEST(RunnerWindow, TwoCopiesOnTwoHomesRunSideBySide) {
  TempDir dir;
  XConnection x;
  RunnerProcess first(dir, "first", {"one"});
  ASSERT_TRUE(first.waitForReport().is_object());
  ASSERT_TRUE(waitForVisibleWindow(x, first.pid()).has_value());

  RunnerProcess second(dir, "second", {"two"});
  json report = second.waitForReport();
  ASSERT_TRUE(report.is_object());
  EXPECT_EQ(report["args"], json({"two"}));
  EXPECT_TRUE(waitForVisibleWindow(x, second.pid()).has_value());
  // Neither handed its work to the other and quit.
  EXPECT_TRUE(first.process().running());
  EXPECT_TRUE(second.process().running());
  EXPECT_EQ(x.visibleWindowsOf(first.pid()).size(), 1u);
}

// A second start on the same home (a double click, an autostart beside a manual start) would be a
// second process on one database: it hands over to the first, whose window comes to the front,
// and ends. The first runs on with its one window.
TEST(RunnerWindow, ASecondStartOnTheSameHomeHandsOverAndEnds) {
  TempDir dir;
  XConnection x;
  const std::string home = dir.file("home");
  RunnerProcess first(dir, "first", {"one"}, "now", "", home);
  ASSERT_TRUE(first.waitForReport().is_object());
  ASSERT_TRUE(waitForVisibleWindow(x, first.pid()).has_value());

  // The same folder, spelt another way.
  RunnerProcess second(dir, "second", {"two"}, "now", "", home + "/");
  EXPECT_EQ(second.process().waitForExit(), 0);
  EXPECT_FALSE(g_file_test(dir.file("second.json").c_str(), G_FILE_TEST_EXISTS))
      << "the second start ran an app of its own";
  EXPECT_TRUE(first.process().running());
  EXPECT_EQ(x.visibleWindowsOf(first.pid()).size(), 1u);

  // Once the first has ended, a start on that home is the terminal again.
  first.process().signal(SIGTERM);
  ASSERT_TRUE(first.process().waitForExit().has_value());
  RunnerProcess third(dir, "third", {"three"}, "now", "", home);
  EXPECT_TRUE(third.waitForReport().is_object());
  EXPECT_TRUE(waitForVisibleWindow(x, third.pid()).has_value());
}

// A crash leaves its trace: the signal and a backtrace in the terminal's log (its standard error),
// and the program still dies by it.
TEST(RunnerCrash, AFatalSignalWritesABacktraceToTheLog) {
  TempDir dir;
  XConnection x;
  const std::string log = dir.file("terminal.log");
  ChildProcess runner({"/bin/sh", "-c", "exec \"$0\" 2>\"$1\"", buildDir() + "/morvane_pos", log},
                      {{"MORVANE_APP_LIBRARY", probeLibrary()},
                       {"MORVANE_PROBE_OUT", dir.file("report.json")},
                       {"MORVANE_DOCUMENTS_DIR", dir.file("home")}});
  ASSERT_TRUE(waitForVisibleWindow(x, runner.pid()).has_value());
  // At the main thread, where the window's work runs.
  ASSERT_EQ(syscall(SYS_tgkill, runner.pid(), runner.pid(), SIGSEGV), 0);
  const std::optional<int> status = runner.waitForExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_NE(*status, 0);
  std::ifstream in(log);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("[CRASH] morvane_pos received SIGSEGV"), std::string::npos) << text;
  const auto from = text.find("[CRASH] backtrace:");
  const auto to = text.find("[CRASH] end of backtrace");
  ASSERT_NE(from, std::string::npos) << text;
  ASSERT_NE(to, std::string::npos) << text;
  // The main loop it was waiting in, down to the program's own main.
  const std::string trace = text.substr(from, to - from);
  EXPECT_NE(trace.find("libglib-2.0.so"), std::string::npos) << trace;
  EXPECT_NE(trace.find("morvane_pos("), std::string::npos) << trace;
}

// The real app library, found beside the program, starts inside the C host and shows its root.
TEST(RunnerWindow, TheRealAppStartsAndShowsItsWindow) {
  PrivateDisplay display;  // its pixels are read, as above
  XConnection x(display.name());
  ChildProcess runner(
      {buildDir() + "/morvane_pos"},
      {{"MORVANE_APP_LIBRARY", ""}, {"MORVANE_PROBE_OUT", ""}, {"DISPLAY", display.name()}});
  auto window = waitForVisibleWindow(x, runner.pid());
  ASSERT_TRUE(window.has_value());
  EXPECT_EQ(window->width, 1280);
  EXPECT_EQ(window->height, 720);
  // The app's dark root covers the view's black background once the shown window has painted.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitCeilingMs);
  while (x.pixel(window->id, 640, 360) == 0x000000u &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_NE(x.pixel(window->id, 640, 360), 0x000000u);
  EXPECT_TRUE(runner.running());
}

// The first screen maps only what it draws with. It is drawn with Cairo alone: no GL library, nor
// the software renderer behind it, is ever loaded (GDK would load them as it opens the display).
// The text reader's and image engines come with the first label read or photo written, OpenSSL
// with the first PIN hashed, the code reader and GStreamer with the first camera opened, voice
// note played or recording started.
TEST(RunnerWindow, TheFirstScreenLoadsNoGlOcrCryptoCameraOrSoundLibrary) {
  XConnection x;
  ChildProcess runner({buildDir() + "/morvane_pos"},
                      {{"MORVANE_APP_LIBRARY", ""}, {"MORVANE_PROBE_OUT", ""}});
  ASSERT_TRUE(waitForVisibleWindow(x, runner.pid()).has_value());
  std::ifstream maps("/proc/" + std::to_string(runner.pid()) + "/maps");
  ASSERT_TRUE(maps.is_open());
  struct Kind {
    const char* what;
    std::vector<const char*> names;
    std::set<std::string> mapped;
  };
  std::vector<Kind> kinds = {
      {"GL",
       {"libGL.", "libGLX", "libEGL", "libGLES", "libgallium", "_dri.so", "libLLVM", "libglapi"}},
      {"OCR", {"libtesseract", "liblept", "libmorvane_imaging"}},
      {"crypto", {"libcrypto.", "libssl."}},
      {"camera and sound", {"libZXing", "libgst", "libmorvane_media", "libaudio_recorder_plugin"}},
  };
  for (std::string line; std::getline(maps, line);) {
    const std::string file = line.substr(line.find_last_of(' ') + 1);
    const std::string name = file.substr(file.find_last_of('/') + 1);
    for (Kind& kind : kinds) {
      for (const char* library : kind.names) {
        if (name.find(library) != std::string::npos) kind.mapped.insert(file);
      }
    }
  }
  for (const Kind& kind : kinds) {
    EXPECT_TRUE(kind.mapped.empty()) << kind.what << " libraries mapped at the first screen: "
                                     << fmt::format("{}", fmt::join(kind.mapped, ", "));
  }
  EXPECT_TRUE(runner.running());
}

TEST(RunnerTitleBar, WithoutWindowManagerOnlyTheTitleIsSet) {
  TempDir dir;
  XConnection x;
  ASSERT_FALSE(x.hasWindowManager()) << "the suite's display is meant to have no window manager";
  RunnerProcess runner(dir, "no-wm", {});
  json report = runner.waitForReport();
  ASSERT_TRUE(report.is_object());
  EXPECT_EQ(report["windowManager"], "unknown");
  EXPECT_EQ(report["titlebar"], "none");
  EXPECT_EQ(report["windowTitle"], "morvane_pos");
  auto window = waitForVisibleWindow(x, runner.pid());
  ASSERT_TRUE(window.has_value());
  EXPECT_FALSE(window->reparented);
}

TEST(RunnerTitleBar, UnderOpenboxTheWindowManagerDecorates) {
  PrivateDisplay display;
  XConnection x(display.name());
  ChildProcess openbox({"openbox", "--sm-disable"}, {{"DISPLAY", display.name()}});
  ASSERT_TRUE(pumpUntil([&] { return x.hasWindowManager(); }, kWaitCeilingMs));

  TempDir dir;
  RunnerProcess runner(dir, "openbox", {}, "now", display.name());
  json report = runner.waitForReport();
  ASSERT_TRUE(report.is_object());
  EXPECT_EQ(report["windowManager"], "Openbox");
  EXPECT_EQ(report["titlebar"], "none");
  EXPECT_EQ(report["windowTitle"], "morvane_pos");
  // Framed by openbox (which may still be taking over the screen when the window first maps).
  std::optional<XWindowInfo> window;
  pumpUntil(
      [&] {
        window = waitForVisibleWindow(x, runner.pid());
        return window && window->reparented;
      },
      kWaitCeilingMs);
  ASSERT_TRUE(window.has_value());
  EXPECT_TRUE(window->reparented);
  EXPECT_EQ(window->width, 1280);
  EXPECT_EQ(window->height, 720);
}

TEST(RunnerTitleBar, UnderGnomeShellTheWindowGetsAHeaderBar) {
  PrivateDisplay display;
  XConnection x(display.name());
  x.announceWindowManager("GNOME Shell");

  TempDir dir;
  RunnerProcess runner(dir, "gnome", {}, "now", display.name());
  json report = runner.waitForReport();
  ASSERT_TRUE(report.is_object());
  EXPECT_EQ(report["windowManager"], "GNOME Shell");
  EXPECT_EQ(report["titlebar"], "header-bar");
  EXPECT_EQ(report["headerBarTitle"], "morvane_pos");
  EXPECT_TRUE(report["closeButton"]);
  EXPECT_TRUE(report["headerBarVisible"]);
  EXPECT_TRUE(waitForVisibleWindow(x, runner.pid(), nullptr).has_value());
}

}  // namespace
}  // namespace morvane::testing

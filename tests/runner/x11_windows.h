// What the X server shows of a process: its windows, found by _NET_WM_PID, with their state.
#ifndef MORVANE_TESTS_RUNNER_X11_WINDOWS_H_
#define MORVANE_TESTS_RUNNER_X11_WINDOWS_H_

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

struct _XDisplay;

namespace morvane::testing {

struct XWindowInfo {
  unsigned long id = 0;
  bool viewable = false;
  int width = 0;
  int height = 0;
  std::string name;         // _NET_WM_NAME, else WM_NAME
  bool reparented = false;  // a window manager framed it
};

class XConnection {
 public:
  // `display` like ":5"; empty for $DISPLAY. Throws when the server cannot be reached.
  explicit XConnection(const std::string& display = "");
  ~XConnection();
  XConnection(const XConnection&) = delete;
  XConnection& operator=(const XConnection&) = delete;

  // Every window of the process, at any depth (a window manager reparents into frames).
  std::vector<XWindowInfo> windowsOf(pid_t pid);
  // The viewable ones among them that carry a name (the leader window has none visible).
  std::vector<XWindowInfo> visibleWindowsOf(pid_t pid);
  // The RGB of one pixel of a window, as 0xRRGGBB.
  unsigned long pixel(unsigned long window, int x, int y);
  // Whether a window manager announces itself (root _NET_SUPPORTING_WM_CHECK).
  bool hasWindowManager();
  // Pretends to be a window manager of that name: the EWMH check window GDK reads the name from.
  // Lives as long as this connection.
  void announceWindowManager(const std::string& name);

 private:
  _XDisplay* display_;
  void* previousHandler_ = nullptr;  // XErrorHandler, restored on close
};

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_RUNNER_X11_WINDOWS_H_

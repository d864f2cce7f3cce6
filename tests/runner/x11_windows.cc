/*
 * Inspects the windows of an X server over a connection of its own. A walk down from the root
 * window picks those whose _NET_WM_PID matches a process and records their size, map state and
 * title; the visible list is a filter over that walk. The property reader used for the pid also
 * serves the window manager check, which announceWindowManager can satisfy by publishing the same
 * property. Errors are swallowed by a handler that is installed for the whole process while the
 * connection lives.
 */
#include "tests/runner/x11_windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdexcept>

namespace morvane::testing {

namespace {

// Accepts any property type, since it reads both a pid and a window id. Xlib hands out format 32
// items as longs, even where a long has 64 bits, hence the cast to unsigned long.
bool cardinalProperty(Display* d, Window w, Atom property, unsigned long* value) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, property, 0, 1, False, AnyPropertyType, &type, &format, &count,
                         &after, &data) != Success) {
    return false;
  }
  bool ok = data != nullptr && count == 1 && format == 32;
  if (ok) *value = *reinterpret_cast<unsigned long*>(data);
  if (data != nullptr) XFree(data);
  return ok;
}

std::string textProperty(Display* d, Window w) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string text;
  // The length counts 4-byte units, so up to 4096 bytes of title are read. A property of another
  // type yields no text and leads to the WM_NAME fallback.
  if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), 0, 1024, False,
                         XInternAtom(d, "UTF8_STRING", False), &type, &format, &count, &after,
                         &data) == Success &&
      data != nullptr) {
    text.assign(reinterpret_cast<char*>(data), count);
  }
  if (data != nullptr) XFree(data);
  if (!text.empty()) return text;
  char* name = nullptr;
  if (XFetchName(d, w, &name) && name != nullptr) {
    text = name;
    XFree(name);
  }
  return text;
}

void collect(Display* d, Window root, Window w, unsigned long pid, Atom pidAtom,
             std::vector<XWindowInfo>* out) {
  Window rootReturn = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  // A window that vanished since its parent was queried fails here, and its branch is skipped.
  if (!XQueryTree(d, w, &rootReturn, &parent, &children, &count)) return;
  for (unsigned int i = 0; i < count; ++i) {
    Window child = children[i];
    unsigned long owner = 0;
    if (cardinalProperty(d, child, pidAtom, &owner) && owner == pid) {
      XWindowAttributes attributes;
      if (XGetWindowAttributes(d, child, &attributes)) {
        XWindowInfo info;
        info.id = child;
        info.viewable = attributes.map_state == IsViewable;
        info.width = attributes.width;
        info.height = attributes.height;
        info.name = textProperty(d, child);
        // A direct child of the root is visited with w equal to root and counts as not reparented;
        // one inside a frame has the frame as w.
        info.reparented = w != root;
        out->push_back(info);
      }
    }
    collect(d, root, child, pid, pidAtom, out);
  }
  if (children != nullptr) XFree(children);
}

// Xlib's default handler would end the process on an error such as BadWindow.
int ignoreErrors(Display*, XErrorEvent*) { return 0; }

}  // namespace

XConnection::XConnection(const std::string& display)
    : display_(XOpenDisplay(display.empty() ? nullptr : display.c_str())) {
  if (display_ == nullptr) throw std::runtime_error("cannot open X display " + display);
  // Windows come and go while the tree is walked.
  previousHandler_ = reinterpret_cast<void*>(XSetErrorHandler(ignoreErrors));
}

XConnection::~XConnection() {
  // Closing flushes and syncs, which can still raise errors, so the ignoring handler stays in
  // place until afterwards.
  XCloseDisplay(display_);
  XSetErrorHandler(reinterpret_cast<XErrorHandler>(previousHandler_));
}

std::vector<XWindowInfo> XConnection::windowsOf(pid_t pid) {
  std::vector<XWindowInfo> found;
  Window root = DefaultRootWindow(display_);
  collect(display_, root, root, static_cast<unsigned long>(pid),
          XInternAtom(display_, "_NET_WM_PID", False), &found);
  return found;
}

std::vector<XWindowInfo> XConnection::visibleWindowsOf(pid_t pid) {
  std::vector<XWindowInfo> visible;
  for (auto& w : windowsOf(pid)) {
    if (w.viewable) visible.push_back(w);
  }
  return visible;
}

unsigned long XConnection::pixel(unsigned long window, int x, int y) {
  XImage* image = XGetImage(display_, window, x, y, 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) throw std::runtime_error("cannot read the window's pixels");
  // Keeps the low 24 bits: 0xFF336699 becomes 0x336699.
  unsigned long value = XGetPixel(image, 0, 0) & 0xFFFFFF;
  XDestroyImage(image);
  return value;
}

bool XConnection::hasWindowManager() {
  unsigned long check = 0;
  return cardinalProperty(display_, DefaultRootWindow(display_),
                          XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False), &check) &&
         check != 0;
}

void XConnection::announceWindowManager(const std::string& name) {
  Window root = DefaultRootWindow(display_);
  Window check = XCreateSimpleWindow(display_, root, -10, -10, 1, 1, 0, 0, 0);
  Atom checkAtom = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
  XChangeProperty(display_, root, checkAtom, XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&check), 1);
  // EWMH wants the check window to carry its own id too, so that a reader can confirm what the
  // root property points to.
  XChangeProperty(display_, check, checkAtom, XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&check), 1);
  XChangeProperty(display_, check, XInternAtom(display_, "_NET_WM_NAME", False),
                  XInternAtom(display_, "UTF8_STRING", False), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(name.data()),
                  static_cast<int>(name.size()));
  // Waits until the server has processed the requests, so other clients can see the properties
  // once this returns.
  XSync(display_, False);
}

}  // namespace morvane::testing

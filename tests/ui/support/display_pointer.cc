#include "tests/ui/support/display_pointer.h"

#include <gdk/gdkx.h>
#include <gtest/gtest.h>
// Xlib's names (None, Status, Bool) stay in this file.
#include <X11/Xlib.h>
#include <X11/extensions/XI2.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

#include "app/core/event_loop.h"
#include "tests/ui/support/ui_test_support.h"

namespace morvane::testing {

namespace {

struct ButtonWatch {
  int inputOpcode = 0;
  int type = 0;  // XI_ButtonPress or XI_ButtonRelease
  bool seen = false;
};

// Sees the server's events before GDK turns them into its own: the button event has arrived once
// it passes here. Under a test's fake clock, the pointer's events are stamped with its time, as the
// display stamps a finger's: the press rule times a press by its event.
GdkFilterReturn watchButton(GdkXEvent* native, GdkEvent*, gpointer data) {
  auto* watch = static_cast<ButtonWatch*>(data);
  auto* xevent = static_cast<XEvent*>(native);
  if (xevent->type != GenericEvent || xevent->xcookie.extension != watch->inputOpcode) {
    return GDK_FILTER_CONTINUE;
  }
  const int type = xevent->xcookie.evtype;
  if (FakeClock* clock = currentPressClock();
      clock != nullptr && xevent->xcookie.data != nullptr &&
      (type == XI_ButtonPress || type == XI_ButtonRelease || type == XI_Motion)) {
    static_cast<XIDeviceEvent*>(xevent->xcookie.data)->time = eventTime(clock->now());
  }
  if (type == watch->type) watch->seen = true;
  return GDK_FILTER_CONTINUE;
}

Display* testDisplay() {
  GdkDisplay* display = gdk_display_get_default();
  if (!GDK_IS_X11_DISPLAY(display)) return nullptr;
  Display* xdisplay = gdk_x11_display_get_xdisplay(display);
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(xdisplay, &event, &error, &major, &minor)) return nullptr;
  return xdisplay;
}

// Gives the server `send` (the fake input), then lets the toolkit handle the button event of
// `type` it brings.
template <typename Send>
void deliver(int type, const char* what, Send send) {
  Display* xdisplay = testDisplay();
  ASSERT_NE(xdisplay, nullptr) << "the display is not an X display with the test extension";
  ButtonWatch watch;
  watch.type = type;
  int event = 0, error = 0;
  ASSERT_TRUE(XQueryExtension(xdisplay, "XInputExtension", &watch.inputOpcode, &event, &error));
  gdk_window_add_filter(nullptr, watchButton, &watch);
  send(xdisplay);
  XSync(xdisplay, False);
  const bool arrived = waitUntil([&watch] {
    pump();
    return watch.seen;
  });
  gdk_window_remove_filter(nullptr, watchButton, &watch);
  EXPECT_TRUE(arrived) << "the display never delivered the " << what;
  pump();
}

// The centre of `widget` on the screen, once a person could reach it; false (the test failed)
// when they never could.
bool centreOnScreen(Gtk::Widget& widget, int& rootX, int& rootY) {
  const ::testing::AssertionResult shown = reachable(widget);
  if (!shown) {
    ADD_FAILURE() << "a tap on the display: " << shown.message();
    return false;
  }
  GtkWidget* top = gtk_widget_get_toplevel(widget.gobj());
  int x = 0, y = 0;
  gtk_widget_translate_coordinates(widget.gobj(), top, widget.get_allocated_width() / 2,
                                   widget.get_allocated_height() / 2, &x, &y);
  gdk_window_get_root_coords(gtk_widget_get_window(top), x, y, &rootX, &rootY);
  return true;
}

}  // namespace

void displayTap(Gtk::Widget& widget) {
  int rootX = 0, rootY = 0;
  if (!centreOnScreen(widget, rootX, rootY)) return;
  displayTapAt({rootX, rootY});
}

Gdk::Point screenCentreOf(Gtk::Widget& widget) {
  int rootX = 0, rootY = 0;
  if (!centreOnScreen(widget, rootX, rootY)) return {};
  return {rootX, rootY};
}

void displayTapAt(const Gdk::Point& onScreen) {
  // As xdotool's "mousemove x y click 1": the move, the press and the release back to back.
  deliver(XI_ButtonRelease, "release", [&](Display* xdisplay) {
    XTestFakeMotionEvent(xdisplay, -1, onScreen.get_x(), onScreen.get_y(), CurrentTime);
    XTestFakeButtonEvent(xdisplay, 1, True, CurrentTime);
    XTestFakeButtonEvent(xdisplay, 1, False, CurrentTime);
  });
}

void displayPress(Gtk::Widget& widget) {
  int rootX = 0, rootY = 0;
  if (!centreOnScreen(widget, rootX, rootY)) return;
  deliver(XI_ButtonPress, "press", [&](Display* xdisplay) {
    XTestFakeMotionEvent(xdisplay, -1, rootX, rootY, CurrentTime);
    XTestFakeButtonEvent(xdisplay, 1, True, CurrentTime);
  });
}

void displayRelease() {
  deliver(XI_ButtonRelease, "release",
          [](Display* xdisplay) { XTestFakeButtonEvent(xdisplay, 1, False, CurrentTime); });
}

}  // namespace morvane::testing

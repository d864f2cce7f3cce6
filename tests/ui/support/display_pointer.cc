#include "tests/ui/support/display_pointer.h"

#include <gdk/gdkx.h>
#include <gtest/gtest.h>
// Xlib's names (None, Status, Bool) stay in this file.
#include <X11/Xlib.h>
#include <X11/extensions/XI2.h>
#include <X11/extensions/XTest.h>

#include "app/core/event_loop.h"
#include "tests/ui/support/ui_test_support.h"

namespace morvane::testing {

namespace {

struct ReleaseWatch {
  int inputOpcode = 0;
  bool seen = false;
};

// Sees the server's events before GDK turns them into its own: the release has arrived once it
// passes here.
GdkFilterReturn watchRelease(GdkXEvent* native, GdkEvent*, gpointer data) {
  auto* watch = static_cast<ReleaseWatch*>(data);
  auto* xevent = static_cast<XEvent*>(native);
  if (xevent->type == GenericEvent && xevent->xcookie.extension == watch->inputOpcode &&
      xevent->xcookie.evtype == XI_ButtonRelease) {
    watch->seen = true;
  }
  return GDK_FILTER_CONTINUE;
}

}  // namespace

void displayTap(Gtk::Widget& widget) {
  const ::testing::AssertionResult shown = reachable(widget);
  if (!shown) {
    ADD_FAILURE() << "a tap on the display: " << shown.message();
    return;
  }
  GdkDisplay* display = gdk_display_get_default();
  ASSERT_TRUE(GDK_IS_X11_DISPLAY(display)) << "the display is not an X display";
  Display* xdisplay = gdk_x11_display_get_xdisplay(display);
  ReleaseWatch watch;
  int event = 0, error = 0;
  ASSERT_TRUE(XQueryExtension(xdisplay, "XInputExtension", &watch.inputOpcode, &event, &error));
  int major = 0, minor = 0;
  ASSERT_TRUE(XTestQueryExtension(xdisplay, &event, &error, &major, &minor))
      << "the display has no test extension";

  int x = 0, y = 0;
  gtk_widget_translate_coordinates(widget.gobj(), gtk_widget_get_toplevel(widget.gobj()),
                                   widget.get_allocated_width() / 2,
                                   widget.get_allocated_height() / 2, &x, &y);
  int rootX = 0, rootY = 0;
  gdk_window_get_root_coords(gtk_widget_get_window(gtk_widget_get_toplevel(widget.gobj())), x, y,
                             &rootX, &rootY);

  gdk_window_add_filter(nullptr, watchRelease, &watch);
  // As xdotool's "mousemove x y click 1": the move, the press and the release back to back.
  XTestFakeMotionEvent(xdisplay, -1, rootX, rootY, CurrentTime);
  XTestFakeButtonEvent(xdisplay, 1, True, CurrentTime);
  XTestFakeButtonEvent(xdisplay, 1, False, CurrentTime);
  XSync(xdisplay, False);
  const bool arrived = pumpUntil(
      [&watch] {
        pump();
        return watch.seen;
      },
      5000);
  gdk_window_remove_filter(nullptr, watchRelease, &watch);
  EXPECT_TRUE(arrived) << "the display never delivered the release";
  pump();
}

}  // namespace morvane::testing

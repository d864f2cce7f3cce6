// Helpers of the widget tests: a display, a window to show things in, finding widgets by name,
// clicking, and reading back rendered pixels.
#ifndef MORVANE_TESTS_UI_SUPPORT_UI_TEST_SUPPORT_H_
#define MORVANE_TESTS_UI_SUPPORT_UI_TEST_SUPPORT_H_

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/widgets/common/widget_at.h"
#include "app/utils/app_colors.h"
#include "tests/support/fake_clock.h"
#include "tests/support/wait_ceiling.h"

namespace morvane::testing {

// Runs the main loop until nothing is pending.
void pump();

// Runs the main loop until `done` holds (true) or kWaitCeilingMs has passed (false, and the test
// fails: look first with a check that does not wait when something must be absent).
bool waitUntil(const std::function<bool()>& done);

// Runs the loop until `widget` has been given a size (new widgets are laid out on the next frame).
void waitLaidOut(Gtk::Widget& widget);

// Runs the loop until the window holding `widget` has been laid out and painted again: what was
// added or shown since is then on screen with its final size.
void waitNextFrame(Gtk::Widget& widget);

// The first widget named `name` at or below `root` (depth first), or null.
Gtk::Widget* findByName(Gtk::Widget& root, const Glib::ustring& name);
template <typename T>
T* findAs(Gtk::Widget& root, const Glib::ustring& name) {
  return dynamic_cast<T*>(findByName(root, name));
}

// How a failure names `widget`: its widget name, else its accessible name, else `path`; with its
// text when it shows one.
std::string describeWidget(GtkWidget* widget, const std::string& path);

// Every child of `widget`, its internal ones too (a window's popovers, a button's label), and the
// widget a press at a point lands on, as the app itself finds them.
using morvane::allChildren;
using morvane::widgetAt;

// The texts of the shown labels at or below `root`, depth first: what a person reads, in order.
std::vector<std::string> shownLabels(Gtk::Widget& root);

// Why a person could not click or type into `widget` now, or empty when they could: it is not
// mapped (hidden, on a page not shown, inside something hidden), it has no size (GTK gives a
// widget it has no room for 1 px), or something else is drawn over its centre (an overlay child,
// a popover, a dialog's barrier, or its centre is scrolled or cut out of the window). Names the
// widget.
std::string unreachable(Gtk::Widget& widget);
// Scrolls every scrolled area holding `widget` so that its centre is in view, as a person scrolls
// to what lies below the fold.
void scrollIntoView(Gtk::Widget& widget);
// Fails the test (naming the widget and why) unless a person could click or type into it, once
// the frames already due are drawn (up to 5 s, as long as the fixtures wait for a screen) and it
// is scrolled into view.
::testing::AssertionResult reachable(Gtk::Widget& widget);

// A widget that paints several things a person presses (a day of class cards) is pressed where one
// of them is drawn: `area` in the widget's own coordinates.
// Why a person could not press the centre of `area` of `widget` now, or empty (as unreachable).
std::string unreachableAt(Gtk::Widget& widget, const Gdk::Rectangle& area);
// Scrolls every scrolled area holding `widget` so that the centre of its `area` is in view.
void scrollAreaIntoView(Gtk::Widget& widget, const Gdk::Rectangle& area);
// Presses and releases the first pointer button at the centre of `area`, as a real click through
// the event queue, once a person could reach it (scrolled into view; up to 5 s). Fails the test,
// naming `what`, when they never could.
void pressAt(Gtk::Widget& widget, const Gdk::Rectangle& area, const std::string& what);
// The time an event a finger gives at `at` carries, as the display stamps it (milliseconds that
// wrap). Presses put on the queue by pressAt and its kin carry their window's press-rule clock's.
guint32 eventTime(Clock::TimePoint at);
// Puts a tap (a press stamped `time` and its release 60 ms later) at (x, y) of the top-level
// window of `widget`, in its coordinates, on the event queue without handling it: as a finger
// taps while the program is busy. The queue is handled at the next pump().
void queueTapAt(Gtk::Widget& widget, int x, int y, guint32 time);
// Two such presses at the centre of `area` of `widget`, `gap` apart on `clock`, as a hurried
// finger gives them: the first on what has been drawn there long enough to be read, the second
// on whatever the first put there. When `firstDone` is
// given, what the first press does (a write, a page closing) is let finish before the clock moves:
// it takes the terminal milliseconds, well within the gap.
void tapTwiceAt(Gtk::Widget& widget, const Gdk::Rectangle& area, FakeClock& clock,
                std::chrono::milliseconds gap, const std::string& what,
                const std::function<bool()>& firstDone = {});

// A quick press on the widget named `name` below `root`, once it is drawn: the frame the last
// press brought is drawn, `gap` passes on `clock`, and the press comes at its centre, as a hand
// that knows the screen presses what a press opened without waiting to read it.
void pressAfter(Gtk::Widget& root, const std::string& name, FakeClock& clock,
                std::chrono::milliseconds gap);

// The fake clock the window's press rule reads in this test, or null. With one, pointerTap,
// pointerLongPress and pointerSwipe are deliberate: before each, what is drawn is let stand long
// enough to be read (the press rule's settle time passes on it), as a person looks before tapping.
void setPressClock(FakeClock* clock);
FakeClock* currentPressClock();
// Lets what is drawn now stand long enough to be read, on the clock set by setPressClock.
void letItBeRead(Gtk::Widget& widget);

// Presses the way a finger does: a press and release of the first pointer button at the centre of
// `widget`, delivered through its top-level window in window coordinates, to whatever is drawn
// on top at that point (the GDK window the pointer would be over, as the display delivers it). A
// widget covered by another (an overlay strip, a dialog's barrier) is therefore not reached: the
// cover gets the press, as it would from a finger. Waits (up to 5 s) until the widget is drawn
// and scrolls its centre into view; fails the test when it never is drawn.
void pointerTap(Gtk::Widget& widget);
// As pointerTap, holding the button down until GTK's long press has fired (the settings'
// gtk-long-press-time and a margin, while the main loop runs), then releasing it.
void pointerLongPress(Gtk::Widget& widget);
// A finger put down near the right end of `widget` (at its middle height), drawn `dx` pixels
// along it (negative: to the left) in small steps, and lifted there.
void pointerSwipe(Gtk::Widget& widget, int dx);
// The widget that owns the GDK window a press at the centre of `widget` would be delivered to
// (the press then bubbles up from there); null when the centre lies outside the window.
Gtk::Widget* pointerTarget(Gtk::Widget& widget);

// Clicks the named button below `root` (the first one drawn when there are several) as a person
// would, and lets the loop settle. Fails the test when it is not there or not reachable (see
// unreachable).
void click(Gtk::Widget& root, const Glib::ustring& name);

// Puts `text` into the named entry below `root` as a person typing it would leave it, and lets
// the loop settle. Fails the test when it is not there or not reachable.
void enterText(Gtk::Widget& root, const Glib::ustring& name, const Glib::ustring& text);

// Presses and releases one key in `window`, as the keyboard would; true when the press was
// handled. The key's hardware code is the keyboard's own for that keyval (derived from the keyval
// when the keyboard has no key for it), so the toolkit's key bindings (Enter in a field) apply.
bool pressKey(Gtk::Window& window, guint keyval);
// Types `text` (ASCII and Latin-1 letters) key by key; then Enter when `enter`. True when the
// Enter was handled. Fails the test when the focus is in a text field a person could not reach.
bool typeKeys(Gtk::Window& window, const std::string& text, bool enter = false);

// A top-level window of the given size that shows `child`, mapped and laid out on return.
class TestWindow {
 public:
  explicit TestWindow(int width = 1280, int height = 720);
  ~TestWindow();
  // Shows `child` and everything below it, as the container a bare widget sits in would.
  void show(Gtk::Widget& child);
  // Shows the window holding `root` and `root` alone, as the terminal's window shows the app:
  // what is below shows itself.
  void present(Gtk::Widget& root);
  // Shows the window's content in a window of another size, as a narrower display would hold
  // it: it grows past that size only where the content's minimum needs more.
  void resize(int width, int height);
  Gtk::Window& window() { return *window_; }
  // Takes the content off the window and lets the accessibility bridge's idle work on what was
  // just shown run, as the app's own releases do: a fixture whose widgets are its members calls
  // it before they are destroyed, or the bridge may list one of them again once it is freed.
  void close();

 private:
  void showWindow();

  std::unique_ptr<Gtk::Window> window_;
  bool showAll_ = true;
};

// Renders `root` as it is laid out now and returns the colour of one pixel, relative to the
// top-left corner of `target` (a widget inside root; root itself when absent). Rendering the
// whole root keeps what lies beneath translucent widgets.
Color pixelAt(Gtk::Widget& root, int x, int y);
Color pixelAt(Gtk::Widget& root, Gtk::Widget& target, int x, int y);

// `over` with `top` painted on it at `top`'s opacity.
Color blend(Color top, Color over);

// Each channel within `tolerance` of the other's.
bool near(Color a, Color b, int tolerance = 2);

std::string hex(Color c);

// The height of the topmost bottom sheet at or below `root` as a share of root's height; 0 when
// none is open.
double sheetHeightShare(Gtk::Widget& root);

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_UI_SUPPORT_UI_TEST_SUPPORT_H_

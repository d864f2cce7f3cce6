// Helpers of the widget tests: a display, a window to show things in, finding widgets by name,
// clicking, and reading back rendered pixels.
#ifndef MORVANE_TESTS_UI_SUPPORT_UI_TEST_SUPPORT_H_
#define MORVANE_TESTS_UI_SUPPORT_UI_TEST_SUPPORT_H_

#include <gtkmm.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/utils/app_colors.h"

namespace morvane::testing {

// Runs the main loop until nothing is pending.
void pump();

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

// The texts of the shown labels at or below `root`, depth first: what a person reads, in order.
std::vector<std::string> shownLabels(Gtk::Widget& root);

// Clicks the named button below `root` and lets the loop settle. Fails the test when it is not
// there.
void click(Gtk::Widget& root, const Glib::ustring& name);

// Presses and releases one key in `window`, as the keyboard would; true when the press was
// handled. The key's hardware code is derived from its keyval, so distinct keys never read as a
// key held down.
bool pressKey(Gtk::Window& window, guint keyval);
// Types `text` (ASCII and Latin-1 letters) key by key; then Enter when `enter`. True when the
// Enter was handled.
bool typeKeys(Gtk::Window& window, const std::string& text, bool enter = false);

// A top-level window of the given size that shows `child`, mapped and laid out on return.
class TestWindow {
 public:
  explicit TestWindow(int width = 1280, int height = 720);
  ~TestWindow();
  void show(Gtk::Widget& child);
  // Shows the window's content in a window of another size, as a narrower display would hold
  // it: it grows past that size only where the content's minimum needs more.
  void resize(int width, int height);
  Gtk::Window& window() { return *window_; }

 private:
  std::unique_ptr<Gtk::Window> window_;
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

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_UI_SUPPORT_UI_TEST_SUPPORT_H_

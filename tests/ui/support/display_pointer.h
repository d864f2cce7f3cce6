// Presses given through the display server itself, as a finger on the glass (or xdotool) gives
// them: the pointer moves to the spot, the first button goes down and up at once, and the server,
// GDK (its crossing events and the implicit grab a press takes), the window's press rule and the
// toolkit all see a real device. Events put on GDK's queue by hand (pointerTap, pressAt) skip the
// server, the grab and the crossing events, where a fault can hide. The display's pointer is
// shared by every window on it: tests that use these run alone (tests/ui/real_pointer).
#ifndef MORVANE_TESTS_UI_SUPPORT_DISPLAY_POINTER_H_
#define MORVANE_TESTS_UI_SUPPORT_DISPLAY_POINTER_H_

#include <gtkmm.h>

namespace morvane::testing {

// Moves the pointer to the centre of `widget` (once it is drawn and scrolled into view, as a person
// looks for it first), presses and releases the first button there, and returns once the toolkit
// has handled the release. Fails the test when the widget is never drawn.
void displayTap(Gtk::Widget& widget);
// The two halves of a tap, for what happens while the finger is down: the pointer moves to the
// centre of `widget` and the first button goes down there; then it comes up where the pointer is.
// Each returns once the toolkit has handled it.
void displayPress(Gtk::Widget& widget);
void displayRelease();
// Where a tap on the centre of `widget` comes down on the screen, once it is drawn (the test fails
// and the point is the origin when it never is), and a tap at a point of the screen: a finger's
// second tap lands near the first whatever the first one brought there.
Gdk::Point screenCentreOf(Gtk::Widget& widget);
void displayTapAt(const Gdk::Point& onScreen);

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_UI_SUPPORT_DISPLAY_POINTER_H_

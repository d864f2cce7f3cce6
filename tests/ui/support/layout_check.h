// What a person sees, checked: a screen test calls expectLaidOut at each state it reaches, which
// fails the test for anything drawn that a cashier could not read or tap, and saves a picture of
// the window so a reviewer can look at every state after a test run.
//
//   testing::expectLaidOut(window, "cart with two lines");
//
// A widget fails the check when it is mapped and one of these holds:
// - a button, entry, label with text, list row or image is smaller than its content needs (its
//   minimum width, or its minimum height at the width it was given); a button, entry, list row or
//   image under 12 px either way;
// - it lies partly outside the window (widgets inside a scrolled area are exempt: scrolling shows
//   them);
// - a button overlaps a sibling button, or a floating button of an overlay is drawn over it
//   (buttons of scrolled lists are exempt: the list scrolls them clear);
// - the transient message is drawn over a button of the layer beneath it (the open sheet or
//   dialog, else the page), buttons of scrolled lists exempt;
// - an image is the theme's missing-image icon (its icon is not in the icon theme);
// - a label is cut with an ellipsis, unless the screen marked it as one that may be cut
//   (mayBeCut in app/ui/widgets/common/cut_label.h).
// - an empty text field's hint is wider than the field shows;
// - the style check finds a fault (tests/ui/support/style_check.h): a style class with no rule,
//   a disabled button drawn like an enabled one.
// The window fails when its content asks for more than the window has, or the window is larger
// than the display it is on.
//
// Each problem names the widget: its accessible name, else its widget name, else its path from the
// window (type names and child indices), with its text when it has one.
//
// Pictures go to "screen-pictures/<Suite>.<Test>/<NN> <state>.png" under the working directory
// (the build folder when CTest runs the tests); MORVANE_SCREEN_PICTURES names another folder.
#ifndef MORVANE_TESTS_UI_SUPPORT_LAYOUT_CHECK_H_
#define MORVANE_TESTS_UI_SUPPORT_LAYOUT_CHECK_H_

#include <gtkmm.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/fake_clock.h"

namespace morvane::testing {

// Every layout problem of what is drawn at or below `root` now, one line each; empty when sound.
std::vector<std::string> layoutProblems(Gtk::Widget& root);

// The buttons at or below `within` drawn under `over` (a message, a floating button), each named:
// what it keeps a person from reading or pressing. Empty when `over` is not drawn.
std::vector<std::string> buttonsUnder(Gtk::Widget& over, Gtk::Widget& within);

// Lets the window paint, saves its picture for `state`, and fails the test (naming the state)
// for each problem layoutProblems and styleProblems find in the whole window holding `widget`.
void expectLaidOut(Gtk::Widget& widget, const std::string& state);

// Gives `window` the keyboard focus as the till's window manager gives it to the terminal's one
// window; the bare test display gives it to none (or to another test program's window), and a
// field then never draws its focused look nor hears that it was left.
void giveWindowFocus(GtkWidget* window);

// What a person presses stays where it is under input: records where every pressable widget drawn
// in the window holding `acted` lies (buttons, text fields, list rows, switches, and widgets of
// their own that take pointer presses: event boxes, drawing areas), runs `input` (a key typed, a
// field focused, a tab selected, a step started), lets the window draw a few frames, and fails the
// test, naming `what` and each widget, for every one of them other than `acted` (and what lies
// inside it) that is still drawn and moved or changed size in the window, at any of those frames.
// The window has the keyboard focus while the input runs, and the theme's transitions run, as on
// the till, so a field taking the focus draws its focused look the way it draws it there.
// Widgets the input took away or added are not compared: they were replaced, not moved; nor are
// those inside `refilled`, the areas the input is meant to fill anew (a product grid a category
// filters).
//
//   testing::expectStillAround(key2, "typed 2 on the keypad", [&] { pointerTap(key2); });
void expectStillAround(Gtk::Widget& acted, const std::string& what,
                       const std::function<void()>& input,
                       const std::vector<Gtk::Widget*>& refilled = {});

// The same for what the screen does by itself while staff type or look, watched for as long as a
// finger already on its way may take: a notice appearing beside a keypad, a banner going above a
// list. Runs `change`, then moves `clock` on in 100 ms steps up to `span` (the press rule's settle
// time), letting the window draw a few frames at each, and fails the test, naming `what`, for
// every pressable widget drawn at or below `within` (the list, the keypad; the window for all)
// that moved or changed size in the window at any of them.
//
//   testing::expectStillWhile(grid, "the offline banner went", [&] { online(true); }, *clock_);
void expectStillWhile(Gtk::Widget& within, const std::string& what,
                      const std::function<void()>& change, FakeClock& clock,
                      std::chrono::milliseconds span = std::chrono::milliseconds(900));

// Saves a PNG of the window holding `widget` as it is drawn now; returns its path.
std::string savePicture(Gtk::Widget& widget, const std::string& state);

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_UI_SUPPORT_LAYOUT_CHECK_H_

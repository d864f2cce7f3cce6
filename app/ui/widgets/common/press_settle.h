// One rule for every page, sheet and dialog of a window: a press that runs something changes the
// screen, and staff often tap twice (a double tap, or a second tap because the first seemed not to
// take), or tap the next thing before they have looked again. A press must not land on what the
// screen put under the finger since the person last looked: the next step's button, the sheet the
// first tap opened, the card that slid into the place of the one it removed, the row a list
// moved when a banner left it.
//
// Method: presses are seen where the display delivers them, before any widget. After every frame
// that is drawn, the window's layout is noted: every widget drawn, where, and above what; for
// those that take presses (buttons, rows, event windows) also whether they are sensitive and
// their words. A press is judged by what it would reach: the widget taking presses that is drawn
// on top at its point. It is dropped whole, with its release, so it reaches neither that widget
// nor the page beneath, when
//  - what it would reach has been there, as it is now, for less than kSettle: it appeared, moved
//    there, was uncovered, relabelled or enabled within that time, whether a press or something
//    else (an answer, a list read again) changed it; or
//  - it is the very widget an earlier press took less than kSettle ago (counted from that press's
//    release), pressed again where nothing told the person the first press took.
// How far a press that commits lies from the last one does not count. A sheet, dialog or page that
// opens or closes says so (contentChanged), as it may not be drawn yet when the next press arrives.
//
// What is there is told as a person tells it, by what is drawn: a widget built again (a list read
// again with the same rows, a grid redrawn on a timer) is what was there when it is drawn in about
// the same box, of the same kind, name, words and sensitivity, and so is every container holding
// it up to the one both lie in; it is neither new nor another button. A row built again with other
// words, in another place, newly enabled or uncovered is new, as is another card slid into a slot.
//
// What a press would do decides how it is guarded (PressKind). Only a press that commits (stores,
// sends, charges, ends, opens a sheet from a row) is held to the rules above. A press that only
// focuses a field, types, steps, selects or escapes is always taken: dropping it loses a digit, a
// field or a month, while taking it cannot store anything. Such a press is dropped only as the
// second press of a double tap at one spot, when what it reaches is not what the first press
// took (the first one opened or replaced something there), and, for an escape, also when it is.
// A key, a stepper or a toggle takes every press of a run, however the screen moves around it.
//
// What a person sees as the same widget stays the same: one moved or resized by less than a third
// of its size (a neighbour grew bold, a line appeared above) or restyled in place. A widget that
// the person's own typing or press moved or enabled (a field filled in enables "Continue", a tile
// picked enables "Start") is theirs to press at once, unless the enabling press was at that spot.
// So is whatever a change brought once the person has pressed elsewhere on the changed screen (the
// keys of the payment page that came, then its "Complete").
// And where nothing could be pressed before, what appeared there is what the press aimed at.
#ifndef MORVANE_APP_UI_WIDGETS_COMMON_PRESS_SETTLE_H_
#define MORVANE_APP_UI_WIDGETS_COMMON_PRESS_SETTLE_H_

#include <gtkmm.h>

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/core/clock.h"

namespace morvane {

// Entries and text views focus, spin buttons and ranges step, toggles, switches and notebook tabs
// select; anything else commits unless marked. `Adds` commits one more of what it shows (a product
// tile): it is guarded as a commit, but pressing the same one again acts again.
enum class PressKind { Commits, Adds, Focuses, Types, Steps, Selects, Escapes };

class PressSettle {
 public:
  // A hurried second tap comes up to about 0.8 s after the first, and a person who aims at what
  // they saw before the screen changed presses within about as long; a deliberate press on what
  // is drawn, once it has been read, comes later.
  static constexpr std::chrono::milliseconds kSettle{1000};
  // Past this, no press and no change is recent any more (tests step the clock by it).
  static constexpr std::chrono::milliseconds kWatch{3000};
  // How long after a turn of the wheel what moves is the person's own scrolling.
  static constexpr std::chrono::milliseconds kFollow{300};

  // Guards the presses of `window` until destroyed. One guard per window: a second one for the same
  // window guards nothing.
  PressSettle(Gtk::Window& window, Clock& clock);
  ~PressSettle();
  PressSettle(const PressSettle&) = delete;
  PressSettle& operator=(const PressSettle&) = delete;

  // Marks what a press on `widget` (and on what it holds, unless marked or known otherwise, or
  // unless it is a way out) does.
  static void kind(Gtk::Widget& widget, PressKind kind);
  // A sheet, dialog or page opened or closed: what is drawn is about to change.
  void contentChanged();
  // The guard of the window holding `widget`; null when it has none.
  static PressSettle* of(Gtk::Widget& widget);

  // Whether the guard drops `event` (a press, release or touch of its window).
  bool drops(GdkEvent* event);

  struct Box;
  struct Taker;
  struct Link;
  struct Layout;
  struct Press;

 private:
  bool pressed(double x, double y);
  // A key typed into the window, or a press taken at (x, y): what it changes is the person's doing.
  void ownInput(std::optional<std::pair<double, double>> at);
  void released();
  // Notes what is drawn now, when it differs from what was noted last.
  void look();
  void watch();
  void unwatch();

  GtkWindow* window_;  // cleared by GTK when the window goes
  Clock& clock_;
  // What was drawn lately, oldest first: the last one noted before kSettle ago, then every change.
  std::deque<std::shared_ptr<const Layout>> layouts_;
  // The presses taken lately.
  std::vector<Press> presses_;
  // The person's keys and taken presses lately, oldest first; a key has no spot.
  struct Input {
    Clock::TimePoint at;
    std::optional<std::pair<double, double>> spot;
  };
  std::deque<Input> inputs_;
  // Whether the press of the finger that is still down was taken.
  bool holding_ = false;
  // A sheet or page opened or closed then, and whether a frame was drawn since.
  std::optional<Clock::TimePoint> changingSince_;
  bool drawnSinceChange_ = false;
  std::optional<Clock::TimePoint> scrolledAt_;
  // A dropped pointer press: its repeats and release are dropped too.
  bool droppingPointer_ = false;
  // Whether the last touch was dropped, for the pointer events emulated from it.
  bool droppedTouch_ = false;
  guint32 lastTouchTime_ = 0;
  std::set<GdkEventSequence*> droppedTouches_;
  GdkFrameClock* frameClock_ = nullptr;
  gulong afterPaint_ = 0;
  gulong realized_ = 0;
  gulong unrealized_ = 0;
  gulong keyed_ = 0;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_COMMON_PRESS_SETTLE_H_

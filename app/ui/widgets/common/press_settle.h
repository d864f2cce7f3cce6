// One rule for every page, sheet and dialog of a window: staff tap twice (a double tap, or a second
// tap because the first seemed not to take), and a press that runs something changes the screen
// under the finger in between: the next step's button, the sheet the first tap opened, the card
// that slid into the place of the one it completed. The second tap must not land on that.
//
// Method: presses are seen where the display delivers them, before any widget. A press is judged
// by what it would reach (the widget taking presses drawn on top at its point), against the
// previous pointer press that was taken, as a touch screen's own double-tap test is: by place and
// time. It is dropped whole, with its release, so it reaches neither that widget nor the page
// beneath, only when it may be the second tap of a double tap:
//  - it comes within kSettle of the previous press, and lands on the same spot: within kSameSpot
//    of it, or, when that press took a button, tile or card that commits or is a way out, anywhere
//    on the box that widget had then, grown by kSameSpot on each side (a finger's second tap
//    drifts 25-60 px on a wide button, and stays on it); and
//  - what it would reach there is not what was there at that press (drawn, replaced, uncovered,
//    slid in or relabelled since), or it is the very widget that press took, which commits or is a
//    way out (PressKind);
// and in one narrow case away from the previous press: within kSettle, on a row that slid into
// the place of the row the previous press completed or removed (the kitchen's next ticket).
// So a picker or sheet must not lay a row inside the box of the press that opened it: a deliberate
// first pick there would be taken for the second tap.
// Every other press is taken at once, whatever was drawn and whenever: a tile after a tab, a row of
// a list that typing filtered, a step button on the panel a card opened, a key beside the key
// pressed. A sheet's outside presses no button: only the spot counts there. Keys typed are not
// presses and never make the next press a second tap. A sheet, dialog or page that opens or closes
// says so (contentChanged): until it is drawn, the person cannot have aimed at it.
//
// What is there is told as a person tells it, by what is drawn: a widget moved or resized by less
// than a third of its size, or restyled, is the same; so is one built again (a list read again) in
// about the same box, of the same kind, name, words and sensitivity. A button relabelled in place
// is another button.
#ifndef MORVANE_APP_UI_WIDGETS_COMMON_PRESS_SETTLE_H_
#define MORVANE_APP_UI_WIDGETS_COMMON_PRESS_SETTLE_H_

#include <gtkmm.h>

#include <chrono>
#include <memory>
#include <optional>
#include <set>

#include "app/core/clock.h"

namespace morvane {

// Entries and text views focus, spin buttons and ranges step, toggles, switches and notebook tabs
// select; anything else commits unless marked. Pressing again what focuses, types, steps, selects
// or adds (a product tile: one more of it) acts again, so a second tap on the same one is taken.
// Outside is the backdrop of a sheet: a way out when the sheet may be dismissed, else nothing.
enum class PressKind { Commits, Adds, Focuses, Types, Steps, Selects, Escapes, Outside };

class PressSettle {
 public:
  // A hurried second tap comes up to about 0.8 s after the first.
  static constexpr std::chrono::milliseconds kSettle{1000};
  // Past this, no press and no change is recent any more (tests step the clock by it).
  static constexpr std::chrono::milliseconds kWatch{3000};
  // A hurried second tap lands within this of the first, or of the box of the button it pressed,
  // in pixels.
  static constexpr double kSameSpot = 24;
  // Within this of the last press on a window, nothing there regroups, re-sorts, inserts above what
  // is shown or closes a gap (still_gate.h).
  static constexpr std::chrono::milliseconds kStill{1500};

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

  // When the last press of a finger on the window came, taken or held; none before the first.
  std::optional<Clock::TimePoint> lastPressAt() const { return lastPressAt_; }
  Clock& clock() const { return clock_; }

  // Whether the guard drops `event` (a press, release or touch of its window).
  bool drops(GdkEvent* event);

  struct Box;
  struct Taker;
  struct Link;
  struct Layout;
  struct Press;

 private:
  bool pressed(double x, double y);
  void released();
  void watch();
  void unwatch();

  GtkWindow* window_;  // cleared by GTK when the window goes
  Clock& clock_;
  // The last press taken; a dropped press leaves it as it was.
  std::shared_ptr<Press> last_;
  std::optional<Clock::TimePoint> lastPressAt_;
  // Whether the press of the finger that is still down was taken.
  bool holding_ = false;
  // A sheet or page opened or closed then, and whether a frame was drawn since.
  std::optional<Clock::TimePoint> changingSince_;
  bool drawnSinceChange_ = false;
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
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_COMMON_PRESS_SETTLE_H_

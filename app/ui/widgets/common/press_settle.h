// One rule for every page, sheet and dialog of a window: a press that commits (sends, charges,
// pays, ends, completes, registers, posts, saves or deletes something stored) must be aimed at
// what the person saw. A double tap's second tap, or a tap aimed at a tile beside one that just
// opened a sheet, can land on a button that was not there when the finger set off: the next step,
// the sheet's "End Session", the card that slid into the place of the one completed.
//
// Method: a control says what it is where it is made (kind). A committing control takes a press
// only once it has stood still for kSettle: drawn uncovered, in the same place, with the same
// words. The clock starts again whenever it is drawn anew (shown, uncovered by a sheet that went),
// moved or relabelled; figures changing in its words (an amount, a count) and being enabled do not
// restart it. The same committing control pressed again within kSettle of its own taken press is
// held too. A press held so is dropped whole, with its release, and logged; a control that is not
// live yet is drawn with a veil that clears from left to right over its second, so staff see why.
// Every other press is taken at once, whatever was drawn and whenever: opening a page or sheet,
// choosing a row, a tab, a key, a stepper, Back and close. A double tap that opens one thing too
// many is undone by Back; one that commits twice is not.
// A sheet's outside is a way out, but not for the second tap of the press that opened the sheet:
// a press there within kSettle of the last press taken is held. And while a sheet or page that
// opened or closed is not drawn yet, no press is taken: the person cannot have aimed at it.
// Keys typed are not presses.
//
// What this rule cannot do, the screens do: nothing pressable moves under a press (still_gate.h),
// and a picker's rows do not open under the press that opened it (picker_room.h).
#ifndef MORVANE_APP_UI_WIDGETS_COMMON_PRESS_SETTLE_H_
#define MORVANE_APP_UI_WIDGETS_COMMON_PRESS_SETTLE_H_

#include <gtkmm.h>

#include <chrono>
#include <optional>
#include <set>

#include "app/core/clock.h"

namespace morvane {

// What a press on a widget does, when it is more than opening, choosing or editing what is on the
// screen: it commits, or it is the backdrop of a sheet (a way out when the sheet may be dismissed).
enum class PressKind { Commits, Outside };

class PressSettle {
 public:
  // How long a committing control stands still before it takes a press; a hurried second tap
  // comes up to about 0.8 s after the first.
  static constexpr std::chrono::milliseconds kSettle{1000};
  // Past this, no press and no change is recent any more (tests step the clock by it).
  static constexpr std::chrono::milliseconds kWatch{3000};
  // How far a finger's second tap drifts from the first, in pixels: a picker opens its rows clear
  // of the box of the press that opened it, grown by this.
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

  // Says what a press on `widget` does; said once, where the widget is made. The mark is the
  // widget's own: a committing row does not make the buttons it holds commit.
  static void kind(Gtk::Widget& widget, PressKind kind);
  // A sheet, dialog or page opened or closed: what is drawn is about to change.
  void contentChanged();
  // The guard of the window holding `widget`; null when it has none.
  static PressSettle* of(Gtk::Widget& widget);
  // Whether the committing `widget` would take a press now (drawn and still for kSettle).
  bool live(Gtk::Widget& widget);

  // When the last press of a finger on the window came, taken or held; none before the first.
  std::optional<Clock::TimePoint> lastPressAt() const { return lastPressAt_; }
  Clock& clock() const { return clock_; }

  // Whether the guard drops `event` (a press, release or touch of its window).
  bool drops(GdkEvent* event);

  struct Standing;

 private:
  bool pressed(double x, double y);
  void released();
  // Notes, for every committing control of the window, whether it is drawn where and as it was.
  void look();
  // Brings the standing of `widget` up to now; `at` is a point where it is known to be reached.
  Standing& standing(GtkWidget* widget, std::optional<std::pair<int, int>> at = std::nullopt);
  void watch();
  void unwatch();

  GtkWindow* window_;  // cleared by GTK when the window goes
  Clock& clock_;
  std::optional<Clock::TimePoint> lastPressAt_;
  // The last press taken, and the committing control it took (by serial, 0 for none); a held
  // press leaves them as they were.
  std::optional<Clock::TimePoint> lastTakenAt_;
  guint64 lastCommitted_ = 0;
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
  // Redraws the veils of controls not live yet while their second runs.
  Timer veils_;
  GdkFrameClock* frameClock_ = nullptr;
  gulong afterPaint_ = 0;
  gulong realized_ = 0;
  gulong unrealized_ = 0;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_COMMON_PRESS_SETTLE_H_

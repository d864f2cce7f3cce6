// One rule for every page, sheet and dialog of a window: a press acts on what the person saw when
// they aimed, at least a reaction time (about 250 ms) and usually a second before the press, not on
// what the screen shows at the instant of the press.
//
// The guard looks at every frame drawn: for each control that takes a press (button, row, tile,
// card, an event box that takes presses) it notes where it is drawn, with what words, and when and
// why that last changed: it appeared, moved, was relabelled, or its spot now shows another control.
// Figures changing in words (a countdown, an amount, a count) and the same content drawn again in
// the same place (a list rebuilt by a reload that found nothing new) are no change.
//
// Every press is judged at the finger's time: the time its event carries, mapped onto the clock,
// not when a busy program came to handle it. It is judged against the frame shown then, and never
// acts on a control drawn after it ("made before this was drawn").
//
// 1. A change of subject is aimed at by nobody. A control that acts on a record says which
//    (subject()); a press at a spot where another record's control was drawn within kAimed is
//    held, whatever the words and whatever brought the change, unless the person's own press,
//    release or scroll brought it within its own flow (drawn within kOwn of it, or gliding on
//    from such a change): a page, sheet or list their press opened at once. A reload, a
//    regroup, a list closing up or an answer arriving (asked() included) is a change by itself.
//    The same record drawn again in the same place is no change, whatever its words.
//    Controls with no subject keep the older rule: a change the person's own doing did not bring
//    (a reload, a timer, an answer arriving, a banner going, a list regrouping, closing a gap or
//    rising) makes the control take no press at a spot that showed something else, for kAimed
//    after the change. Such a change is the person's when it is drawn within kOwn of their last
//    press, release or scroll (and as long as what it set moving keeps moving), within kTyped of
//    their last key (a search's rows after its pause), or when the screen said so with asked().
//    What the person's press brought (a tab's tiles, a sheet, a page) is pressable at once, and so
//    is a control appearing where no control was.
// 2. A double tap's tail reaches nothing new: within kTail of a taken press anywhere, and within
//    kTailNear of it and kSlop from where it came down, a press on a control that was not drawn
//    at that spot, with those words, when the first press came is held, whatever it does. The
//    same key or stepper tapped quickly again is taken.
// A held press is dropped whole, with its release, and logged with its reason ("its subject changed
// N ms before", "changed by itself N ms before", "a double tap's tail", "made before this was
// drawn"); the spot shows why: the control (or the sheet's backdrop) is veiled, the veil drawing
// back from the left until a press there would be taken, and gone in the frame its time ends. A
// committing control not live yet is veiled before any press. Keys typed are not presses.
//
// What this rule cannot do, the screens do: a picker's rows do not open under the press that opened
// it (picker_room.h); a list keeps a done row's place while staff work; rows of a search whose text
// is newer than they are take no press.
#ifndef MORVANE_APP_UI_WIDGETS_COMMON_PRESS_SETTLE_H_
#define MORVANE_APP_UI_WIDGETS_COMMON_PRESS_SETTLE_H_

#include <gtkmm.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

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
  // How long a control whose spot changed by itself takes no press there.
  static constexpr std::chrono::milliseconds kAimed{1000};
  // How long after a taken press a press anywhere is the tail of a double tap.
  static constexpr std::chrono::milliseconds kTail{250};
  // A person's double tap: two presses within this and kSlop pixels of each other.
  static constexpr std::chrono::milliseconds kTailNear{500};
  static constexpr double kSlop = 60;
  // How long after the person's press, release or scroll what is drawn is taken as brought by it
  // (the frames that press caused; a local read included).
  static constexpr std::chrono::milliseconds kOwn{300};
  // How long after a key typed: a search's rows come after its pause and its read.
  static constexpr std::chrono::milliseconds kTyped{1000};

  // Guards the presses of `window` until destroyed. One guard per window: a second one for the same
  // window guards nothing.
  PressSettle(Gtk::Window& window, Clock& clock);
  ~PressSettle();
  PressSettle(const PressSettle&) = delete;
  PressSettle& operator=(const PressSettle&) = delete;

  // Says what a press on `widget` does; said once, where the widget is made. The mark is the
  // widget's own: a committing row does not make the buttons it holds commit.
  static void kind(Gtk::Widget& widget, PressKind kind);
  // Says which record a press on `widget` acts on (an appointment, a room, a table, an order...):
  // said once, where the widget is made, as its kind is. The controls inside it act on the same
  // record unless they say another. `id` names the record across rebuilds: the same record drawn
  // again by a new widget keeps its id, another record in the same place does not.
  static void subject(Gtk::Widget& widget, std::string id);
  // The record a press on `widget` acts on: its own or its nearest container's; empty for none.
  static std::string subjectOf(GtkWidget* widget);
  // A sheet, dialog or page opened or closed: what is drawn is about to change.
  void contentChanged();

  // What the window of `anchor` draws next is what the person asked for: the rows of a search for
  // the text they typed, the content of a page arriving for the press that opened it, a step's
  // answer redrawn on its own card. Every change drawn from now until the next frame is drawn
  // counts as the person's, so a press on it is taken at once (a double tap's tail is still held).
  // Call it in the same turn of the loop as the change, just before it; do not call it for a change
  // nobody asked for (a timer's reload, a banner going, a list closing up), nor while the rows
  // drawn are older than the text typed. Does nothing when the window has no guard.
  static void asked(Gtk::Widget& anchor);
  // The opposite: what the window of `anchor` draws next came by itself, even within kOwn of a
  // press (a timer's regrouping that happens to follow a press). Does nothing without a guard.
  static void byItself(Gtk::Widget& anchor);
  // Whether a press on `widget` at its centre would be taken now by rules 1 and 3 (not the tail).
  bool aimable(Gtk::Widget& widget);
  // The guard of the window holding `widget`; null when it has none.
  static PressSettle* of(Gtk::Widget& widget);
  // Whether the committing `widget` would take a press now (drawn and still for kSettle).
  bool live(Gtk::Widget& widget);

  // When the last press of a finger on the window came, taken or held; none before the first.
  std::optional<Clock::TimePoint> lastPressAt() const { return lastPressAt_; }
  Clock& clock() const { return clock_; }

  // Whether the guard drops `event` (a press, release or touch of its window).
  bool drops(GdkEvent* event);

  struct Box;
  struct Record;
  struct Seen;
  using Frame = std::vector<Seen>;

 private:
  bool pressed(double x, double y, Clock::TimePoint at);
  void released(Clock::TimePoint at);
  void input() { lastInputAt_ = clock_.now(); }
  // When the finger gave an event stamped `time`: its time mapped onto the clock, by the promptest
  // event seen (an event is never taken as later than now, nor as more than kWatch late).
  Clock::TimePoint fingerTime(guint32 time);
  // The frame on screen at `at`.
  std::shared_ptr<const Frame> frameAt(Clock::TimePoint at) const;
  // A control acted (a button clicked, a row or tile activated): the person's doing, also when
  // no press of theirs came through the display (an accessibility action, a switch, a key).
  static gboolean activated(GSignalInvocationHint* hint, guint count, const GValue* values,
                            gpointer data);
  // Notes what is drawn where now, and for each control what changed since the last look and why.
  void look();
  // Keeps the frame the last look saw as the one shown now.
  void shown();
  // Notes the control under a press that the look did not find.
  void noteAt(GtkWidget* widget);
  // Whether (x, y) lay on the control `serial`, drawn with `words` (or the same words at `box`),
  // in `frame`; dimmed under a sheet's backdrop counts when `dimmed`.
  static bool drawnThere(const Frame& frame, guint64 serial, std::uint64_t words, const Box& box,
                         int x, int y, bool dimmed);
  // Veils `widget` from `from` until `until`, to show why a press there was held.
  void veil(GtkWidget* widget, Clock::TimePoint from, Clock::TimePoint until);
  // Keeps `widget` drawn again while its veil runs, and once more when it ends.
  void redrawVeil(GtkWidget* widget, Clock::TimePoint until);
  void redrawVeils();
  void watch();
  void unwatch();

  GtkWindow* window_;  // cleared by GTK when the window goes
  Clock& clock_;
  std::optional<Clock::TimePoint> lastPressAt_;
  // The last press taken, and the committing control it took (by serial, 0 for none); a held
  // press leaves them as they were. Counted from the release, for a committing control's second.
  std::optional<Clock::TimePoint> lastTakenAt_;
  guint64 lastCommitted_ = 0;
  // When and where the last taken press came down, and what was drawn then (a double tap's tail).
  std::optional<Clock::TimePoint> lastTakenPressAt_;
  double lastTakenX_ = 0, lastTakenY_ = 0;
  std::shared_ptr<const Frame> tapFrame_;
  // An event's time and the clock's time it was taken for (fingerTime()).
  std::optional<std::pair<guint32, Clock::TimePoint>> eventAnchor_;
  // The person's last press, release or scroll, and last key.
  std::optional<Clock::TimePoint> lastInputAt_;
  std::optional<Clock::TimePoint> lastKeyAt_;
  // What the next frame draws was asked for, or came by itself (asked(), byItself()).
  bool asked_ = false;
  bool byItself_ = false;
  // What the last look saw, and how many looks there were.
  std::shared_ptr<const Frame> frame_;
  guint64 looks_ = 0;
  // The frames drawn lately, with when each was shown (the last kWatch).
  std::vector<std::pair<Clock::TimePoint, std::shared_ptr<const Frame>>> shown_;
  // The veiled controls (held with a reference), drawn again until their veils end.
  std::vector<std::pair<GtkWidget*, Clock::TimePoint>> veiled_;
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
  // Redraws the veils while their second runs.
  Timer veils_;
  GdkFrameClock* frameClock_ = nullptr;
  gulong afterPaint_ = 0;
  gulong keyed_ = 0;
  gulong realized_ = 0;
  gulong unrealized_ = 0;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_COMMON_PRESS_SETTLE_H_

// One rule for every page, sheet and dialog of a window: a press that runs something changes the
// screen, and staff often tap twice (a double tap, or a second tap because the first seemed not to
// take). The second tap must not land on what the first put under the finger: the next step's
// button, the sheet the first tap opened, the card that slid into the place of the one it removed.
//
// Method: presses are seen where the display delivers them, before any widget. A press is taken and
// its spot remembered. Until the finger has been lifted and what is drawn at that spot has stayed
// the same for kSettle, no other press within kReach of the spot is taken: it is dropped whole, with
// its release, so it reaches neither what is drawn there nor the page beneath. What is drawn at the
// spot of the last press is watched on every frame for a while after it (kWatch), so that content
// brought by a slow answer still gets its settle time from when it appeared; a later press ends the
// watch, as what changes then is its doing. A sheet, dialog or page that opens or closes says so
// (contentChanged), as it may not be drawn yet when the next press arrives.
//
// A widget that is pressed repeatedly on purpose (a keypad key, a quantity stepper, a product tile)
// is marked with `repeats`: a second tap on it is taken as long as the same widget is still there.
// A toggle (a check box, a choice tile, a switch) is such a widget by nature.
#ifndef MORVANE_APP_UI_WIDGETS_COMMON_PRESS_SETTLE_H_
#define MORVANE_APP_UI_WIDGETS_COMMON_PRESS_SETTLE_H_

#include <gtkmm.h>

#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "app/core/clock.h"

namespace morvane {

class PressSettle {
 public:
  // A hurried second tap comes up to about 0.8 s after the first, and what the first brought may
  // have been drawn a little after it; a deliberate next step, once its button has been read, comes
  // later.
  static constexpr std::chrono::milliseconds kSettle{1000};
  // How far from the spot a second tap still lands "there": a fingertip's width and a slip.
  static constexpr int kReach = 48;
  // How long after a press what it changes is attributed to it: a slow server's answer.
  static constexpr std::chrono::milliseconds kWatch{3000};

  // Guards the presses of `window` until destroyed. One guard per window: a second one for the same
  // window guards nothing.
  PressSettle(Gtk::Window& window, Clock& clock);
  ~PressSettle();
  PressSettle(const PressSettle&) = delete;
  PressSettle& operator=(const PressSettle&) = delete;

  // Marks `widget` (and what it holds) as pressed repeatedly on purpose.
  static void repeats(Gtk::Widget& widget);
  // A sheet, dialog or page opened or closed: what the last press made has changed the screen.
  void contentChanged();
  // The guard of the window holding `widget`; null when it has none.
  static PressSettle* of(Gtk::Widget& widget);

  // Whether the guard drops `event` (a press, release or touch of its window).
  bool drops(GdkEvent* event);

  struct Seen;

 private:
  bool pressed(double x, double y);
  void released();
  // Compares what is drawn at the spot with what was seen there, and notes a change.
  void look();
  void watch();
  void unwatch();

  GtkWindow* window_;  // cleared by GTK when the window goes
  Clock& clock_;
  // The presses taken lately, each with the spot it settles.
  std::vector<std::unique_ptr<Seen>> spots_;
  // The press whose finger is still down.
  const Seen* held_ = nullptr;
  // A dropped pointer press: its repeats and release are dropped too.
  bool droppingPointer_ = false;
  // Whether the last touch was dropped, for the pointer events emulated from it.
  bool droppedTouch_ = false;
  guint32 lastTouchTime_ = 0;
  std::set<GdkEventSequence*> droppedTouches_;
  GdkFrameClock* frameClock_ = nullptr;
  gulong afterPaint_ = 0;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_COMMON_PRESS_SETTLE_H_

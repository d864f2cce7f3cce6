// Holds back a change that would move what staff may be about to press (a list that regroups or
// re-sorts, a row that closes a gap, a banner's room that goes) until the window has had no press
// for PressSettle::kStill. A finger already on its way lands on what it was aimed at; the change
// comes once the person has stopped pressing.
#ifndef MORVANE_APP_UI_WIDGETS_COMMON_STILL_GATE_H_
#define MORVANE_APP_UI_WIDGETS_COMMON_STILL_GATE_H_

#include <gtkmm.h>

#include <functional>

#include "app/core/clock.h"

namespace morvane {

class StillGate {
 public:
  // `anchor` is any widget of the window whose presses count; it outlives the gate (a member of
  // the same screen).
  explicit StillGate(Gtk::Widget& anchor);
  StillGate(const StillGate&) = delete;
  StillGate& operator=(const StillGate&) = delete;

  // Runs `change` once the window has had no press for kStill: at once when its last press is
  // that old, or when the anchor is in no guarded window. A change asked for while another waits
  // replaces it (the newest state is the one to show). Nothing runs once the gate is destroyed.
  void run(std::function<void()> change);
  // Whether a change waits.
  bool waiting() const { return static_cast<bool>(pending_); }
  // Drops the change that waits.
  void cancel();

 private:
  void tryNow();

  Gtk::Widget& anchor_;
  std::function<void()> pending_;
  Timer timer_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_COMMON_STILL_GATE_H_

// A banner packed above what staff press (a product list, a grid, a keypad) that comes and goes
// with a state: offline, changes waiting to sync. It comes at once; when it goes, its room stays,
// empty, for the still time (PressSettle::kStill) and then until the window has had no press for
// that long (still_gate.h), and only then closes. A finger already on its way to a row, or staff
// in the middle of their presses, land on the row they aimed at, not on the one the list lifted
// under them.
#ifndef MORVANE_APP_UI_WIDGETS_COMMON_BANNER_ROOM_H_
#define MORVANE_APP_UI_WIDGETS_COMMON_BANNER_ROOM_H_

#include <gtkmm.h>

#include "app/core/clock.h"
#include "app/ui/widgets/common/still_gate.h"

namespace morvane {

class BannerRoom {
 public:
  // `banner` is shown and hidden by this alone: it is kept from a show_all of its screen. While it
  // is shown, all it holds (its icon, its words) is shown with it.
  BannerRoom(Gtk::Widget& banner, Clock& clock);
  BannerRoom(const BannerRoom&) = delete;
  BannerRoom& operator=(const BannerRoom&) = delete;

  void show(bool on);
  // Hides the banner and gives up its room at once: a banner nobody was told of (shown while a
  // state was still unknown) goes without keeping its room.
  void close();
  // Whether the banner is gone but its room still kept.
  bool keepingRoom() const { return closing_.active() || still_.waiting(); }

 private:
  Gtk::Widget& banner_;
  Clock& clock_;
  Timer closing_;
  StillGate still_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_COMMON_BANNER_ROOM_H_

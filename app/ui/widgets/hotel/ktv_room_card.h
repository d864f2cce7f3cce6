// One KTV room as a tile: its name, status chip and tier, and for a running session a live clock
// with a pulsing glow, the time charge projected so far, the food-and-drink total and the guests;
// for a free room its hourly rate. A tap anywhere runs `onTap`.
//
// Only a tile of a running session holds a timer: each second it rewrites its clock and projection
// texts and nothing else; both keep their size while their digits change, so a tick only repaints
// them and never lays the block of tiles out again. A new room with the same status and start keeps
// the timer going.
//
// The parts a room may lack (tier, session, rate, ...) are shown or hidden by the tile itself, each
// in a plain box that keeps its place, rather than held in revealers: each revealer brings two
// windows of its own, and sixty tiles' hundreds of sibling windows were walked at every repaint (a
// third of a tick's and of a pulse frame's time). A `show_all` from outside shows the tile as its
// room has it.
//
// Names: "ktv-card-<id>" (the tile, a button), "ktv-name-<id>", "ktv-status-<id>",
// "ktv-tier-<id>", "ktv-clock-<id>", "ktv-projected-<id>", "ktv-fb-<id>", "ktv-guests-<id>",
// "ktv-rate-<id>".
#ifndef MORVANE_APP_UI_WIDGETS_HOTEL_KTV_ROOM_CARD_H_
#define MORVANE_APP_UI_WIDGETS_HOTEL_KTV_ROOM_CARD_H_

#include <gtkmm.h>

#include <chrono>
#include <functional>

#include "app/core/clock.h"
#include "app/providers/hospitality/ktv_room_view.h"
#include "app/ui/widgets/common/steady_text.h"

namespace morvane {

class KtvRoomCard : public Gtk::Button {
 public:
  static constexpr std::chrono::milliseconds kPulsePeriod{1500};

  KtvRoomCard(Clock& clock, KtvRoomView room, double fbTotal, std::function<void()> onTap);

  // Shows the room as it is now; the clock starts again only when the status or start changed.
  void update(KtvRoomView room, double fbTotal);
  const KtvRoomView& room() const { return room_; }

  // The glow at `sinceStart` of the pulse: 0.7 to 1.0 and back, easing in and out.
  void pulseAt(std::chrono::milliseconds sinceStart);
  static double pulseStrength(std::chrono::milliseconds sinceStart);
  bool ticking() const { return timer_.active(); }
  // How many times the tile's content was laid out from its room (a clock tick does not count).
  int fills() const { return fills_; }

 protected:
  void show_all_vfunc() override;

 private:
  void buildTop();
  void buildSession();
  void fill(double fbTotal);
  void startClock();
  void tick();

  Clock& clock_;
  KtvRoomView room_;
  std::function<void()> onTap_;
  Timer timer_;
  guint pulseCallback_ = 0;
  gint64 pulseStartedUs_ = 0;
  int fills_ = 0;

  Gtk::Box content_{Gtk::ORIENTATION_VERTICAL, 6};
  Gtk::Box top_{Gtk::ORIENTATION_HORIZONTAL, 6};
  Gtk::Label name_;
  Gtk::Box chip_{Gtk::ORIENTATION_HORIZONTAL, 4};
  Gtk::Image chipIcon_;
  Gtk::Label chipLabel_;
  Gtk::Box tierArea_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Label tier_;
  Gtk::Box sessionArea_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box session_{Gtk::ORIENTATION_VERTICAL, 4};
  Gtk::Box glow_{Gtk::ORIENTATION_HORIZONTAL, 6};
  Gtk::Image clockIcon_;
  SteadyText clockText_;
  Gtk::Box projectedArea_{Gtk::ORIENTATION_VERTICAL};
  SteadyText projected_;
  Gtk::Box fbArea_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Label fb_;
  Gtk::Box guestsArea_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box guests_{Gtk::ORIENTATION_HORIZONTAL, 4};
  Gtk::Image guestsIcon_;
  Gtk::Label guestsText_;
  Gtk::Box rateArea_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Label rate_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_HOTEL_KTV_ROOM_CARD_H_

// One KTV room as a tile: its name, status chip and tier, and for a running session a live clock
// with a pulsing glow, the time charge projected so far, the food-and-drink total and the guests;
// for a free room its hourly rate. A tap anywhere runs `onTap`.
//
// Only a tile of a running session holds a timer: each second it gives its face the clock's and
// the projection's texts and nothing else, and the face paints them again in place (see
// KtvTileFace). A new room with the same status and start keeps the timer going.
//
// The tile is a button named "ktv-card-<id>"; its parts are painted, and `partText` reads them by
// the names "ktv-name-<id>", "ktv-status-<id>", "ktv-tier-<id>", "ktv-clock-<id>",
// "ktv-projected-<id>", "ktv-fb-<id>", "ktv-guests-<id>", "ktv-rate-<id>". Screen readers read the
// tile's description: its texts, the clock to the minute.
#ifndef MORVANE_APP_UI_WIDGETS_HOTEL_KTV_ROOM_CARD_H_
#define MORVANE_APP_UI_WIDGETS_HOTEL_KTV_ROOM_CARD_H_

#include <gtkmm.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "app/core/clock.h"
#include "app/providers/hospitality/ktv_room_view.h"
#include "app/ui/widgets/hotel/desk_tile_button.h"
#include "app/ui/widgets/hotel/ktv_tile_face.h"

namespace morvane {

class KtvRoomCard : public DeskTileButton {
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
  // The text of the part named `name` while the tile shows it; none for a part not shown or of
  // another tile.
  std::optional<std::string> partText(const std::string& name) const;

 private:
  void fill(double fbTotal);
  void startClock();
  void tick();
  void describe();

  Clock& clock_;
  KtvRoomView room_;
  std::function<void()> onTap_;
  Timer timer_;
  guint pulseCallback_ = 0;
  gint64 pulseStartedUs_ = 0;
  int fills_ = 0;
  std::string description_;
  KtvTileFace face_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_HOTEL_KTV_ROOM_CARD_H_

#include "app/ui/widgets/common/banner_room.h"

#include "app/ui/widgets/common/press_settle.h"

namespace morvane {

BannerRoom::BannerRoom(Gtk::Widget& banner, Clock& clock)
    : banner_(banner), clock_(clock), still_(banner) {
  banner_.set_no_show_all(true);
}

void BannerRoom::show(bool on) {
  if (on) {
    closing_.stop();
    still_.cancel();
    banner_.set_child_visible(true);
    // Kept from its screen's show_all, the banner keeps its icon and words from it too: they are
    // shown with it, whatever was packed into it after this room was made.
    banner_.set_no_show_all(false);
    banner_.show_all();
    banner_.set_no_show_all(true);
    return;
  }
  if (!banner_.get_visible() || keepingRoom()) return;
  // Laid out but not drawn: the box above the list keeps its height for the still time, whoever
  // pressed last, and then until nobody has pressed for as long.
  banner_.set_child_visible(false);
  closing_ = Timer::once(clock_, PressSettle::kStill, [this] { still_.run([this] { close(); }); });
}

void BannerRoom::close() {
  closing_.stop();
  still_.cancel();
  banner_.hide();
  banner_.set_child_visible(true);
}

}  // namespace morvane

#include "app/ui/widgets/common/banner_room.h"

#include "app/ui/widgets/common/press_settle.h"

namespace morvane {

BannerRoom::BannerRoom(Gtk::Widget& banner, Clock& clock) : banner_(banner), clock_(clock) {
  banner_.set_no_show_all(true);
}

void BannerRoom::show(bool on) {
  if (on) {
    closing_.stop();
    banner_.set_child_visible(true);
    banner_.show();
    return;
  }
  if (!banner_.get_visible() || closing_.active()) return;
  // Laid out but not drawn: the box above the list keeps its height until the settle time passed.
  banner_.set_child_visible(false);
  closing_ = Timer::once(clock_, PressSettle::kSettle, [this] { close(); });
}

void BannerRoom::close() {
  closing_.stop();
  banner_.hide();
  banner_.set_child_visible(true);
}

}  // namespace morvane

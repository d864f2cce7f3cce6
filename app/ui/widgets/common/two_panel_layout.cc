#include "app/ui/widgets/common/two_panel_layout.h"

namespace morvane {

TwoPanelLayout::TwoPanelLayout(Gtk::Widget& left, Gtk::Widget& right, int rightWidth)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL) {
  set_name("two-panel-layout");
  set_hexpand(true);
  set_vexpand(true);
  left.set_hexpand(true);
  // The side panel's width is fixed: its request is the width, and it never takes extra space.
  right.set_hexpand(false);
  right.set_size_request(rightWidth, -1);
  pack_start(left, Gtk::PACK_EXPAND_WIDGET);
  pack_start(divider_, Gtk::PACK_SHRINK);
  pack_start(right, Gtk::PACK_SHRINK);
}

}  // namespace morvane

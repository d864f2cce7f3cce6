#include "app/ui/widgets/common/two_panel_layout.h"

namespace morvane {

TwoPanelLayout::TwoPanelLayout(Gtk::Widget& left, Gtk::Widget& right, int rightWidth)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL), side_(rightWidth) {
  set_name("two-panel-layout");
  set_hexpand(true);
  set_vexpand(true);
  left.set_hexpand(true);
  right.set_hexpand(false);
  side_.set_name("two-panel-side");
  side_.set_hexpand(false);
  side_.pack_start(right, Gtk::PACK_EXPAND_WIDGET);
  pack_start(left, Gtk::PACK_EXPAND_WIDGET);
  pack_start(divider_, Gtk::PACK_SHRINK);
  pack_start(side_, Gtk::PACK_SHRINK);
  divider_.show();
  side_.show();
}

void TwoPanelLayout::FixedWidth::get_preferred_width_vfunc(int& minimum, int& natural) const {
  minimum = natural = width_;
}

void TwoPanelLayout::FixedWidth::get_preferred_width_for_height_vfunc(int, int& minimum,
                                                                      int& natural) const {
  minimum = natural = width_;
}

void TwoPanelLayout::FixedWidth::get_preferred_height_vfunc(int& minimum, int& natural) const {
  Gtk::Box::get_preferred_height_for_width_vfunc(width_, minimum, natural);
}

void TwoPanelLayout::FixedWidth::get_preferred_height_for_width_vfunc(int, int& minimum,
                                                                      int& natural) const {
  Gtk::Box::get_preferred_height_for_width_vfunc(width_, minimum, natural);
}

}  // namespace morvane

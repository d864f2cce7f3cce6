/*
 * Places the two panels and the divider in a row, with the right panel inside a box that answers
 * GTK's size questions itself. Spare width goes to the left panel, as it alone is packed to
 * expand. The box's width and height answers must agree on the same width, or wrapped text would
 * get too little height.
 */
#include "app/ui/widgets/common/two_panel_layout.h"

#include <algorithm>

namespace morvane {

TwoPanelLayout::TwoPanelLayout(Gtk::Widget& left, Gtk::Widget& right, int rightWidth,
                               SideWidth sideWidth)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL), side_(rightWidth, sideWidth == SideWidth::exactly) {
  set_name("two-panel-layout");
  set_hexpand(true);
  set_vexpand(true);
  left.set_hexpand(true);
  right.set_hexpand(false);
  side_.set_name("two-panel-side");
  // An explicit false also stops an expanding widget deeper in the side panel from claiming spare
  // width for it.
  side_.set_hexpand(false);
  side_.pack_start(right, Gtk::PACK_EXPAND_WIDGET);
  pack_start(left, Gtk::PACK_EXPAND_WIDGET);
  pack_start(divider_, Gtk::PACK_SHRINK);
  pack_start(side_, Gtk::PACK_SHRINK);
  divider_.show();
  side_.show();
}

void TwoPanelLayout::FixedWidth::get_preferred_width_vfunc(int& minimum, int& natural) const {
  if (exactly_) {
    minimum = natural = width_;
    return;
  }
  Gtk::Box::get_preferred_width_vfunc(minimum, natural);
  // With a width of 300, content needing 250 to 280 asks for 300 and 300, and content needing 340
  // to 400 keeps both figures.
  minimum = std::max(minimum, width_);
  natural = std::max(natural, minimum);
}

void TwoPanelLayout::FixedWidth::get_preferred_width_for_height_vfunc(int height, int& minimum,
                                                                      int& natural) const {
  if (exactly_) {
    minimum = natural = width_;
    return;
  }
  Gtk::Box::get_preferred_width_for_height_vfunc(height, minimum, natural);
  minimum = std::max(minimum, width_);
  natural = std::max(natural, minimum);
}

void TwoPanelLayout::FixedWidth::get_preferred_height_vfunc(int& minimum, int& natural) const {
  if (!exactly_) {
    Gtk::Box::get_preferred_height_vfunc(minimum, natural);
    return;
  }
  // Wrapped text grows taller as it narrows, so the height is asked for at the fixed width.
  Gtk::Box::get_preferred_height_for_width_vfunc(width_, minimum, natural);
}

void TwoPanelLayout::FixedWidth::get_preferred_height_for_width_vfunc(int width, int& minimum,
                                                                      int& natural) const {
  Gtk::Box::get_preferred_height_for_width_vfunc(exactly_ ? width_ : width, minimum, natural);
}

}  // namespace morvane

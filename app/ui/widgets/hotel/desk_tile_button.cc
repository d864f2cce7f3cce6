/*
 * Ties a button's height to its width by a fixed ratio, switching GTK to height-for-width requests
 * while a ratio is set.
 */
#include "app/ui/widgets/hotel/desk_tile_button.h"

#include <algorithm>
#include <cmath>

namespace morvane {

void DeskTileButton::keepShape(double widthPerHeight) {
  widthPerHeight_ = widthPerHeight;
  queue_resize();
}

Gtk::SizeRequestMode DeskTileButton::get_request_mode_vfunc() const {
  return widthPerHeight_ > 0 ? Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH
                             : Gtk::Button::get_request_mode_vfunc();
}

void DeskTileButton::get_preferred_height_for_width_vfunc(int width, int& minimum,
                                                          int& natural) const {
  Gtk::Button::get_preferred_height_for_width_vfunc(width, minimum, natural);
  if (widthPerHeight_ <= 0) return;
  // At a ratio of 1.1, a width of 110 gives 100; content needing 120 keeps 120.
  const int shaped = static_cast<int>(std::lround(width / widthPerHeight_));
  minimum = std::max(minimum, shaped);
  natural = std::max(natural, shaped);
}

}  // namespace morvane

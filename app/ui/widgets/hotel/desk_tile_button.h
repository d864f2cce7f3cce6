// A tile of the front desk's grids: a button whose height follows the width its column gives it,
// so that tiles keep their shape on any screen (a room 1.1 times as wide as high, a KTV room
// square), never shorter than its content needs.
#ifndef MORVANE_APP_UI_WIDGETS_HOTEL_DESK_TILE_BUTTON_H_
#define MORVANE_APP_UI_WIDGETS_HOTEL_DESK_TILE_BUTTON_H_

#include <gtkmm.h>

namespace morvane {

class DeskTileButton : public Gtk::Button {
 public:
  // Width over height; 0 (the default) leaves the height to the content.
  void keepShape(double widthPerHeight);
  double shape() const { return widthPerHeight_; }

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;

 private:
  double widthPerHeight_ = 0;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_HOTEL_DESK_TILE_BUTTON_H_

// A two-panel page: the main panel takes the width that is left, then a one-unit divider, then the
// side panel, at least its given width and wider when its content needs it. A screen whose side
// panel must keep exactly its width (the reception screens, whose floating buttons sit by it) asks
// for that, and the side's texts then wrap or are cut with an ellipsis inside it. Both panels
// always show.
#ifndef MORVANE_APP_UI_WIDGETS_COMMON_TWO_PANEL_LAYOUT_H_
#define MORVANE_APP_UI_WIDGETS_COMMON_TWO_PANEL_LAYOUT_H_

#include <gtkmm.h>

namespace morvane {

enum class SideWidth { atLeast, exactly };

class TwoPanelLayout : public Gtk::Box {
 public:
  // `left` and `right` become the layout's (pass managed widgets).
  TwoPanelLayout(Gtk::Widget& left, Gtk::Widget& right, int rightWidth,
                 SideWidth sideWidth = SideWidth::atLeast);

 private:
  // Asks for exactly its width, whatever its content would like: a request is only a minimum, and
  // a side panel that took its content's natural width pushed the page's floating buttons onto
  // its own.
  class FixedWidth : public Gtk::Box {
   public:
    // Without `exactly`, the width is only the least it asks for.
    FixedWidth(int width, bool exactly) : width_(width), exactly_(exactly) {}

   protected:
    void get_preferred_width_vfunc(int& minimum, int& natural) const override;
    void get_preferred_width_for_height_vfunc(int height, int& minimum,
                                              int& natural) const override;
    // Its height is the one its content needs at its width, whatever width it is asked about.
    void get_preferred_height_vfunc(int& minimum, int& natural) const override;
    void get_preferred_height_for_width_vfunc(int width, int& minimum,
                                              int& natural) const override;

   private:
    int width_;
    bool exactly_;
  };

  Gtk::Separator divider_{Gtk::ORIENTATION_VERTICAL};
  FixedWidth side_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_COMMON_TWO_PANEL_LAYOUT_H_

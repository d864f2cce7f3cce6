// The two-panel page of the reception screens: the main panel takes the width that is left, then a
// one-unit divider, then the side panel at a fixed width. Both panels always show.
#ifndef MORVANE_APP_UI_WIDGETS_COMMON_TWO_PANEL_LAYOUT_H_
#define MORVANE_APP_UI_WIDGETS_COMMON_TWO_PANEL_LAYOUT_H_

#include <gtkmm.h>

namespace morvane {

class TwoPanelLayout : public Gtk::Box {
 public:
  // `left` and `right` become the layout's (pass managed widgets).
  TwoPanelLayout(Gtk::Widget& left, Gtk::Widget& right, int rightWidth);

 private:
  Gtk::Separator divider_{Gtk::ORIENTATION_VERTICAL};
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_COMMON_TWO_PANEL_LAYOUT_H_

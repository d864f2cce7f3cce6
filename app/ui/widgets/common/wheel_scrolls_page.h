// A drop-down in a scrolling form. The mouse wheel over it scrolls the form, as it does over any
// other field, instead of changing the choice nobody opened (a tax class changed while scrolling
// past it is a silent change to a saved field). Once opened, its list takes the wheel as usual.
#ifndef MORVANE_APP_UI_WIDGETS_COMMON_WHEEL_SCROLLS_PAGE_H_
#define MORVANE_APP_UI_WIDGETS_COMMON_WHEEL_SCROLLS_PAGE_H_

#include <gtkmm.h>

namespace morvane {

inline void wheelScrollsPage(Gtk::ComboBox& combo) {
  combo.signal_scroll_event().connect(
      [&combo](GdkEventScroll*) {
        // The drop-down's own handler runs after this one: stopped here, the event goes on to the
        // widgets around it, up to the form's scrolled window.
        g_signal_stop_emission_by_name(combo.gobj(), "scroll-event");
        return false;
      },
      false);
}

// Its list opens under the field, or above it where the window has no room below, whole: GTK's
// own drop-down lays the list over the field at the chosen row, and at the foot of a page cuts it
// off behind scroll arrows. A list of one column is laid out as the field's neighbour instead.
inline void opensBelowOrAbove(Gtk::ComboBox& combo) { combo.set_wrap_width(1); }

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_COMMON_WHEEL_SCROLLS_PAGE_H_

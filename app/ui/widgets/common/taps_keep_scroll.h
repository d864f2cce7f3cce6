// A scrolled area follows the keyboard focus: a widget reached by Tab or the arrows is scrolled
// into view. A tap also moves the focus (a button takes it when pressed), and so does a sheet
// closing (the focus goes back to the card that opened it): a card cut off at the area's edge
// would then scroll the whole area under the still finger, so that the next tap where another card
// was lands on a third. Here only focus moved by keys scrolls the area; what a tap or the program
// focuses stays where the person saw it.
#ifndef MORVANE_APP_UI_WIDGETS_COMMON_TAPS_KEEP_SCROLL_H_
#define MORVANE_APP_UI_WIDGETS_COMMON_TAPS_KEEP_SCROLL_H_

#include <gtkmm.h>

namespace morvane {

// For `scroll` whose child was added already (a widget that does not scroll by itself, which the
// area wraps in a viewport); does nothing for a child that scrolls itself.
void tapsKeepScroll(Gtk::ScrolledWindow& scroll);

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_COMMON_TAPS_KEEP_SCROLL_H_

// A sheet that Escape closes, as its close button does, wherever the keyboard is inside it (its
// search field among them). Nothing is chosen: the sheet completes with no result.
#ifndef MORVANE_APP_UI_WIDGETS_COMMON_ESCAPE_CLOSES_H_
#define MORVANE_APP_UI_WIDGETS_COMMON_ESCAPE_CLOSES_H_

#include <gtkmm.h>

namespace morvane {

void closeOnEscape(Gtk::Widget& sheet);

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_COMMON_ESCAPE_CLOSES_H_

// Labels that keep one size whatever state or text they show. A tab or day drawn semi-bold while
// selected, or a title that names one of twelve months, would otherwise change its width with the
// state, and move itself and whatever lies beside it from under a finger pressing on.
#ifndef MORVANE_APP_UI_WIDGETS_COMMON_STEADY_SIZE_H_
#define MORVANE_APP_UI_WIDGETS_COMMON_STEADY_SIZE_H_

#include <gtkmm.h>

#include <vector>

namespace morvane {

// Every label at or below `widget` (a button's own label) is given the width its text takes in
// the semi-bold weight the theme gives a selected item, whatever weight it is drawn in now; kept
// when its text or style changes.
void keepBoldWidth(Gtk::Widget& widget);

// `label` is given the width of the widest of `texts` in its current font (semi-bold when `bold`),
// so it does not change width as it shows one after another.
void keepWidestOf(Gtk::Label& label, std::vector<Glib::ustring> texts, bool bold = false);

// `label` keeps the height of `lines` lines of its font, shown empty or with fewer: a message that
// comes and goes (a refusal under a keypad) then moves nothing beside or below it.
void keepLines(Gtk::Label& label, int lines);

// `label` is the refusal line of a form (a dialog, a sheet): it wraps inside the width the form
// gives it and never asks for more, and keeps the height of `lines` lines, shown empty or not. A
// refusal appearing then neither widens its dialog nor grows it, and no field or button moves from
// under the finger that presses again; give it as many lines as the form's longest refusal takes.
void keepRefusalLine(Gtk::Label& label, int lines);

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_COMMON_STEADY_SIZE_H_

// A part of a widget that comes and goes with its state (a preview, an error, a chosen item).
// Held in a Gtk::Revealer, it stays hidden whoever calls show_all on the widget, and it shows or
// hides at once, with no sliding.
#ifndef MORVANE_APP_UI_WIDGETS_COMMON_OPTIONAL_PART_H_
#define MORVANE_APP_UI_WIDGETS_COMMON_OPTIONAL_PART_H_

#include <gtkmm.h>

namespace morvane {

// Puts `part` in `area`, hidden. A part whose box spaces its children by `gap` takes that gap as
// its own top margin, so that a hidden part leaves no gap behind (pack the area in a box without
// spacing, after the widget the gap follows).
inline void holdOptionalPart(Gtk::Revealer& area, Gtk::Widget& part, int gap = 0) {
  area.set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_NONE);
  area.set_reveal_child(false);
  if (gap > 0) part.set_margin_top(gap);
  area.add(part);
}

// Puts `part` in `area`, hidden, keeping its room while it is hidden: a part that comes and goes
// as a person types (a preview or a refusal under a field) then moves nothing around it. The part
// is laid out all the time and drawn only while shown (showSteadyPart); no other widget stands in
// for it, so nothing is shown in its place while the screen holding it is taken apart.
inline void holdSteadyPart(Gtk::Box& area, Gtk::Widget& part, int gap = 0) {
  if (gap > 0) part.set_margin_top(gap);
  area.pack_start(part, Gtk::PACK_EXPAND_WIDGET);  // as wide as the area, as it was revealed
  part.set_child_visible(false);
}
inline void showSteadyPart(Gtk::Widget& part, bool on) { part.set_child_visible(on); }

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_COMMON_OPTIONAL_PART_H_

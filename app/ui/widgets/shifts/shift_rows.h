// The label-and-amount rows of the shift screens (the close summary, its dialog and the shift
// report), and the titled cards that hold them.
#ifndef MORVANE_APP_UI_WIDGETS_SHIFTS_SHIFT_ROWS_H_
#define MORVANE_APP_UI_WIDGETS_SHIFTS_SHIFT_ROWS_H_

#include <gtkmm.h>

#include <string>

namespace morvane {

struct ShiftRowLook {
  bool emphasised = false;
  bool subdued = false;
  const char* valueClass = nullptr;  // a colour class for the value ("cash-green", "cash-error")
  Glib::ustring valueName;           // names the value label when set
};

// A managed row: the label on the left, the value on the right.
Gtk::Box& makeShiftRow(const Glib::ustring& label, const Glib::ustring& value,
                       const ShiftRowLook& look = {});

// A managed thin rule between rows.
Gtk::Separator& makeShiftDivider();

// A managed label in the heading style; `name` names it when set.
Gtk::Label& makeShiftHeading(const Glib::ustring& text, const Glib::ustring& name = {});

// A managed card with a heading, for rows added to the returned box.
Gtk::Box& makeShiftCard(const Glib::ustring& title, const Glib::ustring& name);

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_SHIFTS_SHIFT_ROWS_H_

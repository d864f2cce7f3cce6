// A date picker: a month calendar in a dialog that offers the days from `first` to `last` (whole
// days, whatever their times) and starts on `initial`. It completes with the chosen day at local
// midnight, or nothing when cancelled or dismissed; "OK" is disabled on a day outside the range.
//
// Names: "date-picker-calendar", "date-picker-range" (the range it offers), "dialog-action-cancel",
// "dialog-action-date-ok".
#ifndef MORVANE_APP_UI_WIDGETS_COMMON_CALENDAR_DATE_PICKER_H_
#define MORVANE_APP_UI_WIDGETS_COMMON_CALENDAR_DATE_PICKER_H_

#include <gtkmm.h>

#include <optional>

#include "app/core/date_time.h"
#include "app/core/task.h"

namespace morvane {

// Local midnight of the day of `date` when that day lies within the days of `first` to `last`.
std::optional<DateTime> dayWithin(DateTime date, DateTime first, DateTime last);

Task<std::optional<DateTime>> showDatePicker(Gtk::Widget& anchor, Glib::ustring title,
                                             DateTime initial, DateTime first, DateTime last);

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_COMMON_CALENDAR_DATE_PICKER_H_

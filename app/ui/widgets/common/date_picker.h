// Picking a day within bounds (a follow-up date, a booking's new day) and an hour and minute.
//
// The date picker shows one month at a time; days before `first` or after `last` cannot be
// chosen, and the month arrows stop at the bounds' months. It opens on `initial`, or on `first`
// when `initial` lies outside the bounds. Both pickers are dialogs: "OK" hands back the choice,
// "Cancel" or a tap outside hands back nothing. Each is laid clear of the press that opened it
// (picker_room.h).
//
// Names: "date-picker", "date-prev", "date-month", "date-next", "date-day-<yyyy-mm-dd>";
// "time-picker", "time-hour", "time-minute"; the actions "dialog-action-ok" and
// "dialog-action-cancel".
#ifndef MORVANE_APP_UI_WIDGETS_COMMON_DATE_PICKER_H_
#define MORVANE_APP_UI_WIDGETS_COMMON_DATE_PICKER_H_

#include <gtkmm.h>

#include <compare>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/core/date_time.h"
#include "app/core/task.h"
#include "app/ui/widgets/common/picker_room.h"

namespace morvane {

// A day of the calendar, without a time or a zone.
struct CalendarDay {
  int year = 1970;
  int month = 1;  // 1 to 12
  int day = 1;    // 1 to 31

  // The local day of `moment`.
  static CalendarDay of(const DateTime& moment);
  CalendarDay plusDays(int days) const;
  // Local midnight at the start of the day.
  DateTime localMidnight() const;
  // "2026-03-05"
  std::string iso() const;
  // "5/3/2026": day, month and year without leading zeros.
  std::string dayMonthYear() const;
  auto operator<=>(const CalendarDay&) const = default;
};

struct ClockTime {
  int hour = 0;    // 0 to 23
  int minute = 0;  // 0 to 59
  bool operator==(const ClockTime&) const = default;
};

// One month of days, for the dialog of pickDate.
class DatePicker : public Gtk::Box {
 public:
  DatePicker(CalendarDay first, CalendarDay last, CalendarDay initial,
             std::shared_ptr<CalendarDay> chosen);

  // The month shown, as its first day.
  CalendarDay shownMonth() const { return month_; }

 private:
  void showMonth(CalendarDay month);

  CalendarDay first_;
  CalendarDay last_;
  CalendarDay month_;
  std::shared_ptr<CalendarDay> chosen_;
  Gtk::Button prev_;
  Gtk::Label title_;
  Gtk::Button next_;
  Gtk::Grid days_;
  std::map<std::string, Gtk::Button*> buttons_;
  // The days of the month shown and the room kept for the weeks it lacks.
  Glib::RefPtr<Gtk::SizeGroup> rowHeight_;
  static constexpr int kWeekRows = 6;
};

Task<std::optional<CalendarDay>> pickDate(Gtk::Widget& anchor, const Glib::ustring& title,
                                          CalendarDay first, CalendarDay last, CalendarDay initial,
                                          PickerRoom room = PickerRoom());
// The same picker for a moment: the days of `first` to `last` (whatever their times), opening on
// the day of `initial`; the day chosen at local midnight.
Task<std::optional<DateTime>> pickDay(Gtk::Widget& anchor, Glib::ustring title, DateTime initial,
                                      DateTime first, DateTime last);
Task<std::optional<ClockTime>> pickTime(Gtk::Widget& anchor, const Glib::ustring& title,
                                        ClockTime initial, PickerRoom room = PickerRoom());

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_COMMON_DATE_PICKER_H_

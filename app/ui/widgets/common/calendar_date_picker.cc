/*
 * Shows a month calendar in a dialog and completes with the day chosen. Each change on the
 * calendar writes the day into a shared Picked and switches the "OK" button to match; when the
 * dialog ends, dayWhenChosen reads the result from there. Days are compared and returned as local
 * midnights.
 */
#include "app/ui/widgets/common/calendar_date_picker.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/ui/widgets/common/dialogs.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/utils/formatters.h"

namespace morvane {
namespace {

// The day on the calendar now; the calendar goes when the dialog closes, its choice stays here.
struct Picked {
  // Empty while the calendar stands on a day outside the range.
  std::optional<DateTime> day;
};

std::vector<DialogAction> pickerActions() {
  return {{"cancel", "Cancel", DialogActionStyle::text},
          {"date-ok", "OK", DialogActionStyle::filled}};
}

Task<std::optional<DateTime>> dayWhenChosen(Task<std::optional<std::string>> shown,
                                            std::shared_ptr<Picked> picked) {
  const std::optional<std::string> chosen = co_await std::move(shown);
  // "Cancel" and a dialog closed without an action both end here, as an empty optional also
  // differs from "date-ok".
  if (chosen != "date-ok") co_return std::nullopt;
  co_return picked->day;
}

DateTime calendarDay(const Gtk::Calendar& calendar) {
  guint year = 0;
  guint month = 0;
  guint day = 0;
  calendar.get_date(year, month, day);
  // Gtk::Calendar counts months from 0 but days from 1, hence the + 1 on the month alone.
  return DateTime::local(static_cast<int>(year), static_cast<int>(month) + 1, static_cast<int>(day));
}

}  // namespace

// All three are cut to midnight first, so both end days count in full: with `first` at 15:00 on 10
// March, a date at 09:00 that day is still accepted.
std::optional<DateTime> dayWithin(DateTime date, DateTime first, DateTime last) {
  const DateTime day = date.toLocal().startOfDay();
  if (day.isBefore(first.toLocal().startOfDay()) || day.isAfter(last.toLocal().startOfDay())) {
    return std::nullopt;
  }
  return day;
}

Task<std::optional<DateTime>> showDatePicker(Gtk::Widget& anchor, Glib::ustring title,
                                             DateTime initial, DateTime first, DateTime last) {
  auto picked = std::make_shared<Picked>();
  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  auto* calendar = Gtk::make_managed<Gtk::Calendar>();
  nameWidget(*calendar, "date-picker-calendar", title);
  const DateTime::Fields start = initial.toLocal().fields();
  calendar->select_month(static_cast<guint>(start.month - 1), static_cast<guint>(start.year));
  calendar->select_day(static_cast<guint>(start.day));
  content->pack_start(*calendar, Gtk::PACK_SHRINK);
  auto* range = Gtk::make_managed<Gtk::Label>(
      "From " + Formatters::date(first.toTimePoint()) + " to " +
      Formatters::date(last.toTimePoint()));
  range->set_name("date-picker-range");
  range->get_style_context()->add_class("dim-label");
  range->set_xalign(0);
  content->pack_start(*range, Gtk::PACK_SHRINK);
  // The signals are not connected yet, so the starting day is stored by hand.
  picked->day = dayWithin(initial, first, last);
  // The "OK" button exists once the dialog is built; it follows the day shown from then on.
  auto follow = [calendar, picked, first, last] {
    picked->day = dayWithin(calendarDay(*calendar), first, last);
    Gtk::Widget* top = calendar->get_toplevel();
    // Climbs from the calendar to the ancestor named "dialog", then searches everything under it
    // for the button by name. Renaming either widget would leave "OK" enabled on days out of
    // range.
    for (Gtk::Widget* w = calendar->get_parent(); w != nullptr && w != top; w = w->get_parent()) {
      if (w->get_name() != "dialog") continue;
      std::vector<Gtk::Widget*> stack{w};
      while (!stack.empty()) {
        Gtk::Widget* next = stack.back();
        stack.pop_back();
        if (next->get_name() == "dialog-action-date-ok") next->set_sensitive(picked->day.has_value());
        if (auto* container = dynamic_cast<Gtk::Container*>(next)) {
          for (Gtk::Widget* child : container->get_children()) stack.push_back(child);
        }
      }
    }
  };
  calendar->signal_day_selected().connect(follow);
  // Turning the month changes the date the calendar reports, so the choice is checked again here
  // too.
  calendar->signal_month_changed().connect(follow);
  // Runs when the calendar comes on screen, inside the built dialog, so an `initial` outside the
  // range disables "OK" before any day is pressed.
  calendar->signal_map().connect(follow);
  content->show_all();
  return dayWhenChosen(showDialog(anchor, title, "", pickerActions(), content), picked);
}

}  // namespace morvane

// The Classes tab: the week's class schedules in seven columns, Monday first, each day's classes
// in the order of their start time. A tap on a class opens its enrolment in the session panel; a
// full class can be chosen too (the server decides).
//
// Names: "class-timetable", "timetable-spinner", "timetable-status" (an error), "timetable-day-<day>" (day
// "monday" ... "sunday") with "timetable-empty-<day>" ("No classes") or its cells "class-<id>",
// each with "class-count-<id>" ("<enrolled>/<capacity>").
#ifndef MORVANE_APP_UI_WIDGETS_GYM_CLASS_TIMETABLE_H_
#define MORVANE_APP_UI_WIDGETS_GYM_CLASS_TIMETABLE_H_

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>

#include "app/core/async_value.h"
#include "app/core/state_notifier.h"
#include "app/providers/gym/gym_data.h"

namespace morvane {

// The seven columns of `schedules`; `onTap` gets the record of a tapped cell.
Gtk::Box* timetableColumns(const GymRecords& schedules,
                           const std::function<void(const nlohmann::json&)>& onTap);

class ClassTimetable : public Gtk::Stack {
 public:
  static constexpr int kColumnWidth = 150;
  static constexpr int kColumnGap = 8;

  ClassTimetable(std::shared_ptr<AsyncNotifier<GymRecords>> schedules,
                 std::function<void(const nlohmann::json&)> onTap);

 private:
  void follow();

  std::shared_ptr<AsyncNotifier<GymRecords>> schedules_;
  std::function<void(const nlohmann::json&)> onTap_;
  Subscription changes_;
  Gtk::Spinner spinner_;
  Gtk::Label error_;
  Gtk::ScrolledWindow scroll_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_GYM_CLASS_TIMETABLE_H_

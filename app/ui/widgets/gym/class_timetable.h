// The Classes tab: the week's class schedules in seven columns, Monday first, each day's classes
// in the order of their start time. A tap on a class opens its enrolment in the session panel; a
// full class can be chosen too (the server decides). Each day's cards are painted by one widget
// (TimetableDay), which paints only those in view: a week of hundreds of classes opens as quickly
// as one of twenty.
//
// Names: "class-timetable", "timetable-spinner", "timetable-status" (an error),
// "timetable-day-<day>" (day "monday" ... "sunday") with "timetable-empty-<day>" ("No classes") or
// "timetable-classes-<day>", the TimetableDay of its cards.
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

class ClassTimetable : public Gtk::Stack {
 public:
  static constexpr int kColumnWidth = 150;
  static constexpr int kColumnGap = 8;

  ClassTimetable(std::shared_ptr<AsyncNotifier<GymRecords>> schedules,
                 std::function<void(const nlohmann::json&)> onTap);

 private:
  void follow();
  // The seven columns, each with its head and its cards or, for a day without classes,
  // "No classes".
  Gtk::Box* columns(const GymRecords& schedules);

  std::shared_ptr<AsyncNotifier<GymRecords>> schedules_;
  std::function<void(const nlohmann::json&)> onTap_;
  Subscription changes_;
  Gtk::Spinner spinner_;
  Gtk::Label error_;
  Gtk::ScrolledWindow scroll_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_GYM_CLASS_TIMETABLE_H_

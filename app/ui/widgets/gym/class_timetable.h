// The Classes tab: the week's class schedules in seven columns, Monday first, each day's classes
// in the order of their start time. A tap on a class opens its enrolment in the session panel; a
// full class can be chosen too (the server decides). Cells are built down the days as far as the
// timetable is scrolled and a little beyond (ScrollBudget): a week of hundreds of classes opens as
// quickly as one of twenty.
//
// Names: "class-timetable", "timetable-spinner", "timetable-status" (an error),
// "timetable-day-<day>" (day "monday" ... "sunday") with "timetable-empty-<day>" ("No classes") or
// its cells "class-<id>", each with "class-count-<id>" ("<enrolled>/<capacity>").
#ifndef MORVANE_APP_UI_WIDGETS_GYM_CLASS_TIMETABLE_H_
#define MORVANE_APP_UI_WIDGETS_GYM_CLASS_TIMETABLE_H_

#include <gtkmm.h>

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>

#include "app/core/async_value.h"
#include "app/core/state_notifier.h"
#include "app/providers/gym/gym_data.h"
#include "app/ui/widgets/common/scroll_budget.h"

namespace morvane {

class ClassTimetable : public Gtk::Stack {
 public:
  static constexpr int kColumnWidth = 150;
  static constexpr int kColumnGap = 8;
  // Cells built at a time down each day: more than a screenful.
  static constexpr std::size_t kCellsAtOnce = 8;

  ClassTimetable(std::shared_ptr<AsyncNotifier<GymRecords>> schedules,
                 std::function<void(const nlohmann::json&)> onTap);

 private:
  void follow();
  // The seven columns, each with its head and, for a day without classes, "No classes".
  Gtk::Box* columns();
  // Builds each day's cells down to the budget.
  void fill();

  std::shared_ptr<AsyncNotifier<GymRecords>> schedules_;
  std::function<void(const nlohmann::json&)> onTap_;
  Subscription changes_;
  Gtk::Spinner spinner_;
  Gtk::Label error_;
  Gtk::ScrolledWindow scroll_;
  std::array<GymRecords, 7> days_;
  std::array<Gtk::Box*, 7> columns_{};
  std::size_t built_ = 0;    // cells built down every day
  std::size_t longest_ = 0;  // the classes of the busiest day
  // Made again for each timetable read: one scrolled far once does not build as far again.
  std::unique_ptr<ScrollBudget> budget_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_GYM_CLASS_TIMETABLE_H_

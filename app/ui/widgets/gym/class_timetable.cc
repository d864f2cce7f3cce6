/*
 * Draws a week of classes as seven columns and keeps them in step with the schedules it listens
 * to. The constructor adds the stack's pages and subscribes, then calls follow() once for the
 * state already there. Each later change runs follow() again, which picks the page and, given a
 * settled value, rebuilds all columns. Taps go from each day's cards to the callback passed in.
 */
#include "app/ui/widgets/gym/class_timetable.h"

#include <array>
#include <string>
#include <utility>

#include "app/ui/widgets/common/container_children.h"
#include "app/ui/widgets/common/load_state_area.h"
#include "app/ui/widgets/gym/gym_style.h"
#include "app/ui/widgets/gym/timetable_day.h"

namespace morvane {

using nlohmann::json;

ClassTimetable::ClassTimetable(std::shared_ptr<AsyncNotifier<GymRecords>> schedules,
                               std::function<void(const json&)> onTap)
    : schedules_(std::move(schedules)), onTap_(std::move(onTap)) {
  set_name("class-timetable");
  installGymStyle(*this);
  scroll_.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
  addGymLoadPages(*this, spinner_, error_, "timetable", true);
  add(scroll_, "timetable");
  show_all_children();
  changes_ = schedules_->listen([this](const AsyncValue<GymRecords>&) { follow(); });
  follow();
}

void ClassTimetable::follow() {
  const AsyncValue<GymRecords>& state = schedules_->state();
  if (!showLoadState(state, *this, spinner_, error_)) return;
  // A reload in progress keeps the timetable it replaces until its value arrives.
  if (state.isLoading && scroll_.get_child() != nullptr) return;
  // A scrolled window holds a single child, so the old columns have to leave before the new ones
  // are added.
  removeChildrenLater(scroll_);
  scroll_.add(*columns(*state.value));
  scroll_.show_all();
  set_visible_child("timetable");
}

Gtk::Box* ClassTimetable::columns(const GymRecords& schedules) {
  // Days, weekday names and heads share the index d, so the three must keep the same order.
  std::array<GymRecords, 7> days = buildTimetable(schedules);
  auto* columns = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kColumnGap);
  columns->set_margin_start(16);
  columns->set_margin_end(16);
  columns->set_margin_top(12);
  columns->set_margin_bottom(kGymFloatingButtonClearance);
  for (std::size_t d = 0; d < days.size(); ++d) {
    const std::string day(kGymWeekdays[d]);
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
    column->set_name("timetable-day-" + day);
    column->set_size_request(kColumnWidth, -1);
    auto* head = gymLabel(std::string(kGymWeekdayHeads[d]), nullptr, "gym-day-head");
    head->set_xalign(0.5);
    column->pack_start(*head, Gtk::PACK_SHRINK);
    if (days[d].empty()) {
      // The temporary string lives until the call returns, which keeps the c_str() pointer valid
      // for it.
      auto* none = gymLabel("No classes", ("timetable-empty-" + day).c_str(), "gym-no-classes");
      none->set_xalign(0.5);
      column->pack_start(*none, Gtk::PACK_SHRINK);
    } else {
      // The day's classes are moved out, as they are not needed again; onTap_ is not, because the
      // other days and later rebuilds use it too.
      auto* cards = Gtk::make_managed<TimetableDay>(std::move(days[d]), onTap_);
      cards->set_name("timetable-classes-" + day);
      cards->get_accessible()->set_name(std::string(kGymWeekdayHeads[d]) + " classes");
      column->pack_start(*cards, Gtk::PACK_SHRINK);
    }
    columns->pack_start(*column, Gtk::PACK_SHRINK);
  }
  return columns;
}

}  // namespace morvane

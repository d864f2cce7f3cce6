#include "app/ui/widgets/gym/class_timetable.h"

#include <algorithm>
#include <string>
#include <utility>

#include "app/ui/widgets/common/container_children.h"
#include "app/ui/widgets/common/load_state_area.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/gym/gym_style.h"
#include "app/ui/widgets/gym/member_card.h"

namespace morvane {
namespace {

using nlohmann::json;

Gtk::Button* classCell(const json& schedule,
                       const std::function<void(const json&)>& onTap) {
  const std::string id = memberIdText(schedule);
  const std::string name = scheduleName(schedule);
  auto* cell = Gtk::make_managed<Gtk::Button>();
  nameWidget(*cell, "class-" + id, name);
  cell->get_style_context()->add_class("gym-card");
  auto* lines = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  lines->pack_start(*gymCutLabel(name, nullptr, "gym-accent desk-info-value"), Gtk::PACK_SHRINK);
  lines->pack_start(*gymLabel(gymText(schedule, "start_time"), nullptr, "mono desk-small"),
                    Gtk::PACK_SHRINK);
  const std::string instructor = gymText(schedule, "instructor_name");
  if (!instructor.empty()) {
    lines->pack_start(*gymCutLabel(instructor, nullptr, "desk-muted desk-small"),
                      Gtk::PACK_SHRINK);
  }
  const std::int64_t enrolled = gymCount(schedule, "enrolled_count", 0);
  const std::int64_t capacity = gymCount(schedule, "capacity", 20);
  lines->pack_start(*gymLabel(std::to_string(enrolled) + "/" + std::to_string(capacity),
                              ("class-count-" + id).c_str(),
                              enrolled >= capacity ? "mono desk-small gym-amber"
                                                   : "mono desk-small gym-grey"),
                    Gtk::PACK_SHRINK);
  cell->add(*lines);
  cell->signal_clicked().connect([onTap, schedule] { onTap(schedule); });
  return cell;
}

}  // namespace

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
  budget_.reset();
  removeChildrenLater(scroll_);
  days_ = buildTimetable(*state.value);
  longest_ = 0;
  for (const GymRecords& day : days_) longest_ = std::max(longest_, day.size());
  built_ = 0;
  scroll_.add(*columns());
  budget_ = std::make_unique<ScrollBudget>(
      scroll_, kCellsAtOnce, [this] { return built_ < longest_; }, [this] { fill(); });
  fill();
  scroll_.show_all();
  set_visible_child("timetable");
}

Gtk::Box* ClassTimetable::columns() {
  auto* columns = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kColumnGap);
  columns->set_margin_start(16);
  columns->set_margin_end(16);
  columns->set_margin_top(12);
  columns->set_margin_bottom(kGymFloatingButtonClearance);
  for (std::size_t d = 0; d < days_.size(); ++d) {
    const std::string day(kGymWeekdays[d]);
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
    column->set_name("timetable-day-" + day);
    column->set_size_request(kColumnWidth, -1);
    auto* head = gymLabel(std::string(kGymWeekdayHeads[d]), nullptr, "gym-day-head");
    head->set_xalign(0.5);
    column->pack_start(*head, Gtk::PACK_SHRINK);
    if (days_[d].empty()) {
      auto* none = gymLabel("No classes", ("timetable-empty-" + day).c_str(), "gym-no-classes");
      none->set_xalign(0.5);
      column->pack_start(*none, Gtk::PACK_SHRINK);
    }
    columns->pack_start(*column, Gtk::PACK_SHRINK);
    columns_[d] = column;
  }
  return columns;
}

void ClassTimetable::fill() {
  const std::size_t depth = std::min(budget_->rows(), longest_);
  for (std::size_t d = 0; d < days_.size(); ++d) {
    for (std::size_t i = built_; i < std::min(depth, days_[d].size()); ++i) {
      Gtk::Button* cell = classCell(days_[d][i], onTap_);
      columns_[d]->pack_start(*cell, Gtk::PACK_SHRINK);
      cell->show_all();
    }
  }
  built_ = std::max(built_, depth);
}

}  // namespace morvane

/*
 * Shows the gym's summary for today as a scrolled column and keeps it current. The panel holds no
 * copy of the data: the timer and a pull both ask the shared notifier today_ to reload, and its
 * changes come back through follow(). That method picks the page of the stack and, once there is a
 * value to show, has build() recreate the whole column from it. The timer is tied to the panel
 * being mapped, so a hidden panel causes no periodic reloads.
 */
#include "app/ui/widgets/gym/today_panel.h"

#include <algorithm>
#include <string>

#include "app/providers/gym/gym_data.h"
#include "app/providers/platform/clock_provider.h"
#include "app/ui/widgets/common/container_children.h"
#include "app/ui/widgets/common/load_state_area.h"
#include "app/ui/widgets/common/taps_keep_scroll.h"
#include "app/ui/widgets/gym/gym_style.h"

namespace morvane {
namespace {

using nlohmann::json;

// A missing key or a value that is not an array, null included, reads as an empty list. The static
// array lets both branches yield a reference without a copy; the result may point into summary, so
// it must not outlive it.
const json& listIn(const json& summary, const char* key) {
  static const json kNone = json::array();
  const auto it = summary.find(key);
  return it != summary.end() && it->is_array() ? *it : kNone;
}

Gtk::Widget* occupancyCard(const json& summary) {
  const std::int64_t occupancy = gymCount(summary, "current_occupancy", 0);
  const std::int64_t capacity = gymCount(summary, "capacity", 100);
  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 10);
  card->get_style_context()->add_class("gym-card");
  auto* top = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  top->pack_start(*gymLabel("Current Occupancy", nullptr, "desk-heading"), Gtk::PACK_SHRINK);
  top->pack_end(*gymLabel(std::to_string(occupancy) + " / " + std::to_string(capacity),
                          "today-occupancy", "mono gym-accent gym-big-figure"),
                Gtk::PACK_SHRINK);
  card->pack_start(*top, Gtk::PACK_SHRINK);
  auto* bar = Gtk::make_managed<Gtk::ProgressBar>();
  bar->set_name("today-occupancy-bar");
  bar->get_style_context()->add_class("gym-bar");
  // The label shows the raw figures while the bar is held within 0 to 1: 45 of 100 fills 0.45, and
  // 120 of 100 fills the bar. A capacity of 0 or less would make the division meaningless, so the
  // bar stays empty.
  const double fraction =
      capacity <= 0 ? 0.0
                    : std::clamp(static_cast<double>(occupancy) / static_cast<double>(capacity),
                                 0.0, 1.0);
  bar->set_fraction(fraction);
  card->pack_start(*bar, Gtk::PACK_SHRINK);
  card->pack_start(*gymLabel(std::to_string(gymCount(summary, "today_check_ins", 0)) +
                                 " check-ins today",
                             "today-check-ins", "desk-muted"),
                   Gtk::PACK_SHRINK);
  return card;
}

Gtk::Widget* classCard(const json& today, std::size_t index) {
  const std::string suffix = std::to_string(index);
  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  card->set_name("today-class-" + suffix);
  card->get_style_context()->add_class("gym-card");
  // A minimum, not a fixed size. The count is packed from the end, so it sits on the bottom edge
  // of cards whose texts leave room.
  card->set_size_request(160, 100);
  card->pack_start(*gymCutLabel(gymText(today, "name", "Class"), nullptr, "desk-info-value"),
                   Gtk::PACK_SHRINK);
  card->pack_start(*gymLabel(gymText(today, "start_time"), nullptr, "mono desk-muted"),
                   Gtk::PACK_SHRINK);
  const std::int64_t enrolled = gymCount(today, "enrolled_count", 0);
  const std::int64_t capacity = gymCount(today, "capacity", 20);
  // The name comes from a temporary string that dies with this statement, so gymLabel() must not
  // keep the pointer. Amber begins at equality, 20 of 20.
  auto* count = gymLabel(
      std::to_string(enrolled) + " / " + std::to_string(capacity) + " enrolled",
      ("today-class-enrolled-" + suffix).c_str(),
      enrolled >= capacity ? "desk-small gym-amber" : "desk-small gym-grey");
  card->pack_end(*count, Gtk::PACK_SHRINK);
  return card;
}

Gtk::Widget* checkInRow(const json& checkIn, std::size_t index) {
  const std::string suffix = std::to_string(index);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
  row->set_name("recent-check-in-" + suffix);
  row->get_style_context()->add_class("gym-card");
  row->pack_start(*gymIcon("emblem-ok-symbolic", "gym-accent"), Gtk::PACK_SHRINK);
  // The name takes the spare width, which leaves the time its full width at the right edge.
  row->pack_start(*gymCutLabel(gymText(checkIn, "member_name", "Member"),
                               ("recent-check-in-name-" + suffix).c_str(), "desk-info-value"),
                  Gtk::PACK_EXPAND_WIDGET);
  row->pack_end(*gymLabel(gymText(checkIn, "checked_in_at"),
                          ("recent-check-in-time-" + suffix).c_str(), "mono desk-muted"),
                Gtk::PACK_SHRINK);
  return row;
}

}  // namespace

TodayPanel::TodayPanel(ScreenContext context)
    : today_(context.container.read(gymTodayProvider)) {
  set_name("today-panel");
  installGymStyle(*this);
  content_.set_margin_start(16);
  content_.set_margin_end(16);
  content_.set_margin_top(16);
  content_.set_margin_bottom(kGymFloatingButtonClearance);
  scroll_.set_name("today-scroll");
  scroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll_.add(content_);
  tapsKeepScroll(scroll_);
  // Pulling the list past its top reads the summary again.
  scroll_.signal_edge_overshot().connect([this](Gtk::PositionType edge) {
    // The signal fires for whichever edge was overshot, so running past the bottom of the list
    // must not reload.
    if (edge == Gtk::POS_TOP) pull();
  });
  addGymLoadPages(*this, spinner_, error_, "today", true);
  add(scroll_, "summary");
  // Has to come before follow(), as a Gtk::Stack switches only to a child that is itself visible.
  show_all_children();
  // The period runs while the panel is on screen, and starts again when it comes back.
  Clock* clock = context.container.read(clockProvider).get();
  // The handler keeps a plain pointer to the clock, which must therefore outlive the panel.
  signal_map().connect([this, clock] {
    // The timer's callback holds the notifier itself and not the panel, so a tick never reaches
    // into a panel's members. The first tick comes one full period after mapping, not at once.
    auto today = today_;
    refresh_ = Timer::periodic(*clock, kRefreshEvery, [today] { today->reload(); });
  });
  signal_unmap().connect([this] { refresh_.stop(); });
  changes_ = today_->listen([this](const AsyncValue<json>&) { follow(); });
  // Draws the state the notifier already has, so a summary loaded earlier appears without waiting
  // for a change.
  follow();
}

void TodayPanel::pull() { today_->reload(); }

void TodayPanel::follow() {
  const AsyncValue<json>& state = today_->state();
  if (!showLoadState(state, *this, spinner_, error_)) return;
  // A reload in progress keeps the summary it replaces until its value arrives.
  if (state.isLoading && !content_.get_children().empty()) return;
  // Also reached during a reload when content_ is still empty, as in a new panel whose notifier
  // already holds a value. The value is dereferenced unchecked, which relies on showLoadState()
  // returning true only when there is one.
  build(*state.value);
  set_visible_child("summary");
}

void TodayPanel::build(const json& summary) {
  removeChildrenLater(content_);
  content_.pack_start(*occupancyCard(summary), Gtk::PACK_SHRINK);
  const json& classes = listIn(summary, "today_classes");
  // Without classes the heading goes too, whereas the check-ins keep their heading and show a
  // message instead.
  if (!classes.empty()) {
    content_.pack_start(*gymLabel("TODAY'S CLASSES", nullptr, "desk-caption"), Gtk::PACK_SHRINK);
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
    row->set_name("today-classes");
    for (std::size_t i = 0; i < classes.size(); ++i) {
      row->pack_start(*classCard(classes[i], i), Gtk::PACK_SHRINK);
    }
    auto* strip = Gtk::make_managed<Gtk::ScrolledWindow>();
    strip->set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
    // The strip scrolls sideways only, so it has to ask for the full height of the row or the
    // cards would be cut off.
    strip->set_propagate_natural_height(true);
    strip->add(*row);
    content_.pack_start(*strip, Gtk::PACK_SHRINK);
  }
  content_.pack_start(*gymLabel("RECENT CHECK-INS", nullptr, "desk-caption"), Gtk::PACK_SHRINK);
  const json& checkIns = listIn(summary, "recent_check_ins");
  if (checkIns.empty()) {
    content_.pack_start(*gymLabel("No check-ins yet today", "today-no-check-ins", "gym-boxed"),
                        Gtk::PACK_SHRINK);
  }
  for (std::size_t i = 0; i < checkIns.size(); ++i) {
    content_.pack_start(*checkInRow(checkIns[i], i), Gtk::PACK_SHRINK);
  }
  // The widgets made here start hidden in GTK 3, and the constructor's show_all_children() ran
  // before they existed.
  content_.show_all();
}

}  // namespace morvane

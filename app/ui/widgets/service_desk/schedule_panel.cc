#include "app/ui/widgets/common/toast_lane.h"
#include "app/ui/widgets/service_desk/schedule_panel.h"

#include <algorithm>
#include <set>
#include <utility>

#include "app/ui/widgets/common/container_children.h"
#include "app/ui/widgets/common/empty_state_panel.h"
#include "app/ui/widgets/common/press_settle.h"
#include "app/ui/widgets/common/taps_keep_scroll.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/service_desk/appointment_card.h"
#include "app/ui/widgets/service_desk/service_desk_style.h"
#include "database/tables/appointments.h"

namespace morvane {

SchedulePanel::SchedulePanel(std::shared_ptr<AsyncNotifier<ScheduleData>> schedule, Clock& clock,
                             std::function<void(const nlohmann::json&)> onTap,
                             std::shared_ptr<AsyncNotifier<std::vector<Appointment>>> stored)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      schedule_(std::move(schedule)),
      clock_(clock),
      onTap_(std::move(onTap)),
      stored_(std::move(stored)) {
  set_name("schedule-panel");
  installServiceDeskStyle(*this);
  spinner_.set_name("schedule-spinner");
  spinner_.set_valign(Gtk::ALIGN_CENTER);
  spinner_.set_halign(Gtk::ALIGN_CENTER);
  spinner_.set_size_request(32, 32);

  buildErrorState();
  buildList();
  area_.add(spinner_, "loading");
  area_.add(error_, "error");
  area_.add(scroll_, "data");
  pack_start(area_, Gtk::PACK_EXPAND_WIDGET);
  show_all_children();
  changes_ = schedule_->listen([this](const auto&) { show(); });
  if (stored_) storedChanges_ = stored_->listen([this](const auto&) { followStoredRows(); });
  // The period runs while the panel is on screen, and starts again when it comes back.
  signal_map().connect([this] {
    refresh_ = Timer::periodic(clock_, kRefreshInterval, [this] { regroupOnRead(); });
  });
  signal_unmap().connect([this] { refresh_.stop(); });
  // A read already under way (a walk-in's, which brought this tab back) is shown whole.
  regroup_ = schedule_->state().isLoading;
  show();
}

// The list of the day: a bar while pulling, the empty state, and the sections of cards.
void SchedulePanel::buildList() {
  pullBar_.set_name("schedule-pull");
  // Shown while pulling; the show_all of the screen holding it comes later.
  pullBar_.set_no_show_all(true);
  content_.pack_start(pullBar_, Gtk::PACK_SHRINK);
  empty_ = Gtk::make_managed<EmptyStatePanel>("x-office-calendar-symbolic", "No appointments today",
                                              "Appointments will appear here");
  empty_->set_name("schedule-empty");
  empty_->set_margin_top(120);  // the calendar sits in the middle of the list, not at its top
  content_.pack_start(*empty_, Gtk::PACK_SHRINK);
  sectionBox_.set_name("schedule-sections");
  sectionBox_.set_margin_start(16);
  sectionBox_.set_margin_end(16);
  sectionBox_.set_margin_top(12);
  // The floating Walk-In button never hides the last card: the list scrolls it clear.
  sectionBox_.set_margin_bottom(kToastLane + kFloatingButtonHeight + 8);
  content_.pack_start(sectionBox_, Gtk::PACK_SHRINK);
  scroll_.set_name("schedule-scroll");
  scroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll_.add(content_);
  tapsKeepScroll(scroll_);
  // Scrolling up past the top is the pull of a touch list.
  scroll_.signal_edge_overshot().connect([this](Gtk::PositionType edge) {
    if (edge == Gtk::POS_TOP) pull();
  });
  scroll_.add_events(Gdk::SCROLL_MASK | Gdk::SMOOTH_SCROLL_MASK);
  scroll_.signal_scroll_event().connect(
      [this](GdkEventScroll* event) {
        const bool up = event->direction == GDK_SCROLL_UP ||
                        (event->direction == GDK_SCROLL_SMOOTH && event->delta_y < 0);
        if (up && scroll_.get_vadjustment()->get_value() <= 0) pull();
        return false;
      },
      false);
}

// What a failed load shows, with a retry.
void SchedulePanel::buildErrorState() {
  error_.set_name("schedule-error");
  error_.set_valign(Gtk::ALIGN_CENTER);
  auto* errorIcon = Gtk::make_managed<Gtk::Image>();
  errorIcon->set_from_icon_name("dialog-error-symbolic", Gtk::ICON_SIZE_DIALOG);
  errorIcon->get_style_context()->add_class("desk-cancelled");
  error_.pack_start(*errorIcon, Gtk::PACK_SHRINK);
  auto* errorTitle = Gtk::make_managed<Gtk::Label>("Failed to load appointments");
  errorTitle->get_style_context()->add_class("desk-heading");
  error_.pack_start(*errorTitle, Gtk::PACK_SHRINK);
  errorText_.set_name("schedule-error-text");
  errorText_.get_style_context()->add_class("desk-muted");
  errorText_.get_style_context()->add_class("desk-small");
  errorText_.set_line_wrap(true);
  errorText_.set_max_width_chars(60);
  errorText_.set_justify(Gtk::JUSTIFY_CENTER);
  error_.pack_start(errorText_, Gtk::PACK_SHRINK);
  auto* retry = Gtk::make_managed<Gtk::Button>("Retry");
  nameWidget(*retry, "schedule-retry", "Retry");
  retry->get_style_context()->add_class("text");
  retry->set_image_from_icon_name("view-refresh-symbolic", Gtk::ICON_SIZE_BUTTON);
  retry->set_always_show_image(true);
  retry->set_halign(Gtk::ALIGN_CENTER);
  retry->signal_clicked().connect([this] { refresh(); });
  error_.pack_start(*retry, Gtk::PACK_SHRINK);
}

void SchedulePanel::pull() {
  if (pulling_) return;
  pulling_ = true;
  pullBar_.show();
  pullBar_.pulse();
  refresh();
  pullSettle_ = Timer::once(clock_, kPullSettle, [this] {
    pulling_ = false;
    pullBar_.hide();
  });
}

void SchedulePanel::refresh() { regroupOnRead(); }

void SchedulePanel::regroupOnRead() {
  regroup_ = true;
  schedule_->reload();
}

void SchedulePanel::show() {
  const AsyncValue<ScheduleData>& state = schedule_->state();
  // A list with no card yet (loading, failed, an empty day) has nothing to move under a finger.
  if (regroup_ || area_.get_visible_child_name() != "data" || cardsBuilt() == 0) {
    showNow();
    if (state.isLoading) return;
    regroup_ = false;
    // The cards came by themselves, even right after a press: Refresh's answer regroups what the
    // person had gone back to reading, and a card now drawn where another stood is not aimed at.
    PressSettle::byItself(*this);
    return;
  }
  if (!state.value || state.error) return;
  if (listsNewAppointment(*state.value)) {
    showNow();
    PressSettle::byItself(*this);
    return;
  }
  showInPlace(*state.value);
}

bool SchedulePanel::listsNewAppointment(const ScheduleData& data) const {
  std::set<std::string> held;
  for (const auto& [status, section] : sections_) {
    for (const nlohmann::json& appointment : section.appointments) {
      held.insert(appointmentIdText(appointment));
    }
  }
  for (const JsonMaps& group : data.groups) {
    for (const nlohmann::json& appointment : group) {
      if (held.count(appointmentIdText(appointment)) == 0) return true;
    }
  }
  return false;
}

// Only the words of the cards built change; a card not built yet takes them when it is.
void SchedulePanel::followStoredRows() {
  if (!stored_ || !stored_->state().value) return;
  std::map<std::string, const Appointment*> rows;
  for (const Appointment& row : *stored_->state().value) rows.emplace(row.id, &row);
  for (auto& [status, section] : sections_) {
    if (section.box == nullptr) continue;
    for (Gtk::Widget* child : section.box->get_children()) {
      auto* card = dynamic_cast<AppointmentCard*>(child);
      if (card == nullptr) continue;
      const auto row = rows.find(appointmentIdText(card->appointment()));
      if (row != rows.end()) card->update(followStoredRow(card->appointment(), *row->second));
    }
  }
}

void SchedulePanel::showNow() {
  const AsyncValue<ScheduleData>& state = schedule_->state();
  if (state.error) {
    errorText_.set_text(state.errorText());
    spinner_.stop();
    area_.set_visible_child("error");
    return;
  }
  if (!state.value) {
    spinner_.start();
    area_.set_visible_child("loading");
    return;
  }
  spinner_.stop();
  showData(*state.value);
  // Sections read the same again keep their cards, which may have been redrawn meanwhile.
  showInPlace(*state.value);
  area_.set_visible_child("data");
}

// The cards of appointments the read changed are drawn anew where they stand; where they belong,
// and cards that come or go, wait for the regrouping. A card the read no longer lists (cancelled)
// takes no press: what it shows is not where the appointment stands.
void SchedulePanel::showInPlace(const ScheduleData& data) {
  std::map<std::string, const nlohmann::json*> read;
  for (const JsonMaps& group : data.groups) {
    for (const nlohmann::json& appointment : group) {
      read.emplace(appointmentIdText(appointment), &appointment);
    }
  }
  for (auto& [status, section] : sections_) {
    if (section.box == nullptr) continue;
    for (Gtk::Widget* child : section.box->get_children()) {
      auto* card = dynamic_cast<AppointmentCard*>(child);
      if (card == nullptr) continue;
      const auto found = read.find(appointmentIdText(card->appointment()));
      if (found != read.end()) card->update(*found->second);
      card->set_sensitive(found != read.end());
    }
  }
  // A read that began before the sync settled a step still carries its mark.
  followStoredRows();
}

void SchedulePanel::showData(const ScheduleData& data) {
  empty_->set_visible(data.empty());
  for (std::size_t i = 0; i < kScheduleStatuses.size(); ++i) {
    const std::string status(kScheduleStatuses[i]);
    const JsonMaps& group = data.groups[i];
    auto it = sections_.find(status);
    if (it != sections_.end() && it->second.appointments == group) continue;
    if (it != sections_.end()) {
      if (it->second.box != nullptr) removeChildLater(sectionBox_, *it->second.box);
      sections_.erase(it);
    }
    if (!group.empty()) sections_[status] = Section{group};
  }
  fill();
}

std::size_t SchedulePanel::cardsBuilt() const {
  std::size_t built = 0;
  for (const auto& [status, section] : sections_) built += section.built;
  return built;
}

// Builds cards down the list as far as the budget reaches. A section above one already shown is built
// whole, so no appointment is ever missing between two shown ones.
void SchedulePanel::fill() {
  std::size_t lastShown = 0;
  for (std::size_t i = 0; i < kScheduleStatuses.size(); ++i) {
    const auto it = sections_.find(std::string(kScheduleStatuses[i]));
    if (it != sections_.end() && it->second.box != nullptr) lastShown = i;
  }
  std::size_t budget = budget_.rows();
  int position = 0;
  for (std::size_t i = 0; i < kScheduleStatuses.size(); ++i) {
    const std::string status(kScheduleStatuses[i]);
    const auto it = sections_.find(status);
    if (it == sections_.end()) continue;
    Section& section = it->second;
    const std::size_t upTo =
        i < lastShown ? section.appointments.size() : std::min(section.appointments.size(), budget);
    if (upTo == 0 && section.box == nullptr) break;
    if (section.box == nullptr) {
      section.box = buildSection(status, section.appointments.size());
      sectionBox_.pack_start(*section.box, Gtk::PACK_SHRINK);
    }
    buildCards(section, upTo);
    sectionBox_.reorder_child(*section.box, position++);
    budget -= std::min(budget, section.built);
  }
  budget_.cover(cardsBuilt());
  followStoredRows();
}

bool SchedulePanel::moreToBuild() const {
  return std::any_of(sections_.begin(), sections_.end(), [](const auto& entry) {
    return entry.second.built < entry.second.appointments.size();
  });
}

Gtk::Box* SchedulePanel::buildSection(const std::string& status, std::size_t count) {
  ++sectionsBuilt_;
  const AppointmentStatusLook look = appointmentStatusLook(status);
  auto* section = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  section->set_name("status-section-" + status);
  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  header->get_style_context()->add_class("desk-section-header");
  header->get_style_context()->add_class(deskStatusClass(status));
  auto* dot = Gtk::make_managed<Gtk::Box>();
  dot->get_style_context()->add_class("desk-dot");
  dot->get_style_context()->add_class(deskStatusClass(status));
  dot->set_valign(Gtk::ALIGN_CENTER);
  header->pack_start(*dot, Gtk::PACK_SHRINK);
  auto* label = Gtk::make_managed<Gtk::Label>(look.label);
  label->set_name("status-label-" + status);
  label->get_style_context()->add_class(deskStatusClass(status));
  header->pack_start(*label, Gtk::PACK_SHRINK);
  auto* shownCount = Gtk::make_managed<Gtk::Label>(std::to_string(count));
  shownCount->set_name("status-count-" + status);
  shownCount->get_style_context()->add_class("desk-count");
  shownCount->get_style_context()->add_class(deskStatusClass(status));
  header->pack_end(*shownCount, Gtk::PACK_SHRINK);
  section->pack_start(*header, Gtk::PACK_SHRINK);
  section->show_all();
  return section;
}

void SchedulePanel::buildCards(Section& section, std::size_t upTo) {
  for (std::size_t i = section.built; i < upTo; ++i) {
    auto* card = Gtk::make_managed<AppointmentCard>(section.appointments[i], onTap_);
    section.box->pack_start(*card, Gtk::PACK_SHRINK);
    card->show();
  }
  section.built = std::max(section.built, upTo);
}

}  // namespace morvane

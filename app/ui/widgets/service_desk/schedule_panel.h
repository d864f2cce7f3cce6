// The Schedule tab: today's appointments in one section per status that has any, in the order
// checked in, in progress, upcoming, waiting, completed. While it is shown it reads the schedule
// again every 30 seconds; pulling the list down (or past its top) reads it again at once.
//
// A new read that brings the same appointments leaves every card as it is; a section whose
// appointments changed is built again alone. The cards take their sections only on the reads that
// are the schedule's own: the 30 s timer, a pull, Retry and Refresh (refresh). Any other read (a
// step's) redraws the cards of the appointments it changed where they stand, and an appointment it
// no longer lists keeps its card in place, inert, until the next of those reads: staff going on to
// the next card they saw open the appointment drawn there, however long after the step. An
// appointment no card shows yet (a walk-in just queued at the desk, listed at once from the
// server's answer) regroups the cards whatever brought it, so it is never missing until the
// timer. A regrouping is a change by itself, which the window's press rule holds a press against,
// whoever asked for the read: the timer, a new appointment, or Refresh or a pull whose answer
// comes after the person has looked again at the cards they knew.
//
// Between reads, the cards' words follow the appointments' stored rows as they change: a step
// kept here reads "Waiting to sync" until the sync settles it, and no longer once it has.
//
// Cards are built in the order they are shown, as far as the list is scrolled and a screenful
// beyond (ScrollBudget): a day of hundreds of appointments opens as quickly as one of twenty. A
// section's count always counts all its appointments.
//
// Names: "schedule-panel", "schedule-spinner", "schedule-error" holding "schedule-error-text" and
// "schedule-retry", "schedule-scroll" holding "schedule-empty" or "schedule-sections" with
// "status-section-<status>" (header "status-label-<status>", "status-count-<status>") and the
// appointment cards.
#ifndef MORVANE_APP_UI_WIDGETS_SERVICE_DESK_SCHEDULE_PANEL_H_
#define MORVANE_APP_UI_WIDGETS_SERVICE_DESK_SCHEDULE_PANEL_H_

#include <gtkmm.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/core/async_value.h"
#include "app/core/clock.h"
#include "app/core/state_notifier.h"
#include "app/providers/service_desk/service_desk_data.h"
#include "app/ui/widgets/common/scroll_budget.h"

namespace morvane {

struct Appointment;

class SchedulePanel : public Gtk::Box {
 public:
  static constexpr std::chrono::seconds kRefreshInterval{30};
  static constexpr std::chrono::milliseconds kPullSettle{300};
  // Cards built at first, and added each time the list nears the end of what is built.
  static constexpr std::size_t kCardsAtOnce = 10;

  // `stored`: today's stored appointment rows as they change (none: the cards follow the reads
  // alone).
  SchedulePanel(std::shared_ptr<AsyncNotifier<ScheduleData>> schedule, Clock& clock,
                std::function<void(const nlohmann::json&)> onTap,
                std::shared_ptr<AsyncNotifier<std::vector<Appointment>>> stored = nullptr);

  // The pull gesture: reads the schedule again; the indicator rests for 300 ms.
  void pull();
  // Reads the schedule again and regroups the cards by what it brings (Refresh, Retry, a pull).
  void refresh();
  bool pulling() const { return pulling_; }
  // Sections built since the panel was made (a measure of what a refresh rebuilt).
  int sectionsBuilt() const { return sectionsBuilt_; }
  // Cards on the list now; the others wait until the list is scrolled near them.
  std::size_t cardsBuilt() const;

 private:
  void buildList();
  void buildErrorState();
  struct Section {
    JsonMaps appointments;
    Gtk::Box* box = nullptr;  // made with its first card
    std::size_t built = 0;    // cards built, the first ones of `appointments`
  };
  void show();
  void showNow();
  // Reads the schedule again; its answer regroups the cards.
  void regroupOnRead();
  void showData(const ScheduleData& data);
  void showInPlace(const ScheduleData& data);
  // Whether `data` lists an appointment that none of the sections holds.
  bool listsNewAppointment(const ScheduleData& data) const;
  // The cards' words as the stored rows have them now.
  void followStoredRows();
  void fill();
  bool moreToBuild() const;
  Gtk::Box* buildSection(const std::string& status, std::size_t count);
  void buildCards(Section& section, std::size_t upTo);

  std::shared_ptr<AsyncNotifier<ScheduleData>> schedule_;
  Clock& clock_;
  std::function<void(const nlohmann::json&)> onTap_;
  std::shared_ptr<AsyncNotifier<std::vector<Appointment>>> stored_;
  Subscription changes_;
  Subscription storedChanges_;
  Timer refresh_;
  Timer pullSettle_;
  std::map<std::string, Section> sections_;
  bool pulling_ = false;
  // The read under way regroups the cards.
  bool regroup_ = false;
  int sectionsBuilt_ = 0;
  Gtk::Stack area_;
  Gtk::Spinner spinner_;
  Gtk::Box error_{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Label errorText_;
  Gtk::ScrolledWindow scroll_;
  Gtk::Box content_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Box sectionBox_{Gtk::ORIENTATION_VERTICAL, 12};
  Gtk::ProgressBar pullBar_;
  Gtk::Widget* empty_ = nullptr;
  ScrollBudget budget_{scroll_, kCardsAtOnce, [this] { return moreToBuild(); }, [this] { fill(); }};
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_SERVICE_DESK_SCHEDULE_PANEL_H_

// The hotel screen's events: today's as full cards (a spinner, an error with Retry, or "No events
// today" instead), then the upcoming ones folded under "Upcoming (n)" as compact cards. A tap on
// a card opens its detail sheet.
//
// Names: "events-section", "events-refresh", "events-spinner", "events-error" with
// "events-error-text" and "events-retry", "events-empty", "events-upcoming-header" (the button)
// with "events-upcoming-label", "events-upcoming-list"; cards "event-card-today-<n>" and
// "event-card-upcoming-<n>" (from 1) with "-name", "-type", "-venue", "-time", "-guests",
// "-status" after the card's name.
#ifndef MORVANE_APP_UI_WIDGETS_HOTEL_EVENTS_SECTION_H_
#define MORVANE_APP_UI_WIDGETS_HOTEL_EVENTS_SECTION_H_

#include <gtkmm.h>

#include <memory>

#include "app/core/provider.h"
#include "app/core/state_notifier.h"
#include "app/providers/hospitality/event_providers.h"

namespace morvane {

class EventsSection : public Gtk::Box {
 public:
  explicit EventsSection(ProviderContainer& container);

  bool upcomingUnfolded() const { return unfolded_; }
  // Both lists fetched again.
  void refresh();

 private:
  void showToday();
  void showUpcoming();

  ProviderContainer& container_;
  std::shared_ptr<EventList> today_;
  std::shared_ptr<EventList> upcoming_;
  Subscription todayChanges_;
  Subscription upcomingChanges_;
  bool unfolded_ = false;

  Gtk::Box todayArea_{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Box upcomingArea_{Gtk::ORIENTATION_VERTICAL, 8};
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_HOTEL_EVENTS_SECTION_H_

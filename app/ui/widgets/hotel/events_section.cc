/*
 * Draws today's and the upcoming events from two shared lists and redraws each area when its list
 * changes. Both areas work the same way: the old children are removed and new ones built from the
 * list's current state, so nothing on screen is updated in place. Buttons only ask a list to
 * reload or flip the fold; what is shown follows from the state. EventCard serves both areas, full
 * for today and compact for upcoming, and a tap passes its event to EventDetailSheet.
 */
#include "app/ui/widgets/hotel/events_section.h"

#include <string>
#include <utility>

#include "app/ui/theme/app_icons.h"
#include "app/ui/widgets/common/container_children.h"
#include "app/ui/widgets/common/cut_label.h"
#include "app/ui/widgets/common/status_badge.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/hotel/event_detail_sheet.h"
#include "app/ui/widgets/hotel/hotel_style.h"
#include "app/utils/formatters.h"

namespace morvane {
namespace {

constexpr Color kEventsGold{0xFFD4A017};

Gtk::Label& eventMuted(const std::string& name, const std::string& value) {
  auto* label = Gtk::make_managed<Gtk::Label>(value);
  label->set_name(name);
  label->get_style_context()->add_class("hotel-muted");
  return *label;
}

// A small icon and its text.
Gtk::Box& eventIconText(const char* icon, Gtk::Label& text) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  box->pack_start(*Gtk::make_managed<Gtk::Image>(icon, Gtk::ICON_SIZE_MENU), Gtk::PACK_SHRINK);
  box->pack_start(text, Gtk::PACK_SHRINK);
  return *box;
}

// One event as a card: the type bar, the name (with the type chip on a full card), where, when
// (a time on a full card, a day on a compact one) and how many, and the status chip.
class EventCard : public Gtk::Button {
 public:
  // Builds the whole card from the event once; the card keeps no event and has no way to update,
  // so a changed event needs a new card. The `name` given is the prefix of its parts' names:
  // "event-card-today-1" has its title in "event-card-today-1-name".
  EventCard(const std::string& name, const EventBooking& event, bool compact,
            std::function<void()> onTap) {
    set_name(name);
    // The button holds a row of widgets and no label of its own, so the event's name is given to
    // assistive tools here. The accessible object can be null.
    if (auto accessible = get_accessible()) accessible->set_name(event.name);
    get_style_context()->add_class("hotel-event-card");
    const EventLook type = eventTypeLook(event.eventType);
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
    auto* bar = Gtk::make_managed<Gtk::Box>();
    // Fixed at four pixels wide, with the height left to the row.
    bar->set_size_request(4, -1);
    paintBox(*bar, type.color);
    row->pack_start(*bar, Gtk::PACK_SHRINK);

    auto* body = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
    auto* top = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    auto* title = Gtk::make_managed<Gtk::Label>(event.name);
    title->set_name(name + "-name");
    title->set_xalign(0);
    title->get_style_context()->add_class("hotel-heading");
    mayBeCut(*title);
    top->pack_start(*title, Gtk::PACK_SHRINK);
    if (!compact) {
      auto* chip = Gtk::make_managed<StatusBadge>(type.label, type.color);
      chip->set_name(name + "-type");
      chip->set_valign(Gtk::ALIGN_CENTER);
      top->pack_start(*chip, Gtk::PACK_SHRINK);
    }
    body->pack_start(*top, Gtk::PACK_SHRINK);

    auto* facts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    // Each fact is added only when the event has it, so a missing venue leaves no lone icon or
    // gap.
    if (event.venueName) {
      Gtk::Label& venue = eventMuted(name + "-venue", *event.venueName);
      mayBeCut(venue);
      facts->pack_start(eventIconText("mark-location-symbolic", venue), Gtk::PACK_SHRINK);
    }
    if (event.startDate) {
      const std::tm start = event.startDate->toTm();
      // Today's cards need only the hour, as the day is known; upcoming ones lie on different
      // days, so the day is shown instead.
      const std::string when = compact ? Formatters::weekdayDay(start) : Formatters::time(start);
      facts->pack_start(eventIconText("alarm-symbolic", eventMuted(name + "-time", when)), Gtk::PACK_SHRINK);
    }
    if (event.guestCount > 0) {
      facts->pack_start(
          eventIconText("system-users-symbolic", eventMuted(name + "-guests", std::to_string(event.guestCount))),
          Gtk::PACK_SHRINK);
    }
    body->pack_start(*facts, Gtk::PACK_SHRINK);
    row->pack_start(*body, Gtk::PACK_EXPAND_WIDGET);

    const EventLook status = eventStatusLook(event.status);
    auto* chip = Gtk::make_managed<StatusBadge>(status.label, status.color);
    chip->set_name(name + "-status");
    chip->set_valign(Gtk::ALIGN_CENTER);
    // Packed from the end, so the status chips line up at the right edge whatever the length of
    // the names.
    row->pack_end(*chip, Gtk::PACK_SHRINK);
    add(*row);
    signal_clicked().connect(std::move(onTap));
  }
};

}  // namespace

EventsSection::EventsSection(ProviderContainer& container)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8),
      container_(container),
      today_(container.read(eventsTodayProvider)),
      upcoming_(container.read(eventsUpcomingProvider)) {
  set_name("events-section");
  installHotelStyle(*this);
  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  AppIcons::show(*icon, AppIcons::kCelebration, 16, kEventsGold);
  header->pack_start(*icon, Gtk::PACK_SHRINK);
  header->pack_start(hotelHeading("Events Today"), Gtk::PACK_SHRINK);
  auto* refreshButton = Gtk::make_managed<Gtk::Button>();
  nameWidget(*refreshButton, "events-refresh", "Refresh events");
  refreshButton->set_tooltip_text("Refresh events");
  refreshButton->get_style_context()->add_class("icon");
  refreshButton->set_image_from_icon_name("view-refresh-symbolic", Gtk::ICON_SIZE_BUTTON);
  refreshButton->signal_clicked().connect([this] { refresh(); });
  header->pack_start(*refreshButton, Gtk::PACK_SHRINK);
  pack_start(*header, Gtk::PACK_SHRINK);
  pack_start(todayArea_, Gtk::PACK_SHRINK);
  pack_start(upcomingArea_, Gtk::PACK_SHRINK);
  upcomingArea_.set_no_show_all(true);  // nothing at all while the list is loading, failed or empty

  // The subscriptions are kept in members, so the lists are listened to for as long as the section
  // holds them. The two direct calls below draw the state the lists already have, without waiting
  // for a change.
  todayChanges_ = today_->listen([this](const auto&) { showToday(); });
  upcomingChanges_ = upcoming_->listen([this](const auto&) { showUpcoming(); });
  showToday();
  showUpcoming();
}

void EventsSection::refresh() {
  // Nothing is drawn here: the listeners set in the constructor redraw each area as its list
  // changes.
  today_->reload();
  upcoming_->reload();
}

// Shows exactly one of four things: spinner, error, empty note or cards. The order of the tests
// matters: loading comes first, so during a reload the spinner stands in for any error or events
// the state still holds, and an error comes before any value.
void EventsSection::showToday() {
  // Without this, each change of state would add its widgets below the earlier ones.
  removeChildrenLater(todayArea_);
  const auto& state = today_->state();
  if (state.isLoading) {
    auto* spinner = Gtk::make_managed<Gtk::Spinner>();
    spinner->set_name("events-spinner");
    spinner->start();
    todayArea_.pack_start(*spinner, Gtk::PACK_SHRINK);
  } else if (state.error) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    box->set_name("events-error");
    box->set_border_width(10);
    paintBox(*box, AppColors::error.withOpacity(0.1), AppColors::error.withOpacity(0.4));
    box->pack_start(*Gtk::make_managed<Gtk::Image>("dialog-error-symbolic", Gtk::ICON_SIZE_BUTTON),
                    Gtk::PACK_SHRINK);
    auto* text = Gtk::make_managed<Gtk::Label>("Events unavailable: " + state.errorText());
    text->set_name("events-error-text");
    text->set_xalign(0);
    text->set_line_wrap(true);
    paintText(*text, AppColors::error);
    box->pack_start(*text, Gtk::PACK_EXPAND_WIDGET);
    auto* retry = Gtk::make_managed<Gtk::Button>("Retry");
    nameWidget(*retry, "events-retry", "Retry");
    retry->get_style_context()->add_class("text");
    // Retry fetches today's list alone, unlike the refresh button, which reloads both.
    retry->signal_clicked().connect([this] { today_->reload(); });
    box->pack_end(*retry, Gtk::PACK_SHRINK);
    todayArea_.pack_start(*box, Gtk::PACK_SHRINK);
  } else if (!state.value || state.value->empty()) {
    // A list that has no value yet, with neither loading nor error, reads the same as an empty
    // one.
    auto* box = Gtk::make_managed<Gtk::Box>();
    box->get_style_context()->add_class("hotel-card");
    box->pack_start(eventMuted("events-empty", "No events today"), Gtk::PACK_EXPAND_WIDGET);
    todayArea_.pack_start(*box, Gtk::PACK_SHRINK);
  } else {
    int n = 0;
    for (const EventBooking& event : *state.value) {
      todayArea_.pack_start(
          *Gtk::make_managed<EventCard>("event-card-today-" + std::to_string(++n), event, false,
                                        [this, event] {
                                          EventDetailSheet::open(*this, container_, event);
                                        }),
          Gtk::PACK_SHRINK);
    }
  }
  todayArea_.show_all();
}

// Rebuilds the header and, when unfolded, the cards. It is called on each change of the list and
// on each click of the header, so it has to work from the current state and `unfolded_` alone.
void EventsSection::showUpcoming() {
  removeChildrenLater(upcomingArea_);
  const auto& state = upcoming_->state();
  if (state.isLoading || state.error || !state.value || state.value->empty()) {
    // Hiding the area, rather than leaving it empty, also spares the section's spacing around it.
    upcomingArea_.hide();
    return;
  }
  auto* header = Gtk::make_managed<Gtk::Button>();
  nameWidget(*header, "events-upcoming-header", "Upcoming events");
  header->get_style_context()->add_class("flat");
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  row->pack_start(*Gtk::make_managed<Gtk::Image>(
                      unfolded_ ? "pan-down-symbolic" : "pan-end-symbolic", Gtk::ICON_SIZE_BUTTON),
                  Gtk::PACK_SHRINK);
  // The count is part of the header, so it shows while folded too: three events give "Upcoming
  // (3)".
  auto* label = Gtk::make_managed<Gtk::Label>("Upcoming (" + std::to_string(state.value->size()) + ")");
  label->set_name("events-upcoming-label");
  label->get_style_context()->add_class("hotel-muted");
  row->pack_start(*label, Gtk::PACK_SHRINK);
  header->add(*row);
  // The flag is flipped before the redraw, which reads it for both the arrow and the list. The
  // redraw replaces the very button whose click is being handled, so nothing here may use that
  // button afterwards.
  header->signal_clicked().connect([this] {
    unfolded_ = !unfolded_;
    showUpcoming();
  });
  upcomingArea_.pack_start(*header, Gtk::PACK_SHRINK);
  // Cards are built only while unfolded. The flag is a member, not part of the widgets, so an open
  // list is still open after a refresh.
  if (unfolded_) {
    auto* list = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
    list->set_name("events-upcoming-list");
    int n = 0;
    for (const EventBooking& event : *state.value) {
      list->pack_start(
          *Gtk::make_managed<EventCard>("event-card-upcoming-" + std::to_string(++n), event, true,
                                        [this, event] {
                                          EventDetailSheet::open(*this, container_, event);
                                        }),
          Gtk::PACK_SHRINK);
    }
    upcomingArea_.pack_start(*list, Gtk::PACK_SHRINK);
  }
  // The area is marked no-show-all in the constructor, so show_all() on it or on a parent passes
  // it by. It is therefore shown by itself, and its children are shown one by one below.
  upcomingArea_.show();
  for (Gtk::Widget* child : upcomingArea_.get_children()) child->show_all();
}

}  // namespace morvane

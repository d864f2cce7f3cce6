// The sheet of a tapped event: who booked it, where and when, the guests, catering, services, the
// deposit and notes; for an event tied to a hotel stay, "Charge Extras to Room". That asks for the
// amount and what it is for, then opens the room-charge sheet for the event's guest; the guest
// chosen before for sales is chosen again once that sheet closes.
//
// Names: "event-sheet", "event-sheet-name", "event-sheet-type", "event-sheet-status",
// "event-sheet-close", the rows' values "event-guest", "event-phone", "event-email",
// "event-venue", "event-when", "event-guests", "event-catering", "event-services" (chips
// "event-service-<n>"), "event-deposit", "event-deposit-status", "event-notes"; "event-charge".
// The amount dialog: "event-charge-amount", "event-charge-description", "event-charge-error",
// "dialog-action-cancel", "dialog-action-continue".
#ifndef MORVANE_APP_UI_WIDGETS_HOTEL_EVENT_DETAIL_SHEET_H_
#define MORVANE_APP_UI_WIDGETS_HOTEL_EVENT_DETAIL_SHEET_H_

#include <gtkmm.h>

#include <optional>
#include <string>

#include "app/core/provider.h"
#include "app/core/task.h"
#include "app/models/event_booking.h"

namespace morvane {

struct EventExtraCharge {
  double amount = 0;
  std::string description;
};

// Asks for the amount (above 0) and a description of an extra charge; nothing when cancelled.
Task<std::optional<EventExtraCharge>> askEventExtraCharge(Gtk::Widget& anchor);

class EventDetailSheet : public Gtk::Box {
 public:
  static constexpr double kMaxHeight = 0.8;

  EventDetailSheet(ProviderContainer& container, EventBooking event);
  static void open(Gtk::Widget& anchor, ProviderContainer& container, EventBooking event);

 private:
  Gtk::Widget& header();
  Gtk::Widget& rows();
  static Task<void> chargeExtras(EventDetailSheet* self);

  ProviderContainer& container_;
  EventBooking event_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_HOTEL_EVENT_DETAIL_SHEET_H_

// The events booked on the server, today's and the upcoming ones: fetched once through the shared
// vertical service and kept until refreshed. Never stored here.
#ifndef MORVANE_APP_PROVIDERS_HOSPITALITY_EVENT_PROVIDERS_H_
#define MORVANE_APP_PROVIDERS_HOSPITALITY_EVENT_PROVIDERS_H_

#include <memory>
#include <string>
#include <vector>

#include "app/core/async_value.h"
#include "app/core/provider.h"
#include "app/models/event_booking.h"

namespace morvane {

class VerticalApiService;

using EventList = AsyncNotifier<std::vector<EventBooking>>;

// The events of `scope` ("today", "upcoming") in the server's order. A failed request is an empty
// list; an element that is not an object is dropped; an answer of another shape is an error.
std::shared_ptr<EventList> fetchEvents(std::shared_ptr<VerticalApiService> api, std::string scope);

extern const Provider<EventList> eventsTodayProvider;
extern const Provider<EventList> eventsUpcomingProvider;

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_HOSPITALITY_EVENT_PROVIDERS_H_

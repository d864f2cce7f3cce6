/*
 * Builds today's and the upcoming event lists from one fetch; the two differ only in the scope
 * string they send to the shared vertical service.
 */
#include "app/providers/hospitality/event_providers.h"

#include <utility>

#include "app/providers/hospitality/vertical_api_provider.h"
#include "app/services/hospitality/vertical_api_service.h"
#include "app/utils/record_list.h"

namespace morvane {
namespace {

// Both parameters are taken by value so that the coroutine's frame owns them: the service and
// scope stay valid across the suspended request even if the notifier and its lambda are gone.
Task<std::vector<EventBooking>> eventsOf(std::shared_ptr<VerticalApiService> api,
                                         std::string scope) {
  const std::vector<nlohmann::json> list = co_await api->getEventBookings(scope);
  co_return readEachRecord(list, "HOTEL", "event booking", &EventBooking::fromJson);
}

}  // namespace

std::shared_ptr<EventList> fetchEvents(std::shared_ptr<VerticalApiService> api, std::string scope) {
  return std::make_shared<EventList>(
      [api = std::move(api), scope = std::move(scope)] { return eventsOf(api, scope); });
}

const Provider<EventList> eventsTodayProvider("eventsTodayProvider", [](Ref& ref) {
  return fetchEvents(ref.read(verticalApiProvider), "today");
});

const Provider<EventList> eventsUpcomingProvider("eventsUpcomingProvider", [](Ref& ref) {
  return fetchEvents(ref.read(verticalApiProvider), "upcoming");
});

}  // namespace morvane

// An event booked on the business's server (a wedding, a conference, a dinner): shown on the hotel
// screen, never stored or changed here. Its times are kept in local time, whatever zone the server
// wrote them in, so a venue reads its own clock.
#ifndef MORVANE_APP_MODELS_EVENT_BOOKING_H_
#define MORVANE_APP_MODELS_EVENT_BOOKING_H_

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/core/date_time.h"
#include "app/utils/app_colors.h"

namespace morvane {

struct EventBooking {
  std::string name = "Untitled Event";
  std::string eventType = "other";
  std::string status = "inquiry";
  std::optional<std::string> venueName;
  std::optional<std::int64_t> venueCapacity;
  std::optional<DateTime> startDate;  // local
  std::optional<DateTime> endDate;    // local
  std::int64_t guestCount = 0;
  std::optional<std::string> guestName;
  std::optional<std::string> guestPhone;
  std::optional<std::string> guestEmail;
  std::optional<std::string> cateringSummary;
  std::vector<std::string> services;
  double depositAmount = 0;
  bool depositPaid = false;
  std::optional<std::string> reservationId;
  std::optional<std::string> notes;

  // Each field from the first of its keys present with a value ("venue_name", then the "name" of
  // "venue"; "start_date", then "start_time"; ...). Throws std::runtime_error for a value that is
  // not an object.
  static EventBooking fromJson(const nlohmann::json& json);
};

struct EventLook {
  std::string label;
  Color color;
};

// "wedding" gold "Wedding", ... ; any other type grey and unchanged.
EventLook eventTypeLook(const std::string& eventType);
// The type as the detail sheet names it: its first letter upper-cased ("gala" reads "Gala"); an
// empty type reads "Other".
std::string eventTypeTitle(const std::string& eventType);
// "inquiry" grey "Inquiry", ... ; any other status grey and unchanged.
EventLook eventStatusLook(const std::string& status);

// "Thu, 5 Mar 2026 · 09:00" without an end; " – 17:00" added for an end on the same local day;
// "Thu, 5 Mar 2026 – Fri, 6 Mar 2026" across days; "—" without a start.
std::string eventWhenText(const std::optional<DateTime>& start, const std::optional<DateTime>& end);

}  // namespace morvane

#endif  // MORVANE_APP_MODELS_EVENT_BOOKING_H_

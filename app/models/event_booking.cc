/*
 * Turns the JSON of an event into an EventBooking, and supplies the labels, colours and date text
 * for showing one. Most fields pass through small readers built on eventFirstOf, which picks the
 * value, while the other readers turn it into text, a whole number or a local time. The look
 * functions are separate from the parsing: they search two constant tables by key. Nothing here
 * keeps state between calls.
 */
#include "app/models/event_booking.h"

#include <array>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string_view>

#include "app/utils/formatters.h"
#include "app/utils/json_fields.h"
#include "app/utils/number_text.h"

namespace morvane {
namespace {

using nlohmann::json;

// The first of `keys` present with a value, or null.
const json* eventFirstOf(const json& object, std::initializer_list<const char*> keys) {
  // The order of the keys is their preference. A null is passed over, so {"start_date": null,
  // "start_time": "..."} yields the time, but an empty string is a value and ends the search. The
  // pointer returned points into `object` and must not outlive it.
  for (const char* key : keys) {
    const auto it = object.find(key);
    if (it != object.end() && !it->is_null()) return &*it;
  }
  return nullptr;
}

// A string is taken without its JSON quotes, which dump() would keep; the number 12 becomes "12"
// and true becomes "true".
std::string eventTextForm(const json& value) {
  return value.is_string() ? value.get<std::string>() : value.dump();
}

std::optional<std::string> eventTextOf(const json& object, std::initializer_list<const char*> keys) {
  const json* value = eventFirstOf(object, keys);
  if (value == nullptr) return std::nullopt;
  return eventTextForm(*value);
}

// An integer as it is; any other value through its text form as a whole number, or none.
std::optional<std::int64_t> eventWholeOf(const json* value) {
  if (value == nullptr) return std::nullopt;
  if (value->is_number_integer()) return jsonIntegerValue(*value);
  std::string text = eventTextForm(*value);
  std::string_view view(text);
  while (!view.empty() && view.front() == ' ') view.remove_prefix(1);
  while (!view.empty() && view.back() == ' ') view.remove_suffix(1);
  // from_chars accepts a leading "-" but not a "+", so the plus is dropped first.
  if (!view.empty() && view.front() == '+') view.remove_prefix(1);
  std::int64_t number = 0;
  const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), number);
  // The whole text must be used up: "120" reads 120, while "12.5" stops at the point and gives
  // none, as does a number too large for 64 bits.
  if (error != std::errc() || end != view.data() + view.size() || view.empty()) return std::nullopt;
  return number;
}

std::optional<DateTime> eventTimeOf(const json& object, std::initializer_list<const char*> keys) {
  // The key is chosen before the text is parsed, so an unreadable "start_date" gives no time even
  // when "start_time" is present.
  const json* value = eventFirstOf(object, keys);
  if (value == nullptr) return std::nullopt;
  const std::optional<DateTime> read = DateTime::parseIso8601(eventTextForm(*value));
  if (!read) return std::nullopt;
  return read->toLocal();
}

// A "venue" that is not an object, such as a bare text, counts as having no members.
const json* eventVenueMember(const json& object, const char* key) {
  const auto venue = object.find("venue");
  if (venue == object.end() || !venue->is_object()) return nullptr;
  return eventFirstOf(*venue, {key});
}

struct EventTableLook {
  std::string_view key;
  std::string_view label;
  std::uint32_t argb;
};

// Shared by the "inquiry" status and by keys outside the tables, which then differ in label alone.
constexpr std::uint32_t kEventGrey = 0xFF94A3B8;

constexpr std::array<EventTableLook, 4> kEventTypes = {{{"wedding", "Wedding", 0xFFD4A017},
                                         {"conference", "Conference", 0xFF3B82F6},
                                         {"dinner", "Dinner", 0xFF10B981},
                                         {"party", "Party", 0xFF8B5CF6}}};

constexpr std::array<EventTableLook, 6> kEventStatuses = {{{"inquiry", "Inquiry", kEventGrey},
                                            {"tentative", "Tentative", 0xFFF59E0B},
                                            {"confirmed", "Confirmed", 0xFF22C55E},
                                            {"in_progress", "In Progress", 0xFF3B82F6},
                                            {"completed", "Completed", 0xFF64748B},
                                            {"cancelled", "Cancelled", 0xFFEF4444}}};

// Keys match exactly, case included: "wedding" finds its row, "Wedding" does not and comes back as
// its own label in grey. The array size is a parameter so that both tables can use one search.
template <std::size_t N>
EventLook eventLookOf(const std::array<EventTableLook, N>& table, const std::string& key) {
  for (const EventTableLook& look : table) {
    if (look.key == key) return {std::string(look.label), Color{look.argb}};
  }
  return {key, Color{kEventGrey}};
}

}  // namespace

EventBooking EventBooking::fromJson(const json& json) {
  if (!json.is_object()) throw std::runtime_error("an event booking is not an object");
  EventBooking event;
  // The struct's defaults stand unless a key supplies a value: a missing or null name stays
  // "Untitled Event", an empty one replaces it.
  if (auto name = eventTextOf(json, {"name"})) event.name = *name;
  if (auto type = eventTextOf(json, {"event_type"})) event.eventType = *type;
  if (auto status = eventTextOf(json, {"status"})) event.status = *status;
  event.venueName = eventTextOf(json, {"venue_name"});
  if (!event.venueName) {
    if (const auto* name = eventVenueMember(json, "name")) event.venueName = eventTextForm(*name);
  }
  const auto* capacity = eventFirstOf(json, {"venue_capacity"});
  // The nested capacity is consulted when "venue_capacity" is absent or null, not when it is
  // present but unreadable.
  event.venueCapacity = eventWholeOf(capacity != nullptr ? capacity : eventVenueMember(json, "capacity"));
  event.startDate = eventTimeOf(json, {"start_date", "start_time"});
  event.endDate = eventTimeOf(json, {"end_date", "end_time"});
  event.guestCount = eventWholeOf(eventFirstOf(json, {"guest_count", "expected_guests"})).value_or(0);
  event.guestName = eventTextOf(json, {"guest_name", "client_name"});
  event.guestPhone = eventTextOf(json, {"guest_phone", "client_phone"});
  event.guestEmail = eventTextOf(json, {"guest_email", "client_email"});
  event.cateringSummary = eventTextOf(json, {"catering_summary"});
  if (const auto* services = eventFirstOf(json, {"services"}); services && services->is_array()) {
    for (const auto& service : *services) {
      if (service.is_object()) {
        const auto* name = eventFirstOf(service, {"name", "service_name"});
        // An object without either name is kept as its JSON text, so the entry still shows in the
        // list.
        event.services.push_back(name != nullptr ? eventTextForm(*name) : service.dump());
      } else {
        event.services.push_back(eventTextForm(service));
      }
    }
  }
  if (const auto* deposit = eventFirstOf(json, {"deposit_amount"})) {
    if (deposit->is_number()) {
      event.depositAmount = deposit->get<double>();
    } else {
      const std::optional<double> read = parseNumberText(eventTextForm(*deposit));
      // Text that is no number, or reads as infinity or NaN, becomes 0, so a deposit given as text
      // is stored finite.
      event.depositAmount = read && std::isfinite(*read) ? *read : 0;
    }
  }
  // Either sign is enough: a true boolean, or a status of exactly "paid". The text "true" or the
  // number 1 under "deposit_paid" does not count, and a missing status compares unequal to "paid".
  const auto paid = json.find("deposit_paid");
  event.depositPaid = (paid != json.end() && paid->is_boolean() && paid->get<bool>()) ||
                      eventTextOf(json, {"deposit_status"}) == "paid";
  event.reservationId = eventTextOf(json, {"reservation_id", "hotel_reservation_id"});
  event.notes = eventTextOf(json, {"notes"});
  return event;
}

EventLook eventTypeLook(const std::string& eventType) { return eventLookOf(kEventTypes, eventType); }

std::string eventTypeTitle(const std::string& eventType) {
  if (eventType.empty()) return "Other";
  std::string title = eventType;
  // Plain ASCII arithmetic leaves digits and the bytes of accented letters untouched, whatever the
  // locale.
  if (title[0] >= 'a' && title[0] <= 'z') title[0] = static_cast<char>(title[0] - 'a' + 'A');
  return title;
}

EventLook eventStatusLook(const std::string& status) { return eventLookOf(kEventStatuses, status); }

std::string eventWhenText(const std::optional<DateTime>& start, const std::optional<DateTime>& end) {
  if (!start) return "\u2014";
  const DateTime from = start->toLocal();
  const std::string day = Formatters::weekdayDate(from.toTm());
  if (!end) return day + " \u00b7 " + Formatters::time(from.toTm());
  const DateTime to = end->toLocal();
  const auto a = from.fields();
  const auto b = to.fields();
  // Both times are local by now, so this compares calendar days as the venue sees them. An event
  // from 22:00 to 01:00 falls on two days and is shown as two dates without times.
  if (a.year == b.year && a.month == b.month && a.day == b.day) {
    return day + " \u00b7 " + Formatters::time(from.toTm()) + " \u2013 " +
           Formatters::time(to.toTm());
  }
  return day + " \u2013 " + Formatters::weekdayDate(to.toTm());
}

}  // namespace morvane

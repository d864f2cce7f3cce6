/*
 * Adds guest folios and event bookings to the hotel. A folio is put together anew on each request
 * from three sources: the stay held by the hotel desk, the seeded charges, and the room charges
 * that the payments object has collected since. A charge posted during a run thus appears on the
 * next folio without being copied anywhere. The event lists are built once at installation and
 * served unchanged by scope.
 */
#include "tools/dev_server/demo_hotel_folio.h"

#include <chrono>
#include <utility>

#include "tools/dev_server/demo_hotel.h"
#include "tools/dev_server/demo_payments.h"

namespace morvane::dev {
namespace {

using nlohmann::json;
using Clock = std::chrono::system_clock;

// The amount is worked out here and not passed in: two bottles of water at 1000 make 2000. The
// folio total adds up these amounts.
json folioCharge(const std::string& id, const char* outlet, const char* description, double quantity,
            double unitPrice, std::string createdAt) {
  return {{"id", id},
          {"outlet_type", outlet},
          {"description", description},
          {"quantity", quantity},
          {"unit_price", unitPrice},
          {"amount", quantity * unitPrice},
          {"created_at", std::move(createdAt)}};
}

// Falls back when the key is missing and also when the value is not a number, so a numeric text
// such as "35" is not converted.
double folioNumberIn(const json& object, const char* key, double fallback) {
  const auto it = object.find(key);
  return it != object.end() && it->is_number() ? it->get<double>() : fallback;
}

// Each item of a posted charge as a folio line of the charge's outlet, naming (when `named`) the
// charge and the transaction it was posted under, so that a terminal can tell whether its charge
// got there.
void addPostedCharge(json& lines, const json& posted, std::size_t index, bool named) {
  const json items = posted.value("items", json::array());
  // A charge whose items are not a list adds no lines and causes no error.
  if (!items.is_array()) return;
  int n = 0;
  for (const json& item : items) {
    if (!item.is_object()) continue;
    // Quantity, unit price and amount fill in for one another. An item with quantity 3 and unit
    // price 1500 gets the amount 4500; one with just the amount 9000 becomes quantity 1 at 9000.
    const double quantity = folioNumberIn(item, "quantity", 1);
    const double unit = folioNumberIn(item, "unit_price", folioNumberIn(item, "amount", 0));
    // The id joins the charge's number with the item's place in it, so the second item of the
    // first charge is posted-1-2. Entries that are not objects were skipped before and take no
    // number.
    json line = {{"id", "posted-" + std::to_string(index) + "-" + std::to_string(++n)},
                 {"outlet_type", posted.value("outlet_type", json())},
                 {"quantity", quantity},
                 {"unit_price", unit},
                 {"amount", folioNumberIn(item, "amount", quantity * unit)}};
    if (named) {
      line["charge_id"] = "charge-" + std::to_string(index);
      if (posted.contains("transaction_id")) line["transaction_id"] = posted["transaction_id"];
    }
    if (item.contains("description")) line["description"] = item["description"];
    if (item.contains("name")) line["name"] = item["name"];
    lines.push_back(std::move(line));
  }
}

json demoEvent(const char* id, const char* name, const char* type, const char* status) {
  return {{"id", id}, {"name", name}, {"event_type", type}, {"status", status}};
}

void seedFolios(DemoHotelFolio& folio, Clock::time_point now) {
  const Clock::time_point today = demoMidnightOf(now);
  // The keys must be reservation ids that the hotel seeds, or the folio route never reaches them.
  // The three folios differ in their balance: res-101 has 153500 charged and 50000 paid, res-120
  // has 52000 charged and 60000 paid, and res-205 has 169000 charged and no payment entry.
  folio.charges["res-101"] = {
      folioCharge("ch-101-1", "room_night", "Standard room, night 1", 1, 50000, demoUtcText(today, -48)),
      folioCharge("ch-101-2", "restaurant", "Dinner for two", 1, 18500, demoUtcText(today, -28)),
      folioCharge("ch-101-3", "room_night", "Standard room, night 2", 1, 50000, demoUtcText(today, -24)),
      folioCharge("ch-101-4", "spa", "Massage 60 min", 1, 35000, demoUtcText(today, -20)),
  };
  folio.amountPaid["res-101"] = 50000;
  folio.charges["res-120"] = {
      folioCharge("ch-120-1", "room_night", "Standard room, night 1", 1, 50000, demoUtcText(today, -24)),
      folioCharge("ch-120-2", "minimart", "Water", 2, 1000, demoUtcText(today, -20)),
  };
  folio.amountPaid["res-120"] = 60000;
  folio.charges["res-205"] = {
      folioCharge("ch-205-1", "room_night", "Deluxe room, 2 nights", 2, 80000, demoUtcText(today, -34)),
      folioCharge("ch-205-2", "pool_bar", "Mango smoothie", 2, 4500, demoUtcText(today, -8)),
  };

  json wedding = demoEvent("ev-wedding", "Thura & May Wedding", "wedding", "confirmed");
  wedding["venue"] = {{"name", "Grand Ballroom"}, {"capacity", 300}};
  wedding["start_date"] = demoUtcText(today, 10);
  wedding["end_date"] = demoUtcText(today, 22);
  wedding["guest_count"] = 180;
  wedding["guest_name"] = "Aung Min";
  wedding["guest_phone"] = "09 420 111 222";
  wedding["guest_email"] = "aung.min@example.com";
  wedding["catering_summary"] = "Buffet dinner, 180 covers";
  // The services mix objects keyed "name", a plain text and an object keyed "service_name", so a
  // reader has to accept all three forms.
  wedding["services"] = json::array({{{"name", "Live band"}}, "Flowers", {{"service_name", "Photography"}}});
  wedding["deposit_amount"] = 1500000;
  wedding["deposit_status"] = "paid";
  wedding["reservation_id"] = "res-101";
  // Carries the same kind of facts as the wedding under other keys and types: a flat venue name,
  // "start_time" instead of "start_date", and the guest count and deposit as text.
  json conference = demoEvent("ev-conference", "Quarterly Sales Conference", "conference", "in_progress");
  conference["venue_name"] = "Meeting Room A";
  conference["venue_capacity"] = 40;
  conference["start_time"] = demoUtcText(today, 9);
  conference["end_time"] = demoUtcText(today, 17);
  conference["expected_guests"] = "35";
  conference["client_name"] = "Golden Delta Trading";
  conference["deposit_amount"] = "200000";
  conference["deposit_paid"] = false;
  // Set up for 90 minutes after the server starts, so the bell has an event coming up to report
  // whenever the demo runs.
  json rehearsal = demoEvent("ev-rehearsal", "Wedding Rehearsal Dinner", "dinner", "confirmed");
  rehearsal["venue_name"] = "Garden Terrace";
  // The 90 minutes are added to the time point because demoUtcText takes whole hours; the end is
  // three hours after the start. Started late in the evening, the rehearsal falls after midnight
  // but is still listed under today.
  rehearsal["start_date"] = demoUtcText(now + std::chrono::minutes(90), 0);
  rehearsal["end_date"] = demoUtcText(now + std::chrono::minutes(90), 3);
  rehearsal["guest_count"] = 40;
  folio.eventsToday = json::array({conference, wedding, rehearsal});

  json dinner = demoEvent("ev-dinner", "Rotary Club Dinner", "dinner", "confirmed");
  dinner["venue_name"] = "Garden Terrace";
  dinner["start_date"] = demoUtcText(today, 24 + 19);
  dinner["end_date"] = demoUtcText(today, 24 + 22);
  dinner["guest_count"] = 60;
  json party = demoEvent("ev-party", "Birthday Party", "party", "tentative");
  party["venue_name"] = "Sky Lounge";
  // Given no end date, unlike the other events.
  party["start_date"] = demoUtcText(today, 72 + 18);
  party["guest_count"] = 25;
  json gala = demoEvent("ev-gala", "Charity Gala", "gala", "inquiry");
  gala["venue"] = {{"name", "Grand Ballroom"}, {"capacity", 300}};
  gala["start_date"] = demoUtcText(today, 240 + 18);
  // 264 + 1 is 01:00 on the eleventh day ahead, so the gala that starts at 18:00 on the tenth ends
  // after midnight.
  gala["end_date"] = demoUtcText(today, 264 + 1);
  folio.eventsUpcoming = json::array({dinner, party, gala});
}

}  // namespace

std::shared_ptr<DemoHotelFolio> installDemoHotelFolio(DevServer& server,
                                                      std::shared_ptr<DemoHotelDesk> desk,
                                                      std::shared_ptr<DemoPayments> payments,
                                                      Clock::time_point now) {
  auto folio = std::make_shared<DemoHotelFolio>();
  seedFolios(*folio, now);

  server.api("GET", "/hotel_reservations/{id}/folio", [folio, desk, payments](DevRequest& r) {
    const std::string id = r.params["id"];
    // Looked up in the desk's live rows, so a walk-in booked during the run has a folio too, with
    // no charges and a total of 0 until something is posted to it.
    const auto stay = desk->reservations.find(id);
    if (stay == desk->reservations.end()) {
      return DevReply::error(404, "Reservation not found", "not_found");
    }
    json lines = json::array();
    if (const auto held = folio->charges.find(id); held != folio->charges.end()) {
      for (const json& line : held->second) lines.push_back(line);
    }
    for (std::size_t i = 0; i < payments->roomCharges.size(); ++i) {
      const json& posted = payments->roomCharges[i];
      // A charge without a reservation id gives null here and matches no stay. The number passed
      // on is the charge's place in the whole list, from 1: if the first and third charges belong
      // to this stay, their lines are numbered posted-1 and posted-3.
      if (posted.value("reservation_id", json()) == id) {
        addPostedCharge(lines, posted, i + 1, folio->namesTransactions);
      }
    }
    double total = 0;
    // Must be summed before the answer below moves the lines away. A line without a numeric amount
    // counts as 0.
    for (const json& line : lines) total += folioNumberIn(line, "amount", 0);
    const auto paid = folio->amountPaid.find(id);
    return DevReply::json({{"reservation_id", id},
                           {"guest_name", stay->second.value("guest_name", json())},
                           {"room_name", stay->second.value("room_name", json())},
                           {"charges", std::move(lines)},
                           {"total_amount", total},
                           {"amount_paid", paid == folio->amountPaid.end() ? 0.0 : paid->second}});
  });

  server.api("GET", "/event_bookings", [folio](DevRequest& r) {
    const std::string scope = r.query["scope"];
    if (scope == "today") return DevReply::json({{"data", folio->eventsToday}});
    if (scope == "upcoming") return DevReply::json({{"data", folio->eventsUpcoming}});
    // Any other scope is refused instead of being answered with an empty list.
    return DevReply::error(422, "scope must be today or upcoming", "invalid_request");
  });
  return folio;
}

}  // namespace morvane::dev

/*
 * Plays a spa's front desk in memory: a fixed day of bookings, staff and services, plus the
 * bookings, walk-ins, notes and status steps its routes accept. The route handlers that read or
 * change the desk share one DemoServiceDesk. An appointment is held in the nested shape the
 * schedule answers; when there is a sync backend, a change to it is also flattened into a table
 * row and put there under a raised version. What differs from the seeded day is kept as state and
 * laid over a newly seeded desk, so the seed has to be in place before a restore.
 */
#include "tools/dev_server/demo_service_desk.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <optional>
#include <utility>

#include "tools/dev_server/demo_menu.h"
#include "tools/dev_server/sync_backend.h"

namespace morvane::dev {
namespace {

using nlohmann::json;

// An instant as the server writes it: UTC with a "Z", or local time without a zone, as a time
// offered to staff reads.
std::string instantText(long long epoch, bool utc) {
  // The epoch counts whole seconds, so the milliseconds of the UTC form are a fixed ".000". That
  // form is 24 characters long and fits the buffer with its terminator.
  const std::time_t at = static_cast<std::time_t>(epoch);
  std::tm fields{};
  if (utc) {
    gmtime_r(&at, &fields);
  } else {
    localtime_r(&at, &fields);
  }
  char text[32];
  std::strftime(text, sizeof text, utc ? "%Y-%m-%dT%H:%M:%S.000Z" : "%Y-%m-%dT%H:%M:%S", &fields);
  return text;
}

std::string utcText(long long epoch) { return instantText(epoch, true); }
std::string localText(long long epoch) { return instantText(epoch, false); }

// "YYYY-MM-DDTHH:MM:SS.000Z" of the instant that is `hour`:`minute` today on the server's clock.
std::string todayAt(int hour, int minute) {
  // Today's date comes from the local clock, and only the time of day is replaced. On a server two
  // hours ahead of UTC, todayAt(8, 30) gives "T06:30:00.000Z"; an early local hour can fall on the
  // previous UTC date.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = 0;
  // Lets mktime work out whether daylight saving applies at the new time. The flag copied from the
  // present moment could be an hour off on a day when the clocks change.
  local.tm_isdst = -1;
  return utcText(std::mktime(&local));
}

// A seeded appointment as plain data. It holds a time of day and no date, so servedAppointment can
// place it on the day the desk is installed. Null texts stand for what the booking lacks and are
// served as JSON null or left out.
struct Booking {
  const char* id;
  const char* customerId;
  const char* customer;
  const char* phone;
  const char* staffId;
  const char* staff;
  const char* serviceId;
  const char* service;
  // Start on the server's local clock, together with `minute`; `minutes` below is the length.
  int hour;
  int minute;
  int minutes;
  double price;
  const char* status;
  const char* notes;
};

// The rows give the schedule varied cases: one without a phone, one without customer, staff or
// service, and statuses from waiting to cancelled. They need not be in time order, since the
// schedule sorts them. Ids must stay unique, because seededBooking uses them to tell these rows
// from appointments made later.
const Booking kBookings[] = {
    {"appt-1", "cust-2", "Hnin Wai", "09 222 333 444", "spa-staff-1", "Thiri", "svc-massage",
     "Swedish Massage", 8, 30, 60, 45000, "completed", nullptr},
    {"appt-2", "cust-1", "Aung Aung", "09 111 222 333", "spa-staff-2", "Nandar", "svc-facial",
     "Signature Facial", 9, 30, 45, 38000, "in_progress", nullptr},
    {"appt-3", "cust-3", "Zaw Min", "09 333 444 555", "spa-staff-1", "Thiri", "svc-stone",
     "Hot Stone Therapy", 10, 0, 90, 65000, "checked_in", nullptr},
    {"appt-4", "cust-4", "Ei Mon", "09 444 555 666", "spa-staff-3", "Phyu", "svc-manicure",
     "Gel Manicure", 11, 0, 45, 25000, "waiting", nullptr},
    {"appt-5", "cust-5", "Kyaw Kyaw", nullptr, "spa-staff-2", "Nandar", "svc-massage",
     "Swedish Massage", 14, 0, 60, 45000, "upcoming", nullptr},
    {"appt-6", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 15, 30, 30, 20000,
     "upcoming", "Foot soak, first visit"},
    {"appt-7", "cust-6", "Thu Zar", "09 666 777 888", "spa-staff-3", "Phyu", "svc-facial",
     "Signature Facial", 12, 0, 45, 38000, "cancelled", nullptr},
};

// A JSON string can't be built from a null char pointer, so a missing text has to be turned into a
// JSON null here.
json orNull(const char* value) { return value != nullptr ? json(value) : json(); }

// As GET "/appointments" lists it: the customer nested, the start as a UTC instant.
json servedAppointment(const Booking& b) {
  json a = {{"id", b.id},
            {"entity_id", orNull(b.customerId)},
            {"staff_id", orNull(b.staffId)},
            {"staff_name", orNull(b.staff)},
            {"service_id", orNull(b.serviceId)},
            {"service_name", orNull(b.service)},
            {"scheduled_at", todayAt(b.hour, b.minute)},
            {"duration", b.minutes},
            {"price", b.price},
            {"status", b.status},
            {"notes", orNull(b.notes)}};
  // Without a customer the "entity" key is left out altogether, while "entity_id" is still there
  // as null. Readers of an appointment must cope with both.
  if (b.customer != nullptr)
    a["entity"] = {{"id", b.customerId}, {"name", b.customer}, {"phone", orNull(b.phone)}};
  return a;
}

// An ISO-8601 date-time as an instant; a text without a zone is local time.
GDateTime* parseInstant(const std::string& text) {
  // The local zone is just the default: a text with a "Z" or an offset keeps its own. The result
  // is null when the text can't be parsed; otherwise the caller owns it and must unref it.
  GTimeZone* local = g_time_zone_new_local();
  GDateTime* at = g_date_time_new_from_iso8601(text.c_str(), local);
  g_time_zone_unref(local);
  return at;
}

// Seconds since the epoch of an ISO-8601 text; none when it is not one.
std::optional<long long> epochOf(const json& value) {
  // Anything but a string gives none, so callers can pass a missing field as JSON null without
  // testing it first.
  if (!value.is_string()) return std::nullopt;
  GDateTime* at = parseInstant(value.get<std::string>());
  if (at == nullptr) return std::nullopt;
  const long long seconds = g_date_time_to_unix(at);
  g_date_time_unref(at);
  return seconds;
}

// As the pull carries it: a row of the "appointments" table, made from the served appointment
// (the customer's name and phone under "entity_name" and "entity_phone").
json pulledAppointment(const json& a, int version) {
  // A missing "entity" and a null one end the same way, with null name and phone. "id" and
  // "scheduled_at" are read without a default, so the appointment must have both; ofKeptShape
  // checks this for restored ones.
  const json entity = a.value("entity", json());
  // The end is derived from start and length: a 10:00 start with 90 minutes ends at 11:30. A start
  // that doesn't parse counts as 0, which puts the end shortly after the epoch.
  const long long start = epochOf(a["scheduled_at"]).value_or(0);
  const int minutes = a.value("duration", 30);
  return {{"id", a["id"]},
          {"business_id", DemoSpa::kBusinessId},
          {"entity_id", a.value("entity_id", json())},
          {"entity_name", entity.is_object() ? entity.value("name", json()) : json()},
          {"entity_phone", entity.is_object() ? entity.value("phone", json()) : json()},
          {"staff_id", a.value("staff_id", json())},
          {"staff_name", a.value("staff_name", json())},
          {"service_id", a.value("service_id", json())},
          {"service_name", a.value("service_name", json())},
          {"start_time", a["scheduled_at"]},
          {"end_time", utcText(start + 60LL * minutes)},
          {"status", a.value("status", "upcoming")},
          {"notes", a.value("notes", json())},
          {"price", a.value("price", 0.0)},
          {"duration_minutes", minutes},
          {"source", a.value("source", "online")},
          {"data_version", version}};
}

// The first start at or after `start` at which `staffId` is free for `minutes`, given the
// appointments that hold the staff member's time; and the appointment that the asked start meets.
struct FreeTime {
  // The start asked for, moved later past the appointments it met.
  long long start = 0;
  // The first appointment met in list order, which need not be the earliest one. It is empty
  // exactly when `start` was not moved.
  std::optional<json> conflicting;
};

// A cancelled, completed or missed appointment frees its slot, even when its hours are still to
// come. One without a status counts as upcoming and so holds its time.
bool holdsTime(const json& a) {
  const std::string status = a.value("status", "upcoming");
  return status != "cancelled" && status != "completed" && status != "no_show";
}

FreeTime firstFree(const std::vector<json>& appointments, const std::string& staffId,
                   long long start, int minutes) {
  FreeTime free{start, std::nullopt};
  // The list is not in time order, so moving past one appointment can run into another that this
  // pass has already gone by. Passes repeat until one moves nothing. This ends because a move sets
  // the start to a later time, so no appointment is met twice.
  for (bool moved = true; moved;) {
    moved = false;
    for (const json& a : appointments) {
      // Compared as JSON, so an appointment with a null staff id never equals the text asked for
      // and blocks nobody.
      if (!holdsTime(a) || a.value("staff_id", json()) != json(staffId)) continue;
      const auto begins = epochOf(a["scheduled_at"]);
      if (!begins) continue;
      const long long ends = *begins + 60LL * a.value("duration", 30);
      // Both ranges leave out their end, so back-to-back appointments don't meet. Against one from
      // 10:00 to 11:30, a 60-minute start at 9:00 or 11:30 is free, while 9:30 would run to 10:30
      // and moves to 11:30.
      if (*begins < free.start + 60LL * minutes && free.start < ends) {
        if (!free.conflicting) free.conflicting = a;
        free.start = ends;
        moved = true;
      }
    }
  }
  return free;
}

// A customer of the spa by id, as the appointments nest it.
json customerEntity(const json& entityId) {
  // Gives JSON null for a missing id and, at the end, for one no customer has. The appointment
  // then carries a null "entity" but still the "entity_id" that was sent.
  if (!entityId.is_string()) return json();
  for (const json& customer : demoSpaCustomers()) {
    if (customer["id"] == entityId) {
      return {{"id", entityId},
              {"name", customer.value("name", json())},
              {"phone", customer.value("phone", json())}};
    }
  }
  return json();
}

json spaUsers() {
  auto user = [](const char* id, const char* name, const char* role) {
    return json{{"id", id}, {"name", name}, {"role", role}, {"business_id", DemoSpa::kBusinessId}};
  };
  // The three staff ids are the ones kBookings uses. Bookings and walk-ins look up the staff name
  // by these ids, so the two tables have to change together.
  return json::array({user("spa-user-owner", "Aye Owner", "owner"),
                      user("spa-staff-1", "Thiri", "staff"), user("spa-staff-2", "Nandar", "staff"),
                      user("spa-staff-3", "Phyu", "staff"),
                      user("spa-user-cashier", "Ko Cashier", "cashier")});
}

std::string lower(std::string text) {
  // tolower is undefined for negative values, which bytes of UTF-8 text can be where char is
  // signed; hence the unsigned parameter.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// `q` must be in lower case already, since only the customer's side is lowered here. It may occur
// anywhere in a field, and spaces count, so a phone number is found only as it is spaced in the
// record. An empty `q` matches a customer with at least one of the three texts.
bool matches(const json& customer, const std::string& q) {
  for (const char* key : {"name", "phone", "email"}) {
    const auto it = customer.find(key);
    if (it != customer.end() && it->is_string() &&
        lower(it->get<std::string>()).find(q) != std::string::npos) {
      return true;
    }
  }
  return false;
}

// The customer's summary: visits and no-shows by customer; allergies and flags for some; the
// dental lists for Aung Aung.
json customerSummary(const std::string& id) {
  // The figures derive from the last character of the id, so a customer gets the same ones on each
  // request: "cust-2" gives 2 and 3 + 4 * 2 = 11 visits. The id is not looked up; one ending in a
  // letter still gets an answer, with larger numbers.
  const int n = id.empty() ? 0 : id.back() - '0';
  json summary = {{"entity_id", id},
                  {"visit_count", 3 + 4 * n},
                  {"no_show_rate", id == "cust-2" ? 0.25 : 0.05 * n},
                  {"allergies", json::array()},
                  {"medical_flags", json::array()}};
  if (id == "cust-2") {
    // The two entries differ in shape on purpose of coverage: a plain text and an object with a
    // "label". A reader of the list meets both.
    summary["allergies"] = json::array({"Lavender oil", {{"label", "Latex"}}});
    summary["medical_flags"] = json::array({"Pregnant"});
  }
  if (id == "cust-1") {
    summary["allergies"] = json::array({"Penicillin"});
    summary["medical_flags"] = json::array({"Diabetic"});
    // Some entries in these three lists lack a key the others have, such as "status",
    // "scheduled_date", "severity" or "dentist", so a client has to treat those as optional.
    summary["treatment_plan"] = json::array(
        {{{"name", "Root canal"},
          {"status", "in_progress"},
          {"tooth_reference", "UR6"},
          {"scheduled_date", "2026-04-02"}},
         {{"name", "Crown fitting"}, {"tooth_reference", "UR6"}, {"scheduled_date", "2026-04-20"}},
         {{"name", "Scale and polish"}, {"status", "completed"}}});
    summary["dental_conditions"] =
        json::array({{{"label", "Deep caries UR6"}, {"severity", "critical"}},
                     {{"label", "Gum recession"}, {"severity", "warning"}},
                     {{"label", "Sensitive LL3"}}});
    summary["recent_procedures"] =
        json::array({{{"name", "X-ray"}, {"dentist", "Dr. Thiri"}, {"date", "2026-03-01"}},
                     {{"name", "Filling LL5"}, {"dentist", "Dr. Nandar"}, {"date", "2026-02-12"}},
                     {{"name", "Check-up"}, {"date", "2026-01-20"}}});
  }
  return summary;
}

// Fifteen entries, the newest first, going through every type.
json customerTimeline(const std::string& id) {
  static const char* kTypes[] = {"booking", "completion", "no_show", "cancellation", "visit"};
  static const char* kStaff[] = {"Thiri", "Nandar", "Phyu"};
  json entries = json::array();
  for (int i = 0; i < 15; ++i) {
    // Types repeat every five entries and staff every three, so the pairs vary. Entries 2, 7 and
    // 12 are the no-shows, and they carry no "staff_name".
    const std::string type = kTypes[i % 5];
    char date[16];
    // Days run from 15 down to 01. The loop's bound and this 15 belong together: a sixteenth entry
    // would get day 00.
    std::snprintf(date, sizeof date, "2026-03-%02d", 15 - i);
    json entry = {{"type", type},
                  {"date", date},
                  {"description", type == "no_show" ? "Did not come" : "Swedish Massage"}};
    if (type != "no_show") entry["staff_name"] = kStaff[i % 3];
    entry["entity_id"] = id;
    entries.push_back(entry);
  }
  return entries;
}

// The packages made here all belong to the same customer and cover the same service; the arguments
// vary the sessions and the expiry. A null `expires` is sent as JSON null. "package_id" is built
// from the id: "cpk-1" gives "pkg-cpk-1".
json pulledPackage(const char* id, const char* name, int purchased, int used, const char* expires) {
  return {{"id", id},
          {"business_id", DemoSpa::kBusinessId},
          {"entity_id", "cust-2"},
          {"package_id", std::string("pkg-") + id},
          {"package_name", name},
          {"service_id", "svc-massage"},
          {"sessions_purchased", purchased},
          {"sessions_used", used},
          {"expires_at", expires != nullptr ? json(expires) : json()},
          {"price_paid", 200000},
          {"data_version", 1}};
}

// A walk-in as the schedule lists it: waiting from now, for every chosen service.
json walkInAppointment(const std::string& id, const json& body, const std::vector<json>& users,
                       const json& offered);

}  // namespace

std::vector<json> demoSpaCustomers() {
  std::vector<json> customers;
  int n = 0;
  // Each entity is a copy, so the fields added below stay out of what demoEntities returns.
  for (json entity : demoEntities()) {
    if (entity.value("entity_type", "") != "customer") continue;
    // Counted after the type check, so entities of other types don't shift the customers' numbers.
    ++n;
    entity["visit_count"] = 2 * n;
    // The month stays within 1 to 9, which is what lets the literal "0" before it make two digits:
    // the first customer gets 02, the eighth 09 and the ninth 01.
    entity["created_at"] = "2025-0" + std::to_string(1 + n % 9) + "-15T09:00:00.000Z";
    entity["custom_data"] = "{}";
    if (entity["id"] == "cust-2") {
      // "custom_data" is a text that holds JSON, not a nested object, so a client has to parse it
      // a second time. For the other customers it is the text of an empty object.
      entity["custom_data"] =
          R"({"allergies":["Latex","Nuts"],"medical_flags":["Pregnant","Back pain"]})";
      entity["notes"] = "Prefers a firm massage; quiet room please.";
    }
    customers.push_back(entity);
  }
  return customers;
}

json demoSpaCustomersMatching(const std::map<std::string, std::string>& query) {
  const auto type = query.find("entity_type");
  const auto q = query.find("q");
  json list = json::array();
  for (const json& customer : demoSpaCustomers()) {
    // A parameter that is absent filters nothing; when both are given, both must hold. The list
    // holds customers alone, so any other "entity_type" gives an empty answer.
    if (type != query.end() && customer.value("entity_type", "") != type->second) continue;
    if (q != query.end() && !matches(customer, lower(q->second))) continue;
    list.push_back(customer);
  }
  return list;
}

json demoSpaServices() {
  auto service = [](const char* id, const char* name, double price, int minutes,
                    const char* category) {
    return json{{"id", id},
                {"business_id", DemoSpa::kBusinessId},
                {"name", name},
                {"price", price},
                {"duration", minutes},
                {"category_name", category},
                {"vertical", "service"},
                {"is_active", true}};
  };
  // Price and length repeat what kBookings has for the same ids. A change made here alone would
  // make the seeded day disagree with new walk-ins, which are priced from this list.
  return json::array({service("svc-massage", "Swedish Massage", 45000, 60, "Massage"),
                      service("svc-stone", "Hot Stone Therapy", 65000, 90, "Massage"),
                      service("svc-facial", "Signature Facial", 38000, 45, "Face"),
                      service("svc-manicure", "Gel Manicure", 25000, 45, "Nails"),
                      service("svc-foot", "Foot Soak", 20000, 30, "Feet")});
}

namespace {

// The names of the services as one line of a card: "Hot Stone Therapy ×3, Signature Facial".
std::string walkInServicesText(const json& services) {
  std::vector<std::pair<std::string, int>> counted;
  for (const json& service : services) {
    const json name = service.value("name", json());
    // `service` must be an object, as value() throws on anything else; walkInAppointment puts
    // nothing but objects in the list. A name that is missing or not a text reads "Service".
    const std::string text = name.is_string() ? name.get<std::string>() : std::string("Service");
    // Only neighbours are counted together, which keeps the order chosen: A, A, B reads "A ×2, B",
    // but A, B, A stays three entries.
    if (!counted.empty() && counted.back().first == text) {
      ++counted.back().second;
    } else {
      counted.emplace_back(text, 1);
    }
  }
  std::string line;
  for (const auto& [name, times] : counted) {
    if (!line.empty()) line += ", ";
    line += name;
    if (times > 1) line += " \u00d7" + std::to_string(times);
  }
  return line;
}

json walkInAppointment(const std::string& id, const json& body, const std::vector<json>& users,
                       const json& offered) {
  // Each service at the price and length the spa sells it for; one it does not know is kept by
  // the name sent, at no price, for the desk's shortest slot.
  json services = json::array();
  double price = 0;
  int minutes = 0;
  // "services" may be missing, null or of another type: anything but a list is treated as empty,
  // and entries that are not objects are skipped.
  const json sent = body.value("services", json::array());
  for (const json& chosen : sent.is_array() ? sent : json::array()) {
    if (!chosen.is_object()) continue;
    json service = {{"id", chosen.value("id", json())},
                    {"name", chosen.value("name", json())},
                    {"price", 0.0},
                    {"duration", 30}};
    for (const json& known : offered) {
      if (known.value("id", json()) != service["id"]) continue;
      service["price"] = known.value("price", 0.0);
      service["duration"] = known.value("duration", 30);
      // A name sent by the till wins over the spa's own; price and length are taken from the spa's
      // list whatever was sent.
      if (!service["name"].is_string()) service["name"] = known.value("name", json());
    }
    // Adds up the visit: Hot Stone Therapy with Foot Soak costs 65000 + 20000 = 85000 and takes 90
    // + 30 = 120 minutes. An unknown service adds 30 minutes and no price.
    price += service["price"].get<double>();
    minutes += service["duration"].get<int>();
    services.push_back(std::move(service));
  }
  // "service_id" has room for one service and takes the first; "service_name" joins them all and
  // "services" keeps the full list. Without any service the id and name are null and the length is
  // 30 minutes.
  json appointment = {
      {"id", id},
      {"entity_id", body.value("entity_id", json())},
      {"entity", customerEntity(body.value("entity_id", json()))},
      {"staff_id", body.value("staff_id", json())},
      {"staff_name", json()},
      {"service_id", services.empty() ? json() : services[0]["id"]},
      {"service_name", services.empty() ? json() : json(walkInServicesText(services))},
      {"services", services},
      {"scheduled_at", utcText(std::time(nullptr))},
      {"duration", services.empty() ? 30 : minutes},
      {"price", price},
      {"status", "waiting"},
      {"source", "walk_in"},
      {"notes", json()}};
  for (const json& user : users) {
    if (user["id"] == appointment["staff_id"]) appointment["staff_name"] = user["name"];
  }
  return appointment;
}

// Tells the day's own appointments from those made at the desk. The pointer is into the static
// table, so it stays valid; null means the appointment was made here.
const Booking* seededBooking(const json& id) {
  for (const Booking& b : kBookings) {
    if (id == b.id) return &b;
  }
  return nullptr;
}

// What the desk took, for the state file: the appointments it made (walk-ins, bookings) whole, and
// the status each step left on one of the day's own.
json keptDesk(const DemoServiceDesk& desk) {
  json statuses = json::object();
  json made = json::array();
  for (const json& a : desk.appointments) {
    const Booking* seed = seededBooking(a.value("id", json()));
    if (seed == nullptr) {
      made.push_back(a);
    } else if (a.value("status", json()) != seed->status) {
      // For a seeded appointment the changed status is enough, because the rest is rebuilt from
      // kBookings with times on the day of the new run. Checking in "appt-4" keeps {"appt-4":
      // "checked_in"}; an unchanged one keeps nothing.
      statuses[seed->id] = a["status"];
    }
  }
  return {{"version", desk.version},         {"statuses", std::move(statuses)},
          {"appointments", std::move(made)}, {"walk_ins", desk.walkIns},
          {"walk_in_keys", desk.walkInKeys}, {"walk_in_ids", desk.walkInIds}};
}

// Whether a kept appointment has the shape the desk reads: texts, numbers and lists where it reads
// them. A file edited by hand, or by a fuzzer, may hold anything.
bool ofKeptShape(const json& a) {
  // These two texts are required because pulledAppointment reads their keys with no default.
  if (!a.is_object() || !a.value("id", json()).is_string()) return false;
  if (!a.value("scheduled_at", json()).is_string()) return false;
  // Takes one of json's own type tests as a member pointer. An absent key passes, since the
  // readers have defaults for it, but a present one must have the type: value() with a number or
  // text as default throws on a mismatch.
  auto is = [&a](const char* key, bool (json::*kind)() const noexcept) {
    const auto it = a.find(key);
    return it == a.end() || ((*it).*kind)();
  };
  const auto entity = a.find("entity");
  return is("status", &json::is_string) && is("source", &json::is_string) &&
         is("staff_name", &json::is_string) && is("service_name", &json::is_string) &&
         is("entity_type", &json::is_string) && is("price", &json::is_number) &&
         is("duration", &json::is_number) && is("services", &json::is_array) &&
         (entity == a.end() || entity->is_object() || entity->is_null());
}

// The desk of an earlier run, laid over today's: what it took is served and pulled again, at
// versions above every one served before, so a terminal that pulled them takes them again. What is
// not of the shape the desk keeps is left out, with a line on stderr.
void restoreDesk(DemoServiceDesk& desk, const std::shared_ptr<SyncBackend>& sync,
                 const json& kept) {
  if (!kept.is_object()) return;
  const json version = kept.value("version", json());
  // A version near the top of an int would overflow at the next step taken.
  constexpr std::int64_t kMostVersion = 1'000'000'000;
  // The range is checked on 64 bits before the value is narrowed to int. A version that is
  // negative, too large or not an integer is ignored, and the rest is still restored.
  if (version.is_number_integer() && version.get<std::int64_t>() >= 0 &&
      version.get<std::int64_t>() <= kMostVersion) {
    // Never lowers the version. With 7 kept and a smaller one here, the first record published
    // below goes out as 8.
    desk.version = std::max(desk.version, version.get<int>());
  }
  auto publish = [&desk, &sync](const json& a) {
    // The version rises just when there is a backend to publish to; without one it stays as it is.
    if (sync) sync->putRecord("appointments", pulledAppointment(a, ++desk.version));
  };
  const json statuses = kept.value("statuses", json::object());
  for (json& a : desk.appointments) {
    // end() serves as "not found" for a `statuses` that is not an object as well, so a malformed
    // file leaves the seeded statuses alone.
    const auto status = statuses.is_object() ? statuses.find(a.value("id", "")) : statuses.end();
    if (status == statuses.end() || !status->is_string()) continue;
    // Set on the served appointment itself and before publishing, so that the schedule and the
    // pulled row agree.
    a["status"] = *status;
    publish(a);
  }
  const json made = kept.value("appointments", json::array());
  for (const json& a : made.is_array() ? made : json::array()) {
    if (!ofKeptShape(a)) {
      std::fprintf(stderr, "[DEV] a kept appointment is not of the desk's shape: left out (%s)\n",
                   a.dump().substr(0, 120).c_str());
      continue;
    }
    desk.appointments.push_back(a);
    publish(a);
  }
  const json walkIns = kept.value("walk_ins", json::array());
  const json keys = kept.value("walk_in_keys", json::array());
  const json ids = kept.value("walk_in_ids", json::array());
  // The three lists belong together index by index. When their lengths differ, a key could be
  // paired with another walk-in's id, so none of them is taken; the appointments restored above
  // stay.
  if (!walkIns.is_array() || !keys.is_array() || !ids.is_array() || keys.size() != walkIns.size() ||
      ids.size() != walkIns.size()) {
    return;
  }
  for (std::size_t i = 0; i < walkIns.size(); ++i) {
    desk.walkIns.push_back(walkIns[i]);
    // A key that is not a text becomes empty, which the walk-in route never takes for a repeat.
    // The entry is still added, to keep the indexes aligned.
    desk.walkInKeys.push_back(keys[i].is_string() ? keys[i].get<std::string>() : "");
    desk.walkInIds.push_back(ids[i].is_string() ? ids[i].get<std::string>() : "");
  }
}

}  // namespace

std::shared_ptr<DemoServiceDesk> installDemoServiceDesk(DevServer& server,
                                                        std::shared_ptr<SyncBackend> sync) {
  // The handlers and the caller hold this same object, so a test that changes it sees the effect
  // in later answers. The handlers keep it alive even if the caller drops the returned pointer.
  auto desk = std::make_shared<DemoServiceDesk>();
  for (const Booking& b : kBookings) {
    desk->appointments.push_back(servedAppointment(b));
    // The seeded rows go out at version 1; later changes take theirs from desk->version.
    if (sync) sync->putRecord("appointments", pulledAppointment(desk->appointments.back(), 1));
  }
  // A new appointment (a booking the server took, a walk-in) is served and pulled from now on,
  // and kept across a restart.
  auto add = [&server, desk, sync](json appointment) {
    // Append, publish, then save: the state is taken from the desk, so it has to hold the
    // appointment and the raised version by then.
    desk->appointments.push_back(appointment);
    if (sync) sync->putRecord("appointments", pulledAppointment(appointment, ++desk->version));
    server.saveState();
  };
  for (const json& user : spaUsers()) desk->users.push_back(user);
  // A function that handlers call on each booking or walk-in, not a list copied once, so replacing
  // it changes what the next request finds.
  desk->services = [] { return demoSpaServices(); };
  // Registered after the seeding loop, as restoreDesk lays kept statuses over appointments that
  // must already be in the list.
  server.keepState(
      "service_desk", [desk] { return keptDesk(*desk); },
      [desk, sync](const json& kept) { restoreDesk(*desk, sync, kept); });

  // Today's schedule: a booking made for another day is listed on that day only.
  server.api("GET", "/appointments", [desk](DevRequest&) {
    // Days are compared by local date, the first ten characters of the text. Two hours ahead of
    // UTC, an appointment at 00:30 has yesterday's UTC date but still belongs to today.
    const std::string today = localText(std::time(nullptr)).substr(0, 10);
    json list = json::array();
    for (const json& a : desk->appointments) {
      const auto at = epochOf(a.value("scheduled_at", json()));
      if (at && localText(*at).substr(0, 10) == today) list.push_back(a);
    }
    // By time, as a desk's day reads: a booking made later for earlier today comes first.
    std::stable_sort(list.begin(), list.end(), [](const json& a, const json& b) {
      return epochOf(a.value("scheduled_at", json())) < epochOf(b.value("scheduled_at", json()));
    });
    return DevReply::json({{"data", list}});
  });
  server.api("GET", "/users", [desk](DevRequest& r) {
    json list = json::array();
    const auto role = r.query.find("role");
    for (const json& user : desk->users) {
      if (role == r.query.end() || user["role"] == role->second) list.push_back(user);
    }
    return DevReply::json({{"data", list}});
  });
  // A status change a client can ask for: the last part of its path, the status it leads to, and
  // those it may start from.
  struct Step {
    const char* path;
    const char* to;
    std::vector<std::string> from;
  };
  // The usual way is upcoming or waiting, checked_in, in_progress, completed. Cancelling is
  // possible until check-in, and no step leads out of completed or cancelled.
  const Step steps[] = {{"check_in", "checked_in", {"upcoming", "waiting"}},
                        {"start", "in_progress", {"checked_in"}},
                        {"complete", "completed", {"in_progress"}},
                        {"cancel", "cancelled", {"upcoming", "waiting"}}};
  for (const Step& step : steps) {
    // `step` is captured by value because the table is local to this function and gone when
    // requests arrive.
    server.api("POST", std::string("/appointments/{id}/") + step.path,
               [&server, desk, sync, step](DevRequest& r) {
                 const std::string id = r.params["id"];
                 for (std::size_t i = 0; i < desk->appointments.size(); ++i) {
                   json& a = desk->appointments[i];
                   if (a["id"] != id) continue;
                   const std::string now = a.value("status", "upcoming");
                   // A step sent twice is refused as well: after a check-in, the second one gets a
                   // 422 saying "Appointment is checked_in". Starting "appt-4" while it is waiting
                   // is refused until it has been checked in.
                   if (std::find(step.from.begin(), step.from.end(), now) == step.from.end()) {
                     return DevReply::error(422, "Appointment is " + now, "invalid_transition");
                   }
                   a["status"] = step.to;
                   if (sync) sync->putRecord("appointments", pulledAppointment(a, ++desk->version));
                   server.saveState();
                   return DevReply::json(a);
                 }
                 return DevReply::error(404, "Appointment not found", "not_found");
               });
  }
  // A booking that meets another of the same staff member's appointments is refused with the
  // first time that staff member is free for the booking's length.
  server.api("POST", "/appointments", [&server, desk, add](DevRequest& r) {
    const json body = r.json();
    if (!body.is_object()) return DevReply::error(422, "A booking is an object", "invalid");
    const auto start = epochOf(body.value("start_time", json()));
    const auto end = epochOf(body.value("end_time", json()));
    int minutes = body.value("duration_minutes", json()).is_number_integer()
                      ? body["duration_minutes"].get<int>()
                      : 30;
    // The two times win over "duration_minutes": 10:00 to 10:45 is 45 minutes even if 60 was sent.
    // When one is missing or the end is not after the start, the sent length stands, or 30.
    if (start && end && *end > *start) minutes = static_cast<int>((*end - *start) / 60);
    const json staff = body.value("staff_id", json());
    // Without a readable start or a staff member there is nothing to compare, so the booking is
    // taken unchecked.
    if (start && staff.is_string()) {
      const FreeTime free =
          firstFree(desk->appointments, staff.get<std::string>(), *start, minutes);
      if (free.conflicting) {
        const json& other = *free.conflicting;
        const json who = other.value("entity", json());
        const std::string name = who.is_object() && who.value("name", json()).is_string()
                                     ? who["name"].get<std::string>()
                                     : std::string("another customer");
        // Asking for spa-staff-1 at 10:30 for an hour meets "appt-3", 10:00 to 11:30, and is
        // offered 11:30. The offer is local time without a zone, which parseInstant reads as
        // local, so it can be sent back as "start_time".
        return DevReply::json(
            409, {{"reason", other.value("staff_name", std::string("The staff member")) +
                                 " is already booked with " + name + " then"},
                  {"next_available", localText(free.start)},
                  {"conflicting_appointment_id", other["id"]}});
      }
    }
    // Recorded after the checks, so refused bookings are not in the list. Its size after the push
    // gives the number passed for the id, starting at 1.
    desk->bookings.push_back(body);
    json answer = body;
    answer["id"] = server.uniqueId("srv-appt", static_cast<long long>(desk->bookings.size()));
    // The caller gets its own body back with an id, while the desk stores this served shape with
    // the start rewritten in UTC. A start that can't be read becomes the present moment. Unlike a
    // walk-in's, the price is the one sent.
    json appointment = {
        {"id", answer["id"]},
        {"entity_id", body.value("entity_id", json())},
        {"entity", customerEntity(body.value("entity_id", json()))},
        {"staff_id", staff},
        {"staff_name", json()},
        {"service_id", body.value("service_id", json())},
        {"service_name", json()},
        {"scheduled_at", start ? json(utcText(*start)) : json(utcText(std::time(nullptr)))},
        {"duration", minutes},
        {"price", body.value("price", 0.0)},
        {"status", "upcoming"},
        {"source", body.value("source", "online")},
        {"notes", body.value("notes", json())}};
    for (const json& user : desk->users) {
      if (user["id"] == staff) appointment["staff_name"] = user["name"];
    }
    for (const json& service : desk->services()) {
      if (service["id"] == appointment["service_id"]) appointment["service_name"] = service["name"];
    }
    add(appointment);
    return DevReply::json(201, answer);
  });
  server.api("POST", "/service_notes", [&server, desk](DevRequest& r) {
    const json body = r.json();
    if (!body.is_object()) return DevReply::error(422, "A note is an object", "invalid");
    // Notes are just collected: they touch no appointment, and keptDesk leaves them out.
    desk->notes.push_back(body);
    json answer = body;
    answer["id"] = server.uniqueId("srv-note", static_cast<long long>(desk->notes.size()));
    return DevReply::json(201, answer);
  });
  server.api("GET", "/entities/{id}/summary",
             [](DevRequest& r) { return DevReply::json(customerSummary(r.params["id"])); });
  server.api("GET", "/entities/{id}/timeline", [](DevRequest& r) {
    return DevReply::json({{"data", customerTimeline(r.params["id"])}});
  });
  // Packages reach a terminal through the sync backend alone. The three differ in what is left:
  // two sessions with an expiry, one session without, and none.
  if (sync) {
    sync->putRecord("customer_packages",
                    pulledPackage("cpk-1", "10 Massages", 10, 8, "2026-12-31T00:00:00.000Z"));
    sync->putRecord("customer_packages", pulledPackage("cpk-2", "Facial Trio", 3, 2, nullptr));
    sync->putRecord("customer_packages",
                    pulledPackage("cpk-3", "Spa Day", 2, 2, "2026-06-30T00:00:00.000Z"));
  }
  server.api("POST", "/walk_in_queue", [&server, desk, add](DevRequest& r) {
    const std::string key = r.header("idempotency-key").value_or("");
    for (std::size_t i = 0; i < desk->walkInKeys.size(); ++i) {
      // Looked up before the scripted answers, so a repeat doesn't use one up. An empty key never
      // matches, so posts without the header are each taken as new.
      if (!key.empty() && desk->walkInKeys[i] == key) {
        // Rebuilt from the first post's body, not from the repeated one. The status is "waiting"
        // as in the first answer, even if the customer has been checked in since.
        json again = desk->walkIns[i];
        again["id"] = desk->walkInIds[i];
        again["status"] = "waiting";
        return DevReply::json(201, again);
      }
    }
    std::optional<DevReply> scripted;
    if (!desk->walkInAnswers.empty()) {
      scripted = desk->walkInAnswers.front();
      desk->walkInAnswers.erase(desk->walkInAnswers.begin());
      // A scripted error replies before anything is recorded, so its key is not remembered and a
      // retry is taken as new. Any other scripted reply waits until the walk-in is stored; if the
      // client misses it, a retry with the same key finds the walk-in.
      if (scripted->kind == DevReply::Kind::answer && scripted->status >= 400) return *scripted;
    }
    const json body = r.json();
    if (!body.is_object()) return DevReply::error(422, "A walk-in is an object", "invalid");
    const std::string id =
        server.uniqueId("walk-in", static_cast<long long>(desk->walkIns.size() + 1));
    // All three lists grow together, keeping one index per walk-in, and before add(), whose save
    // then includes them.
    desk->walkIns.push_back(body);
    desk->walkInKeys.push_back(key);
    desk->walkInIds.push_back(id);
    add(walkInAppointment(id, body, desk->users, desk->services()));
    if (scripted) return *scripted;
    json answer = body;
    // add() has just appended this walk-in, so the last appointment is the one to name.
    answer["id"] = desk->appointments.back()["id"];
    answer["status"] = "waiting";
    return DevReply::json(201, answer);
  });
  return desk;
}

}  // namespace morvane::dev

#include "tools/dev_server/demo_service_desk.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <utility>

#include "tools/dev_server/demo_menu.h"
#include "tools/dev_server/sync_backend.h"

namespace morvane::dev {
namespace {

using nlohmann::json;

// "YYYY-MM-DDTHH:MM:SS.000Z" of the instant that is `hour`:`minute` today on the server's clock.
std::string todayAt(int hour, int minute) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = 0;
  local.tm_isdst = -1;
  const std::time_t at = std::mktime(&local);
  std::tm utc{};
  gmtime_r(&at, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000Z", &utc);
  return text;
}

std::string plusMinutes(int hour, int minute, int minutes) {
  const int total = hour * 60 + minute + minutes;
  return todayAt(total / 60, total % 60);
}

struct Booking {
  const char* id;
  const char* customerId;
  const char* customer;
  const char* phone;
  const char* staffId;
  const char* staff;
  const char* serviceId;
  const char* service;
  int hour;
  int minute;
  int minutes;
  double price;
  const char* status;
  const char* notes;
};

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
  if (b.customer != nullptr)
    a["entity"] = {{"id", b.customerId}, {"name", b.customer}, {"phone", orNull(b.phone)}};
  return a;
}

// As the pull carries it: a row of the "appointments" table.
json pulledAppointment(const Booking& b, const std::string& status, int version) {
  return {{"id", b.id},
          {"business_id", DemoSpa::kBusinessId},
          {"entity_id", orNull(b.customerId)},
          {"customer_name", orNull(b.customer)},
          {"customer_phone", orNull(b.phone)},
          {"staff_id", orNull(b.staffId)},
          {"staff_name", orNull(b.staff)},
          {"service_id", orNull(b.serviceId)},
          {"service_name", orNull(b.service)},
          {"start_time", todayAt(b.hour, b.minute)},
          {"end_time", plusMinutes(b.hour, b.minute, b.minutes)},
          {"status", status},
          {"notes", orNull(b.notes)},
          {"price", b.price},
          {"duration_minutes", b.minutes},
          {"data_version", version}};
}

json spaUsers() {
  auto user = [](const char* id, const char* name, const char* role) {
    return json{{"id", id}, {"name", name}, {"role", role}, {"business_id", DemoSpa::kBusinessId}};
  };
  return json::array({user("spa-user-owner", "Aye Owner", "owner"),
                      user("spa-staff-1", "Thiri", "staff"), user("spa-staff-2", "Nandar", "staff"),
                      user("spa-staff-3", "Phyu", "staff"),
                      user("spa-user-cashier", "Ko Cashier", "cashier")});
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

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
  const int n = id.empty() ? 0 : id.back() - '0';
  json summary = {{"entity_id", id}, {"visit_count", 3 + 4 * n}, {"no_show_rate", id == "cust-2" ? 0.25 : 0.05 * n},
                  {"allergies", json::array()}, {"medical_flags", json::array()}};
  if (id == "cust-2") {
    summary["allergies"] = json::array({"Lavender oil", {{"label", "Latex"}}});
    summary["medical_flags"] = json::array({"Pregnant"});
  }
  if (id == "cust-1") {
    summary["allergies"] = json::array({"Penicillin"});
    summary["medical_flags"] = json::array({"Diabetic"});
    summary["treatment_plan"] = json::array(
        {{{"name", "Root canal"}, {"status", "in_progress"}, {"tooth_reference", "UR6"},
          {"scheduled_date", "2026-04-02"}},
         {{"name", "Crown fitting"}, {"tooth_reference", "UR6"}, {"scheduled_date", "2026-04-20"}},
         {{"name", "Scale and polish"}, {"status", "completed"}}});
    summary["dental_conditions"] = json::array(
        {{{"label", "Deep caries UR6"}, {"severity", "critical"}},
         {{"label", "Gum recession"}, {"severity", "warning"}},
         {{"label", "Sensitive LL3"}}});
    summary["recent_procedures"] = json::array(
        {{{"name", "X-ray"}, {"dentist", "Dr. Thiri"}, {"date", "2026-03-01"}},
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
    const std::string type = kTypes[i % 5];
    char date[16];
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

json pulledPackage(const char* id, const char* name, int purchased, int used,
                   const char* expires) {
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

}  // namespace

std::vector<json> demoSpaCustomers() {
  std::vector<json> customers;
  int n = 0;
  for (json entity : demoEntities()) {
    if (entity.value("entity_type", "") != "customer") continue;
    ++n;
    entity["visit_count"] = 2 * n;
    entity["created_at"] = "2025-0" + std::to_string(1 + n % 9) + "-15T09:00:00.000Z";
    entity["custom_data"] = "{}";
    if (entity["id"] == "cust-2") {
      entity["custom_data"] = R"({"allergies":["Latex","Nuts"],"medical_flags":["Pregnant","Back pain"]})";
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
  return json::array({service("svc-massage", "Swedish Massage", 45000, 60, "Massage"),
                      service("svc-stone", "Hot Stone Therapy", 65000, 90, "Massage"),
                      service("svc-facial", "Signature Facial", 38000, 45, "Face"),
                      service("svc-manicure", "Gel Manicure", 25000, 45, "Nails"),
                      service("svc-foot", "Foot Soak", 20000, 30, "Feet")});
}

std::shared_ptr<DemoServiceDesk> installDemoServiceDesk(DevServer& server,
                                                        std::shared_ptr<SyncBackend> sync) {
  auto desk = std::make_shared<DemoServiceDesk>();
  for (const Booking& b : kBookings) {
    desk->appointments.push_back(servedAppointment(b));
    if (sync) sync->putRecord("appointments", pulledAppointment(b, b.status, 1));
  }
  for (const json& user : spaUsers()) desk->users.push_back(user);

  server.api("GET", "/appointments", [desk](DevRequest&) {
    return DevReply::json({{"data", desk->appointments}});
  });
  server.api("GET", "/users", [desk](DevRequest& r) {
    json list = json::array();
    const auto role = r.query.find("role");
    for (const json& user : desk->users) {
      if (role == r.query.end() || user["role"] == role->second) list.push_back(user);
    }
    return DevReply::json({{"data", list}});
  });
  struct Step {
    const char* path;
    const char* to;
    std::vector<std::string> from;
  };
  const Step steps[] = {{"check_in", "checked_in", {"upcoming", "waiting"}},
                        {"start", "in_progress", {"checked_in"}},
                        {"complete", "completed", {"in_progress"}},
                        {"cancel", "cancelled", {"upcoming", "waiting"}}};
  for (const Step& step : steps) {
    server.api("POST", std::string("/appointments/{id}/") + step.path,
               [desk, sync, step](DevRequest& r) {
                 const std::string id = r.params["id"];
                 for (std::size_t i = 0; i < desk->appointments.size(); ++i) {
                   json& a = desk->appointments[i];
                   if (a["id"] != id) continue;
                   const std::string now = a.value("status", "upcoming");
                   if (std::find(step.from.begin(), step.from.end(), now) == step.from.end()) {
                     return DevReply::error(422, "Appointment is " + now, "invalid_transition");
                   }
                   a["status"] = step.to;
                   if (sync) {
                     sync->putRecord("appointments",
                                     pulledAppointment(kBookings[i], step.to, ++desk->version));
                   }
                   return DevReply::json(a);
                 }
                 return DevReply::error(404, "Appointment not found", "not_found");
               });
  }
  server.api("POST", "/appointments", [desk](DevRequest& r) {
    if (desk->conflict) return DevReply::json(409, *desk->conflict);
    const json body = r.json();
    desk->bookings.push_back(body);
    json answer = body.is_object() ? body : json::object();
    answer["id"] = "srv-appt-" + std::to_string(desk->bookings.size());
    return DevReply::json(201, answer);
  });
  server.api("POST", "/service_notes", [desk](DevRequest& r) {
    const json body = r.json();
    if (!body.is_object()) return DevReply::error(422, "A note is an object", "invalid");
    desk->notes.push_back(body);
    json answer = body;
    answer["id"] = "srv-note-" + std::to_string(desk->notes.size());
    return DevReply::json(201, answer);
  });
  server.api("GET", "/entities/{id}/summary",
             [](DevRequest& r) { return DevReply::json(customerSummary(r.params["id"])); });
  server.api("GET", "/entities/{id}/timeline", [](DevRequest& r) {
    return DevReply::json({{"data", customerTimeline(r.params["id"])}});
  });
  if (sync) {
    sync->putRecord("customer_packages",
                    pulledPackage("cpk-1", "10 Massages", 10, 8, "2026-12-31T00:00:00.000Z"));
    sync->putRecord("customer_packages", pulledPackage("cpk-2", "Facial Trio", 3, 2, nullptr));
    sync->putRecord("customer_packages",
                    pulledPackage("cpk-3", "Spa Day", 2, 2, "2026-06-30T00:00:00.000Z"));
  }
  server.api("POST", "/walk_in_queue", [desk](DevRequest& r) {
    const std::string key = r.header("idempotency-key").value_or("");
    for (std::size_t i = 0; i < desk->walkInKeys.size(); ++i) {
      if (!key.empty() && desk->walkInKeys[i] == key) {
        json again = desk->walkIns[i];
        again["id"] = "walk-in-" + std::to_string(i + 1);
        return DevReply::json(201, again);
      }
    }
    std::optional<DevReply> scripted;
    if (!desk->walkInAnswers.empty()) {
      scripted = desk->walkInAnswers.front();
      desk->walkInAnswers.erase(desk->walkInAnswers.begin());
      if (scripted->kind == DevReply::Kind::answer && scripted->status >= 400) return *scripted;
    }
    const json body = r.json();
    if (!body.is_object()) return DevReply::error(422, "A walk-in is an object", "invalid");
    desk->walkIns.push_back(body);
    desk->walkInKeys.push_back(key);
    if (scripted) return *scripted;
    json answer = body;
    answer["id"] = "walk-in-" + std::to_string(desk->walkIns.size());
    answer["status"] = "waiting";
    return DevReply::json(201, answer);
  });
  return desk;
}

}  // namespace morvane::dev

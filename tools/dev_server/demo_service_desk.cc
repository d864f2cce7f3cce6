#include "tools/dev_server/demo_service_desk.h"

#include <algorithm>
#include <ctime>
#include <utility>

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

}  // namespace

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
  return desk;
}

}  // namespace morvane::dev

/*
 * Serves a gym reception from memory: GET routes return the seeded classes, tiers and summary as
 * they stand, and POST routes change members, classes and the summary. The handlers share one
 * DemoGymReception through captured shared pointers, so an accepted action shows in later answers
 * and the caller can inspect the same object. Check-in, enrolment, renewal and freeze look up
 * their record by the id in the body, refuse with an error if they must, and only then change data
 * and keep the body.
 */
#include "tools/dev_server/demo_gym.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <string>


namespace morvane::dev {
namespace {

using nlohmann::json;

// Builds one member row. A null argument leaves its key out altogether, and the two flags pick
// which of two key names carries the tier and the expiry, so the seeded rows differ in shape on
// purpose-built lines rather than in one fixed layout.
json member(const char* id, const char* name, const char* phone, json status, json tier,
            bool tierAsName, json expiry, bool expiryAsDate, json visits, json lastVisit) {
  json m = {{"id", id}, {"entity_type", "member"}, {"name", name}, {"phone", phone},
            {"visit_count", visits}};
  if (!status.is_null()) m["membership_status"] = status;
  if (!tier.is_null()) m[tierAsName ? "tier_name" : "membership_tier"] = tier;
  if (!expiry.is_null()) m[expiryAsDate ? "expiry_date" : "membership_expires_at"] = expiry;
  if (!lastVisit.is_null()) m["last_visit"] = lastVisit;
  return m;
}

// The rows vary in form as well as in status: tier and expiry appear under either key name, one
// visit count is a floating-point 18.0, and the last member has neither status, tier nor expiry.
// Code that reads members has to cope with these variants.
std::vector<json> demoMembers() {
  return {
      member("gym-m1", "Thandar Aye", "09 500 100 001", "active", "Gold", true, "2027-03-31", true,
             42, "2026-12-14"),
      member("gym-m2", "Kyaw Zin", "09 500 100 002", "expiring", "Silver", false, "2026-12-20",
             false, 18.0, "2026-12-12"),
      member("gym-m3", "Su Myat", "09 500 100 003", "expired", "Basic", true, "2026-11-30", true, 7,
             "2026-11-28"),
      member("gym-m4", "Nay Lin", "09 500 100 004", "frozen", "Gold", true, "2027-06-30", true, 25,
             "2026-10-02"),
      member("gym-m5", "Ei Phyu", "09 500 100 005", "Active", "Silver", true, "2027-01-15", true, 3,
             nullptr),
      member("gym-m6", "Min Khant", "09 500 100 006", nullptr, nullptr, true, nullptr, true, 1,
             nullptr),
  };
}

json schedule(const char* id, const char* day, const char* name, const char* start,
              const char* instructor, int enrolled, int capacity) {
  return {{"id", id},           {"day_of_week", day},         {"class_name", name},
          {"start_time", start}, {"instructor_name", instructor}, {"enrolled_count", enrolled},
          {"capacity", capacity}};
}

std::vector<json> demoSchedules() {
  std::vector<json> list = {
      schedule("cls-1", "Monday", "Morning Yoga", "07:00", "Hnin Si", 12, 20),
      schedule("cls-2", "monday", "HIIT Blast", "9:00", "Zaw Htet", 20, 20),
      schedule("cls-3", "Monday", "Spin Express", "10:00", "Aung Ko", 8, 15),
      schedule("cls-4", "Wednesday", "Pilates Core", "18:00", "Hnin Si", 10, 12),
      schedule("cls-6", "Saturday", "Zumba Party", "09:30", "May Thu", 14, 25),
      schedule("cls-7", "Funday", "Lost Class", "12:00", "Nobody", 0, 10),
  };
  // These positions depend on the order of the list above: index 3 is cls-4 and index 4 is cls-6.
  // Inserting a class before them would move the fee and the price to other classes.
  list[3]["fee"] = 5000;
  list[4]["price"] = 3000;
  // A class named by its gym class, with no instructor.
  list.push_back({{"id", "cls-5"},
                  {"day_of_week", "FRIDAY"},
                  {"gym_class_name", "Boxing Basics"},
                  {"start_time", "19:00"},
                  {"enrolled_count", 5},
                  {"capacity", 16}});
  return list;
}

// The membership length comes in two forms: a number under "duration_months" for Basic and Gold,
// and the text "3 months" under "duration" for Silver.
std::vector<json> demoTiers() {
  return {
      {{"id", "gtier-basic"},
       {"name", "Basic"},
       {"price", 30000},
       {"duration_months", 1},
       {"benefits", {{"description", "Gym floor access"}}}},
      {{"id", "gtier-silver"},
       {"name", "Silver"},
       {"price", 80000},
       {"duration", "3 months"},
       {"benefits", {{"description", "Gym floor and group classes"}}}},
      {{"id", "gtier-gold"},
       {"name", "Gold"},
       {"price", 300000},
       {"duration_months", 12},
       {"benefits",
        {{"description", "All classes, the sauna and one personal training session a month"}}}},
  };
}

json demoSummary() {
  return {{"current_occupancy", 23},
          {"capacity", 80},
          {"today_check_ins", 41},
          {"today_classes",
           json::array({{{"name", "Morning Yoga"},
                         {"start_time", "07:00"},
                         {"enrolled_count", 12},
                         {"capacity", 20}},
                        {{"name", "HIIT Blast"}, {"start_time", "9:00"}, {"enrolled_count", 20}},
                        {{"name", "Spin Express"},
                         {"start_time", "10:00"},
                         {"enrolled_count", 8},
                         {"capacity", 15}}})},
          {"recent_check_ins",
           json::array({{{"member_name", "Thandar Aye"}, {"checked_in_at", "08:42"}},
                        {{"member_name", "Kyaw Zin"}, {"checked_in_at", "08:15"}},
                        {{"member_name", "Ei Phyu"}, {"checked_in_at", "07:58"}}})}};
}

std::string lower(std::string text) {
  // The lambda takes unsigned char because std::tolower is undefined for negative values other
  // than EOF, which a plain char can hold for bytes above 127.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// True when the name or the phone contains the query, ignoring case; an empty query matches any
// entity. Spaces count, so "500 100" is found in "09 500 100 001". A field that is missing or not
// text is passed over instead of raising an error.
bool matches(const json& entity, const std::string& q) {
  if (q.empty()) return true;
  for (const char* key : {"name", "phone"}) {
    const auto it = entity.find(key);
    if (it != entity.end() && it->is_string() &&
        lower(it->get<std::string>()).find(lower(q)) != std::string::npos) {
      return true;
    }
  }
  return false;
}

std::string clockNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // "HH:MM" takes five characters and the terminator, which fits in eight.
  char text[8];
  std::strftime(text, sizeof text, "%H:%M", &local);
  return text;
}

// Returns a pointer into the vector, so callers can edit the record in place; it stays valid only
// until that vector grows. A null id matches nothing, which lets callers pass on the result of
// bodyId unchecked. The comparison is between JSON values, so a number never matches a text id.
json* byId(std::vector<json>& records, const json& id) {
  for (json& record : records) {
    if (!id.is_null() && record["id"] == id) return &record;
  }
  return nullptr;
}

// Gives null both for a body that is not an object and for a missing key; byId then finds no
// record, and the POST handlers that need one answer 404.
json bodyId(const json& body, const char* key) {
  return body.is_object() && body.contains(key) ? body[key] : json();
}

}  // namespace

json DemoGymReception::membersMatching(const std::string& q) const {
  // Starts as an array so that a search without hits answers [] and not null.
  json found = json::array();
  for (const json& m : members) {
    if (matches(m, q)) found.push_back(m);
  }
  return found;
}

std::shared_ptr<DemoGymReception> installDemoGym(DevServer& server) {
  auto gym = std::make_shared<DemoGymReception>();
  gym->members = demoMembers();
  gym->schedules = demoSchedules();
  gym->tiers = demoTiers();
  gym->summary = demoSummary();

  server.api("GET", "/gym_reception/today_summary",
             [gym](DevRequest&) { return DevReply::json(gym->summary); });
  server.api("GET", "/class_schedules",
             [gym](DevRequest&) { return DevReply::json({{"data", gym->schedules}}); });
  server.api("GET", "/membership_tiers",
             [gym](DevRequest&) { return DevReply::json({{"data", gym->tiers}}); });
  server.api("POST", "/gym_check_ins", [gym](DevRequest& r) {
    const json body = r.json();
    json* m = byId(gym->members, bodyId(body, "entity_id"));
    if (m == nullptr) return DevReply::error(404, "Member not found", "not_found");
    // A member without a status counts as active here. The comparisons below are exact and name
    // only the two refused statuses, so gym-m5 with "Active" and gym-m2 with "expiring" are both
    // let in.
    const std::string status = m->value("membership_status", "active");
    if (status == "expired") return DevReply::error(422, "Membership has expired", "expired");
    if (status == "frozen") return DevReply::error(422, "Membership is frozen", "frozen");
    // Reached by accepted check-ins only. The visit count is then read as a double because the
    // seeded rows mix whole numbers with 18.0; the sum is stored back as a floating-point number.
    gym->checkIns.push_back(body);
    (*m)["visit_count"] = (*m)["visit_count"].get<double>() + 1;
    json& summary = gym->summary;
    summary["current_occupancy"] = summary["current_occupancy"].get<int>() + 1;
    summary["today_check_ins"] = summary["today_check_ins"].get<int>() + 1;
    const json recent = {{"member_name", (*m)["name"]}, {"checked_in_at", clockNow()}};
    // Inserted at the front because the summary lists the newest check-in first.
    summary["recent_check_ins"].insert(summary["recent_check_ins"].begin(), recent);
    // The size is taken after the body was added, so the first check-in is chk-1.
    return DevReply::json(201, {{"id", "chk-" + std::to_string(gym->checkIns.size())},
                                {"entity_id", (*m)["id"]}});
  });
  server.api("POST", "/gym_reception/enroll_class", [gym](DevRequest& r) {
    const json body = r.json();
    json* s = byId(gym->schedules, bodyId(body, "class_schedule_id"));
    if (s == nullptr) return DevReply::error(404, "Class not found", "not_found");
    const int enrolled = s->value("enrolled_count", 0);
    // A class without a capacity is treated as holding 20. With the seeded numbers cls-2 (20 of
    // 20) is refused at once, while cls-1 (12 of 20) takes eight more enrolments before it is
    // full.
    if (enrolled >= s->value("capacity", 20)) return DevReply::error(422, "Class is full", "full");
    (*s)["enrolled_count"] = enrolled + 1;
    gym->enrolments.push_back(body);
    return DevReply::json(201, {{"class_schedule_id", (*s)["id"]}, {"enrolled_count", enrolled + 1}});
  });
  server.api("POST", "/gym_reception/register_member", [gym](DevRequest& r) {
    const json body = r.json();
    const std::string name = body.is_object() ? body.value("name", "") : "";
    if (name.empty()) return DevReply::error(422, "Name is required", "invalid");
    // The id follows from the number of members before this one is added: with six seeded members
    // the first registration becomes gym-m7. The handlers here never remove a member, which keeps
    // these ids from repeating.
    json created = {{"id", "gym-m" + std::to_string(gym->members.size() + 1)},
                    {"entity_type", "member"},
                    {"name", name},
                    {"phone", body.value("phone", "")},
                    {"membership_status", "active"},
                    {"visit_count", 0}};
    // The tier is optional: a missing or unknown tier id still registers the member, just without
    // a "tier_name".
    if (const json* tier = byId(gym->tiers, bodyId(body, "membership_tier_id"))) {
      created["tier_name"] = (*tier)["name"];
    }
    gym->members.push_back(created);
    gym->registrations.push_back(body);
    return DevReply::json(201, created);
  });
  // Makes the handler for both renewal and freeze. The pointer to member selects the list that
  // keeps the accepted bodies. The status is captured as a bare pointer, so it must outlive the
  // server's handlers, as the string literals passed below do.
  auto statusChange = [gym](const char* status, std::vector<json> DemoGymReception::*taken) {
    return [gym, status, taken](DevRequest& r) {
      const json body = r.json();
      json* m = byId(gym->members, bodyId(body, "entity_id"));
      if (m == nullptr) return DevReply::error(404, "Member not found", "not_found");
      // Only a running membership can be frozen: an expired one has nothing left to hold.
      const std::string now = m->value("membership_status", "");
      // The check applies to freezing alone; a renewal sets "active" from whatever status the
      // member had, including expired and frozen. A member without a status reads as "" here and
      // can be frozen.
      if (std::string(status) == "frozen" && (now == "expired" || now == "frozen")) {
        return DevReply::error(422,
                               now == "expired" ? "An expired membership cannot be frozen"
                                                : "The membership is already frozen",
                               std::string("invalid_transition"));
      }
      (*m)["membership_status"] = status;
      ((*gym).*taken).push_back(body);
      return DevReply::json(*m);
    };
  };
  server.api("POST", "/gym_reception/renew_membership",
             statusChange("active", &DemoGymReception::renewals));
  server.api("POST", "/gym_reception/freeze_membership",
             statusChange("frozen", &DemoGymReception::freezes));
  return gym;
}

}  // namespace morvane::dev

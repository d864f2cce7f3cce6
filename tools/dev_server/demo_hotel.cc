/*
 * Seeds a hotel with rooms, stays, tasks and a work order dated around the server's day, then
 * registers the endpoints that change them. Rows pass through DemoHotelDesk::put, which stamps a
 * rising data version and stores them both in the desk's own maps and in the sync backend. The
 * handlers look rows up in the maps, edit a copy and put it back, so the lookup data and the
 * synced data stay in step. The sync backend has to be set on the desk before the first put.
 * Accepted request bodies, or the reservation id for a check-out, are kept in arrival order.
 */
#include "tools/dev_server/demo_hotel.h"

#include <algorithm>
#include <ctime>
#include <set>
#include <utility>

#include "tools/dev_server/demo_business.h"
#include "tools/dev_server/sync_backend.h"

namespace morvane::dev {
namespace {

using nlohmann::json;
using Clock = std::chrono::system_clock;

const std::string kHotelBusiness(DemoHotel::kBusinessId);

json roomType(const char* id, const char* name, double rate, int position, bool active) {
  return {{"id", id},           {"business_id", kHotelBusiness}, {"name", name},
          {"base_rate", rate},  {"position", position},     {"is_active", active},
          {"max_occupancy", 2}, {"data_version", 1}};
}

// The id is the number with "room-" before it, the form that stay and task also build, which is
// what ties their rows to a room. The floor is the first digit, so "205" is on floor 2 and a
// number must begin with a digit. The guest fields start as null and are filled in during seeding
// or by a walk-in.
json room(const std::string& number, const char* type, const char* status, double rate = 0) {
  return {{"id", "room-" + number},
          {"business_id", kHotelBusiness},
          {"room_type_id", type},
          {"name", number},
          {"floor", number[0] - '0'},
          {"status", status},
          {"daily_rate", rate},
          {"guest_name", nullptr},
          {"current_reservation_id", nullptr},
          {"check_in_date", nullptr},
          {"check_out_date", nullptr}};
}

// A null room number stands for a stay with no room yet and gives a null room id and name, which
// the check-out handler allows for.
json stay(const char* id, const char* roomNumber, const char* guest, const char* status,
          std::string checkIn, std::string checkOut) {
  return {{"id", id},
          {"business_id", kHotelBusiness},
          {"room_id", roomNumber ? json(std::string("room-") + roomNumber) : json()},
          {"room_name", roomNumber ? json(roomNumber) : json()},
          {"guest_name", guest},
          {"check_in_date", std::move(checkIn)},
          {"check_out_date", std::move(checkOut)},
          {"status", status},
          {"source", "pms"}};
}

// Unlike stay, this needs a room number: a null pointer must not be passed, since it is joined to
// a string.
json task(const char* id, const char* roomNumber, const char* type, const char* status,
          const char* priority, json scheduled, json notes) {
  return {{"id", id},
          {"business_id", kHotelBusiness},
          {"room_id", std::string("room-") + roomNumber},
          {"room_name", roomNumber},
          {"task_type", type},
          {"status", status},
          {"priority", priority},
          {"scheduled_at", std::move(scheduled)},
          {"notes", std::move(notes)}};
}

// A body's text member, or none.
std::optional<std::string> textOf(const json& body, const char* key) {
  // A missing member, one of another type and a body that is not an object all count as none. An
  // empty text does not: it is returned as a value.
  if (!body.is_object() || !body.contains(key) || !body[key].is_string()) return std::nullopt;
  return body[key].get<std::string>();
}

void install(DevServer& server, std::shared_ptr<DemoHotelDesk> desk) {
  server.api("POST", "/hotel_reservations/{id}/check_out", [desk](DevRequest& r) {
    const std::string id = r.params["id"];
    auto found = desk->reservations.find(id);
    if (found == desk->reservations.end()) {
      return DevReply::error(404, "Reservation not found", "not_found");
    }
    // Because a successful check-out stores "checked_out", repeating the request for the same stay
    // ends here with 422 and is not recorded again.
    if (found->second["status"] != "checked_in") {
      return DevReply::error(422, "Guest is not checked in", "not_checked_in");
    }
    desk->checkOuts.push_back(id);
    json stayRow = found->second;
    stayRow["status"] = "checked_out";
    // A stay without a room, such as res-walkin, skips the room update and only changes its own
    // status.
    if (stayRow["room_id"].is_string()) {
      auto roomRow = desk->rooms.find(stayRow["room_id"].get<std::string>());
      if (roomRow != desk->rooms.end()) {
        // The room is freed for cleaning, not for sale: it becomes dirty and loses its guest,
        // reservation and dates together, so no part of the old stay lingers on it.
        json changed = roomRow->second;
        changed["status"] = "dirty";
        for (const char* key : {"guest_name", "current_reservation_id", "check_in_date",
                                "check_out_date"}) {
          changed[key] = nullptr;
        }
        desk->put("rooms", changed);
      }
    }
    desk->put("hotel_reservations", stayRow);
    return DevReply::json(stayRow);
  });

  server.api("PATCH", "/rooms/{id}", [desk](DevRequest& r) {
    const std::string id = r.params["id"];
    auto found = desk->rooms.find(id);
    if (found == desk->rooms.end()) return DevReply::error(404, "Room not found", "not_found");
    json body = r.json();
    json changed = found->second;
    // Of the body only a text status reaches the room. Other members are kept in roomUpdates but
    // do not alter the row, and without a status the row is put back unchanged apart from its new
    // version.
    if (auto status = textOf(body, "status")) changed["status"] = *status;
    // The id comes from the path and overwrites one sent in the body, so the kept body tells which
    // room it was for.
    body["id"] = id;
    desk->roomUpdates.push_back(body);
    desk->put("rooms", changed);
    return DevReply::json(changed);
  });

  server.api("PATCH", "/housekeeping_tasks/{id}", [desk](DevRequest& r) {
    const std::string id = r.params["id"];
    auto found = desk->tasks.find(id);
    if (found == desk->tasks.end()) return DevReply::error(404, "Task not found", "not_found");
    json body = r.json();
    json changed = found->second;
    // Copies only these step fields, so a request cannot change the task's room, type or priority.
    // A key that is present with null is copied too, which clears that field.
    for (const char* key : {"status", "started_at", "completed_at", "inspected_at", "inspected_by"}) {
      if (body.is_object() && body.contains(key)) changed[key] = body[key];
    }
    body["id"] = id;
    desk->housekeepingUpdates.push_back(body);
    desk->put("housekeeping_tasks", changed);
    return DevReply::json(changed);
  });

  server.api("POST", "/maintenance_work_orders", [desk](DevRequest& r) {
    json body = r.json();
    const auto id = textOf(body, "client_uuid");
    if (!id) return DevReply::error(422, "client_uuid is required", "invalid_request");
    desk->workOrders.push_back(body);
    // The body is kept as it arrived, while the stored row swaps "client_uuid" for "id". Posting
    // the same client_uuid again therefore builds a row with the same id instead of a second
    // identity.
    json row = body;
    row.erase("client_uuid");
    row["id"] = *id;
    // put has no map for this table, so the work order goes to the sync backend alone.
    desk->put("maintenance_work_orders", row);
    return DevReply::json(201, row);
  });

  server.api("POST", "/room_service_orders", [desk](DevRequest& r) {
    json body = r.json();
    const auto id = textOf(body, "client_uuid");
    if (!id) return DevReply::error(422, "client_uuid is required", "invalid_request");
    desk->roomServiceOrders.push_back(body);
    // A room-service order is recorded and acknowledged but not put as a row. Its answer repeats
    // the status sent, or "ordered" if there was none.
    return DevReply::json(201, {{"id", *id}, {"status", body.value("status", "ordered")}});
  });

  // A walk-in booked on a terminal: kept under its client_uuid, its room occupied by it, and both
  // served by the next pull, so the terminal's own stay comes back as the same row.
  server.api("POST", "/hotel_reservations", [desk](DevRequest& r) {
    json body = r.json();
    const auto id = textOf(body, "client_uuid");
    if (!id) return DevReply::error(422, "client_uuid is required", "invalid_request");
    desk->walkIns.push_back(body);
    json row = body;
    row.erase("client_uuid");
    row["id"] = *id;
    // The room is optional: a booking without a room id, or with one the desk does not know, is
    // still stored and answered with 201, and no room changes.
    if (auto roomId = textOf(body, "room_id")) {
      auto found = desk->rooms.find(*roomId);
      if (found != desk->rooms.end()) {
        row["room_name"] = found->second["name"];
        json changed = found->second;
        // Only "checked_in" makes the room occupied and copies the guest and dates to it. With
        // another status the room is marked dirty and these fields become null.
        const bool staying = row.value("status", "") == "checked_in";
        changed["status"] = staying ? "occupied" : "dirty";
        changed["guest_name"] = staying ? row.value("guest_name", json()) : json();
        changed["current_reservation_id"] = staying ? json(*id) : json();
        changed["check_in_date"] = staying ? row.value("check_in_date", json()) : json();
        changed["check_out_date"] = staying ? row.value("check_out_date", json()) : json();
        desk->put("rooms", changed);
      }
    }
    desk->put("hotel_reservations", row);
    return DevReply::json(201, row);
  });
}

}  // namespace

Clock::time_point demoMidnightOf(Clock::time_point now) {
  const std::time_t t = Clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  local.tm_hour = 0;
  local.tm_min = 0;
  local.tm_sec = 0;
  // Lets mktime work out whether daylight saving applies at midnight; the flag taken from `now`
  // could be wrong on a day when the clocks change.
  local.tm_isdst = -1;
  return Clock::from_time_t(std::mktime(&local));
}

// The hours are added as elapsed time and may be negative or go past a day: -72 + 14 is 14:00
// three days earlier, if no clock change lies between. The milliseconds are a fixed ".000" because
// time_t is read to the second here.
std::string demoUtcText(Clock::time_point midnight, int hours) {
  const std::time_t t = Clock::to_time_t(midnight + std::chrono::hours(hours));
  std::tm utc{};
  gmtime_r(&t, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000Z", &utc);
  return text;
}

// The version starts at 1, so the first row put gets 2 and each later one a higher number. The row
// is a copy, so the stamp does not reach the caller's object. It must have a text "id".
void DemoHotelDesk::put(const std::string& table, json row) {
  row["data_version"] = ++version;
  const std::string id = row["id"].get<std::string>();
  if (table == "rooms") rooms[id] = row;
  if (table == "hotel_reservations") reservations[id] = row;
  if (table == "housekeeping_tasks") tasks[id] = row;
  // Comes last because it moves the row away, after the maps above have taken their copies.
  sync->putRecord(table, std::move(row));
}

bool isHotelTable(const std::string& table) {
  static const std::set<std::string> tables = {"room_types", "rooms", "hotel_reservations",
                                               "housekeeping_tasks", "maintenance_work_orders"};
  return tables.count(table) != 0;
}

std::shared_ptr<DemoHotelDesk> installDemoHotel(DevServer& server,
                                                std::shared_ptr<SyncBackend> sync,
                                                Clock::time_point now) {
  auto desk = std::make_shared<DemoHotelDesk>();
  desk->sync = std::move(sync);
  const Clock::time_point today = demoMidnightOf(now);
  // Long stays in real dates around today: arrived three days ago, leaving in four.
  const std::string longAgo = demoUtcText(today, -72 + 14);
  const std::string farAhead = demoUtcText(today, 96 + 12);

  // Room types go straight to the sync backend and keep version 1, since no handler here looks
  // them up or changes them.
  for (const json& type : {roomType("rt-standard", "Standard", 50000, 1, true),
                           roomType("rt-deluxe", "Deluxe", 80000, 2, true),
                           roomType("rt-suite", "Suite", 150000, 3, false)}) {
    desk->sync->putRecord("room_types", type);
  }
  // Guests staying now (one in a room with no name yet), one leaving today, one arriving today.
  const json stays[] = {
      stay("res-101", "101", "Aung Min", "checked_in", longAgo, farAhead),
      stay("res-120", "120", "Su Su", "checked_in", longAgo, farAhead),
      stay("res-205", "205", "Nilar Win", "checked_in", demoUtcText(today, -48 + 14), demoUtcText(today, 12)),
      stay("res-walkin", nullptr, "Kyaw Zin", "checked_in", longAgo, farAhead),
      stay("res-302", "302", "Thida Oo", "confirmed", demoUtcText(today, 14), demoUtcText(today, 48 + 12)),
  };
  for (const json& s : stays) desk->put("hotel_reservations", s);

  // Every status: free, taken by the guests above, waiting to be cleaned, out of order, one free
  // room with an open work order, and a suite whose type is no longer sold.
  std::vector<json> rooms = {
      room("101", "rt-standard", "occupied"), room("102", "rt-standard", "available"),
      room("103", "rt-standard", "dirty"),    room("104", "rt-standard", "out_of_order"),
      room("105", "rt-standard", "available"), room("120", "rt-standard", "occupied"),
      room("201", "rt-deluxe", "available", 85000), room("202", "rt-deluxe", "dirty"),
      room("205", "rt-deluxe", "occupied"),   room("301", "rt-suite", "available", 150000),
      room("302", "rt-deluxe", "available"),
  };
  // Copies the guest, reservation and dates of a checked-in stay to its room: room-101 gets Aung
  // Min and res-101. Room 302 stays empty because Thida Oo's stay is only confirmed, and
  // res-walkin matches no room because its room id is null. The loop does not set the room's
  // status, so the "occupied" entries above have to agree with the stays.
  for (json& r : rooms) {
    for (const json& s : stays) {
      if (s["room_id"] != r["id"] || s["status"] != "checked_in") continue;
      r["guest_name"] = s["guest_name"];
      r["current_reservation_id"] = s["id"];
      r["check_in_date"] = s["check_in_date"];
      r["check_out_date"] = s["check_out_date"];
    }
    desk->put("rooms", r);
  }

  desk->put("housekeeping_tasks", task("hk-103", "103", "cleaning", "pending", "urgent",
                                       demoUtcText(today, 9), "Late check-out, extra towels"));
  desk->put("housekeeping_tasks",
            task("hk-202", "202", "cleaning", "in_progress", "normal", demoUtcText(today, 8), nullptr));
  desk->put("housekeeping_tasks",
            task("hk-120", "120", "turndown", "pending", "low", demoUtcText(today, 18), nullptr));
  // Bypasses put because no handler looks up work orders. At 00:30 an hour earlier would fall on
  // yesterday, so std::max picks midnight and the order still dates from today.
  desk->sync->putRecord("maintenance_work_orders",
                        {{"id", "wo-105"},
                         {"business_id", kHotelBusiness},
                         {"room_id", "room-105"},
                         {"room_name", "105"},
                         {"title", "Air conditioner leaking"},
                         {"category", "hvac"},
                         {"priority", "high"},
                         {"status", "open"},
                         // Reported today (within the hour, and not before midnight): due today.
                         {"created_at", demoUtcText(std::max(today, now - std::chrono::hours(1)), 0)},
                         {"data_version", 1}});
  install(server, desk);
  return desk;
}

}  // namespace morvane::dev

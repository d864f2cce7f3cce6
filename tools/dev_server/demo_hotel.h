// The demo hotel's front desk on the fake server: room types, rooms in every status with the
// guests staying in them, stays arriving and leaving on the server's today, housekeeping tasks and
// an open work order, all served by the pull; and the calls the hotel screens make (check-out,
// room status, housekeeping steps, work orders, room-service orders, walk-in bookings), each kept
// as it arrived and reflected in what the next pull serves. Any answer can be scripted with
// DevServer::script.
#ifndef MORVANE_TOOLS_DEV_SERVER_DEMO_HOTEL_H_
#define MORVANE_TOOLS_DEV_SERVER_DEMO_HOTEL_H_

#include <chrono>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tools/dev_server/dev_server.h"

namespace morvane::dev {

class SyncBackend;

struct DemoHotelDesk {
  // What arrived, in order: the reservation ids checked out, and the bodies of the others (a
  // room's and a task's with their "id" added).
  std::vector<std::string> checkOuts;
  std::vector<nlohmann::json> roomUpdates;
  std::vector<nlohmann::json> housekeepingUpdates;
  std::vector<nlohmann::json> workOrders;
  std::vector<nlohmann::json> roomServiceOrders;
  std::vector<nlohmann::json> walkIns;

  // The server's rows by id, as the pull serves them.
  std::map<std::string, nlohmann::json> rooms;
  std::map<std::string, nlohmann::json> reservations;
  std::map<std::string, nlohmann::json> tasks;

  // Stores a row (with the next data version) where the pull serves it.
  void put(const std::string& table, nlohmann::json row);

  std::shared_ptr<SyncBackend> sync;
  std::int64_t version = 1;
};

// Local midnight of the day of `now`; `hours` after such a midnight (or any instant) as ISO-8601
// UTC text. The demo's dates are set around the server's today with them.
std::chrono::system_clock::time_point demoMidnightOf(std::chrono::system_clock::time_point now);
std::string demoUtcText(std::chrono::system_clock::time_point midnight, int hours);

// True for the tables that hold one business's hotel: a pull shows them to that business only.
bool isHotelTable(const std::string& table);

// Adds the demo hotel's rows to `sync` with dates around `today` (local midnight of the server's
// day unless given) and its endpoints to `server`.
std::shared_ptr<DemoHotelDesk> installDemoHotel(
    DevServer& server, std::shared_ptr<SyncBackend> sync,
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

}  // namespace morvane::dev

#endif  // MORVANE_TOOLS_DEV_SERVER_DEMO_HOTEL_H_

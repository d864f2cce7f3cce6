// KTV rooms, packages and session calls on the fake server. Tests change the rooms and packages
// here, read what the session calls received, and script any answer with DevServer::script.
#ifndef MORVANE_TOOLS_DEV_SERVER_DEMO_KTV_H_
#define MORVANE_TOOLS_DEV_SERVER_DEMO_KTV_H_

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tools/dev_server/dev_server.h"

namespace morvane::dev {

struct DemoKtv {
  nlohmann::json rooms = nlohmann::json::array();
  nlohmann::json packages = nlohmann::json::array();
  // Every session call as it arrived: {"room_id", "call" ("start_session", "extend",
  // "end_session"), "body" (null when none)}.
  std::vector<nlohmann::json> sessionCalls;
};

// The demo hotel's KTV rooms: one available, one occupied by a session the server knows of
// (begun 47 minutes before `now`), one being cleaned, one with a 22:00-02:00 peak
// rate; and two packages. GET "/ktv_rooms", "/ktv_packages"; POST
// "/ktv_rooms/{id}/start_session", "/extend", "/end_session". The session is dated from `now`.
std::shared_ptr<DemoKtv> installDemoKtv(
    DevServer& server,
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

}  // namespace morvane::dev

#endif  // MORVANE_TOOLS_DEV_SERVER_DEMO_KTV_H_

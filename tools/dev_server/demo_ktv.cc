/*
 * Serves the demo KTV rooms and packages through the fake server's API and lets three session
 * calls change a room's status. installDemoKtv fills one DemoKtv, and each handler captures the
 * same shared_ptr the caller gets back, so a room edited by a test or by a session call shows in
 * the next GET.
 */
#include "tools/dev_server/demo_ktv.h"

#include <chrono>

#include "tools/dev_server/demo_hotel.h"

namespace morvane::dev {

using nlohmann::json;

namespace {

// Ballad's party has been singing for a while when the demo starts: a session of two hours begun
// 47 minutes before `now`, so its tile shows a believable clock and charge.
json demoRooms(std::chrono::system_clock::time_point now) {
  const auto started = now - std::chrono::minutes(47);
  // The rows differ in shape: a rate is a number or the text "180.0", and the last room has
  // "room_number" and "ktv_tier" where Ballad has "name" and "tier".
  return json::array({
      {{"id", "ktv-1"}, {"name", "Aria"}, {"tier", "Standard"}, {"status", "available"},
       {"rate_per_hour", 120}, {"grace_minutes", 5}},
      {{"id", "ktv-2"}, {"name", "Ballad"}, {"tier", "VIP"}, {"status", "occupied"},
       {"rate_per_hour", "180.0"}, {"current_session_id", "srv-session-9"},
       {"session_started_at", demoUtcText(started, 0)},
       {"session_ends_at", demoUtcText(started, 2)}, {"guest_count", 6},
       {"package_name", "Party pack"}},
      {{"id", "ktv-3"}, {"name", "Chorus"}, {"status", "cleaning"}, {"rate_per_hour", 120}},
      {{"id", "ktv-4"}, {"room_number", "Duet"}, {"ktv_tier", "Premium"}, {"status", "available"},
       {"rate_per_hour", 150}, {"peak_rate_per_hour", 220}, {"peak_hours", json::array({"22:00-02:00"})},
       {"grace_minutes", 10}},
  });
}

json demoPackages() {
  return json::array({{{"id", 1}, {"name", "2 hours + snacks"}, {"price", 300}},
                      {{"id", "pkg-party"}, {"name", "Party pack"}, {"price", 900}}});
}

}  // namespace

std::shared_ptr<DemoKtv> installDemoKtv(DevServer& server,
                                        std::chrono::system_clock::time_point now) {
  auto state = std::make_shared<DemoKtv>();
  state->rooms = demoRooms(now);
  state->packages = demoPackages();
  server.api("GET", "/ktv_rooms", [state](DevRequest&) {
    return DevReply::json({{"data", state->rooms}});
  });
  server.api("GET", "/ktv_packages", [state](DevRequest&) {
    return DevReply::json({{"data", state->packages}});
  });
  for (const char* call : {"start_session", "extend", "end_session"}) {
    // `call` points at a string literal, so the handler can keep the bare pointer after the loop
    // has ended.
    server.api("POST", std::string("/ktv_rooms/{id}/") + call, [state, call](DevRequest& r) {
      const std::string roomId = r.params["id"];
      // Recorded before the room is looked up, so a call that ends in 404 is in the list too.
      state->sessionCalls.push_back({{"room_id", roomId}, {"call", call}, {"body", r.json()}});
      for (json& room : state->rooms) {
        if (room.value("id", json()) != roomId) continue;
        // The std::string makes this compare text; two bare pointers would compare addresses. No
        // other field of the room changes.
        room["status"] = std::string(call) == "end_session" ? "cleaning" : "occupied";
        return DevReply::json({{"id", roomId}, {"status", room["status"]}});
      }
      return DevReply::error(404, "KTV room not found", "not_found");
    });
  }
  return state;
}

}  // namespace morvane::dev

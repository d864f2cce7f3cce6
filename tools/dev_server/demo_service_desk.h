// A small spa on the demo server, for trying the service desk: its own activation code and slug,
// the café's staff PINs, therapists (users with role "staff"), services (products of vertical
// "service") and today's appointments in each status the desk shows plus a cancelled one, at
// times of the server's own day. The appointment steps change the status served, here and in
// the pull. Test data, not secrets.
//
// Routes: GET "/appointments", GET "/users" (honouring "role"), POST "/appointments/{id}/check_in",
// "/start", "/complete" and "/cancel" (each refused with 422 from a status it does not follow);
// POST "/appointments" (a queued booking, refused with 409 {"reason", "next_available",
// "conflicting_appointment_id"} when it meets another appointment of the same staff member; a
// booking taken is served and pulled) and POST "/service_notes".
// The customers: GET "/entities" ("entity_type", and "q" matching name, phone or e-mail without
// regard to case), "/entities/{id}/summary" (visits, no-show rate, allergies, medical flags; the
// dental lists for Aung Aung) and "/entities/{id}/timeline" (15 entries of every type); the pull
// carries Hnin Wai's packages to the spa's staff. POST "/walk_in_queue" keeps each walk-in once
// per idempotency key, as a "waiting" appointment of every service sent (its price and length the
// services' sums) that the schedule and the pull then list. The pulled rows carry the customer as
// "entity_name" and "entity_phone". What the desk took (walk-ins, bookings, steps) is kept in the
// server's state file (DevServer::keepState) and served again after a restart.
// Tests script other answers with DevServer::script, or DemoServiceDesk::walkInAnswers.
#ifndef MORVANE_TOOLS_DEV_SERVER_DEMO_SERVICE_DESK_H_
#define MORVANE_TOOLS_DEV_SERVER_DEMO_SERVICE_DESK_H_

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/dev_server/dev_server.h"

namespace morvane::dev {

class SyncBackend;

struct DemoSpa {
  static constexpr std::string_view kActivationCode = "MV-SPA-DEMO01";
  static constexpr std::string_view kSlug = "demo-spa";
  static constexpr std::string_view kBusinessId = "biz-spa";
  static constexpr std::string_view kName = "Morvane Demo Spa";
  // The spa's staff ids begin with this; the café's PINs sign them in.
  static constexpr std::string_view kUserPrefix = "spa-";
};

struct DemoServiceDesk {
  // Today's appointments as GET "/appointments" renders them, in start order.
  std::vector<nlohmann::json> appointments;
  // The spa's users (id, name, role, business_id).
  std::vector<nlohmann::json> users;
  // The data version of the latest appointment row the pull serves.
  int version = 1;
  // Service notes the sync sent, as they arrived.
  std::vector<nlohmann::json> notes;
  // Bookings the sync sent and the server took, as they arrived.
  std::vector<nlohmann::json> bookings;
  // Walk-ins queued, as they arrived, the idempotency key of each (empty when none came) and the
  // id of the appointment each became.
  std::vector<nlohmann::json> walkIns;
  std::vector<std::string> walkInKeys;
  std::vector<std::string> walkInIds;
  // The services the desk offers, as GET "/products?vertical=service" lists them; a walk-in is
  // priced from them. demoSpaServices() unless the business sets them from its catalog.
  std::function<nlohmann::json()> services;
  // The next answers of POST "/walk_in_queue", first first: a refusal (4xx, 5xx) keeps nothing;
  // any other answer, a dropped one too, keeps the walk-in. When none is left: 201.
  std::vector<DevReply> walkInAnswers;
};

// The spa's customers as GET "/entities" lists them: the demo customers with their visits, the day
// they joined and, for some, notes and allergies in "custom_data".
std::vector<nlohmann::json> demoSpaCustomers();
// The customers of the query's "entity_type" whose name, phone or e-mail holds its "q" (any case),
// as "/entities" answers them (the route is shared with the gym's members, demo_business.cc).
nlohmann::json demoSpaCustomersMatching(const std::map<std::string, std::string>& query);

// The spa's services, as GET "/products?vertical=service" lists them.
nlohmann::json demoSpaServices();

// Adds the routes above; with a sync backend the pull serves the appointments as rows of
// "appointments", and keeps them current as their status moves.
std::shared_ptr<DemoServiceDesk> installDemoServiceDesk(DevServer& server,
                                                        std::shared_ptr<SyncBackend> sync);

}  // namespace morvane::dev

#endif  // MORVANE_TOOLS_DEV_SERVER_DEMO_SERVICE_DESK_H_

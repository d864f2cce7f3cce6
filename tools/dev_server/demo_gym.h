// A gym's reception on the demo server: members in every status (plus a status written "Active"
// and one member without any), classes on several days (one full, "9:00" and "10:00" on Monday,
// one of an unknown day), three membership tiers and today's summary with recent check-ins. The
// actions change what is served: a check-in counts in the summary, an enrolment in its class, a
// registration adds a member, a renewal or freeze changes the member's status. Test data, not
// secrets.
//
// Routes: GET "/gym_reception/today_summary", "/class_schedules", "/membership_tiers",
// "/entities" (by "entity_type" and "q"; members of the gym, other types from the café's
// entities); POST "/gym_check_ins" (refused for an unknown, expired or frozen member),
// "/gym_reception/enroll_class" (refused for an unknown or full class),
// "/gym_reception/register_member" (refused without a name), "/gym_reception/renew_membership" and
// "/gym_reception/freeze_membership" (refused for an unknown member; a freeze also for an expired
// or frozen one). Refusals carry {"error"};
// tests script other answers (and silences) with DevServer::script.
#ifndef MORVANE_TOOLS_DEV_SERVER_DEMO_GYM_H_
#define MORVANE_TOOLS_DEV_SERVER_DEMO_GYM_H_

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tools/dev_server/dev_server.h"

namespace morvane::dev {

struct DemoGymReception {
  std::vector<nlohmann::json> members;    // as GET "/entities?entity_type=member" lists them
  std::vector<nlohmann::json> schedules;  // as GET "/class_schedules" lists them
  std::vector<nlohmann::json> tiers;      // as GET "/membership_tiers" lists them
  nlohmann::json summary;                 // GET "/gym_reception/today_summary"
  // The bodies of the actions the server took, as they arrived.
  std::vector<nlohmann::json> checkIns;
  std::vector<nlohmann::json> enrolments;
  std::vector<nlohmann::json> registrations;
  std::vector<nlohmann::json> renewals;
  std::vector<nlohmann::json> freezes;

  // The members whose name or phone holds `q` (any case), as "/entities" answers for "member";
  // the route itself is shared with the spa's customers (demo_business.cc).
  nlohmann::json membersMatching(const std::string& q) const;
};

std::shared_ptr<DemoGymReception> installDemoGym(DevServer& server);

}  // namespace morvane::dev

#endif  // MORVANE_TOOLS_DEV_SERVER_DEMO_GYM_H_

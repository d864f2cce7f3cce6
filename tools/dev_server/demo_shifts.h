// The shift endpoints of the fake server: POST "/shifts/open", PUT "/shifts/{id}/close" and
// GET "/shifts/{id}/report?kind=x|z". Shifts live in memory; the report carries the opening float,
// no sales, and the counted cash once the shift is closed. Tests pick the shape of the open answer
// and script refusals or silences with DevServer::script.
#ifndef MORVANE_TOOLS_DEV_SERVER_DEMO_SHIFTS_H_
#define MORVANE_TOOLS_DEV_SERVER_DEMO_SHIFTS_H_

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "tools/dev_server/dev_server.h"

namespace morvane::dev {

struct DemoShifts {
  // {"shift": {...}} or the shift object itself.
  bool wrapOpenAnswer = true;
  // The shifts by id, as the server renders them.
  std::map<std::string, nlohmann::json> shifts;
  int nextId = 1;
};

std::shared_ptr<DemoShifts> installDemoShifts(DevServer& server);

}  // namespace morvane::dev

#endif  // MORVANE_TOOLS_DEV_SERVER_DEMO_SHIFTS_H_

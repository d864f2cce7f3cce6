// The shift endpoints of the fake server: POST "/shifts/open", PUT "/shifts/{id}/close" and
// GET "/shifts/{id}/report?kind=x|z". Shifts live in memory, each with the user who opened it.
// With a sync backend the report counts the sales the server took for the shift: sales, payments
// by method, discounts, voids and the cash expected in the drawer; without one it shows none.
// Tests pick the shape of the open answer and script refusals or silences with DevServer::script.
#ifndef MORVANE_TOOLS_DEV_SERVER_DEMO_SHIFTS_H_
#define MORVANE_TOOLS_DEV_SERVER_DEMO_SHIFTS_H_

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tools/dev_server/dev_server.h"

namespace morvane::dev {

class SyncBackend;

struct DemoShifts {
  // {"shift": {...}} or the shift object itself.
  bool wrapOpenAnswer = true;
  // The shifts by id, as the server renders them.
  std::map<std::string, nlohmann::json> shifts;
  int nextId = 1;
  // The name the report gives the user who opened a shift (the user id when unset).
  std::function<std::string(const std::string& userId)> staffName;
  // The membership discount in percent of a customer's tier (0 when unset or none).
  std::function<double(const std::string& customerId)> memberPercent;
  // Which shift each taken sale belongs to, by client_uuid.
  std::map<std::string, std::string> shiftOfSale;
  // Refunds taken while no shift was open, by client_uuid: in no shift's report, never in a
  // closed one.
  std::vector<std::string> unfiledRefunds;
};

// A sale belongs to the shift open when the server took it: the one its user opened, else the
// latest open one; a sale that arrives when none is open belongs to the shift its user closed
// last (sales pushed after the close). A refund (txn_type "refund") is money that moves when it is
// made, never a figure of a shift already counted: it goes to an open shift only, and when none is
// open it is filed nowhere (unfiledRefunds), so a closed shift's X and Z read as at its close.
std::shared_ptr<DemoShifts> installDemoShifts(DevServer& server,
                                              std::shared_ptr<SyncBackend> sales = nullptr);

}  // namespace morvane::dev

#endif  // MORVANE_TOOLS_DEV_SERVER_DEMO_SHIFTS_H_

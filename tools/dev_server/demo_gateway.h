// The payment gateway of the fake server: POST "/gateway/initiate" opens a wallet or QR payment
// and answers its QR text and references, POST "/gateway/check_status" says whether the customer
// has paid. The demo business confirms after a few polls; tests shape the answers (a refusal, an
// expiry, a gateway that is down) through the returned state.
#ifndef MORVANE_TOOLS_DEV_SERVER_DEMO_GATEWAY_H_
#define MORVANE_TOOLS_DEV_SERVER_DEMO_GATEWAY_H_

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "tools/dev_server/dev_server.h"

namespace morvane::dev {

struct DemoGateway {
  // Laid over each initiation answer ({"qr_data", "reference", "reference_number"}); a member
  // set to null is left out of the answer. "expires_at" goes here too.
  nlohmann::json replyFields = nlohmann::json::object();
  int initiateStatus = 200;    // anything else answers {"error": ...} with that status
  bool initiateHangs = false;  // never answer an initiation
  // The status request that settles a payment: the n-th of it (0: never; before it, "pending").
  int confirmOnPoll = 0;
  // How it settles, from that request on: "confirmed" (paid), "failed" (the customer's wallet
  // refused) or "expired" (the code ran out).
  std::string outcome = "confirmed";
  // Counts, for the tests.
  int initiations = 0;
  int polls = 0;
};

std::shared_ptr<DemoGateway> installDemoGateway(DevServer& server);

}  // namespace morvane::dev

#endif  // MORVANE_TOOLS_DEV_SERVER_DEMO_GATEWAY_H_

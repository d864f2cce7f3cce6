// A walk-in put into the server's queue: the request built from the desk's picks, its total, and
// the sending. The server's answer decides what staff are told: only an accepted walk-in is
// reported as created; a refusal shows the server's own text, and a request that never left says
// so; both leave the picks in place for another try.
//
// Method for a lost answer: no part of the server's interface lets it recognise a walk-in sent
// twice, so a walk-in is never sent again on the chance that the first one was lost. The
// appointments the server lists are read before each walk-in; when the answer is lost they are
// read again, and a new appointment for the same customer and staff member is the walk-in, taken.
// When none shows, staff are told it may have been queued, and their retry of the same picks
// looks once more before it sends.
#ifndef MORVANE_APP_PROVIDERS_SERVICE_DESK_WALK_IN_H_
#define MORVANE_APP_PROVIDERS_SERVICE_DESK_WALK_IN_H_

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/core/provider.h"
#include "app/core/task.h"
#include "app/providers/service_desk/service_desk_data.h"
#include "app/services/api/send_once.h"

namespace morvane {

class VerticalApiService;

// The sum of the services' "price", an absent price counting 0.
double walkInTotal(const JsonMaps& services);
// The services a desk may offer: one whose "price" is there but no amount a till charges
// (negative, past the ceiling, not a number) is left out with a log line.
JsonMaps offerableServices(JsonMaps services);

// {"services":[{"id","name"},…],"staff_id":…} with "entity_id" only when a customer is given;
// a missing value goes as null.
nlohmann::json walkInBody(const JsonMaps& services, const nlohmann::json& staff,
                          const std::optional<nlohmann::json>& customer);

// The walk-in whose answer was lost, remembered until it is found on the server, refused, or
// replaced by other picks.
class WalkInLedger {
 public:
  struct Unsettled {
    nlohmann::json body;
    // The appointment ids the server listed before it was sent; none when that list was not read.
    std::optional<std::set<std::string>> listedBefore;
  };
  const std::optional<Unsettled>& unsettled() const { return unsettled_; }
  void lost(nlohmann::json body, std::optional<std::set<std::string>> listedBefore);
  void settle() { unsettled_.reset(); }
  // The walk-in out now: one at a time, since a second sent meanwhile could not be told from the
  // first by the server, nor by the list read after a lost answer.
  SendOnce& sends() { return sends_; }

 private:
  std::optional<Unsettled> unsettled_;
  SendOnce sends_;
};

// The first appointment of `listed` that is not among `before` and is the walk-in of `body`: the
// same customer (none when the walk-in has none) and, where it names one, the same staff member.
std::optional<nlohmann::json> newWalkInAmong(const std::vector<nlohmann::json>& listed,
                                             const std::set<std::string>& before,
                                             const nlohmann::json& body);

// `unconfirmed`: the request went out and its answer was lost or unusable; it may be queued.
// `alreadyOut`: another walk-in is being sent; nothing was sent for this one.
enum class WalkInResult { created, refused, unreachable, unconfirmed, alreadyOut };

struct WalkInOutcome {
  WalkInResult result = WalkInResult::unreachable;
  std::string message;
  // The appointment the server queued, as it answered or listed it; only when created.
  std::optional<nlohmann::json> appointment;
};

inline constexpr const char* kWalkInCreated = "Walk-in session created";
inline constexpr const char* kWalkInUnreachable =
    "Could not reach the server — the walk-in was not queued. Try again.";
inline constexpr const char* kWalkInMayBeQueued =
    "No answer from the server — the walk-in may have been queued. Check the schedule before "
    "trying again.";
inline constexpr const char* kWalkInNotShown =
    "No answer from the server, and the schedule does not show this walk-in. Try again.";
inline constexpr const char* kWalkInAlreadyOut =
    "A walk-in is already being sent: its answer will show here. Nothing more was sent.";
// The server answered, but not with the walk-in it queued (a page, {"ok": false}, another status).
inline constexpr const char* kWalkInAnsweredMayBeQueued =
    "The server's answer did not confirm the walk-in — it may have been queued. Check the "
    "schedule before trying again.";
inline constexpr const char* kWalkInAnsweredNotShown =
    "The server's answer did not confirm the walk-in, and the schedule does not show it. Try "
    "again.";

// Sends the walk-in, or finds the one whose answer was lost, and tells what came of it.
Task<WalkInOutcome> sendWalkIn(std::shared_ptr<VerticalApiService> api,
                               std::shared_ptr<WalkInLedger> ledger, nlohmann::json body);

extern const Provider<WalkInLedger> walkInLedgerProvider;

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_SERVICE_DESK_WALK_IN_H_

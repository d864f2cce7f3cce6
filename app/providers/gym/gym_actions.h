// The reception's five actions on the server: check-in, class enrolment, registration, renewal and
// freeze. Each is one request, and counts as done only on an answer that names what was done (the
// member checked in, the class enrolled in, the member made, the membership in its new state). A
// refusal is told with the server's own text; an answer that names nothing is "not confirmed";
// a request that never left says the server could not be reached. A freeze refused because the
// membership is frozen already (the member's record, read again, says so) is told as that state.
// A request that went out and lost its answer may have been done: it is reported as possibly
// recorded (a check-in with what the member's record, read again, shows of the visit), so that
// staff look before trying again.
// Nothing is kept for later, and nothing is sent twice by itself.
#ifndef MORVANE_APP_PROVIDERS_GYM_GYM_ACTIONS_H_
#define MORVANE_APP_PROVIDERS_GYM_GYM_ACTIONS_H_

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/core/provider.h"
#include "app/core/task.h"
#include "app/services/api/api_client.h"
#include "app/services/api/send_once.h"

namespace morvane {

class VerticalApiService;

enum class GymAction { checkIn, enrollment, registration, renewal, freeze };

struct GymActionOutcome {
  bool done = false;
  std::string message;
  // The request went out and no usable answer came, so the server may have done it: the screen
  // reloads what the server shows before the action is tried again.
  bool unconfirmed = false;
};

// {"entity_id": the member's "id"} for check-in, renewal and freeze.
JsonBody memberBody(const nlohmann::json& member);
// {"class_schedule_id"} and, with a member, "entity_id".
JsonBody enrollmentBody(const nlohmann::json& schedule,
                        const std::optional<nlohmann::json>& member);
// "name", "phone" and "email" trimmed (the last two may be empty) and, with a tier,
// "membership_tier_id".
JsonBody registrationBody(const std::string& name, const std::string& phone,
                          const std::string& email, const std::optional<nlohmann::json>& tier);

// The message of a done action; `memberName` names the member of a check-in.
std::string gymActionDoneMessage(GymAction action, const std::string& memberName);
// "Check-in failed: ", "Enrollment failed: ", ... : how a failure message begins.
std::string gymActionFailurePrefix(GymAction action);

// A freeze refused by a server whose record of the member reads "frozen": done, in these words.
inline constexpr const char* kGymAlreadyFrozen = "Membership is already frozen";

// "Check-in", "Enrollment", "Registration", "Renewal", "Freeze".
std::string gymActionLabel(GymAction action);

// `memberBefore`: the member's record as the screen holds it; after a check-in whose answer was
// lost, the record is read again and a visit that moved since is named. Never "not recorded":
// a list of recent check-ins can miss a stored one (it holds only the newest), so only a possibly
// recorded check-in is reported, and staff check before a second one.
// With `sends`, the same action with the same body pressed again while it is out sends nothing
// and is told as already being sent; a freeze excepted (a second one is told as already frozen).
Task<GymActionOutcome> performGymAction(std::shared_ptr<VerticalApiService> api, GymAction action,
                                        JsonBody body, std::string memberName,
                                        std::optional<nlohmann::json> memberBefore = std::nullopt,
                                        std::shared_ptr<SendOnce> sends = nullptr);

// The reception's actions out now.
extern const Provider<SendOnce> gymActionSendsProvider;

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_GYM_GYM_ACTIONS_H_

// The reception's five actions on the server: check-in, class enrolment, registration, renewal and
// freeze. Each is one request; only an answer from 200 to 299 counts as done. A refusal or no
// answer at all is a failure the operator is told about, with the server's own text or the fact
// that it could not be reached, so the action can be tried again; nothing is kept for later.
#ifndef MORVANE_APP_PROVIDERS_GYM_GYM_ACTIONS_H_
#define MORVANE_APP_PROVIDERS_GYM_GYM_ACTIONS_H_

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/core/task.h"
#include "app/services/api/api_client.h"

namespace morvane {

class VerticalApiService;

enum class GymAction { checkIn, enrollment, registration, renewal, freeze };

struct GymActionOutcome {
  bool done = false;
  std::string message;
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

Task<GymActionOutcome> performGymAction(std::shared_ptr<VerticalApiService> api, GymAction action,
                                        JsonBody body, std::string memberName);

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_GYM_GYM_ACTIONS_H_

#include "app/providers/gym/gym_actions.h"

#include <exception>
#include <utility>

#include "app/core/error_text.h"
#include "app/services/api/api_response.h"
#include "app/services/hospitality/vertical_api_service.h"
#include "app/utils/text.h"

namespace morvane {
namespace {

// Ids go back as the server sent them, text or number.
JsonBody idOf(const nlohmann::json& record) {
  if (!record.is_object() || !record.contains("id")) return nullptr;
  return JsonBody::parse(record["id"].dump());
}

Task<ApiResponse> askServer(std::shared_ptr<VerticalApiService> api, GymAction action,
                            JsonBody body) {
  switch (action) {
    case GymAction::checkIn:
      return api->gymCheckIn(std::move(body));
    case GymAction::enrollment:
      return api->enrollClass(std::move(body));
    case GymAction::registration:
      return api->registerMember(std::move(body));
    case GymAction::renewal:
      return api->renewMembership(std::move(body));
    case GymAction::freeze:
      break;
  }
  return api->freezeMembership(std::move(body));
}

}  // namespace

JsonBody memberBody(const nlohmann::json& member) {
  JsonBody body = JsonBody::object();
  body["entity_id"] = idOf(member);
  return body;
}

JsonBody enrollmentBody(const nlohmann::json& schedule,
                        const std::optional<nlohmann::json>& member) {
  JsonBody body = JsonBody::object();
  body["class_schedule_id"] = idOf(schedule);
  if (member) body["entity_id"] = idOf(*member);
  return body;
}

JsonBody registrationBody(const std::string& name, const std::string& phone,
                          const std::string& email, const std::optional<nlohmann::json>& tier) {
  JsonBody body = JsonBody::object();
  body["name"] = trimmedText(name);
  body["phone"] = trimmedText(phone);
  body["email"] = trimmedText(email);
  if (tier) body["membership_tier_id"] = idOf(*tier);
  return body;
}

std::string gymActionDoneMessage(GymAction action, const std::string& memberName) {
  switch (action) {
    case GymAction::checkIn:
      return memberName + " checked in";
    case GymAction::enrollment:
      return "Enrolled successfully";
    case GymAction::registration:
      return "Member registered \u2014 sending to POS";
    case GymAction::renewal:
      return "Membership renewed \u2014 sending to POS";
    case GymAction::freeze:
      break;
  }
  return "Membership frozen";
}

std::string gymActionFailurePrefix(GymAction action) {
  switch (action) {
    case GymAction::checkIn:
      return "Check-in failed: ";
    case GymAction::enrollment:
      return "Enrollment failed: ";
    case GymAction::registration:
      return "Registration failed: ";
    case GymAction::renewal:
      return "Renewal failed: ";
    case GymAction::freeze:
      break;
  }
  return "Freeze failed: ";
}

Task<GymActionOutcome> performGymAction(std::shared_ptr<VerticalApiService> api, GymAction action,
                                        JsonBody body, std::string memberName) {
  ApiResponse answer;
  std::exception_ptr fault;
  try {
    auto asked = askServer(api, action, std::move(body));
    answer = co_await std::move(asked);
  } catch (...) {
    fault = std::current_exception();
  }
  if (fault) co_return GymActionOutcome{false, gymActionFailurePrefix(action) + errorText(fault)};
  if (answer.isSuccess()) co_return GymActionOutcome{true, gymActionDoneMessage(action, memberName)};
  std::string reason;
  if (answer.statusCode) {
    reason = answer.errorMessage().value_or("the server refused it (status " +
                                            std::to_string(*answer.statusCode) + ")");
  } else {
    reason = "the server could not be reached";
  }
  co_return GymActionOutcome{false, gymActionFailurePrefix(action) + reason};
}

}  // namespace morvane

#include "app/providers/gym/gym_actions.h"

#include <exception>
#include <utility>

#include "app/core/error_text.h"
#include "app/services/api/answer_names.h"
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

std::string gymActionLabel(GymAction action) {
  switch (action) {
    case GymAction::checkIn:
      return "Check-in";
    case GymAction::enrollment:
      return "Enrollment";
    case GymAction::registration:
      return "Registration";
    case GymAction::renewal:
      return "Renewal";
    case GymAction::freeze:
      break;
  }
  return "Freeze";
}

std::string gymActionFailurePrefix(GymAction action) {
  return gymActionLabel(action) + " failed: ";
}

namespace {

// A body member as an id text; empty when absent.
std::string bodyId(const JsonBody& body, const char* key) {
  const auto it = body.find(key);
  if (it == body.end() || it->is_null()) return {};
  return it->is_string() ? it->get<std::string>() : it->dump();
}

// What the answer must name for each action, and the words for what it did not name.
std::pair<ActionConfirmation, std::string> expectedAnswer(GymAction action, const JsonBody& body,
                                                          const std::string& memberName) {
  ActionConfirmation expected;
  const std::string member = bodyId(body, "entity_id");
  switch (action) {
    case GymAction::checkIn:
      expected.namedBy = {{"entity_id", member}, {"member_id", member}};
      if (!memberName.empty()) expected.namedBy.emplace_back("member_name", memberName);
      return {expected, "the member checked in"};
    case GymAction::enrollment:
      expected.namedBy = {{"class_schedule_id", bodyId(body, "class_schedule_id")}};
      return {expected, "the class"};
    case GymAction::registration:
      expected.namedBy = {{"id", ""}};
      return {expected, "the new member"};
    case GymAction::renewal:
    case GymAction::freeze:
      break;
  }
  expected.namedBy = {{"id", member}, {"entity_id", member}};
  expected.status = action == GymAction::renewal ? "active" : "frozen";
  expected.statusKeys = {"membership_status", "status"};
  return {expected, action == GymAction::renewal ? "the membership as active"
                                                 : "the membership as frozen"};
}

// How many of today's recent check-ins name the member.
int checkInsOf(const nlohmann::json& summary, const std::string& memberId,
               const std::string& memberName) {
  const auto recent = summary.find("recent_check_ins");
  if (recent == summary.end() || !recent->is_array()) return 0;
  int count = 0;
  for (const nlohmann::json& entry : *recent) {
    if (!entry.is_object()) continue;
    const auto id = entry.find("entity_id");
    const auto name = entry.find("member_name");
    const bool byId = id != entry.end() && !memberId.empty() &&
                      (id->is_string() ? id->get<std::string>() : id->dump()) == memberId;
    const bool byName = name != entry.end() && name->is_string() && !memberName.empty() &&
                        *name == memberName;
    if (byId || byName) ++count;
  }
  return count;
}

}  // namespace

Task<GymActionOutcome> performGymAction(std::shared_ptr<VerticalApiService> api, GymAction action,
                                        JsonBody body, std::string memberName,
                                        std::optional<nlohmann::json> todayBefore) {
  const std::string label = gymActionLabel(action);
  const auto [expected, what] = expectedAnswer(action, body, memberName);
  const std::string memberId = bodyId(body, "entity_id");
  ApiResponse answer;
  std::exception_ptr fault;
  try {
    auto asked = askServer(api, action, std::move(body));
    answer = co_await std::move(asked);
  } catch (...) {
    fault = std::current_exception();
  }
  if (fault) co_return GymActionOutcome{false, gymActionFailurePrefix(action) + errorText(fault)};
  if (answerConfirms(answer, expected)) {
    co_return GymActionOutcome{true, gymActionDoneMessage(action, memberName)};
  }
  if (answer.isSuccess()) {
    co_return GymActionOutcome{false, label + " not confirmed: the answer did not name " + what +
                                          ". Check before trying again.",
                               true};
  }
  if (answer.statusCode) {
    co_return GymActionOutcome{
        false, gymActionFailurePrefix(action) +
                   answer.errorMessage().value_or("the server refused it (status " +
                                                  std::to_string(*answer.statusCode) + ")")};
  }
  if (!answer.requestSent) {
    co_return GymActionOutcome{false,
                               gymActionFailurePrefix(action) + "the server could not be reached"};
  }
  // The answer was lost after the request went out. A check-in shows in today's check-ins.
  if (action == GymAction::checkIn && todayBefore) {
    std::optional<nlohmann::json> todayAfter;
    try {
      auto reading = api->getGymTodaySummary();
      todayAfter = co_await std::move(reading);
    } catch (const std::exception&) {
    }
    // Only a summary that lists today's check-ins can tell.
    if (todayAfter && todayAfter->is_object() && todayAfter->contains("recent_check_ins") &&
        (*todayAfter)["recent_check_ins"].is_array()) {
      if (checkInsOf(*todayAfter, memberId, memberName) >
          checkInsOf(*todayBefore, memberId, memberName)) {
        co_return GymActionOutcome{true, gymActionDoneMessage(action, memberName)};
      }
      co_return GymActionOutcome{
          false, "Check-in not recorded: the server did not answer, and today's check-ins show "
                 "no new one for " + memberName + ". Try again.",
          true};
    }
  }
  co_return GymActionOutcome{false,
                             "No answer from the server — the " + lowerCased(label) +
                                 " may have been recorded. Check before trying again.",
                             true};
}

}  // namespace morvane

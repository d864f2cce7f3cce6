#include "app/providers/gym/gym_actions.h"

#include <exception>
#include <utility>

#include "app/core/error_text.h"
#include "app/services/api/answer_names.h"
#include "app/services/api/api_response.h"
#include "app/services/hospitality/vertical_api_service.h"
#include "app/providers/gym/gym_data.h"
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

// What a member record says of the member's visits: the count and the last one, as sent.
std::string visitsOf(const nlohmann::json& member) {
  const auto count = member.find("visit_count");
  std::string text = count != member.end() && count->is_number() ? count->dump() : "";
  return text + "|" + gymText(member, "last_visit");
}

// The member of `memberId` as the server's member search lists it now; none when it cannot be
// read or does not list the member.
Task<std::optional<nlohmann::json>> memberAgain(std::shared_ptr<VerticalApiService> api,
                                                std::string memberId, std::string name) {
  std::vector<nlohmann::json> found;
  try {
    auto reading = api->searchMembers(name.empty() ? std::nullopt
                                                   : std::optional<std::string>(name));
    found = co_await std::move(reading);
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
  for (const nlohmann::json& member : found) {
    if (member.is_object() && bodyId(member, "id") == memberId) co_return member;
  }
  co_return std::nullopt;
}

}  // namespace

Task<GymActionOutcome> performGymAction(std::shared_ptr<VerticalApiService> api, GymAction action,
                                        JsonBody body, std::string memberName,
                                        std::optional<nlohmann::json> memberBefore,
                                        std::shared_ptr<SendOnce> sends) {
  const std::string label = gymActionLabel(action);
  // Sent once, with no key: the server has no way to take a repeated one once, so the second
  // press is refused here rather than sent. A freeze goes each time: sent again, it is told as
  // the membership already frozen, the state asked for.
  const bool once = sends && action != GymAction::freeze;
  std::optional<SendOnce::Ticket> ticket =
      once ? sends->begin(label + "." + body.dump()) : std::nullopt;
  if (once && !ticket) {
    co_return GymActionOutcome{false,
                               label + " is already being sent: its answer will show here."};
  }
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
  if (answer.statusCode && action == GymAction::freeze && !memberId.empty()) {
    // A second freeze is refused by a server that holds the membership frozen already: that is
    // the state staff asked for, so the member's record, read again, says whether it is.
    auto reading = memberAgain(api, memberId, memberName);
    const std::optional<nlohmann::json> memberNow = co_await std::move(reading);
    if (memberNow && gymText(*memberNow, "membership_status") == "frozen") {
      co_return GymActionOutcome{true, kGymAlreadyFrozen};
    }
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
  // The answer was lost after the request went out. There is no key to send it under again, so
  // it is settled by reading the one record it changed, the member: a visit count or last visit
  // that moved since the screen read it shows the check-in there. Either way it may have been
  // recorded, and nothing here sends it again.
  if (action == GymAction::checkIn && memberBefore && !memberId.empty()) {
    auto reading = memberAgain(api, memberId, memberName);
    const std::optional<nlohmann::json> memberAfter = co_await std::move(reading);
    if (memberAfter && visitsOf(*memberAfter) != visitsOf(*memberBefore)) {
      const std::string last = gymText(*memberAfter, "last_visit");
      const std::int64_t visits = gymCount(*memberAfter, "visit_count", -1);
      std::string shows = visits >= 0 ? std::to_string(visits) + " visits" : "a new visit";
      if (!last.empty()) shows += ", the last " + last;
      co_return GymActionOutcome{false,
                                 "No answer from the server \u2014 the check-in may have been "
                                 "recorded: " + memberName + "'s record now shows " + shows +
                                     ". Check before trying again.",
                                 true};
    }
  }
  co_return GymActionOutcome{false,
                             "No answer from the server — the " + lowerCased(label) +
                                 " may have been recorded. Check before trying again.",
                             true};
}

const Provider<SendOnce> gymActionSendsProvider("gymActionSendsProvider",
                                                [](Ref&) { return std::make_shared<SendOnce>(); });

}  // namespace morvane

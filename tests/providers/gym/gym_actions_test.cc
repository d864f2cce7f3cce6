// The reception's actions against each answer the server can give: only a 2xx answer counts as
// done; a refusal shows the server's text, no answer says the server could not be reached.
#include "app/providers/gym/gym_actions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/event_loop.h"
#include "tests/providers/gym/gym_world.h"

namespace morvane {
namespace {

using dev::DevReply;
using nlohmann::json;

struct ActionCase {
  GymAction action;
  const char* path;
  const char* done;
  const char* prefix;
};

const std::vector<ActionCase> kActions = {
    {GymAction::checkIn, "/api/v1/gym_check_ins", "Thandar Aye checked in", "Check-in failed: "},
    {GymAction::enrollment, "/api/v1/gym_reception/enroll_class", "Enrolled successfully",
     "Enrollment failed: "},
    {GymAction::registration, "/api/v1/gym_reception/register_member",
     "Member registered \u2014 sending to POS", "Registration failed: "},
    {GymAction::renewal, "/api/v1/gym_reception/renew_membership",
     "Membership renewed \u2014 sending to POS", "Renewal failed: "},
    {GymAction::freeze, "/api/v1/gym_reception/freeze_membership", "Membership frozen",
     "Freeze failed: "},
};

TEST(GymActionsTest, OnlyAnAnswerFrom200To299IsDone) {
  testing::GymWorld world;
  struct Answer {
    const char* label;
    DevReply reply;
    bool done;
    std::string reason;  // after the failure prefix
  };
  const std::vector<Answer> answers = {
      {"created", DevReply::json(201, {{"id", "x"}}), true, ""},
      {"empty 204", DevReply::empty(204), true, ""},
      {"refused", DevReply::error(422, "Membership has expired"), false, "Membership has expired"},
      {"refused without text", DevReply::json(409, json::object()), false,
       "the server refused it (status 409)"},
      {"no answer", DevReply::drop(), false, "the server could not be reached"},
  };
  for (const ActionCase& action : kActions) {
    for (const Answer& answer : answers) {
      SCOPED_TRACE(std::string(action.path) + " " + answer.label);
      world.server->script("POST", action.path, {answer.reply});
      const GymActionOutcome outcome = runUntilDone(
          performGymAction(world.api, action.action, memberBody({{"id", "gym-m1"}}), "Thandar Aye"));
      EXPECT_EQ(outcome.done, answer.done);
      EXPECT_EQ(outcome.message, answer.done ? std::string(action.done)
                                             : std::string(action.prefix) + answer.reason);
    }
  }
}

TEST(GymActionsTest, BodiesCarryIdsAsSentAndOnlyWhatWasChosen) {
  EXPECT_EQ(memberBody({{"id", 17}, {"name", "A"}}).dump(), R"({"entity_id":17})");
  EXPECT_EQ(registrationBody("  Ma Hla ", "", "", std::nullopt).dump(),
            R"({"name":"Ma Hla","phone":"","email":""})");
  EXPECT_EQ(registrationBody("Ma Hla", " 09 1 ", " a@b.test ", json{{"id", "gtier-gold"}}).dump(),
            R"({"name":"Ma Hla","phone":"09 1","email":"a@b.test","membership_tier_id":"gtier-gold"})");
}

}  // namespace
}  // namespace morvane

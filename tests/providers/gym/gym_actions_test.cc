// The reception's actions against each answer the server can give: only an answer that names what
// was done counts; a refusal shows the server's text, an answer that names nothing is not
// confirmed, a lost answer may have been recorded, and a server not there could not be reached.
#include "app/providers/gym/gym_actions.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/event_loop.h"
#include "app/utils/text.h"
#include "tests/providers/gym/gym_world.h"
#include "tests/support/started_task.h"

namespace morvane {
namespace {

using dev::DevReply;
using nlohmann::json;

struct ActionCase {
  GymAction action;
  const char* path;
  json named;  // an answer that names what was done
  const char* done;
  const char* prefix;
  const char* what;  // what an answer that names nothing did not name
};

const std::vector<ActionCase> kActions = {
    {GymAction::checkIn, "/api/v1/gym_check_ins", {{"id", "chk-1"}, {"entity_id", "gym-m1"}},
     "Thandar Aye checked in", "Check-in failed: ", "the member checked in"},
    {GymAction::enrollment, "/api/v1/gym_reception/enroll_class",
     {{"class_schedule_id", "cls-1"}, {"enrolled_count", 5}}, "Enrolled successfully",
     "Enrollment failed: ", "the class"},
    {GymAction::registration, "/api/v1/gym_reception/register_member",
     {{"id", "gym-m9"}, {"name", "Thandar Aye"}}, "Member registered \u2014 sending to POS",
     "Registration failed: ", "the new member"},
    {GymAction::renewal, "/api/v1/gym_reception/renew_membership",
     {{"id", "gym-m1"}, {"membership_status", "active"}},
     "Membership renewed \u2014 sending to POS", "Renewal failed: ", "the membership as active"},
    {GymAction::freeze, "/api/v1/gym_reception/freeze_membership",
     {{"id", "gym-m1"}, {"membership_status", "frozen"}}, "Membership frozen", "Freeze failed: ",
     "the membership as frozen"},
};

JsonBody bodyFor(GymAction action) {
  const json member = {{"id", "gym-m1"}, {"name", "Thandar Aye"}};
  if (action == GymAction::enrollment) return enrollmentBody({{"id", "cls-1"}}, member);
  if (action == GymAction::registration) {
    return registrationBody("Thandar Aye", "", "", std::nullopt);
  }
  return memberBody(member);
}

TEST(GymActionsTest, OnlyAnAnswerThatNamesWhatWasDoneIsDone) {
  testing::GymWorld world;
  enum class Told { done, failed, notConfirmed, mayBeRecorded };
  struct Answer {
    const char* label;
    std::optional<DevReply> reply;  // none: the server is not there
    Told told;
    std::string reason;  // after the failure prefix
  };
  const std::vector<Answer> answers = {
      {"named", std::nullopt, Told::done, ""},  // the action's own named answer
      {"a portal's page", DevReply::text(200, "<html>Sign in</html>", "text/html"),
       Told::notConfirmed, ""},
      {"an empty object", DevReply::json(json::object()), Told::notConfirmed, ""},
      {"not ok", DevReply::json({{"ok", false}}), Told::notConfirmed, ""},
      {"empty 204", DevReply::empty(204), Told::notConfirmed, ""},
      {"another member", DevReply::json({{"entity_id", "gym-m2"},
                                         {"class_schedule_id", "cls-2"},
                                         {"membership_status", "expired"}}),
       Told::notConfirmed, ""},
      {"refused", DevReply::error(422, "Membership has expired"), Told::failed,
       "Membership has expired"},
      {"refused without text", DevReply::json(409, json::object()), Told::failed,
       "the server refused it (status 409)"},
      {"answer lost", DevReply::drop(), Told::mayBeRecorded, ""},
  };
  for (const ActionCase& action : kActions) {
    const std::string label = gymActionLabel(action.action);
    for (const Answer& answer : answers) {
      SCOPED_TRACE(std::string(action.path) + " " + answer.label);
      world.server->script("POST", action.path,
                           {answer.reply.value_or(DevReply::json(201, action.named))});
      const GymActionOutcome outcome = runUntilDone(
          performGymAction(world.api, action.action, bodyFor(action.action), "Thandar Aye"));
      EXPECT_EQ(outcome.done, answer.told == Told::done);
      EXPECT_EQ(outcome.unconfirmed,
                answer.told == Told::notConfirmed || answer.told == Told::mayBeRecorded);
      switch (answer.told) {
        case Told::done:
          EXPECT_EQ(outcome.message, action.done);
          break;
        case Told::failed:
          EXPECT_EQ(outcome.message, action.prefix + answer.reason);
          break;
        case Told::notConfirmed:
          EXPECT_EQ(outcome.message, label + " not confirmed: the answer did not name " +
                                         action.what + ". Check before trying again.");
          break;
        case Told::mayBeRecorded:
          EXPECT_EQ(outcome.message, "No answer from the server \u2014 the " + lowerCased(label) +
                                         " may have been recorded. Check before trying again.");
          break;
      }
    }
  }
  world.server->stop();
  const GymActionOutcome down = runUntilDone(
      performGymAction(world.api, GymAction::checkIn, bodyFor(GymAction::checkIn), "Thandar Aye"));
  EXPECT_FALSE(down.done || down.unconfirmed);
  EXPECT_EQ(down.message, "Check-in failed: the server could not be reached");
}

// Each action pressed again while it is out sends nothing and says so; the first press's answer
// is what counts. A freeze goes again: a second one is told as the membership already frozen.
TEST(GymActionsTest, AnActionPressedAgainWhileItIsOutIsSentOnce) {
  testing::GymWorld world;
  const auto sends = std::make_shared<SendOnce>();
  for (const ActionCase& action : kActions) {
    if (action.action == GymAction::freeze) continue;
    SCOPED_TRACE(action.path);
    const auto press = [&] {
      return performGymAction(world.api, action.action, bodyFor(action.action), "Thandar Aye",
                              std::nullopt, sends);
    };
    world.server->script("POST", action.path, {DevReply::json(201, action.named).held()});
    testing::StartedTask<GymActionOutcome> first(press());
    testing::StartedTask<GymActionOutcome> second(press());
    ASSERT_TRUE(pumpUntil([&] { return second.done(); }));
    const GymActionOutcome refused = second.get();
    EXPECT_FALSE(refused.done || refused.unconfirmed);
    EXPECT_EQ(refused.message,
              gymActionLabel(action.action) + " is already being sent: its answer will show here.");
    ASSERT_TRUE(world.server->answerDelayedNow());
    ASSERT_TRUE(pumpUntil([&] { return first.done(); }));
    EXPECT_EQ(first.get().message, action.done);
    EXPECT_EQ(world.server->received("POST", action.path).size(), 1u);
  }
}

// A check-in whose answer was lost is settled by reading the member's record again, never by a
// list of the newest check-ins (which a stored one can fall off): it may have been recorded,
// with what the record shows, and nothing is sent a second time.
TEST(GymActionsTest, ACheckInWhoseAnswerWasLostIsSettledByTheMembersRecord) {
  const std::string mayBe =
      "No answer from the server \u2014 the check-in may have been recorded";
  const std::string check = ". Check before trying again.";
  struct Case {
    const char* name;
    bool recorded;
    bool membersReadable;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"recorded after twelve other check-ins", true, true,
       mayBe + ": Thandar Aye's record now shows 43 visits, the last 2026-12-16T09:15" + check},
      {"not recorded", false, true, mayBe + check},
      {"members unreadable", true, false, mayBe + check},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::GymWorld world;
    json member = {{"id", "gym-m1"}, {"name", "Thandar Aye"}, {"visit_count", 42},
                   {"last_visit", "2026-12-14"}};
    const json before = member;
    // Twelve others checked in since the screen last read anything: the server's list of the ten
    // newest check-ins no longer tells, and is not read.
    world.server->api("POST", "/gym_check_ins", [&](dev::DevRequest&) {
      if (c.recorded) {
        member["visit_count"] = 43;
        member["last_visit"] = "2026-12-16T09:15";
      }
      return DevReply::drop();
    });
    world.server->api("GET", "/entities", [&](dev::DevRequest&) {
      if (!c.membersReadable) return DevReply::error(500, "down");
      return DevReply::json({{"data", json::array({member})}});
    });
    const GymActionOutcome outcome =
        runUntilDone(performGymAction(world.api, GymAction::checkIn, bodyFor(GymAction::checkIn),
                                      "Thandar Aye", before));
    EXPECT_FALSE(outcome.done);
    EXPECT_TRUE(outcome.unconfirmed);
    EXPECT_EQ(outcome.message, c.message);
    EXPECT_EQ(world.server->count("POST", "/api/v1/gym_check_ins"), 1u);
    EXPECT_EQ(world.server->count("GET", "/api/v1/gym_reception/today_summary"), 0u);
  }
}

// A freeze the server refuses is a failure unless the member's record, read again, shows the
// membership frozen: then it is the state staff asked for, and is told as that.
TEST(GymActionsTest, AFreezeRefusedForAFrozenMembershipReadsAsFrozen) {
  struct Case {
    const char* name;
    std::optional<const char*> statusOnServer;  // none: the members cannot be read
    bool done;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"already frozen", "frozen", true, kGymAlreadyFrozen},
      {"expired", "expired", false, "Freeze failed: The membership cannot be frozen now"},
      {"members unreadable", std::nullopt, false,
       "Freeze failed: The membership cannot be frozen now"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::GymWorld world;
    world.server->script("POST", "/api/v1/gym_reception/freeze_membership",
                         {DevReply::error(422, "The membership cannot be frozen now")});
    world.server->api("GET", "/entities", [&](dev::DevRequest&) {
      if (!c.statusOnServer) return DevReply::error(500, "down");
      return DevReply::json(
          {{"data",
            json::array({{{"id", "gym-m2"}, {"name", "Other"}, {"membership_status", "frozen"}},
                         {{"id", "gym-m1"},
                          {"name", "Thandar Aye"},
                          {"membership_status", *c.statusOnServer}}})}});
    });
    const GymActionOutcome outcome = runUntilDone(
        performGymAction(world.api, GymAction::freeze, bodyFor(GymAction::freeze), "Thandar Aye"));
    EXPECT_EQ(outcome.done, c.done);
    EXPECT_FALSE(outcome.unconfirmed);
    EXPECT_EQ(outcome.message, c.message);
    EXPECT_EQ(world.server->count("POST", "/api/v1/gym_reception/freeze_membership"), 1u);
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

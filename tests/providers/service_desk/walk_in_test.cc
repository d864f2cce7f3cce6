// A walk-in's request, total and sending: what the server is sent, and what staff are told for
// each answer it can give, with one key kept across the tries of one walk-in.
#include "app/providers/service_desk/walk_in.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/providers/service_desk/service_desk_world.h"

namespace morvane {
namespace {

using dev::DevReply;
using nlohmann::json;

const JsonMaps kServices = {{{"id", "s1"}, {"name", "Massage"}, {"price", 150}},
                            {{"id", "s2"}, {"name", "Facial"}, {"price", 200.0}},
                            {{"id", "s3"}}};

TEST(WalkInBodyTest, TotalAndBodyFollowThePicksInOrder) {
  EXPECT_DOUBLE_EQ(walkInTotal(kServices), 350);
  EXPECT_DOUBLE_EQ(walkInTotal({{{"price", "150"}}}), 0);  // a text price counts nothing
  // The same service twice goes twice; a missing name goes as null; no customer, no key.
  const JsonMaps twice = {kServices[0], kServices[0], kServices[2]};
  EXPECT_EQ(walkInBody(twice, {{"id", "u2"}, {"name", "Thiri"}}, std::nullopt).dump(),
            R"({"services":[{"id":"s1","name":"Massage"},{"id":"s1","name":"Massage"},)"
            R"({"id":"s3","name":null}],"staff_id":"u2"})");
  EXPECT_EQ(walkInBody({}, {{"id", 7}}, json{{"id", "cust-1"}, {"name", "Hnin"}}).dump(),
            R"({"entity_id":"cust-1","services":[],"staff_id":7})");
}

TEST(WalkInKeysTest, OneWalkInKeepsItsKeyUntilAccepted) {
  int made = 0;
  WalkInKeys keys([&] { return "k" + std::to_string(++made); });
  const json first = {{"staff_id", "u1"}};
  EXPECT_EQ(keys.keyFor(first), "k1");
  EXPECT_EQ(keys.keyFor(first), "k1");
  EXPECT_EQ(keys.keyFor({{"staff_id", "u2"}}), "k2");  // another walk-in
  keys.accepted();
  EXPECT_EQ(keys.keyFor({{"staff_id", "u2"}}), "k3");
}

TEST(SendWalkInTest, EachAnswerIsToldApartAndARetrySendsTheSameKey) {
  testing::ServiceDeskWorld world;
  int made = 0;
  auto keys = std::make_shared<WalkInKeys>([&] { return "key-" + std::to_string(++made); });
  const std::string path = "/api/v1/walk_in_queue";
  world.server->script("POST", path,
                       {DevReply::error(422, "Thiri is fully booked"), DevReply::empty(503),
                        DevReply::drop(), DevReply::json(201, {{"id", "w1"}}),
                        DevReply::json(201, {{"id", "w2"}})});
  const json body = walkInBody(kServices, {{"id", "u1"}}, std::nullopt);
  struct Step {
    WalkInResult result;
    std::string message;
  };
  const std::vector<Step> steps = {
      {WalkInResult::refused, "Thiri is fully booked"},
      {WalkInResult::refused, "Walk-in refused by the server (503)"},
      {WalkInResult::unreachable, kWalkInUnreachable},
      {WalkInResult::created, "Walk-in session created"},
  };
  for (const Step& step : steps) {
    const WalkInOutcome outcome = runUntilDone(sendWalkIn(world.api, keys, body));
    EXPECT_EQ(outcome.result, step.result) << step.message;
    EXPECT_EQ(outcome.message, step.message);
  }
  // The next walk-in is another request.
  EXPECT_EQ(runUntilDone(sendWalkIn(world.api, keys, body)).result, WalkInResult::created);
  const auto sent = world.server->received("POST", path);
  ASSERT_EQ(sent.size(), 5u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(sent[i].header("idempotency-key"), "key-1") << i;
  EXPECT_EQ(sent[4].header("idempotency-key"), "key-2");
  EXPECT_EQ(json::parse(sent[0].body), body);
}

}  // namespace
}  // namespace morvane

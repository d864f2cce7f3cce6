// What an online action's answer must say to count as done: the record acted on, and its new
// status, in a JSON object from the server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/services/api/answer_names.h"
#include "app/services/api/api_response.h"

namespace morvane {
namespace {

using nlohmann::json;

// Builds an answer as if it had already arrived, so the checks run with no server. Only the
// status, body and content type are set; the other fields of the response keep their defaults.
// Most rows rely on the JSON content type, and the portal row passes its own.
ApiResponse answered(int status, json body, std::string contentType = "application/json") {
  ApiResponse response;
  response.statusCode = status;
  response.data = std::move(body);
  response.contentType = std::move(contentType);
  return response;
}

// Each row pairs one expectation with one answer. The refused rows mostly spoil a single thing in
// an answer that would otherwise confirm, so a failing row points at the rule that broke. The 422
// row carries the right id and status, which shows that the body alone is not enough.
TEST(AnswerConfirmsTest, OnlyTheRecordInItsNewStatusConfirms) {
  const ActionConfirmation stay = recordWithStatus("res-1", "checked_out");
  ActionConfirmation order = recordWithStatus("17", "ready");
  // The envelope is a place to look, not a demand: the record confirms both under "delivery_order"
  // and at the top level. The order also shows ids compared as text, since the number 17 matches
  // "17".
  order.envelope = "delivery_order";
  ActionConfirmation member;
  // One matching name is enough. The answer holding only entity_id "m1" and membership_status
  // "frozen" confirms, although it has neither id nor status.
  member.namedBy = {{"id", "m1"}, {"entity_id", "m1"}};
  member.status = "frozen";
  member.statusKeys = {"membership_status", "status"};
  ActionConfirmation created;
  // An empty expected id means that the id is not known beforehand, so 42 confirms while an empty
  // text does not.
  created.namedBy = {{"id", ""}};
  struct Case {
    const char* name;
    // A reference to the locals above, which therefore have to outlive the table.
    const ActionConfirmation& expected;
    ApiResponse answer;
    bool confirms;
  };
  const std::vector<Case> cases = {
      {"the stay checked out", stay, answered(200, {{"id", "res-1"}, {"status", "checked_out"}}),
       true},
      {"a portal's page", stay, answered(200, "<html>Sign in</html>", "text/html"), false},
      {"the page's text sent as JSON", stay, answered(200, "checked_out"), false},
      {"an empty object", stay, answered(200, json::object()), false},
      {"not ok", stay, answered(200, {{"ok", false}}), false},
      {"another stay", stay, answered(200, {{"id", "res-2"}, {"status", "checked_out"}}), false},
      {"the old status", stay, answered(200, {{"id", "res-1"}, {"status", "checked_in"}}), false},
      {"no status", stay, answered(200, {{"id", "res-1"}}), false},
      {"a refusal naming it", stay, answered(422, {{"id", "res-1"}, {"status", "checked_out"}}),
       false},
      {"a wrapped order, id a number", order,
       answered(200, {{"delivery_order", {{"id", 17}, {"status", "ready"}}}}), true},
      {"an order unwrapped", order, answered(200, {{"id", "17"}, {"status", "ready"}}), true},
      {"a wrapped order not ready", order,
       answered(200, {{"delivery_order", {{"id", 17}, {"status", "preparing"}}}}), false},
      {"the member by entity", member, answered(200, {{"entity_id", "m1"},
                                                      {"membership_status", "frozen"}}),
       true},
      {"the member still active", member,
       answered(200, {{"id", "m1"}, {"membership_status", "active"}}), false},
      {"a record the server made", created, answered(201, {{"id", 42}}), true},
      {"a record with an empty id", created, answered(201, {{"id", ""}, {"name", "x"}}), false},
      // An id is a text or a whole number, as every id from outside is read.
      {"an id that is a flag", created, answered(201, {{"id", true}}), false},
      {"an id that is a fraction", created, answered(201, {{"id", 1.5}}), false},
      {"an id that is an object", created, answered(201, {{"id", json::object()}}), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(answerConfirms(c.answer, c.expected), c.confirms) << c.name;
  }
}

// A create accepts an answer without client_uuid as long as it has a usable id, but a client_uuid
// that differs from "local-1" rules the answer out. An update goes by the id alone: "srv-7"
// matches even beside the client_uuid "local-1".
TEST(AnswerNamesTest, ACreateIsNamedByItsClientUuidAndAnUpdateByTheIdItWasSentUnder) {
  const AnswerNames create{"local-1"};
  // The flag marks the name as the id the update was sent under; the create leaves it at its
  // default.
  const AnswerNames update{"srv-7", true};
  struct Case {
    const char* name;
    const AnswerNames& names;
    ApiResponse answer;
    bool named;
  };
  const std::vector<Case> cases = {
      {"made, naming the create", create, answered(201, {{"id", 7}, {"client_uuid", "local-1"}}),
       true},
      {"made, with the server's id only", create, answered(201, {{"id", 7}}), true},
      {"another create's record", create, answered(201, {{"id", 7}, {"client_uuid", "local-2"}}),
       false},
      {"an id that is a flag", create, answered(201, {{"id", true}}), false},
      {"the record changed", update, answered(200, {{"id", "srv-7"}, {"name", "Tea"}}), true},
      // The record keeps the id it was created under here: still the answer on this change.
      {"the record keeps its creation's id", update,
       answered(200, {{"id", "srv-7"}, {"client_uuid", "local-1"}}), true},
      {"another record", update, answered(200, {{"id", "srv-8"}, {"client_uuid", "local-8"}}),
       false},
      {"a maintenance page", update, answered(200, {{"error", "maintenance"}}), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(answerNames(c.answer, c.names), c.named) << c.name;
  }
}

}  // namespace
}  // namespace morvane

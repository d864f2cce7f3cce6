/*
 * Table-driven checks of how one operation's entry in the server's reply becomes something the
 * terminal can store and show. A failure object goes with its HTTP status through
 * parseStockOpFailure, which sorts it into a conflict or a rejection and picks the operator's
 * text. A success entry goes through stockOpSuccess, which reduces it to a fixed set of fields.
 * Both work on parsed JSON and give an empty result when the input lacks the shape they need. The
 * JSON type keeps insertion order, so comparing dumped strings also pins the key order.
 */
#include "app/services/stock/stock_op_outcome.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace morvane {
namespace {

using Json = nlohmann::ordered_json;

const std::string kStale =
    "The document changed after this tablet mirrored it. Retry so yours applies against the fresh "
    "state, or drop your change.";

TEST(StockOpOutcomeTest, FailuresReadAsConflictsOrRejectionsWithTheOperatorText) {
  struct Case {
    const char* failure;
    StockOpOutcomeKind kind;
    // Set for conflicts only. A rejection is expected without a code even when its entry had one,
    // such as period_locked.
    std::optional<std::string> code;
    // Compared with a compact dump, so it must have no spaces and must keep the server's key
    // order. An absent state, or one that is not an object (such as [1]), is expected as {}.
    const char* serverState;
    std::string text;
  };
  const std::vector<Case> cases = {
      {R"({"code": "stale_version", "server": {"status": "approved", "data_version": 7}})",
       StockOpOutcomeKind::conflict, "stale_version", R"({"status":"approved","data_version":7})",
       kStale},
      {R"({"code": "po_closed", "server": {"status": "closed"}})", StockOpOutcomeKind::conflict,
       "po_closed", R"({"status":"closed"})",
       "The purchase order is \"closed\" and can no longer be received against. What you queued "
       "was not applied — confirm it did not reach the server and discard it."},
      {R"({"conflict": "count_completed"})", StockOpOutcomeKind::conflict, "count_completed", "{}",
       "The count is \"?\" and no longer accepts new numbers. Your queued count was not applied — "
       "discard it or check the count before deleting anything."},
      {R"({"code": "transfer_cancelled", "server": [1]})", StockOpOutcomeKind::conflict,
       "transfer_cancelled", "{}",
       "The transfer was cancelled while you were offline. Your queued receipt was not applied — "
       "discard it."},
      // "conflict" wins over a rejection code; an unknown conflict code gets the general remedy.
      {R"({"conflict": "moved", "code": "period_locked"})", StockOpOutcomeKind::conflict, "moved",
       "{}", "Re-read the document and decide."},
      // The fixed texts win over the server's own words.
      {R"({"code": "period_locked", "error": "locked"})", StockOpOutcomeKind::rejection,
       std::nullopt, "{}",
       "The stock period is closed for this date — this op cannot be applied. See the business "
       "cut-off setting."},
      {R"({"code": "negative_stock_blocked"})", StockOpOutcomeKind::rejection, std::nullopt, "{}",
       "Applying this would take the stock below zero and negative stock is not allowed for this "
       "business."},
      {R"({"code": "not_authorized"})", StockOpOutcomeKind::rejection, std::nullopt, "{}",
       "Your role is not permitted to perform this action — ask someone with inventory rights to "
       "review this op."},
      {R"({"code": "document_not_reversible"})", StockOpOutcomeKind::rejection, std::nullopt, "{}",
       "The document is in a state that cannot accept this op."},
      {R"({"code": "invalid_stock_op"})", StockOpOutcomeKind::rejection, std::nullopt, "{}",
       "The queued op was incomplete or malformed — it cannot be applied as queued."},
      {R"({"code": "internal_error"})", StockOpOutcomeKind::rejection, std::nullopt, "{}",
       "The server could not apply this op (its error, not yours). It was recorded and will be "
       "retried."},
      {R"({"code": "weird", "error": "Bin 4 is frozen"})", StockOpOutcomeKind::rejection,
       std::nullopt, "{}", "Bin 4 is frozen"},
      {R"({"code": "weird", "error": 12})", StockOpOutcomeKind::rejection, std::nullopt, "{}",
       "The server refused this op."},
      {R"({})", StockOpOutcomeKind::rejection, std::nullopt, "{}", "The server refused this op."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failure);
    // Status 200 is deliberate: a request can succeed as a whole and still report failures for
    // single operations, so a good status must not hide them.
    const auto outcome = parseStockOpFailure(Json::parse(c.failure), 200);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->kind, c.kind);
    EXPECT_EQ(outcome->code, c.code);
    EXPECT_EQ(outcome->serverState.dump(), c.serverState);
    EXPECT_EQ(outcome->text, c.text);
  }
}

TEST(StockOpOutcomeTest, NoStatusOrANonObjectFailureReadsAsNothing) {
  // The same code with a status is a conflict in the table above; here the missing status alone
  // makes the result empty.
  EXPECT_FALSE(parseStockOpFailure(Json::parse(R"({"code": "po_closed"})"), std::nullopt));
  EXPECT_FALSE(parseStockOpFailure(Json("po_closed"), 422));
  // An empty array is not treated like an empty object, which reads as a general rejection.
  EXPECT_FALSE(parseStockOpFailure(Json::array(), 422));
}

TEST(StockOpOutcomeTest, ASuccessEntryNeedsATextClientIdAndKeepsOnlyAnObjectDocument) {
  // The numeric server_id 512 must come out as the string "512", and the unknown key "extra" must
  // be dropped.
  const auto full = stockOpSuccess(Json::parse(
      R"({"client_uuid": "u1", "op_type": "count_line", "server_id": 512, "status": "applied",
          "document": {"id": "l1"}, "extra": true})"));
  ASSERT_TRUE(full);
  EXPECT_EQ(full->dump(),
            R"({"client_uuid":"u1","op_type":"count_line","server_id":"512","status":"applied",)"
            R"("document":{"id":"l1"}})");

  // Absent text fields become empty strings, while a document that is not an object becomes null,
  // so the shape stays the same for every accepted entry.
  const auto bare = stockOpSuccess(Json::parse(R"({"client_uuid": "u2", "document": "x"})"));
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->dump(),
            R"({"client_uuid":"u2","op_type":"","server_id":"","status":"","document":null})");

  // Unlike server_id, a numeric client_uuid is not turned into text: the entry is refused.
  EXPECT_FALSE(stockOpSuccess(Json::parse(R"({"client_uuid": 7})")));
  EXPECT_FALSE(stockOpSuccess(Json::parse(R"(["u1"])")));
}

}  // namespace
}  // namespace morvane

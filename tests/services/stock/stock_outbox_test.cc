// The stock outbox: merging, selection, the wire form, the push's verdicts and conflict review.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/database/daos/stock_dao.h"
#include "app/services/stock/stock_pending_ops.h"
#include "app/services/sync/database_sync_bookkeeping.h"
#include "tests/services/stock/outbox_fixture.h"
#include "tools/dev_server/demo_stock.h"
#include "tools/dev_server/sync_backend.h"

namespace morvane {
namespace {

using testing::OutboxTest;

// Drives the outbox from enqueue to settlement. The helpers queue work as rows of
// pending_stock_ops, push() sends what is due to the fixture's development server, and the tests
// then read the rows back by id. Ids come from a counter, so the first operation is op-1. The id
// an enqueue call returns is also the client_uuid sent to the server, which lets a scripted reply
// name an operation by it.
class StockOutboxTest : public OutboxTest {
 protected:
  StockOutboxTest() : outbox(*db, [this] { return "op-" + std::to_string(++nextId); }) {}

  // The base version is fixed at 4, which the wire form test expects to see and the retry test
  // expects to be replaced.
  std::string receipt(const std::string& order, const std::string& line, double quantity) {
    return await(outbox.enqueueReceiptLine(4, order, line, "u1", quantity));
  }
  std::string count(const std::string& take, const std::string& line, double counted,
                    std::optional<std::string> zone = std::nullopt) {
    return await(
        outbox.enqueueCountLine(2, take, "p1", "product", line, counted, std::nullopt, "u1", zone));
  }
  std::string waste() {
    return await(
        outbox.enqueueWasteEntry(std::nullopt, std::nullopt, "p9", "spoiled", now(), 1.5, "u1"));
  }
  // The column name is joined into the SQL because a placeholder can bind only a value. A NULL
  // column reads back as "<null>".
  std::string column(const std::string& id, const std::string& name) {
    return scalar("SELECT " + name + " FROM pending_stock_ops WHERE id = ?", {id});
  }
  // An empty result means that no row matched. Settled operations are removed from the table, so
  // the tests read "<deleted>" as settled or discarded.
  std::string statusOf(const std::string& id) {
    const std::string status = column(id, "status");
    return status.empty() ? "<deleted>" : status;
  }
  // Answers the stock push with `reply(ops)`, where ops are the operations the request carried.
  void serve(std::function<Json(const Json& ops)> reply, int status = 200) {
    // The callback is copied into the handler and so outlives this call, but what it captured by
    // reference must live until the last push. The status is the same for each request the handler
    // answers.
    server->api("POST", "/sync/stock_ops", [reply, status](DevRequest& r) {
      return DevReply::json(status, reply(r.json()["ops"]));
    });
  }
  // Returns how many operations got a verdict that counts. Successes, conflicts and refusals named
  // in the reply count one each; a duplicate without a result counts nothing, and neither do
  // operations put back because the whole request failed.
  int push() { return await(sync->pushStockOps()); }

  // Declared before the outbox so that the counter is initialized before the object whose id
  // callback uses it.
  int nextId = 0;
  StockPendingOps outbox;
};

TEST_F(StockOutboxTest, RepeatedWorkOnALineMergesOnlyIntoAnOperationThatWasNeverSent) {
  const std::string first = receipt("po-1", "A", 2);
  // Receipts add up: 2 and then 3 on the same line leave one operation with 5.0, under the id of
  // the first.
  EXPECT_EQ(receipt("po-1", "A", 3), first);
  EXPECT_NE(receipt("po-1", "B", 1), first);  // another line, another operation
  EXPECT_EQ(column(first, "payload"), R"({"id":"A","quantity_received":5.0})");

  const std::string counted = count("st-1", "L", 7, "back");
  EXPECT_EQ(count("st-1", "L", 4), counted);  // a count replaces; an absent zone keeps the old one
  EXPECT_EQ(
      column(counted, "payload"),
      R"({"id":"L","item_type":"product","item_id":"p1","counted_quantity":4.0,"zone":"back"})");

  // Once the push has taken it, the server may apply it without our hearing back: new work goes
  // into a new operation, and stays there even after the taken one is put back unanswered.
  answer("POST", "/sync/stock_ops", {DevReply::drop()});
  // A dropped connection settles nothing, and the operation goes back to pending. Status alone
  // therefore cannot tell a fresh operation from one the server may already have applied.
  EXPECT_EQ(push(), 0);
  EXPECT_EQ(statusOf(first), "pending");
  // Merging here would turn 5.0 into 6.0 under an id the server may already know. If it had
  // applied the 5, it would report the resend as a duplicate and the extra unit would be lost,
  // hence the separate operation of 1.0.
  const std::string later = receipt("po-1", "A", 1);
  EXPECT_NE(later, first);
  EXPECT_EQ(column(first, "payload"), R"({"id":"A","quantity_received":5.0})");
  EXPECT_EQ(column(later, "payload"), R"({"id":"A","quantity_received":1.0})");

  EXPECT_NE(waste(), waste());  // waste entries are never merged
}

TEST_F(StockOutboxTest, TheWireFormCarriesOnlyTheColumnsThatAreSetAndThePayloadAsAnObject) {
  receipt("po-1", "A", 2);
  waste();
  // An empty object carries no verdicts, so the push ends without settling anything; only the
  // request it sent matters here.
  serve([](const Json&) { return Json::object(); });
  push();
  const auto sent = bodies("POST", "/sync/stock_ops");
  ASSERT_EQ(sent.size(), 1u);
  // The waste entry has no document and no base version, and both keys must be left out rather
  // than sent as null. The expected time is read after the entry was queued, so the test needs the
  // fixture's clock to stand still in between.
  EXPECT_EQ(sent[0].dump(),
            R"({"ops":[{"base_data_version":4,"client_uuid":"op-1","document_id":"po-1",)"
            R"("op_type":"receipt_line","payload":{"id":"A","quantity_received":2.0},)"
            R"("user_id":"u1"},{"client_uuid":"op-2","op_type":"waste_entry","payload":)"
            R"({"product_id":"p9","quantity":1.5,"reason":"spoiled","recorded_at":")" +
                now().toIso8601String() + R"("},"user_id":"u1"}]})");
  // Key order as built (the parsed copy above sorts them).
  EXPECT_NE(server->received().back().body.find(R"({"client_uuid":"op-1","op_type":"receipt_line",)"
                                                R"("document_id":"po-1","base_data_version":4,)"),
            std::string::npos);
}

TEST_F(StockOutboxTest, AWasteEntryCarriesTheSignedIdOfItsUploadedPhoto) {
  const std::string withPhoto = await(outbox.enqueueWasteEntry(
      "loc-1", "dropped", "p9", "damaged", now(), 2, "u1", std::string("blob-signed-7")));
  EXPECT_EQ(Json::parse(column(withPhoto, "payload")).value("photo_blob_id", ""), "blob-signed-7");
  // Without a photo the key is absent from the payload, not null or empty.
  EXPECT_FALSE(Json::parse(column(waste(), "payload")).contains("photo_blob_id"));
  serve([](const Json&) { return Json::object(); });
  push();
  const auto sent = bodies("POST", "/sync/stock_ops");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["ops"][0]["payload"]["photo_blob_id"], "blob-signed-7");
}

TEST_F(StockOutboxTest, EachVerdictSettlesCountsOrKeepsItsOperation) {
  // The stock take starts with line L1 only, so that the line returned for L2 can be seen joining
  // it without disturbing what was there.
  sql("INSERT INTO stock_takes (id, business_id, status, items_json) VALUES "
      "('st-1', 'b1', 'in_progress', '[{\"id\":\"L1\",\"counted_quantity\":\"3\"}]')");
  struct Case {
    std::string name;
    std::string list;  // "succeeded", "duplicates", "failed", or "" (not named)
    Json entry;        // without its client_uuid
    std::string status;
    int attempts;
    std::string lastError;
    std::string token;
    std::string serverPayload;
    // Whether this entry adds one to the number push() returns.
    bool counted;
  };
  const std::string periodText =
      "The stock period is closed for this date — this op cannot be applied. See the business "
      "cut-off setting.";
  // A duplicate is judged by the result stored under "result", and without one it is simply
  // settled. Conflicts keep their token and server state and use no attempt; refusals go back to
  // pending with one attempt and a text. An operation the reply does not name stays "syncing".
  // Refusals and conflicts under "failed" count towards the push's total, but the same outcomes
  // under "duplicates" do not.
  const std::vector<Case> cases = {
      {"applied", "succeeded", Json::object(), "<deleted>", 0, "<null>", "<null>", "<null>", true},
      {"applied with the order", "succeeded",
       Json::parse(R"({"document": {"id": "po-R", "status": "received", "data_version": 3}})"),
       "<deleted>", 0, "<null>", "<null>", "<null>", true},
      {"seen before, no result", "duplicates", Json::object(), "<deleted>", 0, "<null>", "<null>",
       "<null>", false},
      {"seen before, applied", "duplicates", Json::parse(R"({"result": {"document": {"id": "x",
       "status": "received", "data_version": 1}}})"),
       "<deleted>", 0, "<null>", "<null>", "<null>", true},
      {"seen before, conflict", "duplicates",
       Json::parse(R"({"result": {"code": "po_closed", "server": {"status": "closed"}}})"),
       "conflict", 0, "<null>", "po_closed", R"({"status":"closed"})", false},
      // Refused the first time and again now: an attempt like any refusal.
      {"seen before, refused", "duplicates",
       Json::parse(R"({"result": {"code": "period_locked"}})"), "pending", 1, periodText, "<null>",
       "<null>", false},
      {"stale", "failed",
       Json::parse(
           R"({"code": "stale_version", "server": {"status": "approved", "data_version": 7}})"),
       "conflict", 0, "<null>", "stale_version", R"({"status":"approved","data_version":7})", true},
      {"closed, no state", "failed", Json::parse(R"({"conflict": "po_closed"})"), "conflict", 0,
       "<null>", "po_closed", "{}", true},
      {"period locked", "failed", Json::parse(R"({"code": "period_locked", "error": "locked"})"),
       "pending", 1, periodText, "<null>", "<null>", true},
      {"own words", "failed", Json::parse(R"({"code": "odd", "error": "Bin frozen"})"), "pending",
       1, "Bin frozen", "<null>", "<null>", true},
      {"no words", "failed", Json::object(), "pending", 1, "The server refused this op.", "<null>",
       "<null>", true},
      {"not named", "", Json::object(), "syncing", 0, "<null>", "<null>", "<null>", false},
  };
  std::vector<std::string> ids;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // Each receipt is for line A, so each case needs its own order or the receipts would merge
    // into one operation. Case 1 uses po-R because its reply carries that order as the document.
    ids.push_back(receipt(i == 1 ? "po-R" : "po-" + std::to_string(i), "A", 1));
  }
  const std::string countOp = count("st-1", "L2", 9);
  const std::string wasteOp = waste();
  // Captures by reference because the ids exist only after enqueueing; the handler runs while
  // push() is being awaited, when the locals are still alive.
  serve([&](const Json& ops) {
    Json reply = {
        {"succeeded", Json::array()}, {"duplicates", Json::array()}, {"failed", Json::array()}};
    for (std::size_t i = 0; i < cases.size(); ++i) {
      if (cases[i].list.empty()) continue;
      Json entry = cases[i].entry;
      entry["client_uuid"] = ids[i];
      reply[cases[i].list].push_back(entry);
    }
    // For a count, the returned document is the single line, which has to be merged into the stock
    // take's items by its id.
    reply["succeeded"].push_back(
        {{"client_uuid", countOp}, {"document", {{"id", "L2"}, {"counted_quantity", "9"}}}});
    reply["succeeded"].push_back({{"client_uuid", wasteOp}, {"document", {{"id", "w"}}}});
    // An id the terminal never sent, an id that is not text and an entry that is not an object
    // must be passed over without changing the total or stopping the other verdicts.
    reply["succeeded"].push_back({{"client_uuid", "never-sent"}});
    reply["failed"].push_back({{"client_uuid", 17}, {"code", "period_locked"}});
    reply["failed"].push_back("junk");
    // Twelve receipts, one count and one waste entry: all fourteen must travel in one request.
    EXPECT_EQ(ops.size(), cases.size() + 2);
    return reply;
  });

  int counted = 2;  // the count and the waste entry
  for (const Case& c : cases) counted += c.counted ? 1 : 0;
  // Eight of the cases count, and the count and waste entry bring the total to 10.
  EXPECT_EQ(push(), counted);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(statusOf(ids[i]), cases[i].status);
    // The row is gone, so there are no columns left to compare.
    if (cases[i].status == "<deleted>") continue;
    EXPECT_EQ(column(ids[i], "attempts"), std::to_string(cases[i].attempts));
    EXPECT_EQ(column(ids[i], "last_error"), cases[i].lastError);
    EXPECT_EQ(column(ids[i], "conflict_token"), cases[i].token);
    const std::string payload = column(ids[i], "conflict_server_payload");
    if (cases[i].serverPayload == "<null>") {
      EXPECT_EQ(payload, "<null>");
    } else {
      // Compared as parsed JSON, so the key order of the stored text does not matter.
      EXPECT_EQ(Json::parse(payload), Json::parse(cases[i].serverPayload));
    }
  }
  // The document that came back with the receipt's success has reached the local copy of the
  // order.
  EXPECT_EQ(scalar("SELECT status FROM purchase_orders WHERE id = 'po-R'"), "received");
  EXPECT_EQ(
      Json::parse(scalar("SELECT items_json FROM stock_takes WHERE id = 'st-1'")),
      Json::parse(R"([{"id":"L1","counted_quantity":"3"},{"id":"L2","counted_quantity":"9"}])"));
  EXPECT_EQ(statusOf(countOp), "<deleted>");
  EXPECT_EQ(statusOf(wasteOp), "<deleted>");
  // Exactly one line is logged. The waste entry's document has no local copy to update, which is
  // reported but does not keep the operation from being settled.
  EXPECT_EQ(logged, std::vector<std::string>{
                        "[SYNC] stock op waste_entry returned an unhandled document render; "
                        "mirror untouched"});
}

TEST_F(StockOutboxTest, APushWithoutAUsableAnswerLosesNothingAndCountsNoAttempt) {
  struct Case {
    std::string name;
    DevReply reply;
    std::string statusAfter;
  };
  const std::vector<Case> cases = {
      {"no answer", DevReply::drop(), "pending"},
      {"a list", DevReply::json(200, Json::array()), "pending"},
      {"not JSON", DevReply::text(200, "<html>", "text/html"), "pending"},
      {"an error page", DevReply::text(502, "<html>", "text/html"), "pending"},
      // An accepted request whose answer names nothing leaves them taken; the next push sends
      // them at once.
      {"an object without verdicts", DevReply::json(200, Json::object()), "syncing"},
  };
  // One operation goes through each of the cases in turn, so every round also proves that the
  // round before left it ready to be sent again at once.
  const std::string id = receipt("po-1", "A", 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the request log so that the check for exactly one request covers this round only.
    server->clearReceived();
    answer("POST", "/sync/stock_ops", {c.reply});
    EXPECT_EQ(push(), 0);
    EXPECT_EQ(statusOf(id), c.statusAfter);
    EXPECT_EQ(column(id, "attempts"), "0");
    EXPECT_EQ(requests("POST", "/sync/stock_ops").size(), 1u);
  }
  serve([](const Json& ops) {
    return Json{{"succeeded", {{{"client_uuid", ops[0]["client_uuid"]}}}}};
  });
  // The last round left the operation "syncing". This push must pick it up all the same, or an
  // answer without verdicts would strand it.
  EXPECT_EQ(push(), 1);
  EXPECT_EQ(statusOf(id), "<deleted>");
  EXPECT_EQ(push(), 0);  // nothing due: no request
  // One request from the last round and one from the successful push; the push with nothing due
  // added none.
  EXPECT_EQ(requests("POST", "/sync/stock_ops").size(), 2u);
}

TEST_F(StockOutboxTest, ARequestRefusedAsAWholeCountsARefusalOnEachOperationItDidNotJudge) {
  const std::string receiptOp = receipt("po-1", "A", 2);
  const std::string countOp = count("st-1", "L1", 4);
  const std::string wasteOp = waste();

  // An expired sign-in: every operation goes back to the queue with the reason, using up none of
  // its attempts (a night signed out must not make receipts fail for good).
  answer("POST", "/sync/stock_ops",
         {DevReply::error(401, "Invalid token"), DevReply::error(401, "Invalid token")});
  // The clock does not move between the rounds, so the second request shows that a rejected
  // sign-in starts no waiting time.
  for (int round = 1; round <= 2; ++round) {
    EXPECT_EQ(push(), 0);
    for (const std::string& id : {receiptOp, countOp, wasteOp}) {
      SCOPED_TRACE(id);
      EXPECT_EQ(statusOf(id), "pending");
      EXPECT_EQ(column(id, "attempts"), "0");
      EXPECT_EQ(column(id, "last_error"),
                "The server did not accept this terminal's sign-in (error 401). The op waits "
                "and is sent again once signed in.");
    }
  }
  EXPECT_EQ(requests("POST", "/sync/stock_ops").size(), 2u);

  // Any other refusal counts one on each operation it did not judge, which then backs off; those
  // it judged keep their own verdict. Then, signed in again, they go through once each.
  bool refusing = true;
  server->api("POST", "/sync/stock_ops", [&refusing](DevRequest& r) {
    const Json ops = r.json()["ops"];
    if (refusing) {
      // The body of an error reply is still read for verdicts. Operations are sent in queue order,
      // so ops[1] is the count; the receipt and the waste entry are left without a verdict.
      return DevReply::json(
          503, Json{{"error", "busy"},
                    {"failed",
                     {{{"client_uuid", ops[1]["client_uuid"]}, {"code", "period_locked"}}}}});
    }
    Json done = Json::array();
    for (const Json& op : ops) done.push_back({{"client_uuid", op["client_uuid"]}});
    return DevReply::json(200, Json{{"succeeded", done}});
  });
  // Only the count was judged by name. The other two each record a refusal and an attempt but are
  // not part of the total.
  EXPECT_EQ(push(), 1);
  EXPECT_EQ(column(countOp, "attempts"), "1");
  EXPECT_EQ(column(countOp, "last_error"),
            "The stock period is closed for this date — this op cannot be applied. See the "
            "business cut-off setting.");
  EXPECT_EQ(column(receiptOp, "last_error"),
            "The server refused to save this op (error 503). It will be retried automatically.");
  EXPECT_EQ(column(wasteOp, "attempts"), "1");
  EXPECT_EQ(push(), 0);  // backing off: no request
  EXPECT_EQ(requests("POST", "/sync/stock_ops").size(), 3u);

  refusing = false;
  // A first refusal waits 60 seconds, so two minutes make all three operations due again.
  advanceMinutes(2);
  EXPECT_EQ(push(), 3);
  EXPECT_TRUE(await(outbox.unsettledOps()).empty());
  EXPECT_EQ(bodies("POST", "/sync/stock_ops").back()["ops"].size(), 3u);
}

// Time is moved by hand to check both sides of each early wait. Refusals fall at minutes 0, 1, 3
// and 7, which gives waits of 60, 120 and 240 seconds, doubling each time.
TEST_F(StockOutboxTest, RefusalsBackOffAndTheTenthGivesUpVisibly) {
  const std::string id = receipt("po-1", "A", 2);
  serve([](const Json& ops) {
    return Json{{"failed", {{{"client_uuid", ops[0]["client_uuid"]}, {"code", "not_authorized"}}}}};
  });
  EXPECT_EQ(push(), 1);
  EXPECT_EQ(push(), 0);  // the first refusal waits 60 s
  advanceMinutes(1);
  EXPECT_EQ(push(), 1);
  advanceMinutes(1);
  EXPECT_EQ(push(), 0);  // the second waits 120 s
  advanceMinutes(1);
  EXPECT_EQ(push(), 1);
  // Three refusals: 240 s. Three minutes after the last it is not due, four minutes after it is.
  advanceMinutes(3);
  EXPECT_EQ(push(), 0);
  advanceMinutes(1);
  EXPECT_EQ(push(), 1);
  // Plain doubling would make the wait after the sixth refusal 60 × 32 = 1920 seconds, or 32
  // minutes. Steps of 30 minutes succeed only because the wait stops growing at or below that
  // length.
  for (int attempt = 5; attempt <= 10; ++attempt) {
    advanceMinutes(30);
    EXPECT_EQ(push(), 1);
  }
  EXPECT_EQ(statusOf(id), "failed");
  EXPECT_EQ(column(id, "attempts"), "10");
  // Ten hours is far beyond any wait seen above, so a push of 0 shows that the operation has given
  // up rather than being between attempts.
  advanceMinutes(600);
  EXPECT_EQ(push(), 0);
  // Ten refusals and ten requests: the pushes that returned 0 on the way sent nothing.
  EXPECT_EQ(requests("POST", "/sync/stock_ops").size(), 10u);

  // Still unsettled (it holds its document and counts as queued), and staff see it.
  EXPECT_EQ(await(outbox.unsettledOps()).size(), 1u);
  EXPECT_TRUE(await(db->stockDao().hasBlockingStockOp("po-1")));
  DatabaseSyncBookkeeping records(db);
  // The text staff see is that of the last refusal, kept in last_error.
  const auto errors = await(records.failedQueueErrors());
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0],
            "Your role is not permitted to perform this action — ask someone with inventory "
            "rights to review this op.");
}

TEST_F(StockOutboxTest, AConflictWaitsForTheOperatorAndHoldsNothing) {
  const std::string retried = receipt("po-1", "A", 2);
  const std::string taken = receipt("po-2", "A", 2);
  const std::string dropped = receipt("po-3", "A", 2);
  serve([](const Json& ops) {
    Json failed = Json::array();
    for (const auto& op : ops) {
      // The reply gives each order version 9, while the receipts were queued against version 4.
      // The tests below tell by that number whether the server's state was taken over.
      failed.push_back(
          {{"client_uuid", op["client_uuid"]},
           {"code", "stale_version"},
           {"server", {{"id", op["document_id"]}, {"status", "approved"}, {"data_version", 9}}}});
    }
    return Json{{"failed", failed}};
  });
  EXPECT_EQ(push(), 3);
  // Names any operation left over in the failure output, which the plain emptiness check after it
  // would not do.
  for (const auto& op : await(outbox.unsettledOps())) ADD_FAILURE() << op.toString();
  EXPECT_TRUE(await(outbox.unsettledOps()).empty());               // not queued...
  EXPECT_FALSE(await(db->stockDao().hasBlockingStockOp("po-1")));  // ...and holds no document
  EXPECT_EQ(push(), 0);  // never pushed again until the operator acts

  // Retrying moves the base version from 4 to the server's 9 and clears the conflict. With the old
  // base the next push would be judged against a version that is already out of date.
  EXPECT_TRUE(await(outbox.retry(retried)));
  EXPECT_EQ(statusOf(retried), "pending");
  EXPECT_EQ(column(retried, "base_data_version"), "9");
  EXPECT_EQ(column(retried, "conflict_token"), "<null>");
  // Taking the server's state drops the queued receipt and writes the state kept with the conflict
  // to the local order, so version 9 appears there without another request.
  EXPECT_TRUE(await(outbox.takeServerState(taken)));
  EXPECT_EQ(statusOf(taken), "<deleted>");
  EXPECT_EQ(scalar("SELECT data_version FROM purchase_orders WHERE id = 'po-2'"), "9");
  EXPECT_TRUE(await(outbox.discard(dropped)));
  EXPECT_EQ(statusOf(dropped), "<deleted>");
  // The retry has already made this operation pending, so discarding it is refused and the queued
  // work is kept.
  EXPECT_FALSE(await(outbox.discard(retried)));  // only a conflict can be discarded
}

TEST_F(StockOutboxTest, TheDemoServerSettlesWhatTheTerminalQueued) {
  // Replaces the scripted replies with the demo backend, so that the terminal's requests meet a
  // server that keeps track of the operations it has seen.
  dev::installDemoStock(*server, dev::SyncBackend::install(*server));
  const std::string first = receipt("po-1", "A", 2);
  const std::string second = waste();
  EXPECT_EQ(push(), 2);
  EXPECT_EQ(statusOf(first), "<deleted>");
  EXPECT_EQ(statusOf(second), "<deleted>");
  // The same operation sent again (its answer lost) is reported as seen before, and settles.
  const std::string cid = receipt("po-2", "B", 1);
  // Gives the new operation the client id that the first push already settled. The row keeps its
  // own local id, so it can still be looked up after the server has answered for op-1.
  sql("UPDATE pending_stock_ops SET client_uuid = 'op-1' WHERE id = ?", {cid});
  EXPECT_EQ(push(), 0);  // a duplicate without a result is settled but not counted
  EXPECT_EQ(statusOf(cid), "<deleted>");
}

TEST_F(StockOutboxTest, OneDocumentsPushSendsOnlyItsOperationsAndNeverBesideAFullSync) {
  std::vector<std::string> sentDocuments;
  bool refuse = false;
  // The flag is captured by reference, so changing it between pushes turns the same handler from
  // accepting to refusing.
  serve([&](const Json& ops) {
    Json reply = {
        {"succeeded", Json::array()}, {"duplicates", Json::array()}, {"failed", Json::array()}};
    for (const auto& op : ops) {
      sentDocuments.push_back(op["document_id"]);
      Json entry = {{"client_uuid", op["client_uuid"]}};
      if (refuse) entry["code"] = "period_locked";
      reply[refuse ? "failed" : "succeeded"].push_back(entry);
    }
    return reply;
  });
  count("st-1", "L1", 4);
  count("st-1", "L2", 0);
  const std::string other = count("st-2", "L1", 7);
  const std::string receipted = receipt("po-1", "A", 1);

  // The result here is the number of the document's operations still waiting, not the number
  // judged as with push(). Both counts for st-1 were accepted, so it is 0.
  EXPECT_EQ(await(sync->pushStockOpsOf("st-1")), 0);
  EXPECT_EQ(sentDocuments, (std::vector<std::string>{"st-1", "st-1"}));
  EXPECT_EQ(statusOf(other), "pending");
  EXPECT_EQ(statusOf(receipted), "pending");

  // A refused count stays in the outbox and is counted as still waiting.
  refuse = true;
  count("st-1", "L3", 2);
  // The refused count for L3 is the only operation of st-1 left, which gives 1.
  EXPECT_EQ(await(sync->pushStockOpsOf("st-1")), 1);

  // A full sync that starts while the document's push runs is skipped, so nothing goes twice.
  refuse = false;
  sentDocuments.clear();
  bool pushed = false;
  // The lambda captures nothing and takes pointers as parameters. A coroutine copies its
  // parameters into its own frame, whereas captures would live in the temporary lambda object,
  // which is destroyed at the end of this statement while the push may still be suspended.
  spawn([](SyncService* s, bool* done) -> Task<void> {
    co_await s->pushStockOpsOf("st-2");
    *done = true;
  }(sync.get(), &pushed));
  EXPECT_EQ(await(sync->fullSync()).status, SyncStatus::skipped);
  // The push runs in the background, so its end has to be awaited before its results are read.
  ASSERT_TRUE(pumpUntil([&] { return pushed; }));
  EXPECT_EQ(statusOf(other), "<deleted>");
  // Had the full sync run, st-2 could have been sent twice and the waiting receipt for po-1 would
  // have gone out as well.
  EXPECT_EQ(sentDocuments, std::vector<std::string>{"st-2"});
}

}  // namespace
}  // namespace morvane

// The stock workflows on small mirror fixtures: the checks, the mirror's line and its queued
// operation together, transfer drafts against the server, and settling refused operations.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "app/database/daos/stock_dao.h"
#include "app/services/stock/stock_module.h"
#include "tests/services/stock/outbox_fixture.h"
#include "tests/support/started_task.h"
#include "tools/dev_server/demo_stock.h"
#include "tools/dev_server/sync_backend.h"

namespace morvane {
namespace {

using testing::OutboxTest;
using Json = nlohmann::ordered_json;

// Drives StockModule against a real database and a scripted dev server. Receipts and counts change
// a mirrored document and queue an operation in one transaction; the tests read both back with
// SQL. Transfer drafts and the steps of a stock take go straight to the server, where idempotency
// keys tell a repeat from a new request. The last tests put queued operations into conflict or
// failed and settle them through the review actions. The function here stands in for the
// waiting-count check that completing a take asks for, and reports none.
Task<int> noCountsWaiting() { co_return 0; }

// Adds the module under test and small documents in the mirror. The order, take and transfer
// helpers store one document each in a chosen status, and must run before a call that works on
// that document.
class StockModuleTest : public OutboxTest {
 protected:
  // Ids are numbered instead of random, so a test can look up its first operation as op-1.
  StockModuleTest() : module(db, client(), [this] { return "op-" + std::to_string(++nextId); }) {}

  ApiClient client() {
    ApiClientOptions o;
    o.baseUrl = server->apiUrl();
    o.store = std::make_shared<testing::FakeSecureStore>(std::map<std::string, std::string>{{"jwt", "tok"}});
    o.clock = clock.get();
    o.retryDelays = {};
    return ApiClient(o);
  }

  // Two lines of one product on purpose: receipts go to the first.
  void order(const std::string& status) {
    // The 5 already received is stored as text while the ordered 10 is a number, so a receipt has
    // to read a numeric string. Version 7 is what a queued receipt should carry as its base.
    await(db->stockDao().upsertPurchaseOrder(Json{
        {"id", "po-1"},
        {"status", status},
        {"po_number", "PO-1"},
        {"items", Json::array({{{"id", "L1"}, {"product", {{"id", "P1"}, {"name", "Milk"}}},
                                {"quantity_ordered", 10}, {"quantity_received", "5"}},
                               {{"id", "L2"}, {"product", {{"id", "P1"}, {"name", "Milk"}}}},
                               {{"id", "L3"}, {"ingredient", {{"id", "I1"}, {"name", "Salt"}}}}})},
        {"data_version", 7}}));
  }
  void take(const std::string& status) {
    // Only C1 has a zone, which a count on that line is expected to carry into its operation.
    await(db->stockDao().upsertStockTake(Json{
        {"id", "st-1"},
        {"status", status},
        {"items", Json::array({{{"id", "C1"}, {"product", {{"id", "P1"}}}, {"zone", "Front"}},
                               {{"id", "C2"}, {"ingredient", {{"id", "I1"}}}}})},
        {"data_version", 3}}));
  }
  void transfer(const std::string& status) {
    await(db->stockDao().upsertStockTransfer(
        Json{{"id", "tr-1"},
             {"status", status},
             {"items", Json::array({{{"id", "T1"}, {"product", {{"id", "P1"}}},
                                     {"quantity_sent", 10}}})},
             {"data_version", 2}}));
  }
  std::string items(const std::string& table, const std::string& id) {
    // The table name is joined in because SQL can bind values but not identifiers; the id is
    // bound.
    return scalar("SELECT items_json FROM " + table + " WHERE id = ?", {id});
  }
  std::int64_t ops() {
    return std::stoll(scalar("SELECT COUNT(*) FROM pending_stock_ops"));
  }
  // An operation the push left in `status`, with the server's state.
  std::string refused(const std::string& status, const std::string& code,
                      const std::string& serverState) {
    // Goes through the module rather than inserting a row, so the order must accept receipts. Each
    // call also adds 1 to the mirrored line, which later totals have to include.
    const bool queued = await(module.receiveIntoPurchaseOrder("P1", "po-1", 1, "u1"));
    // EXPECT rather than ASSERT, because a failed ASSERT returns without a value and so can't be
    // used in a function that returns a string.
    EXPECT_TRUE(queued);
    // The receipt may have merged into an operation queued before.
    const std::string id = scalar("SELECT id FROM pending_stock_ops ORDER BY rowid DESC LIMIT 1");
    // Writes the state a finished push would leave behind, without running one. The 10 attempts
    // give the retry test something to see reset.
    sql("UPDATE pending_stock_ops SET status = ?, conflict_token = ?, conflict_server_payload = ?, "
        "attempts = 10, last_error = 'refused', client_uuid = ? WHERE id = ?",
        {status, code, serverState, id, id});
    return id;
  }
  std::optional<PendingStockOp> op(const std::string& id) {
    return await(db->stockDao().getStockOp(id));
  }

  // Declared ahead of module, so the counter is 0 before the module receives the generator that
  // increments it.
  int nextId = 0;
  StockModule module;
};

TEST_F(StockModuleTest, ReceivingChecksTheQuantityTheOrderAndTheItem) {
  struct Case {
    const char* status;
    const char* item;
    double quantity;
    bool recorded;
  };
  // Only closed and cancelled orders refuse here; an order that is already received, or still a
  // draft, takes a receipt. P9 is on no line of the order. A quantity of 1,000,000 passes and
  // 8,850,000,000,065 does not, so the upper limit lies between them.
  const Case cases[] = {
      {"sent", "P1", 0, false},      {"sent", "P1", -1, false},   {"closed", "P1", 2, false},
      {"cancelled", "P1", 2, false}, {"sent", "P9", 2, false},    {"received", "P1", 2, true},
      {"draft", "I1", 2.5, true},    {"partial", "P1", 0.5, true},
      // A barcode read as a quantity, and what no number is.
      {"sent", "P1", 8850000000065, false},
      {"sent", "P1", std::numeric_limits<double>::infinity(), false},
      {"sent", "P1", std::numeric_limits<double>::quiet_NaN(), false},
      {"sent", "P1", 1'000'000, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.status) + " " + c.item + " " + std::to_string(c.quantity));
    // Starts each case with an empty outbox, so the count below is 0 or 1 for this case alone.
    sql("DELETE FROM pending_stock_ops");
    order(c.status);
    // Taken after order() has rewritten the document, so a later difference can only come from the
    // receipt.
    const std::string before = items("purchase_orders", "po-1");
    EXPECT_EQ(await(module.receiveIntoPurchaseOrder(c.item, "po-1", c.quantity, "u1")), c.recorded);
    EXPECT_EQ(ops(), c.recorded ? 1 : 0);
    // Both sides are booleans: the lines must change when the receipt is recorded and stay
    // identical when it is refused.
    EXPECT_EQ(items("purchase_orders", "po-1") != before, c.recorded);
  }
  EXPECT_FALSE(await(module.receiveIntoPurchaseOrder("P1", "po-missing", 1, "u1")));
}

TEST_F(StockModuleTest, AReceiptLandsOnTheFirstLineOfItsItemWithTheOrdersVersion) {
  order("sent");
  ASSERT_TRUE(await(module.receiveIntoPurchaseOrder("P1", "po-1", 3, "u1")));
  const Json lines = Json::parse(items("purchase_orders", "po-1"));
  // The mirror holds the running total, 5 + 3 = 8, as text.
  EXPECT_EQ(lines[0]["quantity_received"], "8.0");
  EXPECT_FALSE(lines[1].contains("quantity_received"));
  const auto queued = op("op-1");
  ASSERT_TRUE(queued);
  EXPECT_EQ(queued->baseDataVersion, 7);
  // The operation carries the 3 that arrived, not the new total of 8.
  EXPECT_EQ(queued->payload, R"({"id":"L1","quantity_received":3.0})");
}

TEST_F(StockModuleTest, CountsNeedAnOpenTakeAndTheLineOfTheItem) {
  struct Case {
    const char* status;
    const char* line;
    const char* item;
    bool recorded;
  };
  // Line and item have to agree: C1 holds P1, so counting I1 on it is refused, as is C9, which the
  // take doesn't have. Unlike a receipt, a count of 0 is valid, since an empty shelf is a result.
  const Case cases[] = {
      {"in_progress", "C1", "P1", true},   {"pending_review", "C1", "P1", false},
      {"in_progress", "C1", "I1", false},  {"in_progress", "C9", "P1", false},
      {"in_progress", "C2", "I1", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.status) + " " + c.line + " " + c.item);
    sql("DELETE FROM pending_stock_ops");
    take(c.status);
    EXPECT_EQ(await(module.recordCountLine(c.line, c.item, "st-1", "u1", 0)), c.recorded);
    EXPECT_EQ(ops(), c.recorded ? 1 : 0);
  }
  // The first case's count of 0 was written to the mirror with its zone and item type queued.
  sql("DELETE FROM pending_stock_ops");
  // Stored afresh so that C1 starts without a count, and the 0 found below can only be the one
  // recorded next.
  take("in_progress");
  ASSERT_TRUE(await(module.recordCountLine("C1", "P1", "st-1", "u1", 0)));
  EXPECT_EQ(Json::parse(items("stock_takes", "st-1"))[0]["counted_quantity"], "0.0");
  // The outbox was just emptied, so the query finds this one operation. It carries the counted
  // figure itself, not a difference.
  EXPECT_EQ(op(scalar("SELECT id FROM pending_stock_ops"))->payload,
            R"({"id":"C1","item_type":"product","item_id":"P1","counted_quantity":0.0,)"
            R"("zone":"Front"})");
}

// A transfer already marked received still takes receipts, so goods can arrive in several parts; a
// draft or cancelled one has nothing on its way.
TEST_F(StockModuleTest, TransferReceiptsNeedAShippedTransfer) {
  for (const auto& [status, recorded] : std::vector<std::pair<std::string, bool>>{
           {"draft", false}, {"cancelled", false}, {"in_transit", true}, {"received", true}}) {
    SCOPED_TRACE(status);
    sql("DELETE FROM pending_stock_ops");
    transfer(status);
    EXPECT_EQ(await(module.receiveTransferLine("P1", "tr-1", "u1", 4)), recorded);
    EXPECT_EQ(ops(), recorded ? 1 : 0);
  }
  // The loop left the transfer in status received, which accepts receipts, so the refusal here
  // comes from the quantity 0.
  EXPECT_FALSE(await(module.receiveTransferLine("P1", "tr-1", "u1", 0)));
}

TEST_F(StockModuleTest, ShrinkageIsWhatWasSentAndNotReceived) {
  struct Case {
    Json line;
    double lost;
  };
  // The loss is sent less received, never below 0: 10 sent and 12 received gives 0, not -2.
  // Numeric strings count as numbers, a missing received quantity as 0, and a sent quantity that
  // can't be read yields no loss.
  const Case cases[] = {
      {{{"quantity_sent", 10}, {"quantity_received", 12}}, 0},
      {{{"quantity_sent", 10}, {"quantity_received", 7.5}}, 2.5},
      {{{"quantity_sent", "10"}, {"quantity_received", "4"}}, 6},
      {{{"quantity_sent", 3}}, 3},
      {{{"quantity_sent", "many"}, {"quantity_received", 1}}, 0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(StockModule::transferShrinkage(c.line), c.lost);
}

TEST_F(StockModuleTest, TheMirrorChangeAndItsOperationLandTogetherOrNotAtAll) {
  order("sent");
  take("in_progress");
  transfer("in_transit");
  // Makes the insert of the operation fail inside the module's transaction. Any change to the
  // mirror has to be rolled back with it, otherwise the tablet would show a quantity that the
  // server is never told about.
  sql("CREATE TRIGGER outbox_full BEFORE INSERT ON pending_stock_ops "
      "BEGIN SELECT RAISE(ABORT, 'outbox full'); END");
  // Kept as raw text, so the comparison after the failures notices any rewrite of the lines.
  const std::string orderLines = items("purchase_orders", "po-1");
  const std::string takeLines = items("stock_takes", "st-1");
  const std::string transferLines = items("stock_transfers", "tr-1");
  EXPECT_ANY_THROW(await(module.receiveIntoPurchaseOrder("P1", "po-1", 1, "u1")));
  EXPECT_ANY_THROW(await(module.recordCountLine("C1", "P1", "st-1", "u1", 4)));
  EXPECT_ANY_THROW(await(module.receiveTransferLine("P1", "tr-1", "u1", 1)));
  EXPECT_EQ(items("purchase_orders", "po-1"), orderLines);
  EXPECT_EQ(items("stock_takes", "st-1"), takeLines);
  EXPECT_EQ(items("stock_transfers", "tr-1"), transferLines);
}

TEST_F(StockModuleTest, ADraftCreatedBeforeIsOnlyShippedAgain) {
  // No business is given, and the draft stores "-" in its place.
  const std::string draft = await(module.createOutboundDraft(
      std::nullopt, "loc-a", Json::array({{{"product_id", "P1"}, {"quantity_sent", 2}}}), "loc-b",
      "Kitchen"));
  EXPECT_EQ(scalar("SELECT business_id || '|' || notes || '|' || sync_status FROM "
                   "stock_transfer_drafts WHERE id = ?",
                   {draft}),
            "-|Scanned in from this tablet|draft");

  // First send: created, then the ship step is refused; the server's id is kept.
  answer("POST", "/stock_transfers",
         {DevReply::json(201, {{"id", "tr-9"}, {"status", "draft"}, {"items", Json::array()}})});
  answer("POST", "/stock_transfers/tr-9/ship", {DevReply::error(422, "Not ready", "invalid")});
  // Creating succeeded, so the status returned is that of the ship step, which failed.
  EXPECT_EQ(await(module.spoolTransferDraft(draft)).statusCode, 422);
  // The draft is now "created" and keeps tr-9. That stored id is what lets the next send skip the
  // create step.
  EXPECT_EQ(scalar("SELECT server_transfer_id || '|' || sync_status || '|' || last_error || '|' "
                   "|| attempts FROM stock_transfer_drafts WHERE id = ?",
                   {draft}),
            "tr-9|created|Not ready|1");
  const Json created = bodies("POST", "/stock_transfers").at(0);
  EXPECT_EQ(created["stock_transfer"]["items"][0]["product_id"], "P1");
  // A search from the end limited to position 0 returns 0 only if the key starts with the draft's
  // id and a dot.
  EXPECT_EQ(requests("POST", "/stock_transfers").at(0).headers.at("idempotency-key").rfind(
                draft + ".", 0),
            0u);
  EXPECT_EQ(created["stock_transfer"]["client_uuid"], draft);

  // Second send: only the ship step.
  answer("POST", "/stock_transfers/tr-9/ship", {DevReply::json({{"id", "tr-9"}})});
  EXPECT_EQ(await(module.spoolTransferDraft(draft)).statusCode, 200);
  // Still the single create request of the first send; a second would have made another transfer
  // of the same goods.
  EXPECT_EQ(requests("POST", "/stock_transfers").size(), 1u);
  EXPECT_EQ(scalar("SELECT sync_status FROM stock_transfer_drafts WHERE id = ?", {draft}),
            "created_shipped");
}

// Each step of a take is sent once: pressed again while it is out nothing goes, and pressed
// again after the server took it the same answer comes back with nothing sent. A refused step
// goes again under a new key (judged anew); one whose answer was lost under the same key.
TEST_F(StockModuleTest, EachStepOfATakeIsSentOnce) {
  using Step = std::function<Task<StockModule::TakeStep>(const StockTake&)>;
  struct Case {
    const char* name;
    const char* status;
    std::string path;
    Step step;
  };
  // Each step starts from the status it applies to: a take is completed while in progress, and
  // recounted or approved while pending review.
  const std::vector<Case> cases = {
      {"complete", "in_progress", "/stock_takes/st-1/complete",
       [&](const StockTake& t) {
         return module.completeStockTake(t, [] { return noCountsWaiting(); });
       }},
      {"recount", "pending_review", "/stock_takes/st-1/recount",
       [&](const StockTake& t) { return module.recountStockTake(t, {"C1"}); }},
      {"approve", "pending_review", "/stock_takes/st-1/approve",
       [&](const StockTake& t) { return module.approveStockTake(t); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    take(c.status);
    const StockTake shown = *await(module.stockTake("st-1"));
    // The held reply keeps the first request unanswered until answerDelayedNow, which gives the
    // second press time to overlap with it.
    answer("POST", c.path, {DevReply::json({{"id", "st-1"}}).held()});
    testing::StartedTask<StockModule::TakeStep> first(c.step(shown));
    testing::StartedTask<StockModule::TakeStep> second(c.step(shown));
    // The second press has to finish while the first still waits, and reports that it sent
    // nothing.
    ASSERT_TRUE(pumpUntil([&] { return second.done(); }));
    EXPECT_FALSE(second.get().sent);
    ASSERT_TRUE(server->answerDelayedNow());
    ASSERT_TRUE(pumpUntil([&] { return first.done(); }));
    EXPECT_EQ(first.get().response.statusCode, 200);
    // Uses the same copy of the take as before, so the module returns the answer it already has.
    // Here sent is true although no new request goes out, as the count of 1 below proves.
    const StockModule::TakeStep again = await(c.step(shown));
    EXPECT_TRUE(again.sent);
    EXPECT_EQ(again.response.statusCode, 200);
    ASSERT_EQ(requests("POST", c.path).size(), 1u);

    // The take moved on (a pull): the step is a new one.
    sql("UPDATE stock_takes SET data_version = data_version + 1 WHERE id = 'st-1'");
    // Read again because the earlier copy still has the old data_version. The new copy is one
    // above the 3 that take() stores, and that makes the step a new one.
    const StockTake moved = *await(module.stockTake("st-1"));
    answer("POST", c.path,
           {DevReply::error(409, "The take is frozen"), DevReply::drop(),
            DevReply::json({{"id", "st-1"}})});
    EXPECT_EQ(await(c.step(moved)).response.statusCode, 409);
    // The dropped connection gives a response without a status code, so the outcome is unknown to
    // the module.
    EXPECT_FALSE(await(c.step(moved)).response.statusCode);
    EXPECT_EQ(await(c.step(moved)).response.statusCode, 200);
    const auto sent = requests("POST", c.path);
    // One request from the first round and three from the second, numbered 0 to 3 for the keys
    // below.
    ASSERT_EQ(sent.size(), 4u);
    const auto key = [&](std::size_t i) { return sent[i].headers.at("idempotency-key"); };
    EXPECT_NE(key(1), key(0));
    EXPECT_NE(key(2), key(1));
    // Request 2 got no answer and may have been carried out, so request 3 repeats its key and lets
    // the server recognise it. Request 1 was refused with 409, which is why request 2 had a key of
    // its own.
    EXPECT_EQ(key(3), key(2));
  }
}

// A draft's key names its lines: sent again after a lost answer, the same lines go under the same
// key and find the transfer the server made; other lines go under another key and are taken.
TEST_F(StockModuleTest, ADraftKeepsItsKeyAfterALostAnswerAndOtherLinesTakeAnother) {
  // Installs working stock routes in place of scripted replies, because the test needs a server
  // that remembers keys and numbers the transfers it makes.
  dev::installDemoStock(*server, dev::SyncBackend::install(*server));
  const Json lines = Json::array({{{"product_id", "P1"}, {"quantity_sent", 2}}});
  const std::string draft =
      await(module.createOutboundDraft(std::nullopt, "loc-a", lines, "loc-b", "Kitchen"));
  server->loseAnswers("POST", std::string(dev::DevServer::kApi) + "/stock_transfers", 1);
  // The transfer is made but its answer is lost, so the draft learns no server id and stays in
  // "draft".
  EXPECT_FALSE(await(module.spoolTransferDraft(draft)).statusCode);
  EXPECT_EQ(scalar("SELECT sync_status FROM stock_transfer_drafts WHERE id = ?", {draft}), "draft");
  EXPECT_EQ(await(module.spoolTransferDraft(draft)).statusCode, 200);
  auto sent = requests("POST", "/stock_transfers");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].headers.at("idempotency-key"), sent[0].headers.at("idempotency-key"));
  EXPECT_EQ(sent[1].body, sent[0].body);
  // The number is still 1: the repeated request found the first transfer instead of making a
  // second one.
  EXPECT_EQ(scalar("SELECT server_transfer_id || '|' || sync_status FROM stock_transfer_drafts "
                   "WHERE id = ?",
                   {draft}),
            "tr-new-1|created_shipped");

  // Refused, then sent with other lines: another key, and the server makes it.
  const std::string other =
      await(module.createOutboundDraft(std::nullopt, "loc-a", lines, "loc-b", "Kitchen"));
  // Scripts one refusal ahead of the installed route; the next create is handled by the route
  // again.
  answer("POST", "/stock_transfers", {DevReply::error(422, "Location closed", "invalid")});
  EXPECT_EQ(await(module.spoolTransferDraft(other)).statusCode, 422);
  // Names just the row and its new lines, changing the quantity from 2 to 3, which is enough to
  // change the key.
  StockTransferDraftsCompanion relined{
      .id = other, .itemsJson = Json::array({{{"product_id", "P1"}, {"quantity_sent", 3}}}).dump()};
  await(db->stockDao().saveTransferDraft(std::move(relined)));
  EXPECT_EQ(await(module.spoolTransferDraft(other)).statusCode, 200);
  sent = requests("POST", "/stock_transfers");
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_NE(sent[3].headers.at("idempotency-key"), sent[2].headers.at("idempotency-key"));
  // Number 2 shows that neither the repeated send nor the refused one used up a transfer.
  EXPECT_EQ(scalar("SELECT server_transfer_id FROM stock_transfer_drafts WHERE id = ?", {other}),
            "tr-new-2");
}

TEST_F(StockModuleTest, ACreateAnswerWithoutAnIdIsAFailureOnTheDraft) {
  struct Case {
    DevReply reply;
    const char* error;
  };
  // A 201 isn't enough: without a usable id there is nothing to ship, so it is recorded as a
  // failure. A refusal keeps the server's message, and a fixed text fills in when the server sends
  // none.
  const std::vector<Case> cases = {
      {DevReply::json(201, Json::object()), StockModule::kCreatedWithoutId},
      {DevReply::json(201, {{"id", ""}}), StockModule::kCreatedWithoutId},
      {DevReply::error(422, "Location closed", "invalid"), "Location closed"},
      {DevReply::json(500, Json::object()), "The server refused the transfer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    // A new draft for each case, so the attempts expected below are 1 every time.
    const std::string draft = await(module.createOutboundDraft("b1", "loc-a", Json::array(),
                                                               "loc-b", "Kitchen"));
    answer("POST", "/stock_transfers", {c.reply});
    await(module.spoolTransferDraft(draft));
    // In SQLite joining text with NULL gives NULL, so the missing server id is replaced by "-" to
    // keep the other columns readable.
    EXPECT_EQ(scalar("SELECT sync_status || '|' || last_error || '|' || attempts || '|' || "
                     "COALESCE(server_transfer_id, '-') FROM stock_transfer_drafts WHERE id = ?",
                     {draft}),
              std::string("draft|") + c.error + "|1|-");
  }
  EXPECT_TRUE(requests("POST", "/stock_transfers/tr-9/ship").empty());
}

TEST_F(StockModuleTest, AvailabilityKeepsOnlyTheRowsOfAGoodAnswer) {
  // The replies are used up in order, one for each call below. The first has three entries, of
  // which the string is dropped and two objects remain. Data that isn't a list, and a 500, both
  // give an empty result rather than an exception.
  answer("GET", "/inventory/availability",
         {DevReply::json({{"data", Json::array({{{"on_hand", 4}}, "junk", {{"on_hand", 1}}})}}),
          DevReply::json({{"data", "none"}}), DevReply::error(500, "down", "internal_error")});
  EXPECT_EQ(await(module.availabilityFor("product", "P1")).size(), 2u);
  EXPECT_TRUE(await(module.availabilityFor("product", "P1")).empty());
  EXPECT_TRUE(await(module.availabilityFor("product", "P1")).empty());
  EXPECT_EQ(requests("GET", "/inventory/availability").at(0).query.at("item_id"), "P1");
}

TEST_F(StockModuleTest, TakingTheServersStateWritesOnlyThatDocumentMemberByMember) {
  order("sent");
  ASSERT_TRUE(await(module.receiveIntoPurchaseOrder("P1", "po-1", 2, "u1")));

  // A state naming another document, and one naming none, only lose the operation.
  for (const char* state : {R"({"id":"po-2","status":"closed"})", R"({"status":"closed"})"}) {
    SCOPED_TRACE(state);
    // Each pass books one more receipt of 1 on the order, so po-1 has to stay in an open status
    // between passes.
    const std::string id = refused("conflict", "po_closed", state);
    const auto row = op(id);
    EXPECT_TRUE(await(module.takeServerState(*row)));
    EXPECT_FALSE(op(id));
    // Still one order: the state for po-2 must not create a document, nor be written over po-1.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM purchase_orders"), "1");
    EXPECT_EQ(scalar("SELECT status FROM purchase_orders WHERE id = 'po-1'"), "sent");
  }

  // The document's own state: its members replace the stored ones, the lines stay.
  const std::string id = refused("conflict", "po_closed",
                                 R"({"id":"po-1","status":"closed","data_version":"9"})");
  // The version arrives as text and is stored as 9. The order number isn't in the server's state
  // and so keeps its value PO-1.
  EXPECT_TRUE(await(module.takeServerState(*op(id))));
  EXPECT_EQ(scalar("SELECT status || '|' || data_version || '|' || po_number FROM purchase_orders "
                   "WHERE id = 'po-1'"),
            "closed|9|PO-1");
  // 5 received before, 2 and three single receipts since.
  EXPECT_EQ(Json::parse(items("purchase_orders", "po-1"))[0]["quantity_received"], "10.0");
}

TEST_F(StockModuleTest, ACountConflictWithoutAnIdCanBeResolved) {
  take("in_progress");
  ASSERT_TRUE(await(module.recordCountLine("C1", "P1", "st-1", "u1", 9)));
  const std::string id = scalar("SELECT id FROM pending_stock_ops");
  // This state has no id and describes a single count, so its "completed" belongs to the count and
  // not to the take.
  sql("UPDATE pending_stock_ops SET status = 'conflict', conflict_token = 'count_completed', "
      "conflict_server_payload = ? WHERE id = ?",
      {R"({"status":"completed","counted_quantity":"12.0"})", id});
  EXPECT_TRUE(await(module.takeServerState(*op(id))));
  EXPECT_FALSE(op(id));
  // The operation is gone, yet the take stays open. Copying the status across would have closed it
  // for further counting.
  EXPECT_EQ(scalar("SELECT status FROM stock_takes WHERE id = 'st-1'"), "in_progress");
}

TEST_F(StockModuleTest, ReviewActionsActOnTheirOwnRowInItsCurrentState) {
  order("sent");
  const std::string older = refused("conflict", "stale_version", R"({"data_version":"12"})");
  // The older row is in conflict, so this receipt gets a row of its own instead of merging into
  // it. Discarding one must leave the other as it was.
  const std::string newer = refused("conflict", "po_closed", "{}");
  EXPECT_TRUE(await(module.discardConflictOp(*op(newer))));
  EXPECT_FALSE(op(newer));
  ASSERT_TRUE(op(older));
  EXPECT_EQ(op(older)->status, "conflict");

  // A copy taken before the retry, as a card on the screen would hold it; it still says "conflict"
  // afterwards.
  const PendingStockOp stale = *op(older);
  EXPECT_TRUE(await(module.retryConflictOp(stale)));
  // The retry takes the version from the server's state, 12 in place of the order's 7, so that the
  // operation isn't refused as stale again.
  EXPECT_EQ(op(older)->baseDataVersion, 12);
  EXPECT_EQ(op(older)->attempts, 0);
  EXPECT_EQ(op(older)->status, "pending");
  // The card's copy is out of date now: none of the conflict actions touches the requeued row.
  EXPECT_FALSE(await(module.takeServerState(stale)));
  // The action checks the stored row, which is pending by now, and not the status in the copy.
  // Otherwise a late tap would delete an operation that is waiting to be sent.
  EXPECT_FALSE(await(module.discardConflictOp(stale)));
  EXPECT_FALSE(await(module.discardFailedOp(stale)));
  EXPECT_TRUE(op(older));
}

TEST_F(StockModuleTest, AFailedOperationIsOnlyEverDiscarded) {
  order("sent");
  // Two failed rows on the same order, so that discarding one can be seen to spare the other.
  const std::string failed = refused("failed", "", "");
  const std::string dropped = refused("failed", "", "");
  // The conflict forms leave it alone.
  EXPECT_FALSE(await(module.retryConflictOp(*op(failed))));
  EXPECT_FALSE(await(module.takeServerState(*op(failed))));
  EXPECT_FALSE(await(module.discardConflictOp(*op(failed))));
  EXPECT_EQ(op(failed)->status, "failed");
  EXPECT_TRUE(await(module.discardFailedOp(*op(dropped))));
  EXPECT_FALSE(op(dropped));
  EXPECT_TRUE(op(failed));
}

}  // namespace
}  // namespace morvane

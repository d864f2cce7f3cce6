/*
 * Drives the upload of sales and voids to a test server and checks what each kind of answer leaves
 * in the sale's row. A test stores sales with addSale, chooses the server's answer, runs push() or
 * pushVoids(), and then reads the row, the requests received and the log. An answer scripted with
 * server.script serves one request; after it the emulated backend answers again and books what it
 * is sent. A sale moves from pending to synced or failed, and a voided one through void_pending to
 * void_synced. Time moves only by clock->advance, so retry delays are tested without waiting.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/database/daos/transaction_dao.h"
#include "app/services/sync/rejection_error.h"
#include "database/tables/transactions.h"
#include "tests/services/sync/sync_fixture.h"
#include "tools/dev_server/demo_payments.h"

namespace morvane::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

class SalesPushTest : public SyncFixture {
 protected:
  // The count is of sales the server says it holds, whether as succeeded or as duplicates. A sale
  // that ends as failed because the totals disagree is still counted, so a test must read
  // sync_status as well.
  int push() { return runUntilDone(sync->pushTransactions()); }
  int pushVoids() { return runUntilDone(sync->pushVoids()); }
  std::vector<std::string> idsOf(const dev::DevRequest& request) {
    std::vector<std::string> ids;
    const json body = request.json();
    for (const auto& sale : body["transactions"]) ids.push_back(sale["client_uuid"]);
    return ids;
  }
  // Takes ordered_json because plain json sorts its keys by name, which would hide the order in
  // which the members were sent.
  std::vector<std::string> keysOf(const nlohmann::ordered_json& object) {
    std::vector<std::string> keys;
    for (const auto& item : object.items()) keys.push_back(item.key());
    return keys;
  }
};

// Covers which sales are due, their order and the batch size: 120 due sales leave as 50, 50 and
// 20.
TEST_F(SalesPushTest, DueSalesGoInSequenceOrderFiftyPerRunAndNothingIsSentWhenNoneWait) {
  // Two local days of 60 sales each: numbers restart daily, so the days interleave by number.
  const DateTime dayOne = now();
  const DateTime dayTwo = DateTime::local(2025, 3, 2, 9, 0);
  // Stored from the highest number down, so that rows read back in the order of insertion would
  // fail the sorted check below.
  for (int seq = 60; seq >= 1; --seq) {
    addSale("a" + std::to_string(seq), seq, {}, dayOne);
    addSale("b" + std::to_string(seq), seq, {}, dayTwo);
  }
  addSale("open", 1, {.status = "open"});  // not completed
  // Already settled, so it must not be sent again; it is counted in the 121 synced sales at the
  // end.
  addSale("done", 1, {.syncStatus = "synced"});

  EXPECT_EQ(push(), 50);
  EXPECT_EQ(push(), 50);
  EXPECT_EQ(push(), 20);
  EXPECT_EQ(push(), 0);
  const auto requests = pushes();
  ASSERT_EQ(requests.size(), 3u);  // the empty fourth run sent nothing

  // Numbers of all three batches joined in the order of sending, so the check covers the borders
  // between batches as well as the order inside each.
  std::vector<std::int64_t> seqs;
  for (const auto& request : requests) {
    const json body = request.json();
    for (const auto& sale : body["transactions"]) seqs.push_back(sale["seq_no"]);
  }
  EXPECT_EQ(seqs.size(), 120u);
  EXPECT_TRUE(std::is_sorted(seqs.begin(), seqs.end()));
  // Each number occurs twice, once per day, so index i holds number i / 2 + 1: index 49 gives 24 +
  // 1 = 25.
  EXPECT_EQ(seqs[49], 25);  // the first batch holds numbers 1 to 25 of both days
  EXPECT_EQ(backend->sales.size(), 120u);
  // The 120 sent here and "done", which was synced from the start; "open" stays out.
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE sync_status = 'synced'"), 121);
  EXPECT_EQ(saleColumn(idsOf(requests[0])[0], "server_txn_id").has_value(), true);
}

// Pins the wire format with two sales: one with its optional members set, and one plain sale from
// a terminal without registration.
TEST_F(SalesPushTest, ASaleGoesOutWithItsMembersInOrderAndOptionalOnesOnlyWhenSet) {
  enrol("loc-9");
  addSale("rich", 7,
          {.tableId = "t1",
           .subtotal = 12000.0,
           .taxTotal = 600.0,
           .grandTotal = 12500.0,
           .discountType = "percentage",
           .discountValue = 5.0,
           .voucherCode = "V1",
           .stampCardId = "sc1",
           .membershipPriced = false,
           .completedAt = DateTime::local(2025, 3, 1, 14, 5, 6),
           .prevHash = "abc",
           .stampDiscount = 500.0});
  // The line's discount and modifiers are written straight into the table. Modifiers are stored
  // there as JSON text, but must leave as a real array, which the check on line["modifiers"]
  // proves.
  exec(
      "UPDATE transaction_items SET discount_type = 'fixed', discount_value = 100, "
      "modifiers = '[{\"id\":\"m1\",\"price\":500}]' WHERE transaction_id = 'rich'");
  ASSERT_EQ(push(), 1);

  // Read in the order the members were sent.
  const auto body = nlohmann::ordered_json::parse(pushes().at(0).body);
  EXPECT_EQ(body["device_id"], "d-1");
  const auto& sale = body["transactions"][0];
  // The whole list is compared, so a member added, dropped or moved fails here. Optional members
  // have fixed places too, between the ones that are sent regardless.
  EXPECT_EQ(keysOf(sale), (std::vector<std::string>{"client_uuid",
                                                    "business_id",
                                                    "user_id",
                                                    "device_id",
                                                    "location_id",
                                                    "table_id",
                                                    "customer_id",
                                                    "txn_type",
                                                    "subtotal",
                                                    "tax_total",
                                                    "govt_tax_total",
                                                    "service_tax_total",
                                                    "discount_total",
                                                    "grand_total",
                                                    "discount_type",
                                                    "discount_value",
                                                    "voucher_code",
                                                    "stamp_card_id",
                                                    "stamp_discount",
                                                    "membership_pricing",
                                                    "created_at",
                                                    "completed_at",
                                                    "seq_no",
                                                    "prev_hash",
                                                    "checksum",
                                                    "items",
                                                    "payments"}));
  EXPECT_EQ(sale["location_id"], "loc-9");
  // An absent customer is sent as null and not left out, unlike the optional members checked on
  // the plain sale below.
  EXPECT_EQ(sale["customer_id"], nullptr);
  // Follows from membershipPriced = false; the plain sale below keeps the default and sends
  // "applied".
  EXPECT_EQ(sale["membership_pricing"], "unavailable");
  // Times go out with milliseconds and without a zone offset.
  EXPECT_EQ(sale["created_at"], "2025-03-01T14:00:00.000");
  EXPECT_EQ(sale["completed_at"], "2025-03-01T14:05:06.000");
  const auto& line = sale["items"][0];
  EXPECT_EQ(keysOf(line), (std::vector<std::string>{"product_id", "product_name", "quantity",
                                                    "unit_price", "line_total", "tax", "govt_tax",
                                                    "service_tax", "tax_included", "discount_type",
                                                    "discount_value", "modifiers"}));
  EXPECT_EQ(line["modifiers"], nlohmann::ordered_json::parse(R"([{"id":"m1","price":500}])"));
  // Objects of ordered_json are equal only when their members stand in the same order, so this
  // fixes the order of the payment's members as well as their values.
  EXPECT_EQ(sale["payments"][0],
            nlohmann::ordered_json::parse(R"({"payment_method":"cash","amount":1000.0,
                                                "change_amount":0.0,"tip_amount":0.0})"));

  // A plain sale on a terminal without registration.
  exec("DELETE FROM device_registration");
  // Without a registration row the device goes out as "unknown" and the location is left out. The
  // rich sale is settled by now, so this second request carries the plain one alone.
  addSale("plain", 8);
  ASSERT_EQ(push(), 1);
  const json plainBody = pushes().at(1).json();
  EXPECT_EQ(plainBody["device_id"], "unknown");
  const json& plain = plainBody["transactions"][0];
  for (const char* absent :
       {"location_id", "discount_type", "discount_value", "voucher_code", "stamp_card_id",
        "stamp_discount"}) {
    EXPECT_FALSE(plain.contains(absent)) << absent;
  }
  EXPECT_FALSE(plain["items"][0].contains("discount_type"));
  EXPECT_EQ(plain["membership_pricing"], "applied");
  // Sent as null rather than left out: operator[] on a const json needs the key to exist.
  EXPECT_EQ(plain["completed_at"], nullptr);
}

// One answer sorts four sales into accepted, duplicate, refused with a reason and refused without
// one; each row must take its own outcome.
TEST_F(SalesPushTest, EachOutcomeOfTheAnswerIsRecordedOnItsSale) {
  for (const char* id : {"ok", "dup", "bad", "mute"}) addSale(id, 1);
  // Gives the duplicate old server ids. The answer names none for it, and the checks below expect
  // both columns to become NULL instead of keeping the stale values.
  exec("UPDATE transactions SET server_txn_id = 'old', server_txn_number = 'old' WHERE id = 'dup'");
  server.script("POST", "/api/v1/sync/push", {dev::DevReply::json(json::parse(R"({
                  "succeeded": [{"client_uuid": "ok", "server_id": "S-1", "txn_number": "N-1",
                                 "grand_total": 1000, "status": "completed"}],
                  "duplicates": [{"client_uuid": "dup"}],
                  "failed": [{"client_uuid": "bad", "error": "Price mismatch"},
                             {"client_uuid": "mute"}]})"))});
  // Only "ok" and "dup" count; the two refused sales do not.
  EXPECT_EQ(push(), 2);
  EXPECT_EQ(saleColumn("ok", "sync_status"), "synced");
  EXPECT_EQ(saleColumn("ok", "server_txn_id"), "S-1");
  EXPECT_EQ(saleColumn("ok", "server_txn_number"), "N-1");
  EXPECT_EQ(saleColumn("dup", "sync_status"), "synced");
  EXPECT_EQ(saleColumn("dup", "server_txn_id"), std::nullopt);
  EXPECT_EQ(saleColumn("dup", "server_txn_number"), std::nullopt);
  // A refusal of a single sale costs one attempt and leaves it pending for a later retry; it does
  // not fail at once.
  EXPECT_EQ(saleColumn("bad", "sync_status"), "pending");
  EXPECT_EQ(saleColumn("bad", "sync_attempts"), "1");
  EXPECT_EQ(saleColumn("bad", "last_sync_error"), "Price mismatch");
  EXPECT_EQ(saleColumn("mute", "last_sync_error"), "Unknown error");
}

// A total the server booked otherwise than this till took is a refusal in the failed sales, with
// both figures for its reconciliation; another status alone is a warning on the synced sale.
TEST_F(SalesPushTest, ServerTotalsThatDisagreeAreARefusalStaffReview) {
  struct Case {
    const char* name;
    bool stampCard;
    // Held as json because the server's figure may come as a number, as text or as something that
    // is no amount at all.
    json grandTotal;
    json status;
    std::optional<double> refusedAt;  // the server's total when it is a refusal
    std::optional<std::string> warning;
  };
  // The till took 12500 in each case. A difference of 0.004 is tolerated and "12500.00" is read as
  // a number, while "13000.5" is 500.5 too high and is refused. The value true is no amount, so
  // nothing is compared, and the "voided" beside it raises no warning, although the same status
  // does in the last case, where the total agrees.
  const std::vector<Case> cases = {
      {"within a cent", false, 12500.004, "completed", std::nullopt, std::nullopt},
      {"total as text", false, "12500.00", "completed", std::nullopt, std::nullopt},
      {"unreadable total", false, true, "voided", std::nullopt, std::nullopt},
      {"stamp card reward priced there", true, 0, "completed", 0.0, std::nullopt},
      {"totals disagree", false, 11000, "completed", 11000.0, std::nullopt},
      {"server higher, no status", true, "13000.5", nullptr, 13000.5, std::nullopt},
      {"held as voided", false, 12500, "voided", std::nullopt,
       "Server holds this sale as \"voided\", not completed"},
  };
  // Numbers the cases s1 to s7. The retries further down rely on "totals disagree" being the
  // fifth, s5, so a case inserted before it would break them.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = "s" + std::to_string(++n);
    TransactionsCompanion::InsertOptions options{.grandTotal = 12500.0};
    if (c.stampCard) options.stampCardId = "card-1";
    addSale(id, n, options);
    backend->succeededOverrides[id] = {{"grand_total", c.grandTotal}, {"status", c.status}};
    // Emptied for each case, because the log checks below count exact lines.
    logged.clear();
    ASSERT_EQ(push(), 1);
    // The server's id is kept even when the totals disagree, since the server does hold the sale.
    EXPECT_EQ(saleColumn(id, "server_txn_id").has_value(), true);
    // Tests whether a figure is present, not its value: the stamp card case has 0.0 here and is
    // still a refusal.
    if (!c.refusedAt) {
      EXPECT_EQ(saleColumn(id, "sync_status"), "synced");
      // A warning is stored in the same column as an error, though the sale is synced; without a
      // warning the column is NULL.
      EXPECT_EQ(saleColumn(id, "last_sync_error"), c.warning);
      EXPECT_EQ(logged.size(), c.warning ? 1u : 0u);
      continue;
    }
    EXPECT_EQ(saleColumn(id, "sync_status"), "failed");
    // For a refusal the column holds more than a message: parsing it gives back a code, the
    // server's total and the words for staff.
    const RejectionError refusal = RejectionError::parse(saleColumn(id, "last_sync_error"));
    EXPECT_EQ(refusal.code(), "totals_disagree");
    EXPECT_EQ(refusal.serverGrandTotal(), c.refusedAt);
    EXPECT_THAT(refusal.message(),
                ::testing::StartsWith("This till took 12500 for this sale and the server booked " +
                                      RejectionError::formatMoney(*c.refusedAt)));
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_THAT(logged[0], ::testing::HasSubstr("totals disagree"));
  }
  // Retried from the review, the server answers it holds the sale already. Only its figure, when
  // it names one equal to this till's, settles the sale; "already held" alone leaves it before
  // staff, with words that say the retry could not settle it.
  struct Retry {
    const char* name;
    json duplicate;
    std::string status;
    std::string message;
  };
  const std::string stillBefore =
      "Sent again, the server answered that it holds this sale without naming its total. This "
      "till took 12500 and the server booked 11000. Check what the customer paid, then void and "
      "reconcile it.";
  // The order matters, as each retry starts from what the one before left on s5. The answer
  // without a figure comes twice to show that the 11000 remembered from the first refusal survives
  // repeated retries.
  const std::vector<Retry> retries = {
      {"no figure", {{"client_uuid", "s5"}}, "failed", stillBefore},
      {"no figure again", {{"client_uuid", "s5"}}, "failed", stillBefore},
      {"another figure", {{"client_uuid", "s5"}, {"grand_total", 11000}}, "failed",
       "This till took 12500 for this sale and the server booked 11000. Check what the customer "
       "paid, then retry it or void and reconcile it."},
      {"the same figure", {{"client_uuid", "s5"}, {"grand_total", 12500}}, "synced", ""},
  };
  for (const Retry& r : retries) {
    SCOPED_TRACE(r.name);
    // A failed sale is not picked up by a push by itself; this makes s5 due again.
    runUntilDone(db->transactionDao().resetForRetry("s5"));
    server.script("POST", "/api/v1/sync/push",
                  {dev::DevReply::json({{"duplicates", json::array({r.duplicate})}})});
    // The duplicate counts as held by the server even in the three retries that leave the sale
    // failed.
    ASSERT_EQ(push(), 1);
    EXPECT_EQ(saleColumn("s5", "sync_status"), r.status);
    // An empty message marks the retry that settles the sale, so there is no refusal left to read.
    if (r.message.empty()) continue;
    const RejectionError refusal = RejectionError::parse(saleColumn("s5", "last_sync_error"));
    EXPECT_EQ(refusal.code(), "totals_disagree");
    // In the first two retries the answer names no total, so this figure can only come from the
    // refusal stored earlier.
    EXPECT_EQ(refusal.serverGrandTotal(), 11000.0);
    EXPECT_EQ(refusal.message(), r.message);
  }
}

// A stamp card redeemed on a 3,000 K coffee: the till took the reward off (the card is worth up
// to 3,500 K), asked nothing and stored that; the server that prices rewards books the same, and
// the sale settles. One that carries the card but not the reward (charged in full) is a refusal.
TEST_F(SalesPushTest, ARewardTakenOffAtTheTillIsWhatTheServerBooks) {
  auto payments = dev::installDemoPayments(server, backend);
  json cards = json::array();
  // Two cards of equal worth, one for each sale, so the sales differ in whether the reward was
  // taken off and not in what their card allows.
  for (const char* card : {"sc-1", "sc-2"}) {
    cards.push_back({{"id", card}, {"template", {{"reward_config", {{"max_value", 3500}}}}}});
  }
  payments->stampCards["cust-2"] = cards;
  // The whole price of 3000 is taken off, leaving a total of 0. A total of zero is a valid sale
  // and must be sent as such.
  addSale("till-priced", 1,
          {.discountTotal = 3000.0, .grandTotal = 0.0, .stampCardId = "sc-1",
           .stampDiscount = 3000.0});
  addSale("full-price", 2, {.grandTotal = 3000.0, .stampCardId = "sc-2"});
  // Both sales were booked by the server, so both count, although the second then fails on its
  // total.
  ASSERT_EQ(push(), 2);
  const json sent = pushes().back().json()["transactions"];
  EXPECT_EQ(sent[0]["grand_total"], 0.0);
  EXPECT_EQ(sent[0]["stamp_discount"], 3000.0);
  EXPECT_EQ(saleColumn("till-priced", "sync_status"), "synced");
  EXPECT_EQ(saleColumn("till-priced", "last_sync_error"), std::nullopt);
  // The reward booked is the 3000 taken off at the till, not the 3500 the card could cover.
  EXPECT_EQ(payments->redeemed["sc-1"]["reward"], 3000.0);
  EXPECT_EQ(saleColumn("full-price", "sync_status"), "failed");
}

// A captive portal, a wrong port or a stranger's server can answer 2xx: only an answer that names
// the batch's sales in JSON settles them, and nothing else costs an attempt.
TEST_F(SalesPushTest, OnlyTheServersJsonAnswerNamingTheSalesSettlesThem) {
  // Every answer here is a 2xx, so the status code alone proves nothing. The one about strangers
  // fills all three lists, to show that neither a success nor a failure under an unknown id
  // touches this batch.
  const std::vector<std::pair<const char*, dev::DevReply>> answers = {
      {"a login page", dev::DevReply::text(200, "<html>Sign in to the Wi-Fi</html>", "text/html")},
      {"an empty body", dev::DevReply::text(200, "", "application/json")},
      {"an empty object", dev::DevReply::json(json::object())},
      {"a list", dev::DevReply::json(201, json::array())},
      {"another batch's sale",
       dev::DevReply::json({{"succeeded", {{{"client_uuid", "stranger"}}}},
                            {"duplicates", {{{"client_uuid", "other"}}}},
                            {"failed", {{{"client_uuid", "third"}, {"error", "x"}}}}})},
      {"no content", dev::DevReply::empty(204)},
  };
  addSale("a", 1);
  addSale("b", 2);
  // The same two sales go through all the answers, so each answer must leave them exactly as they
  // were: pending, with no attempt counted and no error stored.
  for (const auto& [name, answer] : answers) {
    SCOPED_TRACE(name);
    logged.clear();
    server.script("POST", "/api/v1/sync/push", {answer});
    EXPECT_EQ(push(), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE sync_status = 'pending' AND "
                    "sync_attempts = 0 AND last_sync_error IS NULL"),
              2);
    // The run must leave a trace in the log: either the answer could not be used, or it named
    // sales outside the batch.
    EXPECT_TRUE(logged_has("No usable answer") || logged_has("not in the batch"));
  }
  // A sale the answer does not name stays pending, uncounted; the named one is settled.
  server.script("POST", "/api/v1/sync/push",
                {dev::DevReply::json({{"succeeded", {{{"client_uuid", "a"}}}}})});
  // A partial answer settles what it names. Sale "b" was sent too, but silence about it is not a
  // refusal, so it costs no attempt.
  EXPECT_EQ(push(), 1);
  EXPECT_EQ(saleColumn("a", "sync_status"), "synced");
  EXPECT_EQ(saleColumn("b", "sync_status"), "pending");
  EXPECT_EQ(saleColumn("b", "sync_attempts"), "0");
  // The server's own answer settles as before.
  EXPECT_EQ(push(), 1);
  EXPECT_EQ(saleColumn("b", "sync_status"), "synced");
}

// A refusal of the whole request is charged to each sale in it, but must not block the sales
// queued after it.
TEST_F(SalesPushTest, ARefusedBatchCountsAnAttemptOnEachSaleAndTheSalesBehindItStillGo) {
  for (int seq = 1; seq <= 60; ++seq) addSale("s" + std::to_string(seq), seq);
  server.script("POST", "/api/v1/sync/push",
                {dev::DevReply::error(422, "Validation failed: seq_no gap")});
  EXPECT_EQ(push(), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE sync_attempts = 1 AND "
                  "last_sync_error = 'Validation failed: seq_no gap'"),
            50);

  // The refused fifty wait out their back-off; the ten behind them are not held up.
  EXPECT_EQ(push(), 10);
  // Sales s1 to s50 are waiting, so the batch starts at the next number, 51, rather than being
  // held at the gap.
  EXPECT_EQ(idsOf(pushes().back()).front(), "s51");
  EXPECT_EQ(push(), 0);

  // The delay after a first refusal is 60 seconds; from then on the fifty are due again and the
  // backend accepts them.
  clock->advance(60s);
  EXPECT_EQ(push(), 50);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE sync_status = 'synced'"), 60);
}

TEST_F(SalesPushTest, ASaleTheServerKeepsRefusingIsRetriedOnTheBackOffAndGivenUpAtTheTenth) {
  addSale("s1", 1);
  // Unlike a scripted answer, this one stays in force for each of the ten attempts.
  server.answerAlways("POST", "/api/v1/sync/push", dev::DevReply::error(409, "Sequence clash"));
  // The delay doubles from 60 seconds to 960; the next doubling would be 1920 and is capped at
  // 1800. Nine waits after the first attempt make ten attempts.
  const std::vector<std::chrono::seconds> waits = {60s,   120s,  240s,  480s, 960s,
                                                   1800s, 1800s, 1800s, 1800s};
  EXPECT_EQ(push(), 0);  // attempt 1
  for (std::size_t i = 0; i < waits.size(); ++i) {
    SCOPED_TRACE(i + 1);
    const std::size_t sent = pushes().size();
    // Checks both sides of the limit: one second early nothing may leave, and at the exact delay
    // one request must.
    clock->advance(waits[i] - 1s);
    push();
    EXPECT_EQ(pushes().size(), sent) << "sent before its delay had passed";
    clock->advance(1s);
    push();
    EXPECT_EQ(pushes().size(), sent + 1);
  }
  EXPECT_EQ(saleColumn("s1", "sync_attempts"), "10");
  // The tenth refusal turns the sale from pending to failed, and only then; the last refusal's
  // text stays for staff to read.
  EXPECT_EQ(saleColumn("s1", "sync_status"), "failed");
  EXPECT_EQ(saleColumn("s1", "last_sync_error"), "Sequence clash");
  // Far longer than the largest delay, so a sale still on the back-off would be sent here.
  clock->advance(10h);
  push();
  EXPECT_EQ(pushes().size(), 10u);  // given up
}

// The counterpart of the refusals above: a lost connection, 401, 429 and 503 say nothing about the
// sale itself. Were they counted, a long outage could use up the ten attempts of a sound sale.
TEST_F(SalesPushTest, NoAnswerOrAnAnswerThatSaysNothingAboutTheSalesCountsNoAttempt) {
  const std::vector<std::pair<const char*, dev::DevReply>> answers = {
      {"connection dropped", dev::DevReply::drop()},
      {"token refused", dev::DevReply::error(401, "expired")},
      {"throttled", dev::DevReply::error(429, "slow down")},
      {"server error", dev::DevReply::error(503, "maintenance")},
  };
  addSale("s1", 1);
  for (const auto& [name, answer] : answers) {
    SCOPED_TRACE(name);
    server.script("POST", "/api/v1/sync/push", {answer});
    EXPECT_EQ(push(), 0);
    EXPECT_EQ(saleColumn("s1", "sync_status"), "pending");
    EXPECT_EQ(saleColumn("s1", "sync_attempts"), "0");
  }
}

TEST_F(SalesPushTest, ABatchSentAgainAfterALostAnswerCreatesNoSecondSale) {
  addSale("s1", 1);
  addSale("s2", 2);
  // The backend books the batch but its answer is lost, which to the terminal looks the same as a
  // request that never arrived.
  backend->loseNextPushAnswer = true;
  EXPECT_EQ(push(), 0);
  EXPECT_EQ(backend->sales.size(), 2u);  // the server took them; the terminal never heard
  EXPECT_EQ(saleColumn("s1", "sync_status"), "pending");

  // The resend counts both sales as held, while the backend's list stays at two.
  EXPECT_EQ(push(), 2);
  EXPECT_EQ(backend->sales.size(), 2u);
  EXPECT_EQ(saleColumn("s1", "sync_status"), "synced");
  const auto requests = pushes();
  ASSERT_EQ(requests.size(), 2u);
  const auto key = requests[0].header("idempotency-key");
  ASSERT_TRUE(key.has_value());
  // The same batch must carry the same key when it is sent again; a fresh key would make the
  // resend look like a new request.
  EXPECT_EQ(requests[1].header("idempotency-key"), key);
}

TEST_F(SalesPushTest, ASaleVoidedWhileItsPushIsInFlightEndsWithItsVoidQueued) {
  addSale("s1", 1);
  addSale("s2", 2);
  // Runs while the server handles the push, so s1 is already voided in the database when the
  // answer that would settle it is processed.
  backend->onPush = [this](const json&) {
    runUntilDone(db->transactionDao().voidTransaction("s1"));
  };
  EXPECT_EQ(push(), 2);
  EXPECT_EQ(saleColumn("s1", "status"), "voided");
  // The answer must not overwrite the void with "synced", or the server would keep a sale the till
  // has cancelled. It moves the sale to void_pending instead, which pushVoids() picks up.
  EXPECT_EQ(saleColumn("s1", "sync_status"), "void_pending");
  EXPECT_EQ(saleColumn("s2", "sync_status"), "synced");

  backend->onPush = nullptr;
  EXPECT_EQ(pushVoids(), 1);
  // This void was made without a reason, so its body carries the id alone.
  EXPECT_EQ(backend->voids, (std::vector<json>{json{{"client_uuid", "s1"}}}));
  EXPECT_EQ(saleColumn("s1", "sync_status"), "void_synced");
}

// Two steps are needed: the push delivers the sale itself, and only afterwards does its void go
// out by pushVoids().
TEST_F(SalesPushTest, ASaleVoidedBeforeItWasSentGoesAsTheSaleItWasThenItsVoidFollows) {
  addSale("s1", 1, {.completedAt = now()});
  addSale("s2", 2, {.completedAt = now()});
  ASSERT_EQ(runUntilDone(db->transactionDao().voidTransaction("s1", "Wrong order")), 1);
  // The voided sale still counts as unsynced, because the server knows nothing of it yet.
  EXPECT_EQ(runUntilDone(db->transactionDao().getUnsyncedCount()), 2);

  // The server gets the whole chain of the day, so s2 is not refused for a hole before it.
  EXPECT_EQ(push(), 2);
  ASSERT_EQ(backend->sales.size(), 2u);
  EXPECT_EQ(backend->sales[0]["client_uuid"], "s1");
  EXPECT_EQ(backend->sales[0]["seq_no"], 1);
  // Delivered as a sale, but not finished: the void is now the part that waits.
  EXPECT_EQ(saleColumn("s1", "sync_status"), "void_pending");
  EXPECT_EQ(saleColumn("s2", "sync_status"), "synced");

  EXPECT_EQ(pushVoids(), 1);
  EXPECT_EQ(backend->voids,
            (std::vector<json>{{{"client_uuid", "s1"}, {"reason", "Wrong order"}}}));
  EXPECT_EQ(saleColumn("s1", "sync_status"), "void_synced");
}

// First checks that both waiting voids go out, with a reason only where one is stored, then tries
// one kind of answer at a time on a fresh void.
TEST_F(SalesPushTest, VoidsGoOneByOneAndOnlyTheServersAnswerSettlesOne) {
  addSale("reasoned", 1,
          {.status = "voided", .syncStatus = "void_pending", .voidReason = "Wrong table"});
  addSale("bare", 2, {.status = "voided", .syncStatus = "void_pending"});
  EXPECT_EQ(pushVoids(), 2);
  EXPECT_EQ(backend->voids,
            (std::vector<json>{{{"client_uuid", "reasoned"}, {"reason", "Wrong table"}},
                               {{"client_uuid", "bare"}}}));
  EXPECT_EQ(saleColumn("reasoned", "sync_status"), "void_synced");

  // "$ID" in an answer stands for the void sent.
  struct Case {
    const char* name;
    dev::DevReply answer;
    const char* status;
    // Text, because saleColumn gives column values as text.
    const char* attempts;
  };
  // Only a refusal, the 422, counts an attempt, and even then the void stays queued. The other
  // answers that fail to confirm it leave both the status and the count untouched.
  const std::vector<Case> cases = {
      {"accepted", dev::DevReply::json({{"client_uuid", "$ID"}, {"status", "voided"}}),
       "void_synced", "0"},
      // Only an answer naming this void, as voided, settles it.
      {"the status alone", dev::DevReply::json({{"status", "voided"}}), "void_pending", "0"},
      {"another void", dev::DevReply::json({{"client_uuid", "other"}, {"status", "voided"}}),
       "void_pending", "0"},
      {"this void, not voided", dev::DevReply::json({{"client_uuid", "$ID"}, {"status", "open"}}),
       "void_pending", "0"},
      {"a maintenance answer", dev::DevReply::json({{"error", "maintenance"}}), "void_pending",
       "0"},
      {"not ok", dev::DevReply::json({{"ok", false}}), "void_pending", "0"},
      {"no content", dev::DevReply::empty(204), "void_pending", "0"},
      {"an empty object", dev::DevReply::json(json::object()), "void_pending", "0"},
      {"a login page", dev::DevReply::text(200, "<html></html>", "text/html"), "void_pending",
       "0"},
      {"refused", dev::DevReply::error(422, "Already settled"), "void_pending", "1"},
      {"no answer", dev::DevReply::drop(), "void_pending", "0"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = "v" + std::to_string(++n);
    addSale(id, 10 + n, {.status = "voided", .syncStatus = "void_pending"});
    dev::DevReply answer = c.answer;
    // The id is known only inside the loop, so the marker is replaced in the reply's text; 3 is
    // the length of "$ID". Answers without the marker go out unchanged.
    if (const auto at = answer.body.find("$ID"); at != std::string::npos) {
      answer.body.replace(at, 3, id);
    }
    server.script("POST", "/api/v1/sync/voids", {answer});
    pushVoids();
    EXPECT_EQ(saleColumn(id, "sync_status"), c.status);
    EXPECT_EQ(saleColumn(id, "sync_attempts"), c.attempts);
    // Takes the void out of the queue whatever its outcome. One left waiting would be sent again
    // in the next case and could use up the single answer scripted there.
    exec("UPDATE transactions SET sync_status = 'void_synced' WHERE id = ?", {id});
  }
}

}  // namespace
}  // namespace morvane::testing

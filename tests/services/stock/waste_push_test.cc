// The waste push: one write-off per request, keyed by its movement, judged by status.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/services/sync/database_sync_bookkeeping.h"
#include "tests/services/stock/outbox_fixture.h"

namespace morvane {
namespace {

using testing::OutboxTest;

// Rows are written straight into stock_deltas and pushed through the sync object of the base
// fixture, so the tests cover what the push selects, sends and records, not how staff enter a
// write-off.
class WastePushTest : public OutboxTest {
 protected:
  // The base quantity is negative because stock leaves. An absent entered quantity or unit is
  // stored as NULL, and the sync columns aren't named, so a row begins with the table's defaults.
  void addWaste(const std::string& id, double base, std::optional<double> entered,
                std::optional<std::string> unit, int minutesAgo) {
    // The id is bound twice, the second time to build the ingredient id, so w1 uses ing-w1.
    // Minutes are widened to 64 bits before the multiplication, since 36 minutes in microseconds
    // already exceed a 32-bit int.
    sql("INSERT INTO stock_deltas (id, business_id, ingredient_id, movement_type, quantity_base, "
        "entered_quantity, entered_unit, reason, notes, created_at) "
        "VALUES (?, 'b1', 'ing-' || ?, 'waste', ?, ?, ?, 'spoiled', NULL, ?)",
        {id, id, base, entered ? SqlValue(*entered) : SqlValue(),
         unit ? SqlValue(*unit) : SqlValue(),
         now().plusMicroseconds(-std::int64_t{minutesAgo} * 60'000'000)});
  }
  // The column name is joined into the SQL because a placeholder can stand only for a value; pass
  // a fixed column name.
  std::string column(const std::string& id, const std::string& name) {
    return scalar("SELECT " + name + " FROM stock_deltas WHERE id = ?", {id});
  }
};

TEST_F(WastePushTest, EachWriteOffCarriesItsQuantityAndItsOwnIdempotencyKey) {
  // w1 is older than w2, and the requests are expected in that order. The entered 2 kg is what
  // gets sent, not the 2000 of the base quantity.
  addWaste("w1", -2000, 2, "kg", 5);
  addWaste("w2", -500, std::nullopt, std::nullopt, 1);
  addWaste("w3", -1, 1, "pc", 3);
  sql("UPDATE stock_deltas SET movement_type = 'sale' WHERE id = 'w3'");  // not a write-off
  answerAlways("POST", "/waste_records", DevReply::json(201, {{"id", "wr-1"}}));

  EXPECT_EQ(await(sync->pushWasteRecords()), 2);
  const auto sent = requests("POST", "/waste_records");
  // The checks below index both requests, so the test has to stop here if one is missing.
  ASSERT_EQ(sent.size(), 2u);
  // Each names its own request: the write-off's id and what was sent.
  EXPECT_EQ(sent[0].header("idempotency-key").value_or("").rfind("w1.", 0), 0u);
  // rfind from position 0 tests for a prefix, and the dot closes the id, so a key for w20 wouldn't
  // pass as w2. A missing header becomes an empty text and fails.
  EXPECT_EQ(sent[1].header("idempotency-key").value_or("").rfind("w2.", 0), 0u);
  const Json first = sent[0].json()["waste_record"];
  EXPECT_EQ(first["client_uuid"], "w1");
  EXPECT_EQ(first["ingredient_id"], "ing-w1");
  EXPECT_EQ(first["quantity"], 2.0);
  EXPECT_EQ(first["unit"], "kg");
  EXPECT_EQ(first["reason"], "spoiled");
  EXPECT_TRUE(first["notes"].is_null());
  const Json second = sent[1].json()["waste_record"];
  // With no entered quantity the base one is sent without its sign, -500 as 500, and the unit
  // stays null.
  EXPECT_EQ(second["quantity"], 500.0);
  EXPECT_TRUE(second["unit"].is_null());
  EXPECT_EQ(column("w1", "sync_status"), "synced");
  EXPECT_EQ(column("w2", "sync_status"), "synced");
  EXPECT_EQ(await(sync->pushWasteRecords()), 0);  // nothing due: no request
  EXPECT_EQ(requests("POST", "/waste_records").size(), 2u);
}

// A server that tells write-offs apart by the id in the body alone (it reads no Idempotency-Key)
// books the first post, and its answer is lost: the resend is the same write-off, booked once.
TEST_F(WastePushTest, AWriteOffResentAfterALostAnswerIsBookedOnceByAServerThatReadsTheBody) {
  // With the header ignored, only client_uuid in the body can tell a resend from a new write-off.
  server->honourIdempotencyKeys(false);
  struct Books {
    std::map<std::string, std::string> idOf;  // by the body's client_uuid
    std::vector<Json> booked;
    int posts = 0;
  };
  // Shared because the handler and the test both use the books: the handler fills them and the
  // test reads them afterwards.
  auto books = std::make_shared<Books>();
  server->api("POST", "/waste_records", [books](DevRequest& r) {
    ++books->posts;
    const Json record = r.json().value("waste_record", Json::object());
    const std::string key = record.value("client_uuid", "");
    // A record without a client_uuid is booked on each post, so a push that stopped sending it
    // would end with two bookings and fail below.
    if (key.empty() || books->idOf.count(key) == 0) {
      books->booked.push_back(record);
      if (!key.empty()) books->idOf[key] = "wr-" + std::to_string(books->booked.size());
    }
    // The drop comes after the booking, so the second post finds w1 known and gets the id given
    // the first time, wr-1.
    if (books->posts == 1) return DevReply::drop();  // booked; the answer never arrives
    return DevReply::json(201, {{"id", key.empty() ? "wr-new" : books->idOf[key]}});
  });
  addWaste("w1", -2000, 2, "kg", 5);

  EXPECT_EQ(await(sync->pushWasteRecords()), 0);
  // A lost answer leaves the row due at once: the next push sends it without the clock being
  // moved.
  EXPECT_EQ(column("w1", "sync_status"), "pending");
  EXPECT_EQ(await(sync->pushWasteRecords()), 1);
  EXPECT_EQ(column("w1", "sync_status"), "synced");
  EXPECT_EQ(books->posts, 2);
  ASSERT_EQ(books->booked.size(), 1u);
  EXPECT_EQ(books->booked[0]["client_uuid"], "w1");
  EXPECT_EQ(books->booked[0]["quantity"], 2.0);
}

TEST_F(WastePushTest, ARefusalCountsAnAttemptAndNoUsableAnswerLeavesTheRowAsItWas) {
  struct Case {
    std::string name;
    DevReply reply;
    std::string status;
    int attempts;
    std::string error;
  };
  // A success status alone doesn't settle a row: the body must be an object with an id, and a
  // client_uuid, if given, must be the row's own. A refusal costs one attempt and stores the
  // server's words, or a sentence with the status when there are none.
  const std::vector<Case> cases = {
      {"accepted", DevReply::json(201, {{"id", "wr-9"}}), "synced", 0, "<null>"},
      {"accepted naming it", DevReply::json(201, {{"id", "wr-9"}, {"client_uuid", "w1"}}),
       "synced", 0, "<null>"},
      // Answers that are not the server's word on this record settle nothing and cost nothing.
      {"a maintenance answer", DevReply::json(200, {{"error", "maintenance"}}), "pending", 0,
       "<null>"},
      {"not ok", DevReply::json(200, {{"ok", false}}), "pending", 0, "<null>"},
      {"another record", DevReply::json(201, {{"id", "wr-9"}, {"client_uuid", "w2"}}), "pending",
       0, "<null>"},
      {"a list", DevReply::json(200, Json::array()), "pending", 0, "<null>"},
      {"an empty object", DevReply::json(200, Json::object()), "pending", 0, "<null>"},
      {"an empty body", DevReply::text(200, "", "application/json"), "pending", 0, "<null>"},
      {"no content", DevReply::empty(204), "pending", 0, "<null>"},
      {"a login page", DevReply::text(200, "<html></html>", "text/html"), "pending", 0, "<null>"},
      {"refused with words", DevReply::error(422, "Unknown ingredient"), "pending", 1,
       "Unknown ingredient"},
      {"refused bare", DevReply::empty(500), "pending", 1, "Waste record rejected (500)"},
      {"no answer", DevReply::drop(), "pending", 0, "<null>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The row is made anew for each case, so attempts and errors from the one before can't carry
    // over.
    sql("DELETE FROM stock_deltas");
    addWaste("w1", -1, 1, "kg", 1);
    answer("POST", "/waste_records", {c.reply});
    EXPECT_EQ(await(sync->pushWasteRecords()), c.status == "synced" ? 1 : 0);
    EXPECT_EQ(column("w1", "sync_status"), c.status);
    EXPECT_EQ(column("w1", "sync_attempts"), std::to_string(c.attempts));
    EXPECT_EQ(column("w1", "last_sync_error"), c.error);
  }
}

TEST_F(WastePushTest, TheTenthRefusalMakesTheWriteOffFailedAndStaffSeeIt) {
  addWaste("w1", -1, 1, "kg", 1);
  answerAlways("POST", "/waste_records", DevReply::error(422, "Unknown ingredient"));
  for (int attempt = 1; attempt <= 10; ++attempt) {
    EXPECT_EQ(await(sync->pushWasteRecords()), 0);
    // Moves the test clock on after each refusal; all ten rounds must find the row due, as the ten
    // requests below confirm.
    advanceMinutes(30);
  }
  EXPECT_EQ(column("w1", "sync_status"), "failed");
  EXPECT_EQ(column("w1", "sync_attempts"), "10");
  // This eleventh push must send nothing, so the request count stays at 10: a failed row is no
  // longer picked up.
  EXPECT_EQ(await(sync->pushWasteRecords()), 0);
  EXPECT_EQ(requests("POST", "/waste_records").size(), 10u);
  // Reads the failure through the bookkeeping class on the same database, which shows that the
  // server's words can be reached there and not only in the row.
  DatabaseSyncBookkeeping records(db);
  EXPECT_EQ(await(records.failedWasteErrors()),
            (std::vector<std::optional<std::string>>{"Unknown ingredient"}));
}

}  // namespace
}  // namespace morvane

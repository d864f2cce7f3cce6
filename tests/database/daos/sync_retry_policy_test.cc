// The back-off rule in code and SQL, and the failure bump.
#include "app/database/daos/sync_retry_policy.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "app/database/daos/transaction_dao.h"
#include "tests/database/sales_test_support.h"

namespace morvane {
namespace {

using std::chrono::seconds;

// The delay is 60 s times 2^(attempts - 1), capped at 1800 s. Five attempts give 60 * 16 = 960;
// six would give 1920 and are cut to 1800. Zero and negative counts give no delay. The counts 31,
// 64 and 1000 are there because a plain shift by so much would overflow before the cap could
// apply.
TEST(SyncRetryPolicyTest, TheDelayDoublesFromOneMinuteUpToHalfAnHour) {
  const std::pair<std::int64_t, std::int64_t> cases[] = {
      {-1, 0},   {0, 0},    {1, 60},    {2, 120},   {3, 240},   {4, 480},     {5, 960},
      {6, 1800}, {7, 1800}, {30, 1800}, {31, 1800}, {64, 1800}, {1000, 1800},
  };
  for (auto [attempts, delay] : cases) {
    EXPECT_EQ(SyncRetryPolicy::nextDelay(attempts), seconds(delay)) << attempts;
  }
}

// The bound is inclusive: after one attempt a row is not due at 59.999 s but is due at 60 s. A row
// with no recorded last attempt is due at once, even with nine attempts. From ten attempts neither
// a missing time nor a long wait makes it due.
TEST(SyncRetryPolicyTest, ARowIsDueOnceItsDelayHasPassedAndNeverFromTenAttempts) {
  const DateTime t = DateTime::local(2025, 3, 1, 12, 0);
  // Takes fractional seconds so that a case can sit just under a bound; the cast drops anything
  // finer than a microsecond, which cannot push 59.999 s up to 60 s.
  auto after = [&](double s) { return t.plusMicroseconds(static_cast<std::int64_t>(s * 1e6)); };
  struct Case {
    std::int64_t attempts;
    std::optional<DateTime> last;
    DateTime now;
    bool due;
  };
  const Case cases[] = {
      {0, std::nullopt, t, true},   {0, t, t, true},
      {1, t, after(59.999), false}, {1, t, after(60), true},
      {3, t, after(239), false},    {3, t, after(240), true},
      {6, t, after(1799), false},   {9, t, after(1800), true},
      {9, std::nullopt, t, true},   {10, std::nullopt, t, false},
      {10, t, after(1e6), false},   {25, t, after(1e6), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SyncRetryPolicy::isDue(c.attempts, c.last, c.now), c.due)
        << c.attempts << " attempts, "
        << (c.now.microsecondsSinceEpoch() - t.microsecondsSinceEpoch()) << " us after the last";
  }
}

TEST(SyncRetryPolicyTest, TheSqlFormIsTheDocumentedText) {
  // The extra 500 ms must not show in the SQL, which compares whole Unix seconds: 1740816000500 ms
  // becomes 1740816000.
  const DateTime now = DateTime::fromMillisecondsSinceEpoch(1'740'816'000'500);
  EXPECT_EQ(SyncRetryPolicy::dueSql(now),
            "sync_attempts < 10 AND (last_attempt_at IS NULL OR last_attempt_at + MIN(1800, 60 * "
            "(1 << (sync_attempts - 1))) <= 1740816000)");
  // The bound form carries the second in its arguments, so the two texts differ only at their end.
  // Its last two characters are left out, and what remains must equal the start of the literal
  // form.
  const auto bound = SyncRetryPolicy::dueCondition(now);
  EXPECT_EQ(bound.args, SqlArgs{std::int64_t{1'740'816'000}});
  EXPECT_EQ(bound.sql.substr(0, bound.sql.size() - 2),
            SyncRetryPolicy::dueSql(now).substr(0, bound.sql.size() - 2));
}

// Both SQL forms select exactly the rows that the code form finds due, for every attempt count
// around the limit and every elapsed time around each delay.
TEST(SyncRetryPolicyTest, TheSqlFormSelectsExactlyTheRowsTheCodeFormFindsDue) {
  testing::SalesDatabase s;
  const DateTime now = s.now();
  std::set<std::string> expected;
  // Each delay from 60 to 1800 s appears with the second before it. The value -30 puts the last
  // attempt in the future, where even a zero delay is not yet over, and no value means no attempt
  // was recorded.
  const std::optional<std::int64_t> elapsed[] = {
      std::nullopt, 0, 59, 60, 119, 120, 239, 240, 479, 480, 959, 960, 1799, 1800, 1801, -30, 9999};
  runUntilDone(s.db.transaction([&](Connection& c) {
    // Zero attempts with a recorded time is the delicate case for the SQL: it shifts by -1, which
    // SQLite treats as a right shift, so the delay becomes 0 as in nextDelay(0).
    for (std::int64_t attempts = 0; attempts <= 11; ++attempts) {
      for (const auto& ago : elapsed) {
        // The id names both inputs, such as a3-240 or a0-none, so it is unique per row and a
        // mismatch between the sets shows which case differs.
        const std::string id = fmt::format("a{}-{}", attempts, ago ? std::to_string(*ago) : "none");
        std::optional<DateTime> last;
        if (ago) last = now.plusMicroseconds(-*ago * 1'000'000);
        c.insert(s.db.transactions(),
                 testing::saleRow(id, now, {.syncAttempts = attempts, .lastAttemptAt = last}));
        if (SyncRetryPolicy::isDue(attempts, last, now)) expected.insert(id);
      }
    }
  }));
  // Guards against two empty sets passing as equal. By the rule, zero attempts alone supply 16 due
  // rows: every elapsed entry except -30.
  ASSERT_GT(expected.size(), 20u);
  auto select = [&](std::string where, SqlArgs args) {
    return s.onWorker([where, args](Connection& c) {
      std::set<std::string> ids;
      // Collecting into a set makes the comparison independent of row order, so the query needs no
      // ORDER BY.
      for (const SqlRow& row : c.select("SELECT id FROM transactions WHERE " + where, args)) {
        ids.insert(row.at(0).text());
      }
      return ids;
    });
  };
  const auto bound = SyncRetryPolicy::dueCondition(now);
  EXPECT_EQ(select(bound.sql, bound.args), expected);
  EXPECT_EQ(select(SyncRetryPolicy::dueSql(now), {}), expected);
}

// The new count decides the status: 8 becomes 9 and stays pending, 9 becomes 10 and turns failed.
// Starting from 12 shows that the test is "at least ten", so a row already past the limit also
// ends as failed.
TEST(SyncRetryPolicyTest, TheBumpCountsEachFailureAndGivesUpAtTheTenth) {
  testing::SalesDatabase s;
  const DateTime now = s.now();
  struct Case {
    std::int64_t attemptsBefore;
    const char* statusBefore;
    std::int64_t attemptsAfter;
    const char* statusAfter;
  };
  const Case cases[] = {
      {0, "pending", 1, "pending"},
      {8, "pending", 9, "pending"},
      {9, "pending", 10, "failed"},
      {12, "pending", 13, "failed"},
  };
  for (const Case& c : cases) {
    const std::string id = fmt::format("t{}", c.attemptsBefore);
    s.onWorker([&](Connection& conn) {
      conn.insert(s.db.transactions(),
                  testing::saleRow(
                      id, now, {.syncStatus = c.statusBefore, .syncAttempts = c.attemptsBefore}));
      EXPECT_EQ(SyncRetryPolicy::bumpFailure(conn, "transactions", id, "totals_shortfall", now), 1);
    });
    auto row = runUntilDone(s.db.transactionDao().getTransaction(id));
    EXPECT_EQ(row->syncAttempts, c.attemptsAfter) << id;
    EXPECT_EQ(row->syncStatus, c.statusAfter) << id;
    EXPECT_EQ(row->lastSyncError, "totals_shortfall");
    // Compared in seconds because the column holds whole Unix seconds; any finer part of now is
    // lost in storage.
    EXPECT_EQ(row->lastAttemptAt->unixSeconds(), now.unixSeconds());
  }
  // An unknown id is not an error: the update matches no row, and the returned count of 0 is how a
  // caller can tell.
  EXPECT_EQ(s.onWorker([&](Connection& c) {
    return SyncRetryPolicy::bumpFailure(c, "transactions", "nobody", "x", now);
  }),
            0);
}

// The status condition in the update protects a void that is already synced: it matches no row, so
// status and count stay as they were. The waiting row starts at nine attempts, so this one bump is
// its tenth and moves it from void_pending to failed.
TEST(SyncRetryPolicyTest, TheVoidBumpCountsOnlyAVoidStillWaiting) {
  testing::SalesDatabase s;
  const DateTime now = s.now();
  s.onWorker([&](Connection& c) {
    c.insert(
        s.db.transactions(),
        testing::saleRow("waiting", now,
                         {.status = "voided", .syncStatus = "void_pending", .syncAttempts = 9}));
    c.insert(s.db.transactions(),
             testing::saleRow("sent", now, {.status = "voided", .syncStatus = "void_synced"}));
    EXPECT_EQ(SyncRetryPolicy::bumpVoidFailure(c, "waiting", "bad body", now), 1);
    EXPECT_EQ(SyncRetryPolicy::bumpVoidFailure(c, "sent", "bad body", now), 0);
  });
  EXPECT_EQ(runUntilDone(s.db.transactionDao().getTransaction("waiting"))->syncStatus, "failed");
  auto sent = runUntilDone(s.db.transactionDao().getTransaction("sent"));
  EXPECT_EQ(sent->syncStatus, "void_synced");
  EXPECT_EQ(sent->syncAttempts, 0);
}

// The short form updates the count, error and time but not sync_status, so a row going from 25 to
// 26 attempts remains pending.
TEST(SyncRetryPolicyTest, TheShortFormNeverGivesUp) {
  testing::SalesDatabase s;
  const DateTime now = s.now();
  s.exec(
      "INSERT INTO housekeeping_tasks (id, business_id, room_id, sync_status, sync_attempts) "
      "VALUES ('h1', 'b1', 'r1', 'pending', 25)");
  const auto changed = s.onWorker([&](Connection& c) {
    return SyncRetryPolicy::bumpAttempt(c, "housekeeping_tasks", "h1", "offline", now);
  });
  EXPECT_EQ(changed, 1);
  auto row = s.onWorker([](Connection& c) {
    // No WHERE is needed, since the table holds just the row inserted above. The column order here
    // fixes the indexes read below.
    return *c.selectFirst(
        "SELECT sync_status, sync_attempts, last_sync_error, last_attempt_at "
        "FROM housekeeping_tasks");
  });
  EXPECT_EQ(row.at(0).text(), "pending");
  EXPECT_EQ(row.at(1).integer(), 26);
  EXPECT_EQ(row.at(2).text(), "offline");
  EXPECT_EQ(row.at(3).integer(), now.unixSeconds());
}

TEST(SyncRetryPolicyTest, TheStatementsAreTheDocumentedTextsForTheirTablesOnly) {
  // Right-hand sides of an UPDATE read the old row, so the CASE repeats sync_attempts + 1 to test
  // the new count. The placeholders bind in order: error, time, limit, status on giving up, id.
  // The void form adds the required current status last.
  EXPECT_EQ(SyncRetryPolicy::failureBumpSql("transactions"),
            "UPDATE transactions SET   sync_attempts = sync_attempts + 1,   last_sync_error = ?,   "
            "last_attempt_at = ?,   sync_status = CASE WHEN sync_attempts + 1 >= ? THEN ? ELSE "
            "sync_status END WHERE id = ?");
  EXPECT_EQ(SyncRetryPolicy::voidFailureBumpSql(),
            SyncRetryPolicy::failureBumpSql("transactions") + " AND sync_status = ?");
  EXPECT_EQ(SyncRetryPolicy::attemptBumpSql("service_notes"),
            "UPDATE service_notes SET   sync_attempts = sync_attempts + 1,   last_sync_error = ?,"
            "   last_attempt_at = ? WHERE id = ?");
  for (const char* table :
       {"stock_deltas", "hotel_reservations", "pending_room_charges", "maintenance_work_orders",
        "room_service_orders", "pending_appointments", "appointments"}) {
    EXPECT_NO_THROW(SyncRetryPolicy::failureBumpSql(table)) << table;
  }
  // The table name goes into the text, so nothing else is taken; rows never given up only take
  // the short form, and the others only the full one.
  for (const char* table :
       {"products", "transactions; DROP TABLE users", "housekeeping_tasks", "Transactions", ""}) {
    // Names must match exactly, including case: "Transactions" is refused although SQLite itself
    // ignores case in table names.
    EXPECT_THROW(SyncRetryPolicy::failureBumpSql(table), std::invalid_argument) << table;
  }
  // With the short form a transactions row would pass ten attempts still marked pending, while the
  // due condition no longer selects it.
  EXPECT_THROW(SyncRetryPolicy::attemptBumpSql("transactions"), std::invalid_argument);
}

}  // namespace
}  // namespace morvane

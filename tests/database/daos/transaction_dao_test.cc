// Stored sales and their sync states; open, held and kitchen orders.
#include "app/database/daos/transaction_dao.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "app/database/daos/sync_retry_policy.h"
#include "tests/database/sales_test_support.h"

namespace morvane {
namespace {

using std::chrono::seconds;
using testing::saleRow;
using Options = TransactionsCompanion::InsertOptions;

// Reduces rows to their ids in the order they came, so one comparison checks both which rows a
// query returned and how it sorted them.
std::vector<std::string> idsOf(const std::vector<Transaction>& rows) {
  std::vector<std::string> ids;
  for (const auto& row : rows) ids.push_back(row.id);
  return ids;
}

std::vector<std::string> idsOf(const std::vector<KitchenOrder>& rows) {
  std::vector<std::string> ids;
  for (const auto& row : rows) ids.push_back(row.id);
  return ids;
}

// Each test gets a new fixture, and with it its own database and clock, so rows never carry over.
// The helpers wrap the DAO's asynchronous calls in runUntilDone and hand back plain values. s must
// stay declared above dao: members are initialised in declaration order, and dao is a reference
// taken from s.db.
class TransactionDaoTest : public ::testing::Test {
 protected:
  testing::SalesDatabase s;
  TransactionDao& dao = s.db.transactionDao();

  // The time a number of seconds before the test clock's present moment, so the same argument
  // gives a later time once the clock has been advanced. The 64-bit cast comes before the
  // multiplication because 5000 seconds is already 5,000,000,000 microseconds, more than a 32-bit
  // int holds.
  DateTime ago(int secs) { return s.now().plusMicroseconds(-std::int64_t{secs} * 1'000'000); }
  void insert(TransactionsCompanion row) { runUntilDone(dao.insertTransaction(std::move(row))); }
  // Stores all rows in one transaction through the insertTransaction overload that takes the
  // connection, so they are committed together. The rows are moved into the lambda, which then
  // owns them until it runs.
  void insertAll(std::vector<TransactionsCompanion> rows) {
    runUntilDone(s.db.transaction([this, rows = std::move(rows)](Connection& c) {
      for (const auto& row : rows) dao.insertTransaction(c, row);
    }));
  }
  // Returns a copy, so the values stay as they were at the read while the test goes on writing. An
  // unknown id throws with the id in the message, which ends the test before an empty optional is
  // dereferenced.
  Transaction get(const std::string& id) {
    auto row = runUntilDone(dao.getTransaction(id));
    if (!row) throw std::runtime_error("no sale " + id);
    return *row;
  }
  // The ids keep the batch's own order. Reading the batch marks nothing: a sale stays pending and
  // turns up again until an answer or a failure is stored for it.
  std::vector<std::string> pushBatch() {
    return idsOf(runUntilDone(dao.getUnsyncedTransactions()));
  }
  std::vector<std::string> voidBatch() {
    return idsOf(runUntilDone(dao.getVoidPendingTransactions()));
  }

  // Waits for the watched query's next result after `runs` results.
  template <typename T>
  const T& nextResult(WatchedQuery<T>& watched, int runs) {
    // The caller must take `runs` before the write it waits for. Taken afterwards, the count may
    // already include the new result, and the wait would be for a run that never comes. Pass 0 for
    // the first result. This is an EXPECT because an ASSERT needs a function that returns void.
    EXPECT_TRUE(pumpUntil([&] { return watched.completedRuns() > runs; }));
    return *watched.state().value;
  }
  // Lets every run that a write may have started finish.
  void settle() {
    // That a query did not run again cannot be awaited with a condition. So an empty job is put
    // through the worker first, and then the pump gets a condition that is never true, which makes
    // it use up its whole allowance and deliver what is still on its way.
    s.onWorker([](Connection&) {});
    pumpUntil([] { return false; }, 50);
  }
  // True if the query ran since `runs` was read. Call settle() before reading `runs` as well, or a
  // late run caused by an earlier write is taken for one caused by the write under test.
  template <typename T>
  bool ranAgain(WatchedQuery<T>& watched, int runs) {
    settle();
    return watched.completedRuns() != runs;
  }
};

// --- The push batch and the retry policy -----------------------------------------------------

TEST_F(TransactionDaoTest, ThePushBatchHoldsCompletedPendingSalesThatAreDue) {
  // One stored sale and what is expected of it: inBatch for the push batch, counted for the
  // unsynced count. lastSecondsAgo is the age of the last attempt, empty if there was none, and
  // paid gives the sale a completion time.
  struct Row {
    const char* id;
    const char* status;
    const char* sync;
    std::int64_t attempts;
    std::optional<int> lastSecondsAgo;
    bool inBatch;
    bool counted;
    bool paid = false;
  };
  // The count and the batch differ on purpose. Five sales are counted, but two of them are not in
  // the batch: "given-up" has used its ten attempts, and "backing-off" is still waiting. After
  // three attempts the delay is 240 seconds, so 239 seconds keeps a sale out and exactly 240 lets
  // it in.
  const Row rows[] = {
      {"due", "completed", "pending", 0, std::nullopt, true, true},
      {"open", "open", "pending", 0, std::nullopt, false, false},
      {"held", "held", "pending", 0, std::nullopt, false, false},
      // An order voided unpaid never took its place in the server's chain; a sale voided after
      // payment did, so it is sent as the sale it was.
      {"voided", "voided", "pending", 0, std::nullopt, false, false},
      {"voided-after-payment", "voided", "pending", 0, std::nullopt, true, true, true},
      {"transferred", "transferred", "pending", 0, std::nullopt, false, false},
      {"local", "completed", "local", 0, std::nullopt, false, false},
      {"synced", "completed", "synced", 0, std::nullopt, false, false},
      {"failed", "completed", "failed", 10, 5000, false, false},
      {"given-up", "completed", "pending", 10, 5000, false, true},
      {"backing-off", "completed", "pending", 3, 239, false, true},
      {"backed-off", "completed", "pending", 3, 240, true, true},
  };
  int counted = 0;
  std::vector<std::string> expected;
  for (const Row& r : rows) {
    std::optional<DateTime> last;
    if (r.lastSecondsAgo) last = ago(*r.lastSecondsAgo);
    std::optional<DateTime> completedAt;
    // The completion time is all that separates the two voided rows, and it alone decides whether
    // a voided pending sale is still sent and counted.
    if (r.paid) completedAt = s.now();
    insert(saleRow(r.id, s.now(),
                   {.status = r.status,
                    .completedAt = completedAt,
                    .syncStatus = r.sync,
                    .syncAttempts = r.attempts,
                    .lastAttemptAt = last}));
    if (r.inBatch) expected.push_back(r.id);
    counted += r.counted;
  }
  auto batch = pushBatch();
  // Only membership matters here, so both sides are sorted; the order of the batch has its own
  // test below.
  std::sort(batch.begin(), batch.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(batch, expected);
  EXPECT_EQ(runUntilDone(dao.getUnsyncedCount()), counted);
}

TEST_F(TransactionDaoTest, ASaleBackingOffJoinsTheBatchWhenItsDelayHasPassed) {
  // Two attempts mean a delay of 120 seconds: at 119 the sale is held back, and at exactly 120 it
  // is due.
  insert(
      saleRow("s1", s.now(), {.status = "completed", .syncAttempts = 2, .lastAttemptAt = s.now()}));
  s.clock.advance(seconds(119));
  EXPECT_TRUE(pushBatch().empty());
  s.clock.advance(seconds(1));
  EXPECT_EQ(pushBatch(), std::vector<std::string>{"s1"});

  // Each failure of the push counts; the tenth gives the sale up for good.
  for (int failure = 3; failure <= 10; ++failure) {
    s.onWorker([this](Connection& c) {
      SyncRetryPolicy::bumpFailure(c, "transactions", "s1", "refused", s.now());
    });
    EXPECT_TRUE(pushBatch().empty()) << failure;
    s.clock.advance(SyncRetryPolicy::nextDelay(failure));
    EXPECT_EQ(pushBatch().empty(), failure == 10) << failure;
  }
  // The tenth failure also changes the sync status, which moves the sale from the unsynced count
  // to the failed count.
  EXPECT_EQ(get("s1").syncStatus, "failed");
  EXPECT_EQ(runUntilDone(dao.getUnsyncedCount()), 0);
  EXPECT_EQ(runUntilDone(dao.getFailedCount()), 1);
}

TEST_F(TransactionDaoTest, ThePushBatchTakesFiftyLowestNumbersFirstAcrossDays) {
  const DateTime yesterday = s.now().plusMicroseconds(-86'400'000'000);
  std::vector<TransactionsCompanion> rows;
  // The rows go in from number 30 down to 1, so a batch that merely followed insertion order would
  // fail. The 60 sales are more than the batch holds: it takes numbers 1 to 25 of both days.
  for (int seq = 30; seq >= 1; --seq) {
    rows.push_back(saleRow(fmt::format("y{}", seq), yesterday, {.status = "completed"}, seq));
    rows.push_back(saleRow(fmt::format("t{}", seq), s.now(), {.status = "completed"}, seq));
  }
  insertAll(std::move(rows));
  auto batch = runUntilDone(dao.getUnsyncedTransactions());
  ASSERT_EQ(batch.size(), 50u);
  for (std::size_t i = 0; i < batch.size(); ++i) {
    // Two neighbouring entries share a number: i = 0 and 1 give 1, and i = 48 and 49 give 25.
    EXPECT_EQ(batch[i].seqNo, static_cast<std::int64_t>(i / 2 + 1));
    EXPECT_EQ(batch[i].id[0], i % 2 == 0 ? 'y' : 't');  // same number: the older day first
  }
}

// --- Marks after a push -------------------------------------------------------------------------

TEST_F(TransactionDaoTest, MarkingSyncedStoresTheServersIdsOrClearsThem) {
  // Both sales start with old server ids, so the test can tell a column that was overwritten or
  // cleared from one that was left alone.
  insert(
      saleRow("a", ago(60), {.status = "completed", .serverTxnId = "old", .serverTxnNumber = "7"}));
  insert(
      saleRow("b", ago(60), {.status = "completed", .serverTxnId = "old", .serverTxnNumber = "7"}));

  EXPECT_EQ(runUntilDone(dao.markTransactionSynced("a", "srv-1", "INV-0001")), 1);
  const Transaction a = get("a");
  EXPECT_EQ(a.syncStatus, "synced");
  EXPECT_EQ(a.serverTxnId, "srv-1");
  EXPECT_EQ(a.serverTxnNumber, "INV-0001");
  EXPECT_EQ(a.syncedAt->unixSeconds(), s.now().unixSeconds());

  EXPECT_EQ(runUntilDone(dao.markTransactionSynced("b")), 1);  // a duplicate: no ids
  EXPECT_EQ(get("b").serverTxnId, std::nullopt);
  EXPECT_EQ(get("b").serverTxnNumber, std::nullopt);
}

// The push read a sale as pending; by the time the server's answer is stored the operator may
// have changed it. Each case is the state at that moment and what the answer leaves.
TEST_F(TransactionDaoTest, AnAnswerThatArrivesAfterALocalChangeKeepsTheChange) {
  // status and sync are what the row holds when the answer arrives; the three After fields are
  // what must be there once it has been stored.
  struct Case {
    const char* id;
    const char* status;
    const char* sync;
    const char* statusAfter;
    const char* syncAfter;
    std::int64_t attemptsAfter;
  };
  // Only a row still "pending" is moved on by the answer. If it has been voided by then, it
  // becomes "void_pending" and its count drops from 4 to 0, because the void gets attempts of its
  // own. A void that was already queued keeps its 4, and the states "reconciled" and "failed"
  // stand.
  const Case cases[] = {
      {"unchanged", "completed", "pending", "completed", "synced", 4},
      {"voided-meanwhile", "voided", "pending", "voided", "void_pending", 0},
      {"void-queued-meanwhile", "voided", "void_pending", "voided", "void_pending", 4},
      {"reconciled-meanwhile", "completed", "reconciled", "completed", "reconciled", 4},
      {"failed-meanwhile", "completed", "failed", "completed", "failed", 4},
  };
  for (const Case& c : cases) {
    // The last attempt lies 500 seconds back, which is past the delay for four attempts. That is
    // why the void that keeps its count is due in the batch at the end too.
    insert(saleRow(
        c.id, ago(600),
        {.status = c.status, .syncStatus = c.sync, .syncAttempts = 4, .lastAttemptAt = ago(500)}));
    runUntilDone(dao.markTransactionSynced(c.id, "srv", "N-1"));
    const Transaction row = get(c.id);
    EXPECT_EQ(row.status, c.statusAfter) << c.id;
    EXPECT_EQ(row.syncStatus, c.syncAfter) << c.id;
    EXPECT_EQ(row.syncAttempts, c.attemptsAfter) << c.id;
  }
  // The void of the sale voided meanwhile is due at once.
  EXPECT_EQ(voidBatch(), (std::vector<std::string>{"voided-meanwhile", "void-queued-meanwhile"}));
}

// A void can fall before, during or after the push of its sale, and in each order it must end up
// in the void batch. The three sales are 300, 200 and 100 seconds old, which fixes their order in
// that batch.
TEST_F(TransactionDaoTest, AVoidIsNeverLost) {
  // Voided while its push was in flight: the server's acceptance queues the void.
  insert(saleRow("in-flight", ago(300), {.status = "completed"}));
  ASSERT_EQ(pushBatch(), std::vector<std::string>{"in-flight"});
  // The sale is still "pending" here, so the void changes its status but does not queue anything
  // yet. Storing the answer is the step that turns it into a queued void.
  runUntilDone(dao.voidTransaction("in-flight"));
  runUntilDone(dao.markTransactionSynced("in-flight", "srv-9", "N-9"));
  EXPECT_EQ(voidBatch(), std::vector<std::string>{"in-flight"});
  EXPECT_EQ(get("in-flight").serverTxnId, "srv-9");

  // Synced between the screen's read and its void: voiding a synced sale queues its void.
  insert(saleRow("just-synced", ago(200), {.status = "completed"}));
  runUntilDone(dao.markTransactionSynced("just-synced", "srv-8", "N-8"));
  runUntilDone(dao.voidTransaction("just-synced"));
  EXPECT_EQ(get("just-synced").syncStatus, "void_pending");

  // A sale voided before it reached the server keeps its reason and is still sent as the sale it
  // was (the server's chain of the day must not have a hole); once the server has it, its void
  // follows.
  insert(saleRow("never-sent", ago(100), {.status = "completed", .completedAt = ago(100)}));
  // The completion time set at the insert is what keeps this voided sale in the push batch. Until
  // the server's answer is stored it must stay out of the void batch, since the server has no sale
  // to void yet.
  runUntilDone(dao.voidTransaction("never-sent", "Wrong order"));
  const Transaction neverSent = get("never-sent");
  EXPECT_EQ(neverSent.status, "voided");
  EXPECT_EQ(neverSent.syncStatus, "pending");
  EXPECT_EQ(neverSent.voidReason, "Wrong order");
  EXPECT_EQ(pushBatch(), std::vector<std::string>{"never-sent"});
  EXPECT_EQ(voidBatch(), (std::vector<std::string>{"in-flight", "just-synced"}));
  runUntilDone(dao.markTransactionSynced("never-sent", "srv-7", "N-7"));
  EXPECT_EQ(get("never-sent").syncStatus, "void_pending");
  EXPECT_EQ(voidBatch(), (std::vector<std::string>{"in-flight", "just-synced", "never-sent"}));
}

TEST_F(TransactionDaoTest, AVoidQueuedWhileTheSaleWasOutStillLearnsTheServerHasTheSale) {
  insert(saleRow("s1", ago(300), {.status = "completed"}));
  ASSERT_EQ(pushBatch(), std::vector<std::string>{"s1"});
  // Unlike voidTransaction on a pending sale, this sets "void_pending" at once. The late answer
  // must leave that state alone yet still store the server's id and the sync time; it reports 1
  // for that, and a second answer reports 0.
  runUntilDone(dao.queueVoidForSync("s1", "wrong table"));
  EXPECT_EQ(runUntilDone(dao.markTransactionSynced("s1", "srv-1", "N-1")), 1);
  Transaction row = get("s1");
  EXPECT_EQ(row.syncStatus, "void_pending");
  EXPECT_EQ(row.serverTxnId, "srv-1");
  EXPECT_NE(row.syncedAt, std::nullopt);
  EXPECT_EQ(runUntilDone(dao.markTransactionSynced("s1", "srv-2", "N-2")), 0);  // once

  // The void is given up; a retry must send the void again, not leave a voided sale "pending".
  s.onWorker([](Connection& c) {
    for (int i = 0; i < SyncRetryPolicy::kMaxAttempts; ++i) {
      SyncRetryPolicy::bumpVoidFailure(c, "s1", "refused", DateTime::local(2025, 3, 1, 12));
    }
  });
  EXPECT_EQ(get("s1").syncStatus, "failed");
  // "failed" does not say whether the sale or its void was refused. The retry tells them apart by
  // syncedAt, so the answer has to store that time even when a void is already queued. Without it
  // this sale would go back to "pending".
  runUntilDone(dao.resetForRetry("s1"));
  EXPECT_EQ(voidBatch(), std::vector<std::string>{"s1"});
}

TEST_F(TransactionDaoTest, QueuingAVoidStartsItsOwnCountOnce) {
  insert(saleRow("s1", ago(900),
                 {.status = "completed",
                  .syncStatus = "synced",
                  .syncAttempts = 9,
                  .lastAttemptAt = ago(10)}));
  // The first call reports one changed row and the second none, so the first reason stays and a
  // repeated tap cannot start the count afresh.
  EXPECT_EQ(runUntilDone(dao.queueVoidForSync("s1", "wrong table")), 1);
  EXPECT_EQ(runUntilDone(dao.queueVoidForSync("s1", "second thoughts")), 0);
  const Transaction row = get("s1");
  EXPECT_EQ(row.status, "voided");
  EXPECT_EQ(row.syncStatus, "void_pending");
  EXPECT_EQ(row.voidReason, "wrong table");
  EXPECT_EQ(row.syncAttempts, 0);  // the sale's attempts would have given the void up at once
  EXPECT_EQ(row.lastAttemptAt, std::nullopt);
  EXPECT_EQ(voidBatch(), std::vector<std::string>{"s1"});

  EXPECT_EQ(runUntilDone(dao.markVoidSynced("s1")), 1);
  EXPECT_EQ(runUntilDone(dao.queueVoidForSync("s1", "again")), 0);  // sent: not queued again
  EXPECT_EQ(get("s1").syncStatus, "void_synced");
  // Neither a void that was already confirmed nor an id without a row is an error: both calls just
  // report that no row changed.
  EXPECT_EQ(runUntilDone(dao.markVoidSynced("s1")), 0);
  EXPECT_EQ(runUntilDone(dao.queueVoidForSync("missing", std::nullopt)), 0);
}

TEST_F(TransactionDaoTest, TheVoidBatchTakesDueVoidsOldestFirst) {
  // The newer sale is inserted first, so insertion order cannot pass for age order.
  insert(saleRow("newer", ago(100), {.status = "voided", .syncStatus = "void_pending"}));
  insert(saleRow("older", ago(200), {.status = "voided", .syncStatus = "void_pending"}));
  // One attempt 59 seconds ago is still inside its delay, so this void is held back although it is
  // among the oldest.
  insert(saleRow("backing-off", ago(300),
                 {.status = "voided",
                  .syncStatus = "void_pending",
                  .syncAttempts = 1,
                  .lastAttemptAt = ago(59)}));
  insert(saleRow("given-up", ago(300),
                 {.status = "voided", .syncStatus = "void_pending", .syncAttempts = 10}));
  // The batch looks at both columns: a queued void whose sale is not voided is left out.
  insert(saleRow("not-voided", ago(300), {.status = "completed", .syncStatus = "void_pending"}));
  EXPECT_EQ(voidBatch(), (std::vector<std::string>{"older", "newer"}));
  std::vector<TransactionsCompanion> more;
  // The ages run from 1000 seconds for v0 to 1059 for v59, so v59 is the oldest. With "older" and
  // "newer" 62 voids are due, and the batch stops at 50.
  for (int i = 0; i < 60; ++i) {
    more.push_back(saleRow(fmt::format("v{}", i), ago(1000 + i),
                           {.status = "voided", .syncStatus = "void_pending"}));
  }
  insertAll(std::move(more));
  EXPECT_EQ(voidBatch().size(), 50u);
  EXPECT_EQ(voidBatch().front(), "v59");
}

TEST_F(TransactionDaoTest, ARetryQueuesAFailedSaleOrItsVoidAgain) {
  // A failed sale and where its retry must lead: the sync state afterwards, and whether it then
  // appears in the push batch or the void batch.
  struct Case {
    const char* id;
    const char* status;
    std::optional<DateTime> syncedAt;
    const char* syncAfter;
    bool inPushBatch;
    bool inVoidBatch;
  };
  const Case cases[] = {
      {"refused-sale", "completed", std::nullopt, "pending", true, false},
      {"refused-void", "voided", DateTime::local(2025, 2, 27, 10, 0), "void_pending", false, true},
      // Refused ten times, then voided: the server never had it, so there is nothing to void.
      {"voided-unsent", "voided", std::nullopt, "pending", false, false},
  };
  for (const Case& c : cases) {
    // Ten attempts, the last one ten seconds ago: a retry that left either value in place could
    // keep the sale out of its batch. The reset clears both but keeps the error text, so the
    // reason for the refusal can still be read.
    insert(saleRow(c.id, ago(5000),
                   {.status = c.status,
                    .syncStatus = "failed",
                    .syncAttempts = 10,
                    .lastSyncError = "{\"code\":\"chain_broken\"}",
                    .lastAttemptAt = ago(10),
                    .syncedAt = c.syncedAt}));
  }
  ASSERT_EQ(idsOf(runUntilDone(dao.getFailedTransactions())).size(), 3u);
  for (const Case& c : cases) {
    EXPECT_EQ(runUntilDone(dao.resetForRetry(c.id)), 1);
    const Transaction row = get(c.id);
    EXPECT_EQ(row.syncStatus, c.syncAfter) << c.id;
    EXPECT_EQ(row.syncAttempts, 0);
    EXPECT_EQ(row.lastAttemptAt, std::nullopt);
    EXPECT_EQ(row.lastSyncError, "{\"code\":\"chain_broken\"}");
    // The batches are read again after each reset, while the later cases are still "failed". The
    // counts below are compared with a bool, so an id listed twice fails as surely as a missing
    // one.
    const auto push = pushBatch();
    const auto voids = voidBatch();
    EXPECT_EQ(std::count(push.begin(), push.end(), c.id), c.inPushBatch) << c.id;
    EXPECT_EQ(std::count(voids.begin(), voids.end(), c.id), c.inVoidBatch) << c.id;
  }
  EXPECT_EQ(runUntilDone(dao.getFailedCount()), 0);
}

TEST_F(TransactionDaoTest, FailedSalesAreListedOldestFirstUntilReconciled) {
  insert(saleRow("late", ago(100), {.status = "completed", .syncStatus = "failed"}));
  insert(saleRow("early", ago(900), {.status = "voided", .syncStatus = "failed"}));
  insert(saleRow("fine", ago(500), {.status = "completed", .syncStatus = "synced"}));
  EXPECT_EQ(idsOf(runUntilDone(dao.getFailedTransactions())),
            (std::vector<std::string>{"early", "late"}));
  // Reconciling changes the sync state and leaves the sale's own status alone. The sale leaves the
  // failed list and count, but a warning can still be recorded on it, in the same column that
  // holds sync errors.
  EXPECT_EQ(runUntilDone(dao.markReconciled("late")), 1);
  EXPECT_EQ(get("late").syncStatus, "reconciled");
  EXPECT_EQ(get("late").status, "completed");
  EXPECT_EQ(runUntilDone(dao.getFailedCount()), 1);
  EXPECT_EQ(runUntilDone(dao.recordSyncWarning("late", "Totals disagree")), 1);
  EXPECT_EQ(get("late").lastSyncError, "Totals disagree");
}

// --- Life cycle -------------------------------------------------------------------------------

TEST_F(TransactionDaoTest, CompletingAnOrderMakesItDueUnlessItWasTransferred) {
  struct Case {
    const char* id;
    const char* status;
    const char* sync;
    const char* syncAfter;
  };
  // Completing turns "local" into "pending", which is what makes a held or imported order due for
  // the push. A sale that is already "synced" keeps that state, so completing it again does not
  // send it again, though its completion time is set.
  const Case cases[] = {
      {"held", "held", "local", "pending"},
      {"open", "open", "pending", "pending"},
      {"imported", "open", "local", "pending"},
      {"already-synced", "completed", "synced", "synced"},
  };
  for (const Case& c : cases) {
    insert(saleRow(c.id, ago(600), {.status = c.status, .syncStatus = c.sync}));
    runUntilDone(dao.markTransactionCompleted(c.id));
    const Transaction row = get(c.id);
    EXPECT_EQ(row.status, "completed") << c.id;
    EXPECT_EQ(row.syncStatus, c.syncAfter) << c.id;
    EXPECT_EQ(row.completedAt->unixSeconds(), s.now().unixSeconds());
  }

  insert(saleRow("moved", ago(600), {.status = "open", .syncStatus = "local"}));
  EXPECT_FALSE(runUntilDone(dao.isTransactionTransferred("moved")));
  EXPECT_FALSE(runUntilDone(dao.isTransactionTransferred("nobody")));
  EXPECT_EQ(runUntilDone(dao.markTransactionTransferred("moved")), 1);
  EXPECT_TRUE(runUntilDone(dao.isTransactionTransferred("moved")));
  // A try block rather than EXPECT_THROW, because the message is checked as well. ADD_FAILURE
  // covers the case in which nothing is thrown.
  try {
    runUntilDone(dao.markTransactionCompleted("moved"));
    ADD_FAILURE() << "a transferred order was completed";
  } catch (const TransferredOrderError& e) {
    EXPECT_STREQ(e.what(),
                 "This order was transferred to another device and can no longer be paid here.");
  }
  // The refusal must come without a partial write: status, sync state and the empty completion
  // time are all as the transfer left them.
  const Transaction moved = get("moved");
  EXPECT_EQ(moved.status, "transferred");
  EXPECT_EQ(moved.syncStatus, "local");
  EXPECT_EQ(moved.completedAt, std::nullopt);
  EXPECT_EQ(moved.transferredAt->unixSeconds(), s.now().unixSeconds());
}

TEST_F(TransactionDaoTest, RewritesChangeOnlyTheirColumns) {
  insert(saleRow("s1", ago(60),
                 {.status = "open",
                  .discountType = "percentage",
                  .discountValue = 10.0,
                  .voucherCode = "V1",
                  .membershipTierName = "Gold",
                  .tabName = "Table 4"}));
  // The totals are positional: the subtotal comes first, then the tax, with the discount fifth and
  // the grand total last. Here 100 + 5 - 10 gives 95.
  runUntilDone(dao.updateTransactionTotals("s1", {100.0, 5.0, 5.0, 0.0, 10.0, 95.0}));
  // The bill discounts are replaced as a group, so a field left out is written as empty rather
  // than kept. A caller that wants to keep the voucher code must pass it again.
  runUntilDone(dao.updateBillDiscounts(
      "s1", {.discountType = "fixed", .discountValue = 3.0, .voucherDiscount = 2.5}));
  runUntilDone(dao.updateMembershipPricing("s1", false, 0.0, std::nullopt));
  const Transaction row = get("s1");
  EXPECT_EQ(row.subtotal, 100.0);
  EXPECT_EQ(row.taxTotal, 5.0);
  EXPECT_EQ(row.discountTotal, 10.0);
  EXPECT_EQ(row.grandTotal, 95.0);
  EXPECT_EQ(row.discountType, "fixed");
  EXPECT_EQ(row.discountValue, 3.0);
  EXPECT_EQ(row.voucherCode, std::nullopt);  // not given: cleared
  EXPECT_EQ(row.voucherDiscount, 2.5);
  EXPECT_FALSE(row.membershipPriced);
  EXPECT_EQ(row.membershipTierName, std::nullopt);
  EXPECT_EQ(row.tabName, "Table 4");
  EXPECT_EQ(row.status, "open");
}

// --- Held and open orders -----------------------------------------------------------------------

TEST_F(TransactionDaoTest, OpenTabsAreOpenOrHeldOrdersWithATabNameNewestFirst) {
  // Of the four orders two qualify. "open-no-tab" fails on the missing name and "paid-tab" on its
  // status, so both conditions are tested separately.
  insert(saleRow("open-tab", ago(300), {.status = "open", .tabName = "Ann"}));
  insert(saleRow("held-tab", ago(200), {.status = "held", .tabName = "Bo", .syncStatus = "local"}));
  insert(saleRow("open-no-tab", ago(100), {.status = "open"}));
  insert(saleRow("paid-tab", ago(50), {.status = "completed", .tabName = "Cy"}));
  auto tabs = dao.watchOpenTabs();
  EXPECT_EQ(idsOf(nextResult(*tabs, 0)), (std::vector<std::string>{"held-tab", "open-tab"}));

  runUntilDone(dao.markTransactionCompleted("held-tab"));
  EXPECT_EQ(idsOf(nextResult(*tabs, 1)), std::vector<std::string>{"open-tab"});
}

TEST_F(TransactionDaoTest, HeldOrdersLeaveTheListWhenPaidOrDeletedButNotOnARollback) {
  insert(saleRow("first", ago(300), {.status = "open", .syncStatus = "local"}));
  insert(saleRow("second", ago(200), {.status = "open", .syncStatus = "local"}));
  insert(saleRow("third", ago(100), {.status = "open", .syncStatus = "local"}));
  auto held = dao.watchHeldTransactions();
  EXPECT_TRUE(nextResult(*held, 0).empty());

  for (const char* id : {"first", "second", "third"}) runUntilDone(dao.holdTransaction(id));
  // Waits for the size and not for a number of runs, so the test does not depend on how many runs
  // three separate writes cause.
  ASSERT_TRUE(pumpUntil([&] { return held->state().value->size() == 3; }));
  EXPECT_EQ(idsOf(*held->state().value), (std::vector<std::string>{"third", "second", "first"}));

  // A write that rolls back is never seen.
  settle();
  // Read after settle(), so that runs still owed to the three holds are not blamed on the
  // transaction that rolls back.
  int runs = held->completedRuns();
  EXPECT_THROW(runUntilDone(s.db.transaction([this](Connection& c) {
                 // The overload that takes the connection joins the surrounding transaction, so
                 // the exception undoes this delete. The overload without one runs on its own and
                 // is used further down.
                 dao.deleteTransaction(c, "third");
                 throw std::runtime_error("cancelled");
               })),
               std::runtime_error);
  EXPECT_FALSE(ranAgain(*held, runs));
  EXPECT_EQ(held->state().value->size(), 3u);

  // `runs` is still the right count here, because ranAgain has just shown that the rollback caused
  // no run.
  runUntilDone(dao.markTransactionCompleted("second"));
  EXPECT_EQ(idsOf(nextResult(*held, runs)), (std::vector<std::string>{"third", "first"}));
  runs = held->completedRuns();
  runUntilDone(dao.deleteTransaction("third"));
  EXPECT_EQ(idsOf(nextResult(*held, runs)), std::vector<std::string>{"first"});
}

TEST_F(TransactionDaoTest, DeletingAnOrderTakesItsLinesAndPaymentsAllOrNothing) {
  // Gives an order two lines, one payment and one kitchen ticket. The ids are derived from the
  // order's id, so the two orders never clash.
  auto fill = [this](const std::string& id) {
    insert(saleRow(id, ago(60), {.status = "open"}));
    s.onWorker([this, id](Connection& c) {
      for (int i = 0; i < 2; ++i) {
        c.insert(s.db.transactionItems(),
                 TransactionItemsCompanion::insert(fmt::format("{}-i{}", id, i), id, "p1", "Tea", 1,
                                                   2.5, 2.5));
      }
      dao.insertTransactionPayment(
          c, TransactionPaymentsCompanion::insert(id + "-p", id, "cash", 5.0));
      dao.insertKitchenOrder(
          c, KitchenOrdersCompanion::insert(id + "-k", id, "[]", s.now(), {.station = "Kitchen"}));
    });
  };
  fill("gone");
  fill("kept");
  // Table and column names cannot be bound as SQL parameters, so they are put into the text and
  // only the id is bound. The table name is turned into a std::string because == on two char
  // pointers compares addresses, not text.
  auto count = [this](const char* table, const char* id) {
    return s
        .scalar(fmt::format("SELECT COUNT(*) FROM {} WHERE {} = ?", table,
                            std::string(table) == "transactions" ? "id" : "transaction_id"),
                {id})
        ->integer();
  };

  // The last of the three deletes fails: the first two go back with it.
  s.exec(
      "CREATE TRIGGER keep_orders BEFORE DELETE ON transactions "
      "BEGIN SELECT RAISE(ABORT, 'orders are locked'); END");
  // RAISE(ABORT) undoes only the statement that hit the trigger. The lines and the payment come
  // back only if all three deletes share one transaction, which is what the counts below prove.
  EXPECT_THROW(runUntilDone(dao.deleteTransaction("gone")), SqlException);
  EXPECT_EQ(count("transaction_items", "gone"), 2);
  EXPECT_EQ(count("transaction_payments", "gone"), 1);
  s.exec("DROP TRIGGER keep_orders");

  runUntilDone(dao.deleteTransaction("gone"));
  for (const char* table : {"transactions", "transaction_items", "transaction_payments"}) {
    EXPECT_EQ(count(table, "gone"), 0) << table;
  }
  // The other order's rows are still there, so the deletes were limited to the given id.
  EXPECT_EQ(count("transaction_items", "kept"), 2);
  EXPECT_EQ(count("transaction_payments", "kept"), 1);
  // Its kitchen ticket stays on the display.
  auto kitchen = dao.watchKitchenOrders();
  EXPECT_EQ(idsOf(nextResult(*kitchen, 0)), (std::vector<std::string>{"gone-k", "kept-k"}));
}

TEST_F(TransactionDaoTest, ALinesQuantityChangeKeepsItsPriceAndModifiers) {
  insert(saleRow("s1", ago(60), {.status = "open"}));
  s.onWorker([this](Connection& c) {
    c.insert(s.db.transactionItems(),
             TransactionItemsCompanion::insert("i1", "s1", "p1", "Latte", 1, 2750.0, 2750.0,
                                               {.discountType = "percentage",
                                                .discountValue = 10.0,
                                                .modifiers = R"([{"name":"Oat","price":500}])",
                                                .notes = "hot"}));
    c.insert(s.db.transactionItems(),
             TransactionItemsCompanion::insert("i2", "s1", "p2", "Cake", 1, 4.0, 4.0));
  });
  // The caller passes finished amounts and the DAO stores them: two at 2750 make 5500, less the 10
  // percent discount of 550 gives 4950. The unit price is not among the values passed and must
  // still be 2750 afterwards.
  EXPECT_EQ(runUntilDone(dao.updateTransactionItemQuantity("i1", {.quantity = 2,
                                                                  .lineTotal = 4950.0,
                                                                  .tax = 275.0,
                                                                  .govtTax = 275.0,
                                                                  .serviceTax = 0.0,
                                                                  .discount = 550.0})),
            1);
  EXPECT_EQ(runUntilDone(dao.deleteTransactionItem("i2")), 1);
  auto items = runUntilDone(dao.getItemsForTransaction("s1"));
  ASSERT_EQ(items.size(), 1u);
  const TransactionItem& line = items[0];
  EXPECT_EQ(line.quantity, 2);
  EXPECT_EQ(line.lineTotal, 4950.0);
  EXPECT_EQ(line.tax, 275.0);
  EXPECT_EQ(line.govtTax, 275.0);
  EXPECT_EQ(line.discount, 550.0);
  EXPECT_EQ(line.unitPrice, 2750.0);
  EXPECT_EQ(line.modifiers, R"([{"name":"Oat","price":500}])");
  EXPECT_EQ(line.notes, "hot");
  EXPECT_EQ(line.discountType, "percentage");
  // An id without a row changes nothing and reports 0, even with an empty set of values.
  EXPECT_EQ(runUntilDone(dao.updateTransactionItemQuantity("missing", {})), 0);
}

// --- Kitchen orders ---------------------------------------------------------------------------

TEST_F(TransactionDaoTest, TheKitchenSeesUnfinishedTicketsOldestFirstByStation) {
  insert(saleRow("s1", ago(600), {.status = "open"}));
  auto ticket = [this](const char* id, int ageSeconds, int course, const char* station) {
    runUntilDone(dao.insertKitchenOrder(KitchenOrdersCompanion::insert(
        id, "s1", R"([{"name":"Tea","qty":1,"notes":null}])", ago(ageSeconds),
        {.station = station, .courseNumber = course})));
  };
  // The tickets are not inserted in order of age: at 500, 300 and 400 seconds the expected order
  // is k1, bar, k2.
  ticket("k1", 500, 1, "Kitchen");
  ticket("k2", 300, 2, "Kitchen");
  ticket("bar", 400, 1, "Bar");

  auto all = dao.watchKitchenOrders();
  auto kitchen = dao.watchKitchenOrdersByStation("Kitchen");
  // A station without tickets must still deliver a result, namely an empty list, so a display can
  // tell "nothing to do" from "still loading".
  auto grill = dao.watchKitchenOrdersByStation("Grill");
  EXPECT_EQ(idsOf(nextResult(*all, 0)), (std::vector<std::string>{"k1", "bar", "k2"}));
  EXPECT_EQ(idsOf(nextResult(*kitchen, 0)), (std::vector<std::string>{"k1", "k2"}));
  EXPECT_TRUE(nextResult(*grill, 0).empty());

  auto courses = runUntilDone(dao.getKitchenOrdersForTransaction("s1"));
  std::vector<std::int64_t> numbers;
  for (const auto& k : courses) numbers.push_back(k.courseNumber);
  std::sort(numbers.begin(), numbers.end());
  EXPECT_EQ(numbers, (std::vector<std::int64_t>{1, 1, 2}));

  s.clock.advance(seconds(30));
  // k1 goes on to "fired" and must stay on the display, while k2 is completed straight from
  // "accepted" and must leave it.
  EXPECT_EQ(runUntilDone(dao.acceptKitchenOrder("k1")), 1);
  EXPECT_EQ(runUntilDone(dao.fireCourse("k1")), 1);
  EXPECT_EQ(runUntilDone(dao.acceptKitchenOrder("k2")), 1);
  settle();
  // Taken after settle(), so that runs caused by the three moves above are not mistaken for the
  // one caused by the completion.
  const int runs = kitchen->completedRuns();
  EXPECT_EQ(runUntilDone(dao.completeKitchenOrder("k2")), 1);
  EXPECT_EQ(idsOf(nextResult(*kitchen, runs)), std::vector<std::string>{"k1"});
  const KitchenOrder& k1 = kitchen->state().value->front();
  EXPECT_EQ(k1.status, "fired");
  EXPECT_EQ(k1.acceptedAt->unixSeconds(), s.now().unixSeconds());
  // A completed ticket is gone from the watched lists but is still found through its sale.
  auto done = runUntilDone(dao.getKitchenOrdersForTransaction("s1"));
  auto k2 = std::find_if(done.begin(), done.end(), [](const auto& k) { return k.id == "k2"; });
  EXPECT_EQ(k2->status, "completed");
  EXPECT_EQ(k2->completedAt->unixSeconds(), s.now().unixSeconds());
  EXPECT_EQ(runUntilDone(dao.fireCourse("missing")), 0);
}

// A tap on a card drawn before its ticket moved on must not send the ticket back: each move
// writes only from the states it leaves.
TEST_F(TransactionDaoTest, AKitchenMoveFromAStateItDoesNotLeaveChangesNothing) {
  insert(saleRow("s1", ago(600), {.status = "open"}));
  enum Move { accept, fire, complete };
  // The status a ticket starts in, the move tried on it and the status it must have afterwards.
  struct Case {
    const char* from;
    Move move;
    const char* to;  // the status afterwards; the row changed only when it differs
  };
  // All twelve pairs of four states and three moves. Four of them change the row: accepting a
  // pending ticket, firing or completing an accepted one, and completing a fired one. A pending
  // ticket can be neither fired nor completed before it is accepted.
  const std::vector<Case> cases = {
      {"pending", accept, "accepted"},   {"pending", fire, "pending"},
      {"pending", complete, "pending"},  {"accepted", accept, "accepted"},
      {"accepted", fire, "fired"},       {"accepted", complete, "completed"},
      {"fired", accept, "fired"},        {"fired", fire, "fired"},
      {"fired", complete, "completed"},  {"completed", accept, "completed"},
      {"completed", fire, "completed"},  {"completed", complete, "completed"},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Each case gets a ticket of its own, k1 to k12, so no move sees the result of an earlier one.
    const std::string id = "k" + std::to_string(++n);
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
    runUntilDone(dao.insertKitchenOrder(KitchenOrdersCompanion::insert(
        id, "s1", "[]", ago(60), {.status = std::string(c.from)})));
    const std::int64_t changed = c.move == accept ? runUntilDone(dao.acceptKitchenOrder(id))
                                 : c.move == fire ? runUntilDone(dao.fireCourse(id))
                                                  : runUntilDone(dao.completeKitchenOrder(id));
    EXPECT_EQ(changed, std::string(c.from) == c.to ? 0 : 1);
    const TransactionDao::KitchenOrderList rows =
        runUntilDone(dao.getKitchenOrdersForTransaction("s1"));
    const auto row = std::find_if(rows.begin(), rows.end(), [&](auto& k) { return k.id == id; });
    ASSERT_NE(row, rows.end());
    EXPECT_EQ(row->status, c.to);
    // The tickets are inserted with a status but no times, so a time can only come from the move
    // under test. A ticket that was already "accepted" and is accepted again must therefore still
    // have none.
    EXPECT_EQ(row->acceptedAt.has_value(), std::string(c.to) == "accepted" && changed == 1);
    EXPECT_EQ(row->completedAt.has_value(), std::string(c.to) == "completed" && changed == 1);
  }
}

// --- Watched counts -----------------------------------------------------------------------------

TEST_F(TransactionDaoTest, TheFailedCountFollowsCommittedChangesOnly) {
  // Nine attempts put the sale one failure short of being given up, so a single bump is enough to
  // change the failed count.
  insert(saleRow("s1", ago(600), {.status = "completed", .syncAttempts = 9}));
  auto failed = dao.watchFailedCount();
  EXPECT_EQ(nextResult(*failed, 0), 0);

  settle();
  int runs = failed->completedRuns();
  EXPECT_THROW(runUntilDone(s.db.transaction([this](Connection& c) {
                 SyncRetryPolicy::bumpFailure(c, "transactions", "s1", "refused", s.now());
                 throw std::runtime_error("push interrupted");
               })),
               std::runtime_error);
  EXPECT_FALSE(ranAgain(*failed, runs));

  s.onWorker([this](Connection& c) {
    // The rollback took the earlier bump back with it, so the sale stands at nine again and this
    // one is its tenth failure.
    SyncRetryPolicy::bumpFailure(c, "transactions", "s1", "refused", s.now());
  });
  EXPECT_EQ(nextResult(*failed, runs), 1);
  runs = failed->completedRuns();
  // The retry puts the sale back to "pending", so the watched count must fall to 0 again without
  // being asked.
  runUntilDone(dao.resetForRetry("s1"));
  EXPECT_EQ(nextResult(*failed, runs), 0);
}

}  // namespace
}  // namespace morvane

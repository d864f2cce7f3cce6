// The database worker: lazy opening, transactions, change announcements and watched queries.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "app/core/log.h"
#include "database/tables/transaction_payments.h"
#include "tests/database/database_test_support.h"

namespace morvane {
namespace {

using testing::onWorker;

TransactionPaymentsCompanion payment(std::string id, double amount = 5.0) {
  return TransactionPaymentsCompanion::insert(std::move(id), "t1", "cash", amount);
}

class RelationalLayerTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
  std::filesystem::path file = dir.file("scratch.sqlite");
  testing::ScratchDatabase db{file};
  const TransactionPaymentsTable& payments = db.transactionPayments();

  std::int64_t count(const char* table) {
    return onWorker(db, [table](Connection& c) {
      return c.selectFirst(std::string("SELECT count(*) FROM ") + table)->at(0).integer();
    });
  }
};

TEST_F(RelationalLayerTest, OpensLazilyOnTheWorker) {
  EXPECT_FALSE(std::filesystem::exists(file));  // creating the object opens nothing
  const auto worker = onWorker(db, [](Connection&) { return std::this_thread::get_id(); });
  EXPECT_NE(worker, std::this_thread::get_id());
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(testing::RawFile(file).userVersion(), 1);
  // Every test below runs on a file in write-ahead-log mode, as the terminal's own.
  EXPECT_EQ(testing::RawFile(file).scalar("PRAGMA journal_mode"), "wal");
}

TEST_F(RelationalLayerTest, ATransactionRollsBackOnAnyException) {
  EXPECT_THROW(runUntilDone(db.transaction([this](Connection& c) {
                 c.insert(payments, payment("p1"));
                 c.insert(payments, payment("p2"));
                 throw std::runtime_error("printer on fire");
               })),
               std::runtime_error);
  EXPECT_EQ(count("transaction_payments"), 0);

  // A failing statement inside rolls back the statements before it as well.
  EXPECT_THROW(runUntilDone(db.transaction([this](Connection& c) {
                 c.insert(payments, payment("p1"));
                 c.insert(payments, payment("p1"));
               })),
               SqlException);
  EXPECT_EQ(count("transaction_payments"), 0);
}

TEST_F(RelationalLayerTest, ANestedTransactionJoinsTheOuterOne) {
  EXPECT_THROW(
      runUntilDone(db.transaction([this](Connection& c) {
        c.transaction([this](Connection& inner) { inner.insert(payments, payment("p1")); });
        EXPECT_TRUE(c.inTransaction());
        throw std::runtime_error("later failure");
      })),
      std::runtime_error);
  EXPECT_EQ(count("transaction_payments"), 0);  // the inner work went with the outer rollback

  const int value = runUntilDone(db.transaction([this](Connection& c) {
    return c.transaction([this](Connection& inner) {
      inner.insert(payments, payment("p1"));
      return 42;
    });
  }));
  EXPECT_EQ(value, 42);
  EXPECT_EQ(count("transaction_payments"), 1);
}

TEST_F(RelationalLayerTest, WritesAreAnnouncedAfterCommitOnly) {
  std::vector<TableSet> announced;
  auto subscription =
      db.listenForChanges([&](const TableChange& change) { announced.push_back(change.tables); });

  onWorker(db, [this](Connection& c) { c.insert(payments, payment("p1")); });
  ASSERT_EQ(announced.size(), 1u);  // delivered before the awaiting caller resumed
  EXPECT_EQ(announced[0], TableSet{"transaction_payments"});

  EXPECT_THROW(runUntilDone(db.transaction([this](Connection& c) {
                 c.insert(payments, payment("p2"));
                 throw std::runtime_error("no");
               })),
               std::runtime_error);
  EXPECT_EQ(announced.size(), 1u);  // rolled back: nothing to announce

  onWorker(db, [](Connection& c) { c.select("SELECT * FROM transaction_payments"); });
  onWorker(db, [](Connection& c) { c.execute("DELETE FROM transaction_payments WHERE id = 'x'"); });
  EXPECT_EQ(announced.size(), 1u);  // a read, and a delete that matched nothing

  onWorker(db, [](Connection& c) { c.execute("DELETE FROM transaction_payments"); });
  ASSERT_EQ(announced.size(), 2u);  // a delete without a condition is still seen
  EXPECT_EQ(announced[1], TableSet{"transaction_payments"});
}

TEST_F(RelationalLayerTest, AWatchedQueryRunsAgainOnlyAfterCommitsToTablesItReads) {
  auto watched = db.watch<std::int64_t>([](Connection& c) {
    return c.selectFirst("SELECT count(*) FROM transaction_payments")->at(0).integer();
  });
  ASSERT_TRUE(pumpUntil([&] { return watched->completedRuns() == 1; }));
  EXPECT_EQ(watched->state().value, 0);
  EXPECT_EQ(watched->readTables(), TableSet{"transaction_payments"});

  // A write to another table, and a rolled-back write to this one, do not run it again.
  onWorker(db, [](Connection& c) {
    c.execute("CREATE TABLE IF NOT EXISTS other (x)");
    c.execute("INSERT INTO other VALUES (1)");
  });
  EXPECT_THROW(runUntilDone(db.transaction([this](Connection& c) {
                 c.insert(payments, payment("p0"));
                 throw std::runtime_error("undo");
               })),
               std::runtime_error);
  onWorker(db, [](Connection&) {});  // a full round trip: anything scheduled has run by now
  pumpUntil([] { return false; }, 50);
  EXPECT_EQ(watched->completedRuns(), 1);

  // A committed transaction of two inserts: one new run with both.
  runUntilDone(db.transaction([this](Connection& c) {
    c.insert(payments, payment("p1"));
    c.insert(payments, payment("p2"));
  }));
  ASSERT_TRUE(pumpUntil([&] { return watched->completedRuns() == 2; }));
  EXPECT_EQ(watched->state().value, 2);
  pumpUntil([] { return false; }, 50);
  EXPECT_EQ(watched->completedRuns(), 2);
}

TEST_F(RelationalLayerTest, AWatchedQueryCatchesUpWithWritesDuringItsRun) {
  std::atomic<bool> release{false};
  auto watched = db.watch<std::int64_t>([&](Connection& c) {
    while (!release) std::this_thread::yield();  // hold the first run on the worker
    return c.selectFirst("SELECT count(*) FROM transaction_payments")->at(0).integer();
  });
  // The insert is queued behind the first run: that run cannot see it, so it must run again.
  auto insert = db.run([this](Connection& c) { c.insert(payments, payment("p1")); });
  release = true;
  runUntilDone(std::move(insert));
  ASSERT_TRUE(pumpUntil([&] { return watched->state().value == 1; }));
  pumpUntil([] { return false; }, 50);
  EXPECT_EQ(watched->completedRuns(), 2);
}

TEST_F(RelationalLayerTest, AFailingWatchedQueryShowsTheErrorAndRecovers) {
  auto watched = db.watch<std::string>([](Connection& c) {
    auto row = c.selectFirst("SELECT payment_method FROM transaction_payments");
    if (!row) throw std::runtime_error("no payment yet");
    return row->at(0).text();
  });
  ASSERT_TRUE(pumpUntil([&] { return watched->completedRuns() == 1; }));
  EXPECT_EQ(watched->state().errorText(), "no payment yet");
  onWorker(db, [this](Connection& c) { c.insert(payments, payment("p1")); });
  ASSERT_TRUE(pumpUntil([&] { return watched->completedRuns() == 2; }));
  EXPECT_FALSE(watched->state().hasError());
  EXPECT_EQ(watched->state().value, "cash");
}

TEST_F(RelationalLayerTest, ACachedStatementReadsTheColumnsOfTheCurrentSchema) {
  const auto columns = [this] {
    return onWorker(db, [](Connection& c) { return c.select("SELECT * FROM notes").at(0); });
  };
  onWorker(db, [](Connection& c) {
    c.execute("CREATE TABLE notes (a)");
    c.execute("INSERT INTO notes VALUES (1)");
  });
  EXPECT_EQ(columns().columnNames(), std::vector<std::string>{"a"});
  // An upgrade adds a column: the same text, prepared again by SQLite, has two.
  onWorker(db, [](Connection& c) { c.execute("ALTER TABLE notes ADD COLUMN b DEFAULT 2"); });
  const SqlRow row = columns();
  EXPECT_EQ(row.columnNames(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(row.at("b").integer(), 2);
}

TEST_F(RelationalLayerTest, StatementsOnlyTakeBoundValues) {
  const std::string hostile = "x'); DROP TABLE transaction_payments; --";
  onWorker(db, [&](Connection& c) {
    c.insert(payments, TransactionPaymentsCompanion::insert(hostile, "t1", "cash", 1.0));
  });
  const auto rows =
      onWorker(db, [&](Connection& c) { return c.selectRows(payments, "\"id\" = ?", {hostile}); });
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].id, hostile);
  EXPECT_THROW(onWorker(db, [](Connection& c) { c.execute("SELECT ?", {}); }),
               std::invalid_argument);
  EXPECT_THROW(onWorker(db, [](Connection& c) { c.execute("SELECT 1; SELECT 2"); }),
               std::invalid_argument);
}

TEST_F(RelationalLayerTest, AClosedDatabaseRefusesStatements) {
  onWorker(db, [this](Connection& c) { c.insert(payments, payment("p1")); });
  db.close();
  EXPECT_TRUE(db.isClosed());
  EXPECT_THROW(onWorker(db, [](Connection&) {}), DatabaseClosedError);
  // The close checkpointed: the file alone holds the row, no log is left beside it.
  EXPECT_FALSE(std::filesystem::exists(file.string() + "-wal"));
  EXPECT_EQ(testing::RawFile(file).scalar("SELECT count(*) FROM transaction_payments"), "1");
}

TEST(RelationalLayerOpenTest, AFileThatCannotBeOpenedFailsEveryStatementWithTheSameError) {
  testing::TempDir dir;
  testing::ScratchDatabase db(dir.file("missing/dir/file.sqlite"));
  std::string first;
  try {
    onWorker(db, [](Connection&) {});
  } catch (const DatabaseOpenError& e) {
    first = e.what();
    EXPECT_EQ(e.kind(), DatabaseOpenError::Kind::cannotOpen);
    EXPECT_EQ(e.engineCode() & 0xff, SQLITE_CANTOPEN);
  }
  EXPECT_NE(first.find("unable to open database file"), std::string::npos) << first;
  try {
    onWorker(db, [](Connection&) {});
    FAIL() << "the second statement ran";
  } catch (const DatabaseOpenError& e) {
    EXPECT_EQ(first, e.what());
  }
}

}  // namespace
}  // namespace morvane

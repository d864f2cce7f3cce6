// The log's checkpoints, which never run inside a commit, and the values kept on the worker's
// connection until a write to the tables they come from commits.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "database/tables/transaction_payments.h"
#include "tests/database/database_test_support.h"

namespace morvane {
namespace {

using testing::onWorker;
using namespace std::chrono_literals;

class CheckpointTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
  std::filesystem::path file = dir.file("scratch.sqlite");
  testing::ScratchDatabase db{file};

  void open(CheckpointPolicy policy) {
    db.setCheckpointPolicy(policy);
    onWorker(db, [](Connection& c) { c.execute("CREATE TABLE \"notes\" (\"text\" TEXT)"); });
  }
  // One commit of about `kib` KiB.
  void write(int kib) {
    onWorker(db, [kib](Connection& c) {
      c.execute("INSERT INTO \"notes\" VALUES (?)", {std::string(kib * 1024, 'n')});
    });
  }
};

TEST_F(CheckpointTest, ACommitNeverCopiesTheLogIntoTheFile) {
  open({.logPages = 1'000'000, .idle = 1h});
  const auto size = std::filesystem::file_size(file);
  // Far past the thousand pages at which SQLite would copy by itself, inside some commit.
  for (int i = 0; i < 60; ++i) write(100);
  EXPECT_EQ(std::filesystem::file_size(file), size);
  EXPECT_EQ(db.completedCheckpoints(), 0);
  EXPECT_EQ(onWorker(db, [](Connection& c) {
              return c.selectFirst("PRAGMA journal_size_limit")->at(0).integer();
            }),
            CheckpointPolicy{}.logLimitBytes);
}

TEST_F(CheckpointTest, ALongLogIsCopiedOnItsOwnThreadAndTheNextCommitsRewriteItInPlace) {
  open({.logPages = 50, .idle = 1h});
  write(100);  // about 25 pages: not yet
  write(100);
  ASSERT_TRUE(pumpUntil([this] { return db.completedCheckpoints() == 1; }));
  EXPECT_GT(std::filesystem::file_size(file), 200u * 1024);  // the rows are in the file now
  const auto logSize = std::filesystem::file_size(file.string() + "-wal");
  write(100);
  EXPECT_EQ(std::filesystem::file_size(file.string() + "-wal"), logSize);
  EXPECT_EQ(onWorker(db, [](Connection& c) {
              return c.selectFirst("SELECT count(*) FROM \"notes\"")->at(0).integer();
            }),
            3);
}

TEST_F(CheckpointTest, JobsThatNeverPauseAreCopiedAlongsideOnlyOnceTheLogIsFarPastItsLength) {
  open({.logPages = 50, .pause = 1h, .idle = 1h});
  const auto logFrames = [this] {  // a header, then each page with a header of its own
    return (std::filesystem::file_size(file.string() + "-wal") - 32) / (4096 + 24);
  };
  const std::uintmax_t far = 50 * CheckpointPolicy::kBusyFactor;
  write(100);
  // Long, but the worker has not paused: nothing is copied yet.
  while (logFrames() + 30 < far) write(100);
  EXPECT_GT(logFrames(), 100u);
  EXPECT_FALSE(pumpUntil([this] { return db.completedCheckpoints() > 0; }, 100));
  write(100);
  write(100);
  ASSERT_TRUE(pumpUntil([this] { return db.completedCheckpoints() == 1; }));
}

TEST_F(CheckpointTest, AShortLogIsCopiedOnceTheWorkerIsIdle) {
  open({.logPages = 1'000'000, .idle = 20ms});
  write(4);
  ASSERT_TRUE(pumpUntil([this] { return db.completedCheckpoints() == 1; }));
  // Reads leave the log as it is: no further checkpoint.
  for (int i = 0; i < 3; ++i) onWorker(db, [](Connection& c) { c.select("SELECT 1"); });
  write(4);
  ASSERT_TRUE(pumpUntil([this] { return db.completedCheckpoints() == 2; }));
}

// The sum of the payments, kept on the worker's connection as a memo; `loads` counts its reads.
class MemoTest : public ::testing::Test {
 protected:
  double total() {
    return onWorker(db, [this](Connection& c) {
      return *c.memo<double>("total", {"transaction_payments"}, [this](Connection& fresh) {
        ++loads;
        return fresh.selectFirst("SELECT total(\"amount\") FROM \"transaction_payments\"")
            ->at(0)
            .real();
      });
    });
  }

  testing::TempDir dir;
  testing::ScratchDatabase db{dir.file("scratch.sqlite")};
  int loads = 0;
};

TEST_F(MemoTest, KeepsAValueUntilAWriteToItsTablesCommits) {
  const auto pay = [this](Connection& c, const char* id) {
    c.insert(db.transactionPayments(), TransactionPaymentsCompanion::insert(id, "t1", "cash", 5));
  };
  EXPECT_EQ(total(), 0);
  EXPECT_EQ(total(), 0);
  EXPECT_EQ(loads, 1);
  onWorker(db, [](Connection& c) { c.execute("CREATE TABLE \"other\" (\"x\")"); });
  onWorker(db, [](Connection& c) { c.execute("INSERT INTO \"other\" VALUES (1)"); });
  EXPECT_EQ(total(), 0);
  EXPECT_EQ(loads, 1);  // another table's write

  onWorker(db, [&pay](Connection& c) { pay(c, "p1"); });
  EXPECT_EQ(total(), 5);
  EXPECT_EQ(loads, 2);

  // Read inside the transaction that wrote the table, then rolled back: not kept.
  EXPECT_THROW(runUntilDone(db.transaction([&pay, this](Connection& c) {
                 pay(c, "p3");
                 const double seen =
                     *c.memo<double>("total", {"transaction_payments"}, [this](Connection&) {
                       ++loads;
                       return 10.0;
                     });
                 EXPECT_EQ(seen, 10);
                 throw std::runtime_error("declined");
               })),
               std::runtime_error);
  EXPECT_EQ(total(), 5);
  EXPECT_EQ(loads, 3);

  // The same statement writes again after that rollback.
  onWorker(db, [&pay](Connection& c) { pay(c, "p2"); });
  EXPECT_EQ(total(), 10);
  EXPECT_EQ(loads, 4);
}

// A writer that knows what its own commit makes of a kept value keeps it as of that commit; a
// rollback keeps nothing, and a later write of the tables makes the next reader load it again.
TEST_F(MemoTest, AWriterKeepsWhatItsOwnCommitMakesOfAValue) {
  const auto payAndKeep = [this](const char* id, double kept, bool fail) {
    return runUntilDone(db.transaction([this, id, kept, fail](Connection& c) {
      c.insert(db.transactionPayments(), TransactionPaymentsCompanion::insert(id, "t1", "cash", 5));
      c.keepAfterCommit("total", {"transaction_payments"}, kept);
      if (fail) throw std::runtime_error("declined");
    }));
  };
  EXPECT_EQ(total(), 0);
  payAndKeep("p1", 5, false);
  EXPECT_EQ(total(), 5);
  EXPECT_EQ(loads, 1);

  EXPECT_THROW(payAndKeep("p2", 99, true), std::runtime_error);
  EXPECT_EQ(total(), 5);
  EXPECT_EQ(loads, 1);

  onWorker(db, [this](Connection& c) {
    c.insert(db.transactionPayments(), TransactionPaymentsCompanion::insert("p3", "t1", "cash", 5));
    c.keepAfterCommit("total", {"transaction_payments"}, 77.0);  // no transaction: not kept
  });
  EXPECT_EQ(total(), 10);
  EXPECT_EQ(loads, 2);
}

}  // namespace
}  // namespace morvane

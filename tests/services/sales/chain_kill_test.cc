// A sale that the chain reported stored outlives the process: a child process stores one and is
// killed at one of the points of the table below, before any clean close could checkpoint: on the
// database worker where its next statement would run, or in the middle of the checkpoint that
// copies the log into the file. Reopening the file, with the log the child left beside it, finds
// the sale whole and the chain continuing from it.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include "app/services/sales/transaction_chain.h"
#include "tests/services/sales/chain_test_support.h"
#include "tests/support/fake_clock.h"
#include "tests/support/sqlite_file_probe.h"

namespace morvane {
namespace {

using testing::line;

// The child process runs this test again from its start: it finds the parent's directory here.
constexpr char kDirectoryVariable[] = "MORVANE_KILLED_CHAIN_DIR";

NewSale paidSale() {
  NewSale sale;
  sale.businessId = "b1";
  sale.userId = "u1";
  sale.deviceId = "d-1";
  sale.items = {line("p1", 100, 2), line("p2", 50, 1)};
  sale.subtotal = 250;
  sale.grandTotal = 275;
  sale.taxConfig = TaxConfig{tax_class::kTaxExcluded, 10, 0};
  sale.payment = {"cash", 300, 25, std::nullopt};
  return sale;
}

// Both processes sell at the same moment: the same local day, so one chain.
testing::FakeClock& saleTime() {
  static testing::FakeClock clock;
  return clock;
}

struct KillPoint {
  const char* name;
  // 0: killed on the worker after the sale; n: killed at the nth page that a checkpoint, started
  // once the sale is in the log, copies into the file.
  int checkpointWrite;
};

class ChainKillTest : public ::testing::TestWithParam<KillPoint> {};

// Stores one sale, then dies at the point without closing anything.
void storeThenDie(const std::string& directory, KillPoint point) {
  testing::SqliteFileProbe& probe = testing::SqliteFileProbe::install();
  AppDatabase db(std::make_shared<FixedDocumentsDir>(directory), saleTime());
  if (point.checkpointWrite > 0) db.setCheckpointPolicy({.logPages = 1});
  // Created: from here on, only checkpoints write into the file.
  runUntilDone(db.run([](Connection&) {}));
  if (point.checkpointWrite > 0) {
    probe.beforeDatabaseWrite(point.checkpointWrite, [] { std::raise(SIGKILL); });
  }
  testing::ScriptedIds ids({"killed-sale"});
  TransactionChain chain(db, ids.source());
  runUntilDone(chain.createAndSaveTransaction(paidSale()));
  if (point.checkpointWrite > 0) {
    pumpUntil([&db] { return db.completedCheckpoints() > 0; }, 10'000);
    return;  // the checkpoint ran without reaching the point: the test fails
  }
  runUntilDone(db.run([](Connection&) { std::raise(SIGKILL); }));
}

TEST_P(ChainKillTest, ASaleStoredBeforeTheProcessIsKilledIsThereAfterReopening) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, not a fork of this one
  std::optional<testing::TempDir> own;
  std::string directory;
  if (const char* inherited = std::getenv(kDirectoryVariable)) {
    directory = inherited;
  } else {
    own.emplace();
    directory = own->path();
    setenv(kDirectoryVariable, directory.c_str(), 1);
  }
  EXPECT_EXIT(storeThenDie(directory, GetParam()), ::testing::KilledBySignal(SIGKILL), "");
  unsetenv(kDirectoryVariable);

  const std::filesystem::path file = std::filesystem::path(directory) / AppDatabase::kFileName;
  ASSERT_TRUE(std::filesystem::exists(file.string() + "-wal"));  // no checkpoint finished
  AppDatabase db(std::make_shared<FixedDocumentsDir>(directory), saleTime());
  const auto stored = runUntilDone(db.run([&db](Connection& c) {
    return std::make_tuple(c.selectRows(db.transactions()), c.selectRows(db.transactionItems()),
                           c.selectRows(db.transactionPayments()));
  }));
  const auto& [sales, items, payments] = stored;
  ASSERT_EQ(sales.size(), 1u);
  EXPECT_EQ(sales[0].id, "killed-sale");
  EXPECT_EQ(sales[0].seqNo, 1);
  EXPECT_EQ(sales[0].grandTotal, 275);
  EXPECT_EQ(items.size(), 2u);
  ASSERT_EQ(payments.size(), 1u);
  EXPECT_EQ(payments[0].amount, 300);

  // The sequence row committed with the sale: the next one links to it.
  testing::ScriptedIds ids({"next-sale", "next-line-1", "next-line-2", "next-payment"});
  TransactionChain chain(db, ids.source());
  runUntilDone(chain.createAndSaveTransaction(paidSale()));
  const auto next = runUntilDone(db.run([&db](Connection& c) {
    return c.selectFirstRow(db.transactions(), "\"id\" = ?", {"next-sale"});
  }));
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ(next->seqNo, 2);
  EXPECT_EQ(next->prevHash, sales[0].checksum);
}

INSTANTIATE_TEST_SUITE_P(Points, ChainKillTest,
                         ::testing::Values(KillPoint{"OnTheWorkerAfterTheSale", 0},
                                           KillPoint{"AtTheCheckpointsFirstPage", 1},
                                           KillPoint{"InTheMiddleOfTheCheckpoint", 4}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace morvane

// A chain write interrupted at any of its statements leaves the database exactly as it was: no
// sale, line, payment, ticket, table mark or stock movement of the call, and no advanced counter.
// Each interruption point is a trigger that fails the Nth kind of write the call makes. A copy of
// the files taken right after, as a crash would leave them, reads the same once reopened.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "app/services/sales/transaction_chain.h"
#include "tests/services/sales/chain_test_support.h"

namespace morvane {
namespace {

using ::testing::HasSubstr;
using testing::line;

TaxConfig tax() { return TaxConfig{tax_class::kTaxExcluded, 10, 0}; }

class ChainCrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s.addFlourRecipe();
    s.exec(
        "INSERT INTO \"assets\" (\"id\", \"business_id\", \"name\", \"asset_type\") "
        "VALUES ('t1', 'b1', 'One', 'table'), ('t2', 'b1', 'Two', 'table')");
    runUntilDone(chain.createAndSaveTransaction(sale()));
    order = runUntilDone(chain.createOpenTransaction(openOrder("t1")));
  }

  NewSale sale() {
    NewSale sale;
    sale.businessId = "b1";
    sale.userId = "u1";
    sale.deviceId = "d-1";
    sale.items = {line("p1", 100, 2), line("p2", 50, 1)};
    sale.taxConfig = tax();
    nlohmann::ordered_json cash = nlohmann::ordered_json::object();
    cash["method"] = "cash";
    cash["amount"] = 100;
    nlohmann::ordered_json card = nlohmann::ordered_json::object();
    card["method"] = "card";
    card["amount"] = 175;
    sale.payment.splitPayments = std::vector<SplitPayment>{cash, card};
    return sale;
  }
  NewOpenOrder openOrder(std::string table) {
    NewOpenOrder order;
    order.businessId = "b1";
    order.userId = "u1";
    order.deviceId = "d-1";
    order.tableId = std::move(table);
    order.items = {line("p1", 100, 1), line("p2", 50, 1)};
    order.taxConfig = tax();
    return order;
  }

  testing::ChainDatabase s;
  TransactionChain chain{s.db};
  std::string order;
};

Task<void> ignoreResult(Task<std::string> task) { co_await std::move(task); }

TEST_F(ChainCrashTest, InterruptedWriteLeavesEverythingAsItWas) {
  const std::function<Task<void>()> save = [&] {
    return ignoreResult(chain.createAndSaveTransaction(sale()));
  };
  const std::function<Task<void>()> open = [&] {
    return ignoreResult(chain.createOpenTransaction(openOrder("t2")));
  };
  const std::function<Task<void>()> append = [&] {
    return chain.appendItemsAndFire({line("p1", 100, 1), line("p2", 50, 1)}, tax(), order);
  };
  const std::function<Task<void>()> complete = [&] {
    return chain.completeOpenTransaction(OrderCompletion{
        order, tax(), {"percentage", 5, "regular", {}, {}, 0}, {"cash", 300, 0, {}}});
  };
  struct Point {
    const char* call;
    const std::function<Task<void>()>* run;
    const char* when;  // trigger timing and event
  } points[] = {
      {"sale", &save, "BEFORE INSERT ON \"transactions\""},
      {"sale", &save, "BEFORE INSERT ON \"transaction_items\""},
      {"sale", &save, "BEFORE INSERT ON \"transaction_items\" WHEN NEW.product_id = 'p2'"},
      {"sale", &save, "BEFORE INSERT ON \"transaction_payments\""},
      {"sale", &save, "BEFORE INSERT ON \"transaction_payments\" WHEN NEW.payment_method = 'card'"},
      {"sale", &save, "BEFORE UPDATE ON \"device_sequence\""},
      {"sale", &save, "BEFORE INSERT ON \"stock_deltas\""},
      {"open", &open, "BEFORE INSERT ON \"transactions\""},
      {"open", &open, "BEFORE INSERT ON \"transaction_items\" WHEN NEW.product_id = 'p2'"},
      {"open", &open, "BEFORE UPDATE OF \"grand_total\" ON \"transactions\""},
      {"open", &open, "BEFORE UPDATE OF \"membership_priced\" ON \"transactions\""},
      {"open", &open, "BEFORE INSERT ON \"kitchen_orders\""},
      {"open", &open, "BEFORE UPDATE ON \"assets\""},
      {"open", &open, "BEFORE UPDATE ON \"device_sequence\""},
      {"append", &append, "BEFORE INSERT ON \"transaction_items\" WHEN NEW.product_id = 'p2'"},
      {"append", &append, "BEFORE UPDATE OF \"grand_total\" ON \"transactions\""},
      {"append", &append, "BEFORE INSERT ON \"kitchen_orders\""},
      {"complete", &complete, "BEFORE UPDATE OF \"discount_type\" ON \"transactions\""},
      {"complete", &complete, "BEFORE UPDATE OF \"grand_total\" ON \"transactions\""},
      {"complete", &complete, "BEFORE INSERT ON \"transaction_payments\""},
      {"complete", &complete, "BEFORE UPDATE OF \"status\" ON \"transactions\""},
      {"complete", &complete, "BEFORE INSERT ON \"stock_deltas\""},
  };
  for (const Point& point : points) {
    SCOPED_TRACE(std::string(point.call) + " at " + point.when);
    s.exec(std::string("CREATE TRIGGER \"crash\" ") + point.when +
           " BEGIN SELECT RAISE(ABORT, 'interrupted'); END");
    const std::string before = s.dump();
    try {
      runUntilDone((*point.run)());
      ADD_FAILURE() << "the interruption point was not reached";
    } catch (const std::exception& error) {
      EXPECT_THAT(error.what(), HasSubstr("interrupted"));
    }
    EXPECT_EQ(s.dump(), before);
    // What a crash right now leaves: the file with its log of committed (and perhaps unfinished)
    // writes beside it, which the next start replays.
    testing::TempDir crashed;
    testing::copyDatabase(s.dir.file(AppDatabase::kFileName), crashed.file(AppDatabase::kFileName));
    ASSERT_GT(std::filesystem::file_size(crashed.file(AppDatabase::kFileName) + "-wal"), 0u);
    AppDatabase reopened(std::make_shared<FixedDocumentsDir>(crashed.path()));
    EXPECT_EQ(testing::dumpTables(reopened), before);
    s.exec("DROP TRIGGER \"crash\"");
  }

  // Uninterrupted, every call goes through and the numbers continue where they were.
  for (const auto* run : {&save, &open, &append, &complete}) runUntilDone((*run)());
  EXPECT_EQ(s.text("SELECT group_concat(\"seq_no\") FROM (SELECT \"seq_no\" FROM "
                   "\"transactions\" ORDER BY \"seq_no\")"),
            "1,2,3,4");
  EXPECT_EQ(s.count("stock_deltas"), 3);  // flour for two paid sales and the completed order
}

}  // namespace
}  // namespace morvane

// A sale costs the same after a year as on the first day: every statement that holding,
// recalling, paying, voiding, pushing and pulling runs reaches the sales, their lines and payments
// and the ingredient movements through an index, on a file that already holds thousands of sales.
// Two checks on each statement, because each misses what the other sees: its plan must read none
// of those tables whole (SQLite's planner says "SCAN"), and it must visit far fewer rows than are
// stored (a range over an index that every sale falls in is a "SEARCH" to the planner, and still
// reads them all).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/models/cart_item.h"
#include "app/models/sales_summary.h"
#include "app/providers/sales/cart_provider.h"
#include "app/providers/sales/held_orders.h"
#include "app/services/sales/sale_void.h"
#include "app/services/sales/transaction_chain.h"
#include "tests/services/sync/sync_fixture.h"
#include "tests/support/fake_membership_source.h"
#include "tests/support/query_plan_guard.h"

namespace morvane::testing {
namespace {

// Sales stored before today, each with two lines, a payment and two ingredient movements.
constexpr int kStoredSales = 4000;
// A statement that visits a row of every stored sale takes several virtual machine steps per row;
// one that reaches its rows by an index takes a few hundred at most.
constexpr int kMostSteps = kStoredSales;

// The virtual machine steps of each statement run, by its text: the most any one run took.
class StatementSteps {
 public:
  explicit StatementSteps(AppDatabase& db) : db_(db) {
    runUntilDone(db_.run([this](Connection& c) {
      sqlite3_trace_v2(c.handle(), SQLITE_TRACE_PROFILE, &StatementSteps::onFinished, this);
    }));
  }
  ~StatementSteps() {
    runUntilDone(
        db_.run([](Connection& c) { sqlite3_trace_v2(c.handle(), 0, nullptr, nullptr); }));
  }
  StatementSteps(const StatementSteps&) = delete;
  StatementSteps& operator=(const StatementSteps&) = delete;

  const std::map<std::string, int>& most() const { return most_; }

 private:
  // On the database worker, as each run of a statement finishes.
  static int onFinished(unsigned, void* self, void* statement, void*) {
    auto* stmt = static_cast<sqlite3_stmt*>(statement);
    const char* sql = sqlite3_sql(stmt);
    const int steps = sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_VM_STEP, /*reset=*/1);
    if (sql != nullptr) {
      int& most = static_cast<StatementSteps*>(self)->most_[sql];
      most = std::max(most, steps);
    }
    return 0;
  }

  AppDatabase& db_;
  std::map<std::string, int> most_;
};

class SalePathsHistoryTest : public SyncFixture {
 protected:
  void SetUp() override {
    SyncFixture::SetUp();
    enrol();
    exec(
        "INSERT INTO \"products\" (\"id\", \"business_id\", \"name\", \"price\") VALUES "
        "('tea', 'b1', 'Tea', 1000), ('cake', 'b1', 'Cake', 2500)");
    cart.setTaxConfig({"no_tax", 0, 0});
  }

  // Sales of the last 200 days, paid, numbered and synced, as a terminal keeps them.
  void storeHistory(int sales) {
    const std::int64_t today = SyncDao::dayKey(now()).unixSeconds();
    exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
        "INSERT INTO \"transactions\" (\"id\", \"business_id\", \"user_id\", \"device_id\", "
        "\"status\", \"grand_total\", \"created_at\", \"completed_at\", \"sync_status\", "
        "\"seq_no\", \"checksum\", \"held_number\") "
        "SELECT 'old-' || i, 'b1', 'u1', 'd-1', CASE WHEN i % 50 = 0 THEN 'voided' ELSE "
        "'completed' END, 3500, ? - 3600 - (i % 200) * 86400 - i, ? - (i % 200) * 86400 - i, "
        "'synced', i / 200 + 1, 'c0ffee', i / 200 + 1 FROM n",
        {sales, today, today});
    exec(
        "INSERT INTO \"transaction_items\" (\"id\", \"transaction_id\", \"product_id\", "
        "\"product_name\", \"quantity\", \"unit_price\", \"line_total\") "
        "SELECT \"id\" || '-tea', \"id\", 'tea', 'Tea', 1, 1000, 1000 FROM \"transactions\" "
        "UNION ALL SELECT \"id\" || '-cake', \"id\", 'cake', 'Cake', 1, 2500, 2500 FROM "
        "\"transactions\"");
    exec(
        "INSERT INTO \"transaction_payments\" (\"id\", \"transaction_id\", \"payment_method\", "
        "\"amount\") SELECT \"id\" || '-cash', \"id\", 'cash', 3500 FROM \"transactions\"");
    exec(
        "INSERT INTO \"stock_deltas\" (\"id\", \"business_id\", \"ingredient_id\", "
        "\"transaction_id\", \"quantity_base\", \"movement_type\", \"sync_status\", "
        "\"created_at\") SELECT \"id\" || '-milk', 'b1', 'milk', \"id\", -200, 'sale', 'synced', "
        "\"created_at\" "
        "FROM \"transactions\"");
    ASSERT_EQ(count("SELECT COUNT(*) FROM \"transactions\""), sales);
  }

  // What a shift does with its orders: one held, recalled and paid, one paid at once and voided,
  // everything pushed, a changed product pulled, and the shift's sales added up at its close.
  void walkTheSalePaths() {
    cart.addItem({"tea", "Tea", 1000});
    cart.addItem({"cake", "Cake", 2500});
    const auto held = runUntilDone(holdCart(*db, cart, signer));
    ASSERT_TRUE(held.has_value());
    const auto order = runUntilDone(db->transactionDao().getTransaction(*held));
    ASSERT_TRUE(order.has_value());
    auto lines = runUntilDone(db->transactionDao().getItemsForTransaction(*held));
    runUntilDone(recallHeldOrder(*db, cart, *order, std::move(lines)));
    ASSERT_EQ(cart.state().items.size(), 2u);

    TransactionChain chain(*db);
    NewSale sale;
    sale.businessId = "b1";
    sale.userId = "u1";
    sale.deviceId = "d-1";
    sale.items = cart.state().items;
    sale.subtotal = 3500;
    sale.grandTotal = 3500;
    sale.taxConfig = TaxConfig{"no_tax", 0, 0};
    sale.payment = {"cash", 5000, 1500, std::nullopt};
    const std::string paid = runUntilDone(chain.createAndSaveTransaction(sale));
    runUntilDone(db->transactionDao().dropRecalled(*held));
    const std::string voided = runUntilDone(chain.createAndSaveTransaction(sale));
    ASSERT_TRUE(runUntilDone(voidSale(*db, voided, "Wrong order")).done());

    EXPECT_EQ(runUntilDone(sync->pushTransactions()), 2);  // the voided one goes as voided
    runUntilDone(sync->pushVoids());
    backend->putRecord("products", {{"id", "tea"},
                                    {"business_id", "b1"},
                                    {"name", "Tea"},
                                    {"price", 1100},
                                    {"data_version", 7}});
    runUntilDone(sync->pullMasterData());
    EXPECT_EQ(text("SELECT \"price\" FROM \"products\" WHERE \"id\" = 'tea'"), "1100.0");
    EXPECT_EQ(saleColumn(paid, "sync_status"), "synced");

    // The shift's close adds up the shift's sales only.
    const DateTime shiftStart = now().plusMicroseconds(std::int64_t{-8} * 3600 * 1000000);
    const SalesSummary summary =
        runUntilDone(db->transactionDao().getSalesSummarySince(shiftStart));
    EXPECT_EQ(summary.totalTransactions, 1);
  }

  CartNotifier cart{[] { return std::make_shared<FakeMembershipSource>(); }};
  SaleSigner signer{"b1", "u1"};
};

TEST_F(SalePathsHistoryTest, EveryStatementOfTheSalePathsReachesStoredSalesByAnIndex) {
  storeHistory(kStoredSales);
  std::map<std::string, int> steps;
  {
    StatementSteps meter(*db);
    walkTheSalePaths();
    steps = meter.most();
  }
  ASSERT_FALSE(steps.empty());
  for (const auto& [sql, most] : steps) {
    const auto scans = runUntilDone(
        db->run([text = sql](Connection& c) { return fullScansOfGrowingTables(c.handle(), text); }));
    if (allowedScanReason(sql).empty()) {
      EXPECT_THAT(scans, ::testing::IsEmpty()) << sql;
    }
    EXPECT_LT(most, kMostSteps) << "visits every stored sale: " << sql;
  }
}

// The day's order numbers are read back from the day's orders, the orders still listed and the
// number kept beside the chain, whichever is highest, and never from older days' sales.
TEST_F(SalePathsHistoryTest, TheNextOrderNumberFollowsTheDayAndTheListedOrdersOnly) {
  storeHistory(400);  // numbers 1 to 3 on each earlier day
  const DateTime yesterday = DateTime::local(2025, 2, 28, 20, 0);
  addSale("listed", 1, {.status = "held", .syncStatus = "local", .heldNumber = 41}, yesterday);
  addSale("paid-today", 2, {.heldNumber = 17});
  addSale("paid-yesterday", 3, {.heldNumber = 90}, yesterday);

  cart.addItem({"tea", "Tea", 1000});
  const auto held = runUntilDone(holdCart(*db, cart, signer));
  ASSERT_TRUE(held.has_value());
  EXPECT_EQ(saleColumn(*held, "held_number"), "42");  // past the listed order of yesterday

  exec("DELETE FROM \"transactions\" WHERE \"id\" IN ('listed', ?)", {*held});
  cart.addItem({"cake", "Cake", 2500});
  const auto next = runUntilDone(holdCart(*db, cart, signer));
  ASSERT_TRUE(next.has_value());
  // The deleted order's number stays given: the day's last number is kept beside the chain.
  EXPECT_EQ(saleColumn(*next, "held_number"), "43");
}

}  // namespace
}  // namespace morvane::testing

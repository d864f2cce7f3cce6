// Voiding a paid sale: the status, reason, queued void and stock return land together or not at
// all.
#include "app/services/sales/sale_void.h"

#include <gtest/gtest.h>

#include <string>

#include "app/database/daos/transaction_dao.h"
#include "tests/services/sales/chain_test_support.h"

namespace morvane {
namespace {

class SaleVoidTest : public ::testing::Test {
 protected:
  // A paid sale of two buns with its payment and the flour its recipe used.
  void storeSale(const std::string& id, const std::string& status, const std::string& sync) {
    s.exec(
        "INSERT INTO \"transactions\" (\"id\", \"business_id\", \"user_id\", \"device_id\", "
        "\"status\", \"created_at\", \"completed_at\", \"seq_no\", \"checksum\", \"sync_status\", "
        "\"grand_total\") VALUES (?, 'b1', 'u1', 'd-1', ?, 0, 0, 1, 'c', ?, 200)",
        {id, status, sync});
    s.exec(
        "INSERT INTO \"transaction_items\" (\"id\", \"transaction_id\", \"product_id\", "
        "\"product_name\", \"quantity\", \"unit_price\", \"line_total\") "
        "VALUES (?, ?, 'p1', 'Bun', 2, 100, 200)",
        {id + "-l", id});
    s.exec(
        "INSERT INTO \"transaction_payments\" (\"id\", \"transaction_id\", \"payment_method\", "
        "\"amount\") VALUES (?, ?, 'cash', 200)",
        {id + "-p", id});
    s.exec(
        "INSERT INTO \"stock_deltas\" (\"id\", \"business_id\", \"ingredient_id\", "
        "\"movement_type\", \"quantity_base\", \"created_at\", \"transaction_id\") "
        "VALUES (?, 'b1', 'flour', 'sale', -500, 0, ?)",
        {id + "-d", id});
  }
  bool voidIt(const std::string& id, std::string reason = "Wrong order") {
    return runUntilDone(voidSale(s.db, id, std::move(reason))).done();
  }
  std::string column(const std::string& id, const std::string& name) {
    return s.text("SELECT \"" + name + "\" FROM \"transactions\" WHERE \"id\" = ?", {id});
  }
  std::string movements(const std::string& id) {
    return s.text(
        "SELECT group_concat(\"movement_type\" || ':' || \"quantity_base\") FROM (SELECT * FROM "
        "\"stock_deltas\" WHERE \"transaction_id\" = ? ORDER BY rowid)",
        {id});
  }

  testing::ChainDatabase s;
};

TEST_F(SaleVoidTest, AVoidKeepsItsReasonAndLeavesTheSaleToReachTheServer) {
  const struct {
    const char* sync;
    const char* syncAfter;
  } cases[] = {
      // The server holds it: the void is queued.
      {"synced", "void_pending"},
      // Not yet sent: it goes as the sale it was, and its void after it.
      {"pending", "pending"},
      // Given up on: a retry sends it the same way.
      {"failed", "failed"},
  };
  for (const auto& c : cases) {
    const std::string id = std::string("s-") + c.sync;
    storeSale(id, "completed", c.sync);
    ASSERT_TRUE(voidIt(id, "  Customer changed mind "));
    EXPECT_EQ(column(id, "status"), "voided") << c.sync;
    EXPECT_EQ(column(id, "sync_status"), c.syncAfter) << c.sync;
    EXPECT_EQ(column(id, "void_reason"), "  Customer changed mind ") << c.sync;
    EXPECT_EQ(s.count("transaction_items", "\"transaction_id\" = ?", {id}), 1) << c.sync;
    EXPECT_EQ(s.count("transaction_payments", "\"transaction_id\" = ?", {id}), 1) << c.sync;
    // The stock step reads the state the void left: no longer "synced", so the sale's own
    // movements go.
    EXPECT_EQ(movements(id), "NULL") << c.sync;
  }
}

TEST_F(SaleVoidTest, OnlyACompletedSaleIsVoidedAndNothingElseIsTouched) {
  storeSale("voided", "voided", "void_pending");
  storeSale("open", "open", "pending");
  const std::string before = s.dump();
  EXPECT_FALSE(voidIt("voided"));
  EXPECT_FALSE(voidIt("open"));
  EXPECT_FALSE(voidIt("missing"));
  EXPECT_EQ(s.dump(), before);
}

TEST_F(SaleVoidTest, AVoidThatFailsPartWayLeavesTheSaleItsLinesPaymentsAndStockAsTheyWere) {
  storeSale("s1", "completed", "pending");
  s.exec(
      "CREATE TRIGGER keep_stock BEFORE DELETE ON stock_deltas "
      "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  const std::string before = s.dump();
  EXPECT_ANY_THROW(voidIt("s1"));
  EXPECT_EQ(s.dump(), before);
  EXPECT_EQ(column("s1", "status"), "completed");
  EXPECT_EQ(movements("s1"), "sale:-500.0");
}

}  // namespace
}  // namespace morvane

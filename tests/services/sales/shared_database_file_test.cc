// Two AppDatabase objects over one file, as two terminals on one home would be: the day's chain
// row and order numbers kept on one connection must follow what the other committed. Each sale,
// from either, takes the next sequence number, links to the one before, and takes an order number
// never given that day.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/services/sales/transaction_chain.h"
#include "tests/services/sales/chain_test_support.h"

namespace morvane {
namespace {

using testing::ChainDatabase;

NewSale cashSale() {
  NewSale sale;
  sale.businessId = "b1";
  sale.userId = "u1";
  sale.deviceId = "d-1";
  sale.subtotal = 100;
  sale.grandTotal = 110;
  sale.taxConfig = TaxConfig{tax_class::kTaxExcluded, 10, 0};
  sale.payment = {"cash", 200, 90, std::nullopt};
  return sale;
}

std::function<std::string()> idsStartingWith(std::string prefix) {
  return [prefix, n = 0]() mutable { return prefix + std::to_string(++n); };
}

class SharedDatabaseFileTest : public ::testing::Test {
 protected:
  ChainDatabase s;  // connection A
  AppDatabase other{std::make_shared<FixedDocumentsDir>(s.dir.path()), s.clock};  // B
  TransactionChain a{s.db, idsStartingWith("a")};
  TransactionChain b{other, idsStartingWith("b")};

  void sell(char on) {
    runUntilDone((on == 'A' ? a : b).createAndSaveTransaction(cashSale()));
  }
  // The stored sales by sequence number: "seq prev_hash checksum held_number" each.
  std::vector<std::vector<std::string>> chain() {
    return s.onWorker([](Connection& c) {
      std::vector<std::vector<std::string>> rows;
      for (const auto& row :
           c.select("SELECT \"seq_no\", COALESCE(\"prev_hash\", ''), \"checksum\", "
                    "\"held_number\" FROM \"transactions\" ORDER BY \"seq_no\", rowid")) {
        rows.push_back({std::to_string(row.at(0).integer()), row.at(1).text(), row.at(2).text(),
                        std::to_string(row.at(3).integer())});
      }
      return rows;
    });
  }
};

TEST_F(SharedDatabaseFileTest, SalesAlternatingBetweenConnectionsKeepOneUnbrokenChain) {
  for (const std::string order : {"ABABAB", "AABBA", "BAAAB"}) {
    SCOPED_TRACE(order);
    s.exec("DELETE FROM \"transactions\"");
    s.exec("DELETE FROM \"device_sequence\"");
    for (char on : order) sell(on);
    const auto rows = chain();
    ASSERT_EQ(rows.size(), order.size());
    std::set<std::string> numbers;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(rows[i][0], std::to_string(i + 1));
      EXPECT_EQ(rows[i][1], i == 0 ? std::string() : rows[i - 1][2]);
      EXPECT_TRUE(numbers.insert(rows[i][3]).second) << "order number " << rows[i][3] << " twice";
    }
    EXPECT_EQ(s.text("SELECT \"last_seq\" FROM \"device_sequence\""),
              std::to_string(order.size()));
  }
}

// A write to the chain's row by the other connection is what the next sale follows, not what
// this connection last kept.
TEST_F(SharedDatabaseFileTest, AChainRowWrittenByTheOtherConnectionIsFollowed) {
  sell('A');
  runUntilDone(other.run([](Connection& c) {
    c.execute(
        "UPDATE \"device_sequence\" SET \"last_seq\" = 40, \"last_hash\" = 'c0ffee', "
        "\"last_held_number\" = 40");
  }));
  sell('A');
  const auto rows = chain();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1][0], "41");
  EXPECT_EQ(rows[1][1], "c0ffee");
  EXPECT_EQ(rows[1][3], "41");
}

}  // namespace
}  // namespace morvane

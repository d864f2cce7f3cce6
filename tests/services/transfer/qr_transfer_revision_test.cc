// What a transfer code owes and whose it is: the bill discount, voucher and member's price travel
// with the order and count in its revision, and a newer revision takes the place of a copy held
// here only once staff said so, never of this till's own order.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "app/database/daos/transaction_dao.h"
#include "app/providers/sales/cart_provider.h"
#include "app/providers/sales/held_orders.h"
#include "app/providers/sales/sale_orders.h"
#include "app/services/transfer/qr_transfer_order.h"
#include "app/utils/bounded_json.h"
#include "database/tables/transaction_items.h"
#include "tests/services/transfer/transfer_terminal.h"
#include "tests/support/fake_membership_source.h"

namespace morvane {
namespace {

using Json = nlohmann::ordered_json;
using testing::TransferTerminal;

class QrTransferRevisionTest : public ::testing::Test {
 protected:
  QrTransferRevisionTest() {
    clock.set(DateTime::local(2024, 5, 1, 15, 0, 0).toTimePoint());
    for (TransferTerminal* t : {&a, &b}) {
      t->addProduct("p-croissant", 3000.0);
      t->addProduct("p-tea", 1500.0);
      t->exec(
          "INSERT INTO membership_tiers (id, business_id, name, discount_percent) "
          "VALUES ('gold', 'b1', 'Gold', 10.0)");
      t->exec(
          "INSERT INTO entities (id, business_id, entity_type, name, membership_tier_id) "
          "VALUES ('cust-1', 'b1', 'customer', 'Aung Aung', 'gold')");
    }
    members->customers["cust-1"] = {"gold"};
    members->tiers["gold"] = {"Gold", 10.0, true};
    cart.setTaxConfig({"no_tax", 0, 0});
  }

  // Croissant ×2 held on A: 6,000 K.
  std::string holdCroissants() {
    cart.addItem({"p-croissant", "Croissant", 3000.0});
    cart.addItem({"p-croissant", "Croissant", 3000.0});
    return *runUntilDone(holdCart(*a.db, cart, signer));
  }
  void recallOnA(const std::string& id) {
    Transaction held = *runUntilDone(a.db->transactionDao().getTransaction(id));
    auto lines = runUntilDone(a.db->transactionDao().getItemsForTransaction(id));
    runUntilDone(recallHeldOrder(*a.db, cart, held, lines));
  }
  double total(TransferTerminal& t, const std::string& id) {
    return std::stod(t.text("SELECT grand_total FROM transactions WHERE id = ?", {id}));
  }
  // The first code of `id` on A, sealed again after `edit` as anyone could.
  std::string forged(const std::string& id, const std::function<void(Json&)>& edit) {
    Json decoded = parseBoundedOrderedJson(a.payload(id));
    edit(decoded["transaction"]);
    decoded["checksum"] = testing::opensslSha256(transferJsonText(decoded["transaction"]));
    return transferJsonText(decoded);
  }

  testing::FakeClock clock;
  TransferTerminal a{clock};
  TransferTerminal b{clock};
  std::shared_ptr<testing::FakeMembershipSource> members =
      std::make_shared<testing::FakeMembershipSource>();
  CartNotifier cart{[this] { return members; }};
  SaleSigner signer{"b1", "u1"};
};

// A bill discount given on the sending till reaches the receiving one, with its reason, and the
// guest is charged there what they were told: the code says it, a manager of the receiver accepts
// it as money off (a code proves nothing of who wrote it), and the order arrives at 5,700 K.
TEST_F(QrTransferRevisionTest, ABillDiscountTravelsWithItsOrder) {
  cart.addItem({"p-croissant", "Croissant", 3000.0});
  cart.addItem({"p-croissant", "Croissant", 3000.0});
  cart.setTransactionDiscount("percentage", 5, "Staff");
  const std::string id = *runUntilDone(holdCart(*a.db, cart, signer));
  ASSERT_DOUBLE_EQ(total(a, id), 5700.0);

  const std::string code = a.payload(id);
  const Json txn = parseBoundedOrderedJson(code)["transaction"];
  EXPECT_EQ(txn["discount_type"], "percentage");
  EXPECT_EQ(txn["discount_reason"], "Staff");
  // After the payments and before the revision, so an older receiver reads what it knew.
  EXPECT_LT(code.find("\"payments\""), code.find("\"discount_type\""));
  EXPECT_LT(code.find("\"discount_type\""), code.find("\"revision\""));

  const QrTransferResult asked = runUntilDone(b.service.importTransaction(code));
  ASSERT_TRUE(std::holds_alternative<QrTransferToApprove>(asked));
  EXPECT_EQ(std::get<QrTransferToApprove>(asked).discounts,
            std::vector<std::string>{"Bill discount (5%) -300 K · Staff"});
  EXPECT_EQ(b.rows(), "0/0/0");
  EXPECT_EQ(b.import(code, "mgr-1"), "success:" + id);
  EXPECT_DOUBLE_EQ(total(b, id), 5700.0);
  EXPECT_EQ(b.text("SELECT discount_type || '|' || discount_value || '|' || discount_reason || '|' "
                   "|| discount_total FROM transactions"),
            "percentage|5.0|Staff|300.0");
  EXPECT_EQ(b.import(code), "duplicate:" + id);
}

// What sets the total, changed after the code was shown, makes the next code a new revision: the
// receiver is asked, and holds what the sender holds once staff say yes. Never "Already Exists"
// at another total.
TEST_F(QrTransferRevisionTest, WhatIsOwedChangedAfterTheCodeWasShownIsANewRevision) {
  struct Case {
    const char* name;
    std::function<void(CartNotifier&)> change;
    double total;
  };
  const Case cases[] = {
      {"a bill discount",
       [](CartNotifier& c) { c.setTransactionDiscount("percentage", 10, "Regular"); }, 5400.0},
      {"a member linked",
       [](CartNotifier& c) { runUntilDone(c.setCustomer("cust-1", "Aung Aung")); }, 5400.0},
      {"a voucher", [](CartNotifier& c) { c.applyVoucher("V-500", "Five hundred", 500); }, 5500.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (TransferTerminal* t : {&a, &b}) t->exec("DELETE FROM transactions");
    for (TransferTerminal* t : {&a, &b}) t->exec("DELETE FROM transfer_revisions");
    cart.clear();
    const std::string id = holdCroissants();
    EXPECT_EQ(b.import(a.payload(id)), "success:" + id);

    recallOnA(id);
    c.change(cart);
    ASSERT_EQ(*runUntilDone(holdCart(*a.db, cart, signer)), id);
    EXPECT_DOUBLE_EQ(total(a, id), c.total);
    const TransferCodes shown = runUntilDone(a.service.generateTransferCodes("b1", "a", id));
    EXPECT_EQ(shown.revision, 2);
    EXPECT_EQ(b.import(shown.codes.front()), "replace:2");
    EXPECT_DOUBLE_EQ(total(b, id), 6000.0);
    const std::string accepted = b.import(shown.codes.front(), "mgr-1", true);
    EXPECT_EQ(accepted, "success:" + id);
    EXPECT_DOUBLE_EQ(total(b, id), c.total);
    EXPECT_EQ(b.import(shown.codes.front()), "duplicate:" + id);
    runUntilDone(a.service.markAsTransferred(id, shown.revision));
  }
}

// Hold and recall keep everything the bill owes, so a recall and a code made after it come to
// what the held list showed.
TEST_F(QrTransferRevisionTest, ARecalledOrderKeepsItsBillDiscountVoucherAndMember) {
  cart.addItem({"p-croissant", "Croissant", 3000.0});
  cart.addItem({"p-croissant", "Croissant", 3000.0});
  runUntilDone(cart.setCustomer("cust-1", "Aung Aung"));
  cart.setTransactionDiscount("percentage", 5, "Staff");
  cart.applyVoucher("V-500", "Five hundred", 500);
  const double before = cart.state().grandTotal();
  const std::string id = *runUntilDone(holdCart(*a.db, cart, signer));
  EXPECT_DOUBLE_EQ(total(a, id), before);

  recallOnA(id);
  const CartState& recalled = cart.state();
  EXPECT_DOUBLE_EQ(recalled.grandTotal(), before);
  EXPECT_EQ(recalled.customerId, "cust-1");
  EXPECT_EQ(recalled.customerName, "Aung Aung");
  EXPECT_EQ(recalled.membershipTierName, "Gold");
  EXPECT_EQ(recalled.discountType, "percentage");
  EXPECT_EQ(recalled.discountReason, "Staff");
  EXPECT_EQ(recalled.voucherCode, "V-500");
  // Held again unchanged, its code is the revision shown before, if one was.
  ASSERT_EQ(*runUntilDone(holdCart(*a.db, cart, signer)), id);
  EXPECT_DOUBLE_EQ(total(a, id), before);
}

// A forged code of a higher revision (anyone can seal one) takes nothing off a held order
// without staff seeing what goes, and never replaces the order of the till that showed it.
TEST_F(QrTransferRevisionTest, AHigherRevisionAsksBeforeReplacingAndNeverTakesTheTillsOwnOrder) {
  cart.addItem({"p-tea", "Tea", 1500.0});
  cart.addItem({"p-tea", "Tea", 1500.0});
  cart.addItem({"p-tea", "Tea", 1500.0});
  const std::string id = *runUntilDone(holdCart(*a.db, cart, signer));
  EXPECT_EQ(b.import(a.payload(id)), "success:" + id);

  for (const std::int64_t revision : {std::int64_t{2}, std::int64_t{1000000000}}) {
    SCOPED_TRACE(revision);
    const std::string code = forged(id, [revision](Json& txn) {
      txn["items"][0]["quantity"] = 1;
      txn["items"][0]["line_total"] = 1500.0;
      txn["grand_total"] = 1500.0;
      txn["revision"] = revision;
    });
    const QrTransferResult asked = runUntilDone(b.service.importTransaction(code));
    ASSERT_TRUE(std::holds_alternative<QrTransferToReplace>(asked));
    EXPECT_EQ(std::get<QrTransferToReplace>(asked).changes,
              (std::vector<std::string>{"Tea: 3 → 1", "Total: 4,500 K → 1,500 K"}));
    EXPECT_DOUBLE_EQ(total(b, id), 4500.0);
    EXPECT_EQ(b.text("SELECT SUM(quantity) FROM transaction_items"), "3");

    // The till that showed the order holds its own: a code never replaces it.
    EXPECT_EQ(a.import(code),
              "invalid:This terminal's own order is not replaced from a code while it holds it. "
              "If the other terminal holds the order now, confirm the transfer here first, then "
              "show its code again there.");
    EXPECT_DOUBLE_EQ(total(a, id), 4500.0);
  }
}

// A line discount reaches the receiving till whole: the line, its discount with its type and
// value, and the order's total are what the sender stored, and a manager of the receiver accepts
// it as money off. Given after the code was shown, it makes a new revision, and the receiver ends
// at the discounted total once staff and a manager said yes.
TEST_F(QrTransferRevisionTest, ALineDiscountArrivesWholeAndAfterShowingIsANewRevision) {
  cart.addItem({"p-croissant", "Croissant", 3000.0});
  cart.setItemDiscount(0, "percentage", 10);
  const std::string id = *runUntilDone(holdCart(*a.db, cart, signer));
  ASSERT_DOUBLE_EQ(total(a, id), 2700.0);

  const QrTransferResult asked = runUntilDone(b.service.importTransaction(a.payload(id)));
  ASSERT_TRUE(std::holds_alternative<QrTransferToApprove>(asked));
  EXPECT_EQ(std::get<QrTransferToApprove>(asked).discounts,
            std::vector<std::string>{"Croissant: line discount (10%) -300 K"});
  EXPECT_EQ(b.rows(), "0/0/0");
  EXPECT_EQ(b.import(a.payload(id), "mgr-1"), "success:" + id);
  const std::string line =
      "SELECT unit_price || '|' || line_total || '|' || discount || '|' || discount_type || '|' "
      "|| discount_value FROM transaction_items";
  EXPECT_EQ(b.text(line), "3000.0|2700.0|300.0|percentage|10.0");
  EXPECT_EQ(b.text(line), a.text(line));
  EXPECT_DOUBLE_EQ(total(b, id), 2700.0);

  // The discount raised after the code was shown: a new revision, never "Already Exists". The
  // question names what this till would then hold, and the lower total needs a manager too.
  recallOnA(id);
  cart.setItemDiscount(0, "percentage", 20);
  ASSERT_EQ(*runUntilDone(holdCart(*a.db, cart, signer)), id);
  ASSERT_DOUBLE_EQ(total(a, id), 2400.0);
  const TransferCodes shown = runUntilDone(a.service.generateTransferCodes("b1", "a", id));
  EXPECT_EQ(shown.revision, 2);
  const QrTransferResult question = runUntilDone(b.service.importTransaction(shown.codes[0]));
  ASSERT_TRUE(std::holds_alternative<QrTransferToReplace>(question));
  EXPECT_EQ(
      std::get<QrTransferToReplace>(question).changes,
      (std::vector<std::string>{"Item discounts: 300 K → 600 K", "Total: 2,700 K → 2,400 K"}));
  const QrTransferResult approval =
      runUntilDone(b.service.importTransaction(shown.codes[0], std::nullopt, true));
  ASSERT_TRUE(std::holds_alternative<QrTransferToApprove>(approval));
  EXPECT_EQ(std::get<QrTransferToApprove>(approval).discounts,
            (std::vector<std::string>{"Croissant: line discount (20%) -600 K",
                                      "Total lowered from 2,700 K to 2,400 K"}));
  EXPECT_DOUBLE_EQ(total(b, id), 2700.0);
  EXPECT_EQ(b.import(shown.codes[0], "mgr-1", true), "success:" + id);
  EXPECT_DOUBLE_EQ(total(b, id), 2400.0);
  EXPECT_EQ(b.import(shown.codes[0]), "duplicate:" + id);
}

// A code that links a member prices the order at that member's tier here: money off that a
// manager of the receiver accepts, named with the member and the tier, as a discount is.
TEST_F(QrTransferRevisionTest, AMemberLinkedByCodeAsksTheManagerForTheMembersPrice) {
  const std::string id = holdCroissants();
  const std::string code = forged(id, [](Json& txn) { txn["customer_id"] = "cust-1"; });
  const QrTransferResult asked = runUntilDone(b.service.importTransaction(code));
  ASSERT_TRUE(std::holds_alternative<QrTransferToApprove>(asked));
  EXPECT_EQ(std::get<QrTransferToApprove>(asked).discounts,
            std::vector<std::string>{"Member price for Aung Aung (Gold) -600 K"});
  EXPECT_EQ(b.rows(), "0/0/0");
  EXPECT_EQ(b.import(code, "mgr-1"), "success:" + id);
  EXPECT_DOUBLE_EQ(total(b, id), 5400.0);
}

// The code is written from the stored line by one writer: a line whose every column holds
// something other than its default arrives with each of them (but its own ids and the taxes this
// till works out), so a column added to the lines cannot be left out of the code unnoticed.
TEST_F(QrTransferRevisionTest, EveryStoredColumnOfALineTravelsByCode) {
  a.addProduct("p-full", 1000.0);
  b.addProduct("p-full", 1000.0);
  const std::string id = holdCroissants();
  a.exec("DELETE FROM transaction_items");
  const TableSpec& table = TransactionItems::declaration();
  // Three Tea at 1,000 K with 200 K off each; every other column something a till could keep.
  const std::map<std::string, SqlValue> fixed = {
      {"id", "line-1"},    {"transaction_id", id},     {"product_id", "p-full"},
      {"quantity", 3},     {"unit_price", 1000.0},     {"line_total", 2400.0},
      {"discount", 600.0}, {"discount_type", "fixed"}, {"discount_value", 200.0},
      {"modifiers", "[]"}};
  std::string columns;
  std::string values;
  SqlArgs args;
  for (const ColumnSpec& column : table.columns) {
    columns += std::string(columns.empty() ? "" : ", ") + "\"" + std::string(column.sqlName) + "\"";
    values += values.empty() ? "?" : ", ?";
    const std::string name(column.sqlName);
    const auto given = fixed.find(name);
    if (given != fixed.end()) {
      args.push_back(given->second);
    } else if (column.type == SqlColumnType::text) {
      args.push_back("{\"kept\":\"" + name + "\"}");  // an object, as custom data is
    } else if (column.type == SqlColumnType::boolean) {
      args.push_back(true);
    } else if (column.type == SqlColumnType::integer) {
      args.push_back(std::int64_t{7});
    } else {
      args.push_back(7.0);
    }
  }
  a.exec("INSERT INTO transaction_items (" + columns + ") VALUES (" + values + ")", args);
  const Json line = parseBoundedOrderedJson(a.payload(id))["transaction"]["items"][0];
  EXPECT_EQ(b.import(a.payload(id), "mgr-1"), "success:" + id);

  const std::set<std::string> worked{"id",       "transaction_id", "tax",
                                     "govt_tax", "service_tax",    "tax_included"};
  for (const ColumnSpec& column : table.columns) {
    const std::string name(column.sqlName);
    if (worked.count(name)) continue;
    SCOPED_TRACE(name);
    EXPECT_TRUE(line.contains(name));
    const std::string read = "SELECT \"" + name + "\" FROM transaction_items";
    EXPECT_EQ(b.text(read), a.text(read));
  }
  EXPECT_DOUBLE_EQ(total(b, id), 2400.0);
}

// Shown and not confirmed: the till that showed the code says so, with the time, until the
// transfer is confirmed or the order is paid here.
TEST_F(QrTransferRevisionTest, AnOrderShownByCodeIsToldUntilItsTransferIsConfirmed) {
  const std::string id = holdCroissants();
  EXPECT_FALSE(runUntilDone(shownByCodeAt(*a.db, id)));
  const TransferCodes shown = runUntilDone(a.service.generateTransferCodes("b1", "a", id));
  const std::optional<DateTime> at = runUntilDone(shownByCodeAt(*a.db, id));
  ASSERT_TRUE(at);
  EXPECT_EQ(shownByCodeNotice(*at), "Shown by code to another terminal at 15:00");
  // Received copies are not this till's showing.
  EXPECT_EQ(b.import(shown.codes.front()), "success:" + id);
  EXPECT_FALSE(runUntilDone(shownByCodeAt(*b.db, id)));
  runUntilDone(a.service.markAsTransferred(id, shown.revision));
  EXPECT_FALSE(runUntilDone(shownByCodeAt(*a.db, id)));
}

}  // namespace
}  // namespace morvane

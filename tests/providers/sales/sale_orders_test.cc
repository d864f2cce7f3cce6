// Kitchen sends and the payment of stored table orders, over the real schema.
#include "app/providers/sales/sale_orders.h"

#include <gtest/gtest.h>

#include <memory>

#include "app/database/daos/transaction_dao.h"
#include "app/providers/sales/cart_provider.h"
#include "app/services/sales/transaction_chain.h"
#include "tests/services/sales/chain_test_support.h"
#include "tests/support/fake_membership_source.h"

namespace morvane {
namespace {

// Calls the order functions directly with a cart and a signer, without a container. The membership
// source is a fake, while the orders go through the test database.
class SaleOrdersTest : public ::testing::Test {
 protected:
  SaleOrdersTest() {
    for (const char* id : {"tea", "cake"}) {
      s.exec(
          "INSERT INTO \"products\" (\"id\", \"business_id\", \"name\", \"price\") "
          "VALUES (?, 'b1', ?, 1000)",
          {std::string(id), std::string("Product ") + id});
    }
    cart.setTaxConfig({"no_tax", 0, 0});
  }
  int send() { return runUntilDone(sendCartToKitchen(s.db, cart, signer)); }
  // Gives the highest round number sent for an order. It needs at least one kitchen order: with
  // none, MAX is null and its text can't be read as a number.
  std::int64_t rounds(const std::string& id) {
    return std::stoll(s.text(
        "SELECT MAX(\"course_number\") FROM \"kitchen_orders\" WHERE \"transaction_id\" = ?", {id}));
  }

  testing::ChainDatabase s;
  CartNotifier cart{[] { return std::make_shared<testing::FakeMembershipSource>(); }};
  SaleSigner signer{"b1", "u1"};
};

TEST_F(SaleOrdersTest, FirstSendStoresAnOpenOrderAndLaterSendsAddRounds) {
  EXPECT_EQ(send(), 0);  // an empty cart: nothing stored
  EXPECT_EQ(s.count("transactions"), 0);

  cart.setTable("t1", "Table 1");
  cart.addItem({"tea", "Product tea", 1000});
  cart.addItem({"tea", "Product tea", 1000});
  cart.addItem({"cake", "Product cake", 1000});
  // Counts units, not lines: two teas and one cake are 3, although the teas share a line.
  EXPECT_EQ(send(), 3);
  ASSERT_TRUE(cart.state().heldTxnId);
  const std::string id = *cart.state().heldTxnId;
  // Only the lines leave the cart. The order id and the table stay, so what is added next becomes
  // another round of the same order.
  EXPECT_TRUE(cart.state().isEmpty());
  EXPECT_EQ(cart.state().tableId, "t1");
  EXPECT_EQ(s.text("SELECT \"status\" FROM \"transactions\" WHERE \"id\" = ?", {id}), "open");
  EXPECT_EQ(rounds(id), 1);

  cart.addItem({"cake", "Product cake", 1000});
  EXPECT_EQ(send(), 1);
  EXPECT_EQ(rounds(id), 2);
  // The second cake gets a row of its own instead of raising the first one's quantity: tea, cake,
  // cake.
  EXPECT_EQ(s.count("transaction_items", "\"transaction_id\" = ?", {id}), 3);
}

TEST_F(SaleOrdersTest, AFailedSendKeepsTheLines) {
  cart.addItem({"tea", "Product tea", 1000});
  // Binds the cart to an order that was never stored, so the send fails on looking it up and the
  // line must still be there to send again.
  cart.setOpenTransaction("gone");
  EXPECT_THROW(send(), TransactionNotFoundError);
  EXPECT_EQ(cart.state().items.size(), 1u);

  // Drops the binding as well, so the second failure comes from the missing business id on a new
  // order, and nothing is stored.
  cart.clear();
  cart.addItem({"tea", "Product tea", 1000});
  EXPECT_THROW(runUntilDone(sendCartToKitchen(s.db, cart, {std::nullopt, "u1"})),
               std::runtime_error);
  EXPECT_EQ(cart.state().items.size(), 1u);
  EXPECT_EQ(s.count("transactions"), 0);
}

TEST_F(SaleOrdersTest, BillOnABoundOrderStoresUnsentLinesThenLoadsTheStoredOrder) {
  cart.setTable("t1", "Table 1");
  cart.addItem({"tea", "Product tea", 1000});
  cart.setItemDiscount(0, "fixed", 100);
  cart.setTransactionDiscount("percentage", 10, "regular");
  runUntilDone(cart.setCustomer("c1", "Lee"));
  // Follows the discounts and the customer because a change to the bill drops a voucher.
  cart.applyVoucher("V-1", "Ten off", 50);
  cart.applyStampCard("card-1", std::nullopt, std::nullopt);
  send();
  const std::string id = *cart.state().heldTxnId;
  cart.addItem({"cake", "Product cake", 1000});  // not sent yet

  // Does two things in turn: it sends the waiting cake as round 2, then fills the cart from the
  // stored order. That is why the tea, already gone from the cart, is back with its discount,
  // customer, voucher and stamp card.
  runUntilDone(readyCartForPayment(s.db, cart, signer));
  const CartState& ready = cart.state();
  EXPECT_EQ(ready.heldTxnId, id);
  EXPECT_EQ(rounds(id), 2);  // the unsent line went to the kitchen, once
  // The cake appears once; keeping the cart's own copy beside the stored one would charge it
  // twice.
  ASSERT_EQ(ready.items.size(), 2u);
  EXPECT_EQ(ready.items[0].product().id, "tea");
  EXPECT_EQ(ready.items[0].discountType(), "fixed");
  EXPECT_EQ(ready.items[0].discountValue(), 100);
  EXPECT_EQ(ready.items[1].product().id, "cake");
  EXPECT_EQ(ready.customerId, "c1");
  EXPECT_EQ(ready.discountType, "percentage");
  EXPECT_EQ(ready.discountValue, 10);
  EXPECT_EQ(ready.voucherCode, "V-1");
  EXPECT_EQ(ready.voucherDiscountAmount, 50);
  EXPECT_EQ(ready.stampCardId, "card-1");
  EXPECT_EQ(ready.tableId, "t1");

  // An unbound cart goes to payment untouched.
  cart.clear();
  cart.addItem({"tea", "Product tea", 1000});
  // With no order id there is nothing to send or load, and the cart stays unbound.
  runUntilDone(readyCartForPayment(s.db, cart, signer));
  EXPECT_EQ(cart.state().items.size(), 1u);
  EXPECT_FALSE(cart.state().heldTxnId);
}

// The receipt and the order editor read a sale whole: a missing id gives nothing, an order its
// lines in order and its payments.
TEST_F(SaleOrdersTest, AStoredSaleIsReadWithItsLinesAndPayments) {
  // An unknown id is not an error: the sale is left unset and both lists are empty, so a caller
  // must check the sale before reading it.
  const StoredSale missing = runUntilDone(loadStoredSale(s.db, "no-such-sale"));
  EXPECT_FALSE(missing.sale);
  EXPECT_TRUE(missing.items.empty());
  EXPECT_TRUE(missing.payments.empty());

  cart.setTable("t1", "Table 1");
  cart.addItem({"tea", "Product tea", 1000});
  cart.addItem({"cake", "Product cake", 1000});
  send();
  const std::string id = *cart.state().heldTxnId;
  // Written straight into the table because the order has only been sent, not paid.
  s.exec(
      "INSERT INTO \"transaction_payments\" (\"id\", \"transaction_id\", \"payment_method\", "
      "\"amount\") VALUES ('p1', ?, 'cash', 2000)",
      {id});
  const StoredSale stored = runUntilDone(loadStoredSale(s.db, id));
  ASSERT_TRUE(stored.sale);
  EXPECT_EQ(stored.sale->id, id);
  ASSERT_EQ(stored.items.size(), 2u);
  EXPECT_EQ(stored.items[0].productId, "tea");
  EXPECT_EQ(stored.items[1].productId, "cake");
  ASSERT_EQ(stored.payments.size(), 1u);
  EXPECT_EQ(stored.payments[0].amount, 2000);
}

}  // namespace
}  // namespace morvane

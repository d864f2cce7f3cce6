// Paying the cart: new sales and stored orders, the order's due, and what happens after the store.
#include "app/providers/sales/sale_completion.h"

#include <gtest/gtest.h>

#include <memory>

#include "app/core/provider.h"
#include "app/database/app_database.h"
#include "app/printing/print_service.h"
#include "app/providers/auth/auth_provider.h"
#include "app/providers/printing/drawer_preference_provider.h"
#include "app/providers/printing/printing_providers.h"
#include "app/providers/sales/cart_provider.h"
#include "app/providers/sales/payment_provider.h"
#include "app/providers/sales/sale_orders.h"
#include "app/services/api/api_client.h"
#include "tests/services/sales/chain_test_support.h"
#include "tests/support/fake_secure_store.h"

namespace morvane {
namespace {

// Drives completeCartSale through a real container and database, so each test can compare the
// result it returns with the rows stored and with the cart and payment state left behind. Products
// cost 1000 and no tax applies, which keeps the expected sums easy to follow.
class SaleCompletionTest : public ::testing::Test {
 protected:
  SaleCompletionTest() {
    previousStore = ApiClient::secureStore();
    ApiClient::setSecureStore(std::make_shared<testing::FakeSecureStore>());
    // The database lives in the fixture; the container only borrows it.
    container.overrideWithValue(databaseProvider,
                                std::shared_ptr<AppDatabase>(std::shared_ptr<void>(), &s.db));
    container.read(authProvider)
        ->setAuthenticated("b1", "Harbour Cafe", "harbour", "u1", "Mina", "owner");
    for (const char* id : {"tea", "cake"}) {
      s.exec(
          "INSERT INTO \"products\" (\"id\", \"business_id\", \"name\", \"price\") "
          "VALUES (?, 'b1', ?, 1000)",
          {std::string(id), std::string("Product ") + id});
    }
    s.exec(
        "INSERT INTO \"assets\" (\"id\", \"business_id\", \"name\", \"asset_type\", \"status\") "
        "VALUES ('t1', 'b1', 'Table 1', 'table', 'occupied')");
    // Set after sign-in and before any line is added, so totals are plain sums of prices less
    // discounts.
    cart().setTaxConfig({"no_tax", 0, 0});
  }
  // The container goes first, while the fake store is installed and the database it borrows is
  // alive; only then does the shared store get its earlier value back.
  ~SaleCompletionTest() override {
    container.dispose();
    ApiClient::setSecureStore(previousStore);
  }

  CartNotifier& cart() { return *container.read(cartProvider); }
  PaymentNotifier& payment() { return *container.read(paymentProvider); }
  SaleCompletion pay(CartPayment how) {
    return runUntilDone(completeCartSale(&container, std::move(how), {}));
  }
  // The amount is what the guest hands over, change included: cash(700, 100) pays 600. It also
  // asks for the drawer, so a test that expects no drawer warning has to turn auto-open off first.
  static CartPayment cash(double amount, double change) {
    return {.method = "cash",
            .amount = amount,
            .change = change,
            .withTabName = true,
            .openDrawer = true};
  }
  // A table order sent to the kitchen and readied for payment, as the sale screen leaves it.
  std::string boundOrder() {
    cart().setTable("t1", "Table 1");
    cart().addItem({"tea", "Product tea", 1000});
    cart().addItem({"tea", "Product tea", 1000});
    runUntilDone(sendCartToKitchen(s.db, cart(), {"b1", "u1"}));
    // Only the send gives the cart this id, so it can't be read any earlier. The two teas make an
    // order of 2000.
    const std::string id = *cart().state().heldTxnId;
    runUntilDone(readyCartForPayment(s.db, cart(), {"b1", "u1"}));
    return id;
  }
  std::string payments(const std::string& txn) { return s.payments(txn); }

  // Stands before the container so that it is destroyed after it.
  testing::ChainDatabase s;
  ProviderContainer container;
  std::shared_ptr<SecureStore> previousStore;
};

TEST_F(SaleCompletionTest, UnboundCashSaleIsStoredOnceAndTheCartMovesOn) {
  cart().setTable("t1", "Table 1");
  cart().setTabName("Lee");
  cart().addItem({"tea", "Product tea", 1000});
  // Split mode and an entry are set so that the later comparison with a fresh PaymentState shows a
  // real reset.
  payment().toggleSplitPayment();
  payment().addPayment({"charge_to_room", 400, 0});

  const SaleCompletion result = pay(cash(700, 100));
  ASSERT_EQ(result.outcome, SaleCompletion::Outcome::stored) << result.error;
  EXPECT_EQ(result.receiptLocation(), "/pos/receipt?txn_id=" + result.transactionId);
  // Only the payment handed to completeCartSale is stored. The 400 recorded on the notifier is
  // not, since earlier payments travel in the request's own "earlier" list.
  EXPECT_EQ(payments(result.transactionId), "cash 700 100;");
  EXPECT_EQ(s.text("SELECT \"tab_name\" FROM \"transactions\""), "Lee");
  EXPECT_EQ(s.text("SELECT \"status\" FROM \"assets\" WHERE \"id\" = 't1'"), "available");
  EXPECT_TRUE(cart().state().isEmpty());
  EXPECT_EQ(payment().state(), PaymentState{});
  // Auto-open is on and no printer is set: stored all the same, with the note.
  EXPECT_EQ(result.warnings, (std::vector<std::string>{kNoPrinterWarning}));

  // Pressing pay again on the emptied cart stores nothing.
  EXPECT_EQ(pay(cash(700, 100)).outcome, SaleCompletion::Outcome::failed);
  // The second press fails on the empty cart, so the count stays at one sale.
  EXPECT_EQ(s.count("transactions"), 1);
}

TEST_F(SaleCompletionTest, SplitPaymentsAreStoredInOrderBeforeThisOne) {
  // With auto-open off, the empty list of warnings below does not depend on a printer.
  container.read(shouldAutoOpenDrawerProvider)->set(false);
  cart().addItem({"tea", "Product tea", 15000});
  // The room charge of 10000 comes first and the card's 5000 completes the 15000; the stored order
  // of the rows follows that sequence.
  const SaleCompletion result =
      pay({.method = "card", .amount = 5000, .earlier = {{"charge_to_room", 10000, 0}}});
  ASSERT_EQ(result.outcome, SaleCompletion::Outcome::stored) << result.error;
  EXPECT_EQ(payments(result.transactionId), "charge_to_room 10000 0;card 5000 0;");
  EXPECT_TRUE(result.warnings.empty());
  // No tab was named and the request does not ask for one; the helper shows an SQL null as the
  // text NULL.
  EXPECT_EQ(s.text("SELECT \"tab_name\" FROM \"transactions\""), "NULL");
}

TEST_F(SaleCompletionTest, NothingSignedInStoresNothing) {
  container.read(authProvider)->logout();
  cart().addItem({"tea", "Product tea", 1000});
  const SaleCompletion result = pay(cash(1000, 0));
  EXPECT_EQ(result.outcome, SaleCompletion::Outcome::failed);
  EXPECT_FALSE(result.error.empty());
  EXPECT_EQ(s.count("transactions"), 0);
  // The line stays in the cart, so the sale can be paid after signing in again.
  EXPECT_EQ(cart().state().items.size(), 1u);
}

TEST_F(SaleCompletionTest, ATransferredOrderIsRefusedAndKeepsItsTable) {
  const std::string id = boundOrder();
  // Writes the transfer mark straight into the row while the cart still holds the order, as if the
  // order had left this till in the meantime.
  s.exec("UPDATE \"transactions\" SET \"transferred_at\" = 1 WHERE \"id\" = ?", {id});
  // Gives the payment state something to lose, so the last check can tell that a refusal leaves it
  // alone.
  payment().toggleSplitPayment();
  const SaleCompletion result = pay(cash(5000, 0));
  EXPECT_EQ(result.outcome, SaleCompletion::Outcome::transferred);
  EXPECT_EQ(s.text("SELECT \"status\" FROM \"transactions\" WHERE \"id\" = ?", {id}), "open");
  EXPECT_EQ(s.count("transaction_payments"), 0);
  EXPECT_EQ(s.text("SELECT \"status\" FROM \"assets\" WHERE \"id\" = 't1'"), "occupied");
  EXPECT_EQ(cart().state().heldTxnId, id);
  EXPECT_TRUE(payment().state().isSplitPayment);
}

TEST_F(SaleCompletionTest, AFailureAfterTheStoreLeavesOneSaleAndAnEmptyCart) {
  container.read(shouldAutoOpenDrawerProvider)->set(false);
  // Has to come before the trigger, so that only the steps of the payment itself meet a table that
  // can't be updated.
  const std::string id = boundOrder();
  // Makes every update of a table row fail, which breaks the freeing of the table but not the
  // storing of the sale.
  s.exec(
      "CREATE TRIGGER \"no_table_update\" BEFORE UPDATE ON \"assets\" "
      "BEGIN SELECT RAISE(ABORT, 'assets are read-only'); END");
  const SaleCompletion result = pay(cash(2000, 0));
  ASSERT_EQ(result.outcome, SaleCompletion::Outcome::stored) << result.error;
  EXPECT_EQ(result.transactionId, id);
  // Exactly one, as the drawer is switched off and adds none of its own.
  ASSERT_EQ(result.warnings.size(), 1u);
  EXPECT_NE(result.warnings[0].find("table could not be freed"), std::string::npos);
  EXPECT_TRUE(cart().state().isEmpty());
  // The cart must let go of the order even though a later step failed; still bound, it could be
  // paid a second time. The next attempt is refused and the payment row stays single.
  EXPECT_FALSE(cart().state().heldTxnId);

  EXPECT_EQ(pay(cash(2000, 0)).outcome, SaleCompletion::Outcome::failed);
  EXPECT_EQ(s.count("transactions"), 1);
  EXPECT_EQ(payments(id), "cash 2000 0;");
}

TEST_F(SaleCompletionTest, AFailingDrawerIsAWarningOnly) {
  // A printer is set this time but can't be reached, which leads to a different warning from
  // having no printer at all. Auto-open is left on so that the drawer is tried.
  container.read(printServiceProvider)->configurePrinter("127.0.0.1:1");
  cart().addItem({"tea", "Product tea", 1000});
  const SaleCompletion result = pay(cash(1000, 0));
  ASSERT_EQ(result.outcome, SaleCompletion::Outcome::stored) << result.error;
  EXPECT_EQ(result.warnings, (std::vector<std::string>{kDrawerFailedWarning}));
}

// The due of a stored order is what its completion stores, whatever was given where.
TEST_F(SaleCompletionTest, StoredOrderDueEqualsTheStoredGrandTotal) {
  s.exec(
      "INSERT INTO \"membership_tiers\" (\"id\", \"business_id\", \"name\", "
      "\"discount_percent\", \"is_active\") VALUES ('gold', 'b1', 'Gold', 10, 1)");
  s.exec(
      "INSERT INTO \"entities\" (\"id\", \"business_id\", \"entity_type\", \"name\", "
      "\"membership_tier_id\") VALUES ('c-gold', 'b1', 'customer', 'Lee', 'gold')");
  // Each order is worth 2000 before discounts. With all of them, the line discount leaves 1900,
  // the bill and the member each take 10 percent of that 1900 (190 + 190), and the voucher takes
  // 250: 1270. Taken one after the other, the two percentages would give 1289 instead.
  struct Case {
    const char* name;
    bool lineDiscount, member, billDiscount, voucher;
    double due;
  } cases[] = {
      {"line discounts", true, false, false, false, 1900},
      {"member", false, true, false, false, 1800},
      {"bill discount at the send", false, false, true, false, 1800},
      {"voucher at payment", false, false, false, true, 1750},
      {"all of them", true, true, true, true, 1270},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Unbinds the order paid in the previous case, so that the next send stores a new one.
    cart().clear();
    payment().reset();
    cart().setTable("t1", "Table 1");
    cart().addItem({"tea", "Product tea", 1000});
    cart().addItem({"cake", "Product cake", 1000});
    if (c.lineDiscount) cart().setItemDiscount(0, "fixed", 100);
    // Runs to the end before the send, so the customer is in the cart when the order is stored.
    if (c.member) runUntilDone(cart().setCustomer("c-gold", "Lee"));
    if (c.billDiscount) cart().setTransactionDiscount("percentage", 10, "regular");
    runUntilDone(sendCartToKitchen(s.db, cart(), {"b1", "u1"}));
    const std::string id = *cart().state().heldTxnId;
    runUntilDone(readyCartForPayment(s.db, cart(), {"b1", "u1"}));
    // Applied only after the order was loaded back, so the stored row doesn't have it yet and the
    // due must take it from the cart.
    if (c.voucher) cart().applyVoucher("V-1", "Fifty off", 250);

    const double due = runUntilDone(payableTotals(s.db, cart().state())).grandTotal;
    EXPECT_DOUBLE_EQ(due, c.due);
    // Working out the due must not complete the order; the payment below still needs it open.
    EXPECT_EQ(s.text("SELECT \"status\" FROM \"transactions\" WHERE \"id\" = ?", {id}), "open");
    const SaleCompletion result = pay(cash(5000, 5000 - due));
    ASSERT_EQ(result.outcome, SaleCompletion::Outcome::stored) << result.error;
    EXPECT_DOUBLE_EQ(
        s.number("SELECT \"grand_total\" FROM \"transactions\" WHERE \"id\" = ?", {id}), due);
    EXPECT_EQ(payments(id), fmt::format("cash 5000 {};", 5000 - due));
  }
}

TEST_F(SaleCompletionTest, AnOrderReceivedWithAcceptedPaymentsAsksOnlyForTheRest) {
  // Another terminal took 500 for this order before handing it over; a manager accepted it.
  const std::string id = boundOrder();
  // 1000 taken with 500 given back counts as 500, which leaves 1500 of the order's 2000.
  s.exec(
      "INSERT INTO \"transaction_payments\" (\"id\", \"transaction_id\", \"payment_method\", "
      "\"amount\", \"change_amount\") VALUES ('p-sent', ?, 'cash', 1000, 500)",
      {id});
  const EarlierPayments paid = runUntilDone(paidEarlier(s.db, cart().state()));
  EXPECT_DOUBLE_EQ(paid.amount, 500);
  EXPECT_FALSE(paid.forCorrection);

  CartPayment full = cash(2000, 0);
  full.openedForDue = 2000;  // a page that ignored the earlier payment takes nothing
  EXPECT_EQ(pay(full).outcome, SaleCompletion::Outcome::failed);
  // The refused attempt left the order payable. This one was opened for the 1500 that is really
  // left, so it goes through.
  CartPayment rest = cash(1500, 0);
  rest.openedForDue = 1500;
  const SaleCompletion result = pay(rest);
  ASSERT_EQ(result.outcome, SaleCompletion::Outcome::stored) << result.error;
  // The earlier row is kept and the new one follows it: 500 + 1500 covers the full 2000, which
  // stays the grand total.
  EXPECT_EQ(payments(id), "cash 1000 500;cash 1500 0;");
  EXPECT_DOUBLE_EQ(
      s.number("SELECT \"grand_total\" FROM \"transactions\" WHERE \"id\" = ?", {id}), 2000);
}

TEST_F(SaleCompletionTest, RecordedPaymentsBelongToTheOrderInTheCart) {
  cart().addItem({"tea", "Product tea", 1000});
  payment().selectMethod("card");
  payment().toggleSplitPayment();
  payment().addPayment({"charge_to_room", 25000, 0});
  payment().confirmWallet({"kbzpay", 500, 0});
  cart().applyVoucher("V-1", "Ten off", 10);  // the same order: nothing forgotten
  EXPECT_EQ(payment().state().payments.size(), 1u);

  payment().leaveScreen();  // the back arrow keeps only a made wallet payment
  EXPECT_EQ(payment().state().payments.size(), 0u);
  EXPECT_EQ(payment().state().confirmedWallet, (PaymentEntry{"kbzpay", 500, 0}));

  // Three ways for the cart to move to another order. The unary plus turns each lambda into a
  // plain function pointer; without it the three would have different types and could not share
  // one braced list.
  for (auto replace : {+[](CartNotifier& c) { c.clear(); },
                       +[](CartNotifier& c) { c.loadRecalledItems({}, {.heldTxnId = "other"}); },
                       +[](CartNotifier& c) { c.handOverPrepared({}); }}) {
    // Filled again in each round because the replacement before it reset everything. In the first
    // round the wallet payment that survived the back arrow is still there, and it has to go too.
    payment().toggleSplitPayment();
    payment().addPayment({"charge_to_room", 25000, 0});
    replace(cart());
    EXPECT_EQ(payment().state(), PaymentState{});
  }
}

}  // namespace
}  // namespace morvane

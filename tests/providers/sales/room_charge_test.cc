// A sale charged to a guest's room: the lines the folio receives add up to the amount charged,
// and the sale stores that one payment. Also the voucher that the cart drops when its bill moves.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "app/core/provider.h"
#include "app/database/app_database.h"
#include "app/providers/auth/auth_provider.h"
#include "app/providers/sales/cart_provider.h"
#include "app/providers/sales/payment_provider.h"
#include "app/providers/sales/room_charge_lines.h"
#include "app/providers/sales/sale_completion.h"
#include "app/providers/sales/sale_orders.h"
#include "app/services/api/api_client.h"
#include "tests/services/sales/chain_test_support.h"
#include "tests/support/fake_secure_store.h"

namespace morvane {
namespace {

// Adds unit price times quantity and leaves out each line's "tax" field, so a match with the grand
// total means the prices alone carry the whole charge. Both keys have to be present, because
// operator[] on a const JSON object does not add a missing one.
double sumOf(const std::vector<nlohmann::ordered_json>& lines) {
  double sum = 0;
  for (const auto& line : lines) {
    sum += line["unit_price"].get<double>() * line["quantity"].get<double>();
  }
  return sum;
}

// Runs the providers against a test database with a signed-in owner, two products and an occupied
// table. The secure store is shared by the whole process, so the fixture swaps in a fake one and
// puts the earlier one back at the end.
class RoomChargeTest : public ::testing::Test {
 protected:
  RoomChargeTest() {
    previousStore = ApiClient::secureStore();
    ApiClient::setSecureStore(std::make_shared<testing::FakeSecureStore>());
    // The aliasing constructor with an empty owner makes a pointer that never deletes: the
    // database is a member of the fixture, and a normal shared_ptr to it would free it a second
    // time.
    container.overrideWithValue(databaseProvider,
                                std::shared_ptr<AppDatabase>(std::shared_ptr<void>(), &s.db));
    container.read(authProvider)
        ->setAuthenticated("b1", "Harbour Hotel", "harbour", "u1", "Mina", "owner");
    s.exec(
        "INSERT INTO \"products\" (\"id\", \"business_id\", \"name\", \"price\") "
        "VALUES ('tea', 'b1', 'Tea', 1000), ('cake', 'b1', 'Cake', 2500)");
    // The table starts as occupied so that a sale that frees it shows as a change to available.
    s.exec(
        "INSERT INTO \"assets\" (\"id\", \"business_id\", \"name\", \"asset_type\", \"status\") "
        "VALUES ('t1', 'b1', 'Table 1', 'table', 'occupied')");
  }
  ~RoomChargeTest() override {
    // Disposed while the database and the fake store are both still in place.
    container.dispose();
    ApiClient::setSecureStore(previousStore);
  }
  CartNotifier& cart() { return *container.read(cartProvider); }

  // Declared before the container and therefore destroyed after it, as the container holds only a
  // borrowed pointer to this database.
  testing::ChainDatabase s;
  ProviderContainer container;
  std::shared_ptr<SecureStore> previousStore;
};

// Puts every kind of discount on one bill under three tax setups. The lines are built from the
// cart alone here, as the order is not bound to a stored sale.
TEST_F(RoomChargeTest, LinesAddUpToTheChargedAmount) {
  const struct {
    const char* name;
    TaxConfig tax;
  } taxes[] = {{"tax added", {"tax_excluded", 5, 10}},
               {"tax inside", {"tax_included", 5, 0}},
               {"no tax", {"no_tax", 0, 0}}};
  for (const auto& t : taxes) {
    SCOPED_TRACE(t.name);
    CartState order;
    order.taxConfig = t.tax;
    order.items = {
        CartItem({"tea", "Tea", 1000},
                 {.quantity = 3, .discountType = std::string("percentage"), .discountValue = 10}),
        CartItem({"cake", "Cake", 2500},
                 {.selectedModifiers = std::vector<SelectedModifier>{
                      SelectedModifier{{"id", "m"}, {"price_adjustment", 500}}}})};
    order.discountType = "fixed";
    // An amount with decimals, next to the percentages, makes the totals uneven, so rounding in
    // the single lines could show up in the sum.
    order.discountValue = 333.33;
    order.membershipDiscountPercent = 7;
    order.voucherCode = "ABC";
    order.voucherDiscountAmount = 250;
    const BillTotals totals = order.totals();
    ASSERT_GT(totals.grandTotal, 0);
    const auto lines = runUntilDone(roomChargeLinesOf(s.db, order, totals.grandTotal));
    // Half a hundredth of leeway covers floating-point noise but not a difference of 0.01.
    EXPECT_NEAR(sumOf(lines), totals.grandTotal, 0.005);
    // Each sold line at its undiscounted price of one unit, modifiers included.
    EXPECT_EQ(lines[0].dump(), R"({"description":"Tea","quantity":3,"unit_price":1000.0,"tax":0.0})");
    // 2500 for the cake plus 500 for its modifier.
    EXPECT_EQ(lines[1]["unit_price"], 3000.0);
    // The tea keeps its price of 1000 above; its 10 percent off 3 x 1000, which is 300, goes into
    // this separate line after the sold ones.
    EXPECT_EQ(lines[2]["description"], "Item discounts");
    // The voucher closes the list in all three setups, so no "Adjustment" line was needed after
    // it.
    EXPECT_EQ(lines.back()["description"], "Voucher");
  }
}

TEST_F(RoomChargeTest, ABillDiscountedBelowNothingIsChargedNothing) {
  CartState order;
  order.taxConfig = {"no_tax", 0, 0};
  order.items = {CartItem({"tea", "Tea", 1000})};
  order.voucherCode = "ALL";
  order.voucherDiscountAmount = 1500;  // more than the bill: the total stops at 0
  const auto lines = runUntilDone(roomChargeLinesOf(s.db, order, 0));
  EXPECT_NEAR(sumOf(lines), 0, 0.005);
  EXPECT_EQ(lines.back()["description"], "Adjustment");
  // 1000 for the tea less 1500 for the voucher leaves -500, and a line of +500 brings the sum back
  // to the 0 that is charged.
  EXPECT_EQ(lines.back()["unit_price"], 500.0);
}

TEST_F(RoomChargeTest, AStoredTableOrderIsChargedByItsStoredLines) {
  cart().setTaxConfig({"no_tax", 0, 0});
  cart().setTable("t1", "Table 1");
  cart().addItem({"tea", "Tea", 1000});
  cart().addItem({"tea", "Tea", 1000});
  // The send empties the cart and binds it to the stored order; the next call loads the stored
  // lines back, with both teas as one line of quantity 2.
  runUntilDone(sendCartToKitchen(s.db, cart(), {"b1", "u1"}));
  runUntilDone(readyCartForPayment(s.db, cart(), {"b1", "u1"}));
  // Given after the order was stored, so the due has to combine the stored lines with the cart's
  // own discount: 2 x 1000 - 300 = 1700.
  cart().setTransactionDiscount("fixed", 300, std::nullopt);
  const BillTotals due = runUntilDone(payableTotals(s.db, cart().state()));
  const auto lines = runUntilDone(roomChargeLinesOf(s.db, cart().state(), due.grandTotal));
  EXPECT_EQ(due.grandTotal, 1700);
  EXPECT_EQ(lines.front()["description"], "Tea");
  EXPECT_EQ(lines.front()["quantity"], 2);
  EXPECT_NEAR(sumOf(lines), 1700, 0.005);
}

TEST_F(RoomChargeTest, TheRoomSaleStoresOnePaymentAndFreesTheTable) {
  cart().setTaxConfig({"no_tax", 0, 0});
  cart().setTable("t1", "Table 1");
  cart().setTabName("Room 101");
  cart().addItem({"cake", "Cake", 2500});
  // Marks the charge as already posted to the room before the sale is stored; the last check shows
  // that storing the sale clears the mark.
  container.read(paymentProvider)->recordRoomCharge({"charge_to_room", 2500, 0});
  const SaleCompletion result = runUntilDone(completeCartSale(
      &container,
      {.method = "charge_to_room", .amount = 2500, .withTabName = true, .freeTable = true},
      {}));
  ASSERT_EQ(result.outcome, SaleCompletion::Outcome::stored) << result.error;
  // group_concat joins several rows with commas, so this text also proves that there is exactly
  // one payment row.
  EXPECT_EQ(s.text("SELECT group_concat(payment_method || ' ' || amount || ' ' || change_amount) "
                   "FROM transaction_payments"),
            "charge_to_room 2500.0 0.0");
  EXPECT_EQ(s.text("SELECT \"status\" FROM \"assets\" WHERE \"id\" = 't1'"), "available");
  EXPECT_TRUE(result.warnings.empty());  // no drawer for a room charge
  EXPECT_EQ(container.read(paymentProvider)->state().postedRoomCharge, std::nullopt);
}

TEST_F(RoomChargeTest, APostedChargeOutlivesTheBackArrowButNotTheOrder) {
  PaymentNotifier& payment = *container.read(paymentProvider);
  cart().addItem({"tea", "Tea", 1000});
  payment.recordRoomCharge({"charge_to_room", 1000, 0});
  // Split mode is on when the screen is left, to show that the posted charge is kept apart from
  // what leaving throws away.
  payment.toggleSplitPayment();
  payment.leaveScreen();
  EXPECT_EQ(payment.state().postedRoomCharge, (PaymentEntry{"charge_to_room", 1000, 0}));
  // Nothing is called on the payment notifier here: it follows the cart and forgets the charge
  // once the order is gone.
  cart().clear();
  EXPECT_EQ(payment.state().postedRoomCharge, std::nullopt);
}

// Each case starts from the same two lines with a voucher of 500 and makes one change. Changes to
// lines, quantities or discounts drop the voucher, while notes and the tab name leave the bill as
// it was. Taking off the bill discount drops it even here, where none had been set.
TEST_F(RoomChargeTest, AVoucherIsDroppedWhenTheBillItWasPricedForChanges) {
  using Change = std::function<void(CartNotifier&)>;
  const struct {
    const char* name;
    Change change;
    bool dropped;
  } cases[] = {
      {"line removed", [](CartNotifier& c) { c.removeItemAt(0); }, true},
      {"one more", [](CartNotifier& c) { c.incrementQty(c.state().items[0].rowId()); }, true},
      {"one less", [](CartNotifier& c) { c.decrementQty(c.state().items[1].rowId()); }, true},
      {"line added", [](CartNotifier& c) { c.addItem({"cake", "Cake", 2500}); }, true},
      {"line discount", [](CartNotifier& c) { c.setItemDiscount(0, "fixed", 100.0); }, true},
      {"bill discount", [](CartNotifier& c) { c.setTransactionDiscount("fixed", 100, {}); }, true},
      {"bill discount off", [](CartNotifier& c) { c.clearTransactionDiscount(); }, true},
      {"notes", [](CartNotifier& c) { c.setItemNotes(0, "no sugar"); }, false},
      {"tab name", [](CartNotifier& c) { c.setTabName("Lee"); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes what the previous case left behind, voucher included, before the lines are built
    // again.
    cart().clear();
    cart().addItem({"tea", "Tea", 1000});
    cart().addItem({"cake", "Cake", 2500});
    cart().applyVoucher("ABC", "Spring", 500);
    // Declared before the subscription, so it outlives it: the callback holds a reference to this
    // list. The subscription ends with each round, and the next round's clear is not reported to
    // it.
    std::vector<std::string> told;
    Subscription said = cart().onVoucherDropped([&](const std::string& code) {
      told.push_back(code);
    });
    c.change(cart());
    EXPECT_EQ(cart().state().voucherCode.has_value(), !c.dropped);
    EXPECT_EQ(cart().state().voucherDiscount(), c.dropped ? 0 : 500);
    // A dropped voucher is announced once, with its code; a kept one is not announced at all.
    EXPECT_EQ(told, c.dropped ? std::vector<std::string>{"ABC"} : std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace morvane

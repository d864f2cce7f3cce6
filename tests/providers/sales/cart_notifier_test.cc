/*
 * Exercises the cart as a series of published states: an edit builds a new state and notifies
 * listeners, while an edit with no target leaves the same state object in place. Choosing a
 * customer works in two steps, first showing the customer and then adding membership once the
 * customer and tier reads are done. Most tests feed those reads from a fake source whose delays
 * run on a manual clock. The last test uses a real database in a temporary directory. Resetting
 * calls differ in what they keep, so their tests fill many fields first and then check what is
 * left.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "app/core/event_loop.h"
#include "app/database/app_database.h"
#include "app/providers/sales/cart_provider.h"
#include "database/tables/entities.h"
#include "database/tables/membership_tiers.h"
#include "tests/support/fake_membership_source.h"
#include "tests/support/temp_dir.h"

namespace morvane {
namespace {

using std::chrono::milliseconds;

// Prices are whole numbers. Ten percent of the cake's 2500 is 250, the figure behind the discount,
// tax and membership checks below.
const CartProduct kTea{"p-tea", "Tea", 1000};
const CartProduct kCake{"p-cake", "Cake", 2500};

class CartNotifierTest : public ::testing::Test {
 protected:
  // The cart reaches the records through a callback holding its own shared pointer. The
  // subscription is the last member: its callback increments published, so that counter must be
  // initialised before it and outlive it.
  CartNotifierTest()
      : records(std::make_shared<testing::FakeMembershipSource>()),
        cart([source = records] { return source; }),
        subscription(cart.listen([this](const CartState&) { ++published; })) {
    // The customers cover the membership outcomes: an active tier, no tier, a tier id with no tier
    // record ("t-gone"), and a tier whose flag is false. An id missing from this map, such as
    // "c-unknown", is a fifth case.
    records->customers = {{"c-gold", {"t-gold"}},
                          {"c-plain", {std::nullopt}},
                          {"c-lost", {"t-gone"}},
                          {"c-retired", {"t-old"}}};
    records->tiers = {{"t-gold", {"Gold", 10, true}}, {"t-old", {"Silver", 7.5, false}}};
  }

  const CartState& state() const { return cart.state(); }
  // at() throws for an index outside the list, so a wrong line count ends the test with an error
  // instead of reading past the end.
  const CartItem& line(int i) const { return state().items.at(i); }

  std::shared_ptr<testing::FakeMembershipSource> records;
  CartNotifier cart;
  int published = 0;
  Subscription subscription;
};

TEST_F(CartNotifierTest, SamePlainProductMergesIntoItsFirstPlainLine) {
  cart.addItem(kTea);
  cart.addItem(kTea);
  cart.addItem(kTea);
  ASSERT_EQ(state().items.size(), 1u);
  EXPECT_EQ(line(0).quantity(), 3);
  EXPECT_EQ(published, 3);

  cart.addItem(kCake);
  EXPECT_EQ(state().items.size(), 2u);
  // totalItems adds up quantities, not lines: three teas and one cake give 4 from two lines.
  EXPECT_EQ(state().totalItems(), 4);
}

// A line added with chosen modifiers stays separate even if an identical one exists, because
// addItemWithModifiers appends without searching. Only addItem searches, and it skips lines that
// carry modifiers.
TEST_F(CartNotifierTest, LinesWithModifiersNeverMerge) {
  cart.addItemWithModifiers(kTea, {makeSelectedModifier("m1", "Milk", 200, "g", "Add")});
  cart.addItem(kTea);  // the only tea line has modifiers: a new line
  cart.addItemWithModifiers(kTea, {makeSelectedModifier("m1", "Milk", 200, "g", "Add")});
  cart.addItemWithModifiers(kTea, {});  // an empty list still appends
  ASSERT_EQ(state().items.size(), 4u);
  EXPECT_EQ(line(1).quantity(), 1);
  EXPECT_TRUE(line(1).selectedModifiers().empty());
  EXPECT_EQ(line(2).selectedModifiers().size(), 1u);

  // A plain tap now finds the first plain line (index 1), not the empty-list one after it.
  cart.addItem(kTea);
  EXPECT_EQ(line(1).quantity(), 2);
  EXPECT_EQ(line(3).quantity(), 1);
  EXPECT_EQ(state().subtotal(), 1200 + 2000 + 1200 + 1000);
}

TEST_F(CartNotifierTest, PlainLineWithNotesOrDiscountStillAbsorbsATap) {
  cart.addItem(kTea);
  cart.setItemNotes(0, "no sugar");
  cart.setItemDiscount(0, "fixed", 100);
  cart.addItem(kTea);
  ASSERT_EQ(state().items.size(), 1u);
  EXPECT_EQ(line(0).quantity(), 2);
  EXPECT_EQ(line(0).notes(), "no sugar");
  // The fixed discount counts per unit, so it grows with the quantity.
  EXPECT_EQ(line(0).itemDiscount(), 200);
}

TEST_F(CartNotifierTest, LineEditorsByIndexIgnoreIndicesOutsideTheList) {
  cart.addItem(kTea);
  cart.addItem(kCake);
  const auto before = cart.stateObject();
  const int publishedBefore = published;
  // With two lines the valid indices are 0 and 1. The cases are one below the range, the first
  // index past it, and one far outside.
  for (int index : {-1, 2, 99}) {
    cart.setItemNotes(index, "x");
    cart.setItemDiscount(index, "percentage", 10);
    cart.removeItemAt(index);
  }
  // Both sides are pointers, so this asks for the very same state object and not merely equal
  // contents; an ignored edit must neither build nor publish a state.
  EXPECT_EQ(cart.stateObject(), before);
  EXPECT_EQ(published, publishedBefore);
}

TEST_F(CartNotifierTest, ItemNotesAndDiscountKeepTheLineIdentity) {
  cart.addItem(kTea);
  // Quantity steps find their line by this id, so replacing a line during an edit must carry the
  // id over. A fresh id would make a later increment or decrement miss its line.
  const std::string rowId = line(0).rowId();

  cart.setItemDiscount(0, "percentage", 10);
  cart.setItemNotes(0, "hot");
  EXPECT_EQ(line(0).rowId(), rowId);
  EXPECT_EQ(line(0).discountValue(), 10);

  cart.setItemNotes(0, std::nullopt);  // removes the notes, keeps the discount
  EXPECT_FALSE(line(0).notes());
  EXPECT_EQ(line(0).discountType(), "percentage");
  EXPECT_EQ(line(0).rowId(), rowId);

  cart.setItemNotes(0, "hot");
  using Removal = std::pair<std::optional<std::string>, std::optional<double>>;
  // A discount needs both a type and a non-zero value. Each pair breaks this in one way: a zero
  // value, no type, or no value, and each one removes the discount.
  const std::vector<Removal> removals = {
      {"percentage", 0}, {std::nullopt, 10}, {"fixed", std::nullopt}};
  for (const auto& [type, value] : removals) {
    // A valid discount is set again on each pass; otherwise the second and third removals would
    // pass with nothing to remove.
    cart.setItemDiscount(0, "fixed", 50);
    cart.setItemDiscount(0, type, value);
    // Type and value have to go together, since a line left with one of them would hold half a
    // discount.
    EXPECT_FALSE(line(0).discountType() || line(0).discountValue());
    EXPECT_EQ(line(0).notes(), "hot");
    EXPECT_EQ(line(0).rowId(), rowId);
  }
}

TEST_F(CartNotifierTest, RemoveByIndexAndQuantityStepsByRowId) {
  cart.addItem(kTea);
  cart.addItem(kCake);
  const std::string tea = line(0).rowId();
  const std::string cake = line(1).rowId();

  cart.incrementQty(cake);
  EXPECT_EQ(line(1).quantity(), 2);
  cart.decrementQty(cake);
  EXPECT_EQ(line(1).quantity(), 1);
  // A line never stays at quantity 0. The cake's id is stale from here on, and the later decrement
  // with it must be ignored like the unknown id.
  cart.decrementQty(cake);  // quantity 1: the line goes
  ASSERT_EQ(state().items.size(), 1u);
  EXPECT_EQ(line(0).rowId(), tea);

  const auto before = cart.stateObject();
  const int publishedBefore = published;
  cart.incrementQty("no-such-row");
  cart.decrementQty("no-such-row");
  cart.decrementQty(cake);
  EXPECT_EQ(cart.stateObject(), before);
  EXPECT_EQ(published, publishedBefore);

  cart.removeItemAt(0);
  EXPECT_TRUE(state().isEmpty());
}

TEST_F(CartNotifierTest, PreviousStatesStayAsTheyWere) {
  cart.addItem(kTea);
  // The pointer keeps the old state alive. Increments must replace the changed line in a new
  // state, so that whoever still holds the earlier one goes on reading quantity 1.
  const auto before = cart.stateObject();
  cart.incrementQty(line(0).rowId());
  EXPECT_EQ(before->items.at(0).quantity(), 1);
  EXPECT_EQ(line(0).quantity(), 2);
}

TEST_F(CartNotifierTest, OrderLevelFieldsSetAndClear) {
  cart.addItem(kCake);
  cart.setTransactionDiscount("percentage", 10, "birthday");
  // Ten percent of the single cake at 2500 is 250. The order discount is worked out from the
  // lines, so it is read here through a method and not a stored amount.
  EXPECT_EQ(state().cartDiscount(), 250);
  EXPECT_EQ(state().discountReason, "birthday");
  // A new discount without a reason does not inherit the old reason.
  cart.setTransactionDiscount("fixed", 100, std::nullopt);
  EXPECT_EQ(state().discountType, "fixed");
  EXPECT_FALSE(state().discountReason);
  cart.clearTransactionDiscount();
  EXPECT_FALSE(state().discountType || state().discountValue);

  cart.applyVoucher("V5", "Five off", 500);
  EXPECT_EQ(state().voucherCode, "V5");
  EXPECT_EQ(state().voucherTemplateName, "Five off");
  EXPECT_EQ(state().voucherDiscount(), 500);
  cart.clearVoucher();
  EXPECT_FALSE(state().voucherCode || state().voucherDiscountAmount || state().voucherTemplateName);

  cart.applyStampCard("sc1", "Free cake", std::nullopt);
  EXPECT_EQ(state().stampCardId, "sc1");
  EXPECT_EQ(state().stampCardDescription, "Free cake");
  cart.clearStampCard();
  EXPECT_FALSE(state().stampCardId || state().stampCardDescription);

  cart.setTabName("Ann");
  cart.setTable("t1", "Table 1");
  cart.setTable("t2", std::nullopt);  // a table name is replaced, never removed here
  cart.setOpenTransaction("txn-9");
  // The discount, voucher and stamp card are already cleared by this point, so the 10 percent
  // service charge applies to the full 2500 and gives 250.
  cart.setTaxConfig({"service_tax", 0, 10});
  EXPECT_EQ(state().tabName, "Ann");
  EXPECT_EQ(state().tableId, "t2");
  // A missing name leaves the old one in place, so "Table 1" now stands beside the id t2. Callers
  // that move a cart to another table should pass the new name as well.
  EXPECT_EQ(state().tableName, "Table 1");
  EXPECT_EQ(state().heldTxnId, "txn-9");
  EXPECT_EQ(state().taxTotal(), 250);
}

TEST_F(CartNotifierTest, ClearKeepsOnlyTheTaxConfiguration) {
  cart.setTaxConfig({"govt_and_service", 5, 10});
  cart.addItem(kTea);
  cart.setTable("t1", "Table 1");
  cart.setOpenTransaction("txn-1");
  cart.applyVoucher("V", "Voucher", 100);
  // This customer's tier cannot be found, which turns membershipPriced off. Without that, the
  // later check that clear turns it back on would prove nothing.
  runUntilDone(cart.setCustomer("c-lost", "Lee"));
  ASSERT_FALSE(state().membershipPriced);

  cart.clear();
  EXPECT_TRUE(state().isEmpty());
  // The tax setup describes the shop and not the sale, so it is the one thing carried over into
  // the next cart.
  EXPECT_EQ(state().taxConfig, (TaxConfig{"govt_and_service", 5, 10}));
  EXPECT_TRUE(state().membershipPriced);
  EXPECT_FALSE(state().tableId || state().heldTxnId || state().voucherCode || state().customerId);
}

TEST_F(CartNotifierTest, APreparedCartIsKeptByOneArrivalOnly) {
  // Handing over loads the lines and the binding and also marks the cart as prepared. takePrepared
  // reports that mark once and removes it, so a second arrival is told there is nothing to keep.
  cart.handOverPrepared({CartItem(kTea)}, {.customerId = "c-1", .customerName = "Lee",
                                           .heldTxnId = "txn-7", .tabName = "Lee's tab"});
  EXPECT_EQ(state().customerName, "Lee");
  EXPECT_EQ(state().tabName, "Lee's tab");
  EXPECT_TRUE(cart.takePrepared());
  EXPECT_FALSE(cart.takePrepared());  // consumed by the first sale screen

  cart.handOverPrepared({}, {.tabName = "Sam"});
  // Clearing drops the mark along with the contents. If it stayed, the next sale screen would take
  // an emptied cart for a prepared one; loading recalled items below drops it too.
  cart.clear();
  EXPECT_FALSE(cart.takePrepared());
  cart.handOverPrepared({}, {.tabName = "Sam"});
  cart.loadRecalledItems({CartItem(kCake)});
  EXPECT_FALSE(cart.takePrepared());
}

TEST_F(CartNotifierTest, ClearItemsOnlyKeepsTheBinding) {
  cart.addItem(kTea);
  cart.setTable("t1", "Table 1");
  cart.setOpenTransaction("txn-1");
  cart.setTransactionDiscount("percentage", 5, std::nullopt);
  // In contrast to clear, this removes only the lines. The held transaction, the table and the
  // order discount stay, so new lines still belong to the same open order.
  cart.clearItemsOnly();
  EXPECT_TRUE(state().isEmpty());
  EXPECT_EQ(state().heldTxnId, "txn-1");
  EXPECT_EQ(state().tableId, "t1");
  EXPECT_EQ(state().discountValue, 5);
}

TEST_F(CartNotifierTest, LoadRecalledItemsStartsAFreshBoundCart) {
  cart.setTaxConfig({"tax_included", 5, 0});
  cart.addItem(kTea);
  runUntilDone(cart.setCustomer("c-gold", "Gail"));
  cart.setTransactionDiscount("fixed", 100, "x");
  cart.applyVoucher("V", "Voucher", 100);
  cart.applyStampCard("sc", "Reward", std::nullopt);
  cart.setTabName("Old tab");

  // Fields left out of the binding end up empty instead of keeping their old values, so Gail's
  // name, tier, discount, voucher, stamp card and tab must not show through under the new customer
  // id.
  cart.loadRecalledItems({CartItem(kCake, {.quantity = 2})}, {.customerId = "c-plain"});
  ASSERT_EQ(state().items.size(), 1u);
  EXPECT_EQ(line(0).product(), kCake);
  EXPECT_EQ(state().customerId, "c-plain");
  EXPECT_FALSE(state().customerName);
  EXPECT_FALSE(state().discountType || state().voucherCode || state().stampCardId);
  EXPECT_FALSE(state().membershipDiscountPercent || state().membershipTierName);
  EXPECT_FALSE(state().tabName || state().heldTxnId || state().tableId);
  EXPECT_TRUE(state().membershipPriced);
  // The tax setup is the exception and survives the load, just as it does with clear.
  EXPECT_EQ(state().taxConfig.taxClass, "tax_included");

  // An empty list is valid: it gives a cart with no lines that is still bound to txn-2 and table
  // t3. The customer from the previous load is gone.
  cart.loadRecalledItems(
      {}, {.heldTxnId = "txn-2", .tabName = "Tab", .tableId = "t3", .tableName = "Table 3"});
  EXPECT_TRUE(state().isEmpty());
  EXPECT_EQ(state().heldTxnId, "txn-2");
  EXPECT_EQ(state().tabName, "Tab");
  EXPECT_EQ(state().tableName, "Table 3");
  EXPECT_FALSE(state().customerId);

  cart.loadRecalledItems({});  // without a binding the cart is unbound again
  EXPECT_FALSE(state().heldTxnId);
}

TEST_F(CartNotifierTest, SetCustomerPricesMembership) {
  struct Case {
    const char* customer;
    std::optional<double> percent;
    std::optional<std::string> tier;
    bool priced;
  };
  // membershipPriced is false only when the customer names a tier that has no record. No tier and
  // no customer record both count as settled with no discount, and the tier whose flag is false
  // keeps its name but gives 0 percent instead of 7.5.
  const Case cases[] = {
      {"c-gold", 10.0, "Gold", true},
      {"c-plain", std::nullopt, std::nullopt, true},
      {"c-unknown", std::nullopt, std::nullopt, true},
      {"c-lost", std::nullopt, std::nullopt, false},
      {"c-retired", 0.0, "Silver", true},
  };
  cart.addItem(kCake);
  for (const auto& c : cases) {
    // Start from a priced gold customer each time, so that leftovers would show.
    runUntilDone(cart.setCustomer("c-gold", "Gail"));
    runUntilDone(cart.setCustomer(c.customer, "Name"));
    EXPECT_EQ(state().customerId, c.customer);
    EXPECT_EQ(state().membershipDiscountPercent, c.percent) << c.customer;
    EXPECT_EQ(state().membershipTierName, c.tier) << c.customer;
    EXPECT_EQ(state().membershipPriced, c.priced) << c.customer;
  }
  runUntilDone(cart.setCustomer("c-gold", "Gail"));
  // Gold takes 10 percent of the cake's 2500, which is 250.
  EXPECT_EQ(state().membershipDiscount(), 250);
}

TEST_F(CartNotifierTest, SetCustomerShowsTheCustomerAtOnceAndMembershipAfterTheReads) {
  records->customerDelays["c-gold"] = milliseconds(50);
  runUntilDone(cart.setCustomer("c-plain", "Pat"));
  const int before = published;

  // The task is kept and not yet spawned, which shows that the call itself publishes the customer.
  // The tier is still empty because Pat, the customer before, has none.
  Task<void> lookup = cart.setCustomer("c-gold", "Gail");
  EXPECT_EQ(published, before + 1);
  EXPECT_EQ(state().customerName, "Gail");
  EXPECT_FALSE(state().membershipTierName);

  spawn(std::move(lookup));
  // The fake clock moves past the 50 ms delay, the reads finish, and membership arrives as a
  // second and last publication.
  records->clock.advance(milliseconds(50));
  EXPECT_EQ(published, before + 2);
  EXPECT_EQ(state().membershipTierName, "Gold");
}

TEST_F(CartNotifierTest, AFailedReadKeepsTheCustomerAndThePreviousMembership) {
  runUntilDone(cart.setCustomer("c-gold", "Gail"));
  records->failTierReads = true;
  const int before = published;
  EXPECT_NO_THROW(runUntilDone(cart.setCustomer("c-retired", "Rita")));
  // Only the customer change is published. The failed lookup throws nothing to the caller and
  // writes nothing, so the tier name and percentage stay as the previous lookup left them.
  EXPECT_EQ(published, before + 1);
  EXPECT_EQ(state().customerId, "c-retired");
  EXPECT_EQ(state().membershipTierName, "Gold");
  EXPECT_EQ(state().membershipDiscountPercent, 10);
}

TEST_F(CartNotifierTest, ALateMembershipAnswerDoesNotPriceALaterCustomer) {
  records->customerDelays["c-gold"] = milliseconds(100);
  // Gail's lookup waits 100 ms while Pat's finishes at once, so the answers arrive in the opposite
  // order to the calls. After its reads a lookup must check that its customer is still the current
  // one before it writes.
  spawn(cart.setCustomer("c-gold", "Gail"));
  runUntilDone(cart.setCustomer("c-plain", "Pat"));
  records->clock.advance(milliseconds(100));
  EXPECT_EQ(state().customerId, "c-plain");
  EXPECT_FALSE(state().membershipDiscountPercent);
  EXPECT_FALSE(state().membershipTierName);

  // Nor a cart whose customer was cleared meanwhile.
  spawn(cart.setCustomer("c-gold", "Gail"));
  cart.clearCustomer();
  records->clock.advance(milliseconds(100));
  EXPECT_FALSE(state().customerId);
  EXPECT_FALSE(state().membershipTierName);
}

TEST_F(CartNotifierTest, ClearCustomerDropsMembershipAndStampCard) {
  // The lost tier leaves membershipPriced false, so the last line shows that removing the customer
  // settles the price again. The stamp card goes too, because it belongs to the customer.
  runUntilDone(cart.setCustomer("c-lost", "Lee"));
  cart.applyStampCard("sc1", "Free coffee", std::nullopt);
  cart.clearCustomer();
  EXPECT_FALSE(state().customerId || state().customerName || state().stampCardId ||
               state().stampCardDescription || state().membershipDiscountPercent);
  EXPECT_TRUE(state().membershipPriced);
}

TEST(CartProviderTest, OneCartPerContainerStartingEmpty) {
  ProviderContainer container;
  auto records = std::make_shared<testing::FakeMembershipSource>();
  records->customers["c"] = {"t"};
  records->tiers["t"] = {"Gold", 10, true};
  // The override has to come before the cart is read, and the lookup at the end shows that the
  // provided cart gets its records from this source.
  container.overrideWithValue<MembershipSource>(membershipSourceProvider, records);

  auto cart = container.read(cartProvider);
  EXPECT_EQ(cart, container.read(cartProvider));
  EXPECT_TRUE(cart->state().isEmpty());
  EXPECT_EQ(cart->state().taxConfig, TaxConfig{});
  runUntilDone(cart->setCustomer("c", "Cy"));
  EXPECT_EQ(cart->state().membershipTierName, "Gold");
}

TEST(CartProviderTest, TheCartPricesMembershipFromThePartiesAndTiersStoredOnTheTerminal) {
  // Locals are destroyed in reverse order, so declaring the directory first keeps it in place
  // until the container and the database have been released.
  testing::TempDir dir;
  ProviderContainer container;
  container.overrideWith(databaseProvider, [&dir](Ref&) {
    return std::make_shared<AppDatabase>(std::make_shared<FixedDocumentsDir>(dir.path()));
  });
  auto db = container.read(databaseProvider);
  runUntilDone(db->run([db](Connection& c) {
    c.insert(db->membershipTiers(),
             MembershipTiersCompanion{
                 .id = "t-gold", .businessId = "b", .name = "Gold", .discountPercent = 10.0});
    // The tier t-gone has no row in the tiers table, which gives the stored counterpart of the
    // fake source's lost tier. The membership source is not overridden here, so the lookups below
    // read these rows.
    for (const auto& [id, tier] : std::vector<std::pair<std::string, std::optional<std::string>>>{
             {"c-gold", "t-gold"}, {"c-lost", "t-gone"}, {"c-plain", std::nullopt}}) {
      c.insert(db->entities(), EntitiesCompanion{.id = id,
                                                 .businessId = "b",
                                                 .entityType = "customer",
                                                 .name = id,
                                                 .membershipTierId = tier});
    }
  }));

  auto cart = container.read(cartProvider);
  runUntilDone(cart->setCustomer("c-gold", "Gee"));
  EXPECT_EQ(cart->state().membershipDiscountPercent, 10.0);
  EXPECT_EQ(cart->state().membershipTierName, "Gold");
  runUntilDone(cart->setCustomer("c-lost", "Lee"));  // its tier is not on this terminal
  EXPECT_FALSE(cart->state().membershipPriced);
  // Pat follows a customer whose price was unsettled, so this shows that the flag returns to true
  // and no tier is left behind.
  runUntilDone(cart->setCustomer("c-plain", "Pat"));
  EXPECT_TRUE(cart->state().membershipPriced);
  EXPECT_FALSE(cart->state().membershipTierName);
}

}  // namespace
}  // namespace morvane

// Hold, recall and close of stored orders over the real schema, and the order lists.
#include "app/providers/sales/held_orders.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "app/database/daos/transaction_dao.h"
#include "app/providers/sales/cart_provider.h"
#include "app/providers/sales/sale_completion.h"
#include "app/services/sales/transaction_chain.h"
#include "tests/database/database_test_support.h"
#include "tests/services/sales/chain_test_support.h"
#include "tests/support/fake_membership_source.h"

namespace morvane {
namespace {

using testing::line;

class HeldOrdersTest : public ::testing::Test {
 protected:
  HeldOrdersTest() {
    for (const char* id : {"tea", "cake"}) {
      s.exec(
          "INSERT INTO \"products\" (\"id\", \"business_id\", \"name\", \"price\") "
          "VALUES (?, 'b1', ?, 1000)",
          {std::string(id), std::string("Product ") + id});
    }
    cart.setTaxConfig({"no_tax", 0, 0});
  }
  std::string only(const char* column, const std::string& id) {
    return s.text(std::string("SELECT \"") + column + "\" FROM \"transactions\" WHERE \"id\" = ?",
                  {id});
  }
  std::string heldId() { return s.text("SELECT \"id\" FROM \"transactions\""); }
  Transaction row(const std::string& id) {
    return *runUntilDone(s.db.transactionDao().getTransaction(id));
  }
  std::vector<TransactionItem> items(const std::string& id) {
    return runUntilDone(s.db.transactionDao().getItemsForTransaction(id));
  }
  void hold() { runUntilDone(holdCart(s.db, cart, signer)); }
  // A table order sent to the kitchen: chained.
  std::string sendTableOrder() {
    cart.setTable("t1", "Table 1");
    cart.addItem({"tea", "Product tea", 1000});
    runUntilDone(sendCartToKitchen(s.db, cart, signer));
    return *cart.state().heldTxnId;
  }
  std::string deviceSequence() {
    return s.text("SELECT group_concat(\"last_seq\") FROM \"device_sequence\"");
  }

  testing::ChainDatabase s;
  CartNotifier cart{[] { return std::make_shared<testing::FakeMembershipSource>(); }};
  SaleSigner signer{"b1", "u1"};
};

TEST_F(HeldOrdersTest, HoldOfAnUnboundCartStoresOneLocalOrderOutsideTheChain) {
  const std::string before = deviceSequence();
  hold();  // an empty cart stores nothing
  EXPECT_EQ(s.count("transactions"), 0);

  cart.setTable("t1", "Table 1");
  cart.addItem({"tea", "Product tea", 1000});
  cart.addItemWithModifiers({"cake", "Product cake", 1000},
                            {makeSelectedModifier("m1", "Cream", 500, "g1", "Extras")});
  cart.setItemDiscount(1, "fixed", 100);
  cart.setItemNotes(1, "warm");
  hold();
  EXPECT_TRUE(cart.state().isEmpty());
  EXPECT_FALSE(cart.state().tableId);
  const std::string id = heldId();
  const Transaction held = row(id);
  EXPECT_EQ(held.status, "held");
  EXPECT_EQ(held.syncStatus, "local");
  EXPECT_EQ(held.seqNo, 1);
  EXPECT_EQ(held.tabName, "Table 1");  // no tab name: the table's name
  EXPECT_EQ(held.tableId, "t1");
  EXPECT_EQ(held.userId, "u1");
  EXPECT_EQ(held.deviceId, "unregistered");
  EXPECT_EQ(held.checksum, heldOrderChecksum(id));
  EXPECT_EQ(held.grandTotal, 2400);
  EXPECT_EQ(deviceSequence(), before);  // the number is read, not taken
  const auto lines = items(id);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].unitPrice, 1500);
  EXPECT_EQ(lines[1].lineTotal, 1400);
  EXPECT_EQ(lines[1].notes, "warm");
  EXPECT_EQ(selectedModifiersFromText(lines[1].modifiers).at(0)["name"], "Cream");

  // A tab name wins over the table's; a second held order listed by its name reads the same
  // number.
  cart.setTable("t2", "Table 2");
  cart.setTabName("Lee");
  cart.addItem({"tea", "Product tea", 1000});
  hold();
  EXPECT_EQ(s.text("SELECT \"seq_no\" FROM \"transactions\" WHERE \"tab_name\" = 'Lee'"), "1");
  // The next chained order still gets number 1: no hole in the chain.
  EXPECT_EQ(row(sendTableOrder()).seqNo, 1);
}

// Staff recall an order by the number the list shows: no two held orders may share one, however
// the held orders outside the chain and the chained ones (a table's, one keeping money) interleave.
TEST_F(HeldOrdersTest, NoTwoHeldOrdersAreListedUnderOneNumber) {
  auto holdWalkIn = [&] {
    cart.addItem({"tea", "Product tea", 1000});
    hold();
  };
  holdWalkIn();
  holdWalkIn();
  const std::string table = sendTableOrder();
  cart.addItem({"cake", "Product cake", 1000});
  runUntilDone(holdCart(s.db, cart, signer));  // the table's chained order, held
  holdWalkIn();
  cart.setTable("t2", "Table 2");
  cart.addItem({"cake", "Product cake", 1000});
  runUntilDone(sendCartToKitchen(s.db, cart, signer));  // another table's order, chained
  cart.addItem({"tea", "Product tea", 1000});
  runUntilDone(holdCart(s.db, cart, signer));
  holdWalkIn();

  std::vector<std::string> titles;
  const auto held = s.onWorker([this](Connection& c) {
    return c.selectRows(s.db.transactions(), "\"status\" = 'held'", {});
  });
  for (const Transaction& order : held) titles.push_back(heldOrderTitle(order));
  ASSERT_EQ(titles.size(), 6u);
  std::sort(titles.begin(), titles.end());
  EXPECT_EQ(std::adjacent_find(titles.begin(), titles.end()), titles.end())
      << ::testing::PrintToString(titles);
  EXPECT_EQ(row(table).seqNo, 1);  // the chain keeps its own numbers
}

// A recalled line is charged what the held list showed: the price and line discount it was held
// at, whatever the catalog says now (repriced here, switched off or gone after the server
// refused an edit).
TEST_F(HeldOrdersTest, RecallOfALocalOrderGivesItsLinesAtTheirHeldPricesAndKeepsItStored) {
  cart.setTabName("Patio");
  cart.addItem({"tea", "Product tea", 1000});
  cart.setItemDiscount(0, "percentage", 50);
  cart.addItem({"cake", "Product cake", 1000});
  cart.addItemWithModifiers({"tea", "Product tea", 1000},
                            {makeSelectedModifier("m1", "Cream", 500, "g1", "Extras")});
  hold();
  const std::string id = heldId();
  const double heldTotal = row(id).grandTotal;
  s.exec("UPDATE \"products\" SET \"price\" = 1200, \"is_active\" = 0 WHERE \"id\" = 'tea'");
  s.exec("DELETE FROM \"products\" WHERE \"id\" = 'cake'");

  const auto gone = runUntilDone(recallHeldOrder(s.db, cart, row(id), items(id)));
  const CartState& recalled = cart.state();
  ASSERT_EQ(recalled.items.size(), 3u);
  EXPECT_EQ(gone, std::vector<std::string>{"Product cake"});
  EXPECT_EQ(recalled.items[0].product(), (CartProduct{"tea", "Product tea", 1000}));
  EXPECT_EQ(recalled.items[0].discountType(), "percentage");
  EXPECT_EQ(recalled.items[1].product(), (CartProduct{"cake", "Product cake", 1000}));
  EXPECT_EQ(recalled.items[2].unitPrice(), 1500);
  EXPECT_EQ(recalled.items[2].selectedModifiers().size(), 1u);
  EXPECT_DOUBLE_EQ(recalled.totals().grandTotal, heldTotal);
  EXPECT_EQ(recalled.tabName, "Patio");
  EXPECT_EQ(recalled.tableName, "Patio");
  EXPECT_FALSE(recalled.heldTxnId);
  EXPECT_EQ(recalled.recalledTxnId, id);
  // Stored still, off the held list, until the cart's order takes its place.
  EXPECT_EQ(only("status", id), "recalled");
  EXPECT_EQ(s.count("transaction_items", "\"transaction_id\" = ?", {id}), 3);
  EXPECT_EQ(s.count("transactions", "\"status\" = 'held'"), 0);
}

// The cart lives in memory only: a crash after Recall, before the order is held again or paid,
// leaves it stored, and the next start lists it as held with every line.
TEST_F(HeldOrdersTest, ARecalledOrderOutlivesACrashAndIsListedAsHeldAgain) {
  cart.addItem({"tea", "Product tea", 1000});
  cart.addItem({"cake", "Product cake", 1000});
  hold();
  const std::string id = heldId();
  runUntilDone(recallHeldOrder(s.db, cart, row(id), items(id)));
  ASSERT_EQ(only("status", id), "recalled");

  // The files as a kill leaves them, the log of committed writes beside the database.
  testing::TempDir crashed;
  testing::copyDatabase(s.dir.file(AppDatabase::kFileName), crashed.file(AppDatabase::kFileName));
  AppDatabase reopened(std::make_shared<FixedDocumentsDir>(crashed.path()));
  const auto held = runUntilDone(reopened.run([&reopened](Connection& c) {
    return c.selectRows(reopened.transactions(), "\"status\" = 'held'");
  }));
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0].id, id);
  EXPECT_EQ(held[0].grandTotal, 2000);
  const auto lines = runUntilDone(reopened.transactionDao().getItemsForTransaction(id));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].productId, "tea");
  EXPECT_EQ(lines[1].productId, "cake");
}

// Whatever stores the cart's order stores it in the recalled one's place, in one transaction: the
// order is never listed twice nor lost. Clearing the cart drops it, as staff asked.
TEST_F(HeldOrdersTest, TheRecalledOrderGivesWayToWhatStoresTheCartsOrder) {
  struct Case {
    const char* name;
    std::function<void()> store;
    const char* statusAfter;  // of the recalled order's id; "" when it is gone
  };
  const Case cases[] = {
      {"held again", [&] { hold(); }, "held"},
      {"sent to the kitchen",
       [&] {
         cart.setTable("t1", "Table 1");
         runUntilDone(sendCartToKitchen(s.db, cart, signer));
       },
       ""},
      {"paid",
       [&] {
         NewSale sale;
         sale.businessId = "b1";
         sale.userId = "u1";
         sale.deviceId = "unregistered";
         sale.items = cart.state().items;
         sale.payment = {"cash", 2000, 0};
         sale.recalledOrderId = cart.state().recalledTxnId;
         TransactionChain chain(s.db);
         runUntilDone(chain.createAndSaveTransaction(sale));
       },
       ""},
      {"kept with money taken",
       [&] {
         TransactionChain chain(s.db);
         NewOpenOrder order = openOrderOf(cart.state(), {"b1", "u1", "unregistered"},
                                          cart.state().items);
         runUntilDone(chain.holdPaidOrder(order, {{"mmqr", 2000, std::nullopt}}));
       },
       ""},
      {"cleared", [&] { runUntilDone(clearCart(s.db, cart)); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s.exec("DELETE FROM \"transaction_payments\"");
    s.exec("DELETE FROM \"transaction_items\"");
    s.exec("DELETE FROM \"transactions\"");
    cart.clear();
    cart.addItem({"tea", "Product tea", 1000});
    cart.addItem({"cake", "Product cake", 1000});
    hold();
    const std::string id = heldId();
    runUntilDone(recallHeldOrder(s.db, cart, row(id), items(id)));
    c.store();
    EXPECT_EQ(only("status", id), c.statusAfter);
    EXPECT_EQ(s.count("transactions", "\"status\" = 'recalled'"), 0);
    // Two lines stored once, in whatever took the order's place (none once cleared).
    EXPECT_EQ(s.count("transaction_items"), std::string(c.name) == "cleared" ? 0 : 2);
  }
}

TEST(GoneProductsNoticeTest, NamesEveryProductGoneFromTheCatalog) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{}, ""},
      {{"Club Sandwich"}, "Club Sandwich is no longer in the catalog: kept at the price held."},
      {{"Club Sandwich", "Tart", "Latte"},
       "Club Sandwich, Tart and Latte are no longer in the catalog: kept at the price held."},
  };
  for (const auto& [names, text] : cases) EXPECT_EQ(goneProductsNotice(names), text);
}

TEST_F(HeldOrdersTest, RecallBindsAChainedOrderAndRefusesAMovedOne) {
  struct Case {
    const char* name;
    bool chained;
    bool transferred;
    bool refused;
    const char* statusAfter;
  };
  const Case cases[] = {
      {"local", false, false, false, "recalled"},
      {"chained", true, false, false, "open"},
      {"local transferred", false, true, true, "held"},
      {"chained transferred", true, true, true, "held"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s.exec("DELETE FROM \"transaction_items\"");
    s.exec("DELETE FROM \"transactions\"");
    cart.clear();
    std::string id;
    if (c.chained) {
      id = sendTableOrder();
      cart.addItem({"tea", "Product tea", 1000});
      hold();
    } else {
      cart.addItem({"tea", "Product tea", 1000});
      hold();
      id = heldId();
    }
    ASSERT_EQ(only("status", id), "held");
    if (c.transferred) s.exec("UPDATE \"transactions\" SET \"transferred_at\" = 1");
    cart.addItem({"cake", "Product cake", 1000});  // what the cart held before
    const Transaction order = row(id);
    if (c.refused) {
      EXPECT_THROW(runUntilDone(recallHeldOrder(s.db, cart, order, items(id))),
                   OrderUnavailableError);
      EXPECT_EQ(cart.state().items.at(0).product().id, "cake");
    } else {
      runUntilDone(recallHeldOrder(s.db, cart, order, items(id)));
      EXPECT_EQ(cart.state().heldTxnId.has_value(), c.chained);
      EXPECT_EQ(cart.state().isEmpty(), c.chained);  // a bound cart shows stored lines as sent
    }
    EXPECT_EQ(only("status", id), c.statusAfter);
  }
}

TEST_F(HeldOrdersTest, HoldOfABoundCartStoresUnsentLinesAndIsRefusedWhenMoved) {
  const std::string id = sendTableOrder();
  cart.addItem({"cake", "Product cake", 1000});  // not sent yet
  hold();
  EXPECT_EQ(only("status", id), "held");
  EXPECT_EQ(s.count("transaction_items", "\"transaction_id\" = ?", {id}), 2);
  EXPECT_TRUE(cart.state().isEmpty());
  EXPECT_FALSE(cart.state().heldTxnId);

  // Paid meanwhile, or transferred: refused, nothing written, the cart kept.
  for (const char* change : {"UPDATE \"transactions\" SET \"status\" = 'completed'",
                             "UPDATE \"transactions\" SET \"status\" = 'open', "
                             "\"transferred_at\" = 1"}) {
    SCOPED_TRACE(change);
    s.exec(change);
    cart.loadRecalledItems({line("cake", 1000, 1)}, {.heldTxnId = id, .tableId = "t1"});
    EXPECT_THROW(hold(), OrderUnavailableError);
    EXPECT_EQ(cart.state().items.size(), 1u);
    EXPECT_EQ(s.count("transaction_items", "\"transaction_id\" = ?", {id}), 2);
  }
  EXPECT_EQ(only("status", id), "open");
}

TEST_F(HeldOrdersTest, CloseBindsAChainedTabAndChainsALocalOneFirst) {
  // Chained: bound, with its stored lines, the tab name kept; the row stays.
  cart.setTabName("Lee");
  const std::string chained = sendTableOrder();
  cart.clear();
  runUntilDone(closeTab(s.db, cart, row(chained), signer));
  EXPECT_EQ(cart.state().heldTxnId, chained);
  EXPECT_EQ(cart.state().items.size(), 1u);
  EXPECT_EQ(cart.state().tabName, "Lee");
  EXPECT_EQ(only("status", chained), "open");

  // Local: it takes the next place in the chain as a held order with its lines, in the same
  // transaction that deletes the local row, and the cart is bound to it with table and customer.
  cart.clear();
  cart.setTabName("Ann");
  cart.setTable("t3", std::nullopt);
  cart.addItem({"tea", "Product tea", 1000});
  runUntilDone(cart.setCustomer("e1", "Ann"));
  hold();
  const std::string local =
      s.text("SELECT \"id\" FROM \"transactions\" WHERE \"tab_name\" = 'Ann'");
  runUntilDone(closeTab(s.db, cart, row(local), signer));
  // Under its own id still: a code shown of it names it.
  const std::string tab = s.text("SELECT \"id\" FROM \"transactions\" WHERE \"tab_name\" = 'Ann'");
  EXPECT_EQ(tab, local);
  EXPECT_EQ(s.count("transactions", "\"tab_name\" = 'Ann'"), 1);
  EXPECT_EQ(cart.state().heldTxnId, tab);
  EXPECT_EQ(cart.state().customerId, "e1");
  EXPECT_EQ(cart.state().tableId, "t3");
  EXPECT_EQ(cart.state().tableName, "Ann");
  EXPECT_EQ(cart.state().items.size(), 1u);
  EXPECT_EQ(s.text("SELECT \"status\" || ' ' || \"sync_status\" || ' ' || \"seq_no\" || ' ' || "
                   "\"grand_total\" FROM \"transactions\" WHERE \"id\" = ?",
                   {tab}),
            "held pending 2 1000.0");
  EXPECT_EQ(s.count("transaction_items", "\"transaction_id\" = ?", {tab}), 1);
  EXPECT_EQ(s.count("kitchen_orders", "\"transaction_id\" = ?", {tab}), 0);

  // Transferred: refused.
  s.exec("UPDATE \"transactions\" SET \"transferred_at\" = 1 WHERE \"id\" = ?", {chained});
  cart.clear();
  EXPECT_THROW(runUntilDone(closeTab(s.db, cart, row(chained), signer)), OrderUnavailableError);
  EXPECT_FALSE(cart.state().heldTxnId);
}

TEST_F(HeldOrdersTest, ALocalTabKeepsTheLineOfAProductGoneFromTheCatalogWhenClosed) {
  cart.setTabName("Ann");
  cart.addItem({"tea", "Product tea", 1000});
  cart.addItem({"cake", "Product cake", 1000});
  hold();
  const std::string local = heldId();
  s.exec("DELETE FROM \"products\" WHERE \"id\" = 'cake'");
  runUntilDone(closeTab(s.db, cart, row(local), signer));
  const std::string tab = *cart.state().heldTxnId;
  EXPECT_EQ(cart.state().items.size(), 2u);
  EXPECT_EQ(only("grand_total", tab), "2000");
  EXPECT_EQ(s.count("transaction_items", "\"transaction_id\" = ?", {tab}), 2);
}

// "Add to" once deleted a local tab and left its lines in a cart that the next screen emptied.
TEST_F(HeldOrdersTest, AddToBindsTheCartToTheTabWhichStaysStored) {
  cart.setTabName("Ann");
  cart.addItem({"tea", "Product tea", 1000});
  cart.addItem({"cake", "Product cake", 1000});
  hold();
  const std::string local = heldId();
  runUntilDone(addToTab(s.db, cart, row(local)));
  const std::string tab = heldId();
  EXPECT_EQ(tab, local);
  EXPECT_EQ(cart.state().heldTxnId, tab);
  EXPECT_EQ(cart.state().tabName, "Ann");
  EXPECT_TRUE(cart.state().items.empty());
  EXPECT_EQ(only("status", tab), "held");
  EXPECT_EQ(s.count("transaction_items", "\"transaction_id\" = ?", {tab}), 2);

  // More lines, then Hold: the same tab, its lines all stored; paid in place, once.
  cart.addItem({"tea", "Product tea", 1000});
  hold();
  EXPECT_EQ(s.count("transactions"), 1);
  EXPECT_EQ(s.count("transaction_items", "\"transaction_id\" = ?", {tab}), 3);
  TransactionChain chain(s.db);
  runUntilDone(chain.completeOpenTransaction({tab, {"no_tax", 0, 0}, {}, {"cash", 3000, 0}}));
  EXPECT_EQ(only("status", tab), "completed");
  EXPECT_EQ(s.number("SELECT \"grand_total\" FROM \"transactions\" WHERE \"id\" = ?", {tab}), 3000);

  // Taken up elsewhere meanwhile: refused, nothing changed.
  cart.clear();
  cart.addItem({"tea", "Product tea", 1000});
  hold();
  const std::string other = s.text("SELECT \"id\" FROM \"transactions\" WHERE \"status\" = 'held'");
  const Transaction stale = row(other);
  s.exec("UPDATE \"transactions\" SET \"transferred_at\" = 1 WHERE \"id\" = ?", {other});
  EXPECT_THROW(runUntilDone(addToTab(s.db, cart, stale)), OrderUnavailableError);
  EXPECT_EQ(s.count("transactions", "\"id\" = ?", {other}), 1);
}

TEST_F(HeldOrdersTest, RecalledChainedOrderIsPaidInPlaceWithoutAHole) {
  const std::string id = sendTableOrder();
  cart.addItem({"cake", "Product cake", 1000});
  hold();
  runUntilDone(recallHeldOrder(s.db, cart, row(id), items(id)));
  TransactionChain chain(s.db);
  runUntilDone(chain.completeOpenTransaction({id, {"no_tax", 0, 0}, {}, {"cash", 2000, 0}}));
  EXPECT_EQ(only("status", id), "completed");
  NewSale sale;
  sale.businessId = "b1";
  sale.userId = "u1";
  sale.deviceId = "unregistered";
  sale.items = {line("tea", 1000, 1)};
  sale.payment = {"cash", 1000, 0};
  const std::string next = runUntilDone(chain.createAndSaveTransaction(sale));
  EXPECT_EQ(s.text("SELECT group_concat(\"seq_no\") FROM (SELECT \"seq_no\" FROM "
                   "\"transactions\" ORDER BY \"seq_no\")"),
            "1,2");
  EXPECT_EQ(only("prev_hash", next), only("checksum", id));
}

// Recall reads the lines only of an order still here: one moved to another terminal has none.
TEST_F(HeldOrdersTest, LinesOfAHeldOrderAreNoneOnceItWasTransferred) {
  cart.addItem({"tea", "Product tea", 1000});
  cart.addItem({"cake", "Product cake", 1000});
  hold();
  const std::string id = heldId();
  const auto lines = runUntilDone(heldOrderLines(s.db, id));
  ASSERT_TRUE(lines);
  ASSERT_EQ(lines->size(), 2u);
  EXPECT_EQ((*lines)[0].productId, "tea");
  EXPECT_EQ((*lines)[1].productId, "cake");

  s.exec("UPDATE \"transactions\" SET \"transferred_at\" = 1");
  EXPECT_FALSE(runUntilDone(heldOrderLines(s.db, id)));
  EXPECT_EQ(s.count("transaction_items"), 2);  // nothing is deleted by the read
}

TEST(HeldOrderChecksumTest, IsLowerCaseHexOfTheId) {
  EXPECT_EQ(heldOrderChecksum(""), "811c9dc5");
  EXPECT_EQ(heldOrderChecksum("a"), "e40c292c");
  EXPECT_NE(heldOrderChecksum("id-1"), heldOrderChecksum("id-2"));
}

}  // namespace
}  // namespace morvane

namespace morvane {
namespace {

// Before a route puts another order into the cart, the order it holds is held under the name the
// held list shows, or left alone (for the caller to ask) when it cannot be held.
TEST_F(HeldOrdersTest, AnOrderSetAsideIsHeldUnderItsNameOrLeftForAQuestion) {
  const auto aside = [&] { return runUntilDone(setCartAside(s.db, cart, signer)); };
  using Outcome = CartSetAside::Outcome;

  EXPECT_EQ(aside().outcome, Outcome::nothingToKeep);  // an empty cart
  EXPECT_EQ(s.count("transactions"), 0);

  cart.addItem({"tea", "Product tea", 1000});
  CartSetAside walkIn = aside();
  EXPECT_EQ(walkIn.outcome, Outcome::held);
  EXPECT_EQ(walkIn.name, "Order #1");
  EXPECT_TRUE(cart.state().isEmpty());
  EXPECT_EQ(only("status", heldId()), "held");

  // A table order with a line not sent: the line is stored with it, listed under the next held
  // number (not its receipt number, which a walk-in may show too).
  const std::string order = sendTableOrder();
  cart.addItem({"cake", "Product cake", 1000});
  const CartSetAside table = aside();
  EXPECT_EQ(table.outcome, Outcome::held);
  EXPECT_EQ(table.name, "Order #2");
  EXPECT_EQ(only("status", order), "held");
  EXPECT_EQ(items(order).size(), 2u);

  // The correction of a refused sale cannot be held: nothing changes.
  s.exec("UPDATE \"transactions\" SET \"status\" = 'completed', \"sync_status\" = 'failed' "
         "WHERE \"id\" = ?",
         {order});
  cart.loadRecalledItems({CartItem({"tea", "Product tea", 1000})}, {.heldTxnId = order});
  const CartSetAside refused = aside();
  EXPECT_EQ(refused.outcome, Outcome::cannotBeHeld);
  EXPECT_EQ(cart.state().totalItems(), 1);
  EXPECT_EQ(items(order).size(), 2u);
  EXPECT_EQ(only("status", order), "completed");
}

Task<void> setAsideFrom(AppDatabase* db, CartNotifier* cart, SaleSigner signer, bool* done) {
  auto setting = setCartAside(*db, *cart, signer);
  co_await std::move(setting);
  *done = true;
}

// A table's order left in the cart was set aside by two sale screens at once (one left behind
// by a double tap on the table, and the one opened when staff came back to it): it was stored
// twice, listed twice among the tabs, and each copy was paid.
TEST_F(HeldOrdersTest, OneCartSetAsideByTwoScreensAtOnceIsOneOrderPaidOnce) {
  cart.setTable("t3", "T3");
  cart.addItem({"tea", "Product tea", 1000});
  const std::optional<std::string> orderId = cart.state().orderId;
  ASSERT_TRUE(orderId);
  bool firstDone = false;
  spawn(setAsideFrom(&s.db, &cart, signer, &firstDone));
  const CartSetAside second = runUntilDone(setCartAside(s.db, cart, signer));
  while (!firstDone) g_main_context_iteration(nullptr, TRUE);
  EXPECT_EQ(second.outcome, CartSetAside::Outcome::held);
  EXPECT_TRUE(cart.state().isEmpty());

  const auto tabs = s.onWorker([this](Connection& c) {
    return c.selectRows(s.db.transactions(),
                        "\"tab_name\" IS NOT NULL AND \"status\" IN ('open', 'held')", {});
  });
  ASSERT_EQ(tabs.size(), 1u);
  EXPECT_EQ(tabs[0].id, *orderId);
  EXPECT_EQ(tabs[0].tabName, "T3");
  EXPECT_EQ(items(*orderId).size(), 1u);

  // Closed and paid: nothing is left to pay a second time.
  runUntilDone(closeTab(s.db, cart, tabs[0], signer));
  EXPECT_EQ(cart.state().heldTxnId, orderId);
  TransactionChain chain(s.db);
  runUntilDone(chain.completeOpenTransaction({*orderId, {"no_tax", 0, 0}, {}, {"cash", 1000, 0}}));
  EXPECT_EQ(s.count("transactions"), 1);
  EXPECT_EQ(only("status", *orderId), "completed");
}

// A bill puts the bound order's stored lines in the cart. Sending, holding or billing again once
// stored them a second time: the order grew by every line it had. Only lines added afterwards
// are new.
TEST_F(HeldOrdersTest, StoredLinesShownForTheBillAreNeverStoredAgain) {
  const std::string order = sendTableOrder();
  runUntilDone(readyCartForPayment(s.db, cart, signer));
  ASSERT_EQ(cart.state().items.size(), 1u);
  runUntilDone(readyCartForPayment(s.db, cart, signer));
  EXPECT_EQ(items(order).size(), 1u);
  EXPECT_EQ(runUntilDone(sendCartToKitchen(s.db, cart, signer)), 0);
  EXPECT_EQ(items(order).size(), 1u);

  runUntilDone(readyCartForPayment(s.db, cart, signer));
  cart.addItem({"cake", "Product cake", 1000});
  // One more tea by a tap is a new line; "+" on the stored line leaves the cart to the store.
  cart.addItem({"tea", "Product tea", 1000});
  cart.incrementQty(cart.state().items[0].rowId());
  EXPECT_EQ(cart.state().items[0].quantity(), 1);
  EXPECT_EQ(cart.unsentItems().size(), 2u);
  EXPECT_EQ(runUntilDone(sendCartToKitchen(s.db, cart, signer)), 2);
  EXPECT_EQ(items(order).size(), 3u);
  EXPECT_EQ(runUntilDone(setCartAside(s.db, cart, signer)).outcome,
            CartSetAside::Outcome::nothingToKeep);
  EXPECT_EQ(only("status", order), "open");
}

// What was held at 6,650 K with a bill discount is recalled at 6,650 K, its discount and reason
// shown, and held again at the same total.
TEST_F(HeldOrdersTest, ABillDiscountIsKeptThroughHoldAndRecall) {
  for (int i = 0; i < 2; ++i) cart.addItem({"tea", "Product tea", 3500});
  cart.setTransactionDiscount("percentage", 5, "Staff");
  hold();
  const std::string id = heldId();
  EXPECT_DOUBLE_EQ(row(id).grandTotal, 6650);
  EXPECT_DOUBLE_EQ(row(id).discountTotal, 350);
  runUntilDone(recallHeldOrder(s.db, cart, row(id), items(id)));
  EXPECT_DOUBLE_EQ(cart.state().grandTotal(), 6650);
  EXPECT_EQ(cart.state().discountType, "percentage");
  EXPECT_EQ(cart.state().discountValue, 5);
  EXPECT_EQ(cart.state().discountReason, "Staff");
  hold();
  EXPECT_DOUBLE_EQ(row(id).grandTotal, 6650);
  EXPECT_EQ(row(id).discountReason, "Staff");
}

// A full stamp card applied to two held orders: once the first is paid with its reward, the
// second holds no reward any more, stored or in its cart, and its cart's TOTAL is what its payment
// asks. The same for a table's order bound in the cart.
TEST_F(HeldOrdersTest, AStampRewardSpentOnOneOrderIsGoneFromEveryOther) {
  auto holdWithReward = [&] {
    cart.addItem({"tea", "Product tea", 2000});
    cart.applyStampCard("sc-1", "One free coffee", 2000);
    hold();
    return s.text(
        "SELECT \"id\" FROM \"transactions\" WHERE \"status\" = 'held' ORDER BY rowid DESC "
        "LIMIT 1");
  };
  const std::string first = holdWithReward();
  const std::string second = holdWithReward();
  const std::string table = sendTableOrder();
  runUntilDone(s.db.transactionDao().updateBillDiscounts(
      table, {std::nullopt, std::nullopt, std::nullopt, std::nullopt, "sc-1", 0.0, 1000.0}));
  cart.clear();
  EXPECT_DOUBLE_EQ(row(second).grandTotal, 0);

  runUntilDone(recallHeldOrder(s.db, cart, row(first), items(first)));
  ASSERT_DOUBLE_EQ(cart.state().grandTotal(), 0);
  NewSale sale;
  sale.businessId = "b1";
  sale.userId = "u1";
  sale.deviceId = "unregistered";
  sale.items = cart.state().items;
  sale.discounts = billDiscountsOf(cart.state());
  sale.payment = {"cash", 0, 0};
  sale.recalledOrderId = first;
  TransactionChain chain(s.db);
  runUntilDone(chain.createAndSaveTransaction(sale));
  cart.clear();

  EXPECT_FALSE(row(second).stampCardId);
  EXPECT_DOUBLE_EQ(row(second).stampDiscount, 0);
  EXPECT_DOUBLE_EQ(row(second).grandTotal, 2000);
  EXPECT_FALSE(row(table).stampCardId);
  runUntilDone(recallHeldOrder(s.db, cart, row(second), items(second)));
  EXPECT_FALSE(cart.state().stampCardId);
  EXPECT_DOUBLE_EQ(cart.state().grandTotal(), 2000);
  EXPECT_DOUBLE_EQ(runUntilDone(payableTotals(s.db, cart.state())).grandTotal, 2000);
  // The sale that took the reward keeps it.
  EXPECT_EQ(s.text("SELECT \"stamp_card_id\" || ' ' || \"stamp_discount\" FROM \"transactions\" "
                   "WHERE \"status\" = 'completed'"),
            "sc-1 2000.0");
}

// Staff recall an order by the number the list showed them: a held order keeps its number through
// sales (whatever receipt numbers they take), recalls, a restart and other orders held and paid,
// and no two orders of the day are listed under one number.
TEST_F(HeldOrdersTest, HeldNumbersStayAndAreNeverSharedInADayOfSales) {
  auto holdWalkIn = [&] {
    cart.addItem({"tea", "Product tea", 1000});
    hold();
    return s.text(
        "SELECT \"id\" FROM \"transactions\" WHERE \"status\" = 'held' ORDER BY "
        "rowid DESC LIMIT 1");
  };
  auto title = [&](const std::string& id) { return heldOrderTitle(row(id)); };
  auto sell = [&](std::optional<std::string> recalled) {
    NewSale sale;
    sale.businessId = "b1";
    sale.userId = "u1";
    sale.deviceId = "unregistered";
    sale.items = cart.state().items.empty() ? std::vector<CartItem>{line("tea", 1000, 1)}
                                            : cart.state().items;
    sale.payment = {"cash", 1000, 0};
    sale.recalledOrderId = std::move(recalled);
    TransactionChain chain(s.db);
    runUntilDone(chain.createAndSaveTransaction(sale));
    cart.clear();
  };
  auto number = [&](const std::string& where) {
    return s.text("SELECT \"held_number\" FROM \"transactions\" WHERE " + where);
  };
  const std::string first = holdWalkIn();
  const std::string second = holdWalkIn();
  EXPECT_EQ(title(first), "Order #1");
  EXPECT_EQ(title(second), "Order #2");
  // Sales paid at once take the next numbers for their receipts: none shows a held order's.
  sell(std::nullopt);
  sell(std::nullopt);
  EXPECT_EQ(number("\"status\" = 'completed' ORDER BY rowid LIMIT 1"), "3");
  EXPECT_EQ(number("\"status\" = 'completed' ORDER BY rowid DESC LIMIT 1"), "4");
  EXPECT_EQ(title(first), "Order #1");
  EXPECT_EQ(title(second), "Order #2");

  // Recalled and held again: the same number. Recalled and paid: its receipt keeps it, and it is
  // not given again.
  runUntilDone(recallHeldOrder(s.db, cart, row(first), items(first)));
  hold();
  EXPECT_EQ(title(first), "Order #1");
  runUntilDone(recallHeldOrder(s.db, cart, row(second), items(second)));
  sell(second);
  EXPECT_EQ(number("\"status\" = 'completed' ORDER BY rowid DESC LIMIT 1"), "2");
  const std::string third = holdWalkIn();
  EXPECT_EQ(title(third), "Order #5");

  // Recalled and discarded: the order is gone, and its number is not given again that day.
  runUntilDone(recallHeldOrder(s.db, cart, row(third), items(third)));
  runUntilDone(clearCart(s.db, cart));
  EXPECT_EQ(s.text("SELECT COUNT(*) FROM \"transactions\" WHERE \"id\" = ?", {third}), "0");
  const std::string fourth = holdWalkIn();
  EXPECT_EQ(title(fourth), "Order #6");

  // A table's order held takes the next number of the same series.
  const std::string table = sendTableOrder();
  cart.addItem({"cake", "Product cake", 1000});
  runUntilDone(holdCart(s.db, cart, signer));
  EXPECT_EQ(title(table), "Order #7");

  // A restart lists them as they were.
  s.exec("UPDATE \"transactions\" SET \"status\" = 'recalled' WHERE \"id\" = ?", {first});
  s.onWorker([](Connection& c) { return TransactionDao::returnRecalledOrders(c); });
  EXPECT_EQ(title(first), "Order #1");
  std::vector<std::int64_t> numbers;
  for (const Transaction& order : s.onWorker([this](Connection& c) {
         return c.selectRows(s.db.transactions(), "\"held_number\" IS NOT NULL", {});
       })) {
    numbers.push_back(*order.heldNumber);
  }
  std::sort(numbers.begin(), numbers.end());
  EXPECT_EQ(numbers, (std::vector<std::int64_t>{1, 2, 3, 4, 6, 7}));
}

}  // namespace
}  // namespace morvane

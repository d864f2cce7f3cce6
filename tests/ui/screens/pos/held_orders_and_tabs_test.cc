// Held orders, tabs and the cart panel's sheets in the running app over a signed-in terminal
// with a shift open, against the fake server.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "app/core/event_loop.h"
#include "app/database/app_database.h"
#include "app/database/relational/connection.h"
#include "app/providers/auth/auth_provider.h"
#include "app/providers/sales/cart_provider.h"
#include "app/providers/sales/discount_ceiling_provider.h"
#include "app/providers/sales/held_orders.h"
#include "app/providers/sync/sync_providers.h"
#include "app/services/sales/transaction_chain.h"
#include "app/services/sync/sync_service.h"
#include "app/ui/screens/pos/tabs_screen.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/press_settle.h"
#include "app/ui/widgets/pos/cart_item_row.h"
#include "app/utils/formatters.h"
#include "tests/support/first_value_text.h"
#include "tests/ui/support/layout_check.h"
#include "tests/ui/support/terminal_fixture.h"
#include "tools/dev_server/sync_backend.h"

namespace morvane {
namespace {

using testing::findAs;
using testing::findByName;
using testing::pump;

class HeldOrdersAndTabsTest : public testing::TerminalFixture {
 protected:
  void SetUp() override {
    TerminalFixture::SetUp();
    backend_ = dev::SyncBackend::install(server_);
    exec("INSERT INTO \"products\" (\"id\", \"business_id\", \"name\", \"price\", "
         "\"position\") VALUES ('green', 'b1', 'Green Tea', 2000, 1), "
         "('latte', 'b1', 'Latte', 3500, 2)");
    registerDevice(std::nullopt);
    signIn();
    openShift("2026-03-01T08:00:00.000", "50000.0");
  }
  void exec(std::string sql) {
    runUntilDone(db_->run([sql](Connection& c) { c.execute(sql, {}); }));
  }
  std::string text(std::string sql) {
    return runUntilDone(
        db_->run([sql](Connection& c) { return testing::firstValueText(c, sql); }));
  }
  void open(const std::string& location) {
    app_->router().go(location);
    pump();
    ASSERT_TRUE(waitFor([&] { return findByName(*app_, "product-tile-green") != nullptr; }))
        << "shown: " << screenName();
  }
  void tap(const std::string& product, int times = 1) {
    const std::size_t units = cart().totalItems();
    for (int i = 0; i < times; ++i) clickOn("product-tile-" + product);
    ASSERT_TRUE(waitFor([&] { return cart().totalItems() == static_cast<int>(units) + times; }));
  }
  bool shows(const std::string& name) {
    return waitFor([&] {
      auto* widget = findByName(*app_, name);
      return widget != nullptr && widget->is_visible();
    });
  }
  void clickWhenShown(const std::string& name) {
    ASSERT_TRUE(shows(name)) << name;
    clickOn(name);
  }
  Glib::ustring toast() { return dynamic_cast<OverlayHost&>(*app_).toastText(); }
  std::size_t modals() { return dynamic_cast<OverlayHost&>(*app_).modalCount(); }
  const CartState& cart() { return container_.read(cartProvider)->state(); }
  // A table order sent to the kitchen, bound in the cart; back on the sale screen.
  std::string sendTableOrder(const std::string& tableId, std::optional<std::string> tabName) {
    std::string id;
    open("/pos?table_id=" + tableId + "&table_name=Table%20" + tableId);
    EXPECT_TRUE(waitFor([&] { return cart().tableId == tableId; }));
    if (tabName) container_.read(cartProvider)->setTabName(*tabName);
    tap("green");
    clickOn("cart-send");
    EXPECT_TRUE(shows("dialog-action-tables"));
    if (cart().heldTxnId) id = *cart().heldTxnId;
    clickOn("dialog-action-tables");
    EXPECT_TRUE(waitFor([&] { return location() == "/tables"; }));
    open("/pos?table_id=" + tableId + "&table_name=Table%20" + tableId + "&txn_id=" + id);
    EXPECT_TRUE(waitFor([&] { return cart().heldTxnId == id; }));
    return id;
  }

  std::shared_ptr<dev::SyncBackend> backend_;
};

TEST_F(HeldOrdersAndTabsTest, WalkInOrderIsHeldAndRecalled) {
  open("/pos");
  clickOn("cart-action-recall");
  ASSERT_TRUE(shows("held-status"));
  // The list is read off the main loop: the status says so once the read is back.
  EXPECT_TRUE(waitFor([&] { return labelText("held-status") == "No held orders"; }))
      << labelText("held-status").raw();
      expectLaidOut("the empty held-orders list");
  clickOn("held-close");
  ASSERT_TRUE(waitFor([&] { return modals() == 0; }));
  EXPECT_FALSE(findByName(*app_, "cart-action-hold")->get_sensitive());

  tap("green", 2);
  tap("latte");
  clickOn("cart-action-hold");
  ASSERT_TRUE(waitFor([&] { return cart().isEmpty(); }));
  ASSERT_TRUE(waitFor([&] { return toast() == "Order held"; }));
  const std::string id = text("SELECT \"id\" FROM \"transactions\"");
  EXPECT_EQ(text("SELECT \"sync_status\" FROM \"transactions\""), "local");
  // Outside the chain: no sale's number is taken, only the day's held number.
  EXPECT_EQ(text("SELECT ifnull(MAX(\"last_seq\"), 0) || '|' || MAX(\"last_held_number\") FROM "
                 "\"device_sequence\""),
            "0|1");

  clickOn("cart-action-recall");
  // The row's title is read before the recall closes the panel.
  ASSERT_TRUE(waitFor([&] { return shows("held-title-" + id); }));
  EXPECT_EQ(labelText("held-title-" + id), "Order #1");
  expectLaidOut("one held order listed");
  clickWhenShown("held-recall-" + id);
  ASSERT_TRUE(waitFor([&] { return cart().items.size() == 2; }));
  EXPECT_EQ(cart().totalItems(), 3);
  EXPECT_FALSE(cart().heldTxnId);
  // Stored still, off the held list, until it is held again, paid or cleared: a crash keeps it.
  EXPECT_EQ(text("SELECT \"status\" FROM \"transactions\""), "recalled");
  expectLaidOut("a recalled order in the cart");
  EXPECT_EQ(modals(), 0u);
}

// The first line of an empty cart moves nothing of its panel: "Hold" pressed half a second after
// the tile, as a cashier holds one order and starts the next, holds that order; the next order
// held the same way is held apart from it.
TEST_F(HeldOrdersAndTabsTest, HoldHalfASecondAfterTheFirstTileHoldsThatOrder) {
  open("/pos");
  // The cashier looks at the screen before the first tap.
  auto look = [&] {
    testing::waitNextFrame(*app_);
    clock_->advance(PressSettle::kSettle);
    pump();
  };
  look();
  expectLaidOut("an empty cart");
  for (const char* product : {"green", "latte"}) {
    SCOPED_TRACE(product);
    Gtk::Widget& tile = *findByName(*app_, std::string("product-tile-") + product);
    testing::expectStillAround(tile, "the first line came into an empty cart",
                               [&] { tap(product); });
    testing::pressAfter(*app_, "cart-action-hold", *clock_, std::chrono::milliseconds(500));
    ASSERT_TRUE(waitFor([&] { return cart().isEmpty(); }));
    ASSERT_TRUE(waitFor([&] { return toast() == "Order held"; }));
    if (std::string(product) == "green") expectLaidOut("the first order held at once");
    look();
  }
  // Two orders held apart, one line each.
  EXPECT_EQ(text("SELECT count(*) || '|' || group_concat(n, ',') FROM (SELECT count(*) AS n FROM "
                 "transaction_items GROUP BY transaction_id)"),
            "2|1,1");
  EXPECT_EQ(text("SELECT count(*) FROM transactions WHERE status = 'held'"), "2");
}

// A product taken out of the catalog while an order naming it is held (a pull that deletes it):
// the recall keeps its lines at the held price and says which product is gone.
TEST_F(HeldOrdersAndTabsTest, ARecallKeepsTheLinesOfAProductGoneFromTheCatalogAndSaysSo) {
  open("/pos");
  tap("green", 2);
  tap("latte");
  const double heldTotal = cart().totals().grandTotal;
  clickOn("cart-action-hold");
  ASSERT_TRUE(waitFor([&] { return cart().isEmpty(); }));
  const std::string id = text("SELECT \"id\" FROM \"transactions\"");
  exec("DELETE FROM \"products\" WHERE \"id\" = 'latte'");

  clickOn("cart-action-recall");
  clickWhenShown("held-recall-" + id);
  ASSERT_TRUE(waitFor([&] { return cart().items.size() == 2; }));
  EXPECT_EQ(cart().totalItems(), 3);
  EXPECT_EQ(cart().totals().grandTotal, heldTotal);
  ASSERT_TRUE(waitFor([&] {
    return toast() == "Latte is no longer in the catalog: kept at the price held.";
  })) << toast().raw();
  expectLaidOut("a recalled order naming a product gone from the catalog");
}

// A second Recall once replaced the cart without a word: the first recalled order, its held row
// already deleted, was gone for good. Every route that puts another order into the cart holds the
// order it has first, and says so; an empty cart is replaced without a word.
TEST_F(HeldOrdersAndTabsTest, ARecallOverAnOrderHoldsThatOrderFirst) {
  open("/pos");
  tap("green");
  container_.read(cartProvider)->setTabName("Ann");
  clickOn("cart-action-hold");
  ASSERT_TRUE(waitFor([&] { return cart().isEmpty(); }));
  tap("latte", 2);
  container_.read(cartProvider)->setTabName("Bo");
  clickOn("cart-action-hold");
  ASSERT_TRUE(waitFor([&] { return cart().isEmpty(); }));
  const std::string a = text("SELECT \"id\" FROM \"transactions\" WHERE \"tab_name\" = 'Ann'");
  const std::string b = text("SELECT \"id\" FROM \"transactions\" WHERE \"tab_name\" = 'Bo'");
  const auto heldSummary = [&] {
    return text(
        "SELECT group_concat(x, '; ') FROM (SELECT t.\"tab_name\" || ' ' || "
        "t.\"grand_total\" || ' ' || i.\"product_id\" || ' x' || i.\"quantity\" AS x "
        "FROM \"transactions\" t JOIN \"transaction_items\" i ON "
        "i.\"transaction_id\" = t.\"id\" WHERE t.\"status\" = 'held' ORDER BY 1)");
  };

  // Recall A into the empty cart: nothing asked, nothing held.
  pressOver();
  clickOn("cart-action-recall");
  clickWhenShown("held-recall-" + a);
  ASSERT_TRUE(waitFor([&] { return cart().tabName == "Ann" && cart().totalItems() == 1; }));
  EXPECT_EQ(modals(), 0u);
  EXPECT_EQ(heldSummary(), "Bo 7000.0 latte x2");

  // Recall B over A: A is held again under its name and said so, B is in the cart.
  pressOver();
  clickOn("cart-action-recall");
  clickWhenShown("held-recall-" + b);
  ASSERT_TRUE(waitFor([&] { return cart().tabName == "Bo" && cart().totalItems() == 2; }));
  EXPECT_TRUE(waitFor([&] { return toast() == "Ann held"; })) << toast().raw();
  EXPECT_EQ(modals(), 0u);
  EXPECT_EQ(heldSummary(), "Ann 2000.0 green x1");
  expectLaidOut("a recall over an order: the order held and said so");
  pressOver();
  clickOn("cart-action-recall");
  const std::string heldA = text("SELECT \"id\" FROM \"transactions\" WHERE \"status\" = 'held'");
  ASSERT_TRUE(shows("held-title-" + heldA));
  EXPECT_EQ(labelText("held-title-" + heldA), "Ann");
  EXPECT_EQ(labelText("held-subtitle-" + heldA).find("2,000 K"), 0u);
  expectLaidOut("the order set aside, listed with its total");
  clickOn("held-close");
  ASSERT_TRUE(waitFor([&] { return modals() == 0; }));

  // A walk-in order without a name is held under its number. Then a table chosen from the floor
  // (a new sale screen for it) holds the order the cart had, too.
  container_.read(cartProvider)->clear();
  tap("green");
  open("/pos?table_id=t3&table_name=Table%203");
  ASSERT_TRUE(waitFor([&] { return cart().tableId == "t3" && cart().isEmpty(); }));
  EXPECT_TRUE(waitFor([&] { return toast() == "Order #1 held"; })) << toast().raw();
  EXPECT_EQ(text("SELECT COUNT(*) FROM \"transactions\" WHERE \"status\" = 'held' AND "
                 "\"tab_name\" IS NULL AND \"grand_total\" = 2000"),
            "1");
  expectLaidOut("a table opened over a walk-in order: the order held");

  // A tab taken up from the tabs screen holds the order in the cart first as well.
  tap("latte");
  app_->router().go("/pos/tabs");
  clickWhenShown("tab-add-" + heldA);
  ASSERT_TRUE(waitFor([&] { return location() == "/pos"; }));
  EXPECT_TRUE(waitFor([&] { return toast() == "Table 3 held"; })) << toast().raw();
  ASSERT_TRUE(waitFor([&] { return cart().tabName == "Ann"; }));
  EXPECT_EQ(text("SELECT COUNT(*) FROM \"transactions\" WHERE \"status\" = 'held' AND "
                 "\"tab_name\" = 'Table 3' AND \"table_id\" = 't3'"),
            "1");
}

// Lines added to a tab taken up with "Add to" were dropped without a word when staff left the
// sale screen. Leaving asks now: stay, drop them, or store them with the tab. Lines the bill put
// in the cart are the order's own: leaving after a bill asks nothing, and a second bill does not
// store them twice.
TEST_F(HeldOrdersAndTabsTest, LeavingWithUnsentLinesOnABoundTabAsksFirst) {
  const std::string ann = sendTableOrder("t2", std::string("Ann"));
  app_->router().go("/pos/tabs");
  clickWhenShown("tab-add-" + ann);
  ASSERT_TRUE(waitFor([&] { return location() == "/pos"; }));
  ASSERT_TRUE(waitFor([&] { return cart().heldTxnId == ann; }));
  tap("latte");
  const auto stored = [&] {
    return text(
        "SELECT group_concat(\"product_id\" || ' x' || \"quantity\", ', ') FROM (SELECT "
        "* FROM \"transaction_items\" WHERE \"transaction_id\" = '" +
        ann + "' ORDER BY \"product_id\")");
  };

  testing::pointerTap(*findByName(*app_, "pos-back"));
  ASSERT_TRUE(shows("dialog-action-store"));
  expectLaidOut("leaving with a line not stored with the tab");
  clickOn("dialog-action-stay");
  ASSERT_TRUE(waitFor([&] { return modals() == 0; }));
  EXPECT_EQ(location(), "/pos");
  EXPECT_EQ(cart().totalItems(), 1);

  pressOver();
  testing::pointerTap(*findByName(*app_, "pos-back"));
  ASSERT_TRUE(shows("dialog-action-store"));
  clickOn("dialog-action-store");
  ASSERT_TRUE(waitFor([&] { return location() == "/dashboard"; }));
  EXPECT_EQ(stored(), "green x1, latte x1");
  EXPECT_TRUE(waitFor([&] { return toast() == "Added to Ann"; })) << toast().raw();

  // The bill puts the stored lines in the cart; back from payment, a second bill and away: nothing
  // is asked and nothing stored again.
  open("/pos?table_id=t2&table_name=Table%202&txn_id=" + ann);
  ASSERT_TRUE(waitFor([&] { return cart().heldTxnId == ann; }));
  for (int bill = 0; bill < 2; ++bill) {
    pressOver();
    clickWhenShown("cart-pay");
    ASSERT_TRUE(waitFor([&] { return location() == "/pos/payment"; }));
    ASSERT_TRUE(waitFor([&] { return cart().items.size() == 2u; }));
    EXPECT_EQ(stored(), "green x1, latte x1");
    pressOver();
    testing::pointerTap(*findByName(screen(), "back-button"));
    ASSERT_TRUE(waitFor([&] { return location().starts_with("/pos?"); }))
        << bill << " " << location();
  }
  pressOver();
  testing::pointerTap(*findByName(*app_, "pos-back"));
  ASSERT_TRUE(waitFor([&] { return location() == "/dashboard"; }));
  EXPECT_EQ(modals(), 0u);
  EXPECT_EQ(stored(), "green x1, latte x1");
  EXPECT_EQ(
      text("SELECT COUNT(*) FROM \"kitchen_orders\" WHERE \"transaction_id\" = '" + ann + "'"),
      "2");

  // Discard drops the new lines and leaves; the tab keeps what it had.
  app_->router().go("/pos/tabs");
  clickWhenShown("tab-add-" + ann);
  ASSERT_TRUE(waitFor([&] { return location() == "/pos" && cart().heldTxnId == ann; }));
  tap("green");
  pressOver();
  testing::pointerTap(*findByName(*app_, "pos-back"));
  clickWhenShown("dialog-action-discard");
  ASSERT_TRUE(waitFor([&] { return location() == "/dashboard"; }));
  EXPECT_TRUE(cart().isEmpty());
  EXPECT_EQ(stored(), "green x1, latte x1");
}

TEST_F(HeldOrdersAndTabsTest, TableOrderIsHeldRecalledAndPaidWithoutAHoleInTheChain) {
  const std::string id = sendTableOrder("t1", std::nullopt);
  tap("latte");  // not sent yet: Hold stores it with the order
  clickOn("cart-action-hold");
  ASSERT_TRUE(waitFor([&] { return cart().isEmpty() && !cart().heldTxnId; }));
  EXPECT_EQ(text("SELECT \"status\" FROM \"transactions\""), "held");
  EXPECT_EQ(text("SELECT COUNT(*) FROM \"transaction_items\""), "2");

  clickOn("cart-action-recall");
  clickWhenShown("held-recall-" + id);
  ASSERT_TRUE(waitFor([&] { return cart().heldTxnId == id; }));
  EXPECT_EQ(text("SELECT \"status\" FROM \"transactions\""), "open");
  ASSERT_TRUE(waitFor([&] {
    auto* bill = findAs<Gtk::Button>(*app_, "cart-pay");
    return bill != nullptr && bill->get_label() == "Bill" && bill->get_sensitive();
  }));
  clickOn("cart-pay");
  ASSERT_TRUE(waitFor([&] { return location() == "/pos/payment"; }));
  EXPECT_EQ(cart().items.size(), 2u);

  // The payment completes the stored order in place; the day's next sale follows it.
  TransactionChain chain(*db_);
  runUntilDone(chain.completeOpenTransaction({id, cart().taxConfig, {}, {"cash", 5500, 0}}));
  NewSale next;
  next.businessId = "b1";
  next.userId = "u1";
  next.deviceId = "dev-7";
  next.items = {CartItem({"green", "Green Tea", 2000})};
  next.grandTotal = 2000;
  next.payment = {"cash", 2000, 0};
  runUntilDone(chain.createAndSaveTransaction(next));
  storeIssuedTokens("u1");
  online(true);
  runUntilDone(container_.read(syncServiceProvider)->service().pushTransactions());
  ASSERT_EQ(backend_->sales.size(), 2u);
  EXPECT_EQ(backend_->sales[0]["seq_no"], 1);
  EXPECT_EQ(backend_->sales[1]["seq_no"], 2);
  EXPECT_EQ(backend_->sales[1]["prev_hash"], backend_->sales[0]["checksum"]);
  EXPECT_EQ(text("SELECT COUNT(*) FROM \"transactions\" WHERE \"sync_status\" = 'synced'"), "2");
}

TEST_F(HeldOrdersAndTabsTest, TabsAreOpenedAddedToAndClosedIntoPayment) {
  // A kitchen order without a tab name is not a tab.
  sendTableOrder("t9", std::nullopt);
  app_->router().go("/pos/tabs");
  ASSERT_TRUE(shows("tabs-empty"));
  expectLaidOut("no open tabs");

  // New Tab, typed at once: the keys reach the dialog's field, not the "New Tab" button that
  // keeps the focus after its tap. A blank name keeps the dialog; Enter on a name makes one tab
  // and the trimmed name reaches the sale screen.
  testing::pointerTap(*findByName(*app_, "tabs-new"));
  ASSERT_TRUE(shows("new-tab-name"));
  expectLaidOut("the new tab dialog, its hint whole");
  testing::typeKeys(window_.window(), "   ", true);
  EXPECT_EQ(modals(), 1u);
  clickOn("new-tab-create");
  EXPECT_EQ(modals(), 1u);
  EXPECT_TRUE(testing::typeKeys(window_.window(), "Patio  ", true));
  ASSERT_TRUE(waitFor([&] { return location() == "/pos"; }));
  EXPECT_EQ(modals(), 0u);
  ASSERT_TRUE(waitFor([&] { return findByName(*app_, "product-tile-green") != nullptr; }));
  pump();
  EXPECT_EQ(cart().tabName, "Patio");
  EXPECT_FALSE(cart().heldTxnId);
  tap("green");
  clickOn("cart-action-hold");
  ASSERT_TRUE(waitFor([&] { return cart().isEmpty(); }));
  EXPECT_EQ(text("SELECT COUNT(*) FROM \"transactions\" WHERE \"tab_name\" = 'Patio'"), "1");
  const std::string patio = text("SELECT \"id\" FROM \"transactions\" WHERE \"tab_name\" = 'Patio'");

  // A chained tab at a table.
  const std::string ann = sendTableOrder("t2", std::string("Ann"));
  app_->router().go("/pos/tabs");
  ASSERT_TRUE(shows("tab-title-" + ann));
  EXPECT_EQ(labelText("tab-title-" + patio), "Patio");
  EXPECT_EQ(labelText("tab-avatar-" + ann), "A");
  expectLaidOut("two open tabs");

  // Add to: bound to the tab with its name, without the table.
  clickOn("tab-add-" + ann);
  ASSERT_TRUE(waitFor([&] { return location() == "/pos"; }));
  ASSERT_TRUE(waitFor([&] { return findByName(*app_, "product-tile-green") != nullptr; }));
  pump();
  EXPECT_EQ(cart().heldTxnId, ann);
  EXPECT_EQ(cart().tabName, "Ann");
  EXPECT_FALSE(cart().tableId);
  EXPECT_EQ(labelText("cart-empty-title"), "Orders sent to kitchen");
  EXPECT_TRUE(findByName(*app_, "cart-action-edit")->get_sensitive());

  // Close of the chained tab: bound, its stored lines in the cart, on to payment.
  expectLaidOut("a cart bound to a tab");
  app_->router().go("/pos/tabs");
  clickWhenShown("tab-close-" + ann);
  ASSERT_TRUE(waitFor([&] { return location() == "/pos/payment"; }));
  EXPECT_EQ(cart().heldTxnId, ann);
  EXPECT_EQ(cart().items.size(), 1u);
  EXPECT_EQ(text("SELECT \"status\" FROM \"transactions\" WHERE \"id\" = '" + ann + "'"), "open");
  expectLaidOut("a chained tab closed into payment");

  // Close of the local tab: it takes its place in the chain, under the same name and id, and the
  // cart is bound to it with its lines; the tab stays listed until it is paid.
  app_->router().go("/pos/tabs");
  clickWhenShown("tab-close-" + patio);
  ASSERT_TRUE(waitFor([&] { return location() == "/pos/payment"; }));
  const std::string chained =
      text("SELECT \"id\" FROM \"transactions\" WHERE \"tab_name\" = 'Patio'");
  EXPECT_EQ(chained, patio);
  EXPECT_EQ(cart().heldTxnId, chained);
  EXPECT_EQ(cart().tabName, "Patio");
  EXPECT_EQ(cart().items.size(), 1u);
  EXPECT_EQ(text("SELECT \"status\" || ' ' || \"sync_status\" FROM \"transactions\" WHERE "
                 "\"id\" = '" + chained + "'"),
            "held pending");

  // A transferred tab is refused.
  exec("UPDATE \"transactions\" SET \"transferred_at\" = 1 WHERE \"id\" = '" + ann + "'");
  app_->router().go("/pos/tabs");
  clickWhenShown("tab-close-" + ann);
  ASSERT_TRUE(waitFor([&] {
    return toast() == "This order was transferred to another device and can no longer be "
                      "recalled.";
  }));
  EXPECT_EQ(location(), "/pos/tabs");
}

// The cart once took its taxes from the sale screen: after a start, a tab closed from the tabs
// list before that screen was opened was billed, stored and pushed without them.
TEST_F(HeldOrdersAndTabsTest, ATabClosedBeforeTheSaleScreenWasOpenedIsTaxed) {
  auto held = container_.read(cartProvider);
  held->setTabName("Walk Tab");
  held->addItem({"green", "Green Tea", 2000});
  held->addItem({"latte", "Latte", 3500});
  ASSERT_TRUE(runUntilDone(holdCart(*db_, *held, {"b1", "u1"})));
  // The business's 5 % arrive with a sync; the terminal starts again and staff sign in.
  exec("INSERT INTO \"business_settings\" (\"key\", \"value\") VALUES ('tax_class', "
       "'govt_tax'), ('govt_tax_rate', '5')");
  container_.read(authProvider)->logout();
  pump();
  signIn();

  app_->router().go("/pos/tabs");
  const std::string tab = text("SELECT \"id\" FROM \"transactions\"");
  clickWhenShown("tab-close-" + tab);
  ASSERT_TRUE(waitFor([&] { return location() == "/pos/payment"; }));
  ASSERT_TRUE(shows("payment-chip-due"));
  expectLaidOut("a tab closed first thing after sign-in");
  clickOn("payment-chip-due");
  clickOn("payment-complete");
  ASSERT_TRUE(waitFor([&] { return location().rfind("/pos/receipt", 0) == 0; })) << location();
  EXPECT_EQ(text("SELECT \"subtotal\" || ' ' || \"tax_total\" || ' ' || \"grand_total\" FROM "
                 "\"transactions\" WHERE \"status\" = 'completed'"),
            "5500.0 275.0 5775.0");
  EXPECT_EQ(text("SELECT TOTAL(\"amount\" - \"change_amount\") FROM \"transaction_payments\""),
            "5775");
}

// "Add to" on a tab held from an unbound cart once deleted it and left its lines in a cart that
// leaving the sale screen emptied: the order was lost.
// A list that cannot be read says so in red, where the tabs would be; New Tab stays.
TEST_F(HeldOrdersAndTabsTest, TheTabsListSaysWhenItCannotBeRead) {
  exec("ALTER TABLE \"transactions\" RENAME TO \"transactions_gone\"");
  app_->router().go("/pos/tabs");
  ASSERT_TRUE(shows("tabs-status"));
  EXPECT_EQ(labelText("tabs-status").find("Error: "), 0u) << labelText("tabs-status");
  EXPECT_TRUE(shows("tabs-new"));
  expectLaidOut("the tabs not read");
}

TEST_F(HeldOrdersAndTabsTest, AddToATabKeepsItListedUntilItIsPaidOnce) {
  open("/pos");
  container_.read(cartProvider)->setTabName("Patio");
  tap("green", 2);
  tap("latte");
  clickOn("cart-action-hold");
  ASSERT_TRUE(waitFor([&] { return cart().isEmpty(); }));
  const std::string held = text("SELECT \"id\" FROM \"transactions\"");

  app_->router().go("/pos/tabs");
  clickWhenShown("tab-add-" + held);
  ASSERT_TRUE(waitFor([&] { return location() == "/pos"; }));
  ASSERT_TRUE(waitFor([&] { return findByName(*app_, "product-tile-green") != nullptr; }));
  pump();
  const std::string tab = text("SELECT \"id\" FROM \"transactions\"");
  EXPECT_EQ(cart().heldTxnId, tab);
  EXPECT_EQ(cart().tabName, "Patio");
  EXPECT_TRUE(cart().items.empty());  // the stored lines show as the order's, not the cart's

  // Away to the dashboard and back to selling: the tab and its lines are where they were.
  app_->router().go("/dashboard");
  pump();
  open("/pos");
  const std::string lines =
      "SELECT group_concat(\"product_id\" || ' x' || \"quantity\", ', ') FROM (SELECT * FROM "
      "\"transaction_items\" WHERE \"transaction_id\" = '" + tab + "' ORDER BY \"product_id\")";
  EXPECT_EQ(text(lines), "green x2, latte x1");
  app_->router().go("/pos/tabs");
  ASSERT_TRUE(shows("tab-title-" + tab));
  EXPECT_EQ(labelText("tab-title-" + tab), "Patio");

  // Paid: one sale, the tab's own row, and the tab leaves the list.
  clickOn("tab-close-" + tab);
  ASSERT_TRUE(waitFor([&] { return location() == "/pos/payment"; }));
  ASSERT_TRUE(shows("payment-complete"));
  for (const char key : std::string("10000")) clickOn(std::string("cash-key-") + key);
  clickOn("payment-complete");
  ASSERT_TRUE(waitFor([&] { return location().starts_with("/pos/receipt"); }));
  EXPECT_EQ(text("SELECT COUNT(*) || ' ' || \"id\" || ' ' || \"status\" || ' ' || "
                 "\"grand_total\" FROM \"transactions\""),
            "1 " + tab + " completed 7500.0");
  EXPECT_EQ(text(lines), "green x2, latte x1");
  app_->router().go("/pos/tabs");
  EXPECT_TRUE(shows("tabs-empty"));
}

// "Add to" on a tab with a member and a bill discount once showed the new line at full price: the
// cart's TOTAL is what the order is stored at and charged once the line is held with it.
TEST_F(HeldOrdersAndTabsTest, ABoundTabPricesNewLinesWithItsDiscountAndMember) {
  exec(
      "INSERT INTO \"membership_tiers\" (\"id\", \"business_id\", \"name\", "
      "\"discount_percent\") VALUES ('silver', 'b1', 'Silver', 5.0)");
  exec(
      "INSERT INTO \"entities\" (\"id\", \"business_id\", \"entity_type\", \"name\", "
      "\"membership_tier_id\") VALUES ('cust-2', 'b1', 'customer', 'Hnin Wai', 'silver')");
  open("/pos");
  auto held = container_.read(cartProvider);
  held->setTabName("Window");
  runUntilDone(held->setCustomer("cust-2", "Hnin Wai"));
  tap("latte");
  held->setTransactionDiscount("percentage", 10, std::nullopt);
  pump();
  const Glib::ustring before = labelText("summary-total");
  clickOn("cart-action-hold");
  ASSERT_TRUE(waitFor([&] { return cart().isEmpty(); }));
  const std::string tab = text("SELECT \"id\" FROM \"transactions\"");
  const std::string stored = "SELECT \"grand_total\" FROM \"transactions\"";
  EXPECT_EQ(before, Formatters::currency(std::stod(text(stored))));

  app_->router().go("/pos/tabs");
  clickWhenShown("tab-add-" + tab);
  ASSERT_TRUE(waitFor([&] { return location() == "/pos"; }));
  ASSERT_TRUE(waitFor([&] { return findByName(*app_, "product-tile-green") != nullptr; }));
  pump();
  tap("green");
  pump();
  EXPECT_EQ(labelText("summary-label-0"), "Stored order");
  EXPECT_EQ(labelText("summary-label-1"), "New items");
  EXPECT_EQ(labelText("summary-amount-1"), "2,000 K");
  EXPECT_EQ(labelText("summary-label-2"), "Discount (10%)");
  EXPECT_EQ(labelText("summary-amount-2"), "-200 K");
  EXPECT_EQ(labelText("summary-label-3"), "Member (Silver)");
  EXPECT_EQ(labelText("summary-amount-3"), "-100 K");
  expectLaidOut("a new line on a tab with a member and a bill discount");
  const Glib::ustring shown = labelText("summary-total");

  // Held with its new line, the order is stored at the TOTAL the cart showed, and that is what
  // its payment page asks.
  clickOn("cart-action-hold");
  ASSERT_TRUE(waitFor([&] { return cart().isEmpty(); }));
  const std::string bound = text("SELECT \"id\" FROM \"transactions\"");
  EXPECT_EQ(shown, Formatters::currency(std::stod(text(stored))));
  app_->router().go("/pos/tabs");
  clickWhenShown("tab-close-" + bound);
  ASSERT_TRUE(waitFor([&] { return location() == "/pos/payment"; }));
  ASSERT_TRUE(shows("payment-complete"));
  EXPECT_EQ(Formatters::currency(cart().grandTotal()), shown);
}

// A cashier held to 10% once took any line to 100% off and sold the order for nothing: the
// ceiling holds for the line and bill discounts together, in the line editor, the bill panel,
// at Pay and again when the sale is stored.
TEST_F(HeldOrdersAndTabsTest, TheCeilingHoldsForLineAndBillDiscountsTogether) {
  exec("INSERT INTO \"users\" (\"id\", \"business_id\", \"name\", \"role\", \"permissions\") "
       "VALUES ('u1', 'b1', 'Mina', 'cashier', '{\"max_discount_percent\": 10}')");
  container_.read(maxDiscountPercentProvider)->reload();
  open("/pos");
  tap("green");
  tap("latte");
  ASSERT_TRUE(waitFor(
      [&] { return container_.read(maxDiscountPercentProvider)->state().value.has_value(); }));
  // `refused`: the editor stays with its reason, which moves nothing of it from under the finger
  // that corrects the value.
  const auto lineDiscount = [&](int index, const char* percent, bool refused = false) {
    auto* row = dynamic_cast<CartItemRow*>(findByName(*app_, "cart-row-" + std::to_string(index)));
    ASSERT_NE(row, nullptr);
    row->openEditor();
    ASSERT_TRUE(shows("line-discount-value"));
    clickOn("line-discount-percent");
    findAs<Gtk::Entry>(*app_, "line-discount-value")->set_text(percent);
    if (refused) {
      Gtk::Widget& apply = *findByName(*app_, "line-edit-apply");
      testing::expectStillAround(*findByName(*app_, "line-discount-ceiling"),
                                 std::string("a line discount of ") + percent + " refused",
                                 [&apply] { testing::pointerTap(apply); });
    } else {
      clickOn("line-edit-apply");
    }
    pump();
  };

  lineDiscount(0, "100", true);
  ASSERT_TRUE(shows("line-discount-ceiling"));
  EXPECT_EQ(labelText("line-discount-ceiling"),
            "Over the 10% limit — with the line discounts this order is 36.4% off. The server "
            "would refuse the sale.");
  expectLaidOut("a line discount over the ceiling");
  EXPECT_EQ(modals(), 1u);  // the editor stays open, and the line keeps no discount
  EXPECT_FALSE(cart().items[0].discountValue());
  clickOn("line-edit-cancel");
  ASSERT_TRUE(waitFor([&] { return modals() == 0; }));

  lineDiscount(0, "5");
  lineDiscount(1, "5");
  ASSERT_TRUE(waitFor([&] { return modals() == 0 && cart().items[1].discountValue() == 5.0; }));

  // Lines at 5% and a bill discount of 6%: 10.7% of the gross.
  clickOn("cart-discount");
  ASSERT_TRUE(shows("discount-value"));
  findAs<Gtk::Entry>(*app_, "discount-value")->set_text("6");
  EXPECT_TRUE(shows("discount-ceiling"));
  EXPECT_EQ(labelText("discount-ceiling"),
            "Over the 10% limit — with the line discounts this order is 10.7% off. The server "
            "would refuse the sale.");
  EXPECT_FALSE(findByName(*app_, "discount-apply")->get_sensitive());
  expectLaidOut("a bill discount over the ceiling with the line discounts");
  findAs<Gtk::Entry>(*app_, "discount-value")->set_text("5");
  EXPECT_TRUE(findByName(*app_, "discount-apply")->get_sensitive());
  clickOn("discount-apply");
  ASSERT_TRUE(waitFor([&] { return cart().discountValue == 5.0; }));
  ASSERT_TRUE(waitFor([&] { return modals() == 0; }));
  expectLaidOut("line and bill discounts in the cart's totals");

  // A cart taken past the ceiling behind the editors: Pay refuses it, and so does the payment.
  container_.read(cartProvider)->setItemDiscount(0, std::string("percentage"), 50);
  clickOn("cart-pay");
  ASSERT_TRUE(waitFor([&] { return toast().find("Over the 10% limit") == 0; }));
  EXPECT_EQ(location(), "/pos");
  app_->router().push("/pos/payment");
  ASSERT_TRUE(shows("payment-complete"));
  for (const char key : std::string("9000")) clickOn(std::string("cash-key-") + key);
  clickOn("payment-complete");
  ASSERT_TRUE(waitFor([&] { return toast().find("Payment failed: Over the 10% limit") == 0; }));
  EXPECT_EQ(text("SELECT COUNT(*) FROM \"transactions\""), "0");
  EXPECT_EQ(location(), "/pos/payment");
}

// A limit the terminal cannot read allows no line discount either: a cashier whose permissions
// are stored malformed once gave lines any discount while the bill panel stayed shut.
TEST_F(HeldOrdersAndTabsTest, AnUnreadableCeilingRefusesLineDiscounts) {
  exec("INSERT INTO \"users\" (\"id\", \"business_id\", \"name\", \"role\", \"permissions\") "
       "VALUES ('u1', 'b1', 'Mina', 'cashier', '{\"max_discount_percent\": ')");
  container_.read(maxDiscountPercentProvider)->reload();
  open("/pos");
  tap("green");
  ASSERT_TRUE(waitFor(
      [&] { return container_.read(maxDiscountPercentProvider)->state().value.has_value(); }));
  auto* row = dynamic_cast<CartItemRow*>(findByName(*app_, "cart-row-0"));
  ASSERT_NE(row, nullptr);
  row->openEditor();
  ASSERT_TRUE(shows("line-discount-value"));
  clickOn("line-discount-percent");
  findAs<Gtk::Entry>(*app_, "line-discount-value")->set_text("5");
  clickOn("line-edit-apply");
  ASSERT_TRUE(shows("line-discount-ceiling"));
  EXPECT_EQ(labelText("line-discount-ceiling"),
            "Discount unavailable — this cashier's permissions are stored malformed. Sync and try "
            "again.");
  EXPECT_FALSE(cart().items[0].discountValue());
  expectLaidOut("line discount refused");

  // A discount given behind the editor is refused at Pay as well.
  clickOn("line-edit-cancel");
  ASSERT_TRUE(waitFor([&] { return modals() == 0; }));
  container_.read(cartProvider)->setItemDiscount(0, std::string("percentage"), 5);
  clickOn("cart-pay");
  ASSERT_TRUE(waitFor([&] { return toast().find("Discount unavailable") == 0; }));
  EXPECT_EQ(location(), "/pos");
}

TEST_F(HeldOrdersAndTabsTest, BillDiscountAndCustomerAreAppliedAndCleared) {
  exec("INSERT INTO \"business_settings\" (\"key\", \"value\") VALUES "
       "('max_discount_percent', '20')");
  exec("INSERT INTO \"entities\" (\"id\", \"business_id\", \"entity_type\", \"name\", \"phone\", "
       "\"email\") VALUES ('e1', 'b1', 'customer', 'Ann Lee', '555-1234', NULL), "
       "('e2', 'b1', 'member', 'Bo', NULL, 'bo@x.org')");
  for (int i = 0; i < 25; ++i) {
    exec("INSERT INTO \"entities\" (\"id\", \"business_id\", \"entity_type\", \"name\") VALUES "
         "('g" + std::to_string(i) + "', 'b1', 'customer', 'Guest" + std::to_string(i) + "')");
  }
  open("/pos");
  tap("green", 3);

  // The cashier's row has not arrived: no sheet.
  clickWhenShown("cart-discount");
  ASSERT_TRUE(waitFor([&] { return toast().find("Discount unavailable") == 0; }));
  if (toast().find("still reading") != Glib::ustring::npos) {
    ASSERT_TRUE(waitFor([&] {
      clickOn("cart-discount");
      return toast().find("record has not reached") != Glib::ustring::npos;
    }));
  }
  EXPECT_EQ(toast(), "Discount unavailable — this cashier's record has not reached this device. "
                     "Sync and try again.");
  EXPECT_EQ(modals(), 0u);
  exec("INSERT INTO \"users\" (\"id\", \"business_id\", \"name\", \"role\", \"permissions\") "
       "VALUES ('u1', 'b1', 'Mina', 'owner', '{\"max_discount_percent\": 15}')");
  container_.read(maxDiscountPercentProvider)->reload();  // as a sign-in does
  ASSERT_TRUE(waitFor([&] {
    clickOn("cart-discount");
    return findByName(*app_, "discount-value") != nullptr;
  }));
  findAs<Gtk::Entry>(*app_, "discount-value")->set_text("16");
  EXPECT_TRUE(shows("discount-ceiling"));
  EXPECT_FALSE(findByName(*app_, "discount-apply")->get_sensitive());
  findAs<Gtk::Entry>(*app_, "discount-value")->set_text("15");
  findAs<Gtk::Entry>(*app_, "discount-reason")->set_text(" regular ");
  clickOn("discount-apply");
  ASSERT_TRUE(waitFor([&] { return cart().discountValue == 15.0; }));
  EXPECT_EQ(cart().discountType, "percentage");
  EXPECT_EQ(cart().discountReason, "regular");
  EXPECT_EQ(findByName(*app_, "cart-discount")->get_tooltip_text(), "Bill discount applied");
  clickOn("cart-discount");
  ASSERT_TRUE(shows("discount-clear"));
  expectLaidOut("the bill discount reopened, Clear Discount offered");
  clickWhenShown("discount-clear");
  ASSERT_TRUE(waitFor([&] { return !cart().discountType; }));

  // Customers: nothing without a query, 20 at most, phone else e-mail.
  testing::pointerTap(*findByName(*app_, "cart-action-customer"));
  ASSERT_TRUE(shows("customer-search"));
  EXPECT_EQ(labelText("customer-status"), "Type to search customers");
  EXPECT_EQ(findByName(*app_, "customer-clear"), nullptr);
  expectLaidOut("the customer search, nothing typed");
  auto* search = findAs<Gtk::Entry>(*app_, "customer-search");
  testing::typeKeys(window_.window(), "guest");  // typed right away: the search has the focus
  ASSERT_TRUE(shows("customer-row-g0"));
  EXPECT_EQ(search->get_text(), "guest");
  auto rows = [&] {
    int shown = 0;
    for (int i = 0; i < 25; ++i) {
      shown += findByName(*app_, "customer-row-g" + std::to_string(i)) != nullptr;
    }
    return shown;
  };
  EXPECT_TRUE(waitFor([&] { return rows() == 20; })) << rows();  // the list is filled as it comes
  expectLaidOut("twenty customers found");
  search->set_text("zzz");
  ASSERT_TRUE(waitFor([&] { return labelText("customer-status") == "No customers found"; }));
  expectLaidOut("no customer found");
  search->set_text(" ");  // a space is a query: names with a space
  ASSERT_TRUE(shows("customer-row-e1"));
  EXPECT_EQ(findByName(*app_, "customer-row-e2"), nullptr);
  EXPECT_EQ(labelText("customer-detail-e1"), "555-1234");
  search->set_text("bo@");
  ASSERT_TRUE(shows("customer-row-e2"));
  EXPECT_EQ(labelText("customer-detail-e2"), "bo@x.org");
  // Escape closes the search, with the keyboard in its field, and links no one.
  ASSERT_TRUE(search->is_focus());
  testing::pressKey(window_.window(), GDK_KEY_Escape);
  ASSERT_TRUE(waitFor([&] { return findByName(*app_, "customer-search") == nullptr; }));
  EXPECT_FALSE(cart().customerId);
  testing::pointerTap(*findByName(*app_, "cart-action-customer"));
  ASSERT_TRUE(shows("customer-search"));
  search = findAs<Gtk::Entry>(*app_, "customer-search");
  search->set_text("ann");
  clickWhenShown("customer-row-e1");
  ASSERT_TRUE(waitFor([&] { return cart().customerName == "Ann Lee"; }));
  ASSERT_TRUE(shows("cart-badge-customer"));
  // All three badges, a long tab name among them: each in its colour, none widening the cart.
  container_.read(cartProvider)->setTable("t1", "Table 1");
  container_.read(cartProvider)->setTabName("Birthday party of Aung Aung and friends");
  ASSERT_TRUE(shows("cart-badge-tab"));
  expectLaidOut("tab, table and customer badges");
  container_.read(cartProvider)->applyStampCard("card-1", std::nullopt, std::nullopt);
  clickOn("cart-action-customer");
  ASSERT_TRUE(shows("customer-clear"));
  expectLaidOut("the customer search of a cart with a customer");
  clickWhenShown("customer-clear");
  ASSERT_TRUE(waitFor([&] { return !cart().customerId; }));
  EXPECT_FALSE(cart().stampCardId);
}

// The customer sheet keeps its place while the rows for what was typed arrive: sized to its rows it
// shrank under a finger aimed at the first one, which then met the backdrop and closed the sheet.
TEST_F(HeldOrdersAndTabsTest, TheCustomerSheetStaysPutAsItsRowsArrive) {
  exec("INSERT INTO \"entities\" (\"id\", \"business_id\", \"entity_type\", \"name\") VALUES "
       "('c1', 'b1', 'customer', 'Aung Aung'), ('c2', 'b1', 'member', 'Hnin Wai'), "
       "('c3', 'b1', 'member', 'Zaw Min'), ('c4', 'b1', 'customer', 'Ma Aye'), "
       "('c5', 'b1', 'customer', 'Daw Hla'), ('c6', 'b1', 'customer', 'Ko Naing')");
  open("/pos");
  testing::pointerTap(*findByName(*app_, "cart-action-customer"));
  ASSERT_TRUE(shows("customer-search"));
  auto* search = findAs<Gtk::Entry>(*app_, "customer-search");
  testing::typeKeys(window_.window(), "a");
  ASSERT_TRUE(shows("customer-row-c6"));
  expectLaidOut("six customers found");
  testing::expectStillWhile(
      *app_, "the one row for a narrower search arrived",
      [&] {
        search->set_text("zaw");
        ASSERT_TRUE(waitFor([&] { return findByName(*app_, "customer-row-c1") == nullptr; }));
        ASSERT_TRUE(shows("customer-row-c3"));
      },
      *clock_);
  expectLaidOut("one customer found, the sheet where it was");
  clickOn("customer-row-c3");
  ASSERT_TRUE(waitFor([&] { return cart().customerName == "Zaw Min"; }));
  EXPECT_EQ(modals(), 0u);
}

TEST_F(HeldOrdersAndTabsTest, StoredOrderIsEditedAndTheBillSplit) {
  const std::string id = sendTableOrder("t1", std::nullopt);
  tap("green", 2);
  tap("latte");
  clickOn("cart-send");
  ASSERT_TRUE(shows("dialog-action-tables"));
  clickOn("dialog-action-tables");
  open("/pos?table_id=t1&table_name=Table%201&txn_id=" + id);
  ASSERT_TRUE(waitFor([&] { return cart().heldTxnId == id; }));
  const std::string green = text("SELECT \"id\" FROM \"transaction_items\" WHERE "
                                 "\"product_id\" = 'green' AND \"quantity\" = 2");
  const std::string latte =
      text("SELECT \"id\" FROM \"transaction_items\" WHERE \"product_id\" = 'latte'");
  ASSERT_FALSE(green.empty());

  clickOn("cart-action-edit");
  ASSERT_TRUE(waitFor([&] { return labelText("edit-count") == "3 lines"; }));
  expectLaidOut("the edit order panel, three lines");
  // The row is stepped in place: nothing moves under a finger pressing "One less" again, and the
  // same button takes the next press.
  Gtk::Widget& minus = *findByName(*app_, "edit-minus-" + green);
  testing::expectStillAround(minus, "one less green tea", [&] {
    testing::pointerTap(minus);
    EXPECT_TRUE(waitFor([&] { return labelText("edit-qty-" + green) == "1"; }));
  });
  EXPECT_EQ(findByName(*app_, "edit-minus-" + green), &minus);
  EXPECT_EQ(text("SELECT \"grand_total\" FROM \"transactions\""), "7500");
  clickOn("edit-remove-" + latte);
  ASSERT_TRUE(shows("dialog-action-confirm"));
  expectLaidOut("removing a whole line asks first");
  clickOn("dialog-action-confirm");
  ASSERT_TRUE(waitFor([&] { return labelText("edit-count") == "2 lines"; }));
  clickOn("edit-minus-" + green);  // quantity 1: the line goes
  ASSERT_TRUE(waitFor([&] { return labelText("edit-count") == "1 line"; }));
  const std::string last = text("SELECT \"id\" FROM \"transaction_items\"");
  clickOn("edit-minus-" + last);
  ASSERT_TRUE(waitFor([&] { return labelText("edit-status") == "No items in this order."; }));
  EXPECT_EQ(labelText("edit-count"), "0 lines");
  expectLaidOut("the edit order panel, no items left");
  EXPECT_EQ(text("SELECT \"grand_total\" FROM \"transactions\""), "0");
  clickOn("edit-done");
  ASSERT_TRUE(waitFor([&] { return modals() == 0; }));

  // Split: three ways, on to payment with the choice.
  tap("latte");
  clickOn("cart-action-split");
  ASSERT_TRUE(shows("split-inc"));
  clickOn("split-inc");
  expectLaidOut("the split panel, three ways");
  clickOn("split-mode-byItem");
  ASSERT_TRUE(shows("split-seat-0"));
  expectLaidOut("the split panel, by item");
  clickOn("split-mode-equal");
  clickOn("split-submit");
  ASSERT_TRUE(waitFor([&] { return location() == "/pos/payment?split_mode=equal&split_count=3"; }));
}

}  // namespace
}  // namespace morvane

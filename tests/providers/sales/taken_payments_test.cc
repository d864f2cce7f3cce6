// Money taken outside the till (a wallet payment, a charge to a room) for an order whose sale was
// not stored at once lives with the order: whatever replaces, holds or leaves the order, and a
// restart, the one sale carries it and only the rest is asked. A room charge the server has not
// confirmed holds the order's other tenders until it is confirmed or cancelled. A correction below
// what was paid gives the difference back.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "app/core/event_loop.h"
#include "app/core/provider.h"
#include "app/database/app_database.h"
#include "app/database/daos/room_charge_dao.h"
#include "app/providers/auth/auth_provider.h"
#include "app/providers/printing/drawer_preference_provider.h"
#include "app/providers/sales/cart_provider.h"
#include "app/providers/sales/held_orders.h"
#include "app/providers/sales/payment_provider.h"
#include "app/providers/sales/sale_completion.h"
#include "app/providers/sales/sale_orders.h"
#include "app/providers/sales/stored_order.h"
#include "app/models/sales_summary.h"
#include "app/services/api/api_client.h"
#include "app/services/hospitality/room_charge_standing.h"
#include "app/services/sales/transaction_chain.h"
#include "tests/services/sales/chain_test_support.h"
#include "tests/support/fake_secure_store.h"

namespace morvane {
namespace {

// A terminal over the one database: a second one is the terminal after a restart.
struct Terminal {
  explicit Terminal(AppDatabase& db) {
    container.overrideWithValue(databaseProvider,
                                std::shared_ptr<AppDatabase>(std::shared_ptr<void>(), &db));
    container.read(authProvider)
        ->setAuthenticated("b1", "Harbour Cafe", "harbour", "u1", "Mina", "owner");
    container.read(shouldAutoOpenDrawerProvider)->set(false);
    cart().setTaxConfig({"no_tax", 0, 0});
  }
  ~Terminal() { container.dispose(); }
  CartNotifier& cart() { return *container.read(cartProvider); }
  PaymentNotifier& payment() { return *container.read(paymentProvider); }
  SaleCompletion pay(CartPayment how) {
    return runUntilDone(completeCartSale(&container, std::move(how), {}));
  }
  ProviderContainer container;
};

class TakenPaymentsTest : public ::testing::Test {
 public:  // the routes of a table of cases act on it
  TakenPaymentsTest() {
    previousStore = ApiClient::secureStore();
    ApiClient::setSecureStore(std::make_shared<testing::FakeSecureStore>());
    for (auto [id, price] : {std::pair{"sandwich", 6825}, std::pair{"croissant", 3150},
                             std::pair{"tea", 2070}, std::pair{"puff", 1725}}) {
      s.exec(
          "INSERT INTO \"products\" (\"id\", \"business_id\", \"name\", \"price\") "
          "VALUES (?, 'b1', ?, ?)",
          {std::string(id), std::string(id), static_cast<double>(price)});
    }
    s.exec(
        "INSERT INTO \"assets\" (\"id\", \"business_id\", \"name\", \"asset_type\", \"status\") "
        "VALUES ('t2', 'b1', 'T2', 'table', 'available')");
    terminal = std::make_unique<Terminal>(s.db);
  }
  ~TakenPaymentsTest() override {
    terminal.reset();
    ApiClient::setSecureStore(previousStore);
  }

  CartNotifier& cart() { return terminal->cart(); }
  PaymentNotifier& payment() { return terminal->payment(); }
  static CartProduct sandwich() { return {"sandwich", "sandwich", 6825}; }
  static CartProduct croissant() { return {"croissant", "croissant", 3150}; }
  void restart() {
    terminal.reset();
    terminal = std::make_unique<Terminal>(s.db);
  }
  // Storing a sale fails (a full disk, say); holding an order still works.
  void salesFail() {
    s.exec(
        "CREATE TRIGGER \"no_sales\" BEFORE INSERT ON \"transactions\" WHEN NEW.status = "
        "'completed' BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  }
  void salesWork() { s.exec("DROP TRIGGER IF EXISTS \"no_sales\""); }
  // The wallet page's completion after the customer paid 6,825 K by MMQR.
  SaleCompletion walletPaid() {
    payment().confirmWallet({"mmqr", 6825, 0});
    return terminal->pay({.method = "mmqr",
                          .amount = 6825,
                          .openedForDue = 6825,
                          .stillWanted = [] { return false; },  // the page was left meanwhile
                          .takenOutsideTill = true});
  }
  std::string heldWithPayment() {
    return s.text(
        "SELECT t.\"id\" FROM \"transactions\" t JOIN \"transaction_payments\" p ON "
        "p.\"transaction_id\" = t.\"id\" WHERE t.\"status\" = 'held' AND p.\"payment_method\" IN "
        "('mmqr', 'charge_to_room')");
  }
  // Takes the held order back into the cart, as Recall does.
  void recall(const std::string& id) {
    const auto order = runUntilDone(s.db.transactionDao().getTransaction(id));
    ASSERT_TRUE(order);
    auto items = runUntilDone(s.db.transactionDao().getItemsForTransaction(id));
    runUntilDone(recallHeldOrder(s.db, cart(), *order, std::move(items)));
  }
  // What the payment screen asks for the order in the cart, once Pay readied it (`ready`).
  double due(bool ready = true) {
    if (ready) runUntilDone(readyCartForPayment(s.db, cart(), {"b1", "u1"}));
    const BillTotals totals = runUntilDone(payableTotals(s.db, cart().state()));
    const EarlierPayments paid = runUntilDone(paidEarlier(s.db, cart().state()));
    return totals.grandTotal - paid.amount;
  }
  SaleCompletion payCash(double amount, double due) {
    return terminal->pay({.method = "cash",
                          .amount = amount,
                          .change = std::max(amount - due, 0.0),
                          .freeTable = true,
                          .openedForDue = due});
  }
  std::string payments(const std::string& txn) { return s.payments(txn); }

  testing::ChainDatabase s;
  std::unique_ptr<Terminal> terminal;
  std::shared_ptr<SecureStore> previousStore;
};

TEST_F(TakenPaymentsTest, AWalletPaymentStaysWithItsOrderWhateverStaffDoNext) {
  struct Case {
    const char* route;
    std::function<void(TakenPaymentsTest&)> act;
    double rest;  // what is still asked once the order is paid
  } cases[] = {
      {"Recall of another order",
       [](TakenPaymentsTest& t) {
         const std::string other = t.s.text(
             "SELECT \"id\" FROM \"transactions\" WHERE \"status\" = 'held' AND \"id\" NOT IN "
             "(SELECT \"transaction_id\" FROM \"transaction_payments\")");
         t.recall(other);
         t.cart().clear();  // the recalled croissant is someone else's business
       },
       0},
      {"sale screen left and opened again", [](TakenPaymentsTest& t) { t.cart().clear(); }, 0},
      {"Hold",
       [](TakenPaymentsTest& t) {
         runUntilDone(holdCart(t.s.db, t.cart(), {"b1", "u1"}));
       },
       0},
      {"an item added", [](TakenPaymentsTest& t) { t.cart().addItem(sandwich()); }, 6825},
      {"a table chosen",
       [](TakenPaymentsTest& t) {
         t.cart().clear();
         t.cart().setTable("t2", "T2");
       },
       0},
      {"New Tab", [](TakenPaymentsTest& t) { startNewTab(t.cart(), "Patio"); }, 0},
      {"Adjust & Retry of a refused sale",
       [](TakenPaymentsTest& t) {
         NewSale refused;
         refused.businessId = "b1";
         refused.userId = "u1";
         refused.deviceId = "d-1";
         refused.items = {CartItem(croissant(), {.quantity = 1})};
         refused.grandTotal = 3150;
         refused.payment = {"cash", 3150, 0, std::nullopt};
         TransactionChain chain(t.s.db);
         const std::string id = runUntilDone(chain.createAndSaveTransaction(refused));
         t.s.exec("UPDATE \"transactions\" SET \"sync_status\" = 'failed' WHERE \"id\" = ?", {id});
         const auto sale = runUntilDone(t.s.db.transactionDao().getTransaction(id));
         runUntilDone(openRefusedSaleForEditing(t.s.db, t.cart(), *sale));
         t.cart().clear();
       },
       0},
      {"restart", [](TakenPaymentsTest& t) { t.restart(); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.route);
    for (const char* table : {"kitchen_orders", "stock_deltas", "transaction_payments",
                              "transaction_items", "transactions"}) {
      s.exec(std::string("DELETE FROM \"") + table + "\"");
    }
    cart().clear();
    payment().reset();
    // Another order held before, for Recall.
    cart().addItem(croissant());
    runUntilDone(holdCart(s.db, cart(), {"b1", "u1"}));

    cart().addItem(sandwich());
    salesFail();
    const SaleCompletion paid = walletPaid();
    ASSERT_EQ(paid.outcome, SaleCompletion::Outcome::kept) << paid.error;
    salesWork();
    const std::string kept = heldWithPayment();
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(cart().state().heldTxnId, kept);
    EXPECT_EQ(payments(kept), "mmqr 6825 0;");

    c.act(*this);

    if (cart().state().heldTxnId != kept) recall(kept);
    const EarlierPayments before = runUntilDone(paidEarlier(s.db, cart().state()));
    EXPECT_EQ(before.outsideMethods, (std::vector<std::string>{"MMQR"}));
    const double rest = due();
    EXPECT_DOUBLE_EQ(rest, c.rest);
    const SaleCompletion sale = payCash(rest, rest);
    ASSERT_EQ(sale.outcome, SaleCompletion::Outcome::stored) << sale.error;
    EXPECT_EQ(sale.transactionId, kept);
    EXPECT_EQ(payments(kept), c.rest > 0 ? "mmqr 6825 0;cash 6825 0;" : "mmqr 6825 0;");
    EXPECT_EQ(s.text("SELECT \"status\" FROM \"transactions\" WHERE \"id\" = ?", {kept}),
              "completed");
    EXPECT_EQ(s.text("SELECT count(*) FROM \"transaction_payments\" WHERE \"payment_method\" = "
                     "'mmqr'"),
              "1");
  }
}

// The cart of a stored order totals what its payment page charges, the member's price included:
// a walk-in order kept with a wallet payment, back from the payment page, and a table's order
// sent to the kitchen, opened again from the floor and billed, then back.
TEST_F(TakenPaymentsTest, TheCartOfAStoredOrderTotalsWhatThePaymentPageCharges) {
  s.exec(
      "INSERT INTO \"membership_tiers\" (\"id\", \"business_id\", \"name\", "
      "\"discount_percent\", \"is_active\") VALUES ('silver', 'b1', 'Silver', 5, 1)");
  s.exec(
      "INSERT INTO \"entities\" (\"id\", \"business_id\", \"entity_type\", \"name\", "
      "\"membership_tier_id\") VALUES ('hnin', 'b1', 'customer', 'Hnin Wai', 'silver'), "
      "('zaw', 'b1', 'customer', 'Zaw Min', NULL)");
  struct Customer {
    const char* id;
    const char* name;
    double total;  // of one sandwich
  } customers[] = {{"hnin", "Hnin Wai", 6483.75}, {"zaw", "Zaw Min", 6825}, {nullptr, "", 6825}};
  for (const bool table : {false, true}) {
    for (const Customer& customer : customers) {
      SCOPED_TRACE(fmt::format("{} · {}", table ? "table order" : "kept walk-in",
                               customer.id ? customer.id : "no customer"));
      for (const char* name : {"kitchen_orders", "stock_deltas", "transaction_payments",
                               "transaction_items", "transactions"}) {
        s.exec(std::string("DELETE FROM \"") + name + "\"");
      }
      s.exec("UPDATE \"assets\" SET \"status\" = 'available', \"active_transaction_id\" = NULL");
      cart().clear();
      payment().reset();
      if (table) cart().setTable("t2", "T2");
      if (customer.id) runUntilDone(cart().setCustomer(customer.id, customer.name));
      cart().addItem(sandwich());
      ASSERT_DOUBLE_EQ(cart().state().grandTotal(), customer.total);
      if (table) {
        runUntilDone(sendCartToKitchen(s.db, cart(), {"b1", "u1"}));
        // The floor opens the table's order in a new cart, as the sale screen binds it.
        const auto id = cart().state().heldTxnId;
        ASSERT_TRUE(id);
        cart().clear();
        cart().loadRecalledItems({}, {.heldTxnId = id, .tableId = "t2", .tableName = "T2"});
      } else {
        salesFail();
        payment().confirmWallet({"mmqr", customer.total, 0});
        const SaleCompletion kept = terminal->pay({.method = "mmqr",
                                                   .amount = customer.total,
                                                   .openedForDue = customer.total,
                                                   .stillWanted = [] { return false; },
                                                   .takenOutsideTill = true});
        ASSERT_EQ(kept.outcome, SaleCompletion::Outcome::kept) << kept.error;
        salesWork();
      }
      // Bill (or Pay), then the back arrow: the cart shows the stored order.
      runUntilDone(readyCartForPayment(s.db, cart(), {"b1", "u1"}));
      payment().leaveScreen();
      const std::string id = cart().state().heldTxnId.value_or("");
      const BillTotals payable = runUntilDone(payableTotals(s.db, cart().state()));
      EXPECT_DOUBLE_EQ(cart().state().grandTotal(), payable.grandTotal);
      EXPECT_DOUBLE_EQ(cart().state().grandTotal(), customer.total);
      EXPECT_DOUBLE_EQ(
          std::stod(s.text("SELECT \"grand_total\" FROM \"transactions\" WHERE \"id\" = ?", {id})),
          customer.total);
      EXPECT_EQ(cart().state().customerName.value_or(""), customer.name);
      EXPECT_EQ(cart().state().membershipTierName.has_value(), customer.total < 6825);
    }
  }
}

TEST_F(TakenPaymentsTest, AWalletPaymentOfABoundOrderJoinsItsPayments) {
  cart().setTable("t2", "T2");
  cart().addItem(sandwich());
  runUntilDone(sendCartToKitchen(s.db, cart(), {"b1", "u1"}));
  const std::string order = *cart().state().heldTxnId;
  runUntilDone(readyCartForPayment(s.db, cart(), {"b1", "u1"}));
  salesFail();
  s.exec(
      "CREATE TRIGGER \"no_completion\" BEFORE UPDATE OF \"status\" ON \"transactions\" WHEN "
      "NEW.status = 'completed' BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  ASSERT_EQ(walletPaid().outcome, SaleCompletion::Outcome::kept);
  s.exec("DROP TRIGGER \"no_completion\"");
  salesWork();
  EXPECT_EQ(payments(order), "mmqr 6825 0;");
  EXPECT_EQ(payment().state().confirmedWallet, std::nullopt);
  EXPECT_DOUBLE_EQ(due(false), 0);  // readied for payment already
  ASSERT_EQ(payCash(0, 0).outcome, SaleCompletion::Outcome::stored);
  EXPECT_EQ(payments(order), "mmqr 6825 0;");
  EXPECT_EQ(s.text("SELECT \"status\" FROM \"assets\" WHERE \"id\" = 't2'"), "available");
}

TEST_F(TakenPaymentsTest, AWalletPaymentWhoseOrderChangedIsKeptNotRefused) {
  cart().addItem(sandwich());
  payment().confirmWallet({"mmqr", 6825, 0});
  cart().addItem(sandwich());  // the customer takes a second one before the page stores it
  const SaleCompletion paid = terminal->pay(
      {.method = "mmqr", .amount = 6825, .openedForDue = 6825, .takenOutsideTill = true});
  ASSERT_EQ(paid.outcome, SaleCompletion::Outcome::kept) << paid.error;
  EXPECT_DOUBLE_EQ(due(), 6825);
}

TEST_F(TakenPaymentsTest, PartsPaidBeforeAreKeptWithTheWalletPayment) {
  cart().addItem(sandwich());
  cart().addItem(croissant());  // 9,975 K: 5,000 in cash (3,150 kept), the rest by MMQR
  payment().toggleSplitPayment();
  payment().addPayment({"cash", 5000, 1850});
  salesFail();
  payment().confirmWallet({"mmqr", 6825, 0});
  const SaleCompletion paid = terminal->pay({.method = "mmqr",
                                             .amount = 6825,
                                             .earlier = payment().state().payments,
                                             .openedForDue = 6825,
                                             .takenOutsideTill = true});
  ASSERT_EQ(paid.outcome, SaleCompletion::Outcome::kept) << paid.error;
  salesWork();
  const std::string kept = heldWithPayment();
  EXPECT_EQ(payments(kept), "cash 5000 1850;mmqr 6825 0;");
  EXPECT_TRUE(payment().state().payments.empty());
  EXPECT_DOUBLE_EQ(due(), 0);
}

TEST_F(TakenPaymentsTest, ALeftWalletPageStillStoresTheSale) {
  cart().addItem(sandwich());
  const SaleCompletion paid = walletPaid();  // stillWanted answers false
  ASSERT_EQ(paid.outcome, SaleCompletion::Outcome::stored) << paid.error;
  EXPECT_EQ(payments(paid.transactionId), "mmqr 6825 0;");
}

// A charge to a room whose answer was lost, kept with its order as it stood when the sheet closed.
class UnconfirmedChargeTest : public TakenPaymentsTest {
 public:
  void chargeUnconfirmed() {
    cart().addItem(sandwich());
    s.exec(
        "INSERT INTO \"pending_room_charges\" (\"id\", \"reservation_id\", \"guest_name\", "
        "\"room_name\", \"outlet_type\", \"items\", \"total_amount\", \"transaction_id\", "
        "\"created_at\") VALUES ('ch-1', 'res-1', 'Hiro Tanaka', '201', 'minimart', '[]', 6825, "
        "'ch-1', 0)");
    runUntilDone(
        keepTakenPayments(&terminal->container, {{"charge_to_room", 6825, std::string("ch-1")}}));
    order = heldWithPayment();
    ASSERT_FALSE(order.empty());
  }
  std::string order;
};

TEST_F(UnconfirmedChargeTest, EveryOtherTenderIsRefusedUntilItIsSettled) {
  struct Case {
    const char* route;
    std::function<void(UnconfirmedChargeTest&)> act;
  } routes[] = {
      {"restart", [](UnconfirmedChargeTest& t) { t.restart(); }},
      {"Hold, then Recall",
       [](UnconfirmedChargeTest& t) {
         runUntilDone(holdCart(t.s.db, t.cart(), {"b1", "u1"}));
       }},
  };
  for (const Case& route : routes) {
    SCOPED_TRACE(route.route);
    s.exec("DELETE FROM \"pending_room_charges\"");
    s.exec("DELETE FROM \"transaction_payments\"");
    s.exec("DELETE FROM \"transaction_items\"");
    s.exec("DELETE FROM \"transactions\"");
    cart().clear();
    chargeUnconfirmed();
    route.act(*this);
    if (cart().state().heldTxnId != order) recall(order);

    const EarlierPayments paid = runUntilDone(paidEarlier(s.db, cart().state()));
    ASSERT_TRUE(paid.unconfirmedCharge);
    EXPECT_EQ(paid.unconfirmedCharge->chargeId, "ch-1");
    EXPECT_EQ(paid.unconfirmedCharge->roomName, "201");
    EXPECT_DOUBLE_EQ(paid.amount, 0);
    const auto found = runUntilDone(unconfirmedRoomChargeOfOrder(s.db, order));
    ASSERT_TRUE(found);

    for (const char* method : {"cash", "card", "kbzpay"}) {
      const SaleCompletion refused =
          terminal->pay({.method = method, .amount = 6825, .openedForDue = 6825});
      EXPECT_EQ(refused.outcome, SaleCompletion::Outcome::failed) << method;
      EXPECT_EQ(refused.error,
                "The charge of 6,825 K to Room 201 is not confirmed: the server may have booked "
                "it. Retry it, or cancel it before taking another payment.");
    }
    EXPECT_EQ(s.text("SELECT count(*) FROM \"transactions\" WHERE \"status\" = 'completed'"), "0");
  }
}

TEST_F(UnconfirmedChargeTest, ACancelledChargeIsNeverSentAndPaysNothing) {
  chargeUnconfirmed();
  EXPECT_TRUE(runUntilDone(s.db.roomChargeDao().removeUnsent("ch-1")));
  EXPECT_TRUE(runUntilDone(s.db.roomChargeDao().getPendingCharges()).empty());
  EXPECT_DOUBLE_EQ(due(), 6825);
  const SaleCompletion sale = payCash(7000, 6825);
  ASSERT_EQ(sale.outcome, SaleCompletion::Outcome::stored) << sale.error;
  EXPECT_EQ(payments(order), "cash 7000 175;");
}

TEST_F(UnconfirmedChargeTest, AConfirmedChargePaysTheOrderOnce) {
  chargeUnconfirmed();
  s.exec("UPDATE \"pending_room_charges\" SET \"sync_status\" = 'synced'");
  EXPECT_DOUBLE_EQ(due(), 0);
  const SaleCompletion sale = terminal->pay({.method = "charge_to_room", .amount = 0});
  ASSERT_EQ(sale.outcome, SaleCompletion::Outcome::stored) << sale.error;
  EXPECT_EQ(payments(order), "charge_to_room 6825 0;");
}

// A kept order is collected like any order, whatever route brings it back to the sale screen: the
// cart shows the stored order's lines and total (so Pay is offered), the payment asks only what the
// kept money does not cover, and the one sale stored carries that money.
TEST_F(TakenPaymentsTest, AKeptOrderIsCollectedFromTheSaleScreenByEveryRoute) {
  enum class Kept { wallet, unconfirmedCharge, confirmedCharge, acceptedCode };
  struct Money {
    const char* name;
    Kept kept;
    double rest;          // asked once the order is paid
    const char* stored;   // its payments once completed
  } monies[] = {
      {"kept wallet payment", Kept::wallet, 0, "mmqr 6825 0;"},
      {"unconfirmed room charge", Kept::unconfirmedCharge, 0, "charge_to_room 6825 0;"},
      {"confirmed room charge", Kept::confirmedCharge, 0, "charge_to_room 6825 0;"},
      {"a code's accepted payments", Kept::acceptedCode, 1825, "cash 5000 0;cash 1825 0;"},
  };
  struct Route {
    const char* name;
    std::function<void(TakenPaymentsTest&, const std::string&)> act;
  } routes[] = {
      {"back arrow from payment",
       [](TakenPaymentsTest& t, const std::string&) {
         runUntilDone(readyCartForPayment(t.s.db, t.cart(), {"b1", "u1"}));
         t.payment().leaveScreen();
       }},
      {"Hold then Recall",
       [](TakenPaymentsTest& t, const std::string& id) {
         runUntilDone(holdCart(t.s.db, t.cart(), {"b1", "u1"}));
         EXPECT_TRUE(t.cart().state().items.empty());
         t.recall(id);
       }},
      {"leave the sale screen and return",
       [](TakenPaymentsTest& t, const std::string& id) {
         // The next sale screen sets the cart aside and starts afresh; the order stays listed.
         const CartSetAside aside = runUntilDone(setCartAside(t.s.db, t.cart(), {"b1", "u1"}));
         EXPECT_EQ(aside.outcome, CartSetAside::Outcome::nothingToKeep);
         t.cart().clear();
         EXPECT_EQ(t.s.text("SELECT \"status\" FROM \"transactions\" WHERE \"id\" = ?", {id}),
                   "held");
         t.recall(id);
       }},
      {"restart then Recall",
       [](TakenPaymentsTest& t, const std::string& id) {
         t.restart();
         t.recall(id);
       }},
  };
  for (const bool tables : {true, false}) {
    for (const Money& money : monies) {
      for (const Route& route : routes) {
        SCOPED_TRACE(fmt::format("{} · {} · {}", tables ? "with tables" : "without tables",
                                 money.name, route.name));
        for (const char* table : {"kitchen_orders", "stock_deltas", "transaction_payments",
                                  "transaction_items", "transactions", "pending_room_charges"}) {
          s.exec(std::string("DELETE FROM \"") + table + "\"");
        }
        s.exec("UPDATE \"assets\" SET \"status\" = 'available', \"active_transaction_id\" = NULL");
        cart().clear();
        payment().reset();
        std::string id;
        if (money.kept == Kept::acceptedCode) {
          // Received from another terminal, held, with 5,000 K a manager accepted.
          s.exec(std::string("INSERT INTO \"transactions\" (\"id\", \"business_id\", "
                             "\"user_id\", \"device_id\", \"status\", \"created_at\", "
                             "\"seq_no\", \"checksum\", \"sync_status\", \"prev_hash\", "
                             "\"subtotal\", \"grand_total\", \"table_id\") VALUES ('code', "
                             "'b1', 'u9', 'other', 'held', 0, 7, 'c', 'pending', 'qr-transfer', "
                             "6825, 6825, ") +
                 (tables ? "'t2')" : "NULL)"));
          s.exec(
              "INSERT INTO \"transaction_items\" (\"id\", \"transaction_id\", \"product_id\", "
              "\"product_name\", \"quantity\", \"unit_price\", \"line_total\") VALUES "
              "('code-1', 'code', 'sandwich', 'sandwich', 1, 6825, 6825)");
          s.exec(
              "INSERT INTO \"transaction_payments\" (\"id\", \"transaction_id\", "
              "\"payment_method\", \"amount\", \"change_amount\", \"gateway_status\") VALUES "
              "('code-p', 'code', 'cash', 5000, 0, 'other_terminal')");
          id = "code";
          recall(id);
        } else {
          if (tables) cart().setTable("t2", "T2");
          cart().addItem(sandwich());
          if (money.kept == Kept::wallet) {
            salesFail();
            ASSERT_EQ(walletPaid().outcome, SaleCompletion::Outcome::kept);
            salesWork();
          } else {
            s.exec(
                "INSERT INTO \"pending_room_charges\" (\"id\", \"reservation_id\", "
                "\"guest_name\", \"room_name\", \"outlet_type\", \"items\", \"total_amount\", "
                "\"transaction_id\", \"created_at\") VALUES ('ch-1', 'res-1', 'Hiro Tanaka', "
                "'201', 'minimart', '[]', 6825, 'ch-1', 0)");
            runUntilDone(keepTakenPayments(&terminal->container,
                                           {{"charge_to_room", 6825, std::string("ch-1")}}));
            if (money.kept == Kept::confirmedCharge) {
              s.exec("UPDATE \"pending_room_charges\" SET \"sync_status\" = 'synced'");
            }
          }
          id = heldWithPayment();
          ASSERT_FALSE(id.empty());
        }
        ASSERT_EQ(cart().state().heldTxnId, id);

        route.act(*this, id);

        // The cart shows the order: its line and total, so Pay (or Bill) is offered.
        ASSERT_EQ(cart().state().heldTxnId, id);
        ASSERT_EQ(cart().state().items.size(), 1u);
        EXPECT_EQ(cart().state().items[0].product().id, "sandwich");
        EXPECT_DOUBLE_EQ(cart().state().totals().grandTotal, 6825);
        EXPECT_EQ(cart().state().tableId.has_value(), tables);
        const KeptMoney kept = keptMoneyOf(runUntilDone(loadStoredOrder(s.db, id)));
        EXPECT_TRUE(kept.any());

        if (money.kept == Kept::unconfirmedCharge) {
          // Cash is refused while the charge may be on the folio; the sync's confirmation pays.
          EXPECT_EQ(payCash(6825, 6825).outcome, SaleCompletion::Outcome::failed);
          EXPECT_EQ(kept.text(), "Room charge 6,825 K, not confirmed");
          s.exec("UPDATE \"pending_room_charges\" SET \"sync_status\" = 'synced'");
        }
        const double rest = due();
        EXPECT_DOUBLE_EQ(rest, money.rest);
        const SaleCompletion sale =
            money.kept == Kept::wallet || money.kept == Kept::acceptedCode
                ? payCash(rest, rest)
                : terminal->pay({.method = "charge_to_room", .amount = 0, .freeTable = true});
        ASSERT_EQ(sale.outcome, SaleCompletion::Outcome::stored) << sale.error;
        EXPECT_EQ(sale.transactionId, id);
        EXPECT_EQ(payments(id), money.stored);
        EXPECT_EQ(s.text("SELECT count(*) FROM \"transactions\" WHERE \"status\" = 'completed'"),
                  "1");
        EXPECT_EQ(s.text("SELECT count(*) FROM \"transactions\""), "1");
        if (tables) {
          EXPECT_EQ(s.text("SELECT \"status\" FROM \"assets\" WHERE \"id\" = 't2'"),
                    "available");
        }
      }
    }
  }
}

// A held order received from another terminal with no table or tab is listed nowhere but Held
// Orders: recalled, it shows its lines to be paid, and it stays listed until it is.
TEST_F(TakenPaymentsTest, AReceivedOrderWithoutATableStaysListedUntilPaid) {
  s.exec(
      "INSERT INTO \"transactions\" (\"id\", \"business_id\", \"user_id\", \"device_id\", "
      "\"status\", \"created_at\", \"seq_no\", \"checksum\", \"sync_status\", \"prev_hash\", "
      "\"subtotal\", \"grand_total\") VALUES ('code', 'b1', 'u9', 'other', 'held', 0, 7, 'c', "
      "'pending', 'qr-transfer', 3150, 3150)");
  s.exec(
      "INSERT INTO \"transaction_items\" (\"id\", \"transaction_id\", \"product_id\", "
      "\"product_name\", \"quantity\", \"unit_price\", \"line_total\") VALUES "
      "('code-1', 'code', 'croissant', 'croissant', 1, 3150, 3150)");
  recall("code");
  ASSERT_EQ(cart().state().items.size(), 1u);
  EXPECT_DOUBLE_EQ(cart().state().totals().grandTotal, 3150);
  cart().clear();  // the sale screen left
  EXPECT_EQ(s.text("SELECT \"status\" FROM \"transactions\" WHERE \"id\" = 'code'"), "held");
  recall("code");
  const double rest = due();
  EXPECT_DOUBLE_EQ(rest, 3150);
  ASSERT_EQ(payCash(rest, rest).outcome, SaleCompletion::Outcome::stored);
  EXPECT_EQ(s.text("SELECT \"status\" FROM \"transactions\" WHERE \"id\" = 'code'"),
            "completed");
}

// Lines taken off an order after a wallet payment: what was paid above the new total is handed
// back from this drawer, the payment page says so, and the shift's figures add up.
TEST_F(TakenPaymentsTest, AWalletPaymentAboveTheEditedOrderIsGivenBack) {
  cart().addItem(croissant());
  salesFail();
  payment().confirmWallet({"mmqr", 3150, 0});
  ASSERT_EQ(terminal
                ->pay({.method = "mmqr",
                       .amount = 3150,
                       .openedForDue = 3150,
                       .takenOutsideTill = true})
                .outcome,
            SaleCompletion::Outcome::kept);
  salesWork();
  const std::string id = heldWithPayment();
  // Back from payment: the customer takes a tea instead; the croissant's line goes.
  cart().addItem({"tea", "tea", 2100});
  runUntilDone(readyCartForPayment(s.db, cart(), {"b1", "u1"}));
  const std::string croissantLine = s.text(
      "SELECT \"id\" FROM \"transaction_items\" WHERE \"product_id\" = 'croissant'");
  runUntilDone(changeStoredLine(s.db, id, croissantLine, true, cart().state().taxConfig));
  EXPECT_DOUBLE_EQ(runUntilDone(payableTotals(s.db, cart().state())).grandTotal, 2100);
  const EarlierPayments paid = runUntilDone(paidEarlier(s.db, cart().state()));
  EXPECT_DOUBLE_EQ(paid.amount, 3150);  // "Paid 3,150 K by MMQR — give back 1,050 K"

  ASSERT_EQ(payCash(0, 0).outcome, SaleCompletion::Outcome::stored);
  EXPECT_EQ(payments(id), "mmqr 3150 0;cash 0 1050;");
  const SalesSummary summary =
      runUntilDone(s.db.transactionDao().getSalesSummarySince(DateTime::fromTimePoint({})));
  EXPECT_DOUBLE_EQ(summary.totalSales, 2100);
  double takings = 0;
  for (const auto& [method, amount] : summary.paymentBreakdown) takings += amount;
  EXPECT_DOUBLE_EQ(takings, 2100);  // the drawer paid 1,050 K back out
  EXPECT_DOUBLE_EQ(summary.paymentBreakdown.at("cash"), -1050);
}

// A stored line taken off in the cart after the Bill's back arrow is taken off the stored order, so
// the next Bill charges what the cart shows; the cart alone never drops a stored line.
TEST_F(TakenPaymentsTest, AStoredLineTakenOffInTheCartIsTakenOffTheBill) {
  terminal->container.read(boundOrderProvider);  // the sale screen follows the bound order
  cart().setTable("t2", "T2");
  cart().addItem(sandwich());
  cart().addItem(croissant());
  runUntilDone(sendCartToKitchen(s.db, cart(), {"b1", "u1"}));
  const std::string id = *cart().state().heldTxnId;
  runUntilDone(readyCartForPayment(s.db, cart(), {"b1", "u1"}));  // Bill, then the back arrow
  ASSERT_EQ(cart().state().items.size(), 2u);
  const std::optional<std::string> line = cart().storedItemOf(cart().state().items[1].rowId());
  ASSERT_TRUE(line);

  cart().removeItemAt(1);
  EXPECT_EQ(cart().state().items.size(), 2u);
  runUntilDone(changeStoredLine(s.db, id, *line, true, cart().state().taxConfig));
  ASSERT_TRUE(pumpUntil([&] { return cart().state().items.size() == 1u; }));
  EXPECT_EQ(cart().state().items[0].product().id, "sandwich");

  runUntilDone(readyCartForPayment(s.db, cart(), {"b1", "u1"}));  // Bill again
  EXPECT_DOUBLE_EQ(cart().state().totals().grandTotal, 6825);
  EXPECT_DOUBLE_EQ(due(false), 6825);
}

// A room charge's folio lists the lines it charged: while it stands, they do not change.
TEST_F(UnconfirmedChargeTest, TheLinesOfAChargeAreNotChangedUnderIt) {
  chargeUnconfirmed();
  runUntilDone(readyCartForPayment(s.db, cart(), {"b1", "u1"}));
  const std::string line = s.text("SELECT \"id\" FROM \"transaction_items\"");
  try {
    runUntilDone(changeStoredLine(s.db, order, line, true, cart().state().taxConfig));
    ADD_FAILURE() << "the line changed under its charge";
  } catch (const std::runtime_error& refused) {
    EXPECT_STREQ(refused.what(),
                 "The order holds a room charge of 6,825 K to Room 201 for these lines: they "
                 "cannot change while it stands");
  }
  EXPECT_EQ(s.text("SELECT count(*) FROM \"transaction_items\""), "1");
}

// Money charged to a room is on the guest's folio: no route hands it back from this drawer, on an
// order received from another terminal or on the correction of a refused sale.
TEST_F(TakenPaymentsTest, MoneyChargedToARoomNeverLeavesTheDrawerAsCash) {
  // Received: two sandwiches charged to a room by the sending terminal.
  s.exec(
      "INSERT INTO \"transactions\" (\"id\", \"business_id\", \"user_id\", \"device_id\", "
      "\"status\", \"created_at\", \"seq_no\", \"checksum\", \"sync_status\", \"prev_hash\", "
      "\"subtotal\", \"grand_total\") VALUES ('code', 'b1', 'u9', 'other', 'held', 0, 7, 'c', "
      "'pending', 'qr-transfer', 13650, 13650)");
  s.exec(
      "INSERT INTO \"transaction_items\" (\"id\", \"transaction_id\", \"product_id\", "
      "\"product_name\", \"quantity\", \"unit_price\", \"line_total\") VALUES "
      "('code-1', 'code', 'sandwich', 'sandwich', 1, 6825, 6825), "
      "('code-2', 'code', 'sandwich', 'sandwich', 1, 6825, 6825)");
  s.exec(
      "INSERT INTO \"transaction_payments\" (\"id\", \"transaction_id\", \"payment_method\", "
      "\"amount\", \"change_amount\", \"reference\", \"gateway_status\") VALUES "
      "('code-p', 'code', 'charge_to_room', 13650, 0, 'their-charge', 'other_terminal')");
  recall("code");
  try {
    runUntilDone(changeStoredLine(s.db, "code", "code-2", true, cart().state().taxConfig));
    ADD_FAILURE() << "a received charge's line changed";
  } catch (const std::runtime_error& refused) {
    EXPECT_STREQ(refused.what(),
                 "The order holds a room charge of 13,650 K made on the sending terminal for "
                 "these lines: they cannot change while it stands");
  }
  EXPECT_EQ(s.text("SELECT count(*) FROM \"transaction_items\" WHERE \"transaction_id\" = "
                   "'code'"),
            "2");
  ASSERT_EQ(payCash(0, 0).outcome, SaleCompletion::Outcome::stored);
  EXPECT_EQ(payments("code"), "charge_to_room 13650 0;");

  // A correction: a sale paid by a confirmed charge, refused by the server, edited down.
  cart().clear();
  cart().addItem(sandwich());
  cart().addItem(croissant());
  const SaleCompletion first =
      terminal->pay({.method = "charge_to_room", .amount = 9975, .openedForDue = 9975});
  ASSERT_EQ(first.outcome, SaleCompletion::Outcome::stored) << first.error;
  s.exec("UPDATE \"transactions\" SET \"sync_status\" = 'failed' WHERE \"id\" = ?",
         {first.transactionId});
  const auto sale = runUntilDone(s.db.transactionDao().getTransaction(first.transactionId));
  runUntilDone(openRefusedSaleForEditing(s.db, cart(), *sale));
  cart().removeItemAt(1);
  const SaleCompletion corrected = payCash(0, 0);
  EXPECT_EQ(corrected.outcome, SaleCompletion::Outcome::failed);
  EXPECT_EQ(corrected.error,
            "The order holds a room charge of 9,975 K: it stays on the guest's folio, so the order "
            "cannot come to less and nothing of it is handed back from this drawer");
  EXPECT_EQ(payments(first.transactionId), "charge_to_room 9975 0;");
  EXPECT_EQ(s.text("SELECT count(*) FROM \"transaction_items\" WHERE \"transaction_id\" = ?",
                   {first.transactionId}),
            "2");

  // This drawer handed nothing back on either order.
  const SalesSummary summary =
      runUntilDone(s.db.transactionDao().getSalesSummarySince(DateTime::fromTimePoint({})));
  EXPECT_FALSE(summary.paymentBreakdown.count("cash") != 0 &&
               summary.paymentBreakdown.at("cash") < 0);
}

// A bill discount given in the cart of an order that holds money: the stored order takes it, and
// what was paid above its new total is given back at completion; while a room charge stands
// (confirmed or not) it is refused with the reason, as the folio keeps the charge. Either way the
// payment page asks what the cart shows.
enum class KeptKind { unconfirmedCharge, confirmedCharge, wallet };

class BillDiscountOnKeptMoneyTest : public UnconfirmedChargeTest,
                                    public ::testing::WithParamInterface<KeptKind> {};

TEST_P(BillDiscountOnKeptMoneyTest, IsStoredWithTheOrderOrRefusedAndThePageAsksWhatTheCartShows) {
  const KeptKind kind = GetParam();
  if (kind == KeptKind::wallet) {
    cart().addItem(sandwich());
    salesFail();
    ASSERT_EQ(walletPaid().outcome, SaleCompletion::Outcome::kept);
    salesWork();
    order = heldWithPayment();
  } else {
    chargeUnconfirmed();
    if (kind == KeptKind::confirmedCharge) {
      s.exec("UPDATE \"pending_room_charges\" SET \"sync_status\" = 'synced'");
    }
  }
  runUntilDone(readyCartForPayment(s.db, cart(), {"b1", "u1"}));  // back from the payment page
  ASSERT_DOUBLE_EQ(cart().state().totals().grandTotal, 6825);

  std::optional<std::string> refusal;
  try {
    runUntilDone(setBillDiscount(s.db, cart(), "percentage", 20.0, "regular"));
  } catch (const std::runtime_error& refused) {
    refusal = refused.what();
  }
  const double shown = cart().state().totals().grandTotal;
  if (kind == KeptKind::wallet) {
    EXPECT_EQ(refusal, std::nullopt);
    EXPECT_DOUBLE_EQ(shown, 5460);
    EXPECT_EQ(s.text("SELECT discount_type || ' ' || discount_value || ' ' || grand_total FROM "
                     "transactions WHERE id = ?",
                     {order}),
              "percentage 20.0 5460.0");
  } else {
    EXPECT_EQ(refusal,
              "The order holds a room charge of 6,825 K to Room 201: its bill cannot be "
              "discounted while the charge stands");
    EXPECT_DOUBLE_EQ(shown, 6825);
    EXPECT_EQ(s.text("SELECT ifnull(discount_type, '-') || ' ' || grand_total FROM transactions "
                     "WHERE id = ?",
                     {order}),
              "- 6825.0");
  }

  // Pay: the page's total is the cart's.
  runUntilDone(readyCartForPayment(s.db, cart(), {"b1", "u1"}));
  EXPECT_DOUBLE_EQ(cart().state().totals().grandTotal, shown);
  EXPECT_DOUBLE_EQ(runUntilDone(payableTotals(s.db, cart().state())).grandTotal, shown);
  if (kind == KeptKind::wallet) {
    ASSERT_EQ(payCash(0, 0).outcome, SaleCompletion::Outcome::stored);
    EXPECT_EQ(payments(order), "mmqr 6825 0;cash 0 1365;");
    EXPECT_DOUBLE_EQ(std::stod(s.text("SELECT grand_total FROM transactions WHERE id = ?", {order})),
                     5460);
  }
}

INSTANTIATE_TEST_SUITE_P(KeptMoney, BillDiscountOnKeptMoneyTest,
                         ::testing::Values(KeptKind::unconfirmedCharge, KeptKind::confirmedCharge,
                                           KeptKind::wallet));

// A refused sale corrected below what was paid: the difference is handed back and stored.
TEST_F(TakenPaymentsTest, ACorrectionBelowWhatWasPaidGivesTheRestBack) {
  struct Case {
    const char* paidBy;
    CartPayment first;
    const char* stored;
  } cases[] = {
      {"cash", {.method = "cash", .amount = 5000, .change = 1205}, "cash 5000 1205;cash 0 1725;"},
      {"card", {.method = "card", .amount = 3795}, "card 3795 0;cash 0 1725;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.paidBy);
    cart().clear();
    cart().addItem({"tea", "tea", 2070});
    cart().addItem({"puff", "puff", 1725});
    const SaleCompletion first = terminal->pay(c.first);
    ASSERT_EQ(first.outcome, SaleCompletion::Outcome::stored);
    s.exec("UPDATE \"transactions\" SET \"sync_status\" = 'failed' WHERE \"id\" = ?",
           {first.transactionId});
    const auto sale = runUntilDone(s.db.transactionDao().getTransaction(first.transactionId));
    runUntilDone(openRefusedSaleForEditing(s.db, cart(), *sale));
    cart().removeItemAt(1);

    const EarlierPayments paid = runUntilDone(paidEarlier(s.db, cart().state()));
    EXPECT_TRUE(paid.forCorrection);
    EXPECT_DOUBLE_EQ(paid.amount - cart().state().totals().grandTotal, 1725);  // "Give back"
    const SaleCompletion corrected = payCash(0, 0);
    ASSERT_EQ(corrected.outcome, SaleCompletion::Outcome::stored) << corrected.error;
    EXPECT_EQ(payments(first.transactionId), c.stored);
    // The receipt and the drawer: what was kept comes to the corrected total.
    EXPECT_DOUBLE_EQ(s.number("SELECT sum(\"amount\" - \"change_amount\") FROM "
                              "\"transaction_payments\" WHERE \"transaction_id\" = ?",
                              {first.transactionId}),
                     2070);
  }
}

}  // namespace
}  // namespace morvane

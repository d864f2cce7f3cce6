// The failed-sales review in the running app against the fake server: the cards, Retry, Void &
// Reconcile with a manager's approval, and Adjust & Retry from a refused push to an accepted one.
#include "app/ui/screens/sync/failed_sales_screen.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "app/core/event_loop.h"
#include "app/database/app_database.h"
#include "app/database/daos/transaction_dao.h"
#include "app/database/relational/connection.h"
#include "app/models/sales_summary.h"
#include "app/providers/sales/cart_provider.h"
#include "app/providers/sales/held_orders.h"
#include "app/providers/sales/sale_orders.h"
#include "app/providers/sync/failed_sales_providers.h"
#include "app/providers/sync/sync_providers.h"
#include "app/services/api/api_client.h"
#include "app/services/auth/manager_authorizer.h"
#include "app/services/sales/transaction_chain.h"
#include "app/services/sync/sync_service.h"
#include "app/ui/widgets/auth/manager_pin_entry.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/sync/failed_sale_card.h"
#include "tests/ui/support/terminal_fixture.h"
#include "tools/dev_server/sync_backend.h"

namespace morvane {
namespace {

using nlohmann::json;
using testing::findAs;
using testing::findByName;
using testing::pump;

constexpr char kLongId[] = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr char kOverCeiling[] =
    R"({"code":"discount_over_ceiling","error":"Too much off","payload":{"max_percent":20}})";

class FailedSalesScreenTest : public testing::TerminalFixture {
 protected:
  void SetUp() override {
    TerminalFixture::SetUp();
    backend_ = dev::SyncBackend::install(server_);
    storeIssuedTokens("u1");
    registerDevice(std::nullopt);
    // The client's own pauses between retries would make "no answer" take seconds.
    container_.overrideWith(reconcileServiceProvider, [this](Ref& ref) {
      return std::make_shared<ReconcileService>(std::make_shared<ApiClient>(client()),
                                                ref.watch(databaseProvider));
    });
  }
  ApiClientOptions client() {
    ApiClientOptions options;
    options.store = store_;
    options.clock = clock_.get();
    options.retryDelays = {};
    return options;
  }
  void exec(std::string sql, SqlArgs args = {}) {
    runUntilDone(db_->run([sql, args](Connection& c) { c.execute(sql, args); }));
  }
  void storeFailed(const std::string& id, double total, std::int64_t attempts,
                   const std::string& error) {
    exec(
        "INSERT INTO \"transactions\" (\"id\", \"business_id\", \"user_id\", \"device_id\", "
        "\"status\", \"created_at\", \"completed_at\", \"seq_no\", \"checksum\", \"sync_status\", "
        "\"grand_total\", \"sync_attempts\", \"last_sync_error\") "
        "VALUES (?, 'b1', 'u1', 'dev-7', 'completed', 1772330400, 1772330400, 1, 'c', 'failed', "
        "?, ?, ?)",
        {id, total, attempts, error});
  }
  FailedSalesScreen& open(const std::string& role = "owner") {
    signIn("fnb", role);
    openShift("2026-03-01T08:00:00.000", "50000.0");
    app_->router().go("/pos/failed-sales");
    pump();
    auto* s = dynamic_cast<FailedSalesScreen*>(&screen());
    EXPECT_NE(s, nullptr) << "shown: " << screenName();
    EXPECT_TRUE(waitFor([&] { return !list()->state().isLoading; }));
    return *s;
  }
  std::shared_ptr<AsyncNotifier<std::vector<Transaction>>> list() {
    return container_.read(failedSalesListProvider);
  }
  Gtk::Widget* card(const std::string& id) { return findByName(*app_, "failed-sale-card-" + id); }
  std::string cardLabel(const std::string& id, const char* name) {
    auto* label = findAs<Gtk::Label>(*card(id), name);
    return label ? label->get_text().raw() : "(none)";
  }
  void press(const char* action, const std::string& id) {
    clickOn("failed-sale-toggle-" + id);
    clickOn(std::string("failed-sale-") + action + "-" + id);
  }
  bool toastSays(const std::string& text) {
    return waitFor([&] { return app_->toastShown() && app_->toastText() == text; });
  }
  std::string column(const std::string& id, const std::string& name) {
    return runUntilDone(db_->run([id, name](Connection& c) {
      auto row = c.selectFirst("SELECT \"" + name + "\" FROM \"transactions\" WHERE id = ?", {id});
      if (!row || row->at(0).isNull()) return std::string("NULL");
      const SqlValue& value = row->at(0);
      if (value.kind() == SqlValue::Kind::integer) return std::to_string(value.integer());
      if (value.kind() == SqlValue::Kind::real) return fmt::format("{}", value.real());
      return value.text();
    }));
  }
  void typePin(const std::string& pin) {
    for (char digit : pin) clickOn(std::string("pin-key-") + digit);
  }
  // A cash sale of `items` at `total`, paid `tendered` with `change` back, stored and then
  // refused by the server as short: what the review offers to adjust.
  std::string refusedCashSale(std::vector<CartItem> items, double total, double tendered,
                              double change) {
    TransactionChain chain(*db_);
    NewSale sale;
    sale.businessId = "b1";
    sale.userId = "u1";
    sale.deviceId = "dev-7";
    sale.items = std::move(items);
    sale.subtotal = total;
    sale.grandTotal = total;
    sale.payment = {"cash", tendered, change, std::nullopt};
    const std::string id = runUntilDone(chain.createAndSaveTransaction(sale));
    exec(
        "UPDATE \"transactions\" SET \"sync_status\" = 'failed', \"last_sync_error\" = ? "
        "WHERE \"id\" = ?",
        {R"({"code":"totals_shortfall","error":"Payment is short by 12.50","payload":{}})", id});
    return id;
  }
  // A Milk Tea of 10,000 K (`quantity` of them on the charge) sold for cash and taken by the
  // server, whose room charge "late-1" to Su Su, Room 120, was cancelled here and then booked.
  std::string cashSaleWithLateCharge(int quantity) {
    const std::string id = refusedCashSale(
        {CartItem(CartProduct{"tea", "Milk Tea", 10000}, {.quantity = 1})}, 10000, 10000, 0);
    exec("UPDATE transactions SET sync_status = 'synced', last_sync_error = NULL, synced_at = 0 "
         "WHERE id = ?",
         {id});
    exec(
        "INSERT INTO pending_room_charges (id, reservation_id, guest_name, room_name, items, "
        "total_amount, transaction_id, created_at, sync_status, sent_at, cancelled_at, paid_for) "
        "VALUES ('late-1', 'r1', 'Su Su', '120', ?, 10000, 'late-1', 0, 'synced', 0, 0, ?)",
        {"[{\"description\": \"Milk Tea\", \"quantity\": " + std::to_string(quantity) + "}]",
         "order " + id});
    return id;
  }
  // An owner adjusts the refused sale `id` and accepts: its lines are on the sale screen.
  void adjustAsOwner(const std::string& id) {
    open("owner");
    ASSERT_TRUE(waitFor([&] { return card(id) != nullptr; }));
    press("adjust", id);
    ASSERT_TRUE(waitFor([&] { return findByName(*app_, "dialog-action-accepted") != nullptr; }));
    clickOn("dialog-action-accepted");
    ASSERT_TRUE(waitFor([&] { return screenName() == "pos-screen"; })) << screenName();
  }
  // The screens go, then every object of the container, without a turn of the loop in between:
  // work still running must need neither.
  void dropScreensAndContainer() {
    window_.window().remove();
    app_.reset();
    container_.dispose();
  }

  std::shared_ptr<dev::SyncBackend> backend_;
};

TEST_F(FailedSalesScreenTest, CardsExplainTheRefusalAndRetryQueuesTheSaleAgain) {
  storeFailed(kLongId, 5000, 10, kOverCeiling);
  storeFailed("short-sale-1", 2500, 1, "Outlet closed");
  open();
  ASSERT_TRUE(waitFor([&] { return card(kLongId) != nullptr; }));
  EXPECT_EQ(labelText("failed-sales-count"), "2");
  EXPECT_EQ(labelText("failed-sales-total"), "Total: 7,500 K");
  EXPECT_EQ(cardLabel(kLongId, "failed-sale-id"), "0f8fad5b-d9c\u2026");
  EXPECT_EQ(cardLabel(kLongId, "failed-sale-attempts"), "10 attempts");
  EXPECT_EQ(cardLabel(kLongId, "failed-sale-message"),
            "Discount exceeds the 20% limit. Reduce the discount to continue.");
  EXPECT_EQ(cardLabel("short-sale-1", "failed-sale-id"), "short-sale-1");
  EXPECT_EQ(cardLabel("short-sale-1", "failed-sale-attempts"), "1 attempt");
  EXPECT_EQ(cardLabel("short-sale-1", "failed-sale-message"), "Outlet closed");
  expectLaidOut("two failed sales");

  press("retry", kLongId);
  EXPECT_TRUE(toastSays("Sale 0f8fad5b\u2026 queued for retry"));
  EXPECT_TRUE(waitFor([&] { return card(kLongId) == nullptr; }));
  EXPECT_EQ(labelText("failed-sales-count"), "1");
  // Queued again (the sync run it started may already have sent it).
  EXPECT_NE(column(kLongId, "sync_status"), "failed");
}

// The terminal closes while a retry's write waits for the database worker, which takes it only as
// the container goes; the close still runs it, and the retry hears so and lets go of the service
// as the terminal closes, not in whatever runs on the loop next, or never.
TEST_F(FailedSalesScreenTest, ARetryStillWaitingWhenTheTerminalClosesEndsAsItCloses) {
  storeFailed("plain-1", 2500, 10, "Outlet closed");
  open();
  ASSERT_TRUE(waitFor([&] { return card("plain-1") != nullptr; }));
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  db_->submit([released](Connection&) { released.wait(); },
              [](std::exception_ptr, std::uint64_t) {});
  const Provider<bool> releasedOnDispose("releasedOnDispose", [&release](Ref& ref) {
    ref.onDispose([&release] { release.set_value(); });
    return std::make_shared<bool>(true);
  });
  container_.read(releasedOnDispose);
  const std::weak_ptr<ReconcileService> service = container_.read(reconcileServiceProvider);
  press("retry", "plain-1");
  closeTerminal();
  EXPECT_TRUE(service.expired());
}

// The server's refusal is stored as the text it came in, so no answer's nesting limit measured
// it: parsed again unbounded it crashed the terminal each time the review opened.
TEST_F(FailedSalesScreenTest, AnErrorTextNestedPastTheLimitReadsAsUnknown) {
  storeFailed("deep-1", 2500, 1,
              R"({"code":"invalid_sale","error":"bad","payload":{"d":)" + std::string(100000, '[') +
                  std::string(100000, ']') + "}}");
  open();
  ASSERT_TRUE(waitFor([&] { return card("deep-1") != nullptr; }));
  EXPECT_EQ(cardLabel("deep-1", "failed-sale-message"), "Unknown error");
  press("reconcile", "deep-1");  // reads the refusal again for its figures
  ASSERT_TRUE(waitFor([&] { return findByName(*app_, "reconcile-details") != nullptr; }));
  clickOn("dialog-action-cancel");
}

TEST_F(FailedSalesScreenTest, AnOwnerReconcilesAndTheServerHearsBothTotals) {
  storeFailed("shortfall-1", 10000, 10,
              R"({"code":"totals_shortfall","payload":{"shortfall":1500,"tendered_total":10000,)"
              R"("server_grand_total":11500}})");
  storeFailed("plain-1", 2500, 10, "Outlet closed");
  // Accepted by the server at another total (a sale push's answer): both figures go with it.
  const std::string disagreement =
      "This till took 3000 for this sale and the server booked 0. Check what the customer paid, "
      "then retry it or void and reconcile it.";
  storeFailed("disagree-1", 3000, 0,
              json{{"code", "totals_disagree"},
                   {"error", disagreement},
                   {"payload", {{"server_grand_total", 0}, {"tendered_total", 3000}}}}
                  .dump());
  open("owner");
  ASSERT_TRUE(waitFor([&] { return card("disagree-1") != nullptr; }));
  EXPECT_EQ(cardLabel("disagree-1", "failed-sale-message"), disagreement);
  expectLaidOut("a sale the server booked at another total, for review");

  const struct {
    const char* id;
    json body;
  } cases[] = {
      {"shortfall-1",
       {{"client_uuid", "shortfall-1"},
        {"tendered_total", 10000.0},
        {"server_grand_total", 11500.0},
        {"reason",
         "Operator reconciled failed sale: Payment is short by 1500. The server total exceeds "
         "the amount tendered."}}},
      {"plain-1",
       {{"client_uuid", "plain-1"},
        {"tendered_total", 2500.0},
        {"server_grand_total", 2500.0},
        {"reason", "Operator reconciled failed sale: Outlet closed"}}},
      {"disagree-1",
       {{"client_uuid", "disagree-1"},
        {"tendered_total", 3000.0},
        {"server_grand_total", 0.0},
        {"reason", "Operator reconciled failed sale: " + disagreement}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    press("reconcile", c.id);
    ASSERT_TRUE(waitFor([&] { return findByName(*app_, "reconcile-details") != nullptr; }));
    clickOn("dialog-action-accepted");
    EXPECT_TRUE(
        toastSays(std::string("Sale ") + std::string(c.id).substr(0, 8) + "\u2026 reconciled"));
    ASSERT_FALSE(backend_->reconciliations.empty());
    EXPECT_EQ(backend_->reconciliations.back(), c.body);
    EXPECT_EQ(column(c.id, "sync_status"), "reconciled");
    EXPECT_TRUE(waitFor([&] { return card(c.id) == nullptr; }));
  }
  EXPECT_TRUE(waitFor([&] { return findByName(*app_, "failed-sales-empty")->get_is_drawable(); }));
}

// The server's acceptance is what reconciles the sale, so the local row follows it even when the
// staff have left the screen while the call ran.
TEST_F(FailedSalesScreenTest, AReconciliationAcceptedAfterTheScreenClosedStillMarksTheSale) {
  storeFailed("plain-1", 2500, 10, "Outlet closed");
  backend_->reconcileAnswer =
      dev::DevReply::json({{"status", "reconciled"}, {"client_uuid", "plain-1"}}).held();
  open("owner");
  ASSERT_TRUE(waitFor([&] { return card("plain-1") != nullptr; }));
  press("reconcile", "plain-1");
  ASSERT_TRUE(waitFor([&] { return findByName(*app_, "reconcile-details") != nullptr; }));
  clickOn("dialog-action-accepted");
  ASSERT_TRUE(waitFor([&] { return backend_->reconciliations.size() == 1; }));
  app_->router().go("/dashboard");
  ASSERT_TRUE(server_.answerDelayedNow());
  EXPECT_TRUE(waitFor([&] { return column("plain-1", "sync_status") == "reconciled"; }));
}

TEST_F(FailedSalesScreenTest, NoAnswerLeavesTheSaleFailed) {
  storeFailed("plain-1", 2500, 10, "Outlet closed");
  backend_->reconcileAnswer = dev::DevReply::drop();
  open("admin");
  ASSERT_TRUE(waitFor([&] { return card("plain-1") != nullptr; }));
  press("reconcile", "plain-1");
  ASSERT_TRUE(waitFor([&] { return findByName(*app_, "reconcile-details") != nullptr; }));
  clickOn("dialog-action-accepted");
  EXPECT_TRUE(toastSays(FailedSalesScreen::kUnreachable));
  EXPECT_EQ(column("plain-1", "sync_status"), "failed");
  EXPECT_NE(card("plain-1"), nullptr);
}

TEST_F(FailedSalesScreenTest, ARoleThatIsNotExactlyAManagersAsksForAManagersPin) {
  storeFailed("plain-1", 2500, 10, "Outlet closed");
  addUser("boss", "manager", "4321");
  addUser("till", "cashier", "1111");
  open("Manager");
  ASSERT_TRUE(waitFor([&] { return card("plain-1") != nullptr; }));

  press("reconcile", "plain-1");
  ASSERT_TRUE(waitFor([&] { return findByName(*app_, "manager-pin-dialog") != nullptr; }));
  typePin("1111");  // checked on its own once the fourth digit is in
  EXPECT_TRUE(waitFor([&] { return labelText("manager-pin-error") == "Invalid PIN"; }));
  clickOn("manager-pin-cancel");
  EXPECT_TRUE(waitFor([&] { return findByName(*app_, "manager-pin-dialog") == nullptr; }));
  EXPECT_TRUE(backend_->reconciliations.empty());

  clickOn("failed-sale-reconcile-plain-1");
  ASSERT_TRUE(waitFor([&] { return findByName(*app_, "manager-pin-dialog") != nullptr; }));
  typePin("4321");
  ASSERT_TRUE(waitFor([&] { return findByName(*app_, "reconcile-details") != nullptr; }));
  clickOn("dialog-action-accepted");
  EXPECT_TRUE(waitFor([&] { return backend_->reconciliations.size() == 1; }));
}

// The check reads the users on the database's worker; the dialog and the container let go of the
// authorizer before it answers, and the check still ends, counting the wrong PIN.
TEST_F(FailedSalesScreenTest, AManagersPinStillBeingCheckedWhenTheTerminalClosesIsCheckedToTheEnd) {
  storeFailed("plain-1", 2500, 10, "Outlet closed");
  addUser("till", "cashier", "1111");
  open("cashier");
  ASSERT_TRUE(waitFor([&] { return card("plain-1") != nullptr; }));
  press("reconcile", "plain-1");
  ASSERT_TRUE(waitFor([&] { return findByName(*app_, "manager-pin-dialog") != nullptr; }));
  typePin("1111");
  // One turn of the loop at a time, so that the check is caught while it waits.
  ASSERT_TRUE(pumpUntil([&] {
    auto* entry = findAs<ManagerPinEntry>(*app_, "manager-pin-entry");
    return entry != nullptr && entry->checking();
  }));
  dropScreensAndContainer();
  EXPECT_TRUE(pumpUntil([&] { return store_->values.count(ManagerAuthorizer::kGuardKey) != 0; }));
}

TEST_F(FailedSalesScreenTest, AdjustAndRetryCorrectsARefusedSaleInItsPlaceAndTheServerTakesIt) {
  exec(
      "INSERT INTO \"products\" (\"id\", \"business_id\", \"name\", \"price\") VALUES "
      "('latte', 'b1', 'Latte', 3500)");
  // Two lattes at 30 % off, over the server's 20 % ceiling.
  TransactionChain chain(*db_);
  NewSale sale;
  sale.businessId = "b1";
  sale.userId = "u1";
  sale.deviceId = "dev-7";
  sale.items = {CartItem(
      CartProduct{"latte", "Latte", 3500},
      {.quantity = 2, .notes = "oat milk", .discountType = "percentage", .discountValue = 30})};
  sale.subtotal = 4900;
  sale.discountTotal = 2100;
  sale.grandTotal = 4900;
  sale.payment = {"cash", 5000, 100, std::nullopt};
  const std::string id = runUntilDone(chain.createAndSaveTransaction(sale));
  const auto before = runUntilDone(db_->transactionDao().getTransaction(id));

  // The server refuses it ten times; then the terminal gives it up.
  backend_->refused[id] = kOverCeiling;
  SyncService pusher(
      ApiClient(client()), db_, "dev-7", [] { return true; }, clock_);
  for (int i = 0; i < 10; ++i) {
    runUntilDone(pusher.pushTransactions());
    // The database keeps the real time: each try is made due at once rather than waited for.
    exec("UPDATE \"transactions\" SET \"last_attempt_at\" = NULL WHERE \"id\" = ?", {id});
  }
  ASSERT_EQ(column(id, "sync_status"), "failed")
      << column(id, "sync_attempts") << " " << column(id, "last_sync_error") << " "
      << backend_->pushRequests;
  const int pushesWhenGivenUp = backend_->pushRequests;

  open("owner");
  ASSERT_TRUE(waitFor([&] { return card(id) != nullptr; }));
  press("adjust", id);
  ASSERT_TRUE(waitFor([&] { return labelText("adjust-heading") == "Discount Exceeds Limit"; }));
  EXPECT_EQ(labelText("adjust-detail"), "The maximum discount allowed is 20%.");
  clickOn("dialog-action-accepted");
  ASSERT_TRUE(waitFor([&] { return location() == "/pos?txn_id=" + id; }));

  // The sale screen holds the sale's line whole, bound to the sale; nothing is queued yet.
  auto cart = container_.read(cartProvider);
  ASSERT_TRUE(waitFor([&] { return screenName() == "pos-screen"; })) << screenName();
  pump();
  ASSERT_EQ(cart->state().items.size(), 1u);
  EXPECT_EQ(cart->state().heldTxnId, id);
  EXPECT_EQ(cart->state().items[0].notes(), "oat milk");
  EXPECT_EQ(cart->state().items[0].discountValue(), 30);
  EXPECT_EQ(column(id, "sync_status"), "failed");
  runUntilDone(pusher.pushTransactions());
  EXPECT_EQ(backend_->pushRequests, pushesWhenGivenUp);

  // The operator lowers the discount and pays.
  cart->setItemDiscount(0, "percentage", 10);
  runUntilDone(readyCartForPayment(*db_, *cart, {"b1", "u1"}));
  const CartState paid = cart->state();
  ASSERT_EQ(paid.items.size(), 1u);  // the cart is the whole corrected sale
  EXPECT_EQ(paid.grandTotal(), 6300);
  // The customer paid 4,900 already (5,000 less 100 change): only the difference is taken.
  runUntilDone(chain.completeFailedTransaction(
      OrderCompletion{id, paid.taxConfig, {}, {"cash", 1400, 0, std::nullopt}}, paid.items));

  const auto after = runUntilDone(db_->transactionDao().getTransaction(id));
  ASSERT_TRUE(after);
  EXPECT_EQ(after->seqNo, before->seqNo);
  EXPECT_EQ(after->prevHash, before->prevHash);
  EXPECT_EQ(after->checksum, before->checksum);
  EXPECT_EQ(after->createdAt, before->createdAt);
  EXPECT_EQ(after->grandTotal, 6300);
  const auto payments = runUntilDone(db_->transactionDao().getPaymentsForTransaction(id));
  ASSERT_EQ(payments.size(), 2u);
  EXPECT_EQ(payments[0].amount, 5000);  // as first taken
  EXPECT_EQ(payments[0].changeAmount, 100);
  EXPECT_EQ(payments[1].amount, 1400);
  EXPECT_EQ(after->syncStatus, "pending");

  backend_->refused.erase(id);
  runUntilDone(pusher.pushTransactions());
  EXPECT_EQ(column(id, "sync_status"), "synced");
  ASSERT_FALSE(backend_->sales.empty());
  EXPECT_EQ(backend_->sales.back()["client_uuid"], id);
  EXPECT_EQ(backend_->sales.back()["grand_total"], 6300.0);
  EXPECT_EQ(backend_->sales.back()["payments"].size(), 2u);
}

// The customer of a refused sale paid already: paying its correction says so, keeps what was
// taken, and asks for nothing more when the total stands.
TEST_F(FailedSalesScreenTest, PayingACorrectedSaleKeepsWhatWasPaidAndAsksNoSecondTime) {
  exec(
      "INSERT INTO \"products\" (\"id\", \"business_id\", \"name\", \"price\") VALUES "
      "('cake', 'b1', 'Cake', 3680)");
  const std::string id =
      refusedCashSale({CartItem(CartProduct{"cake", "Cake", 3680}, {.quantity = 1})}, 3680, 5000,
                      1320);
  adjustAsOwner(id);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(waitFor([&] {
    auto* pay = findAs<Gtk::Button>(*app_, "cart-pay");
    return pay != nullptr && pay->get_sensitive();
  }));
  clickOn("cart-pay");
  ASSERT_TRUE(waitFor([&] { return location() == "/pos/payment"; }));
  ASSERT_TRUE(shows("payment-paid-before"));
  EXPECT_EQ(labelText("payment-paid-before"),
            "Paid 3,680 K before the correction — nothing more to collect");
  auto* complete = findAs<Gtk::Button>(*app_, "payment-complete");
  ASSERT_NE(complete, nullptr);
  EXPECT_EQ(complete->get_label(), "Complete Sale — 0 K");
  EXPECT_TRUE(complete->get_sensitive());
  expectLaidOut("paying a corrected sale already paid");

  clickOn("payment-complete");
  ASSERT_TRUE(waitFor([&] { return location().rfind("/pos/receipt", 0) == 0; })) << location();
  const auto payments = runUntilDone(db_->transactionDao().getPaymentsForTransaction(id));
  ASSERT_EQ(payments.size(), 1u);
  EXPECT_EQ(payments[0].paymentMethod, "cash");
  EXPECT_EQ(payments[0].amount, 5000);
  EXPECT_EQ(payments[0].changeAmount, 1320);
  EXPECT_EQ(column(id, "grand_total"), "3680");
  EXPECT_EQ(column(id, "sync_status"), "pending");
}

// A correction below what was paid: the cashier is told what to hand back, and the sale stores it
// as change, so the receipt, the drawer and the shift's figures agree.
TEST_F(FailedSalesScreenTest, ACorrectionBelowWhatWasPaidSaysWhatToGiveBack) {
  exec(
      "INSERT INTO \"products\" (\"id\", \"business_id\", \"name\", \"price\") VALUES "
      "('tea', 'b1', 'Milk Tea', 2070), ('puff', 'b1', 'Chicken Puff', 1725)");
  const std::string id =
      refusedCashSale({CartItem(CartProduct{"tea", "Milk Tea", 2070}, {.quantity = 1}),
                       CartItem(CartProduct{"puff", "Chicken Puff", 1725}, {.quantity = 1})},
                      3795, 5000, 1205);
  adjustAsOwner(id);
  ASSERT_FALSE(HasFatalFailure());
  auto cart = container_.read(cartProvider);
  ASSERT_TRUE(waitFor([&] { return cart->state().items.size() == 2u; }));
  cart->removeItemAt(1);  // the puff was never served
  ASSERT_TRUE(waitFor([&] {
    auto* pay = findAs<Gtk::Button>(*app_, "cart-pay");
    return pay != nullptr && pay->get_sensitive();
  }));
  clickOn("cart-pay");
  ASSERT_TRUE(waitFor([&] { return location() == "/pos/payment"; }));
  ASSERT_TRUE(waitFor([&] { return shows("payment-paid-before"); }));
  EXPECT_EQ(labelText("payment-paid-before"),
            "Paid 3,795 K before the correction — Give back 1,725 K");
  expectLaidOut("a correction below what was paid");

  clickOn("payment-complete");
  ASSERT_TRUE(waitFor([&] { return location().rfind("/pos/receipt", 0) == 0; })) << location();
  const auto payments = runUntilDone(db_->transactionDao().getPaymentsForTransaction(id));
  ASSERT_EQ(payments.size(), 2u);
  EXPECT_EQ(payments[0].amount, 5000);
  EXPECT_EQ(payments[0].changeAmount, 1205);  // handed over then
  EXPECT_EQ(payments[1].amount, 0);
  EXPECT_EQ(payments[1].changeAmount, 1725);  // handed over now
  EXPECT_EQ(column(id, "grand_total"), "2070");
  const SalesSummary summary =
      runUntilDone(db_->transactionDao().getSalesSummarySince(DateTime::fromTimePoint({})));
  EXPECT_EQ(summary.totalSales, 2070);
  EXPECT_EQ(summary.paymentBreakdown.at("cash"), 2070);
}

// A sale paid in cash, taken by the server, whose room charge was cancelled here and then booked
// late: this terminal's own review lists it, and its card offers the review's own answers, not the
// remedies of a refused sale. "Give back", with a manager's PIN, voids the cash sale with its
// reason and sends its lines again as a new sale paid by the charge, never the old sale again
// under its id.
TEST_F(FailedSalesScreenTest, APaidTwiceSaleIsCorrectedByAVoidAndANewSale) {
  const std::string id = cashSaleWithLateCharge(2);
  exec("INSERT INTO room_charge_reviews (id, charge_id, transaction_id, kind, amount, raised_at) "
       "VALUES ('rv-1', 'late-1', ?, 'booked_late', 10000, 0)",
       {id});
  addUser("boss", "manager", "4321");
  open("cashier");
  ASSERT_TRUE(waitFor([&] { return card(id) != nullptr; }));
  EXPECT_NE(labelText("failed-sale-message").find("this terminal's review"), std::string::npos);
  ASSERT_TRUE(
      waitFor([&] { return findByName(*app_, "failed-sale-answer-hand-back-" + id) != nullptr; }));
  // The card, not only the dialog, says whose folio to look at and for what.
  EXPECT_EQ(cardLabel(id, "failed-sale-subject"), "Folio of Su Su, Room 120: Milk Tea \u00d72.");
  clickOn("failed-sale-toggle-" + id);
  EXPECT_EQ(findAs<Gtk::Button>(*app_, "failed-sale-answer-hand-back-" + id)->get_label(),
            "Give back 10,000 K");
  EXPECT_NE(findByName(*app_, "failed-sale-answer-taken-off-" + id), nullptr);
  EXPECT_EQ(findByName(*app_, "failed-sale-answer-other-till-" + id), nullptr)
      << "the folio names it";
  for (const char* remedy : {"retry", "adjust", "reconcile"}) {
    EXPECT_EQ(findByName(*app_, std::string("failed-sale-") + remedy + "-" + id), nullptr)
        << remedy;
  }
  EXPECT_NE(labelText("failed-sale-message").find("Give back 10,000 K: it is handed to the guest"),
            std::string::npos)
      << labelText("failed-sale-message");
  expectLaidOut("a sale paid twice offers its review's answers");
  // The PIN's Cancel records nothing.
  clickOn("failed-sale-answer-hand-back-" + id);
  ASSERT_TRUE(waitFor([&] { return findByName(*app_, "pin-key-1") != nullptr; }));
  expectLaidOut("a manager's PIN to give back 10,000 K");
  dynamic_cast<OverlayHost&>(*app_).closeTop(std::nullopt);
  ASSERT_TRUE(waitFor([&] { return findByName(*app_, "pin-key-1") == nullptr; }));
  EXPECT_EQ(column(id, "status"), "completed");
  EXPECT_EQ(backend_->sales.size(), 0u);

  clickOn("failed-sale-answer-hand-back-" + id);
  ASSERT_TRUE(waitFor([&] { return findByName(*app_, "pin-key-1") != nullptr; }));
  typePin("4321");
  ASSERT_TRUE(toastSays("10,000 K given back from the drawer: Sale " + id.substr(0, 8) +
                        "\u2026 voided, its items sold again as paid by room"));
  EXPECT_TRUE(waitFor([&] { return backend_->sales.size() == 1u && backend_->voids.size() == 1u; }));
  EXPECT_EQ(column(id, "status"), "voided");
  EXPECT_EQ(backend_->voids[0].value("client_uuid", ""), id);
  EXPECT_NE(backend_->sales[0].value("client_uuid", ""), id);
  ASSERT_EQ(backend_->sales[0].at("payments").size(), 1u);
  EXPECT_EQ(backend_->sales[0].at("payments")[0].at("payment_method"), "charge_to_room");
  EXPECT_EQ(runUntilDone(db_->run([](Connection& c) {
              return c
                  .selectFirst(
                      "SELECT verdict || ' ' || settled_by || ' ' || amount FROM "
                      "room_charge_settlements",
                      {})
                  ->at(0)
                  .text();
            })),
            "handed_back boss 10000.0");
  EXPECT_TRUE(waitFor([&] { return card(id) == nullptr; }));
}

// A charge a manager called "another till's" that the folio then names by its id is reviewed
// again: the new review's card says what was answered before, and when, beside its own words.
TEST_F(FailedSalesScreenTest, AReviewOpenedAgainShowsTheEarlierAnswer) {
  const std::string id = cashSaleWithLateCharge(1);
  const DateTime answered = DateTime::local(2026, 12, 18, 8, 20);
  exec("INSERT INTO room_charge_settlements (id, charge_id, verdict, settled_by, settled_at, "
       "transaction_id, amount) VALUES ('s-0', 'late-1', 'other_till', 'boss', ?, ?, 0)",
       {answered, id});
  exec("INSERT INTO room_charge_reviews (id, charge_id, transaction_id, kind, amount, raised_at, "
       "settled_at, settlement_id) VALUES ('rv-0', 'late-1', ?, 'folio_unclear', 10000, 0, ?, "
       "'s-0'), ('rv-1', 'late-1', ?, 'booked_late', 10000, 0, NULL, NULL)",
       {id, answered, id});
  open("cashier");
  ASSERT_TRUE(
      waitFor([&] { return findByName(*app_, "failed-sale-answer-hand-back-" + id) != nullptr; }));
  const std::string words = labelText("failed-sale-message");
  EXPECT_NE(words.find("Paid twice (this terminal's review)"), std::string::npos) << words;
  EXPECT_NE(words.find("Answered before, 18 Dec 2026 08:20: \u201cIt is another till's\u201d."),
            std::string::npos)
      << words;
  expectLaidOut("a review opened again names the earlier answer");
}

// A server's refusal whose code reads "paid twice" is the server's words: Retry sends the sale
// again as an ordinary refused sale, and nothing asks to give money back.
TEST_F(FailedSalesScreenTest, AServersPaidTwiceRefusalIsNeverAReview) {
  const std::string id = refusedCashSale(
      {CartItem(CartProduct{"tea", "Milk Tea", 5000}, {.quantity = 1})}, 5000, 5000, 0);
  exec(
      "INSERT INTO pending_room_charges (id, reservation_id, room_name, items, total_amount, "
      "transaction_id, created_at, sync_status, sent_at, paid_for) VALUES ('other', 'r1', '120', "
      "'[]', 15000, 'other', 0, 'synced', 0, 'order someone-else')");
  exec("UPDATE transactions SET last_sync_error = ? WHERE id = ?",
       {std::string(R"({"code": "room_charge_paid_twice", "error": "Paid twice: give the guest )"
                    R"(back 15,000 K from the drawer.", "payload": {"room_charge_id": "other", )"
                    R"("room_charge": 15000}})"),
        id});
  open("owner");
  ASSERT_TRUE(waitFor([&] { return card(id) != nullptr; }));
  press("retry", id);
  EXPECT_TRUE(toastSays("Sale " + id.substr(0, 8) + "\u2026 queued for retry"));
  EXPECT_EQ(findByName(*app_, "dialog-action-hand-back"), nullptr);
  EXPECT_EQ(runUntilDone(db_->run([](Connection& c) {
              return c.selectFirst("SELECT count(*) FROM room_charge_settlements", {})
                  ->at(0)
                  .integer();
            })),
            0);
}

// "⚠ 2 failed" counts what Failed Sales lists, from the same list: two orders whose room charges
// were refused for good (the guests checked out) are listed while unpaid, each with its guest, room
// and lines and one remedy, taking its payment; once both are paid the pill and the list are clear.
// A count of the other queues' refusals (the sync's last count, told in the settings) is no
// failed sale. Before, the pill read the larger of that count and the failed sales: "2 failed" over
// an empty review, and still after both orders were paid.
TEST_F(FailedSalesScreenTest, ThePillCountsWhatTheReviewListsUntilTheOrdersArePaid) {
  signIn("hotel", "owner");
  openShift("2026-03-01T08:00:00.000", "50000.0");
  online(true);
  std::shared_ptr<CartNotifier> cart = container_.read(cartProvider);
  struct Order {
    const char* guest;
    const char* room;
    const char* item;
    double price;
    std::string id;
  } orders[] = {{"Ko Aung Min", "301", "Draught Beer", 4600, ""},
                {"Lost Answer", "101", "Mohinga", 4025, ""}};
  for (Order& order : orders) {
    cart->addItem({order.item, order.item, order.price});
    order.id = runUntilDone(holdCart(*db_, *cart, {"b1", "u1"})).value_or("");
    ASSERT_FALSE(order.id.empty());
    exec(
        "INSERT INTO pending_room_charges (id, reservation_id, guest_name, room_name, items, "
        "total_amount, transaction_id, created_at, sync_status, sync_attempts, last_sync_error, "
        "paid_for) VALUES (?, 'r1', ?, ?, ?, ?, ?, 0, 'failed', 4, "
        "'reservation checked out; not on the guest''s folio', ?)",
        {"charge-" + order.id, std::string(order.guest), std::string(order.room),
         json::array({{{"description", order.item}, {"quantity", 1}}}).dump(), order.price,
         "charge-" + order.id, "order " + order.id});
  }
  // What the sync last counted over every queue: no failed sale among them.
  container_.read(syncProvider)->setSyncHealth(3, std::string("Waste record refused"));
  const auto pillText = [&] {
    app_->router().go("/dashboard");
    pump();
    EXPECT_TRUE(shows("sync-indicator"));
    return labelText("sync-indicator-text").raw();
  };
  const auto listedRows = [&] {
    std::size_t rows = 0;
    for (const Order& order : orders) rows += card(order.id) != nullptr;
    return rows;
  };

  EXPECT_EQ(pillText(), "2 failed");
  expectLaidOut("the pill counts two refused room charges");
  clickOn("sync-indicator");
  ASSERT_TRUE(waitFor([&] { return screenName() == "failed-sales-screen"; })) << screenName();
  ASSERT_TRUE(waitFor([&] { return listedRows() == 2; }));
  EXPECT_EQ(labelText("failed-sales-count"), "2") << "the pill's count is the review's";
  for (const Order& order : orders) {
    SCOPED_TRACE(order.guest);
    EXPECT_EQ(cardLabel(order.id, "failed-sale-subject"),
              fmt::format("Folio of {}, Room {}: {}.", order.guest, order.room, order.item));
    EXPECT_NE(cardLabel(order.id, "failed-sale-message").find("not booked"), std::string::npos);
  }
  clickOn("failed-sale-toggle-" + orders[0].id);
  EXPECT_EQ(findByName(*card(orders[0].id), "failed-sale-retry-" + orders[0].id), nullptr)
      << "an order never sent is not retried";
  expectLaidOut("two unpaid orders whose room charges were refused");

  // The first is taken up from its card and paid in cash.
  clickOn("failed-sale-pay-" + orders[0].id);
  ASSERT_TRUE(waitFor([&] { return screenName() == "pos-screen"; })) << screenName();
  EXPECT_EQ(cart->state().recalledTxnId, orders[0].id) << "the cart takes up that very order";
  ASSERT_EQ(cart->state().items.size(), 1u);
  EXPECT_EQ(cart->state().items[0].product().name, orders[0].item);
  payDueAmount();
  EXPECT_EQ(pillText(), "1 failed");
  clickOn("sync-indicator");
  ASSERT_TRUE(waitFor([&] { return screenName() == "failed-sales-screen"; })) << screenName();
  ASSERT_TRUE(waitFor([&] { return listedRows() == 1; }));
  EXPECT_EQ(card(orders[0].id), nullptr);
  EXPECT_EQ(labelText("failed-sales-count"), "1");

  // The second is paid the same way: nothing is left to count or list.
  clickOn("failed-sale-toggle-" + orders[1].id);
  clickOn("failed-sale-pay-" + orders[1].id);
  ASSERT_TRUE(waitFor([&] { return screenName() == "pos-screen"; })) << screenName();
  payDueAmount();
  EXPECT_EQ(pillText().find("failed"), std::string::npos) << pillText();
  app_->router().go("/pos/failed-sales");
  ASSERT_TRUE(waitFor([&] { return shows("failed-sales-empty"); }));
  EXPECT_EQ(listedRows(), 0u);
  expectLaidOut("both orders paid: nothing failed");
}

// A KTV bill closed with "Pay Now" whose room charge the server booked after it was cancelled here
// has no sale: its review stands in Failed Sales as a card naming the guest, the room, the KTV room
// and the amount, is counted by the pill, and is answered there with a manager's PIN, once.
TEST_F(FailedSalesScreenTest, AKtvBillPaidTwiceIsListedCountedAndGivenBackOnce) {
  const std::string bill = "ktv ruby-1";
  exec("INSERT INTO ktv_sessions (id, room_id, room_name, started_at, ended_at, grand_total, "
       "status, bill_closed_at) VALUES ('ruby-1', 'kr-1', 'Ruby', 0, 60, 12000, 'ended', 60)");
  exec("INSERT INTO pending_room_charges (id, reservation_id, guest_name, room_name, items, "
       "total_amount, transaction_id, created_at, sync_status, sent_at, cancelled_at, paid_for) "
       "VALUES ('late-k', 'r1', 'Su Su', '120', '[{\"description\": \"KTV Ruby\", \"quantity\": "
       "1}]', 12000, 'late-k', 0, 'synced', 0, 0, ?)",
       {bill});
  exec("INSERT INTO room_charge_reviews (id, charge_id, transaction_id, kind, amount, raised_at) "
       "VALUES ('rv-k', 'late-k', ?, 'booked_late', 12000, 0)",
       {bill});
  addUser("boss", "manager", "4321");
  signIn("hotel", "cashier");
  openShift("2026-03-01T08:00:00.000", "50000.0");
  online(true);
  const auto pillText = [&] {
    app_->router().go("/dashboard");
    pump();
    return labelText("sync-indicator-text").raw();
  };
  const auto settlements = [&] {
    return runUntilDone(db_->run([](Connection& c) {
      return c
          .selectFirst("SELECT group_concat(verdict || ' ' || settled_by || ' ' || amount) FROM "
                       "room_charge_settlements WHERE charge_id = 'late-k'",
                       {})
          ->at(0);
    }));
  };

  EXPECT_TRUE(waitFor([&] { return pillText() == "1 failed"; })) << pillText();
  expectLaidOut("the pill counts a KTV bill paid twice");
  clickOn("sync-indicator");
  ASSERT_TRUE(waitFor([&] { return screenName() == "failed-sales-screen"; })) << screenName();
  ASSERT_TRUE(waitFor([&] { return card(bill) != nullptr; }));
  EXPECT_EQ(labelText("failed-sales-count"), "1");
  ASSERT_TRUE(waitFor(
      [&] { return findByName(*app_, "failed-sale-answer-hand-back-" + bill) != nullptr; }));
  const std::string subject = cardLabel(bill, "failed-sale-subject");
  EXPECT_NE(subject.find("Folio of Su Su, Room 120: KTV Ruby."), std::string::npos) << subject;
  EXPECT_NE(subject.find("KTV bill of Ruby"), std::string::npos) << subject;
  EXPECT_NE(subject.find("12,000 K paid with Pay Now"), std::string::npos) << subject;
  clickOn("failed-sale-toggle-" + bill);
  EXPECT_EQ(findAs<Gtk::Button>(*app_, "failed-sale-answer-hand-back-" + bill)->get_label(),
            "Give back 12,000 K");
  EXPECT_NE(findByName(*app_, "failed-sale-answer-taken-off-" + bill), nullptr);
  EXPECT_EQ(findByName(*app_, "failed-sale-answer-other-till-" + bill), nullptr)
      << "the folio names it";
  for (const char* remedy : {"retry", "adjust", "reconcile"}) {
    EXPECT_EQ(findByName(*app_, std::string("failed-sale-") + remedy + "-" + bill), nullptr)
        << remedy;
  }
  expectLaidOut("a KTV bill paid twice offers its review's answers");

  clickOn("failed-sale-answer-hand-back-" + bill);
  ASSERT_TRUE(waitFor([&] { return findByName(*app_, "pin-key-1") != nullptr; }));
  expectLaidOut("a manager's PIN to give back a KTV bill's 12,000 K");
  typePin("4321");
  ASSERT_TRUE(toastSays(
      "12,000 K given back from the drawer: KTV bill ruby-1\u2026 is paid by the room charge"));
  EXPECT_TRUE(waitFor([&] { return card(bill) == nullptr; }));
  EXPECT_TRUE(waitFor([&] { return shows("failed-sales-empty"); }));
  expectLaidOut("the KTV bill given back: nothing failed");
  EXPECT_EQ(settlements().text(), "handed_back boss 12000.0") << "given back once";
  EXPECT_EQ(pillText().find("failed"), std::string::npos) << pillText();
}

}  // namespace
}  // namespace morvane

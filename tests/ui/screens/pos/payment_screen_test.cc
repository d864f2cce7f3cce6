// The payment screen with its card and wallet pages, in the running app against the fake server.
#include "app/ui/screens/pos/payment_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/core/event_loop.h"
#include "app/database/app_database.h"
#include "app/database/relational/connection.h"
#include "app/providers/sales/cart_provider.h"
#include "app/providers/sales/payment_provider.h"
#include "app/providers/sales/sale_orders.h"
#include "app/ui/screens/pos/card_payment_screen.h"
#include "app/ui/screens/pos/qr_payment_screen.h"
#include "app/ui/screens/pos/receipt_screen.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/qr_code_view.h"
#include "tests/ui/screens/pos/payment_fixture.h"
#include "tests/ui/screens/transfer/painted_codes.h"
#include "tests/ui/support/layout_check.h"
#include "tools/dev_server/demo_gateway.h"

namespace morvane {
namespace {

using std::chrono::seconds;
using testing::findAs;
using testing::findByName;
using testing::pump;

class PaymentScreenTest : public testing::PaymentFixture {
 protected:
  void SetUp() override {
    TerminalFixture::SetUp();
    gateway_ = dev::installDemoGateway(server_);
    exec(
        "INSERT INTO \"products\" (\"id\", \"business_id\", \"name\", \"barcode\", \"price\") "
        "VALUES ('latte', 'b1', 'Latte', '8850000000028', 3500), "
        "('odd', 'b1', 'Odd', NULL, 12345.2), ('big', 'b1', 'Big', NULL, 12500)");
    exec(
        "INSERT INTO \"assets\" (\"id\", \"business_id\", \"name\", \"asset_type\", "
        "\"status\") VALUES ('t1', 'b1', 'Table 1', 'table', 'available')");
    registerDevice(std::nullopt);
    storeSignedInUser("owner", "{}");
    startSelling();
  }
  std::string payments() {
    return runUntilDone(db_->run([](Connection& c) {
      std::string out;
      for (const auto& row : c.select("SELECT \"payment_method\", \"amount\", \"change_amount\" "
                                      "FROM \"transaction_payments\" ORDER BY rowid")) {
        out += fmt::format("{} {} {};", row.at(std::size_t{0}).text(),
                           row.at(std::size_t{1}).real(), row.at(std::size_t{2}).real());
      }
      return out;
    }));
  }
  PaymentNotifier& payment() { return *container_.read(paymentProvider); }
  void addToCart(const char* id, const char* name, double price) {
    cart().addItem({id, name, price});
  }
  void keys(const std::string& typed) {
    for (char k : typed) clickOn(std::string("cash-key-") + k);
  }
  Glib::ustring toast() { return dynamic_cast<OverlayHost&>(*app_).toastText(); }
  std::size_t requests(const char* path) {
    return server_.count("POST", std::string("/api/v1/gateway/") + path);
  }
  // The MMQR page of a sale of "Big" (12,500 K) once its code is shown; null when no page opened.
  QrPaymentScreen* mmqrCodeForBig() {
    addToCart("big", "Big", 12500);
    openPayment();
    clickOn("payment-method-mmqr");
    auto* page = findAs<QrPaymentScreen>(*app_, "qr-payment-screen");
    if (page == nullptr) return nullptr;
    EXPECT_TRUE(waitFor([&] { return page->qrData().has_value(); }));
    return page;
  }
  // Refuses to store completed sales, so a wallet payment is kept with its order.
  void refuseSales() {
    exec(
        "CREATE TRIGGER \"no_sales\" BEFORE INSERT ON \"transactions\" WHEN NEW.status = "
        "'completed' BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  }
  // The "Big" paid by MMQR, its sale refused once: the payment page shows the payment kept with
  // the order, and sales are stored again.
  bool keepMmqrPaymentForBig() {
    if (mmqrCodeForBig() == nullptr) return false;
    refuseSales();
    clickOn("qr-payment-received");
    const bool kept = waitFor([&] { return shows("payment-paid-before"); });
    exec("DROP TRIGGER \"no_sales\"");
    return kept;
  }

  std::shared_ptr<dev::DemoGateway> gateway_;
};

// The back arrow held the keyboard focus when the page opened, so the Enter that ends a wedge scan
// left the payment screen. A scan made while paying now stays on the page, presses nothing and
// says why nothing was added, whichever key was tapped last.
TEST_F(PaymentScreenTest, AWedgeScanStaysOnThePaymentScreen) {
  addToCart("latte", "Latte", 3500);
  ASSERT_TRUE(waitFor([&] { return findByName(*app_, "cart-pay") != nullptr; }));
  pump();
  testing::pointerTap(*findByName(*app_, "cart-pay"));
  ASSERT_TRUE(waitFor([&] { return location() == "/pos/payment"; }));
  auto* s = dynamic_cast<PaymentScreen*>(&screen());
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(waitFor([&] { return s->due().has_value(); }));
  testing::waitLaidOut(*s);
  const auto focusIsNavigation = [&] {
    Gtk::Widget* focus = window_.window().get_focus();
    return focus != nullptr &&
           (focus->get_name() == "back-button" || focus->get_name() == "pos-back");
  };
  EXPECT_FALSE(focusIsNavigation());

  testing::typeKeys(window_.window(), "8850000000028", true);
  pump();
  EXPECT_EQ(location(), "/pos/payment");
  EXPECT_EQ(cart().state().totalItems(), 1);
  EXPECT_TRUE(waitFor([&] { return toast() == "Finish this payment before scanning more items"; }))
      << toast().raw();
  expectLaidOut("a wedge scan on the payment screen");

  // A cash key tapped, then a scan: its Enter does not press the key again.
  testing::pointerTap(*findByName(*app_, "cash-key-5"));
  pump();
  const Glib::ustring tendered = labelText("payment-tendered");
  testing::typeKeys(window_.window(), "8850000000028", true);
  pump();
  EXPECT_EQ(location(), "/pos/payment");
  EXPECT_EQ(labelText("payment-tendered"), tendered);
  EXPECT_FALSE(focusIsNavigation());
}

TEST_F(PaymentScreenTest, CashTenderKeysAndQuickAmounts) {
  addToCart("odd", "Odd", 12345.2);
  PaymentScreen& s = openPayment();
  EXPECT_EQ(buttonLabel("payment-chip-due"), "Due 12,346 K");
  EXPECT_EQ(buttonLabel("payment-chip-5000"), "5,000 K");
  EXPECT_EQ(labelText("payment-grand-total"), "12,345 K");
  EXPECT_EQ(labelText("payment-items"), "1 item · tap for detail");
  EXPECT_EQ(labelText("payment-tender-caption"), "Amount Tendered");
  EXPECT_EQ(labelText("payment-change"), "");
  // On arrival with cash chosen: the keypad block and one "Complete Sale", nothing of the other
  // methods, and no summary action on a wide screen.
  testing::waitNextFrame(s);
  for (const char* shown : {"payment-complete", "cash-key-7", "cash-key-backspace"}) {
    EXPECT_TRUE(findByName(*app_, shown)->is_visible()) << shown;
  }
  for (const char* hidden :
       {"payment-noncash-complete", "payment-noncash-title", "payment-summary-action"}) {
    EXPECT_FALSE(findByName(*app_, hidden)->is_visible()) << hidden;
  }
  auto* backspace = findAs<Gtk::Button>(*app_, "cash-key-backspace");
  ASSERT_NE(backspace->get_image(), nullptr);
  EXPECT_TRUE(backspace->get_image()->is_visible());
  expectLaidOut("cash chosen, nothing typed");

  // A cashier types on without looking up: the first key, which brings the change line, and every
  // key after it leave the keys and buttons around them where they were.
  for (const char* key : {"2", "0", "000", "backspace", "clear"}) {
    Gtk::Widget& pressed = *findByName(*app_, std::string("cash-key-") + key);
    testing::expectStillAround(pressed, std::string("typed ") + key + " on the keypad",
                               [&pressed] { testing::pointerTap(pressed); });
  }

  struct Case {
    const char* typed;
    const char* chip;
    const char* tendered;
    const char* display;
    const char* change;
    bool canComplete;
  } cases[] = {
      {"", "payment-chip-due", "12346", "12,346 K", "Change: 1 K", true},
      {"12.5", "payment-chip-5000", "5012.50", "5,013 K", "Remaining: 7,333 K", false},
      {"5000", "payment-chip-10000", "15000", "15,000 K", "Change: 2,655 K", true},
      {"12.5.", nullptr, "12.5.", "0 K", "Remaining: 12,345 K", false},
      {"000", nullptr, "000", "0 K", "Remaining: 12,345 K", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tendered);
    clickOn("cash-key-clear");
    keys(c.typed);
    if (c.chip) clickOn(c.chip);
    EXPECT_EQ(s.tendered(), c.tendered);
    EXPECT_EQ(labelText("payment-tendered"), c.display);
    EXPECT_EQ(labelText("payment-change"), c.change);
    EXPECT_EQ(sensitive("payment-complete"), c.canComplete);
  }
  clickOn("cash-key-backspace");
  EXPECT_EQ(s.tendered(), "00");

  // Split on with nothing recorded: the caption names the due and the tender is cleared.
  findAs<Gtk::CheckButton>(*app_, "payment-split")->set_active(true);
  pump();
  EXPECT_TRUE(payment().state().isSplitPayment);
  EXPECT_EQ(s.tendered(), "");
  EXPECT_EQ(labelText("payment-tender-caption"), "Amount Due: 12,345 K");

  // The order summary sheet.
  clickOn("payment-total-card");
  ASSERT_TRUE(waitFor([&] { return findByName(*app_, "order-summary") != nullptr; }));
}

TEST_F(PaymentScreenTest, MethodPickerByVerticalAndConnectivity) {
  addToCart("latte", "Latte", 3500);
  openPayment();
  for (const char* id : {"cash", "card", "kbzpay", "wavepay", "ayapay", "mmqr"}) {
    EXPECT_NE(findByName(*app_, std::string("payment-method-") + id), nullptr) << id;
  }
  EXPECT_EQ(findByName(*app_, "payment-method-charge_to_room"), nullptr);
  EXPECT_EQ(labelText("payment-group-2"), "QR");
  EXPECT_EQ(buttonLabel("payment-voucher"), "Apply Voucher");

  online(false);
  EXPECT_TRUE(sensitive("payment-method-cash"));
  for (const char* id : {"card", "kbzpay", "mmqr"}) {
    EXPECT_FALSE(sensitive((std::string("payment-method-") + id).c_str())) << id;
  }
  EXPECT_EQ(buttonLabel("payment-voucher"), "Voucher — offline");
  EXPECT_FALSE(sensitive("payment-voucher"));
  EXPECT_FALSE(sensitive("payment-rewards"));
  expectLaidOut("offline: only cash");

  // The hotel vertical adds the house account.
  signIn("hotel");
  openPayment();
  EXPECT_NE(findByName(*app_, "payment-method-charge_to_room"), nullptr);
  EXPECT_EQ(labelText("payment-group-3"), "HOUSE ACCOUNT");
  expectLaidOut("the hotel's seven methods");
}

TEST_F(PaymentScreenTest, CashSaleWithChangeLandsOnTheReceipt) {
  addToCart("latte", "Latte", 3500);
  cart().setTable("t1", "Table 1");
  exec("UPDATE \"assets\" SET \"status\" = 'occupied' WHERE \"id\" = 't1'");
  openPayment("/pos/payment?split_mode=equal&split_count=2");
  EXPECT_EQ(labelText("payment-each-pays"), "Each pays: 1,750 K");
  EXPECT_EQ(buttonLabel("payment-complete"), "Complete Sale — 3,500 K");
  keys("5000");
  EXPECT_EQ(labelText("payment-change"), "Change: 1,500 K");
  clickOn("payment-complete");
  ASSERT_TRUE(waitFor([&] { return onReceipt(); }));
  const std::string id = text("SELECT \"id\" FROM \"transactions\"");
  EXPECT_EQ(location(), "/pos/receipt?txn_id=" + id);
  EXPECT_EQ(payments(), "cash 5000 1500;");  // the whole due, not one share
  EXPECT_EQ(text("SELECT \"status\" FROM \"assets\" WHERE \"id\" = 't1'"), "available");
  EXPECT_TRUE(cart().state().isEmpty());
  EXPECT_EQ(toast(), "No printer configured. Go to Settings.");
}

TEST_F(PaymentScreenTest, AZeroTotalCompletesWithNothingTyped) {
  addToCart("latte", "Latte", 3500);
  cart().applyVoucher("FREE", "All of it", 3500);
  openPayment();
  EXPECT_TRUE(sensitive("payment-complete"));
  clickOn("payment-complete");
  ASSERT_TRUE(waitFor([&] { return onReceipt(); }));
  EXPECT_EQ(payments(), "cash 0 0;");
}

TEST_F(PaymentScreenTest, BoundTableOrderIsPaidForItsStoredTotal) {
  exec(
      "INSERT INTO \"membership_tiers\" (\"id\", \"business_id\", \"name\", "
      "\"discount_percent\", \"is_active\") VALUES ('gold', 'b1', 'Gold', 10, 1)");
  exec(
      "INSERT INTO \"entities\" (\"id\", \"business_id\", \"entity_type\", \"name\", "
      "\"membership_tier_id\") VALUES ('c-gold', 'b1', 'customer', 'Lee', 'gold')");
  cart().setTable("t1", "Table 1");
  addToCart("latte", "Latte", 3500);
  addToCart("latte", "Latte", 3500);
  runUntilDone(cart().setCustomer("c-gold", "Lee"));
  cart().setTransactionDiscount("fixed", 500, "regular");
  runUntilDone(sendCartToKitchen(*db_, cart(), {"b1", "u1"}));
  const std::string id = *cart().state().heldTxnId;
  runUntilDone(readyCartForPayment(*db_, cart(), {"b1", "u1"}));

  // 7,000 less 500 off the bill less 700 for the member.
  PaymentScreen& s = openPayment();
  EXPECT_EQ(*s.due(), 5800);
  EXPECT_EQ(labelText("payment-grand-total"), "5,800 K");
  keys("6000");
  EXPECT_EQ(labelText("payment-change"), "Change: 200 K");
  clickOn("payment-complete");
  ASSERT_TRUE(waitFor([&] { return onReceipt(); }));
  EXPECT_EQ(location(), "/pos/receipt?txn_id=" + id);
  EXPECT_EQ(text("SELECT \"grand_total\" FROM \"transactions\""), "5800");
  EXPECT_EQ(payments(), "cash 6000 200;");
  EXPECT_EQ(text("SELECT \"status\" FROM \"assets\" WHERE \"id\" = 't1'"), "available");
}

TEST_F(PaymentScreenTest, ATakenOverOrderIsRefusedWithNothingStored) {
  cart().setTable("t1", "Table 1");
  addToCart("latte", "Latte", 3500);
  runUntilDone(sendCartToKitchen(*db_, cart(), {"b1", "u1"}));
  runUntilDone(readyCartForPayment(*db_, cart(), {"b1", "u1"}));
  openPayment();
  exec("UPDATE \"transactions\" SET \"transferred_at\" = 1");
  keys("3500");
  clickOn("payment-complete");
  ASSERT_TRUE(waitFor([&] { return location() == "/pos"; }));
  EXPECT_EQ(toast(),
            "This order was transferred to another device and can no longer be paid here.");
  EXPECT_EQ(text("SELECT \"status\" FROM \"transactions\""), "open");
  EXPECT_EQ(payments(), "");
  EXPECT_EQ(text("SELECT \"status\" FROM \"assets\" WHERE \"id\" = 't1'"), "occupied");

  // A wallet payment is refused before any gateway payment is opened.
  app_->router().push("/pos/payment");
  ASSERT_TRUE(waitFor([&] { return dynamic_cast<PaymentScreen*>(&screen()) != nullptr; }));
  clickOn("payment-method-kbzpay");
  ASSERT_TRUE(waitFor([&] {
    return findByName(*app_, "qr-payment-screen") == nullptr &&
           toast().raw().find("transferred") != std::string::npos;
  }));
  EXPECT_EQ(requests("initiate"), 0u);
}

TEST_F(PaymentScreenTest, CardPaymentApprovesAfterThePause) {
  addToCart("latte", "Latte", 3500);
  openPayment();
  clickOn("payment-method-card");
  ASSERT_TRUE(waitFor([&] { return findByName(*app_, "card-payment-screen") != nullptr; }));
  EXPECT_EQ(labelText("card-status"), "Insert or tap card...");
  EXPECT_EQ(labelText("card-amount"), "3,500 K");
  expectLaidOut("card payment waiting");

  // Cancel during the pause: nothing is stored.
  clickOn("card-simulate");
  EXPECT_EQ(labelText("card-status"), "Processing payment...");
  expectLaidOut("card payment processing");
  clickOn("card-cancel");
  ASSERT_TRUE(waitFor([&] { return findByName(*app_, "card-payment-screen") == nullptr; }));
  clock_->advance(CardPaymentScreen::kApprovalPause);
  pump();
  EXPECT_EQ(payments(), "");
  EXPECT_EQ(payment().state().selectedMethod, "card");
  EXPECT_TRUE(findByName(*app_, "payment-noncash-title")->is_visible());
  EXPECT_EQ(labelText("payment-noncash-title"), "CARD Payment");
  expectLaidOut("card chosen after a cancelled card payment");

  // The method again: approved after two seconds and stored.
  clickOn("payment-method-card");
  ASSERT_TRUE(waitFor([&] { return findByName(*app_, "card-simulate") != nullptr; }));
  clickOn("card-simulate");
  clock_->advance(seconds(1));
  pump();
  EXPECT_EQ(payments(), "");
  clock_->advance(seconds(1));
  ASSERT_TRUE(waitFor([&] { return onReceipt(); }));
  EXPECT_EQ(payments(), "card 3500 0;");
  EXPECT_EQ(findByName(*app_, "card-payment-screen"), nullptr);
}

// Both columns keep their places and widths whatever the screen shows: the keypad, each method's
// block, a voucher or a reward applied, split on, offline.
TEST_F(PaymentScreenTest, TheColumnsStayWhereTheyAreWhateverTheMethod) {
  addToCart("big", "Big", 12500);
  runUntilDone(cart().setCustomer("c1", "Hnin Wai"));
  openPayment();
  auto place = [&] {
    std::string out;
    for (const char* name : {"payment-total-card", "payment-tender-column"}) {
      Gtk::Widget* column = findByName(*app_, name);
      testing::waitNextFrame(*column);
      const Gtk::Allocation a = column->get_allocation();
      out += fmt::format("{} {}+{}; ", name, a.get_x(), a.get_width());
    }
    return out;
  };
  const std::string cash = place();
  EXPECT_NE(cash.find("payment-tender-column 904+360"), std::string::npos) << cash;
  auto leavePage = [&](const char* page) {
    ASSERT_TRUE(waitFor([&] { return findByName(*app_, page) != nullptr; }));
    testing::click(*findByName(*app_, page), "back-button");
    ASSERT_TRUE(waitFor([&] { return findByName(*app_, page) == nullptr; }));
  };
  clickOn("payment-method-card");
  leavePage("card-payment-screen");
  EXPECT_EQ(place(), cash) << "card";
  expectLaidOut("card chosen");
  for (const char* wallet : {"kbzpay", "wavepay", "ayapay", "mmqr"}) {
    clickOn(std::string("payment-method-") + wallet);
    leavePage("qr-payment-screen");
    EXPECT_EQ(place(), cash) << wallet;
    expectLaidOut(std::string(wallet) + " chosen");
  }
  cart().applyVoucher("WELCOME1000", "Welcome", 1000);
  cart().applyStampCard("sc-1", "Coffee Lover 10/10", std::nullopt);
  pump();
  EXPECT_EQ(place(), cash) << "voucher and reward";
  EXPECT_EQ(buttonLabel("payment-voucher"), "Remove WELCOME1000");
  EXPECT_EQ(buttonLabel("payment-rewards"), "Remove reward");
  expectLaidOut("a voucher and a reward applied, MMQR chosen");
  clickOn("payment-split");
  EXPECT_EQ(place(), cash) << "split";
  clickOn("payment-method-cash");
  EXPECT_EQ(place(), cash) << "cash again";
  expectLaidOut("cash, split on, a voucher and a reward applied");
  clickOn("payment-total-card");
  ASSERT_TRUE(waitFor([&] { return findByName(*app_, "order-summary") != nullptr; }));
  expectLaidOut("the order summary with a voucher and a reward");
  tapOutside();
  ASSERT_TRUE(waitFor([&] { return findByName(*app_, "order-summary") == nullptr; }));
  online(false);
  EXPECT_EQ(place(), cash) << "offline";
}

// A card or wallet page left by any way out stores nothing afterwards: not when the card's pause
// ends, not when the wallet's customer pays, and never the next customer's order.
TEST_F(PaymentScreenTest, APaymentPageLeftStoresNoSale) {
  struct Case {
    const char* name;
    const char* method;
    const char* leaveBy;      // a button of the page
    bool nextCustomer;        // the order is changed after leaving, before the payment lands
  };
  const Case cases[] = {
      {"card, back during the pause", "card", "back-button", false},
      {"card, Cancel during the pause", "card", "card-cancel", false},
      {"wallet, back then confirmed", "kbzpay", "back-button", false},
      {"wallet, back, the cart changed, then confirmed", "kbzpay", "back-button", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cart().clear();
    addToCart("big", "Big", 12500);
    gateway_->confirmOnPoll = gateway_->polls + 1;  // the next status request: paid
    openPayment();
    clickOn(std::string("payment-method-") + c.method);
    Gtk::Widget* page = nullptr;
    if (std::string(c.method) == "card") {
      ASSERT_TRUE(waitFor([&] { return (page = findByName(*app_, "card-payment-screen")); }));
      testing::click(*page, "card-simulate");
      clock_->advance(seconds(1));
      pump();
    } else {
      auto* wallet = findAs<QrPaymentScreen>(*app_, "qr-payment-screen");
      ASSERT_NE(wallet, nullptr);
      ASSERT_TRUE(waitFor([&] { return wallet->polling(); }));
      page = wallet;
    }
    expectLaidOut(std::string(c.name) + ": before leaving");
    // Held as a screen reader holds what it has read: the page outlives its closing.
    page->reference();
    testing::click(*page, c.leaveBy);
    ASSERT_TRUE(waitFor([&] {
      return !findByName(*app_, "card-payment-screen") && !findByName(*app_, "qr-payment-screen");
    }));
    if (c.nextCustomer) {
      clickOn("back-button");
      ASSERT_TRUE(waitFor([&] { return location() == "/pos"; }));
      cart().clear();
      addToCart("latte", "Latte", 3500);
      addToCart("latte", "Latte", 3500);
    }
    const int polls = gateway_->polls;
    for (int tick = 0; tick < 4; ++tick) {
      clock_->advance(QrPaymentScreen::kPollInterval);
      pump();
    }
    EXPECT_EQ(gateway_->polls, polls);  // no status asked once the page is gone
    // A wallet's order was held when its payment opened; nothing was sold.
    EXPECT_EQ(text("SELECT count(*) FROM transactions WHERE status <> 'held'"), "0");
    if (std::string(c.method) != "card") {
      ASSERT_TRUE(waitFor([&] {
        return text("SELECT status FROM wallet_payments ORDER BY rowid DESC LIMIT 1") == "left";
      }));
    }
    EXPECT_EQ(payments(), "");
    EXPECT_TRUE(location() == "/pos/payment" || location() == "/pos") << location();
    page->unreference();
    // The order in the cart is untouched: the one left, or the next customer's.
    ASSERT_EQ(cart().state().items.size(), 1u);
    EXPECT_EQ(cart().state().items[0].product().name, c.nextCustomer ? "Latte" : "Big");
    if (location() == "/pos/payment") {
      clickOn("back-button");
      ASSERT_TRUE(waitFor([&] { return location() == "/pos"; }));
    }
  }
}

// A page whose order changed under it (a second screen's work, a scan that slipped through)
// stores nothing: the due it was opened for is no longer what the order owes.
TEST_F(PaymentScreenTest, ACardPaymentForAnOrderThatChangedIsNotStored) {
  addToCart("big", "Big", 12500);
  openPayment();
  clickOn("payment-method-card");
  ASSERT_TRUE(waitFor([&] { return findByName(*app_, "card-simulate") != nullptr; }));
  clickOn("card-simulate");
  addToCart("latte", "Latte", 3500);
  clock_->advance(CardPaymentScreen::kApprovalPause);
  ASSERT_TRUE(waitFor([&] { return toast().find("Payment failed: ") == 0; }));
  EXPECT_NE(toast().raw().find("the order changed"), std::string::npos);
  EXPECT_EQ(payments(), "");
  EXPECT_EQ(text("SELECT count(*) FROM transactions"), "0");
}

TEST_F(PaymentScreenTest, CardSplitAfterARoomChargeAndAStoringError) {
  addToCart("big", "Big", 15000);
  payment().toggleSplitPayment();
  payment().addPayment({"charge_to_room", 10000, 0});
  openPayment();
  EXPECT_EQ(labelText("payment-tender-caption"), "Amount Due: 5,000 K");
  clickOn("payment-total-card");
  ASSERT_TRUE(waitFor([&] { return findByName(*app_, "order-summary") != nullptr; }));
  expectLaidOut("the order summary with a payment recorded");
  tapOutside();
  ASSERT_TRUE(waitFor([&] { return findByName(*app_, "order-summary") == nullptr; }));

  // The store fails: the error shows and the page stays approved.
  exec(
      "CREATE TRIGGER \"no_sales\" BEFORE INSERT ON \"transactions\" "
      "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  clickOn("payment-method-card");
  ASSERT_TRUE(waitFor([&] { return findByName(*app_, "card-simulate") != nullptr; }));
  EXPECT_EQ(labelText("card-amount"), "5,000 K");
  clickOn("card-simulate");
  clock_->advance(CardPaymentScreen::kApprovalPause);
  ASSERT_TRUE(waitFor([&] { return toast().find("Payment failed: ") == 0; }));
  EXPECT_NE(toast().raw().find("disk full"), std::string::npos);
  EXPECT_EQ(labelText("card-status"), "Payment approved");
  EXPECT_FALSE(findByName(*app_, "card-simulate")->is_visible());
  expectLaidOut("card approved, its sale not stored");
  EXPECT_EQ(payments(), "");
  EXPECT_EQ(payment().state().payments.size(), 1u);

  // Back on the payment screen, card again: the room charge, then the card.
  app_->closeTop(std::nullopt);  // the page's back arrow
  ASSERT_TRUE(waitFor([&] { return findByName(*app_, "card-payment-screen") == nullptr; }));
  exec("DROP TRIGGER \"no_sales\"");
  clickOn("payment-method-card");
  ASSERT_TRUE(waitFor([&] { return findByName(*app_, "card-simulate") != nullptr; }));
  clickOn("card-simulate");
  clock_->advance(CardPaymentScreen::kApprovalPause);
  ASSERT_TRUE(waitFor([&] { return onReceipt(); }));
  EXPECT_EQ(payments(), "charge_to_room 10000 0;card 5000 0;");
}

TEST_F(PaymentScreenTest, WalletSaleConfirmedByPolling) {
  addToCart("big", "Big", 12500);
  gateway_->confirmOnPoll = 3;
  openPayment();
  clickOn("payment-method-kbzpay");
  ASSERT_TRUE(waitFor([&] { return findByName(*app_, "qr-payment-screen") != nullptr; }));
  auto* page = findAs<QrPaymentScreen>(*app_, "qr-payment-screen");
  ASSERT_TRUE(waitFor([&] { return page->qrData().has_value(); }));
  ASSERT_EQ(requests("initiate"), 1u);
  EXPECT_EQ(server_.received("POST", "/api/v1/gateway/initiate")[0].json().dump(),
            R"({"amount":12500.0,"description":"POS payment 12,500 K","provider":"kbzpay"})");
  EXPECT_EQ(findAs<QrCodeView>(*app_, "qr-code")->text(), "GW|kbzpay|1");
  EXPECT_EQ(labelText("qr-timer"), "Expires in 5:00");
  EXPECT_TRUE(findByName(*app_, "qr-waiting")->is_visible());
  expectLaidOut("the wallet's code, waiting for payment");
  // Kept before the code is shown, with its order held: a restart now asks the gateway after it.
  EXPECT_EQ(text("SELECT status || ' ' || reference || ' ' || amount || ' ' || (order_id = "
                 "(SELECT id FROM transactions WHERE status = 'held')) FROM wallet_payments"),
            "waiting REF-1 12500.0 1");

  // The code with its quiet zone fills its 220 by 220, and a phone reads it.
  auto& code = *findAs<QrCodeView>(*app_, "qr-code");
  const GrayFrame picture = testing::grayPicture(code);
  ASSERT_EQ(picture.width, QrPaymentScreen::kCodeSize);
  ASSERT_EQ(picture.height, QrPaymentScreen::kCodeSize);
  int first = picture.width;
  int last = -1;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      if (picture.pixels[static_cast<std::size_t>(y) * picture.width + x] >= 128) continue;
      first = std::min(first, x);
      last = std::max(last, x);
    }
  }
  const int modules = code.matrix().width + 2 * QrMatrix::kQuietZone;
  const double module = static_cast<double>(QrPaymentScreen::kCodeSize) / modules;
  EXPECT_NEAR(first, QrMatrix::kQuietZone * module, 1.0);
  EXPECT_NEAR(last + 1, QrPaymentScreen::kCodeSize - QrMatrix::kQuietZone * module, 1.0);
  EXPECT_EQ(testing::decodePainted(code), "GW|kbzpay|1");

  // A wedge scan while the page is up leaves the order alone.
  testing::typeKeys(window_.window(), "8850000000028", true);
  pump();
  EXPECT_EQ(cart().state().items.size(), 1u);

  for (std::size_t poll = 1; poll <= 2; ++poll) {
    clock_->advance(QrPaymentScreen::kPollInterval);
    ASSERT_TRUE(waitFor([&] { return requests("check_status") == poll; }));
    pump();
    EXPECT_EQ(payments(), "");
  }
  EXPECT_EQ(labelText("qr-timer"), "Expires in 4:50");
  clock_->advance(QrPaymentScreen::kPollInterval);
  ASSERT_TRUE(waitFor([&] { return onReceipt(); }));
  EXPECT_EQ(payments(), "kbzpay 12500 0;");
  EXPECT_EQ(findByName(*app_, "qr-payment-screen"), nullptr);
  clock_->advance(seconds(30));
  pump();
  EXPECT_EQ(requests("check_status"), 3u);
  EXPECT_EQ(text("SELECT COUNT(*) FROM \"transactions\""), "1");
  ASSERT_TRUE(waitFor([&] { return text("SELECT status FROM wallet_payments") == "stored"; }));
}

// A wallet customer who has paid is never asked again: when the sale cannot be stored, the page
// offers to store it again, and asks the gateway nothing more.
TEST_F(PaymentScreenTest, AWalletPaidButNotStoredIsStoredAgainWithoutAskingTheGateway) {
  addToCart("big", "Big", 12500);
  gateway_->confirmOnPoll = 1;
  openPayment();
  clickOn("payment-method-kbzpay");
  auto* page = findAs<QrPaymentScreen>(*app_, "qr-payment-screen");
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(waitFor([&] { return page->polling(); }));
  // The disk fills once the code is shown (its order and payment were kept before it).
  for (const char* change : {"INSERT", "UPDATE"}) {
    for (const char* table : {"transactions", "transaction_payments"}) {
      exec(std::string("CREATE TRIGGER \"no_") + change + "_" + table + "\" BEFORE " + change +
           " ON \"" + table + "\" BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    }
  }
  clock_->advance(QrPaymentScreen::kPollInterval);
  ASSERT_TRUE(waitFor([&] { return toast().find("Payment failed: ") == 0; }));
  ASSERT_TRUE(waitFor([&] { return findByName(*app_, "qr-save-again")->is_visible(); }));
  EXPECT_FALSE(findByName(*app_, "qr-waiting")->is_visible());
  expectLaidOut("a wallet paid, its sale not stored");
  for (const char* change : {"INSERT", "UPDATE"}) {
    for (const char* table : {"transactions", "transaction_payments"}) {
      exec(std::string("DROP TRIGGER \"no_") + change + "_" + table + "\"");
    }
  }
  clock_->advance(QrPaymentScreen::kPollInterval * 3);
  pump();
  EXPECT_EQ(requests("check_status"), 1u);
  clickOn("qr-save-again");
  ASSERT_TRUE(waitFor([&] { return onReceipt(); }));
  EXPECT_EQ(payments(), "kbzpay 12500 0;");
  EXPECT_EQ(requests("check_status"), 1u);
  EXPECT_EQ(requests("initiate"), 1u);
}

TEST_F(PaymentScreenTest, WalletCountdownExpiryAndTryAgain) {
  addToCart("big", "Big", 12500);
  openPayment();
  clickOn("payment-method-wavepay");
  auto* page = findAs<QrPaymentScreen>(*app_, "qr-payment-screen");
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(waitFor([&] { return page->polling(); }));

  // Time passes as on a running terminal, a second at a time with each status request answered
  // before the clock moves on. One jump of minutes would also run out the requests' own time
  // limits, which keep this clock too, before the loop ever sent them.
  int elapsed = 0;
  auto pass = [&](int secondsToPass) {
    for (int i = 0; i < secondsToPass; ++i) {
      clock_->advance(seconds(1));
      ++elapsed;
      if (!page->polling()) {
        pump();
        continue;
      }
      ASSERT_TRUE(waitFor([&] {
        return requests("check_status") == static_cast<std::size_t>(elapsed) / 5;
      })) << "after " << elapsed << " s";
    }
  };
  pass(240);
  EXPECT_EQ(labelText("qr-timer"), "Expires in 1:00");
  EXPECT_FALSE(findByName(*app_, "qr-timer")->get_style_context()->has_class("warning-text"));
  pass(1);
  EXPECT_EQ(labelText("qr-timer"), "Expires in 0:59");
  EXPECT_TRUE(findByName(*app_, "qr-timer")->get_style_context()->has_class("warning-text"));
  expectLaidOut("the clock amber under a minute");
  pass(58);
  EXPECT_EQ(labelText("qr-timer"), "Expires in 0:01");
  EXPECT_FALSE(page->expired());
  EXPECT_EQ(requests("check_status"), 59u);
  pass(1);
  EXPECT_TRUE(page->expired());
  EXPECT_TRUE(findByName(*app_, "qr-timed-out")->is_visible());
  EXPECT_TRUE(findByName(*app_, "qr-try-again")->is_visible());
  EXPECT_TRUE(findByName(*app_, "qr-expired-cancel")->is_visible());
  EXPECT_FALSE(page->polling());
  expectLaidOut("the code timed out");
  // One status request every 5 seconds until the code expired, and none after. The code was
  // opened at the instant the clock started, so the last tick may meet the expiry.
  pass(60);
  EXPECT_GE(requests("check_status"), 59u);
  EXPECT_LE(requests("check_status"), 60u);

  // Try again opens a new gateway payment; its "expires_at" restarts the clock.
  gateway_->replyFields = {
      {"expires_at", DateTime::fromTimePoint(clock_->now() + seconds(90), true).toIso8601String()}};
  clickOn("qr-try-again");
  ASSERT_TRUE(waitFor([&] { return requests("initiate") == 2u && page->qrData(); }));
  EXPECT_EQ(labelText("qr-timer"), "Expires in 1:30");
  EXPECT_FALSE(page->expired());
  expectLaidOut("a new code after trying again");
}

TEST_F(PaymentScreenTest, WalletGatewayFailures) {
  addToCart("big", "Big", 12500);
  openPayment();

  // A 500: the failure with a way to try again.
  gateway_->initiateStatus = 500;
  clickOn("payment-method-ayapay");
  ASSERT_TRUE(waitFor([&] {
    return findByName(*app_, "qr-failed-text") != nullptr &&
           findByName(*app_, "qr-failed-text")->get_mapped();
  }));
  EXPECT_EQ(labelText("qr-failed-text"), "Failed to initiate payment.");
  expectLaidOut("the gateway payment not opened");

  // No reference: the code shows but nobody asks the server.
  gateway_->initiateStatus = 200;
  gateway_->replyFields = {{"reference", nullptr}};
  clickOn("qr-failed-try-again");
  auto* page = findAs<QrPaymentScreen>(*app_, "qr-payment-screen");
  ASSERT_TRUE(waitFor([&] { return page->qrData().has_value(); }));
  EXPECT_FALSE(page->polling());
  clock_->advance(seconds(20));
  pump();
  EXPECT_EQ(requests("check_status"), 0u);
  clickOn("qr-cancel");
  ASSERT_TRUE(waitFor([&] { return findByName(*app_, "qr-payment-screen") == nullptr; }));
}

TEST_F(PaymentScreenTest, MmqrIsConfirmedByTheOperatorAndAFailedStoreIsOfferedAgain) {
  auto* page = mmqrCodeForBig();
  ASSERT_NE(page, nullptr);
  EXPECT_FALSE(page->polling());
  EXPECT_FALSE(findByName(*app_, "qr-waiting")->is_visible());
  expectLaidOut("MMQR waiting for the operator");

  // The store fails: the payment made stays known, and is stored on the retry.
  exec(
      "CREATE TRIGGER \"no_sales\" BEFORE INSERT ON \"transactions\" "
      "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  clickOn("qr-payment-received");
  ASSERT_TRUE(waitFor([&] { return toast().find("Payment failed: ") == 0; }));
  EXPECT_TRUE(findByName(*app_, "qr-payment-received")->is_visible());
  EXPECT_EQ(payment().state().confirmedWallet, (PaymentEntry{"mmqr", 12500, 0}));
  expectLaidOut("MMQR paid, its sale not stored");

  // Leaving and choosing a wallet again opens no second gateway payment.
  clickOn("qr-cancel");
  ASSERT_TRUE(waitFor([&] { return findByName(*app_, "qr-payment-screen") == nullptr; }));
  clickOn("payment-method-mmqr");
  ASSERT_TRUE(waitFor([&] { return findByName(*app_, "qr-payment-screen") != nullptr; }));
  pump();
  EXPECT_EQ(requests("initiate"), 1u);
  exec("DROP TRIGGER \"no_sales\"");
  clickOn("qr-payment-received");
  ASSERT_TRUE(waitFor([&] { return onReceipt(); }));
  EXPECT_EQ(payments(), "mmqr 12500 0;");
  EXPECT_EQ(requests("check_status"), 0u);
}

// A wallet payment whose sale cannot be stored at once is kept with its order: the page closes
// onto the payment screen, which names it and asks only the rest, and the sale carries it.
TEST_F(PaymentScreenTest, AWalletPaymentNotStoredAtOnceStaysWithItsOrder) {
  auto* page = mmqrCodeForBig();
  ASSERT_NE(page, nullptr);
  refuseSales();
  clickOn("qr-payment-received");
  ASSERT_TRUE(waitFor([&] { return findByName(*app_, "qr-payment-screen") == nullptr; }));
  ASSERT_TRUE(waitFor([&] {
    return shows("payment-paid-before") &&
           labelText("payment-paid-before") == "Paid 12,500 K by MMQR — nothing more to collect";
  }));
  EXPECT_NE(toast().raw().find("The payment is kept with the order: collect only the rest."),
            std::string::npos);
  EXPECT_EQ(text("SELECT status || ' ' || grand_total FROM transactions"), "held 12500.0");
  EXPECT_EQ(payment().state().confirmedWallet, std::nullopt);
  expectLaidOut("a wallet payment kept with its order");

  // The customer takes a second one: only that is asked.
  clickOn("back-button");
  ASSERT_TRUE(waitFor([&] { return location() == "/pos"; }));
  addToCart("big", "Big", 12500);
  clickOn("cart-pay");
  ASSERT_TRUE(waitFor([&] { return location() == "/pos/payment"; }));
  ASSERT_TRUE(waitFor([&] {
    return labelText("payment-paid-before") == "Paid 12,500 K by MMQR — collect only the rest";
  }));
  EXPECT_EQ(buttonLabel("payment-complete"), "Complete Sale — 12,500 K");
  exec("DROP TRIGGER \"no_sales\"");
  clickOn("payment-chip-due");
  clickOn("payment-complete");
  ASSERT_TRUE(waitFor([&] { return onReceipt(); }));
  EXPECT_EQ(payments(), "mmqr 12500 0;cash 12500 0;");
  EXPECT_EQ(text("SELECT count(*) FROM transactions"), "1");
  EXPECT_EQ(requests("initiate"), 1u);
}

// A kept wallet order is collected from the sale screen: after the back arrow the cart shows its
// line and total with Pay offered; Hold lists it with the money it keeps; Recall brings it back;
// the payment page counts its item and asks nothing more; one sale carries the payment.
TEST_F(PaymentScreenTest, AKeptWalletOrderIsCollectedFromTheSaleScreen) {
  ASSERT_TRUE(keepMmqrPaymentForBig());
  const std::string id = text("SELECT \"id\" FROM \"transactions\"");
  // The page counts the items of the order as stored, read again once the payment was kept.
  EXPECT_TRUE(waitFor([&] { return labelText("payment-items") == "1 item · tap for detail"; }))
      << labelText("payment-items");

  clickOn("back-button");
  ASSERT_TRUE(waitFor([&] { return location() == "/pos"; }));
  ASSERT_TRUE(waitFor([&] { return shows("cart-row-0") && sensitive("cart-pay"); }));
  EXPECT_EQ(cart().state().totals().grandTotal, 12500);
  expectLaidOut("a kept wallet order back on the sale screen");

  clickOn("cart-action-hold");
  ASSERT_TRUE(waitFor([&] { return cart().state().isEmpty(); }));
  pressOver();
  clickOn("cart-action-recall");
  ASSERT_TRUE(waitFor([&] { return shows("held-kept-" + id); }));
  EXPECT_EQ(labelText("held-kept-" + id), "Paid 12,500 K by MMQR");
  expectLaidOut("the held list names the money kept");
  clickOn("held-recall-" + id);
  ASSERT_TRUE(waitFor([&] { return shows("cart-row-0") && sensitive("cart-pay"); }));
  pressOver();
  // Cleared from the cart, the order keeps its money stored, and staff are told where it is.
  clickOn("cart-clear");
  ASSERT_TRUE(waitFor([&] { return cart().state().isEmpty(); }));
  EXPECT_EQ(toast(), "Order #" + text("SELECT seq_no FROM transactions") +
                         " stays held — Paid 12,500 K by MMQR. Recall it to complete the sale.");
  EXPECT_EQ(text("SELECT status FROM transactions"), "held");
  expectLaidOut("a kept order cleared from the cart");
  pressOver();
  clickOn("cart-action-recall");
  ASSERT_TRUE(waitFor([&] { return shows("held-recall-" + id); }));
  clickOn("held-recall-" + id);
  ASSERT_TRUE(waitFor([&] { return shows("cart-row-0") && sensitive("cart-pay"); }));
  pressOver();

  clickOn("cart-pay");
  ASSERT_TRUE(waitFor([&] { return location() == "/pos/payment"; }));
  ASSERT_TRUE(waitFor([&] {
    return labelText("payment-paid-before") == "Paid 12,500 K by MMQR — nothing more to collect";
  }));
  EXPECT_EQ(labelText("payment-items"), "1 item · tap for detail");
  EXPECT_EQ(buttonLabel("payment-complete"), "Complete Sale — 0 K");
  expectLaidOut("a recalled kept order asks nothing more");
  clickOn("payment-complete");
  ASSERT_TRUE(waitFor([&] { return onReceipt(); }));
  EXPECT_EQ(payments(), "mmqr 12500 0;");
  EXPECT_EQ(text("SELECT count(*) FROM transactions"), "1");
  EXPECT_EQ(requests("initiate"), 1u);
  // No cash moved: the drawer is not asked for (here it would say there is no printer).
  EXPECT_NE(toast(), "No printer configured. Go to Settings.");
}

// Taking a stored line off an order after its wallet payment: the cart shows the stored order
// without it, the payment page says what to give back, and the receipt says what is handed over.
TEST_F(PaymentScreenTest, AStoredLineTakenOffAfterAWalletPaymentIsGivenBack) {
  ASSERT_TRUE(keepMmqrPaymentForBig());
  clickOn("back-button");
  ASSERT_TRUE(waitFor([&] { return location() == "/pos" && shows("cart-row-0"); }));
  addToCart("latte", "Latte", 3500);  // the customer changes their mind
  ASSERT_TRUE(waitFor([&] { return shows("cart-row-1"); }));
  Gtk::Widget* big = findByName(*app_, "cart-row-0");
  // The row keeps its place; its drawn line is what slides.
  const auto drawnX = [&] {
    return dynamic_cast<Gtk::Bin*>(big)->get_child()->get_allocation().get_x();
  };
  const int drawnAt = drawnX();
  testing::pointerSwipe(*big, -200);  // the Big, stored with the order
  // Asked first: the order holds money already taken. Kept: the line slides back as it was.
  ASSERT_TRUE(shows("dialog-action-cancel"));
  expectLaidOut("taking a paid line off asks first");
  clickOn("dialog-action-cancel");
  ASSERT_TRUE(gone("dialog-action-cancel"));
  ASSERT_TRUE(waitFor([&] { return drawnX() == drawnAt; })) << drawnX();
  EXPECT_EQ(cart().state().items.size(), 2u);
  EXPECT_EQ(text("SELECT count(*) FROM transaction_items"), "1");
  expectLaidOut("a swipe cancelled: the line drawn as before");
  testing::pointerSwipe(*big, -200);
  ASSERT_TRUE(waitFor([&] { return shows("dialog-action-confirm"); }));
  EXPECT_EQ(text("SELECT count(*) FROM transaction_items"), "1");  // nothing changed yet
  clickOn("dialog-action-confirm");
  ASSERT_TRUE(waitFor([&] { return cart().state().items.size() == 1u; }));
  EXPECT_EQ(cart().state().items[0].product().id, "latte");
  EXPECT_EQ(text("SELECT count(*) FROM transaction_items"), "0");
  expectLaidOut("the stored line taken off the order");

  clickOn("cart-pay");
  ASSERT_TRUE(waitFor([&] { return location() == "/pos/payment"; }));
  ASSERT_TRUE(waitFor([&] {
    return labelText("payment-paid-before") == "Paid 12,500 K by MMQR — give back 9,000 K";
  }));
  EXPECT_EQ(labelText("payment-items"), "1 item · tap for detail");
  expectLaidOut("a wallet payment above the order: give back");
  clickOn("payment-complete");
  ASSERT_TRUE(waitFor([&] { return onReceipt(); }));
  EXPECT_EQ(payments(), "mmqr 12500 0;cash 0 9000;");
  // Money handed back comes from the drawer: it is asked for. The latte added to the walk-in went
  // into the order without a kitchen ticket, as any walk-in sale.
  EXPECT_EQ(toast(), "No printer configured. Go to Settings.");
  EXPECT_EQ(text("SELECT count(*) FROM kitchen_orders"), "0");
  auto* receipt = dynamic_cast<ReceiptScreen*>(&screen());
  ASSERT_NE(receipt, nullptr);
  ASSERT_TRUE(waitFor([&] { return !receipt->loading(); }));
  const auto& rows = receipt->rows();
  EXPECT_NE(std::find_if(rows.begin(), rows.end(),
                         [](const ReceiptScreen::Row& r) {
                           return r.label == "Give back" && r.amount == "9,000 K";
                         }),
            rows.end());
  ASSERT_TRUE(waitFor([&] { return shows("receipt-total"); }));
  expectLaidOut("the receipt says what is handed back");
}

// A bill discount given in the cart after a wallet payment is the order's: asked first, stored with
// it, and the payment page charges what the cart's TOTAL says, giving back what was paid above it.
TEST_F(PaymentScreenTest, ABillDiscountAfterAWalletPaymentIsChargedAsTheCartShowsIt) {
  ASSERT_TRUE(keepMmqrPaymentForBig());
  clickOn("back-button");
  ASSERT_TRUE(waitFor([&] { return location() == "/pos" && shows("cart-row-0"); }));
  pressOver();
  clickOn("cart-discount");
  ASSERT_TRUE(shows("discount-value"));
  findAs<Gtk::Entry>(*app_, "discount-value")->set_text("20");
  clickOn("discount-apply");
  ASSERT_TRUE(waitFor([&] { return shows("dialog-action-confirm"); }));
  EXPECT_EQ(text("SELECT grand_total FROM transactions"), "12500");  // nothing changed yet
  expectLaidOut("a bill discount on an order holding money asks first");
  clickOn("dialog-action-confirm");
  ASSERT_TRUE(waitFor([&] { return labelText("summary-total") == "10,000 K"; }));
  EXPECT_EQ(text("SELECT discount_type || ' ' || grand_total FROM transactions"),
            "percentage 10000.0");
  expectLaidOut("the discounted order in the cart");

  pressOver();
  clickOn("cart-pay");
  ASSERT_TRUE(waitFor([&] { return location() == "/pos/payment"; }));
  ASSERT_TRUE(waitFor([&] {
    return labelText("payment-paid-before") == "Paid 12,500 K by MMQR — give back 2,500 K";
  }));
  EXPECT_EQ(labelText("payment-grand-total"), "10,000 K");
  expectLaidOut("the payment page charges the cart's total");
  clickOn("payment-complete");
  ASSERT_TRUE(waitFor([&] { return onReceipt(); }));
  EXPECT_EQ(payments(), "mmqr 12500 0;cash 0 2500;");
  EXPECT_EQ(text("SELECT grand_total FROM transactions"), "10000");
}

}  // namespace
}  // namespace morvane

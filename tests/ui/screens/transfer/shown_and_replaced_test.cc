// An order that left by code without a confirmation, on both tills: the till that showed it says
// so in its held list and on recall, and asks once before taking money; the till that took it asks
// before a newer version replaces the copy it holds.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/core/pin_hash.h"
#include "app/database/daos/sync_dao.h"
#include "app/providers/sales/cart_provider.h"
#include "app/providers/sales/discount_ceiling_provider.h"
#include "app/providers/sales/held_orders.h"
#include "app/providers/scanning/scanning_providers.h"
#include "app/providers/transfer/qr_transfer_provider.h"
#include "app/services/scanning/camera_scanner.h"
#include "app/services/transfer/qr_transfer_service.h"
#include "app/ui/screens/transfer/qr_receive_screen.h"
#include "app/utils/bounded_json.h"
#include "app/utils/sha256.h"
#include "tests/support/scripted_camera.h"
#include "tests/ui/screens/floor/floor_fixture.h"

namespace morvane {
namespace {

using testing::findAs;
using testing::findByName;

class ShownAndReplacedTest : public testing::FloorFixture {
 protected:
  void SetUp() override {
    FloorFixture::SetUp();
    container_.overrideWithValue<CameraScannerFactory>(
        cameraScannerProvider, std::make_shared<testing::ScriptedScannerFactory>(camera_));
    exec(
        "INSERT INTO products (id, business_id, name, price, position) VALUES "
        "('croissant', 'b1', 'Croissant', 3000, 1), ('tea', 'b1', 'Green Tea', 2000, 2)");
    // The cashier may give the 10 % the orders here carry.
    exec(
        "INSERT INTO users (id, business_id, name, role, permissions) VALUES "
        "('u1', 'b1', 'Mina', 'cashier', '{\"max_discount_percent\": 20}')");
    container_.read(maxDiscountPercentProvider)->reload();
  }
  const CartState& cart() { return container_.read(cartProvider)->state(); }
  void tap(const std::string& product, int times) {
    const int units = cart().totalItems();
    for (int i = 0; i < times; ++i) clickOn("product-tile-" + product);
    ASSERT_TRUE(waitFor([&] { return cart().totalItems() == units + times; }));
  }
  // A walk-in of two Croissants with a 10 % bill discount, held from the sale screen: 5,400 K.
  std::string holdDiscountedOrder() {
    open("/pos", "pos-screen");
    EXPECT_TRUE(waitFor([&] { return findByName(*app_, "product-tile-croissant") != nullptr; }));
    tap("croissant", 2);
    container_.read(cartProvider)->setTransactionDiscount("percentage", 10, "Regular");
    clickOn("cart-action-hold");
    EXPECT_TRUE(waitFor([&] { return cart().isEmpty(); }));
    return text("SELECT id FROM transactions");
  }
  void detect(const std::string& code) {
    camera_->detect(code);
    testing::pump();
  }
  QrReceiveScreen& receiver() { return dynamic_cast<QrReceiveScreen&>(screen()); }
  // This till holds no order any more: a code made here is then another till's.
  void forgetOrders() {
    exec("DELETE FROM transaction_items");
    exec("DELETE FROM transactions");
    exec("DELETE FROM transfer_revisions");
  }
  std::string codeFromAnotherTill(const std::string& id) {
    auto service = container_.read(qrTransferServiceProvider);
    const std::string code =
        runUntilDone(service->generateTransferPayload("b1", "dev-7", id)).front();
    forgetOrders();
    return code;
  }
  // The manager "Boss", PIN 4321.
  void addManager() {
    runUntilDone(db_->syncDao().upsertMasterRecord("users", {{"id", "boss"},
                                                             {"business_id", "b1"},
                                                             {"name", "Boss"},
                                                             {"role", "manager"},
                                                             {"pin", PinHash::digest("4321")}}));
  }
  void typeManagerPin() {
    ASSERT_TRUE(waitFor([&] { return findByName(*app_, "manager-pin-dialog") != nullptr; }));
    for (char digit : std::string("4321")) {
      testing::click(*findByName(*app_, "manager-pin-dialog"), std::string("pin-key-") + digit);
    }
  }

  std::shared_ptr<testing::ScriptedCamera> camera_ = std::make_shared<testing::ScriptedCamera>();
};

// Shown by code, never confirmed: the held list and the recall say when, the cart comes back at
// the discounted total it was held at, and Pay asks once before any money is taken.
TEST_F(ShownAndReplacedTest, AnOrderShownByCodeIsToldAndPayAsksOnce) {
  const std::string id = holdDiscountedOrder();
  EXPECT_EQ(text("SELECT grand_total FROM transactions"), "5400");
  auto service = container_.read(qrTransferServiceProvider);
  runUntilDone(service->generateTransferCodes("b1", "dev-7", id));
  const std::optional<DateTime> shownAt = runUntilDone(shownByCodeAt(*db_, id));
  ASSERT_TRUE(shownAt);
  const std::string when = shownByCodeNotice(*shownAt);
  EXPECT_EQ(when.rfind("Shown by code to another terminal at ", 0), 0u);

  clickOn("cart-action-recall");
  ASSERT_TRUE(shows("held-shown-" + id));
  EXPECT_EQ(labelText("held-shown-" + id), when + " — confirm where it is before taking payment");
  expectLaidOut("a held order shown by code");
  clickWhenShown("held-recall-" + id);
  ASSERT_TRUE(waitFor([&] { return cart().totalItems() == 2; }));
  EXPECT_DOUBLE_EQ(cart().grandTotal(), 5400.0);
  EXPECT_EQ(cart().discountReason, "Regular");
  ASSERT_TRUE(waitFor([&] {
    return toast() == when + " — confirm where it is before taking payment.";
  })) << toast().raw();
  expectLaidOut("a recalled order shown by code");

  clickOn("cart-pay");
  ASSERT_TRUE(shows("dialog-action-pay")) << toast().raw();
  expectLaidOut("asked before taking payment for an order shown by code");
  clickOn("dialog-action-cancel");
  ASSERT_TRUE(waitFor([&] { return modals() == 0; }));
  EXPECT_EQ(location(), "/pos");

  clickOn("cart-pay");
  clickWhenShown("dialog-action-pay");
  ASSERT_TRUE(waitFor([&] { return location() == "/pos/payment"; })) << location();
  // Asked once: the next Pay for the same order goes straight to payment.
  app_->router().pop();
  ASSERT_TRUE(waitFor([&] { return location() == "/pos"; })) << location();
  clickWhenShown("cart-pay");
  ASSERT_TRUE(waitFor([&] { return location() == "/pos/payment"; })) << location();
  EXPECT_EQ(modals(), 0u);
}

// The answer belongs to the showing it was given for, and is stored. Fault before: it was kept
// per order for the life of the app, so after A answered and showed the order again (which B
// imported and paid), A's Pay went straight to the payment page and the order was paid twice.
TEST_F(ShownAndReplacedTest, EachShowingAsksAgainBeforePaymentAndTheAnswerIsKept) {
  const std::string id = holdDiscountedOrder();
  auto service = container_.read(qrTransferServiceProvider);
  runUntilDone(service->generateTransferCodes("b1", "dev-7", id));
  clickOn("cart-action-recall");
  clickWhenShown("held-recall-" + id);
  ASSERT_TRUE(waitFor([&] { return cart().totalItems() == 2; }));
  clickOn("cart-pay");
  clickWhenShown("dialog-action-pay");
  ASSERT_TRUE(waitFor([&] { return location() == "/pos/payment"; })) << location();
  app_->router().pop();
  ASSERT_TRUE(waitFor([&] { return location() == "/pos"; })) << location();
  struct Case {
    const char* what;
    bool showAgain;
    bool asked;
  };
  const std::vector<Case> cases = {
      // The same showing: the answer stands, also for a database opened afresh (a restart).
      {"the showing answered", false, false},
      // Shown again a minute later (the other till may take and pay that showing): asked again,
      // and once answered, that answer stands in its turn.
      {"shown again", true, true},
      {"the new showing answered", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.showAgain) {
      // The answered showing a minute back, as if the order were shown again a minute later.
      exec(
          "UPDATE transfer_revisions SET shown_at = shown_at - 60, pay_answered_for = "
          "pay_answered_for - 60");
      runUntilDone(service->generateTransferCodes("b1", "dev-7", id));
    }
    AppDatabase reopened(std::make_shared<FixedDocumentsDir>(dir_.path()));
    EXPECT_EQ(runUntilDone(shownByCodeUnanswered(reopened, id)).has_value(), c.asked);
    reopened.close();
    clickWhenShown("cart-pay");
    if (c.asked) {
      ASSERT_TRUE(shows("dialog-action-pay"));
      EXPECT_EQ(location(), "/pos");
      expectLaidOut("asked again for a newer showing");
      clickOn("dialog-action-pay");
    }
    ASSERT_TRUE(waitFor([&] { return location() == "/pos/payment"; })) << location();
    EXPECT_EQ(modals(), 0u);
    app_->router().pop();
    ASSERT_TRUE(waitFor([&] { return location() == "/pos"; })) << location();
  }
}

// A newer version of an order held here as it arrived is shown change by change; kept, nothing
// changes; replaced, the order held is the code's.
TEST_F(ShownAndReplacedTest, ANewerRevisionAsksBeforeReplacingTheHeldCopy) {
  exec(
      "INSERT INTO transactions (id, business_id, user_id, device_id, created_at, seq_no, "
      "checksum, status, subtotal, grand_total, sync_status) VALUES ('order-r', 'b1', 'u1', "
      "'dev-9', 1700000000, 1, 'c0ffee', 'held', 6000.0, 6000.0, 'pending')");
  exec(
      "INSERT INTO transaction_items (id, transaction_id, product_id, product_name, quantity, "
      "unit_price, line_total) VALUES ('l1', 'order-r', 'tea', 'Green Tea', 3, 2000.0, 6000.0)");
  auto service = container_.read(qrTransferServiceProvider);
  const std::string first =
      runUntilDone(service->generateTransferPayload("b1", "dev-9", "order-r")).front();
  // Another till's code: this terminal holds it as received, not as its own.
  forgetOrders();
  ASSERT_TRUE(
      std::holds_alternative<QrTransferSuccess>(runUntilDone(service->importTransaction(first))));
  nlohmann::ordered_json newer = parseBoundedOrderedJson(first);
  newer["transaction"]["items"][0]["quantity"] = 1;
  newer["transaction"]["items"][0]["line_total"] = 2000.0;
  newer["transaction"]["grand_total"] = 2000.0;
  newer["transaction"]["revision"] = 2;
  newer["checksum"] = sha256Hex(transferJsonText(newer["transaction"]));
  const std::string code = transferJsonText(newer);

  open("/qr-transfer/receive", "qr-receive-screen");
  detect(code);
  ASSERT_TRUE(shows("qr-replace-change-0"));
  EXPECT_EQ(labelText("qr-replace-change-0"), "• Green Tea: 3 → 1");
  EXPECT_EQ(labelText("qr-replace-change-1"), "• Total: 6,000 K → 2,000 K");
  expectLaidOut("asked whether a newer version replaces the held order");
  clickOn("dialog-action-keep");
  ASSERT_TRUE(waitFor([&] { return receiver().result().has_value(); }));
  EXPECT_EQ(labelText("qr-result-title"), "Order Kept as Held Here");
  EXPECT_EQ(labelText("qr-result-line"),
            "The order held here is unchanged. Compare it with the sending terminal's.");
  expectLaidOut("the held order kept");
  EXPECT_EQ(text("SELECT SUM(quantity) FROM transaction_items"), "3");

  // Replaced, the order comes to less than the copy held: money off, which a manager accepts.
  addManager();
  clickOn("qr-scan-another");
  detect(code);
  clickWhenShown("dialog-action-replace");
  ASSERT_TRUE(shows("qr-discount-0"));
  EXPECT_EQ(labelText("qr-discount-0"), "Total lowered from 6,000 K to 2,000 K");
  expectLaidOut("a lower total of the newer version, for a manager");
  EXPECT_EQ(text("SELECT SUM(quantity) FROM transaction_items"), "3");
  // Refused, the newer version is not taken, and staff are told the older one is still here.
  clickOn("qr-payments-refuse");
  ASSERT_TRUE(waitFor([&] { return receiver().result().has_value(); }));
  EXPECT_EQ(labelText("qr-result-title"), "Order Refused");
  EXPECT_EQ(labelText("qr-result-line"),
            "Nothing was imported. This terminal still holds the older version of this order, as "
            "it was before this code: settle the order on the sending terminal, which holds the "
            "newer one.");
  expectLaidOut("the newer version refused, the older copy kept");
  EXPECT_EQ(text("SELECT SUM(quantity) FROM transaction_items"), "3");
  clickOn("qr-scan-another");
  detect(code);
  clickWhenShown("dialog-action-replace");
  ASSERT_TRUE(shows("qr-discount-0"));
  clickOn("qr-payments-accept");
  typeManagerPin();
  ASSERT_TRUE(waitFor([&] { return receiver().result().has_value(); }));
  EXPECT_EQ(labelText("qr-result-title"), "Transfer Complete");
  expectLaidOut("the held order replaced after a yes and a manager");
  EXPECT_EQ(text("SELECT SUM(quantity) FROM transaction_items"), "1");
}

// A bill discount arrives with its order: the receiver lists it for a manager, as money off that
// this terminal will not collect, and holds the order at the total the sender showed.
TEST_F(ShownAndReplacedTest, ADiscountedOrderArrivesAtItsTotalOnceAManagerAcceptsTheDiscount) {
  const std::string id = holdDiscountedOrder();
  const std::string code = codeFromAnotherTill(id);
  addManager();
  open("/qr-transfer/receive", "qr-receive-screen");
  detect(code);
  ASSERT_TRUE(shows("qr-discount-0"));
  EXPECT_EQ(labelText("qr-payments-title"), "Discounts on This Order");
  EXPECT_EQ(labelText("qr-discount-0"), "Bill discount (10%) -600 K · Regular");
  expectLaidOut("a discount carried by a code, for a manager");
  EXPECT_EQ(text("SELECT COUNT(*) FROM transactions"), "0");
  clickOn("qr-payments-accept");
  typeManagerPin();
  ASSERT_TRUE(waitFor([&] { return receiver().result().has_value(); }));
  EXPECT_EQ(labelText("qr-result-title"), "Transfer Complete");
  EXPECT_EQ(text("SELECT grand_total || '|' || discount_reason FROM transactions"), "5400.0|Regular");
}

// The money off a manager accepted when the order was received is the manager's: the cashier who
// received it pays it, though it is over the cashier's own limit. Fault before: Pay refused it
// ("Over the 5% limit"), and a manager had to sign in on the till to take it. A discount made
// larger since is the cashier's again, and still held to the limit.
TEST_F(ShownAndReplacedTest, MoneyOffAcceptedAtReceiptIsPaidByTheCashierUntilItGrows) {
  const std::string id = holdDiscountedOrder();
  const std::string code = codeFromAnotherTill(id);
  exec("UPDATE users SET permissions = '{\"max_discount_percent\": 5}' WHERE id = 'u1'");
  container_.read(maxDiscountPercentProvider)->reload();
  addManager();
  open("/qr-transfer/receive", "qr-receive-screen");
  detect(code);
  clickWhenShown("qr-payments-accept");
  typeManagerPin();
  ASSERT_TRUE(waitFor([&] { return receiver().result().has_value(); }));
  EXPECT_EQ(labelText("qr-result-title"), "Transfer Complete");

  open("/pos", "pos-screen");
  clickOn("cart-action-recall");
  clickWhenShown("held-recall-" + id);
  ASSERT_TRUE(waitFor([&] { return cart().totalItems() == 2; }));
  EXPECT_DOUBLE_EQ(cart().grandTotal(), 5400.0);
  struct Case {
    const char* what;
    double billPercent;
    bool refused;
  };
  const std::vector<Case> cases = {
      {"the discount as accepted", 10, false},
      {"the discount made larger", 15, true},
      {"back to the discount accepted", 10, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The bill discount as the order stores it (the discount sheet stores a bound order's).
    exec("UPDATE transactions SET discount_value = " + std::to_string(c.billPercent));
    moveOn();
    clickWhenShown("cart-pay");
    if (c.refused) {
      ASSERT_TRUE(waitFor([&] { return toast().raw().starts_with("Over the 5% limit"); }))
          << toast().raw();
      EXPECT_EQ(location(), "/pos");
      expectLaidOut("a discount larger than the one accepted, refused");
      continue;
    }
    ASSERT_TRUE(waitFor([&] { return location() == "/pos/payment"; }))
        << location() << " " << toast().raw();
    expectLaidOut("the discount accepted at receipt, at payment");
    app_->router().pop();
    ASSERT_TRUE(waitFor([&] { return location() == "/pos"; })) << location();
  }
  // Taken, at the total the manager accepted.
  payDueAmount();
  EXPECT_EQ(text("SELECT status || '|' || grand_total FROM transactions"), "completed|5400.0");
}

}  // namespace
}  // namespace morvane

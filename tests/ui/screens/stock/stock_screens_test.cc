// The stock hub and the receiving screen in the running app against the demo server: receiving by
// tap and by wedge scan, the sync that carries it, settling refused operations, and who may do it.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "app/database/daos/stock_dao.h"
#include "app/services/stock/stock_module.h"
#include "app/ui/screens/stock/receiving_screen.h"
#include "app/ui/screens/stock/stock_screen.h"
#include "app/ui/widgets/common/number_entry.h"
#include "app/utils/number_text.h"
#include "tests/ui/screens/stock/stock_app_fixture.h"
#include "tests/ui/support/layout_check.h"
#include "tests/ui/support/typed_numbers.h"
#include "tools/dev_server/demo_stock.h"

namespace morvane::testing {
namespace {

class StockScreensTest : public StockAppTest {
 protected:
  ReceivingScreen& receiving() { return dynamic_cast<ReceivingScreen&>(screen()); }
  void openReceiving() {
    tap("action-card-stock");
    ASSERT_TRUE(waitForScreen("stock-screen"));
    tap(StockScreen::sectionKey("/stock/receiving"));
    ASSERT_TRUE(waitForScreen("receiving-screen"));
  }
  // Waits for the quantity dialog, types the quantity and adds it.
  void addQuantity(const std::string& quantity) {
    ASSERT_TRUE(pumpUntil([&] { return find("receipt-quantity") != nullptr; }));
    setText("receipt-quantity", quantity);
    tap("dialog-action-receipt-confirm");
    pump();
  }
  double serverReceived(const std::string& order, int line) {
    const auto doc = w.demo.stock->document(order);
    const auto& value = doc["items"][line]["quantity_received"];
    return value.is_string() ? std::stod(value.get<std::string>()) : value.get<double>();
  }
};

TEST_F(StockScreensTest, ReceivesTwoLinesByTapAndByScanAndTheSyncCarriesThem) {
  signInWith("1234", "user-owner", "{}");
  openReceiving();
  // The orders are read after the screen is drawn.
  ASSERT_TRUE(pumpUntil([&] { return shown("po-card-po-2"); }));
  expectLaidOut("the purchase orders");
  tap("po-card-po-1");
  EXPECT_EQ(labelText("receipt-summary"), "Scan to add to this receipt.");
  EXPECT_FALSE(sensitive("receipt-submit"));

  tap("po-line-pol-1");
  addQuantity("2");
  EXPECT_EQ(labelText("po-line-badge-pol-1"), "under by 8");
  EXPECT_EQ(labelText("po-line-detail-pol-1"), "ordered 10 · received 0 · +2 queued");

  // The wedge scanner: a burst of keys ending in Enter.
  ASSERT_TRUE(typeKeys(window_->window(), "8850000000072", true));
  addQuantity("1");
  EXPECT_EQ(labelText("receipt-summary"), "2 line(s), 3 units this pass");
  expectLaidOut("two lines staged");
  // A product of the catalog that this order does not list.
  ASSERT_TRUE(typeKeys(window_->window(), "8850000000010", true));
  ASSERT_TRUE(pumpUntil([&] { return !receiving().lastMessage().empty(); }));
  EXPECT_EQ(receiving().lastMessage(), "Espresso is not on this purchase order.");

  tap("receipt-submit");
  ASSERT_TRUE(pumpUntil([&] { return receiving().lastMessage().rfind("Recorded", 0) == 0; }));
  EXPECT_EQ(receiving().lastMessage(), "Recorded 2 line(s). Queued for sync.");
  EXPECT_EQ(labelText("po-line-detail-pol-1"), "ordered 10 · received 2");
  expectLaidOut("a receipt recorded");

  runUntilDone(sync().pushStockOps());
  EXPECT_EQ(serverReceived("po-1", 0), 2);
  EXPECT_EQ(serverReceived("po-1", 1), 1);
  EXPECT_EQ(w.count("pending_stock_ops"), 0);
}

// A barcode scanned while the quantity field has the focus reads as a number too: past the bound it
// is refused with a message, and nothing is staged or queued.
TEST_F(StockScreensTest, ABarcodeScannedIntoTheQuantityIsRefusedAndNothingIsQueued) {
  signInWith("1234", "user-owner", "{}");
  openReceiving();
  tap("po-card-po-1");
  tap("po-line-pol-1");
  ASSERT_TRUE(pumpUntil([&] { return find("receipt-quantity") != nullptr; }));
  find("receipt-quantity")->grab_focus();
  ASSERT_TRUE(typeKeys(window_->window(), "8850000000065", true));
  if (find("dialog-action-receipt-confirm") != nullptr) tap("dialog-action-receipt-confirm");
  ASSERT_TRUE(pumpUntil([&] { return !receiving().lastMessage().empty(); }));
  EXPECT_EQ(receiving().lastMessage(), StockModule::kQuantityPastCeiling);
  EXPECT_EQ(receiving().stagedOn("po-1", "pol-1"), 0);
  EXPECT_EQ(labelText("receipt-summary"), "Scan to add to this receipt.");
  EXPECT_FALSE(sensitive("receipt-submit"));
  expectLaidOut("a scanned quantity refused");

  // Nor does a second pass take the line past the bound with what the first staged.
  tap("po-line-pol-1");
  addQuantity("600000");
  tap("po-line-pol-1");
  addQuantity("600000");
  EXPECT_EQ(receiving().stagedOn("po-1", "pol-1"), 600000);
  EXPECT_EQ(receiving().lastMessage(), StockModule::kQuantityPastCeiling);
  EXPECT_EQ(w.count("pending_stock_ops"), 0);
}

TEST_F(StockScreensTest, StagedQuantitiesStayOnTheirOrderWhileAnotherIsRecorded) {
  signInWith("1234", "user-owner", "{}");
  openReceiving();
  tap("po-card-po-1");
  tap("po-line-pol-1");
  addQuantity("4");
  tap("receipt-back");
  tap("po-card-po-2");
  EXPECT_EQ(labelText("receipt-summary"), "Scan to add to this receipt.");
  tap("po-line-pol-3");
  addQuantity("12");
  EXPECT_EQ(labelText("po-line-badge-pol-3"), "complete");
  tap("po-line-pol-3");
  addQuantity("1");
  EXPECT_EQ(labelText("po-line-badge-pol-3"), "OVER by 1");
  tap("receipt-submit");
  ASSERT_TRUE(pumpUntil([&] { return !receiving().lastMessage().empty(); }));
  EXPECT_EQ(receiving().lastMessage(), "Recorded 1 line(s). Queued for sync.");
  EXPECT_EQ(receiving().stagedOn("po-1", "pol-1"), 4);
  tap("receipt-back");
  tap("po-card-po-1");
  EXPECT_EQ(labelText("receipt-summary"), "1 line(s), 4 units this pass");
}

TEST_F(StockScreensTest, WhatIsNoQuantityStagesNothingAndAScanWithoutAnOrderIsIgnored) {
  signInWith("1234", "user-owner", "{}");
  openReceiving();
  ASSERT_TRUE(typeKeys(window_->window(), "8850000000065", true));
  pump();
  EXPECT_EQ(find("receipt-quantity"), nullptr);
  EXPECT_FALSE(receiving().selectedOrder());
  tap("po-card-po-1");
  for (const char* typed : {"1 2", "2,5", "0", ""}) {
    SCOPED_TRACE(typed);
    tap("po-line-pol-1");
    ASSERT_TRUE(pumpUntil([&] { return find("receipt-quantity") != nullptr; }));
    setText("receipt-quantity", typed);
    EXPECT_EQ(labelText("receipt-quantity-error"),
              readTypedField(typed).refused() ? kNumberKeysOnly : "");
    tap("dialog-action-receipt-confirm");
    pump();
    EXPECT_EQ(receiving().stagedOn("po-1", "pol-1"), 0);
    EXPECT_EQ(receiving().lastMessage(), StockModule::kQuantityNotANumber);
  }
  EXPECT_EQ(w.count("pending_stock_ops"), 0);
}

// The dialog opens with its "1" selected: letters typed over it stay as typed, the line under the
// field says what to type, in room it always had, so nothing in the dialog moves, and "Add"
// refuses until the field is a number again.
TEST_F(StockScreensTest, LettersTypedOverThePrefilledQuantityRefuseItUntilRetyped) {
  signInWith("1234", "user-owner", "{}");
  openReceiving();
  tap("po-card-po-1");
  tap("po-line-pol-1");
  ASSERT_TRUE(pumpUntil([&] { return find("receipt-quantity") != nullptr; }));
  auto* field = dynamic_cast<Gtk::Entry*>(find("receipt-quantity"));
  ASSERT_NE(field, nullptr);
  field->grab_focus();
  field->select_region(0, -1);
  expectStillAround(*field, "letters typed over the 1",
                    [&] { typeKeys(window_->window(), "abc"); });
  EXPECT_EQ(field->get_text(), "abc");
  EXPECT_EQ(labelText("receipt-quantity-error"), kNumberKeysOnly);
  EXPECT_FALSE(sensitive("dialog-action-receipt-confirm"));
  expectLaidOut("letters refused in the quantity");
  // Retyped: "1,500" is 1,500.
  field->select_region(0, -1);
  typeKeys(window_->window(), "1,500");
  EXPECT_EQ(field->get_text(), "1,500");
  EXPECT_EQ(labelText("receipt-quantity-error"), "");
  tap("dialog-action-receipt-confirm");
  pump();
  EXPECT_EQ(receiving().stagedOn("po-1", "pol-1"), 1500);
}

TEST_F(StockScreensTest, RecordingLinesTheOrderNowRefusesRecordsNothing) {
  signInWith("1234", "user-owner", "{}");
  openReceiving();
  tap("po-card-po-1");
  tap("po-line-pol-1");
  addQuantity("1");
  tap("po-line-pol-2");
  addQuantity("1");
  // The order closes under the screen (a pull, say) after the lines were staged.
  w.sql("UPDATE purchase_orders SET status = 'closed' WHERE id = 'po-1'");
  ASSERT_TRUE(pumpUntil([&] { return shown("receipt-gone"); }));
  w.sql("UPDATE purchase_orders SET status = 'sent' WHERE id = 'po-1'");
  ASSERT_TRUE(pumpUntil([&] { return shown("receipt-submit"); }));
  // Both lines now name items the order no longer lists.
  w.sql("UPDATE purchase_orders SET items_json = '[]' WHERE id = 'po-1'");
  pump();
  tap("receipt-submit");
  ASSERT_TRUE(pumpUntil([&] { return !receiving().lastMessage().empty(); }));
  EXPECT_EQ(receiving().lastMessage(), ReceivingScreen::kNothingRecorded);
  EXPECT_EQ(receiving().stagedOn("po-1", "pol-1"), 0);
  EXPECT_EQ(w.count("pending_stock_ops"), 0);
}

TEST_F(StockScreensTest, RefusedOperationsAreSettledFromTheHub) {
  signInWith("1234", "user-owner", "{}");
  auto module = container.read(stockModuleProvider);
  w.demo.stock->conflictOnce["po-1"] = "po_closed";
  w.demo.stock->conflictOnce["po-2"] = "stale_version";
  ASSERT_TRUE(runUntilDone(module->receiveIntoPurchaseOrder("prod-croissant", "po-1", 1, {})));
  ASSERT_TRUE(runUntilDone(module->receiveIntoPurchaseOrder("prod-green-tea", "po-2", 2, {})));
  // An earlier push was refused as a whole and left its text on both.
  w.sql("UPDATE pending_stock_ops SET last_error = 'The server refused to save this op "
        "(error 500). It will be retried automatically.'");
  tap("action-card-stock");
  ASSERT_TRUE(waitForScreen("stock-screen"));
  ASSERT_TRUE(pumpUntil([&] { return labelText("stock-queued-count") == "2 queued"; }));
  expectLaidOut("the hub with two queued");
  EXPECT_TRUE(shown("stock-review-heading"));  // every queued operation is listed
  runUntilDone(sync().pushStockOps());
  ASSERT_TRUE(pumpUntil([&] { return !shown("stock-queued-count"); }));
  EXPECT_TRUE(shown("stock-review-heading"));

  // The oldest first: the closed order. Its state replaces the mirror's and the receipt goes.
  // The review list follows the queue on its own stream, after the count: a row opened before
  // it shows the refusal would be rebuilt shut under the tap.
  ASSERT_TRUE(pumpUntil([&] {
    return labelText("stock-conflict-title") == "Receipt — Purchase order closed";
  }));
  // A conflict waits for staff: no row says it will be retried automatically.
  EXPECT_TRUE(pumpUntil([&] { return !shown("stock-conflict-error"); }));
  expectLaidOut("two conflicts in the review list");
  tap("stock-conflict-row");
  // The card opens on the next frames, later still on a busy machine.
  ASSERT_TRUE(pumpUntil([&] { return shown("stock-conflict-take-server"); }));
  EXPECT_EQ(labelText("stock-conflict-title"), "Receipt — Purchase order closed");
  tap("stock-conflict-take-server");
  ASSERT_TRUE(pumpUntil([&] { return w.count("pending_stock_ops") == 1; }));
  EXPECT_EQ(w.scalar("SELECT status FROM purchase_orders WHERE id = 'po-1'"), "closed");

  // Then the order changed first on the server: retried against its version, it goes through.
  ASSERT_TRUE(pumpUntil([&] {
    return labelText("stock-conflict-title") == "Receipt — Document changed first";
  }));
  tap("stock-conflict-row");
  ASSERT_TRUE(pumpUntil([&] { return shown("stock-conflict-retry"); }));
  tap("stock-conflict-retry");
  ASSERT_TRUE(pumpUntil([&] { return labelText("stock-queued-count") == "1 queued"; }));
  runUntilDone(sync().pushStockOps());
  EXPECT_EQ(w.count("pending_stock_ops"), 0);
  EXPECT_EQ(serverReceived("po-2", 0), 10);
  ASSERT_TRUE(pumpUntil([&] { return !shown("stock-review-heading"); }));
}

TEST_F(StockScreensTest, APushRefusedAsAWholeIsShownOnTheHubAndWaitsOutItsBackOff) {
  signInWith("1234", "user-owner", "{}");
  auto module = container.read(stockModuleProvider);
  ASSERT_TRUE(runUntilDone(module->receiveIntoPurchaseOrder("prod-croissant", "po-1", 3, {})));
  openHub();
  // The sign-in has expired on the server: the op waits for one, its attempts untouched.
  w.server.answerAlways("POST", "/api/v1/sync/stock_ops", dev::DevReply::error(401, "Unauthorized"));
  runUntilDone(sync().pushStockOps());
  ASSERT_TRUE(pumpUntil([&] { return shown("stock-conflict-error"); }));
  EXPECT_EQ(labelText("stock-conflict-error"),
            "The server did not accept this terminal's sign-in (error 401). The op waits and is "
            "sent again once signed in.");
  EXPECT_EQ(labelText("stock-queued-count"), "1 queued");
  EXPECT_EQ(w.count("pending_stock_ops", "status = 'pending' AND attempts = 0"), 1);
  expectLaidOut("a push refused for the sign-in in the review list");

  // A server fault counts a refusal: the op waits out its back-off before it is sent again.
  w.server.answerAlways("POST", "/api/v1/sync/stock_ops", dev::DevReply::error(500, "Oops"));
  runUntilDone(sync().pushStockOps());
  ASSERT_TRUE(pumpUntil([&] {
    return labelText("stock-conflict-error") ==
           "The server refused to save this op (error 500). It will be retried automatically.";
  }));
  EXPECT_EQ(w.count("pending_stock_ops", "status = 'pending' AND attempts = 1"), 1);
  expectLaidOut("a refused push in the review list");
  w.server.clearScripts();
  w.server.clearReceived();
  runUntilDone(sync().pushStockOps());
  EXPECT_TRUE(w.server.received("POST", "/api/v1/sync/stock_ops").empty());
  EXPECT_EQ(w.count("pending_stock_ops", "status = 'pending'"), 1);
}

TEST_F(StockScreensTest, AFailedOperationGetsTheConflictCardAndIsDiscardedFromIt) {
  signInWith("1234", "user-owner", "{}");
  auto module = container.read(stockModuleProvider);
  ASSERT_TRUE(runUntilDone(module->receiveIntoPurchaseOrder("prod-croissant", "po-1", 3, {})));
  // Given up after its refusals: nothing sends it any more.
  w.sql("UPDATE pending_stock_ops SET status = 'failed', attempts = 10, "
        "last_error = 'The server refused this op.'");
  openHub();
  ASSERT_TRUE(pumpUntil([&] { return shown("stock-conflict-row"); }));
  EXPECT_EQ(labelText("stock-conflict-title"), "Receipt — Stock conflict");
  EXPECT_EQ(labelText("stock-conflict-error"), "The server refused this op.");
  expectLaidOut("a failed operation in the review list");
  tap("stock-conflict-row");
  ASSERT_TRUE(pumpUntil([&] { return shown("stock-conflict-take-server"); }));
  EXPECT_EQ(find("stock-conflict-retry"), nullptr);
  for (const auto& [name, text] : {std::pair{"stock-conflict-take-server", "Show server's state"},
                                    std::pair{"stock-conflict-discard", "Discard queued op"}}) {
    auto* button = dynamic_cast<Gtk::Button*>(find(name));
    ASSERT_NE(button, nullptr) << name;
    EXPECT_EQ(button->get_label(), text);
  }
  expectLaidOut("the failed operation's card");
  // It has no server state to show: the operation stays.
  tap("stock-conflict-take-server");
  pump();
  EXPECT_EQ(w.count("pending_stock_ops", "status = 'failed'"), 1);
  tap("stock-conflict-discard");
  ASSERT_TRUE(pumpUntil([&] { return w.count("pending_stock_ops") == 0; }));
  ASSERT_TRUE(pumpUntil([&] { return !shown("stock-review-heading"); }));
}

TEST_F(StockScreensTest, AViewOnlyUserWhoReachesReceivingReceivesAllTheSame) {
  // Receiving makes no role check of its own: the hub is the gate and the server judges.
  signInWith("1111", "user-cashier", R"({"inventory":{"view":true}})");
  openHub();
  // Nothing queued: no count, and no heading over an empty review list.
  ASSERT_TRUE(pumpUntil([&] { return !shown("stock-review-heading"); }));
  EXPECT_FALSE(shown("stock-queued-count"));
  expectLaidOut("the hub with nothing queued");
  tap(StockScreen::sectionKey("/stock/receiving"));
  ASSERT_TRUE(waitForScreen("receiving-screen"));
  tap("po-card-po-1");
  EXPECT_EQ(find("receipt-no-rights"), nullptr);
  EXPECT_TRUE(sensitive("po-line-pol-1"));
  EXPECT_TRUE(sensitive("receipt-scan"));
  ASSERT_TRUE(typeKeys(window_->window(), "8850000000065", true));
  addQuantity("2");
  ASSERT_TRUE(sensitive("receipt-submit"));
  tap("receipt-submit");
  ASSERT_TRUE(pumpUntil([&] { return !receiving().lastMessage().empty(); }));
  EXPECT_EQ(receiving().lastMessage(), "Recorded 1 line(s). Queued for sync.");
  EXPECT_EQ(w.count("pending_stock_ops", "user_id = 'user-cashier'"), 1);
  expectLaidOut("an order received by a view-only cashier");
}

TEST_F(StockScreensTest, PermissionsGivenAsTextKeepTheHubClosed) {
  signInWith("1111", "user-cashier", R"({"inventory":{"view":"true"}})");
  EXPECT_FALSE(shown("action-card-stock"));
  openHub();
  ASSERT_TRUE(pumpUntil([&] { return shown("stock-no-access"); }));
}

// Typed key by key and "Add" pressed through the window: a slip of the keyboard stages nothing and
// says why (under the field, with "Add" refusing, or in the message when the figure is below 0);
// what the screens write as a figure is staged as typed.
TEST_F(StockScreensTest, AQuantityIsStagedAsTypedOrRefusedWhole) {
  signInWith("1234", "user-owner", "{}");
  openReceiving();
  setPressClock(w.clock.get());
  tap("po-card-po-1");
  for (const TypedNumber& c : typedNumbers()) {
    SCOPED_TRACE(c.typed);
    const double before = receiving().stagedOn("po-1", "pol-1");
    tap("po-line-pol-1");
    ASSERT_TRUE(pumpUntil([&] { return find("receipt-quantity") != nullptr; }));
    typeOver(*app_, "receipt-quantity", c.typed);
    const bool spellsNoNumber = readTypedField(c.typed).refused();
    EXPECT_EQ(labelText("receipt-quantity-error"), spellsNoNumber ? kNumberKeysOnly : "");
    EXPECT_EQ(sensitive("dialog-action-receipt-confirm"), !spellsNoNumber);
    pointerTap(*find("dialog-action-receipt-confirm"));
    pump();
    if (c.taken) {
      EXPECT_EQ(receiving().stagedOn("po-1", "pol-1"), before + *c.taken);
      continue;
    }
    EXPECT_EQ(receiving().stagedOn("po-1", "pol-1"), before);
    if (spellsNoNumber) {
      ASSERT_NE(find("receipt-quantity"), nullptr) << "the dialog stays with its word";
      expectLaidOut(std::string("the quantity refused: ") + c.typed);
      tap("dialog-action-cancel");
      ASSERT_TRUE(pumpUntil([&] { return find("receipt-quantity") == nullptr; }));
    } else {
      EXPECT_EQ(receiving().lastMessage(), StockModule::kQuantityNotANumber);
    }
  }
  EXPECT_EQ(w.count("pending_stock_ops"), 0);
  setPressClock(nullptr);
}

}  // namespace
}  // namespace morvane::testing

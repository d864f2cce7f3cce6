// The till pressed at a cashier's speed through the display: a key every 0.25 s, the next control
// 0.3 to 0.4 s after the last. Every press acts as meant, however the screen shifts as it takes
// the typing, the choice or the step.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "app/providers/sales/cart_provider.h"
#include "app/providers/sync/sync_providers.h"
#include "app/services/api/api_client.h"
#include "app/services/sync/initial_sync_service.h"
#include "app/services/sync/sync_service.h"
#include "app/ui/screens/pos/card_payment_screen.h"
#include "app/ui/screens/shifts/shift_close_screen.h"
#include "tests/support/esc_pos_decoder.h"
#include "tests/support/printing_doubles.h"
#include "tests/ui/real_pointer/real_pointer_fixture.h"
#include "tests/ui/screens/gym/gym_fixture.h"
#include "tests/ui/screens/service_desk/service_desk_fixture.h"
#include "tests/ui/widgets/hotel/hotel_fixture.h"
#include "tools/dev_server/demo_service_desk.h"
#include "tools/dev_server/demo_shifts.h"

namespace morvane {
namespace {

using std::chrono::milliseconds;

class HumanSpeedTest : public testing::RealPointerFixture {
 protected:
  void SetUp() override {
    PressedAsStaff::SetUp();
    signIn();
    app_->router().go("/pos");
    ASSERT_TRUE(on("pos-screen"));
  }
  // A product in the cart and its payment page open, read before it is pressed.
  void payOneTea() {
    tap("product-tile-prod-green-tea");
    ASSERT_TRUE(waitFor([&] { return cart().totalItems() == 1; }));
    tap("cart-pay");
    ASSERT_TRUE(on("payment-screen"));
    testing::letItBeRead(*app_);
  }
  std::string tendered() {
    auto* label = testing::findAs<Gtk::Label>(*app_, "payment-tendered");
    return label == nullptr ? std::string() : std::string(label->get_text());
  }
  int completedSales() {
    return std::stoi(text("SELECT count(*) FROM transactions WHERE status = 'completed'"));
  }
};

TEST_F(HumanSpeedTest, CashKeysAtAQuarterSecondEachTenderWhatWasTyped) {
  payOneTea();
  struct Case {
    std::vector<const char*> keys;
    const char* shown;
  };
  const Case cases[] = {{{"2", "0", "000"}, "20,000 K"}, {{"5", "5", "5", "5"}, "5,555 K"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    tap("cash-key-clear");
    for (const char* key : c.keys) tapAfter(std::string("cash-key-") + key, kKey);
    EXPECT_TRUE(waitFor([&] { return tendered() == c.shown; })) << tendered();
  }
  expectLaidOut("the cash keypad after quick keys");
}

TEST_F(HumanSpeedTest, CategoryTabsTappedInTurnAreEachSelected) {
  testing::letItBeRead(*app_);
  for (const char* category : {"cat-tea", "cat-bakery", "cat-food"}) {
    SCOPED_TRACE(category);
    const std::string tab = std::string("category-tab-") + category;
    tapAfter(tab, kNext);
    EXPECT_TRUE(waitFor([&] { return tabSelected(tab); }));
  }
  expectLaidOut("the sale screen after three quick tabs");
}

TEST_F(HumanSpeedTest, CardCancelledRightAfterSimulatePaymentStoresNoSale) {
  payOneTea();
  const int before = completedSales();
  tap("payment-method-card");
  ASSERT_TRUE(drawn("card-simulate"));
  tap("card-simulate");
  tapAfter("card-cancel", milliseconds(400));
  EXPECT_TRUE(gone("card-payment-screen"));
  clock_->advance(CardPaymentScreen::kApprovalPause);
  testing::pump();
  EXPECT_EQ(completedSales(), before);
  EXPECT_TRUE(on("payment-screen"));
  expectLaidOut("the payment page after the card was cancelled");
}

// A table's sent order opened for editing: "One less" twice 0.3 s apart takes two off the line.
TEST_F(HumanSpeedTest, OneLessTwiceAtSpeedTakesTwoOff) {
  container_.read(cartProvider)->setTable("table-2", "Table 2");
  testing::letItBeRead(*app_);
  for (int i = 0; i < 4; ++i) tapAfter("product-tile-prod-croissant", kNext);
  ASSERT_TRUE(waitFor([&] { return cart().totalItems() == 4; })) << cart().totalItems();
  tap("cart-send");
  tap("dialog-action-tables");
  const std::string order = text("SELECT id FROM transactions WHERE status = 'open'");
  ASSERT_FALSE(order.empty());
  open("/pos?table_id=table-2&table_name=Table%202&txn_id=" + order, "pos-screen");
  ASSERT_TRUE(waitFor([&] { return cart().heldTxnId == order; }));
  tap("cart-action-edit");
  const std::string line = text("SELECT id FROM transaction_items WHERE transaction_id = '" +
                                order + "' AND product_id = 'prod-croissant'");
  auto quantity = [&] {
    return text("SELECT quantity FROM transaction_items WHERE id = '" + line + "'");
  };
  // The row is built again after each press, once the store answered (at once, on this till).
  tap("edit-minus-" + line);
  ASSERT_TRUE(waitFor([&] { return quantity() == "3"; })) << quantity();
  ASSERT_TRUE(waitFor([&] { return labelText("edit-qty-" + line) == "3"; }));
  tapAfter("edit-minus-" + line, kNext);
  EXPECT_TRUE(waitFor([&] { return quantity() == "2"; })) << quantity();
  expectLaidOut("the edit panel after two quick presses of One less");
}

// Signed in again, the dashboard comes in place of the PIN pad, and its settings gear is pressed
// 0.55 s later, where nothing on the PIN screen could be pressed.
TEST_F(HumanSpeedTest, TheGearRightAfterSigningInOpensTheSettings) {
  app_->router().go("/dashboard");
  tap("dashboard-logout");
  ASSERT_TRUE(on("pin-login-screen")) << screenName();
  testing::letItBeRead(*app_);
  signIn();
  ASSERT_TRUE(on("dashboard-screen")) << screenName();
  tapAfter("dashboard-settings", milliseconds(550));
  EXPECT_TRUE(on("settings-screen")) << screenName();
}

// "Test Print" pressed with no address asks for one; the address and port typed, "Test Print"
// 0.9 s after the last key sends the test page, however the form moved as the request left.
TEST_F(HumanSpeedTest, TestPrintRightAfterTypingThePortSendsTheTestPage) {
  testing::LoopbackPrinter printer;
  app_->router().push("/settings/printers");
  tap("printer-test");
  tap("printer-address");
  typeAt("127.0.0.1", kKey);
  tapAfter("printer-port", kNext);
  auto* window = dynamic_cast<Gtk::Window*>(app_->get_toplevel());
  ASSERT_NE(window, nullptr);
  testing::pressKey(*window, GDK_KEY_End);
  for (int i = 0; i < 8; ++i) testing::pressKey(*window, GDK_KEY_BackSpace);
  typeAt(std::to_string(printer.port()), kKey);
  tapAfter("printer-test", milliseconds(900));
  // The reachability probe, then the page.
  ASSERT_TRUE(waitFor([&] { return printer.closedConnections().size() == 2; }))
      << printer.closedConnections().size() << " connections";
  const std::vector<std::string> page = testing::printedLines(printer.closedConnections()[1]);
  EXPECT_NE(std::find(page.begin(), page.end(), "Printer Test Page"), page.end());
  expectLaidOut("the test page sent");
}

using GymHumanSpeedTest = testing::PressedAsStaff<testing::GymFixture>;

// Each field tapped 0.3 s after the last key of the one above: what is typed next lands in it.
TEST_F(GymHumanSpeedTest, ANewMemberFilledTapTypeTapTypeKeepsEachValueInItsField) {
  openReception();
  tap("tab-2");
  tap("new-member-button");
  ASSERT_TRUE(drawn("registration-panel"));
  tap("new-member-name");
  typeAt("Ko Aung", kKey);
  tapAfter("new-member-phone", kNext);
  typeAt("09777", kKey);
  tapAfter("new-member-email", kNext);
  typeAt("a@b.mm", kKey);
  expectLaidOut("the new member typed at speed");
  tapAfter("register-action", kNext);
  ASSERT_TRUE(waitFor([&] { return demo().registrations.size() == 1; }));
  const auto& sent = demo().registrations[0];
  EXPECT_EQ(sent.value("name", ""), "Ko Aung");
  EXPECT_EQ(sent.value("phone", ""), "09777");
  EXPECT_EQ(sent.value("email", ""), "a@b.mm");
}

// The demo spa's desk with today's appointments pulled.
class SpaHumanSpeedTest : public testing::PressedAsStaff<testing::ServiceDeskFixture> {
 protected:
  void SetUp() override {
    PressedAsStaff::SetUp();
    world_ = loadDemoSpa();
    openDesk();
  }
  std::string month() {
    auto* label = testing::findAs<Gtk::Label>(*app_, "date-month");
    return label == nullptr ? std::string() : std::string(label->get_text());
  }

  dev::DemoWorld world_;
};

// The note field tapped 0.6 s after "Add Note" takes what is typed, and Save stores it; the
// follow-up picker is paged three months by three taps 0.3 s apart from the month it opens on.
TEST_F(SpaHumanSpeedTest, ANoteTypedRightAwayIsStoredAndItsPickerPagesAtSpeed) {
  tap("appointment-card-appt-2");
  tap("appointment-add-note");
  tapAfter("note-text", milliseconds(600));
  typeAt("No peel", kKey);
  tapAfter("note-follow-up", kNext);
  ASSERT_TRUE(drawn("date-next"));
  testing::letItBeRead(*app_);
  // Each tap turns one month on from the one before.
  std::vector<std::string> months = {month()};
  for (int tap = 0; tap < 3; ++tap) {
    tapAfter("date-next", kNext);
    months.push_back(month());
  }
  for (std::size_t i = 1; i < months.size(); ++i) EXPECT_NE(months[i], months[i - 1]) << i;
  expectLaidOut("the follow-up picker paged at speed");
  tapAfter("dialog-action-ok", kNext);
  ASSERT_TRUE(gone("date-next"));
  tap("note-save");
  ASSERT_TRUE(gone("service-note-sheet"));
  EXPECT_EQ(text("SELECT body FROM service_notes"), "No peel");
}

// "Start Session", enabled by the service just picked, pressed 0.8 s later: the staff picker opens.
TEST_F(SpaHumanSpeedTest, StartSessionRightAfterAServiceEnabledItAsksForTheStaff) {
  tap("walk-in-button");
  tap("tab-1");
  tap("service-card-0");
  tapAfter("walk-in-start", milliseconds(800));
  EXPECT_TRUE(drawn("staff-row-0"));
  expectLaidOut("the staff picker of a walk-in");
}

using HotelHumanSpeedTest = testing::PressedAsStaff<testing::HotelFixture>;

// A session started by its tile, then an item: Qty typed, then Price tapped 0.4 s later takes the
// price, and the folio gets 3 x 50.
TEST_F(HotelHumanSpeedTest, AKtvItemsQtyThenPriceAtSpeedAreChargedAsTyped) {
  open("/ktv", "hotel-screen");
  tap("ktv-card-ktv-1");
  tap("ktv-start");
  ASSERT_TRUE(drawn("ktv-planned"));
  tap("ktv-dialog-confirm");
  ASSERT_TRUE(toastIs("Session started", "success"));
  tap("ktv-card-ktv-1");
  tap("ktv-add-fb");
  tap("ktv-item-name");
  typeAt("Chips", kKey);
  tapAfter("ktv-item-qty", kNext);
  auto* window = dynamic_cast<Gtk::Window*>(app_->get_toplevel());
  ASSERT_NE(window, nullptr);
  clock_->advance(kKey);
  testing::pressKey(*window, GDK_KEY_End);
  testing::pressKey(*window, GDK_KEY_BackSpace);  // the 1 it offers
  typeAt("3", kKey);
  tapAfter("ktv-item-price", milliseconds(400));
  typeAt("50", kKey);
  expectLaidOut("the item typed at speed");
  tapAfter("ktv-dialog-confirm", kNext);
  ASSERT_TRUE(toastIs("Added: Chips", "success")) << toast();
  EXPECT_EQ(text("SELECT fb_total FROM ktv_sessions"), "150");
}

// The walk-in's check-in day picker paged three months by three taps 0.3 s apart from the month
// it opens on, where the chosen day is bold and "Previous" is off.
TEST_F(HotelHumanSpeedTest, TheCheckInPickerPagesAMonthATap) {
  open("/hotel/walk-in", "walk-in-screen");
  tap("walkin-check-in");
  ASSERT_TRUE(drawn("date-next"));
  testing::letItBeRead(*app_);
  auto month = [&] {
    return std::string(testing::findAs<Gtk::Label>(*app_, "date-month")->get_text());
  };
  EXPECT_EQ(month(), "January 2027");
  for (int tap = 0; tap < 3; ++tap) tapAfter("date-next", kNext);
  EXPECT_EQ(month(), "April 2027");
  expectLaidOut("the check-in picker paged at speed");
}

// The demo café pulled online, signed in with no shift open yet.
class CafeDayFixture : public testing::TerminalFixture {
 protected:
  void SetUp() override {
    TerminalFixture::SetUp();
    registerDevice(std::nullopt);
    signIn();
    world_ = dev::installDemoBusiness(server_);
    storeIssuedTokens("u1");
    InitialSyncService load(ApiClient(), db_, store_);
    runUntilDone(load.syncAll(std::string(dev::DemoBusiness::kSlug)));
    online(true);
  }
  std::string text(std::string sql) {
    return runUntilDone(db_->run([sql](Connection& c) { return testing::firstValueText(c, sql); }));
  }

  dev::DemoWorld world_;
};

class CafeDayTest : public testing::PressedAsStaff<CafeDayFixture> {
 protected:
  // Each note's row tapped, then its count on the keys half a second later.
  void count(const std::vector<std::pair<int, const char*>>& notes) {
    for (const auto& [note, keys] : notes) {
      tapAfter("denom-row-" + std::to_string(note), kNext);
      for (const char* key = keys; *key != '\0'; ++key) {
        tapAfter(std::string("shift-key-") + *key, milliseconds(500));
      }
    }
  }
  void sellTea() {
    tap("product-tile-prod-green-tea");
    ASSERT_TRUE(waitFor([&] { return cart().totalItems() == 1; }));
    tapAfter("cart-pay", kNext);
    ASSERT_TRUE(on("payment-screen"));
  }
  bool onReceipt() {
    return waitFor([&] { return location().rfind("/pos/receipt", 0) == 0; });
  }
  const CartState& cart() { return container_.read(cartProvider)->state(); }
  std::string sales(const std::string& status) {
    return text("SELECT count(*) FROM transactions WHERE status = '" + status + "'");
  }
};

// A shift opened by counted notes, a cash sale by the keypad, a card sale, a void and the close,
// each control pressed as soon as a cashier who knows the till reaches it.
TEST_F(CafeDayTest, ADayAtACashiersSpeed) {
  app_->router().go("/pos");
  ASSERT_TRUE(on("shift-open-screen")) << screenName();
  testing::letItBeRead(*app_);
  count({{10000, "5"}, {5000, "2"}});
  expectLaidOut("the opening count");
  tapAfter("open-shift-submit", kNext);
  ASSERT_TRUE(waitFor([&] { return world_.shifts->shifts.size() == 1; }));
  EXPECT_EQ(world_.shifts->shifts.begin()->second["opening_balance"], 60000.0);
  app_->router().go("/pos");
  ASSERT_TRUE(on("pos-screen")) << screenName();

  // Cash: "5", "000" on the keys, then Complete.
  sellTea();
  tapAfter("cash-key-5", kNext);
  tapAfter("cash-key-000", kKey);
  // Complete Sale came with the page 0.85 s ago: not live yet, it holds the press (the keys typed
  // meanwhile do not restart its second); pressed again, it is taken.
  tapAfter("payment-complete", kNext);
  EXPECT_EQ(sales("completed"), "0");
  tapAfter("payment-complete", kNext);
  ASSERT_TRUE(onReceipt()) << location();
  EXPECT_EQ(sales("completed"), "1");
  EXPECT_EQ(text("SELECT payment_method || ' ' || amount FROM transaction_payments"),
            "cash 5000.0");

  // The customer changes their mind: the sale is voided from its receipt.
  tap("receipt-void");
  ASSERT_TRUE(drawn("void-dialog"));
  tapAfter("void-reason-0", kNext);
  tapAfter("void-next", kNext);
  ASSERT_TRUE(drawn("void-confirm"));
  tap("void-confirm");  // read before it is confirmed
  ASSERT_TRUE(waitFor([&] { return sales("voided") == "1"; })) << sales("voided");
  tap("receipt-new-sale");
  ASSERT_TRUE(on("pos-screen")) << screenName();

  // Card: each page read as it comes.
  sellTea();
  tap("payment-method-card");
  tap("card-simulate");
  clock_->advance(CardPaymentScreen::kApprovalPause);
  ASSERT_TRUE(onReceipt()) << location();
  EXPECT_EQ(sales("completed"), "1");
  tap("receipt-new-sale");
  ASSERT_TRUE(on("pos-screen")) << screenName();

  // The close: the drawer counted as it was opened.
  app_->router().go("/dashboard");
  ASSERT_TRUE(on("dashboard-screen"));
  tap("action-card-close-shift");
  auto* close = dynamic_cast<ShiftCloseScreen*>(&screen());
  ASSERT_NE(close, nullptr) << screenName();
  ASSERT_TRUE(waitFor([&] { return close->canEditCash() && !close->summaryLoading(); }));
  testing::letItBeRead(*app_);
  count({{10000, "5"}, {5000, "2"}});
  expectLaidOut("the closing count");
  tapAfter("close-shift-submit", kNext);
  ASSERT_TRUE(waitFor([&] { return world_.shifts->shifts.begin()->second["status"] == "closed"; }));
  EXPECT_EQ(world_.shifts->shifts.begin()->second["closing_balance"], 60000.0);
}

}  // namespace
}  // namespace morvane

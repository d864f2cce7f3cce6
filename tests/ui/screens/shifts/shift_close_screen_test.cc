#include "app/ui/screens/shifts/shift_close_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/models/payment_state.h"
#include "app/providers/shifts/shift_service_providers.h"
#include "app/services/sales/transaction_chain.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/utils/formatters.h"
#include "tests/support/first_value_text.h"
#include "tests/ui/screens/shifts/shift_screens_fixture.h"
#include "tests/ui/support/layout_check.h"

namespace morvane {
namespace {

using dev::DevReply;
using testing::findByName;
using testing::pump;

class ShiftCloseScreenTest : public testing::ShiftScreensFixture {
 protected:
  // Signed in with the shift open, on the close screen once cash can be entered and the summary
  // has loaded.
  ShiftCloseScreen& closeScreen(double balance = 20000) {
    openShiftHere(balance);
    signIn();
    app_->router().go("/shift/close");
    pump();
    auto* s = dynamic_cast<ShiftCloseScreen*>(&screen());
    EXPECT_NE(s, nullptr) << "shown: " << screenName();
    EXPECT_TRUE(waitFor([s] { return s->canEditCash() && !s->summaryLoading(); }));
    return *s;
  }
  void waitIdle(ShiftCloseScreen& s) {
    ASSERT_TRUE(waitFor([&] { return !s.closing(); }));
  }
  std::string hint() { return labelText("shift-entry-hint").raw(); }
  std::size_t modals() { return OverlayHost::of(screen())->modalCount(); }
  // An order kept with 6,825 K paid by wallet, its sale not stored: the close names it.
  std::string keepPaidOrder() {
    TransactionChain chain(*db_);
    NewOpenOrder walkIn;
    walkIn.businessId = "b1";
    walkIn.userId = "u1";
    walkIn.deviceId = "dev-7";
    walkIn.items = {CartItem(CartProduct{"p1", "Club Sandwich", 6825}, {.quantity = 1})};
    return runUntilDone(chain.holdPaidOrder(walkIn, {{"mmqr", 6825, std::nullopt}}));
  }
};

TEST_F(ShiftCloseScreenTest, TheKeypadKeepsCountsAndTotalsWithinTheirLimits) {
  auto& s = closeScreen();
  clickOn("denom-row-10000");
  press({"1", "2", "3", "4", "5"});
  EXPECT_EQ(s.count().countOf(10000), 12345);
  press({"6"});
  EXPECT_EQ(s.count().countOf(10000), 12345);
  EXPECT_EQ(hint(), "Count limit: 99,999");
  // A fresh selection replaces the count; "clear" takes only the selected note's.
  clickOn("denom-row-500");
  press({"7", "7"});
  clickOn("denom-row-10000");
  press({"2"});
  EXPECT_EQ(s.count().countOf(10000), 2);
  press({"clear"});
  EXPECT_EQ(s.count().counts(), (DenominationCounts{{500, 77}}));
  EXPECT_EQ(labelText("close-shift-amount"), "38,500 MMK");

  // Total mode starts from the note total; "MMK" offers "00" in place of ".".
  clickOn("shift-mode-total");
  EXPECT_EQ(s.amountText(), "38500");
  EXPECT_EQ(findByName(*app_, "shift-key-."), nullptr);
  press({"clear", "5", "00"});
  EXPECT_EQ(s.amountText(), "500");
  press({"0", "0", "0", "0", "0", "0", "0", "0"});
  EXPECT_EQ(s.amountText(), "5000000000");
  EXPECT_EQ(hint(), "Amount limit reached");
  // Back in notes mode the counts are as they were.
  clickOn("shift-mode-notes");
  EXPECT_EQ(s.count().counts(), (DenominationCounts{{500, 77}}));
}

TEST_F(ShiftCloseScreenTest, ACurrencyWithDecimalsAndACurrencyChange) {
  setCurrency("USD");
  auto& s = closeScreen();
  clickOn("shift-mode-total");
  press({"1", ".", "5", "0", "5"});
  EXPECT_EQ(s.amountText(), "1.50");
  EXPECT_EQ(hint(), "Use 2 decimals");
  EXPECT_EQ(labelText("close-shift-amount"), "1.50 USD");

  setCurrency("MMK");
  ASSERT_TRUE(waitFor([&] { return s.canEditCash() && s.amountText() == "0"; }));
  clickOn("shift-mode-notes");
  clickOn("denom-row-1000");
  press({"4"});
  setCurrency("THB");
  ASSERT_TRUE(waitFor([&] { return s.canEditCash() && s.count().counts().empty(); }));
  EXPECT_EQ(labelText("close-shift-notice"),
            "Currency changed from MMK to THB. Recount cash before closing.");
  EXPECT_EQ(s.count().selected(), std::nullopt);
  EXPECT_EQ(s.amountText(), "0");
}

TEST_F(ShiftCloseScreenTest, TheVarianceAgainstTheExpectedCash) {
  auto& s = closeScreen(20000);
  EXPECT_EQ(s.expectedCash(), 20000);
  struct Case {
    const char* total;
    const char* label;
    const char* amount;
    const char* colour;
  };
  const std::vector<Case> cases{
      {"20000", "Balanced", "+0 MMK", "cash-green"},
      {"20500", "Over", "+500 MMK", "cash-error"},
      {"19500", "Short", "-500 MMK", "cash-error"},
  };
  clickOn("shift-mode-total");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.total);
    press({"clear"});
    for (const char* at = c.total; *at; ++at) press({std::string(1, *at).c_str()});
    EXPECT_EQ(labelText("close-shift-variance-label"), c.label);
    EXPECT_EQ(labelText("close-shift-variance-amount"), c.amount);
    EXPECT_TRUE(hasClass("close-shift-variance-amount", c.colour));
  }
}

TEST_F(ShiftCloseScreenTest, TheSummaryCountsThisShiftsSales) {
  sell(5000, {.splitPayments = std::vector<SplitPayment>{
                  {{"method", "cash"}, {"amount", 3000}, {"change", 0}},
                  {{"method", "card"}, {"amount", 2000}, {"change", 0}}}});
  sell(7500, {.paymentMethod = "cash", .amount = 10000, .change = 2500});
  sell(900, {.paymentMethod = "kbzpay", .amount = 900});
  // A received order, paid in cash on the terminal that sent it: a sale here, money in no drawer
  // of this terminal.
  sell(4000, {.paymentMethod = "cash", .amount = 5000, .change = 1000});
  runUntilDone(db_->run([](Connection& c) {
    c.execute("UPDATE transaction_payments SET gateway_status = 'other_terminal' WHERE amount = "
              "5000",
              {});
  }));
  closeScreen(20000);
  EXPECT_EQ(labelText("close-summary-user"), "Mina");
  EXPECT_EQ(labelText("close-summary-total"), Formatters::currency(17400));
  EXPECT_EQ(labelText("close-summary-orders"), "4 orders this shift");
  EXPECT_EQ(labelText("close-summary-cash"), Formatters::currency(10500));
  EXPECT_EQ(labelText("close-summary-card"), Formatters::currency(2000));
  EXPECT_EQ(labelText("close-summary-mobile"), Formatters::currency(900));
  EXPECT_EQ(labelText("close-summary-other-terminal"), Formatters::currency(4000));
  EXPECT_EQ(labelText("close-summary-float"), Formatters::currency(20000));
  EXPECT_EQ(labelText("close-summary-expected"), Formatters::currency(30500));
  expectLaidOut("a sale paid on another terminal beside this terminal's own");
  EXPECT_EQ(labelText("close-summary-opened"), "Opened " + Formatters::time(openedAt_.toTm()));

  // The dialog that confirms the close lists the same kinds of sale, so its rows add up to its
  // total: the wallet's and the other terminal's as well as cash and card.
  clickOn("shift-mode-total");
  for (const char* key : {"3", "0", "5", "0", "0"}) press({key});
  clickOn("close-shift-submit");
  ASSERT_TRUE(waitFor([&] { return modals() == 1; }));
  const auto texts = testing::shownLabels(*OverlayHost::of(screen())->topModal());
  const auto total = std::find(texts.begin(), texts.end(), "Total Sales");
  ASSERT_GE(std::distance(total, texts.end()), 11);
  EXPECT_EQ(std::vector<std::string>(total, total + 11),
            (std::vector<std::string>{"Total Sales", Formatters::currency(17400), "Cash Sales",
                                      Formatters::currency(10500), "Card Sales",
                                      Formatters::currency(2000), "Mobile Sales",
                                      Formatters::currency(900), "Paid on another terminal",
                                      Formatters::currency(4000), "Orders"}));
  expectLaidOut("the close confirmed with every kind of sale");
}

// A guest paid twice and given the cash back: the cash sale was voided (its cash left with the
// guest) and its lines sold again as paid by the room. The drawer expects the float alone, as the
// server's report does, and the close names the hand-back beside the cash.
TEST_F(ShiftCloseScreenTest, AHandBackIsNamedBesideTheCash) {
  sell(7500, {.paymentMethod = "cash", .amount = 7500});
  sell(7500, {.paymentMethod = "charge_to_room", .amount = 7500});
  runUntilDone(db_->run([](Connection& c) {
    c.execute("UPDATE transactions SET status = 'voided' WHERE id = (SELECT transaction_id FROM "
              "transaction_payments WHERE payment_method = 'cash')",
              {});
    c.execute("INSERT INTO room_charge_settlements (id, charge_id, verdict, settled_by, "
              "settled_at, transaction_id, amount) SELECT 's1', 'c1', 'handed_back', 'boss', "
              "CAST(strftime('%s', 'now') AS INTEGER), transaction_id, 7500 FROM transaction_payments WHERE "
              "payment_method = 'cash'",
              {});
  }));
  closeScreen(20000);
  EXPECT_EQ(labelText("close-summary-cash-sales"), Formatters::currency(0));
  EXPECT_EQ(labelText("close-summary-given-back"), Formatters::currency(7500));
  EXPECT_EQ(labelText("close-summary-expected"), Formatters::currency(20000));
  expectLaidOut("a hand-back named at the close");
}

// A sale of an earlier shift given back from this drawer is named whole ("paid by room" is what it
// is about). What guests' room charges paid is in the total and in no method's row. The refund that
// records the hand-back is no sale of this shift, and the room charge that pays it paid a sale of
// its own shift: in no row here either.
TEST_F(ShiftCloseScreenTest, RoomSalesAreInTheTotalAndAnEarlierShiftsHandBackIsNamedWhole) {
  sell(7500, {.paymentMethod = "charge_to_room", .amount = 7500});
  sell(4025, {.paymentMethod = "cash", .amount = 4025});
  TransactionChain chain(*db_);
  runUntilDone(db_->transaction([&chain](Connection& c) {
    const std::string earlier = testing::firstValueText(
        c, "SELECT transaction_id FROM transaction_payments WHERE payment_method = 'cash'");
    // Sold yesterday, in a shift closed since.
    c.execute("UPDATE transactions SET completed_at = completed_at - 86400, created_at = "
              "created_at - 86400 WHERE id = ?",
              {earlier});
    std::vector<TransactionPaymentsCompanion> payments{
        TransactionPaymentsCompanion::insert("p-room", "", "charge_to_room", 4025.0,
                                             {.reference = std::string("c1")}),
        TransactionPaymentsCompanion::insert(
            "p-cash", "", "cash", 0.0,
            {.changeAmount = 4025.0, .gatewayStatus = std::string(kHandedBackFromDrawer)})};
    chain.recordRefund(c, earlier, "refund-1", std::move(payments), "Paid twice", DateTime::now());
    c.execute("INSERT INTO room_charge_settlements (id, charge_id, verdict, settled_by, "
              "settled_at, transaction_id, amount) VALUES ('s1', 'c1', 'handed_back', 'boss', "
              "CAST(strftime('%s', 'now') AS INTEGER), ?, 4025)",
              {earlier});
  }));
  closeScreen(20000);
  EXPECT_EQ(labelText("close-summary-total"), Formatters::currency(7500));
  EXPECT_EQ(labelText("close-summary-orders"), "1 order this shift");
  EXPECT_EQ(labelText("close-summary-cash"), Formatters::currency(0));
  EXPECT_EQ(findByName(screen(), "close-summary-room"), nullptr);
  EXPECT_EQ(labelText("close-summary-paid-out"), Formatters::currency(-4025));
  EXPECT_EQ(labelText("close-summary-expected"), Formatters::currency(20000 - 4025));
  const auto texts = testing::shownLabels(screen());
  EXPECT_NE(std::find(texts.begin(), texts.end(),
                      "Given back \u00b7 1 sale of an earlier shift, paid by room"),
            texts.end());
  expectLaidOut("room sales and an earlier shift's hand-back, named whole");

  clickOn("shift-mode-total");
  for (const char* key : {"1", "5", "9", "7", "5"}) press({key});
  clickOn("close-shift-submit");
  ASSERT_TRUE(waitFor([&] { return modals() == 1; }));
  const auto dialog = testing::shownLabels(*OverlayHost::of(screen())->topModal());
  EXPECT_EQ(std::find(dialog.begin(), dialog.end(), "Room Sales"), dialog.end());
  const auto total = std::find(dialog.begin(), dialog.end(), Formatters::currency(7500));
  EXPECT_NE(total, dialog.end());
  expectLaidOut("the close confirmed with room sales");
}

// Money taken outside the till for orders whose sales are not stored is named before the shift is
// closed over it; once the order is paid the warning goes.
TEST_F(ShiftCloseScreenTest, OrdersKeepingMoneyAreNamedBeforeTheClose) {
  TransactionChain chain(*db_);
  const std::string id = keepPaidOrder();
  ShiftCloseScreen& s = closeScreen(20000);
  ASSERT_TRUE(waitFor([&] { return shows("close-kept-orders"); }));
  EXPECT_EQ(labelText("close-kept-orders"),
            "1 order holds money taken outside the till that is in no sale yet — Order #1: Paid "
            "6,825 K by MMQR. Recall and complete it before closing, or the money is not counted "
            "in this shift.");
  expectLaidOut("an order keeping a wallet payment named before the close");
  runUntilDone(chain.completeOpenTransaction(
      OrderCompletion{id, TaxConfig{}, {}, {"cash", 0, 0, std::nullopt}}));
  EXPECT_TRUE(waitFor([&] { return !findByName(s, "close-kept-orders")->get_visible(); }));
}

// The total typed at a cashier's pace, a key every 0.25 s, each aimed where the keys were drawn
// before the first: beside the kept-money notice nothing the finger goes for moves, so the count
// is what was typed and no key press lands on "Close Shift".
TEST_F(ShiftCloseScreenTest, ACountTypedBesideTheKeptMoneyNoticeIsTheCountClosed) {
  keepPaidOrder();
  ShiftCloseScreen& s = closeScreen(20000);
  ASSERT_TRUE(waitFor([&] { return shows("close-kept-orders"); }));
  clickOn("shift-mode-total");
  ASSERT_EQ(s.mode(), CashCountMode::total);
  expectLaidOut("the keypad with the kept-money notice");
  Gtk::Widget& window = *app_->get_toplevel();
  std::map<std::string, Gdk::Rectangle> spots;
  for (const char* key : {"5", "8", "0"}) {
    spots[key] = spotOf(std::string("shift-key-") + key, window);
  }
  pressOver();
  for (const char* key : {"5", "8", "5", "5", "0"}) {
    Gtk::Widget& pressed = *findByName(*app_, std::string("shift-key-") + key);
    testing::expectStillAround(pressed, std::string("typed ") + key + " beside the notice", [&] {
      clock_->advance(std::chrono::milliseconds(250));
      pump();
      testing::pressAt(window, spots[key], std::string("the key ") + key);
    });
  }
  EXPECT_EQ(s.amountText(), "58550");
  EXPECT_TRUE(server_.received("PUT", closePath()).empty()) << "a key closed the shift";
  EXPECT_TRUE(shows("close-kept-orders"));
  expectLaidOut("58,550 typed beside the kept-money notice");
  clickOn("close-shift-submit");
  ASSERT_TRUE(waitFor([&] { return modals() == 1; }));
  const auto sent = server_.received("PUT", closePath());
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_NE(sent[0].body.find(R"("closing_balance":58550.0)"), std::string::npos) << sent[0].body;
}

TEST_F(ShiftCloseScreenTest, NoSalesAndAFailedLoad) {
  // The summary reads the payments; without their table it cannot.
  runUntilDone(db_->run([](Connection& c) {
    c.execute("ALTER TABLE transaction_payments RENAME TO payments_away");
  }));
  auto& s = closeScreen(20000);
  EXPECT_EQ(labelText("close-summary-error-title"), "Could not load shift summary");
  EXPECT_NE(labelText("close-summary-error").raw().find("transaction_payments"), std::string::npos);
  EXPECT_EQ(s.expectedCash(), 20000);  // the close does not wait for it
  EXPECT_TRUE(findByName(*app_, "close-shift-submit")->get_sensitive());

  runUntilDone(db_->run([](Connection& c) {
    c.execute("ALTER TABLE payments_away RENAME TO transaction_payments");
  }));
  clickOn("close-summary-retry");
  ASSERT_TRUE(waitFor([&] { return !s.summaryLoading(); }));
  EXPECT_EQ(labelText("close-summary-total"), "0 K");
  EXPECT_EQ(labelText("close-summary-orders"), "0 orders this shift");
  EXPECT_EQ(labelText("close-summary-cash"), "0 K");
  EXPECT_EQ(labelText("close-summary-card"), "0 K");
  EXPECT_EQ(findByName(*app_, "close-summary-mobile"), nullptr);
  EXPECT_EQ(findByName(*app_, "close-summary-other-terminal"), nullptr);
  EXPECT_EQ(labelText("close-summary-expected"), Formatters::currency(20000));
}

TEST_F(ShiftCloseScreenTest, ASuccessfulCloseClosesAtOnceAndLeadsToTheZReport) {
  auto& s = closeScreen(20000);
  // 1280 wide: summary, counting panel and keypad column side by side, every note listed.
  testing::waitNextFrame(s);
  for (const char* column : {"close-summary", "close-shift-counting", "close-shift-keypad-column"}) {
    EXPECT_TRUE(findByName(*app_, column)->is_visible()) << column;
  }
  for (const int note : {10000, 5000, 1000, 500, 200, 100, 50}) {
    EXPECT_TRUE(findByName(*app_, "denom-row-" + std::to_string(note))->is_visible()) << note;
  }
  expectLaidOut("counting notes, three columns");
  clickOn("denom-row-10000");
  press({"2"});
  clickOn("denom-row-500");
  press({"1"});
  expectLaidOut("two notes counted");
  clickOn("close-shift-submit");
  ASSERT_TRUE(waitFor([&] { return modals() == 1; }));
  EXPECT_FALSE(shiftOpen());
  const auto sent = server_.received("PUT", closePath());
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body,
            R"({"closing_balance":20500.0,"denomination_counts":{"10000":2,"500":1}})");
  ASSERT_TRUE(waitFor([this] { return store_->values.count("shift_history") == 1; }));
  EXPECT_NE(store_->values["shift_history"].find("\"s-1\""), std::string::npos);
  EXPECT_EQ(store_->values.count("shift_id"), 0u);

  auto& dialog = *OverlayHost::of(screen())->topModal();
  const auto texts = testing::shownLabels(dialog);
  EXPECT_NE(std::find(texts.begin(), texts.end(), ShiftCloseScreen::kSavedNote), texts.end());
  EXPECT_EQ(labelText("close-dialog-balance"), "20,500 MMK");
  EXPECT_EQ(labelText("close-dialog-variance"), "+500 MMK");
  EXPECT_TRUE(hasClass("close-dialog-variance", "cash-error"));
  // No sale of those kinds, no row for them.
  EXPECT_EQ(testing::findByName(dialog, "close-dialog-mobile"), nullptr);
  EXPECT_EQ(testing::findByName(dialog, "close-dialog-other-terminal"), nullptr);
  // The screen behind the dialog holds the same count against the same expectation.
  EXPECT_EQ(labelText("close-shift-variance-amount"), "+500 MMK");
  EXPECT_EQ(labelText("close-shift-variance-label"), "Over");
  expectLaidOut("shift closed dialog");
  // The note on the Z-report comes after the figures it speaks of.
  int noteY = 0;
  int varianceY = 0;
  int x = 0;
  auto* note = testing::findByName(dialog, "shift-closed-note");
  ASSERT_NE(note, nullptr);
  ASSERT_TRUE(note->translate_coordinates(dialog, 0, 0, x, noteY));
  ASSERT_TRUE(testing::findByName(dialog, "close-dialog-variance")
                  ->translate_coordinates(dialog, 0, 0, x, varianceY));
  EXPECT_GT(noteY, varianceY);
  testing::click(dialog, "dialog-action-view-z");
  EXPECT_EQ(location(), "/shift/report?shift_id=s-1&kind=z");

  // Back from the report the close screen shows the shift closed: no "Close Shift" to press, no
  // count to change.
  (void)s;
  clickOn("back-button");
  ASSERT_TRUE(waitFor([&] { return dynamic_cast<ShiftCloseScreen*>(&screen()) != nullptr; }));
  auto& again = dynamic_cast<ShiftCloseScreen&>(screen());
  waitIdle(again);
  auto* submit = testing::findAs<Gtk::Button>(again, "close-shift-submit");
  ASSERT_NE(submit, nullptr);
  EXPECT_FALSE(submit->is_sensitive());
  EXPECT_EQ(submit->get_accessible()->get_name(), "Shift Closed");
  EXPECT_EQ(testing::shownLabels(*submit), std::vector<std::string>{"Shift Closed"});
  EXPECT_FALSE(again.canEditCash());
  expectLaidOut("back from the Z report, the shift closed");
  EXPECT_EQ(server_.received("PUT", closePath()).size(), 1u);
}

TEST_F(ShiftCloseScreenTest, NarrowerWindowsKeepEveryControlInReach) {
  // Two columns under 900 wide, one above the other under 600.
  window_.resize(800, 720);
  auto& s = closeScreen(20000);
  clickOn("denom-row-10000");
  press({"2"});
  for (const int width : {800, 560}) {
    SCOPED_TRACE(width);
    window_.resize(width, 720);
    testing::waitNextFrame(s);
    EXPECT_EQ(window_.window().get_allocated_width(), width);
    expectLaidOut("a note counted, " + std::to_string(width) + " wide");
  }
}

TEST_F(ShiftCloseScreenTest, AFailedCloseSaysWhyAndKeepsTheCount) {
  struct Case {
    const char* name;
    std::optional<DevReply> refusal;  // none: the server is gone
    const char* says;
  };
  const std::vector<Case> cases{
      {"refused",
       {DevReply::error(422, "Count the drawer again", "bad_count")},
       "Shift not closed: Count the drawer again"},
      {"no answer", std::nullopt, "Shift not closed: Can't reach the server"},
  };
  auto& s = closeScreen();
  clickOn("denom-row-1000");
  press({"3"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.refusal) {
      server_.script("PUT", closePath(), {*c.refusal});
    } else {
      serverGone("PUT", closePath());
    }
    clickOn("close-shift-submit");
    waitIdle(s);
    EXPECT_EQ(toast().rfind(c.says, 0), 0u) << toast();
    EXPECT_TRUE(toastIs("error"));
    EXPECT_TRUE(shiftOpen());
    EXPECT_EQ(s.count().counts(), (DenominationCounts{{1000, 3}}));
    EXPECT_EQ(modals(), 0u);
    server_.clearScripts();
  }
  // The same count goes again once the server answers.
  clickOn("close-shift-submit");
  ASSERT_TRUE(waitFor([&] { return modals() == 1; }));
  EXPECT_FALSE(shiftOpen());
}

TEST_F(ShiftCloseScreenTest, AnErrorRaisedByTheCloseIsShown) {
  container_.overrideWith(closeShiftServiceProvider, [](Ref&) -> std::shared_ptr<ShiftService> {
    throw std::runtime_error("the service broke");
  });
  auto& s = closeScreen();
  clickOn("close-shift-submit");
  waitIdle(s);
  EXPECT_EQ(toast(), "Failed to close shift: the service broke");
  EXPECT_TRUE(shiftOpen());
}

TEST_F(ShiftCloseScreenTest, AConfirmationAfterLeavingStillClosesTheShift) {
  closeScreen();
  server_.script(
      "PUT", closePath(),
      {DevReply::json({{"shift", {{"id", "s-1"}}}}).held()});
  clickOn("close-shift-submit");
  clickOn("close-shift-back");
  EXPECT_EQ(location(), "/dashboard");
  ASSERT_TRUE(server_.answerDelayedNow());
  ASSERT_TRUE(waitFor([this] { return !shiftOpen(); }));
  ASSERT_TRUE(waitFor([this] { return store_->values.count("shift_history") == 1; }));
}

}  // namespace
}  // namespace morvane

// Vouchers, reward cards and charges to a room, from the payment screen against the fake server.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>

#include "app/core/event_loop.h"
#include "app/database/app_database.h"
#include "app/database/daos/room_charge_dao.h"
#include "app/database/relational/connection.h"
#include "app/providers/hospitality/charge_to_room_provider.h"
#include "app/providers/sales/cart_provider.h"
#include "app/providers/sales/payment_provider.h"
#include "app/providers/sales/sale_orders.h"
#include "app/ui/screens/pos/payment_screen.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/utils/formatters.h"
#include "tests/ui/screens/pos/payment_fixture.h"
#include "tests/ui/support/layout_check.h"
#include "tools/dev_server/demo_payments.h"

namespace morvane {
namespace {

using dev::DevReply;
using nlohmann::json;
using testing::findAs;
using testing::findByName;
using testing::pump;

class VoucherRoomPaymentTest : public testing::PaymentFixture {
 protected:
  void SetUp() override {
    TerminalFixture::SetUp();
    demo_ = dev::installDemoPayments(server_);
    exec(
        "INSERT INTO \"products\" (\"id\", \"business_id\", \"name\", \"price\") "
        "VALUES ('big', 'b1', 'Big', 12500), ('tea', 'b1', 'Tea', 1000)");
    registerDevice(std::nullopt);
  }
  bool shown(const char* name) { return findByName(*app_, name) != nullptr; }
  // Drawn: a part held back by its sheet is unmapped, whatever its own flag says.
  bool visible(const char* name) {
    auto* w = findByName(*app_, name);
    return w != nullptr && w->get_mapped();
  }
  void type(const char* field, const char* typed) { testing::enterText(*app_, field, typed); }
  std::string toast() { return dynamic_cast<OverlayHost&>(*app_).toastText().raw(); }
  void payDueInCash() {
    clickOn("payment-method-cash");
    clickOn("payment-chip-due");
    clickOn("payment-complete");
    ASSERT_TRUE(waitFor([&] { return onReceipt(); }));
  }
  void addGuestAna() {
    exec(
        "INSERT INTO hotel_reservations (id, business_id, room_name, guest_name, check_in_date, "
        "check_out_date, status) VALUES ('r1', 'b1', '120', 'Ana', 0, 1, 'checked_in')");
  }
  // A tea on the bill, and the room sheet open with Ana chosen.
  void chooseAnaForATea() {
    cart().addItem({"tea", "Tea", 1000});
    openPayment();
    clickOn("payment-method-charge_to_room");
    ASSERT_TRUE(waitFor([&] { return shown("room-guest-r1"); }));
    clickOn("room-guest-r1");
    pump();
  }
  std::vector<dev::DevRequest> charges() {
    return server_.received("POST", "/api/v1/accounts/charge_to_room");
  }
  PaymentNotifier& payment() { return *container_.read(paymentProvider); }
  // Ana's tea charged on a server that knows a charge again only by the "transaction_id" of its
  // body, which takes it and loses the answers to the post and to the client's two resends: the
  // sheet is left with the charge unconfirmed, and closed.
  void leaveAnaChargedUnconfirmed() {
    server_.honourIdempotencyKeys(false);
    addGuestAna();
    chooseAnaForATea();
    server_.loseAnswers("POST", "/api/v1/accounts/charge_to_room", 3);
    clickOn("room-charge");
    ASSERT_TRUE(waitFor([&] { return shown("dialog-action-post"); }));
    clickOn("dialog-action-post");
    // The resends wait on the app's clock. It moves only until the last one has gone: moved on
    // with every look at the screen, a loaded machine took it past the sync's own time, whose
    // resend then confirmed the charge this test needs unconfirmed.
    ASSERT_TRUE(waitFor([&] {
      if (charges().size() < 3u) clock_->advance(std::chrono::milliseconds(500));
      return visible("room-error");
    }));
    ASSERT_EQ(charges().size(), 3u);
    EXPECT_EQ(demo_->roomCharges.size(), 1u);
    EXPECT_EQ(buttonLabel("room-charge"), "Retry");
    clickOn("room-close");
    ASSERT_TRUE(waitFor([&] { return !shown("charge-to-room-sheet"); }));
  }
  // Up to the manager's question over an unconfirmed charge that cannot be cancelled.
  void cancelUntilAManagerIsAsked();
  std::set<std::string> transactionIds() {
    std::set<std::string> ids;
    for (const auto& charge : charges()) ids.insert(charge.json().value("transaction_id", ""));
    return ids;
  }

  std::shared_ptr<dev::DemoPayments> demo_;
};

TEST_F(VoucherRoomPaymentTest, AVoucherIsCheckedAppliedAndPaid) {
  startSelling("fnb");
  demo_->vouchers["ABC"] = {{"discount", "12500"}, {"template_name", "Spring"}};
  cart().addItem({"big", "Big", 12500});
  cart().addItem({"big", "Big", 12500});
  openPayment();
  clickOn("payment-voucher");
  ASSERT_TRUE(waitFor([&] { return shown("voucher-sheet"); }));
  EXPECT_EQ(labelText("voucher-bill"), "Bill 25,000 K");
  EXPECT_FALSE(sensitive("voucher-apply"));
  EXPECT_TRUE(findAs<Gtk::Entry>(*app_, "voucher-code")->is_focus());
  expectLaidOut("the voucher sheet, nothing typed");

  // Refusals first: none applies anything; a retryable one hands the field back.
  const struct {
    DevReply reply;
    const char* title;
    const char* hint;
    bool refocused;
  } refusals[] = {
      {DevReply::error(410, "Gone", "expired"), "Gone", "This voucher is out of date", false},
      {DevReply::json({{"valid", false}, {"code", "weird"}}), "This voucher cannot be used",
       "Try again", true},
      {DevReply::json({{"valid", false}, {"code", 42}}), "Could not check this voucher — try again",
       "Nothing is wrong with this code — the till could not check it", true},
      {DevReply::json({{"valid", true}, {"discount", "x"}}),
       "This voucher applies no discount to the current order", "It takes nothing off this order",
       false},
      {DevReply::drop(), "No connection — vouchers need the server to price them",
       "Reconnect and try again, or take payment without it", true},
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.title);
    server_.script("POST", "/api/v1/vouchers/validate", {r.reply});
    type("voucher-code", "abc");
    findAs<Gtk::Button>(*app_, "voucher-cancel")->grab_focus();  // the focus is elsewhere
    clickOn("voucher-check");
    ASSERT_TRUE(waitFor([&] { return visible("voucher-result"); }));
    EXPECT_EQ(labelText("voucher-result-title"), r.title);
    EXPECT_EQ(labelText("voucher-result-hint"), r.hint);
    EXPECT_EQ(findAs<Gtk::Entry>(*app_, "voucher-code")->is_focus(), r.refocused);
    EXPECT_FALSE(sensitive("voucher-apply"));
    expectLaidOut(std::string("a voucher refused: ") + r.title);
  }

  // A code typed with blanks and small letters goes out trimmed in capitals.
  server_.clearReceived();
  type("voucher-code", " abc ");
  EXPECT_EQ(findAs<Gtk::Entry>(*app_, "voucher-code")->get_text(), " ABC ");
  clickOn("voucher-check");
  ASSERT_TRUE(waitFor([&] { return sensitive("voucher-apply"); }));
  EXPECT_EQ(server_.received("POST", "/api/v1/vouchers/validate").at(0).body,
            R"({"code":"ABC","cart_total":25000.0})");
  EXPECT_EQ(labelText("voucher-result-title"), "Spring");
  EXPECT_EQ(labelText("voucher-result-amount"), "-12,500 K");
  // A green box: the template's name, the code beneath it, the discount at the right.
  for (const char* part :
       {"voucher-result-title", "voucher-result-code", "voucher-result-amount"}) {
    EXPECT_TRUE(visible(part)) << part;
  }
  EXPECT_EQ(labelText("voucher-result-code"), "ABC");
  EXPECT_TRUE(findByName(*app_, "voucher-result")->get_style_context()->has_class("success-box"));
  expectLaidOut("a valid voucher");
  // Editing after a valid answer takes it away.
  type("voucher-code", "ABCD");
  EXPECT_FALSE(sensitive("voucher-apply"));
  EXPECT_FALSE(visible("voucher-result"));
  type("voucher-code", "ABC");
  findAs<Gtk::Entry>(*app_, "voucher-code")->activate();  // the scanner's Enter
  ASSERT_TRUE(waitFor([&] { return sensitive("voucher-apply"); }));
  clickOn("voucher-apply");
  ASSERT_TRUE(waitFor([&] { return !shown("voucher-sheet"); }));
  EXPECT_EQ(toast(), "Voucher ABC applied: -12,500 K");
  EXPECT_EQ(buttonLabel("payment-voucher"), "Remove ABC");
  EXPECT_EQ(labelText("payment-grand-total"), "12,500 K");

  // The bill changes under the voucher: it goes, and is checked again.
  cart().removeItemAt(0);
  pump();
  EXPECT_EQ(buttonLabel("payment-voucher"), "Apply Voucher");
  EXPECT_EQ(toast(), "Voucher ABC removed — the order changed. Apply it again at payment.");
  cart().addItem({"big", "Big", 12500});
  demo_->vouchers["ABC"]["discount"] = 2500;
  clickOn("payment-voucher");
  ASSERT_TRUE(waitFor([&] { return shown("voucher-sheet"); }));
  type("voucher-code", "abc");
  clickOn("voucher-check");
  ASSERT_TRUE(waitFor([&] { return sensitive("voucher-apply"); }));
  clickOn("voucher-apply");
  ASSERT_TRUE(waitFor([&] { return !shown("voucher-sheet"); }));
  payDueInCash();
  EXPECT_EQ(text("SELECT voucher_code || ' ' || voucher_discount || ' ' || grand_total "
                 "FROM transactions"),
            "ABC 2500.0 10000.0");
}

// The answer to "Check" comes into room the sheet kept from its first frame: a valid voucher, a
// refusal and the answer going with an edit move no field or button of the bottom sheet, so a
// second "Check" lands on "Check".
TEST_F(VoucherRoomPaymentTest, TheVouchersAnswerMovesNothingOfTheSheet) {
  startSelling("fnb");
  demo_->vouchers["ABC"] = {{"discount", "2500"}, {"template_name", "Spring"}};
  cart().addItem({"big", "Big", 12500});
  openPayment();
  clickOn("payment-voucher");
  ASSERT_TRUE(waitFor([&] { return shown("voucher-sheet"); }));
  Gtk::Widget& check = *findByName(*app_, "voucher-check");
  type("voucher-code", "abc");
  testing::expectStillAround(check, "a valid voucher's answer came", [&] {
    clickOn("voucher-check");
    ASSERT_TRUE(waitFor([&] { return sensitive("voucher-apply"); }));
  });
  EXPECT_TRUE(visible("voucher-result-code"));
  expectLaidOut("a valid voucher's answer in its kept room");
  Gtk::Widget& field = *findByName(*app_, "voucher-code");
  testing::expectStillAround(field, "the answer went with an edit",
                             [&] { type("voucher-code", "ABCD"); });
  EXPECT_FALSE(visible("voucher-result"));
  server_.script("POST", "/api/v1/vouchers/validate", {DevReply::error(410, "Gone", "expired")});
  testing::expectStillAround(check, "a refusal came", [&] {
    clickOn("voucher-check");
    ASSERT_TRUE(waitFor([&] { return visible("voucher-result-hint"); }));
  });
  EXPECT_EQ(labelText("voucher-result-hint"), "This voucher is out of date");
  expectLaidOut("a refusal in the answer's kept room");
}

TEST_F(VoucherRoomPaymentTest, ARewardCardIsAttachedAndPaid) {
  startSelling("fnb");
  exec(
      "INSERT INTO \"entities\" (\"id\", \"business_id\", \"entity_type\", \"name\") "
      "VALUES ('c1', 'b1', 'customer', 'Lee')");
  demo_->stampCards["c1"] =
      json::array({{{"id", 7},
                    {"current_stamps", 10},
                    {"template",
                     {{"name", "Coffee card"},
                      {"required_stamps", 10},
                      {"reward_description", "Free coffee"},
                      {"reward_config", {{"type", "free_item"}, {"max_value", 800}}}}}},
                   {{"id", "c2"}, {"current_stamps", "10"}, {"template", {{"name", "Cake card"}}}},
                   {{"current_stamps", 4}}});
  cart().addItem({"tea", "Tea", 1000});
  openPayment();
  EXPECT_FALSE(sensitive("payment-rewards"));  // nobody to reward yet
  runUntilDone(cart().setCustomer("c1", "Lee"));
  pump();

  // The programme switched off: no retry. An answer with nothing in it: retry.
  server_.script("GET", "/api/v1/stamp_cards",
                 {DevReply::error(403, "Rewards are off", "feature_disabled"),
                  DevReply::json(422, json::object())});
  clickOn("payment-rewards");
  ASSERT_TRUE(waitFor([&] { return shown("stamp-failure"); }));
  EXPECT_EQ(labelText("stamp-title"), "Rewards — Lee");
  EXPECT_EQ(labelText("stamp-failure-title"), "Rewards are off");
  EXPECT_EQ(labelText("stamp-failure-hint"),
            "The stamp-card programme is switched off for this business");
  EXPECT_FALSE(shown("stamp-retry"));
  expectLaidOut("rewards switched off");
  clickOn("stamp-cancel");
  ASSERT_TRUE(waitFor([&] { return !shown("stamp-card-sheet"); }));
  clickOn("payment-rewards");
  ASSERT_TRUE(waitFor([&] { return shown("stamp-retry"); }));
  EXPECT_EQ(labelText("stamp-failure-title"), "Could not load this customer's rewards");
  EXPECT_EQ(labelText("stamp-failure-hint"), "Try again");
  expectLaidOut("rewards not loaded, with a retry");
  clickOn("stamp-retry");
  ASSERT_TRUE(waitFor([&] { return shown("stamp-card-7"); }));
  EXPECT_EQ(server_.received("GET", "/api/v1/stamp_cards").back().query,
            (std::map<std::string, std::string>{{"entity_id", "c1"}, {"status", "completed"}}));
  EXPECT_EQ(labelText("stamp-count-7"), "10/10");
  EXPECT_EQ(labelText("stamp-count-c2"), "10 stamps");
  EXPECT_FALSE(sensitive("stamp-apply"));
  // A card that names no value for its reward cannot be taken off the bill here.
  clickOn("stamp-card-c2");
  ASSERT_TRUE(waitFor([&] { return shown("stamp-unpriced"); }));
  EXPECT_FALSE(sensitive("stamp-apply"));
  expectLaidOut("a reward card without a value, refused");
  clickOn("stamp-card-7");
  ASSERT_TRUE(waitFor([&] { return !shown("stamp-unpriced") && sensitive("stamp-apply"); }));
  expectLaidOut("a reward card chosen");
  clickOn("stamp-apply");
  ASSERT_TRUE(waitFor([&] { return !shown("stamp-card-sheet"); }));
  EXPECT_EQ(toast(), "Reward applied: Free coffee · -800 K");
  EXPECT_EQ(buttonLabel("payment-rewards"), "Remove reward");
  // The tea of 1,000 K less the card's 800 K is what is asked.
  ASSERT_TRUE(waitFor([&] { return labelText("payment-grand-total") == "200 K"; }));
  expectLaidOut("a reward applied");
  payDueInCash();
  EXPECT_EQ(text("SELECT stamp_card_id || ' ' || stamp_discount || ' ' || grand_total FROM "
                 "transactions"),
            "7 800.0 200.0");
}

TEST_F(VoucherRoomPaymentTest, ASaleIsChargedToARoomOnlineThenQueuedOffline) {
  startSelling("hotel");
  for (int i = 1; i <= 8; ++i) {
    exec(
        fmt::format("INSERT INTO products (id, business_id, name, price) "
                    "VALUES ('p{0}', 'b1', 'Item {0}', {0}00)",
                    i));
    cart().addItem({fmt::format("p{}", i), fmt::format("Item {}", i), i * 100.0});
  }
  PaymentScreen& s = openPayment();
  const double due = *s.due();
  clickOn("payment-method-charge_to_room");
  ASSERT_TRUE(waitFor([&] { return shown("charge-to-room-sheet"); }));
  ASSERT_TRUE(waitFor([&] { return labelText("room-list-status") == "No checked-in guests"; }));
  EXPECT_EQ(labelText("room-outlet"), "Mini Mart");
  EXPECT_EQ(buttonLabel("room-charge"), "Select a Guest");
  EXPECT_FALSE(sensitive("room-charge"));
  expectLaidOut("no checked-in guests");

  exec(
      "INSERT INTO hotel_reservations (id, business_id, room_name, guest_name, check_in_date, "
      "check_out_date, status) VALUES ('r1', 'b1', '120', 'Ana', 0, 1, 'checked_in'), "
      "('r2', 'b1', NULL, 'Bo12', 0, 1, 'checked_in'), "
      "('r3', 'b1', '305', 'Cy', 0, 1, 'checked_in'), "
      "('r4', 'b1', '412', 'Dee', 0, 1, 'checked_out')");
  ASSERT_TRUE(waitFor([&] { return shown("room-guest-r3"); }));
  EXPECT_FALSE(shown("room-guest-r4"));
  EXPECT_EQ(labelText("room-guest-room-r2"), "Room ?");
  // Typed at a cashier's pace, the search filters the guests in a sheet that stays where it is:
  // its field, its close button and its charge button never move with the rows.
  Gtk::Widget& search = *findByName(*app_, "room-search");
  testing::expectStillAround(search, "the search filtered the guests", [&] {
    testing::pointerTap(search);
    testing::typeKeys(window_.window(), "cy");
    ASSERT_FALSE(shown("room-guest-r1"));
  });
  EXPECT_TRUE(shown("room-guest-r3"));
  expectLaidOut("one guest left by the search");
  type("room-search", "12");
  EXPECT_TRUE(shown("room-guest-r1"));
  EXPECT_TRUE(shown("room-guest-r2"));
  EXPECT_FALSE(shown("room-guest-r3"));
  type("room-search", "CY");
  EXPECT_TRUE(shown("room-guest-r3"));
  type("room-search", "zz");
  EXPECT_EQ(labelText("room-list-status"), "No matching guests");
  expectLaidOut("no guest matches the search");
  type("room-search", "");

  // The guest chosen shows in room kept for it: no other guest of the list moves.
  Gtk::Widget& guest = *findByName(*app_, "room-guest-r2");
  testing::expectStillAround(guest, "chose a guest", [&guest] { testing::pointerTap(guest); });
  EXPECT_EQ(labelText("room-selected-room"), "Room ---");
  EXPECT_EQ(buttonLabel("room-charge"), "Charge " + Formatters::currency(due) + " to Room");
  expectLaidOut("a guest chosen for the room");

  // Cancel, or a tap outside, posts nothing.
  clickOn("room-charge");
  ASSERT_TRUE(waitFor([&] { return shown("dialog-action-post"); }));
  EXPECT_EQ(labelText("confirm-room"), "---");
  EXPECT_EQ(labelText("confirm-item-0"), "100 K");
  EXPECT_TRUE(shown("confirm-item-4"));
  EXPECT_FALSE(shown("confirm-item-5"));
  EXPECT_EQ(labelText("confirm-more"), "… and 3 more");
  expectLaidOut("the room charge to confirm");
  clickOn("dialog-action-cancel");
  ASSERT_TRUE(waitFor([&] { return !shown("dialog-action-post"); }));
  clickOn("room-charge");
  ASSERT_TRUE(waitFor([&] { return shown("dialog-action-post"); }));
  tapOutside();
  ASSERT_TRUE(waitFor([&] { return !shown("dialog-action-post"); }));
  EXPECT_TRUE(shown("charge-to-room-sheet"));
  EXPECT_TRUE(charges().empty());

  clickOn("room-guest-r1");
  pump();
  clickOn("room-charge");
  ASSERT_TRUE(waitFor([&] { return shown("dialog-action-post"); }));
  clickOn("dialog-action-post");
  ASSERT_TRUE(waitFor([&] { return onReceipt(); }));
  EXPECT_EQ(toast(), "Charge posted to room — Mini Mart: " + Formatters::currency(due) + ", Ana");
  ASSERT_EQ(charges().size(), 1u);
  const json body = json::parse(charges()[0].body);
  EXPECT_EQ(body["reservation_id"], "r1");
  EXPECT_EQ(body["outlet_type"], "minimart");
  double sum = 0;
  for (const auto& line : body["items"]) {
    sum += line["unit_price"].get<double>() * line["quantity"].get<double>();
  }
  EXPECT_NEAR(sum, due, 0.005);  // the folio is charged what the sale is worth
  EXPECT_EQ(text("SELECT group_concat(payment_method || ' ' || amount || ' ' || change_amount) "
                 "FROM transaction_payments"),
            fmt::format("charge_to_room {:.1f} 0.0", due));
  EXPECT_EQ(text("SELECT sync_status || ' ' || (transaction_id = id) FROM pending_room_charges"),
            "synced 1");
  EXPECT_EQ(body["transaction_id"], text("SELECT id FROM pending_room_charges"));

  // The next sale, with the network gone while the sheet is open: the guest is still chosen and
  // the charge waits in the queue with its total.
  app_->router().go("/pos");
  ASSERT_TRUE(waitFor([&] { return screenName() == "pos-screen"; }));
  cart().addItem({"tea", "Tea", 1000});
  openPayment();
  clickOn("payment-method-charge_to_room");
  ASSERT_TRUE(waitFor([&] { return shown("room-guest-check-r1"); }));
  server_.stop();
  online(false);
  clickOn("room-charge");
  ASSERT_TRUE(waitFor([&] { return shown("dialog-action-post"); }));
  clickOn("dialog-action-post");
  ASSERT_TRUE(waitFor([&] { return onReceipt(); }));
  EXPECT_EQ(toast(), "Charge posted to room — Mini Mart: 1,000 K, Ana");
  EXPECT_EQ(
      text("SELECT reservation_id || ' ' || total_amount || ' ' || sync_status "
           "FROM pending_room_charges WHERE sync_status = 'pending'"),
      "r1 " + text("SELECT grand_total FROM transactions ORDER BY rowid DESC") + ".0 pending");
}

// "Split" on and 2,000 K typed for cash, then "Room": the room sheet is given the due, which cash
// typed but not taken does not lower (only Complete Sale takes it), so it charges the whole bill
// and says so on its button and in its question; the sale then stores that one charge, and no
// cash.
TEST_F(VoucherRoomPaymentTest, WithSplitOnRoomChargesTheDueNotTheCashTyped) {
  startSelling("hotel");
  addGuestAna();
  cart().addItem({"big", "Big", 12500});
  PaymentScreen& screen = openPayment();
  clickOn("payment-split");
  clickOn("cash-key-2");
  clickOn("cash-key-000");
  ASSERT_TRUE(screen.due().has_value());
  const double due = *screen.due();
  const std::string charged = Formatters::currency(due);
  expectLaidOut("split on, 2,000 K typed");
  clickOn("payment-method-charge_to_room");
  ASSERT_TRUE(waitFor([&] { return shown("room-guest-r1"); }));
  clickOn("room-guest-r1");
  pump();
  EXPECT_EQ(buttonLabel("room-charge"), "Charge " + charged + " to Room");
  clickOn("room-charge");
  ASSERT_TRUE(waitFor([&] { return shown("dialog-action-post"); }));
  expectLaidOut("the whole due to confirm, split on and cash typed");
  clickOn("dialog-action-post");
  ASSERT_TRUE(waitFor([&] { return onReceipt(); }));
  EXPECT_EQ(text("SELECT group_concat(payment_method || ' ' || amount || ' ' || change_amount) "
                 "FROM transaction_payments"),
            fmt::format("charge_to_room {:.1f} 0.0", due));
  ASSERT_EQ(charges().size(), 1u);
  EXPECT_EQ(demo_->roomCharges.size(), 1u);
}

// While a charge posts, the sheet takes no press: a tap on another guest neither draws that guest
// over the one being charged nor leaves them chosen: the next sale's sheet offers the guest
// charged.
TEST_F(VoucherRoomPaymentTest, TheSheetTakesNoPressWhileItsChargePosts) {
  startSelling("hotel");
  addGuestAna();
  exec(
      "INSERT INTO hotel_reservations (id, business_id, room_name, guest_name, check_in_date, "
      "check_out_date, status) VALUES ('r2', 'b1', '102', 'Daw Hnin Wai', 0, 1, 'checked_in')");
  chooseAnaForATea();
  server_.delayAnswers("POST", "/api/v1/accounts/charge_to_room", std::chrono::minutes(10), 1);
  clickOn("room-charge");
  ASSERT_TRUE(waitFor([&] { return shown("dialog-action-post"); }));
  clickOn("dialog-action-post");
  ASSERT_TRUE(waitFor([&] { return charges().size() == 1u && !sensitive("room-charge"); }));
  EXPECT_FALSE(sensitive("room-guest-r2"));
  EXPECT_FALSE(sensitive("room-search"));
  EXPECT_TRUE(sensitive("room-close"));  // the post goes on without the sheet
  testing::pointerTap(*findByName(*app_, "room-guest-r2"));
  pump();
  EXPECT_EQ(labelText("room-selected-name"), "Ana");
  EXPECT_TRUE(shown("room-guest-check-r1"));
  EXPECT_FALSE(shown("room-guest-check-r2"));
  expectLaidOut("a charge posting, another guest tapped");

  ASSERT_TRUE(server_.answerDelayedNow());
  ASSERT_TRUE(waitFor([&] { return onReceipt(); }));
  EXPECT_EQ(toast(), "Charge posted to room — Mini Mart: 1,000 K, Ana");
  ASSERT_EQ(demo_->roomCharges.size(), 1u);
  EXPECT_EQ(demo_->roomCharges[0]["reservation_id"], "r1");

  clickOn("receipt-new-sale");
  ASSERT_TRUE(waitFor([&] { return location() == "/pos"; }));
  cart().addItem({"tea", "Tea", 1000});
  openPayment();
  clickOn("payment-method-charge_to_room");
  ASSERT_TRUE(waitFor([&] { return shown("room-guest-check-r1"); }));
  EXPECT_FALSE(shown("room-guest-check-r2"));
  EXPECT_EQ(labelText("room-selected-name"), "Ana");
  EXPECT_EQ(buttonLabel("room-charge"), "Charge 1,000 K to Room");
  expectLaidOut("the next sale's sheet with the guest charged last");
  // Closed without a charge, the page names the method as staff know it, never by its id.
  clickOn("room-close");
  ASSERT_TRUE(waitFor([&] { return !shown("charge-to-room-sheet"); }));
  EXPECT_EQ(labelText("payment-noncash-title"), "Charge to Room");
  expectLaidOut("room chosen, nothing charged");
}

// One order, one open room charge: while Ana's charge is unknown, the sheet takes no other guest
// (pressed through the window, as staff do) and offers only that charge's Retry, which goes to Ana
// under its own id. No second guest is charged for the order.
TEST_F(VoucherRoomPaymentTest, ASecondGuestCannotBeChargedWhileTheFirstIsUnknown) {
  startSelling("hotel");
  server_.honourIdempotencyKeys(false);
  addGuestAna();
  exec(
      "INSERT INTO hotel_reservations (id, business_id, room_name, guest_name, check_in_date, "
      "check_out_date, status) VALUES ('r2', 'b1', '102', 'Su Su', 0, 1, 'checked_in')");
  chooseAnaForATea();
  server_.loseAnswers("POST", "/api/v1/accounts/charge_to_room", 3);
  clickOn("room-charge");
  ASSERT_TRUE(waitFor([&] { return shown("dialog-action-post"); }));
  clickOn("dialog-action-post");
  ASSERT_TRUE(waitFor([&] {
    if (charges().size() < 3u) clock_->advance(std::chrono::milliseconds(500));
    return visible("room-error");
  }));
  ASSERT_EQ(demo_->roomCharges.size(), 1u);
  EXPECT_FALSE(sensitive("room-guest-r2"));
  EXPECT_FALSE(sensitive("room-search"));
  EXPECT_EQ(buttonLabel("room-charge"), "Retry");
  testing::pointerTap(*findByName(*app_, "room-guest-r2"));
  pump();
  EXPECT_EQ(labelText("room-selected-name"), "Ana");
  EXPECT_FALSE(shown("room-guest-check-r2"));
  expectLaidOut("a charge unknown, another guest tapped");

  // The main button is that charge's Retry: to Ana, under its own id, confirmed this time.
  testing::pointerTap(*findByName(*app_, "room-charge"));
  ASSERT_TRUE(waitFor([&] { return onReceipt(); }));
  EXPECT_EQ(transactionIds().size(), 1u);
  ASSERT_EQ(demo_->roomCharges.size(), 1u);
  EXPECT_EQ(demo_->roomCharges[0]["reservation_id"], "r1");
  for (const auto& charge : charges()) EXPECT_EQ(charge.json()["reservation_id"], "r1");
  EXPECT_EQ(text("SELECT count(*) || ' ' || group_concat(payment_method) FROM "
                 "transaction_payments"),
            "1 charge_to_room");
}

// A 200 that is not the server's word (a web page) once completed the sale as charged while no
// room was: now the sheet says so and offers the same charge again.
TEST_F(VoucherRoomPaymentTest, AnUnconfirmedChargeCompletesNoSaleAndIsRetriedUnderItsKey) {
  startSelling("hotel");
  addGuestAna();
  chooseAnaForATea();
  server_.script("POST", "/api/v1/accounts/charge_to_room",
                 {dev::DevReply::text(200, "<html>OK</html>", "text/html")});
  clickOn("room-charge");
  ASSERT_TRUE(waitFor([&] { return shown("dialog-action-post"); }));
  clickOn("dialog-action-post");
  ASSERT_TRUE(waitFor([&] { return visible("room-error"); }));
  EXPECT_EQ(labelText("room-error"),
            "Charge not confirmed: the answer did not confirm it. Retry sends this same charge "
            "again, so the room is charged once; until the server confirms it, the sync keeps "
            "sending it.");
  EXPECT_EQ(buttonLabel("room-charge"), "Retry");
  EXPECT_TRUE(visible("charge-to-room-sheet"));
  expectLaidOut("a room charge not confirmed");
  EXPECT_FALSE(onReceipt());
  // The order was stored with its charge before the post left: it holds the charge meanwhile.
  EXPECT_EQ(text("SELECT t.status || ' ' || p.payment_method || ' ' || (p.reference = c.id) FROM "
                 "transactions t JOIN transaction_payments p ON p.transaction_id = t.id, "
                 "pending_room_charges c"),
            "held charge_to_room 1");
  EXPECT_TRUE(demo_->roomCharges.empty());

  // Retry goes without a second confirmation, under the same key; the server's answer settles it.
  clickOn("room-charge");
  ASSERT_TRUE(waitFor([&] { return onReceipt(); }));
  ASSERT_EQ(charges().size(), 2u);
  EXPECT_TRUE(charges()[0].header("idempotency-key").has_value());
  EXPECT_EQ(charges()[0].header("idempotency-key"), charges()[1].header("idempotency-key"));
  EXPECT_EQ(demo_->roomCharges.size(), 1u);
  EXPECT_EQ(text("SELECT count(*) || ' ' || group_concat(payment_method) FROM "
                 "transaction_payments"),
            "1 charge_to_room");
}

// The guest may have been charged: the order's other tenders wait until the charge is settled,
// and Retry settles it under its id, so the room is charged once and the sale is stored.
TEST_F(VoucherRoomPaymentTest, AnUnconfirmedChargeHoldsTheOtherTendersUntilRetrySettlesIt) {
  startSelling("hotel");
  leaveAnaChargedUnconfirmed();
  ASSERT_TRUE(waitFor([&] { return visible("payment-held-charge"); }));
  EXPECT_EQ(labelText("payment-held-charge"),
            "The charge of 1,000 K to Room 120 is not confirmed: the server may have booked it. "
            "Retry it, or cancel it before taking another payment.");
  expectLaidOut("a room charge not confirmed holds the order");

  // Cash, or any other method, is refused while it is held.
  for (const char* method : {"payment-method-cash", "payment-method-card"}) {
    clickOn(method);
    pump();
    EXPECT_EQ(payment().state().selectedMethod, "charge_to_room") << method;
    EXPECT_TRUE(waitFor([&] { return toast().find("is not confirmed") != std::string::npos; }));
    EXPECT_FALSE(visible("payment-complete"));
    EXPECT_FALSE(shown("card-payment-screen"));
  }
  // Leaving the screen and coming back keeps it held: the cart shows the order with Pay offered.
  clickOn("back-button");
  ASSERT_TRUE(waitFor([&] { return location() == "/pos"; }));
  ASSERT_TRUE(waitFor([&] { return visible("cart-row-0") && sensitive("cart-pay"); }));
  EXPECT_EQ(cart().state().totals().grandTotal, 1000);
  expectLaidOut("an order held by its room charge back on the sale screen");
  clickOn("cart-pay");
  ASSERT_TRUE(waitFor([&] { return location() == "/pos/payment"; }));
  ASSERT_TRUE(waitFor([&] { return visible("payment-held-charge"); }));
  EXPECT_EQ(labelText("payment-items"), "1 item · tap for detail");
  // The order is kept, held, with the charge among its payments: no sale yet.
  EXPECT_EQ(text("SELECT status FROM transactions"), "held");
  EXPECT_EQ(text("SELECT payment_method || ' ' || reference FROM transaction_payments"),
            "charge_to_room " + text("SELECT id FROM pending_room_charges"));

  clickOn("payment-held-retry");
  ASSERT_TRUE(waitFor([&] { return onReceipt(); }));
  EXPECT_EQ(charges().size(), 4u);
  EXPECT_EQ(transactionIds().size(), 1u);
  EXPECT_EQ(demo_->roomCharges.size(), 1u);
  EXPECT_EQ(text("SELECT group_concat(payment_method || ' ' || amount) FROM transaction_payments"),
            "charge_to_room 1000.0");
  EXPECT_EQ(text("SELECT sync_status FROM pending_room_charges"), "synced");
}

// The page of an order kept with its unconfirmed charge speaks of that charge: its own amount under
// the room sheet's name, also once a line added since makes the order larger than the charge.
TEST_F(VoucherRoomPaymentTest, AKeptChargeIsShownWithItsOwnAmount) {
  startSelling("hotel");
  leaveAnaChargedUnconfirmed();
  ASSERT_TRUE(waitFor([&] { return visible("payment-held-charge"); }));
  EXPECT_EQ(labelText("payment-noncash-title"), "Charge to Room");
  EXPECT_EQ(labelText("payment-noncash-due"), "1,000 K");
  clickOn("back-button");
  ASSERT_TRUE(waitFor([&] { return location() == "/pos"; }));
  ASSERT_TRUE(waitFor([&] { return visible("cart-row-0") && sensitive("cart-pay"); }));
  // The charged line cannot be taken off while the charge stands: refused, it is drawn again.
  Gtk::Widget* charged = findByName(*app_, "cart-row-0");
  // The row keeps its place; its drawn line is what slides.
  const auto drawnX = [&] {
    return dynamic_cast<Gtk::Bin*>(charged)->get_child()->get_allocation().get_x();
  };
  const int drawnAt = drawnX();
  testing::pointerSwipe(*charged, -200);
  ASSERT_TRUE(waitFor([&] {
    return toast().find("cannot change while it stands") != std::string::npos;
  })) << toast();
  ASSERT_TRUE(waitFor([&] { return drawnX() == drawnAt; })) << drawnX();
  EXPECT_EQ(cart().state().items.size(), 1u);
  expectLaidOut("a charged line refused: drawn as before");
  cart().addItem({"tea", "Tea", 1000});
  clickOn("cart-pay");
  ASSERT_TRUE(waitFor([&] { return location() == "/pos/payment"; }));
  ASSERT_TRUE(waitFor([&] { return visible("payment-held-charge"); }));
  ASSERT_TRUE(waitFor([&] { return labelText("payment-items") == "2 items · tap for detail"; }));
  EXPECT_EQ(labelText("payment-noncash-title"), "Charge to Room");
  EXPECT_EQ(labelText("payment-noncash-due"), "1,000 K");
  expectLaidOut("a kept charge below the order's total");
}

// Staff may give the unconfirmed charge up, warned that the folio may hold it: it never goes out
// again, and the guest pays another way.
// The sync confirms the charge while the payment page is shown: the page hears it from the store,
// frees the order's tenders and asks nothing more; the one sale carries the charge.
TEST_F(VoucherRoomPaymentTest, AChargeTheSyncConfirmsIsShownAsPaid) {
  startSelling("hotel");
  leaveAnaChargedUnconfirmed();
  ASSERT_TRUE(waitFor([&] { return visible("payment-held-charge"); }));
  // As the sync's resend does when the server answers for the charge.
  const auto queued = runUntilDone(db_->roomChargeDao().getPendingCharges());
  ASSERT_EQ(queued.size(), 1u);
  runUntilDone(db_->roomChargeDao().markSynced(queued[0], "charge-9"));
  ASSERT_TRUE(waitFor([&] { return !visible("payment-held-charge"); }));
  ASSERT_TRUE(waitFor([&] {
    return labelText("payment-paid-before") == "Paid 1,000 K by Room — nothing more to collect";
  }));
  EXPECT_EQ(buttonLabel("payment-complete"), "Complete Sale — 0 K");
  // Nothing left to collect: "Room" is not offered, so no charge of nothing puts the order's
  // lines on a guest's folio.
  EXPECT_FALSE(sensitive("payment-method-charge_to_room"));
  expectLaidOut("a room charge confirmed by the sync");
  clickOn("payment-complete");
  ASSERT_TRUE(waitFor([&] { return onReceipt(); }));
  EXPECT_EQ(text("SELECT group_concat(payment_method || ' ' || amount) FROM transaction_payments"),
            "charge_to_room 1000.0");
  EXPECT_EQ(transactionIds().size(), 1u);

  // The next sale, of the same tea for the same guest, is an order of its own: its sheet opens
  // clean, without the last sale's words or its Retry, and asks before it posts.
  clickOn("receipt-new-sale");
  ASSERT_TRUE(waitFor([&] { return location() == "/pos"; }));
  cart().addItem({"tea", "Tea", 1000});
  openPayment();
  clickOn("payment-method-charge_to_room");
  ASSERT_TRUE(waitFor([&] { return visible("room-charge"); }));
  EXPECT_EQ(buttonLabel("room-charge"), "Charge 1,000 K to Room");
  EXPECT_FALSE(visible("room-error"));
  expectLaidOut("the next sale's room sheet opens clean");
  clickOn("room-charge");
  ASSERT_TRUE(waitFor([&] { return shown("dialog-action-post-again"); }));
  EXPECT_EQ(charges().size(), 3u);
}

// The post went out and no answer came; the folio cannot be read. Cancel is refused, as the
// server may hold the charge, and a manager is asked instead to say what the guest's folio shows.
// Put off, the order stays held and takes no cash.
void VoucherRoomPaymentTest::cancelUntilAManagerIsAsked() {
  leaveAnaChargedUnconfirmed();
  ASSERT_TRUE(waitFor([&] { return visible("payment-held-cancel"); }));
  clickOn("payment-held-cancel");
  ASSERT_TRUE(waitFor([&] { return shown("dialog-action-cancel-charge"); }));
  expectLaidOut("cancelling an unconfirmed room charge");
  clickOn("dialog-action-keep");
  ASSERT_TRUE(waitFor([&] { return !shown("dialog-action-cancel-charge"); }));
  EXPECT_TRUE(visible("payment-held-charge"));
  clickOn("payment-held-cancel");
  ASSERT_TRUE(waitFor([&] { return shown("dialog-action-cancel-charge"); }));
  clickOn("dialog-action-cancel-charge");
  ASSERT_TRUE(waitFor([&] { return shown("dialog-action-on-folio"); }));
  expectLaidOut("a manager is asked what the folio shows");
  EXPECT_EQ(text("SELECT sync_status FROM pending_room_charges"), "pending");
  clickOn("dialog-action-not-now");
  ASSERT_TRUE(waitFor([&] { return !shown("dialog-action-on-folio"); }));
  EXPECT_EQ(toast(), ChargeToRoomNotifier::kAnswerUnknown);
  EXPECT_TRUE(visible("payment-held-charge"));
  clickOn("payment-method-cash");
  pump();
  EXPECT_EQ(payment().state().selectedMethod, "charge_to_room");
  EXPECT_EQ(text("SELECT count(*) FROM room_charge_settlements"), "0");
  clickOn("payment-held-cancel");
  ASSERT_TRUE(waitFor([&] { return shown("dialog-action-cancel-charge"); }));
  clickOn("dialog-action-cancel-charge");
  ASSERT_TRUE(waitFor([&] { return shown("dialog-action-on-folio"); }));
}

TEST_F(VoucherRoomPaymentTest, AChargeTheManagerFindsOnTheFolioPaysTheOrder) {
  startSelling("hotel");
  cancelUntilAManagerIsAsked();
  clickOn("dialog-action-on-folio");
  ASSERT_TRUE(waitFor([&] { return onReceipt(); }));
  EXPECT_EQ(text("SELECT group_concat(payment_method || ' ' || amount) FROM transaction_payments"),
            "charge_to_room 1000.0");
  EXPECT_EQ(text("SELECT sync_status FROM pending_room_charges"), "synced");
  EXPECT_EQ(text("SELECT verdict || ' ' || settled_by FROM room_charge_settlements"),
            "on_folio u1");
  EXPECT_EQ(demo_->roomCharges.size(), 1u);
}

TEST_F(VoucherRoomPaymentTest, AChargeTheManagerFindsNotOnTheFolioFreesTheOtherTenders) {
  startSelling("hotel");
  cancelUntilAManagerIsAsked();
  clickOn("dialog-action-not-on-folio");
  ASSERT_TRUE(waitFor([&] { return !visible("payment-held-charge"); }));
  // Kept, as it went out: a late booking of it would still be seen.
  EXPECT_EQ(text("SELECT sync_status FROM pending_room_charges"), "cancelled");
  EXPECT_EQ(text("SELECT verdict || ' ' || settled_by FROM room_charge_settlements"),
            "not_on_folio u1");
  expectLaidOut("the charge settled as not on the folio");
  payDueInCash();
  EXPECT_EQ(text("SELECT group_concat(payment_method || ' ' || amount) FROM transaction_payments"),
            "cash 1000.0");
  EXPECT_EQ(charges().size(), 3u);
}

TEST_F(VoucherRoomPaymentTest, AFailedRoomSaleIsStoredAgainWithoutASecondCharge) {
  startSelling("hotel");
  addGuestAna();
  // An order that cannot be stored is not charged: the charge is written with it or not at all.
  exec(
      "CREATE TEMP TRIGGER no_orders BEFORE INSERT ON transactions "
      "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  chooseAnaForATea();
  clickOn("room-charge");
  ASSERT_TRUE(waitFor([&] { return shown("dialog-action-post"); }));
  clickOn("dialog-action-post");
  ASSERT_TRUE(waitFor([&] { return visible("room-error"); }));
  EXPECT_TRUE(charges().empty());
  EXPECT_EQ(text("SELECT count(*) FROM pending_room_charges"), "0");
  exec("DROP TRIGGER no_orders");

  // Charged, then the sale cannot be stored.
  exec(
      "CREATE TEMP TRIGGER no_sales BEFORE UPDATE ON transactions WHEN NEW.status = 'completed' "
      "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  clickOn("room-charge");
  ASSERT_TRUE(waitFor([&] { return shown("dialog-action-post"); }));
  clickOn("dialog-action-post");
  ASSERT_TRUE(waitFor([&] { return toast().rfind("Payment failed: ", 0) == 0; }));
  EXPECT_EQ(charges().size(), 1u);
  EXPECT_EQ(location(), "/pos/payment");
  // The reason stays on the page after the toast has gone, until the next try.
  ASSERT_TRUE(visible("payment-refusal"));
  EXPECT_EQ(labelText("payment-refusal").rfind("Not completed: ", 0), 0u);
  EXPECT_NE(labelText("payment-refusal").find("disk full"), std::string::npos);
  expectLaidOut("a room sale the chain refused, its reason on the page");

  // Choosing the room again posts nothing more: the sale is offered for storing again.
  clickOn("payment-method-charge_to_room");
  pump();
  EXPECT_FALSE(shown("charge-to-room-sheet"));
  EXPECT_EQ(buttonLabel("payment-noncash-complete"), "Save Sale Again");
  ASSERT_TRUE(sensitive("payment-noncash-complete"));
  exec("DROP TRIGGER no_sales");
  clickOn("payment-noncash-complete");
  ASSERT_TRUE(waitFor([&] { return onReceipt(); }));
  EXPECT_EQ(charges().size(), 1u);
  EXPECT_EQ(text("SELECT group_concat(payment_method || ' ' || amount) FROM transaction_payments"),
            "charge_to_room 1000.0");
}

TEST_F(VoucherRoomPaymentTest, ATakenOverOrderChargesNoRoom) {
  startSelling("hotel");
  exec(
      "INSERT INTO hotel_reservations (id, business_id, room_name, guest_name, check_in_date, "
      "check_out_date, status) VALUES ('r1', 'b1', '120', 'Ana', 0, 1, 'checked_in')");
  exec(
      "INSERT INTO assets (id, business_id, name, asset_type, status) "
      "VALUES ('t1', 'b1', 'Table 1', 'table', 'available')");
  cart().setTable("t1", "Table 1");
  cart().addItem({"tea", "Tea", 1000});
  runUntilDone(sendCartToKitchen(*db_, cart(), {"b1", "u1"}));
  runUntilDone(readyCartForPayment(*db_, cart(), {"b1", "u1"}));
  openPayment();
  exec("UPDATE transactions SET transferred_at = 1");
  clickOn("payment-method-charge_to_room");
  ASSERT_TRUE(waitFor([&] { return location() == "/pos"; }));
  EXPECT_EQ(toast(),
            "This order was transferred to another device and can no longer be paid here.");
  EXPECT_FALSE(shown("charge-to-room-sheet"));
  EXPECT_TRUE(charges().empty());
}

}  // namespace
}  // namespace morvane

// The transfers screen in the running app against the demo server: receiving an inbound line by
// tap and by wedge scan, building an outbound transfer from scans, sending it, a failed send that
// starts the pane over and keeps its draft, and one send at a time.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "app/core/event_loop.h"
#include "app/database/daos/stock_dao.h"
#include "app/providers/stock/stock_module_providers.h"
#include "app/providers/sync/managed_sync_service.h"
#include "app/providers/sync/sync_providers.h"
#include "app/services/api/api_response.h"
#include "app/services/sync/sync_service.h"
#include "app/services/stock/stock_module.h"
#include "app/ui/screens/stock/stock_screen.h"
#include "app/ui/screens/stock/transfers_screen.h"
#include "tests/ui/screens/stock/stock_app_fixture.h"
#include "app/ui/widgets/common/number_entry.h"
#include "app/utils/number_text.h"
#include "tests/ui/support/typed_numbers.h"
#include "tests/ui/support/signin_app_fixture.h"
#include "tools/dev_server/demo_stock.h"

namespace morvane::testing {
namespace {

// Drives the transfers screen through a signed-in app window and checks what an action leaves on
// the screen's labels, in the terminal's own tables and on the demo server. openTransfers comes
// first in each fixture test, because the other helpers look for widgets of the screen it ends on.
// A receipt is written to the terminal's copy of the transfer and queued in pending_stock_ops, to
// be pushed later. A send goes out at once as two requests, create and then ship, and leaves a row
// in stock_transfer_drafts. awaitMessage ties either action to the message it leads to.
class TransfersScreenTest : public SignInAppTest {
 protected:
  // The owner, signed in, with the demo location's stock documents in the mirror, on the screen.
  void openTransfers(const std::string& pin = "1234", const std::string& userId = "user-owner",
                     const std::string& permissions = "{}") {
    // An ASSERT that fails here returns from this helper alone: the test body still runs on, and
    // its later failures are only consequences of the first.
    enrolBeforeStart();
    ASSERT_TRUE(waitForScreen("pin-login-screen"));
    typePin(pin);
    ASSERT_TRUE(waitForScreen("dashboard-screen"));
    runUntilDone(container.read(syncServiceProvider)->service().pullMasterData());
    // Rights are written straight into the users table after the pull, and the provider is
    // invalidated so that it reads them again. The userId has to be the user whose PIN is typed,
    // or the change lands on somebody else's row.
    w.sql("UPDATE users SET permissions = '" + permissions + "' WHERE id = '" + userId + "'");
    container.invalidate(inventoryPermissionsProvider);
    ASSERT_EQ(w.count("stock_transfers"), 1);
    app_->router().push("/stock");
    ASSERT_TRUE(waitForScreen("stock-screen"));
    tap(StockScreen::sectionKey("/stock/transfers"));
    ASSERT_TRUE(waitForScreen("transfers-screen"));
  }
  // The cast is to a reference, so a call while another screen is on top throws std::bad_cast
  // instead of giving null.
  TransfersScreen& transfers() { return dynamic_cast<TransfersScreen&>(screen()); }
  void receive(const std::string& quantity) {
    ASSERT_TRUE(pumpUntil([&] { return find("transfer-receive-quantity") != nullptr; }));
    // An empty quantity confirms the dialog's own opening figure untouched.
    if (!quantity.empty()) setText("transfer-receive-quantity", quantity);
    tap("dialog-action-transfer-receive-confirm");
  }
  // Runs `action` and waits for the message it leads to (and for a send to end).
  std::string awaitMessage(const std::function<void()>& action) {
    // Messages are counted because the text alone cannot tell a new message from an equal earlier
    // one, as when two refusals in a row read the same.
    const int before = transfers().messageCount();
    action();
    // Both conditions have to hold at once: with the send still in progress the caller would look
    // at the pane too early. On a timeout the check fails, yet the function still returns the last
    // message, which may be an old one.
    EXPECT_TRUE(pumpUntil(
        [&] { return transfers().messageCount() > before && !transfers().sending(); }));
    return transfers().lastMessage();
  }
  // Three croissants and a sandwich for the kitchen.
  void buildOutbound() {
    tap("transfer-tab-outbound (send)");
    // The croissant comes first, then the sandwich, then the croissant twice more, so the repeats
    // have to find a line that already exists: the result is two lines of 3 and 1, not four lines.
    for (const char* code : {kCroissant, kSandwich, kCroissant, kCroissant}) {
      transfers().handleCameraScan(code, true);
    }
    ASSERT_TRUE(pumpUntil([&] { return find("outbound-line-prod-sandwich") != nullptr; }));
    // The final figure is awaited, not just the line's presence, since a line that still reads
    // "sending 1" would let the test go on too soon.
    ASSERT_TRUE(pumpUntil(
        [&] { return labelText("outbound-line-quantity-prod-croissant") == "sending 3"; }));
    tap("transfer-destination-pick");
    ASSERT_TRUE(pumpUntil([&] { return find("destination-loc-kitchen") != nullptr; }));
    tap("destination-loc-kitchen");
    ASSERT_TRUE(pumpUntil([&] { return labelText("transfer-destination") == "Kitchen"; }));
  }
  // What the terminal holds as received on the transfer's line trl-1.
  double received() {
    // The transfer's lines are one JSON text in items_json, so this reads the stored row and not
    // what the screen shows.
    for (const auto& line :
         nlohmann::json::parse(w.scalar("SELECT items_json FROM stock_transfers WHERE id = 'tr-1'"))) {
      if (line["id"] != "trl-1") continue;
      const auto& value = line["quantity_received"];
      // A null means nothing received yet and counts as 0. The quantity may be stored as a string
      // or as a number, so "10.0" and 10.0 both read as 10.
      if (value.is_null()) return 0;
      return value.is_string() ? std::stod(value.get<std::string>()) : value.get<double>();
    }
    // A missing line gives -1, which cannot be mistaken for a line with nothing received.
    return -1;
  }
  std::size_t creates() { return w.server.count("POST", "/api/v1/stock_transfers"); }
  std::size_t ships(const std::string& id) {
    return w.server.count("POST", "/api/v1/stock_transfers/" + id + "/ship");
  }
};

TEST_F(TransfersScreenTest, ReceivesAnInboundLineByTapAndByScanWithItsShrinkage) {
  openTransfers();
  EXPECT_EQ(labelText("transfer-card-route-tr-1"), "Kitchen → Main · in_transit");
  tap("transfer-card-tr-1");
  // Shrinkage is what was sent less what was received: 10 - 0 = 10 here, 10 - 1 = 9 after the
  // first receipt, and at 10 of 10 the label drops the word altogether.
  EXPECT_EQ(labelText("transfer-shrinkage-trl-1"), "sent 10 · received 0 · shrinkage 10");

  tap("transfer-line-trl-1");
  EXPECT_EQ(awaitMessage([&] { receive(""); }), TransfersScreen::kReceived);  // starts at 1
  ASSERT_TRUE(pumpUntil(
      [&] { return labelText("transfer-shrinkage-trl-1") == "sent 10 · received 1 · shrinkage 9"; }));

  // With the transfer open, a wedge scan brings up the same quantity dialog as a tap on the
  // matching line. The 9 is added to the 1 already received and does not replace it, which makes
  // 10.
  ASSERT_TRUE(typeKeys(window_->window(), kCroissant, true));
  receive("9");
  ASSERT_TRUE(
      pumpUntil([&] { return labelText("transfer-shrinkage-trl-1") == "sent 10 · received 10"; }));
  // A catalog product the transfer does not carry.
  EXPECT_EQ(awaitMessage([&] { ASSERT_TRUE(typeKeys(window_->window(), kSandwich, true)); }),
            TransfersScreen::kLineNotFound);

  // The push sends the queued receipts, and the server's document then has to hold their sum, 1 +
  // 9 = 10, not the last quantity alone.
  runUntilDone(container.read(syncServiceProvider)->service().pushStockOps());
  EXPECT_EQ(w.demo.stock->document("tr-1")["items"][0]["quantity_received"], 10.0);
}

// A barcode scanned while the quantity field has the focus reads as a number too: it is refused
// with a message, and nothing is received or queued.
TEST_F(TransfersScreenTest, ABarcodeScannedIntoTheQuantityIsRefusedAndNothingIsQueued) {
  openTransfers();
  tap("transfer-card-tr-1");
  tap("transfer-line-trl-1");
  ASSERT_TRUE(pumpUntil([&] { return find("transfer-receive-quantity") != nullptr; }));
  find("transfer-receive-quantity")->grab_focus();
  // The digits make a valid number, 8,850,000,000,065, so it is the ceiling that stops them and
  // not the reading of the text. The confirm button is pressed only if the dialog is still open,
  // as the typed sequence may have confirmed it already.
  EXPECT_EQ(awaitMessage([&] {
              ASSERT_TRUE(typeKeys(window_->window(), "8850000000065", true));
              if (find("dialog-action-transfer-receive-confirm") != nullptr) {
                tap("dialog-action-transfer-receive-confirm");
              }
            }),
            StockModule::kQuantityPastCeiling);
  EXPECT_EQ(labelText("transfer-shrinkage-trl-1"), "sent 10 · received 0 · shrinkage 10");
  expectLaidOut("a scanned quantity refused");
  EXPECT_EQ(w.count("pending_stock_ops"), 0);
}

TEST_F(TransfersScreenTest, AViewOnlyCashierWhoReachesTheScreenReceivesAndBuildsASend) {
  // The screen makes no role check of its own: the hub is the gate and the server judges.
  openTransfers("1111", "user-cashier", R"({"inventory":{"view":true}})");
  tap("transfer-card-tr-1");
  EXPECT_EQ(find("transfer-no-rights"), nullptr);
  EXPECT_TRUE(sensitive("transfer-scan"));
  tap("transfer-line-trl-1");
  EXPECT_EQ(awaitMessage([&] { receive("2"); }), TransfersScreen::kReceived);
  // The receipt is queued under the cashier who is signed in, not under the owner.
  EXPECT_EQ(w.count("pending_stock_ops", "user_id = 'user-cashier'"), 1);
  buildOutbound();
  EXPECT_TRUE(sensitive("transfer-send"));
}

TEST_F(TransfersScreenTest, ATransferThatIsNotUnderWayRefusesTheReceipt) {
  openTransfers();
  tap("transfer-card-tr-1");
  // Only the stored status changes, with the card already open: the line can still be tapped and
  // the dialog still opens, and the refusal comes when the quantity is confirmed.
  for (const char* status : {"draft", "cancelled"}) {
    SCOPED_TRACE(status);
    w.sql(std::string("UPDATE stock_transfers SET status = '") + status + "' WHERE id = 'tr-1'");
    tap("transfer-line-trl-1");
    EXPECT_EQ(awaitMessage([&] { receive("2"); }), TransfersScreen::kCannotReceive);
  }
  EXPECT_EQ(w.count("pending_stock_ops"), 0);
  EXPECT_EQ(labelText("transfer-shrinkage-trl-1"), "sent 10 · received 0 · shrinkage 10");
}

TEST_F(TransfersScreenTest, WedgeScansAreIgnoredOnTheListAndTheOutboundTab) {
  openTransfers();
  ASSERT_TRUE(typeKeys(window_->window(), kCroissant, true));
  tap("transfer-tab-outbound (send)");
  ASSERT_TRUE(typeKeys(window_->window(), kCroissant, true));
  // Nothing is meant to happen, so there is no condition to wait for; the pump gives the typed
  // keys a chance to take effect before their absence is checked.
  pump();
  EXPECT_EQ(find("transfer-receive-quantity"), nullptr);
  EXPECT_TRUE(transfers().outboundLines().empty());
  EXPECT_TRUE(transfers().lastMessage().empty());
  EXPECT_FALSE(sensitive("transfer-send"));
}

TEST_F(TransfersScreenTest, AFailedSendStartsThePaneOverAndKeepsItsDraftWithTheError) {
  openTransfers();
  buildOutbound();
  ASSERT_TRUE(sensitive("transfer-send"));
  expectLaidOut("two lines and a destination");
  // Each row fails one of the two requests of a send. In the first the create is refused; in the
  // second the create goes through and the ship fails. The refused create made no transfer, so the
  // next one gets the id tr-new-1 and the order of the rows matters.
  const struct {
    const char* path;
    int status;
    const char* message;
    const char* error;
  } cases[] = {
      {"/api/v1/stock_transfers", 422, "Sending failed (error 422); the draft is saved.",
       "The server refused the transfer"},
      {"/api/v1/stock_transfers/tr-new-1/ship", 502, "Sending failed (error 502); the draft is saved.",
       "Ship refused (502)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // The first round uses the pane built above; a failed send empties it, so the second round has
    // to build it again.
    if (transfers().outboundLines().empty()) buildOutbound();
    // The reply has no body, so the message falls back on the status code.
    w.server.script("POST", c.path, {dev::DevReply::empty(c.status)});
    EXPECT_EQ(awaitMessage([&] { tap("transfer-send"); }), c.message);
    // The screen offers no second attempt: the lines and the destination are gone.
    EXPECT_TRUE(transfers().outboundLines().empty());
    EXPECT_FALSE(transfers().destination());
    EXPECT_TRUE(shown("transfer-outbound-empty"));
    EXPECT_EQ(labelText("transfer-destination"), TransfersScreen::kNoDestination);
    EXPECT_FALSE(sensitive("transfer-send"));
    // The draft keeps a different text from the one shown: it tells a refused create from a failed
    // ship.
    EXPECT_EQ(w.count("stock_transfer_drafts", std::string("last_error = '") + c.error + "'"), 1);
  }
  expectLaidOut("after a failed send");
  // Each failed attempt keeps a draft of its own; the second send does not take over the first
  // one's row.
  EXPECT_EQ(w.count("stock_transfer_drafts"), 2);
}

TEST_F(TransfersScreenTest, ASentTransferClearsThePaneAndIsListedInbound) {
  openTransfers();
  // A terminal without its registration row still sends; the draft names no business.
  w.sql("DELETE FROM device_registration");
  buildOutbound();
  EXPECT_EQ(awaitMessage([&] { tap("transfer-send"); }), TransfersScreen::kSent);
  EXPECT_TRUE(transfers().outboundLines().empty());
  EXPECT_FALSE(transfers().destination());
  // Without the registration row the business is written as "-" and the sending location stays
  // NULL, and neither stops the send.
  EXPECT_EQ(w.scalar("SELECT business_id FROM stock_transfer_drafts"), "-");
  EXPECT_EQ(w.count("stock_transfer_drafts", "from_location_id IS NULL"), 1);
  const auto sent = w.server.received("POST", "/api/v1/stock_transfers");
  // This has to be an ASSERT, as sent[0] below would read past the end of an empty list.
  ASSERT_EQ(sent.size(), 1u);
  // One entry for each product, with its scans summed to 3.0 and 1.0. JSON arrays compare in
  // order, so the sandwich ahead of the croissant would fail too.
  EXPECT_EQ(sent[0].json()["stock_transfer"]["items"],
            nlohmann::json::parse(R"([{"product_id":"prod-croissant","quantity_sent":3.0},)"
                                  R"({"product_id":"prod-sandwich","quantity_sent":1.0}])"));
  EXPECT_EQ(ships("tr-new-1"), 1u);
  EXPECT_EQ(w.demo.stock->document("tr-new-1")["status"], "in_transit");
  expectLaidOut("after a sent transfer");

  // The server's copy is in the mirror, so the Inbound tab lists it.
  tap("transfer-tab-inbound");
  ASSERT_TRUE(pumpUntil([&] { return find("transfer-card-tr-new-1") != nullptr; }));
  expectLaidOut("the inbound list with the sent transfer");
}

TEST_F(TransfersScreenTest, ASecondPressWhileSendingSendsNothing) {
  openTransfers();
  buildOutbound();
  // A slow server, so that the second press falls inside the send.
  const nlohmann::json created = {{"id", "tr-slow"}, {"status", "draft"}, {"data_version", 1}};
  // The held reply keeps the send open until answerDelayedNow lets it go, so the second press does
  // not depend on timing.
  w.server.script("POST", "/api/v1/stock_transfers",
                  {dev::DevReply::json(201, created).held()});
  // The id tr-slow comes from the scripted create alone, so its ship needs a scripted reply as
  // well.
  w.server.script("POST", "/api/v1/stock_transfers/tr-slow/ship", {dev::DevReply::json(created)});
  // This press cannot go through awaitMessage, which pumps until the send has ended and would
  // leave no moment for the second press.
  tap("transfer-send");
  EXPECT_TRUE(transfers().sending());
  EXPECT_FALSE(sensitive("transfer-send"));
  tap("transfer-send");
  ASSERT_TRUE(w.server.answerDelayedNow());
  ASSERT_TRUE(pumpUntil([&] { return transfers().lastMessage() == TransfersScreen::kSent; }));
  // One create and one draft show that the second press neither sent a request nor saved anything.
  EXPECT_EQ(creates(), 1u);
  EXPECT_EQ(w.count("stock_transfer_drafts"), 1);
}

// The server's own "error" text is preferred, then the status code, and kUnreachable stands for a
// response that has neither. A 422 with a worded body shows just those words, while a bare 503
// shows its number.
TEST(TransfersScreenText, ARefusalIsWordedByWhatCameBack) {
  ApiResponse unanswered;
  EXPECT_EQ(TransfersScreen::sendFailureText(unanswered), TransfersScreen::kUnreachable);
  ApiResponse bare;
  bare.statusCode = 503;
  EXPECT_EQ(TransfersScreen::sendFailureText(bare),
            "Sending failed (error 503); the draft is saved.");
  ApiResponse worded;
  worded.statusCode = 422;
  worded.data = {{"error", "Destination is closed"}};
  EXPECT_EQ(TransfersScreen::sendFailureText(worded), "Destination is closed");
}

// Typed key by key and "Receive" pressed through the window: a slip of the keyboard receives
// nothing and says why; what the screens write as a figure is received as typed.
TEST_F(TransfersScreenTest, AReceivedQuantityIsTakenAsTypedOrRefusedWhole) {
  openTransfers();
  // The clock belongs to the fixture and is only lent here, so it is taken back with nullptr at
  // the end of the test.
  setPressClock(w.clock.get());
  tap("transfer-card-tr-1");
  for (const TypedNumber& c : typedNumbers()) {
    SCOPED_TRACE(c.typed);
    const std::int64_t queued = w.count("pending_stock_ops");
    // Receipts add up on the same line from row to row, so each row is measured against the figure
    // just before it.
    const double receivedBefore = received();
    tap("transfer-line-trl-1");
    ASSERT_TRUE(pumpUntil([&] { return find("transfer-receive-quantity") != nullptr; }));
    typeOver(*app_, "transfer-receive-quantity", c.typed);
    // There are three outcomes. Text that spells no number disables the confirm button and shows
    // an error in the dialog; text that passes this check but has no taken value can be confirmed
    // and is then refused by a message; the rest is received.
    const bool spellsNoNumber = readTypedField(c.typed).refused();
    EXPECT_EQ(labelText("transfer-receive-quantity-error"), spellsNoNumber ? kNumberKeysOnly : "");
    EXPECT_EQ(sensitive("dialog-action-transfer-receive-confirm"), !spellsNoNumber);
    if (spellsNoNumber) {
      // The press lands on a disabled button, where it must neither close the dialog nor queue
      // anything.
      pointerTap(*find("dialog-action-transfer-receive-confirm"));
      pump();
      ASSERT_NE(find("transfer-receive-quantity"), nullptr) << "the dialog stays with its word";
      EXPECT_EQ(w.count("pending_stock_ops"), queued);
      // The dialog has to be gone before the next row, or that row would type into the old one.
      tap("dialog-action-cancel");
      ASSERT_TRUE(pumpUntil([&] { return find("transfer-receive-quantity") == nullptr; }));
      continue;
    }
    const std::string said =
        awaitMessage([&] { pointerTap(*find("dialog-action-transfer-receive-confirm")); });
    // taken holds the figure the text stands for and is empty when the text must be refused.
    if (c.taken) {
      EXPECT_EQ(said, TransfersScreen::kReceived);
      EXPECT_EQ(received(), receivedBefore + *c.taken);
    } else {
      EXPECT_EQ(said, StockModule::kQuantityNotANumber);
      EXPECT_EQ(w.count("pending_stock_ops"), queued);
      EXPECT_EQ(received(), receivedBefore);
    }
  }
  setPressClock(nullptr);
}

}  // namespace
}  // namespace morvane::testing

// The order transfer in the running app: the sender's codes as drawn and read back by a decoder,
// their cycle on the clock, the confirmation; the receiver fed by a scripted camera.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/core/pin_hash.h"
#include "app/database/daos/sync_dao.h"
#include "app/database/daos/transaction_dao.h"
#include "app/providers/sales/cart_provider.h"
#include "app/providers/sales/discount_ceiling_provider.h"
#include "app/providers/sales/held_orders.h"
#include "app/providers/sales/sale_completion.h"
#include "app/providers/sales/sale_orders.h"
#include "app/providers/sales/stored_order.h"
#include "app/providers/scanning/scanning_providers.h"
#include "app/providers/sync/sync_providers.h"
#include "app/providers/transfer/qr_transfer_provider.h"
#include "app/services/api/api_client.h"
#include "app/services/sales/transaction_chain.h"
#include "app/services/sync/sync_service.h"
#include "app/services/scanning/camera_scanner.h"
#include "app/ui/screens/transfer/qr_receive_screen.h"
#include "app/ui/screens/transfer/qr_send_screen.h"
#include "app/ui/theme/app_icons.h"
#include "app/ui/widgets/common/qr_code_view.h"
#include "app/utils/sha256.h"
#include "tests/support/scripted_camera.h"
#include "tests/support/transfer_orders.h"
#include "tests/ui/screens/floor/floor_fixture.h"
#include "tests/ui/screens/transfer/painted_codes.h"
#include "tools/dev_server/sync_backend.h"

namespace morvane {
namespace {

using namespace std::chrono_literals;
using testing::findAs;
using testing::findByName;

// Lines of an order whose payload travels as three chunks (of 2,500 characters at most).
constexpr int kThreeParts = 30;

// Runs the send and receive screens inside the floor fixture's app, with a scripted camera in
// place of a real one. Sender and receiver mostly share the one test database, so a receiving test
// first generates the codes, then deletes the order's rows, and from then on the order exists only
// in the code strings.
class QrTransferScreensTest : public testing::FloorFixture {
 protected:
  // The scanner factory is swapped here, before a test opens the receive screen, so the scanner
  // that screen gets works on camera_ and detect() reaches it.
  void SetUp() override {
    FloorFixture::SetUp();
    // The factory shares camera_ with the fixture instead of making its own, which is how a test
    // can set the camera's status beforehand and read its started and stopped flags afterwards.
    container_.overrideWithValue<CameraScannerFactory>(
        cameraScannerProvider, std::make_shared<testing::ScriptedScannerFactory>(camera_));
  }
  // A held tab of business b1 with `lines` lines of `name`.
  void addOrder(const std::string& id, int lines, const std::string& name = "Lemon tea") {
    // The stored totals are 1,500 whatever `lines` is; a test that needs the row to agree with its
    // lines updates it, as the bill discount test does with 6,000 for four lines. The id is pasted
    // into the SQL as it is, so it must hold no single quote.
    exec("INSERT INTO transactions (id, business_id, user_id, device_id, created_at, seq_no, "
         "checksum, status, subtotal, grand_total, tab_name, sync_status) VALUES ('" +
         id + "', 'b1', 'u1', 'dev-7', 1700000000, 1, 'c0ffee', 'held', 1500.0, 1500.0, "
              "'Window', 'pending')");
    // Line i of order-1 gets the id order-1-i, the product p<i> and the name with its index, so
    // the fourth line of an order reads "Lemon tea 3". The product ids match those of addProducts,
    // which decides whether a receiving terminal knows a line's product.
    for (int i = 0; i < lines; ++i) {
      exec("INSERT INTO transaction_items (id, transaction_id, product_id, product_name, "
           "quantity, unit_price, line_total) VALUES ('" +
           id + "-" + std::to_string(i) + "', '" + id + "', 'p" + std::to_string(i) + "', '" +
           name + " " + std::to_string(i) + "', 1, 1500.0, 1500.0)");
    }
  }
  // This terminal's products p0 … p<lines - 1>, at 1,500 as the orders sell them.
  void addProducts(int lines) {
    // Called with fewer products than an order has lines, this leaves the last lines unknown here:
    // three products against four lines leave out p3. The products carry the plain name, without
    // the index the order's lines have.
    for (int i = 0; i < lines; ++i) {
      exec("INSERT INTO products (id, business_id, name, price, position) VALUES ('p" +
           std::to_string(i) + "', 'b1', 'Lemon tea', 1500, " + std::to_string(i) + ")");
    }
  }
  // The cast is to a reference, so it throws std::bad_cast when another screen is showing; open
  // the send screen first.
  QrSendScreen& sender() { return dynamic_cast<QrSendScreen&>(screen()); }
  // Throws in the same way unless the receive screen is showing.
  QrReceiveScreen& receiver() { return dynamic_cast<QrReceiveScreen&>(screen()); }
  // Returns once the codes are generated or generation has failed, since either ends the wait. A
  // test that needs one of the two checks sendState() or the codes itself. A failed ASSERT leaves
  // just this helper, and the test goes on after it.
  void openSend(const std::string& id) {
    open("/qr-transfer/send?txn_id=" + id, "qr-send-screen");
    ASSERT_TRUE(waitFor([&] {
      const std::string shown = findAs<Gtk::Stack>(*app_, "qr-send-body")->get_visible_child_name();
      return shown == "codes" || shown == "error";
    }));
  }
  // Names the visible page of the send screen's stack; the tests meet "codes", "error" and "done".
  std::string sendState() {
    return findAs<Gtk::Stack>(*app_, "qr-send-body")->get_visible_child_name();
  }
  // Pumping lets the screen handle the code before the next line looks at it. That is enough for
  // the hint and the chunk count; an import finishes later, so its result needs waitFor.
  void detect(const std::string& code) {
    camera_->detect(code);
    testing::pump();
  }
  // The icon the result's badge asks the theme for.
  std::string badgeIcon() {
    const auto* badge = findAs<Gtk::Image>(*app_, "qr-result-badge");
    return badge->get_icon_name().raw();
  }
  // Reads the database, not the screen, so it shows what was stored. It looks in the app's own
  // database; the last transfer test reads its separate sender through senderText.
  std::string orderStatus(const std::string& id) {
    return text("SELECT status FROM transactions WHERE id = '" + id + "'");
  }

  // Made with the fixture object, before SetUp hands it to the factory. A test that wants a camera
  // problem sets the status before it opens the screen.
  std::shared_ptr<testing::ScriptedCamera> camera_ = std::make_shared<testing::ScriptedCamera>();
};

// Two lines fit into one code, so the part label and the dots stay hidden and there is nothing to
// cycle through.
TEST_F(QrTransferScreensTest, AShortOrderIsOneCodeThatReadsBackFromTheScreen) {
  addOrder("order-1", 2);
  openSend("order-1");
  ASSERT_EQ(sender().codes().size(), 1u);
  EXPECT_FALSE(findByName(*app_, "qr-part")->get_visible());
  EXPECT_FALSE(findByName(*app_, "qr-dots")->get_visible());
  EXPECT_EQ(labelText("qr-txn"), "TXN: order-1...");
  expectLaidOut("one code");
  // The widget is drawn to a picture and decoded, so this checks what a camera could read from the
  // screen and not just the string the screen holds.
  EXPECT_EQ(testing::decodePainted(*findByName(*app_, "qr-code")), sender().codes()[0]);
  // Two whole intervals pass. A cycle that ran with a single code would have moved on or redrawn
  // by now; the index has to stay 0.
  clock_->advance(QrSendScreen::kCycleInterval * 2);
  testing::pump();
  EXPECT_EQ(sender().currentIndex(), 0u);
}

// Thirty lines make three chunks. The test first checks the column's layout, then walks the cycle
// on the test clock: to part 2 by time, to part 3 by a dot, and round to part 1 by time again.
TEST_F(QrTransferScreensTest, ChunksCycleEveryThreeSecondsAndADotRestartsTheCount) {
  addOrder("order-3", kThreeParts);
  openSend("order-3");
  ASSERT_EQ(sender().codes().size(), 3u);
  EXPECT_EQ(labelText("qr-part"), "Part 1 of 3");
  EXPECT_EQ(labelText("qr-cycle-note"), "Auto-cycling every 3 seconds");
  expectLaidOut("part 1 of 3");
  // One column, top to bottom: the hint, the code, the part, the dots, the note, the order, the
  // button; each centred under the code.
  std::vector<Gdk::Rectangle> drawn;
  // The order of the names is the expected order down the screen, and the code must stay second,
  // because drawn[1] is taken below as the centre line.
  for (const char* name : {"qr-send-hint", "qr-code", "qr-part", "qr-dots", "qr-cycle-note",
                           "qr-txn", "qr-confirm"}) {
    Gtk::Widget* widget = findByName(*app_, name);
    ASSERT_NE(widget, nullptr) << name;
    int x = 0;
    int y = 0;
    // The widgets may sit in different containers, so their corners are all converted to the app's
    // coordinates before they are compared.
    ASSERT_TRUE(widget->translate_coordinates(*app_, 0, 0, x, y)) << name;
    drawn.emplace_back(x, y, widget->get_allocated_width(), widget->get_allocated_height());
  }
  const int centre = drawn[1].get_x() + drawn[1].get_width() / 2;
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    SCOPED_TRACE(i);
    // Each widget must begin at or below the bottom edge of the one before it, which rules out
    // both a wrong order and an overlap. The first has none above it.
    if (i > 0) EXPECT_GE(drawn[i].get_y(), drawn[i - 1].get_y() + drawn[i - 1].get_height());
    // Two pixels are allowed because halving odd widths in integers and centring can each shift
    // the middle by a pixel.
    EXPECT_NEAR(drawn[i].get_x() + drawn[i].get_width() / 2, centre, 2);
  }
  // One millisecond short of the interval the first part must still show; the next millisecond
  // completes the three seconds and brings the second.
  clock_->advance(2999ms);
  testing::pump();
  EXPECT_EQ(labelText("qr-part"), "Part 1 of 3");
  clock_->advance(1ms);
  testing::pump();
  EXPECT_EQ(labelText("qr-part"), "Part 2 of 3");
  // The second part has been up for one second when the dot is clicked, so its own interval would
  // end two seconds later.
  clock_->advance(1s);
  clickOn("qr-dot-2");
  // Dots count from 0 and the label from 1: qr-dot-2 brings up part 3. No pump is needed between
  // the click and this check.
  EXPECT_EQ(labelText("qr-part"), "Part 3 of 3");
  EXPECT_TRUE(findByName(*app_, "qr-dot-2")->get_style_context()->has_class("current"));
  // The drawn code has to change along with the label and the dot, so the picture is decoded once
  // more and compared with the third chunk.
  EXPECT_EQ(testing::decodePainted(*findByName(*app_, "qr-code")), sender().codes()[2]);
  // This reaches the moment the old interval would have ended, 1 s + 2 s. Part 3 still showing
  // proves that the click started a new three seconds.
  clock_->advance(2s);
  testing::pump();
  EXPECT_EQ(labelText("qr-part"), "Part 3 of 3");
  // Now three seconds have passed since the click, and the cycle wraps from the last part to the
  // first.
  clock_->advance(1s);
  testing::pump();
  EXPECT_EQ(labelText("qr-part"), "Part 1 of 3");
}

// openSend accepts the error page as an end of its wait, so a missing order gets through it and
// the test can look at the message.
TEST_F(QrTransferScreensTest, AnUnknownOrderShowsTheErrorAndRetryTriesAgain) {
  openSend("missing");
  EXPECT_EQ(sendState(), "error");
  EXPECT_EQ(labelText("qr-error-text"), "Bad state: Transaction not found");
  expectLaidOut("generation failed");
  // The order is stored under the id the screen was opened with, so Retry has to look in the
  // database again instead of repeating its first answer.
  addOrder("missing", 1);
  clickOn("qr-retry");
  ASSERT_TRUE(waitFor([&] { return sendState() == "codes"; })) << sendState();
}

// A room charge the server has not confirmed may be on the folio or not: the receiver could not
// follow it, so the order stays here until the charge is settled, and the screen says why.
TEST_F(QrTransferScreensTest, AnOrderWithAnUnconfirmedRoomChargeStaysUntilTheChargeIsConfirmed) {
  // The order is tied to the charge by its payment: the payment's reference rc-1 is the charge's
  // id. The charge row itself does not name t-room, so the check has to go through the payment.
  addOrder("t-room", 1);
  exec("INSERT INTO pending_room_charges (id, reservation_id, room_name, total_amount, "
       "transaction_id, created_at, sync_status) VALUES ('rc-1', 'res-1', '204', 1500.0, 'rc-1', "
       "0, 'pending')");
  exec("INSERT INTO transaction_payments (id, transaction_id, payment_method, amount, reference) "
       "VALUES ('pay-1', 't-room', 'charge_to_room', 1500.0, 'rc-1')");
  openSend("t-room");
  EXPECT_EQ(sendState(), "error");
  EXPECT_EQ(labelText("qr-error-text"),
            "The charge of 1,500 K to Room 204 is not confirmed by the server yet. The order can "
            "move once it is: retry or cancel the charge on the payment screen first.");
  expectLaidOut("an unconfirmed room charge keeps the order");
  // Settling the charge in the database is all that changes; the screen stays open, and Retry has
  // to read the new status.
  exec("UPDATE pending_room_charges SET sync_status = 'synced'");
  clickOn("qr-retry");
  ASSERT_TRUE(waitFor([&] { return sendState() == "codes"; })) << sendState();
  // Showing the codes does not move the order. It stays held until the sender confirms the
  // transfer.
  EXPECT_EQ(orderStatus("t-room"), "held");
}

// One order is bound in three places: its table, the held and open lists, and the cart. Cancelling
// has to leave the order and the cart as they were; confirming has to release all three.
TEST_F(QrTransferScreensTest, ConfirmingMarksTheOrderTransferredAndCancelChangesNothing) {
  addTable("t4", "T4", "occupied", "", "{}", "order-1");
  addOrder("order-1", 2);
  // The table already names order-1 as its active order; this sets the link the other way, so that
  // confirming has a table to free.
  exec("UPDATE transactions SET table_id = 't4' WHERE id = 'order-1'");
  auto held = container_.read(heldOrdersProvider);
  // The list has to be seen with the order in it first. Otherwise the empty list at the end could
  // be one that had simply not loaded yet.
  ASSERT_TRUE(waitFor([&] { return held->state().value && held->state().value->size() == 1; }));
  auto cart = container_.read(cartProvider);
  cart->setOpenTransaction("order-1");  // the sale screen beneath still holds it
  openSend("order-1");

  clickOn("qr-confirm");
  ASSERT_TRUE(waitFor([&] { return modals() == 1; }));
  expectLaidOut("confirm dialog");
  // After Cancel the codes are still up, the row is still held and the cart still points at the
  // order, so the same button can be used again below.
  clickOn("dialog-action-cancel");
  ASSERT_TRUE(waitFor([&] { return modals() == 0; }));
  EXPECT_EQ(sendState(), "codes");
  EXPECT_EQ(orderStatus("order-1"), "held");
  EXPECT_EQ(cart->state().heldTxnId, "order-1");

  clickOn("qr-confirm");
  ASSERT_TRUE(waitFor([&] { return modals() == 1; }));
  clickOn("dialog-action-confirm");
  ASSERT_TRUE(waitFor([&] { return sendState() == "done"; })) << sendState();
  EXPECT_EQ(labelText("qr-transferred-title"), "Order Transferred");
  expectLaidOut("transferred");
  EXPECT_EQ(orderStatus("order-1"), "transferred");
  // The cart must let go of the order as well, or the sale screen beneath would go on working on
  // one that has moved to another terminal.
  EXPECT_FALSE(cart->state().heldTxnId);
  // Status and seated order are read as one string, with "-" standing for NULL, so a table marked
  // available that still names the order would fail.
  EXPECT_EQ(text("SELECT status || ':' || ifnull(active_transaction_id, '-') FROM assets"),
            "available:-");
  // This is the provider object read before the transfer. It has to refresh by itself, as the test
  // does not reload it.
  EXPECT_TRUE(waitFor([&] { return held->state().value && held->state().value->empty(); }));
  auto tabs = container_.read(openTabsProvider);
  EXPECT_TRUE(waitFor([&] { return tabs->state().value && tabs->state().value->empty(); }));
}

// Chunks arrive out of order and repeated, between codes that are not transfers. They must add up
// to one import, and a second full scan of the same order must add nothing.
TEST_F(QrTransferScreensTest, TheReceiverCollectsChunksInAnyOrderImportsOnceAndIgnoresOtherCodes) {
  addOrder("order-3", kThreeParts);
  auto service = container_.read(qrTransferServiceProvider);
  const std::vector<std::string> codes =
      runUntilDone(service->generateTransferPayload("b1", "dev-7", "order-3"));
  ASSERT_EQ(codes.size(), 3u);
  // The order now lives only in the codes: the receiver is another terminal, selling the same.
  exec("DELETE FROM transaction_items");
  // With the order's rows gone the import finds no copy of it. Without this the first scan would
  // meet an order that already exists.
  exec("DELETE FROM transactions");
  addProducts(kThreeParts);

  open("/qr-transfer/receive", "qr-receive-screen");
  // Opening the screen is what starts the camera; the test does not start it.
  ASSERT_TRUE(camera_->started);
  EXPECT_TRUE(findByName(*app_, "qr-scan-hint")->get_visible());
  expectLaidOut("waiting for a code");
  // Neither a plain number nor JSON of another protocol may count as progress, so the scan hint
  // has to be showing after both.
  detect("4006381333931");  // a product barcode
  detect(R"({"protocol":"other","type":"chunk"})");
  EXPECT_TRUE(findByName(*app_, "qr-scan-hint")->get_visible());

  // The third step shows chunk 2 again after it was taken in the first, so the count goes 1, 2, 2.
  // Chunks are counted by which ones are held, not by how many were seen.
  const std::vector<std::pair<int, std::string>> steps = {
      {2, "Receiving: 1 / 3 chunks"}, {0, "Receiving: 2 / 3 chunks"}, {2, "Receiving: 2 / 3 chunks"}};
  // Each chunk is also detected twice in a row, as a camera that stays on one code would do; the
  // second reading must not change the count.
  for (const auto& [index, shown] : steps) {
    detect(codes[index]);
    detect(codes[index]);  // the same frame again
    EXPECT_EQ(labelText("qr-progress-text"), shown);
  }
  expectLaidOut("two of three chunks");
  // The missing middle chunk completes the set and starts the import without a button press. The
  // import runs on after detect() returns, hence the wait.
  detect(codes[1]);
  ASSERT_TRUE(waitFor([&] { return receiver().result().has_value(); }));
  EXPECT_EQ(labelText("qr-result-title"), "Transfer Complete");
  EXPECT_EQ(labelText("qr-result-line"), "Transaction order-3... imported");
  EXPECT_EQ(orderStatus("order-3"), "held");
  // All thirty lines are stored once, although three of the four chunk readings so far came
  // doubled and one chunk came in two separate steps.
  EXPECT_EQ(text("SELECT COUNT(*) FROM transaction_items"), std::to_string(kThreeParts));
  expectLaidOut("imported");

  // The result is put away and the collected chunks with it, so all three codes have to be shown
  // again, this time in their own order.
  clickOn("qr-scan-another");
  EXPECT_TRUE(findByName(*app_, "qr-scan-hint")->get_visible());
  for (int index : {0, 1, 2}) detect(codes[index]);
  ASSERT_TRUE(waitFor([&] { return receiver().result().has_value(); }));
  EXPECT_EQ(labelText("qr-result-title"), "Already Exists");
  EXPECT_EQ(labelText("qr-result-line"), "Transaction order-3... was already imported");
  // The second import found the order by its id and left it alone: still thirty lines, not sixty.
  EXPECT_EQ(text("SELECT COUNT(*) FROM transaction_items"), std::to_string(kThreeParts));
  expectLaidOut("already exists");
}

// Two ways for a full set of three parts to be worthless: one part belongs to another order, or
// one holds a character that cannot be used. Both have to end in a result, not in a screen that
// waits on.
TEST_F(QrTransferScreensTest, PartsOfTwoTransfersOrABrokenPartEndInAResultAndWriteNothing) {
  addOrder("order-a", kThreeParts);
  // The other product name makes the two payloads differ in their lines as well as in the id,
  // while both still split into three parts.
  addOrder("order-b", kThreeParts, "Iced coffee");
  auto service = container_.read(qrTransferServiceProvider);
  const auto a = runUntilDone(service->generateTransferPayload("b1", "dev-7", "order-a"));
  const auto b = runUntilDone(service->generateTransferPayload("b1", "dev-7", "order-b"));
  ASSERT_EQ(a.size(), 3u);
  ASSERT_EQ(b.size(), 3u);
  exec("DELETE FROM transaction_items");
  exec("DELETE FROM transactions");
  open("/qr-transfer/receive", "qr-receive-screen");

  // The positions 0, 1 and 2 are all filled, so the set looks complete by count; its middle comes
  // from order-b.
  detect(a[0]);
  detect(b[1]);
  detect(a[2]);
  ASSERT_TRUE(waitFor([&] { return receiver().result().has_value(); }));
  const std::string title = labelText("qr-result-title");
  // Either title is accepted here: what matters is that the mix is refused. The badge below must
  // then fit the title that was shown.
  EXPECT_TRUE(title == "Invalid Data" || title == "Checksum Mismatch") << title;
  // A payload that could not be read wears the ring; one whose check failed, the filled disc.
  EXPECT_EQ(badgeIcon(),
            title == "Invalid Data" ? AppIcons::kErrorOutline : "dialog-error-symbolic");
  expectLaidOut("parts of two transfers");
  // The refusal must also end the importing state, or the screen would stay busy behind its
  // result.
  EXPECT_FALSE(receiver().importing());
  EXPECT_EQ(text("SELECT COUNT(*) FROM transactions"), "0");

  clickOn("qr-scan-another");
  std::string broken = a[1];
  // The search text `"data":"` is eight characters long, so adding 8 lands on the first character
  // of the chunk's data. The replacement is the six-character JSON escape for a NUL, so the chunk
  // itself still parses and the bad character appears once its string is decoded.
  broken.replace(broken.find("\"data\":\"") + 8, 1, "\\u0000");
  for (const std::string& code : {a[0], broken, a[2]}) detect(code);
  // The wait would end at once on an old result, so it also relies on Scan Another having cleared
  // the first one.
  ASSERT_TRUE(waitFor([&] { return receiver().result().has_value(); }));
  EXPECT_EQ(labelText("qr-result-title"), "Invalid Data");
  EXPECT_EQ(text("SELECT COUNT(*) FROM transactions"), "0");
}

// A transfer code that holds a number past a double's range cannot be read: it says so, instead of
// being passed over like a product barcode; nothing is written.
TEST_F(QrTransferScreensTest, ACodeThatCannotBeReadSaysSoAndWritesNothing) {
  // Two lines keep the payload in one code, so its JSON can be edited directly without going
  // through chunks.
  addOrder("order-u", 2);
  auto service = container_.read(qrTransferServiceProvider);
  const std::vector<std::string> codes =
      runUntilDone(service->generateTransferPayload("b1", "dev-7", "order-u"));
  ASSERT_EQ(codes.size(), 1u);
  exec("DELETE FROM transaction_items");
  exec("DELETE FROM transactions");
  std::string unreadable = codes[0];
  const std::size_t total = unreadable.find("\"grand_total\":");
  ASSERT_NE(total, std::string::npos);
  const std::size_t value = total + std::string("\"grand_total\":").size();
  // The value runs from behind the colon to the next comma or closing brace, and just that stretch
  // is replaced. The largest double is about 1.8e308, so 1e309 does not fit. The checksum is left
  // as it was: the title below shows that the unreadable number is reported, not a mismatch.
  unreadable.replace(value, unreadable.find_first_of(",}", value) - value, "1e309");

  open("/qr-transfer/receive", "qr-receive-screen");
  // The same number under another protocol must not end the scan, which shows that the code's
  // protocol counts even when the whole cannot be parsed.
  detect(R"({"protocol":"other","total":1e309})");  // not a transfer: scanning goes on
  EXPECT_FALSE(receiver().result().has_value());
  EXPECT_TRUE(findByName(*app_, "qr-scan-hint")->get_visible());
  detect(unreadable);
  ASSERT_TRUE(waitFor([&] { return receiver().result().has_value(); }));
  EXPECT_EQ(labelText("qr-result-title"), "Invalid Data");
  EXPECT_EQ(badgeIcon(), AppIcons::kErrorOutline);
  EXPECT_EQ(labelText("qr-result-line"),
            "This transfer code holds a value that cannot be read (a number out of range, or "
            "broken text). Nothing was imported.");
  expectLaidOut("a code that cannot be read");
  EXPECT_EQ(text("SELECT COUNT(*) FROM transactions"), "0");
}

// One order goes through four rounds: a forged payment, a refusal, a wrong PIN and the right PIN.
// The transaction count stays 0 until the last, after which the order is paid here.
TEST_F(QrTransferScreensTest, PaymentsInACodeWaitForAManagerAndRefusedImportNothing) {
  // Four lines at 1,500 come to 6,000; the payment screen at the end works from that sum and not
  // from the 1,500 in the order's row.
  addOrder("order-p", 4);
  addProducts(3);  // the fourth line's product is unknown here: it waits with the payment
  // The customer gave 5,000 and got 500 back, so the sending terminal kept 4,500.
  exec("INSERT INTO transaction_payments (id, transaction_id, payment_method, amount, "
       "change_amount) VALUES ('pay-1', 'order-p', 'cash', 5000.0, 500.0)");
  auto service = container_.read(qrTransferServiceProvider);
  const std::vector<std::string> codes =
      runUntilDone(service->generateTransferPayload("b1", "dev-7", "order-p"));
  ASSERT_EQ(codes.size(), 1u);
  exec("DELETE FROM transaction_payments");
  exec("DELETE FROM transaction_items");
  exec("DELETE FROM transactions");
  // The pin column holds a digest, not the digits, so the dialog can match 4321 but the row does
  // not show it. The id boss comes back later as accepted_by.
  runUntilDone(db_->syncDao().upsertMasterRecord("users", {{"id", "boss"},
                                                            {"business_id", "b1"},
                                                            {"name", "Boss"},
                                                            {"role", "manager"},
                                                            {"pin", PinHash::digest("4321")}}));
  open("/qr-transfer/receive", "qr-receive-screen");
  auto shownView = [&] {
    return findAs<Gtk::Stack>(*app_, "qr-receive-body")->get_visible_child_name();
  };

  // A code re-signed with a payment no till takes is refused with its reason.
  nlohmann::ordered_json forged = nlohmann::ordered_json::parse(codes[0]);
  // A negative amount cannot come from a till, so it stands for any payment that was altered after
  // it was taken.
  forged["transaction"]["payments"][0]["amount"] = -50000.0;
  // The checksum is made anew over the changed transaction in the same text form the transfer
  // uses. The code therefore passes the checksum, and the refusal has to come from the check of
  // the payment itself. The ordered JSON type matters: it keeps the keys in their order, and the
  // digest depends on the text.
  forged["checksum"] = sha256Hex(transferJsonText(forged["transaction"]));
  detect(transferJsonText(forged));
  ASSERT_TRUE(waitFor([&] { return receiver().result().has_value(); }));
  EXPECT_EQ(labelText("qr-result-title"), "Invalid Data");
  // Payments are counted from 1 in the message, while the JSON array and the qr-payment-0 label
  // start at 0.
  EXPECT_EQ(labelText("qr-result-line"),
            "Payment 1 (cash): the amount -50,000 is not an amount a till makes.");
  expectLaidOut("forged payment refused");
  EXPECT_EQ(text("SELECT COUNT(*) FROM transactions"), "0");
  clickOn("qr-scan-another");

  // The genuine code stops at the approval page: nothing may be stored before a manager has
  // decided.
  detect(codes[0]);
  ASSERT_TRUE(waitFor([&] { return shownView() == "payments"; })) << shownView();
  EXPECT_EQ(labelText("qr-payments-title"), "Payments and Unknown Products");
  EXPECT_EQ(labelText("qr-payment-0"), "Cash  5,000 K · change 500 K");
  // Three products were added, so p3 is the unknown one. It is the first entry of the unknown
  // lines, hence index 0, and it shows the name and price the code brought.
  EXPECT_EQ(labelText("qr-unknown-line-0"), "1 × Lemon tea 3  1,500 K each");
  expectLaidOut("payments to approve");
  EXPECT_EQ(text("SELECT COUNT(*) FROM transactions"), "0");
  // Refusing needs no PIN. It ends in a result of its own, and the count of stored transactions
  // stays 0.
  clickOn("qr-payments-refuse");
  ASSERT_TRUE(waitFor([&] { return receiver().result().has_value(); }));
  EXPECT_EQ(labelText("qr-result-title"), "Payments Refused");
  expectLaidOut("payments refused");
  EXPECT_EQ(text("SELECT COUNT(*) FROM transactions"), "0");

  // Read again, a wrong PIN takes nothing; the manager's accepts the order with its payment.
  clickOn("qr-scan-another");
  detect(codes[0]);
  ASSERT_TRUE(waitFor([&] { return shownView() == "payments"; })) << shownView();
  // Types by clicking the keys, looked up inside the dialog each time: the digit 4 clicks
  // pin-key-4. No confirm key follows, since the last digit is enough to have the PIN checked. A
  // failed ASSERT here leaves the lambda, not the test.
  auto typePin = [&](const std::string& pin) {
    ASSERT_TRUE(waitFor([&] { return findByName(*app_, "manager-pin-dialog") != nullptr; }));
    for (char digit : pin) {
      testing::click(*findByName(*app_, "manager-pin-dialog"), std::string("pin-key-") + digit);
    }
  };
  clickOn("qr-payments-accept");
  typePin("1111");
  EXPECT_TRUE(waitFor([&] { return labelText("manager-pin-error") == "Invalid PIN"; }));
  expectLaidOut("manager PIN refused");
  // The dialog stays open after a wrong PIN. Cancelling it returns to the approval page with the
  // code still held, so Accept can be pressed again without another scan.
  clickOn("manager-pin-cancel");
  ASSERT_TRUE(waitFor([&] { return findByName(*app_, "manager-pin-dialog") == nullptr; }));
  EXPECT_EQ(shownView(), "payments");
  EXPECT_EQ(text("SELECT COUNT(*) FROM transactions"), "0");
  clickOn("qr-payments-accept");
  typePin("4321");
  ASSERT_TRUE(waitFor([&] { return receiver().result().has_value(); }));
  // Accepting the payment also accepts the unknown line; one PIN covers both.
  EXPECT_EQ(labelText("qr-result-title"), "Transfer Complete");
  // Stored as taken on the sending terminal, with the manager who accepted it.
  EXPECT_EQ(text("SELECT user_id || '|' || (SELECT group_concat(amount || '/' || change_amount || "
                 "'/' || gateway_status || '/' || accepted_by) FROM transaction_payments) FROM "
                 "transactions"),
            "u1|5000.0/500.0/other_terminal/boss");

  // Paid here, the tab asks only for what the sending terminal did not take.
  const std::string id = text("SELECT id FROM transactions");
  // From here the imported order is treated like any other open tab: closing it leads to the
  // payment screen.
  app_->router().go("/pos/tabs");
  clickWhenShown("tab-close-" + id);
  ASSERT_TRUE(waitFor([&] { return location() == "/pos/payment"; })) << location();
  ASSERT_TRUE(waitFor([&] { return shows("payment-paid-before"); }));
  // 5,000 given less 500 change is the 4,500 already taken.
  EXPECT_EQ(labelText("payment-paid-before"),
            "Paid 4,500 K on the terminal that sent this order — collect only the difference");
  // The four lines come to 6,000; less 4,500 that leaves 1,500 to collect.
  EXPECT_EQ(findAs<Gtk::Button>(*app_, "payment-complete")->get_label(),
            "Complete Sale — 1,500 K");
  expectLaidOut("paying a received order with a payment");
}

// A room charge taken on the sending terminal is on a guest's folio: no screen of the receiver
// speaks of it as money in a drawer.
TEST_F(QrTransferScreensTest, AReceivedRoomChargeIsSpokenOfAsAChargeNotAsMoney) {
  // All four products are added here, so the room charge alone is what the manager has to accept.
  addOrder("t-room", 4);
  addProducts(4);
  // The charge is already synced, because an unconfirmed one would keep the order on the sending
  // terminal and there would be no code to read.
  exec("INSERT INTO pending_room_charges (id, reservation_id, room_name, total_amount, "
       "transaction_id, created_at, sync_status) VALUES ('rc-1', 'res-1', '204', 1500.0, 'rc-1', "
       "0, 'synced')");
  exec("INSERT INTO transaction_payments (id, transaction_id, payment_method, amount, reference) "
       "VALUES ('pay-1', 't-room', 'charge_to_room', 1500.0, 'rc-1')");
  auto service = container_.read(qrTransferServiceProvider);
  const std::vector<std::string> codes =
      runUntilDone(service->generateTransferPayload("b1", "dev-7", "t-room"));
  ASSERT_EQ(codes.size(), 1u);
  exec("DELETE FROM transaction_payments");
  exec("DELETE FROM transaction_items");
  exec("DELETE FROM transactions");
  // The charge's own row goes too, as another terminal would not have it. The wording checked
  // below has to come from what the code carries.
  exec("DELETE FROM pending_room_charges");
  runUntilDone(db_->syncDao().upsertMasterRecord("users", {{"id", "boss"},
                                                            {"business_id", "b1"},
                                                            {"name", "Boss"},
                                                            {"role", "manager"},
                                                            {"pin", PinHash::digest("4321")}}));
  open("/qr-transfer/receive", "qr-receive-screen");
  detect(codes[0]);
  // Reading the code is followed by a check of its contents, so the approval page is waited for.
  ASSERT_TRUE(waitFor([&] {
    return findAs<Gtk::Stack>(*app_, "qr-receive-body")->get_visible_child_name() == "payments";
  }));
  EXPECT_EQ(labelText("qr-payments-note"),
            "The sending terminal charged this to a guest's room; the charge stays on the guest's "
            "folio and counts toward this order only. A manager must accept them before the "
            "order is imported here; refused, nothing is imported.");
  expectLaidOut("a room charge to accept");
  clickOn("qr-payments-accept");
  ASSERT_TRUE(waitFor([&] { return findByName(*app_, "manager-pin-dialog") != nullptr; }));
  // The digits are wrapped in a std::string on purpose: a loop over the bare literal would also
  // visit its terminating NUL and look for a key that does not exist.
  for (char digit : std::string("4321")) {
    testing::click(*findByName(*app_, "manager-pin-dialog"), std::string("pin-key-") + digit);
  }
  ASSERT_TRUE(waitFor([&] { return receiver().result().has_value(); }));
  EXPECT_EQ(labelText("qr-result-title"), "Transfer Complete");

  const std::string id = text("SELECT id FROM transactions");
  // The same wording is checked on the order loaded back from the database, so the payment must
  // have been stored as a room charge and not as plain money.
  EXPECT_EQ(keptMoneyOf(runUntilDone(loadStoredOrder(*db_, id))).text(),
            "Room charge 1,500 K posted by the sending terminal");
  app_->router().go("/pos/tabs");
  clickWhenShown("tab-close-" + id);
  ASSERT_TRUE(waitFor([&] { return location() == "/pos/payment"; })) << location();
  ASSERT_TRUE(waitFor([&] { return shows("payment-paid-before"); }));
  EXPECT_EQ(labelText("payment-paid-before"),
            "Charged 1,500 K to a guest's room on the terminal that sent this order — collect "
            "only the difference");
  // Four lines at 1,500 are 6,000; the 1,500 on the room is taken off, which leaves 4,500.
  EXPECT_EQ(findAs<Gtk::Button>(*app_, "payment-complete")->get_label(),
            "Complete Sale — 4,500 K");
  expectLaidOut("paying a received order with a room charge");
}

// A received order holding a room charge: a bill discount is refused with the charge's reason
// before staff are asked anything about giving money back.
TEST_F(QrTransferScreensTest, ABillDiscountUnderAReceivedRoomChargeIsRefusedBeforeAnyQuestion) {
  addProducts(4);
  addOrder("rx", 4);
  // The helper's row is turned into one that looks received, with totals that agree with its four
  // lines: 4 × 1,500 = 6,000.
  exec("UPDATE transactions SET grand_total = 6000.0, subtotal = 6000.0, seq_no = 0, "
       "prev_hash = 'qr-transfer', sync_status = 'local' WHERE id = 'rx'");
  // Both kinds of payment are present. The cash is what could lead to a question about giving
  // money back; the room charge has to be found first and stop the discount.
  exec("INSERT INTO transaction_payments (id, transaction_id, payment_method, amount, reference, "
       "gateway_status, gateway_reference, accepted_by) VALUES "
       "('pay-c', 'rx', 'cash', 2000.0, NULL, 'other_terminal', 'dev-7', 'boss'), "
       "('pay-r', 'rx', 'charge_to_room', 3000.0, 'rc-1', 'other_terminal', 'dev-7', 'boss')");
  // The cashier may give up to 10 percent, so the 5 entered below is within the limit and the
  // refusal cannot come from the ceiling.
  exec("INSERT INTO users (id, business_id, name, role, permissions) "
       "VALUES ('u1', 'b1', 'Mina', 'cashier', '{\"max_discount_percent\": 10}')");
  // The user's row was added after the app had started, so the ceiling is read again, and the test
  // waits for a value before it touches the cart.
  container_.read(maxDiscountPercentProvider)->reload();
  open("/pos", "pos-screen");
  ASSERT_TRUE(waitFor(
      [&] { return container_.read(maxDiscountPercentProvider)->state().value.has_value(); }));
  clickOn("cart-action-recall");
  ASSERT_TRUE(shows("held-recall-rx"));
  clickOn("held-recall-rx");
  auto cart = container_.read(cartProvider);
  // Both conditions are needed: the order has to be bound to the cart and the recall dialog gone,
  // or the next click could land on the dialog.
  ASSERT_TRUE(waitFor([&] { return cart->state().heldTxnId == "rx" && modals() == 0; }));
  ASSERT_TRUE(waitFor([&] { return findByName(*app_, "cart-discount")->get_sensitive(); }));
  pressOver();
  clickOn("cart-discount");
  ASSERT_TRUE(shows("discount-value"));
  findAs<Gtk::Entry>(*app_, "discount-value")->set_text("5");
  clickOn("discount-apply");
  // Comparing find() with 0 means the message must begin with this text; more may follow it.
  ASSERT_TRUE(waitFor([&] {
    return toast().find("The order holds a room charge of 3,000 K made on the sending terminal: "
                        "its bill cannot be discounted while the charge stands") == 0;
  })) << toast();
  EXPECT_EQ(findByName(*app_, "dialog-action-confirm"), nullptr);  // no give-back question
  expectLaidOut("a bill discount refused under a received room charge");
  // The refusal has to leave the stored bill as it was: no discount, still 6,000.
  EXPECT_EQ(text("SELECT discount_total || '|' || grand_total FROM transactions"), "0.0|6000.0");
  // The cart must not keep the refused value either, or it would appear in the totals later.
  EXPECT_FALSE(cart->state().discountValue);
}

// A received order seated on its table here: taken up again from the table ("New Order"), the
// cart shows the order's stored total, not 0 K, while it has no new line of its own.
TEST_F(QrTransferScreensTest, AReceivedTableOrderShowsItsTotalWhenTakenUpFromItsTable) {
  addProducts(2);
  addOrder("tx", 2);
  // The order is sent as open and seated at t4, so the code carries the table's id. The table
  // itself does not exist yet.
  exec("UPDATE transactions SET status = 'open', table_id = 't4' WHERE id = 'tx'");
  auto service = container_.read(qrTransferServiceProvider);
  const std::vector<std::string> codes =
      runUntilDone(service->generateTransferPayload("b1", "dev-7", "tx"));
  exec("DELETE FROM transaction_items");
  exec("DELETE FROM transactions");
  // The transfer's own bookkeeping is cleared with the order, so nothing in this database recalls
  // it when the code is imported.
  exec("DELETE FROM transfer_revisions");
  // The table is added under the id the code names. That lets the import seat the order, unlike
  // the last transfer test, where the table is unknown and the order ends up among the held ones.
  addTable("t4", "T4");
  // The service is called directly, without the receive screen. The order has no payments and both
  // its products are known, so there is nothing for a manager to accept.
  const QrTransferResult imported = runUntilDone(service->importTransaction(codes.front()));
  ASSERT_TRUE(std::holds_alternative<QrTransferSuccess>(imported));
  // std::get throws when another result is held, so the kind is asserted first.
  ASSERT_TRUE(std::get<QrTransferSuccess>(imported).seated);

  open("/tables", "table-grid-screen");
  clickWhenShown("table-card-t4");
  ASSERT_TRUE(shows("table-new-order"));
  pressOver();
  clickOn("table-new-order");
  auto cart = container_.read(cartProvider);
  ASSERT_TRUE(waitFor([&] { return cart->state().heldTxnId == "tx"; }));
  // The total is 2 × 1,500 = 3,000, the sum of the stored lines, although the row was first
  // written with 1,500.
  ASSERT_TRUE(waitFor([&] { return labelText("summary-total") == "3,000 K"; }))
      << labelText("summary-total");
  // The stored lines are not copied into the cart; one summary row stands for them, and there is
  // no second row until something new is rung up.
  EXPECT_TRUE(cart->state().items.empty());
  EXPECT_EQ(labelText("summary-label-0") + " " + labelText("summary-amount-0"),
            "Stored order 3,000 K");
  EXPECT_FALSE(findByName(*app_, "summary-row-1"));
  expectLaidOut("a received table order taken up from its table");
  // A line rung up on top: the stored order, the new line, and their sum.
  clickWhenShown("product-tile-p1");
  // The new line adds 1,500 to the stored 3,000 and gets a row of its own.
  ASSERT_TRUE(waitFor([&] { return labelText("summary-total") == "4,500 K"; }))
      << labelText("summary-total");
  EXPECT_EQ(labelText("summary-label-1") + " " + labelText("summary-amount-1"),
            "New items 1,500 K");
  expectLaidOut("a line added to a received table order");
}

TEST_F(QrTransferScreensTest, WithoutACameraTheReceiverSaysSo) {
  // Status and message are set before the screen opens, because that is when it starts the camera.
  camera_->status = CameraStatus::noCamera;
  camera_->statusMessage = "No camera found";
  open("/qr-transfer/receive", "qr-receive-screen");
  EXPECT_EQ(labelText("qr-camera-state"), "No camera found");
  EXPECT_TRUE(findByName(*app_, "qr-camera-state")->get_visible());
  expectLaidOut("no camera");
  clickOn("back-button");
  ASSERT_TRUE(waitFor([&] { return screenName() != "qr-receive-screen"; }));
  // Leaving the screen has to stop the camera even though it never delivered a picture here.
  EXPECT_TRUE(camera_->stopped);
}

// The order s1 is bound to the cart by the address and has no stored lines at first. QR Send must
// store the cart's new line before it leaves the sale screen, since the codes are built from the
// database.
TEST_F(QrTransferScreensTest, QrSendStoresTheUnsentLinesOfTheBoundOrderThenOpensTheSendScreen) {
  exec("INSERT INTO products (id, business_id, name, price, position) "
       "VALUES ('green', 'b1', 'Green Tea', 2000, 1)");
  addTable("t1", "T1", "occupied", "", "{}", "s1");
  addSale("s1", "t1", 60);
  open("/pos?table_id=t1&table_name=T1&txn_id=s1", "pos-screen");
  auto cart = container_.read(cartProvider);
  // Binding the order takes time after the screen opens. A product clicked before that could end
  // up in a cart that belongs to no order.
  ASSERT_TRUE(waitFor([&] { return cart->state().heldTxnId == "s1"; }));
  ASSERT_TRUE(shows("product-tile-green"));
  // A bound order goes as it is stored, with nothing new as with a line added.
  EXPECT_TRUE(findByName(*app_, "cart-action-qr-send")->get_sensitive());
  clickOn("product-tile-green");
  ASSERT_TRUE(waitFor([&] { return cart->state().items.size() == 1; }));
  EXPECT_TRUE(findByName(*app_, "cart-action-qr-send")->get_sensitive());
  expectLaidOut("sale screen with QR Send");
  clickOn("cart-action-qr-send");
  ASSERT_TRUE(waitFor([&] { return screenName() == "qr-send-screen"; })) << screenName();
  EXPECT_EQ(location(), "/qr-transfer/send?txn_id=s1");
  // The payload holds stored lines only: the new line was stored first.
  EXPECT_EQ(text("SELECT COUNT(*) || ':' || product_id FROM transaction_items"), "1:green");
  ASSERT_TRUE(waitFor([&] { return sendState() == "codes"; }));
  clickOn("back-button");
  ASSERT_TRUE(waitFor([&] { return screenName() == "pos-screen"; })) << screenName();
}

// A held walk-in recalled into the cart is no stored order until it is held again: QR Send holds
// it and shows it; left unsent, it is listed under Held Orders as before.
TEST_F(QrTransferScreensTest, ARecalledHeldWalkInIsHeldAgainAndSent) {
  addProducts(1);
  // Neither a table nor a tab name is set, and the row is local with no checksum, unlike the
  // orders from addOrder.
  exec("INSERT INTO transactions (id, business_id, user_id, device_id, created_at, seq_no, "
       "checksum, status, subtotal, grand_total, sync_status) VALUES ('walk-1', 'b1', 'u1', "
       "'dev-7', 1700000000, 0, '', 'held', 1500.0, 1500.0, 'local')");
  exec("INSERT INTO transaction_items (id, transaction_id, product_id, product_name, quantity, "
       "unit_price, line_total) VALUES ('walk-1-0', 'walk-1', 'p0', 'Lemon tea', 1, 1500.0, "
       "1500.0)");
  open("/pos", "pos-screen");
  clickOn("cart-action-recall");
  ASSERT_TRUE(shows("held-recall-walk-1"));
  clickOn("held-recall-walk-1");
  auto cart = container_.read(cartProvider);
  ASSERT_TRUE(waitFor([&] { return cart->state().items.size() == 1; }));
  // The recalled lines sit in the cart with no order bound to it, so QR Send cannot simply pass an
  // id on; it has to hold the cart first.
  EXPECT_FALSE(cart->state().heldTxnId.has_value());
  ASSERT_TRUE(waitFor([&] { return findByName(*app_, "cart-action-qr-send")->get_sensitive(); }));
  pressOver();
  expectLaidOut("a recalled walk-in with QR Send");
  clickOn("cart-action-qr-send");
  ASSERT_TRUE(waitFor([&] { return screenName() == "qr-send-screen"; })) << screenName();
  // The order is looked up by its status, as holding it again need not give it the old id walk-1.
  const std::string held = text("SELECT id FROM transactions WHERE status = 'held'");
  ASSERT_FALSE(held.empty());
  EXPECT_EQ(location(), "/qr-transfer/send?txn_id=" + held);
  EXPECT_EQ(text("SELECT COUNT(*) || ':' || product_id FROM transaction_items WHERE "
                 "transaction_id = '" + held + "'"),
            "1:p0");
  ASSERT_TRUE(waitFor([&] { return sendState() == "codes"; }));
  expectLaidOut("the recalled walk-in as a code");
  clickOn("back-button");
  ASSERT_TRUE(waitFor([&] { return screenName() == "pos-screen"; })) << screenName();
  // The lines now live in the held order. Had they stayed in the cart as well, they could be sold
  // a second time.
  EXPECT_TRUE(cart->state().items.empty());
  clickOn("cart-action-recall");
  EXPECT_TRUE(shows("held-recall-" + held));
}

// Sender and receiver have separate databases here, joined by nothing but the codes and, at the
// end, one sync server. The order is created, drawn, read, accepted, recalled and paid, and then
// each side pushes.
TEST_F(QrTransferScreensTest, ATableOrderMovesThroughDrawnCodesAndEachTerminalPushesItsOwnSales) {
  auto backend = dev::SyncBackend::install(server_);
  // The sending terminal: its own database, a table order of 60 lines with Myanmar names.
  testing::TempDir senderDir;
  // The directory is declared before the database that lives in it, so it is removed after the
  // database is closed.
  auto senderDb = std::make_shared<AppDatabase>(std::make_shared<FixedDocumentsDir>(senderDir.path()));
  runUntilDone(senderDb->run([](Connection& c) {
    c.execute("INSERT INTO assets (id, business_id, asset_type, name, status) "
              "VALUES ('t4', 'b1', 'table', 'T4', 'available')");
  }));
  TransactionChain senderChain(*senderDb);
  const std::string id = runUntilDone(
      senderChain.createOpenTransaction(testing::myanmarTableOrder(60, "dev-S", "t4")));
  // The callback gives the terminal's own business and user, so the service runs without the app's
  // container.
  QrTransferService senderService(senderDb, [] { return TransferReceiver{"b1", "u-sender"}; });
  const std::vector<std::string> codes =
      runUntilDone(senderService.generateTransferPayload("b1", "dev-S", id));
  // More than three chunks are wanted, so the payload is longer than in the thirty-line tests.
  ASSERT_GT(codes.size(), 3u);

  // Each code is drawn, read by the decoder, and shown to the receiver's camera, last first.
  open("/qr-transfer/receive", "qr-receive-screen");
  // Going from last to first shows once more that the order of arrival does not matter.
  for (auto code = codes.rbegin(); code != codes.rend(); ++code) {
    EXPECT_LE(code->size(), kQrCodeCapacityLow);
    // The code is painted straight to a picture, without a widget. It must decode to exactly one
    // string equal to the chunk, Myanmar text included, and that reading is what the receiver's
    // camera is given.
    const std::vector<std::string> read = decodeCodes(testing::paintedCode(*code));
    ASSERT_EQ(read.size(), 1u);
    ASSERT_EQ(read[0], *code);
    detect(read[0]);
  }
  // Its products are unknown here: a manager sees every line with its price and accepts them.
  ASSERT_TRUE(waitFor([&] { return receiver().paymentsToApprove().has_value(); }));
  EXPECT_EQ(receiver().paymentsToApprove()->unknownLines.size(), 60u);
  EXPECT_EQ(labelText("qr-unknown-line-59"), "1 × ကော်ဖီ အေး 59  2,500 K each");
  expectLaidOut("sixty unknown lines to accept");
  // The manager is added while the order is already waiting, which works because the PIN is
  // checked after this.
  runUntilDone(db_->syncDao().upsertMasterRecord("users", {{"id", "boss"},
                                                            {"business_id", "b1"},
                                                            {"name", "Boss"},
                                                            {"role", "manager"},
                                                            {"pin", PinHash::digest("4321")}}));
  clickOn("qr-payments-accept");
  ASSERT_TRUE(waitFor([&] { return findByName(*app_, "manager-pin-dialog") != nullptr; }));
  for (char digit : std::string("4321")) {
    testing::click(*findByName(*app_, "manager-pin-dialog"), std::string("pin-key-") + digit);
  }
  ASSERT_TRUE(waitFor([&] { return receiver().result().has_value(); }));
  ASSERT_EQ(labelText("qr-result-title"), "Transfer Complete");
  // Its table is not one of this terminal's: kept among the held orders under its name.
  EXPECT_EQ(text("SELECT status || ':' || ifnull(table_id, '-') || ':' || tab_name FROM "
                 "transactions"),
            "held:-:t4");

  // The sender confirms: its copy is transferred and its table free.
  runUntilDone(senderService.markAsTransferred(id));
  // Reads the sender's database, while text() reads the receiver's. The statement is copied into
  // the inner lambda, so it does not depend on the outer one's parameter.
  auto senderText = [&](std::string sql) {
    return runUntilDone(senderDb->run([sql](Connection& c) { return testing::firstValueText(c, sql); }));
  };
  EXPECT_EQ(senderText("SELECT status FROM transactions"), "transferred");
  EXPECT_EQ(senderText("SELECT status || ':' || ifnull(active_transaction_id, '-') FROM assets"),
            "available:-");

  // The receiver recalls it in place, with all its lines, and pays it.
  const auto imported = runUntilDone(db_->transactionDao().getTransaction(id));
  ASSERT_TRUE(imported);
  auto lines = runUntilDone(db_->transactionDao().getItemsForTransaction(id));
  auto cart = container_.read(cartProvider);
  // The order keeps its id and its row: the status goes from held to open, and the count stays at
  // one with all sixty lines.
  runUntilDone(recallHeldOrder(*db_, *cart, *imported, lines));
  EXPECT_EQ(cart->state().heldTxnId, id);
  EXPECT_EQ(text("SELECT status || ':' || COUNT(*) FROM transactions"), "open:1");
  EXPECT_EQ(text("SELECT COUNT(*) FROM transaction_items"), "60");
  // Its products are unknown here: the bill still shows every line at the sender's price.
  runUntilDone(readyCartForPayment(*db_, *cart, {std::string("b1"), std::string("u1")}));
  // The lines are loaded into the cart for payment from the stored order, as no product here could
  // supply them.
  ASSERT_EQ(cart->state().items.size(), 60u);
  EXPECT_EQ(cart->state().items[7].product().name, "ကော်ဖီ အေး 7");
  // The total worked out from the cart's lines has to equal the one the sender stored, or the
  // customer would be asked for a different sum here.
  EXPECT_DOUBLE_EQ(cart->state().totals().grandTotal, imported->grandTotal);
  EXPECT_FALSE(cart->state().tableId);
  // A table of this terminal seating another order is not touched by the payment.
  addTable("t4", "T4", "occupied", "", "{}", "other-order");
  // The cash is exactly the total, so no change is involved.
  CartPayment cash;
  cash.method = "cash";
  cash.amount = imported->grandTotal;
  const SaleCompletion paid = runUntilDone(completeCartSale(&container_, cash, nullptr));
  ASSERT_EQ(paid.outcome, SaleCompletion::Outcome::stored) << paid.error;
  EXPECT_EQ(text("SELECT status || ':' || active_transaction_id FROM assets"), "occupied:other-order");
  // Paid here, by the user signed in here.
  EXPECT_EQ(text("SELECT status || ':' || user_id FROM transactions"), "completed:u1");

  // Pushing needs both a signed-in session and a connection, so these come before the first push.
  storeIssuedTokens("u1");
  online(true);
  auto& receiverSync = container_.read(syncServiceProvider)->service();
  runUntilDone(receiverSync.pushTransactions());
  // The second push must find nothing left to send; the server still has one sale after it.
  runUntilDone(receiverSync.pushTransactions());
  ASSERT_EQ(backend->sales.size(), 1u);
  // The sale reaches the server under the id it was given on the sending terminal, but with the
  // user who took the payment here.
  EXPECT_EQ(backend->sales[0]["client_uuid"], id);
  EXPECT_EQ(backend->sales[0]["user_id"], "u1");
  EXPECT_EQ(text("SELECT sync_status FROM transactions"), "synced");

  // The sender's next sale is pushed and taken; its transferred copy never is.
  NewSale next;
  // A sale made on the sender after the transfer shows that the transferred order, which comes
  // earlier in its chain, does not hold up what follows.
  next.businessId = "b1";
  next.userId = "u1";
  next.deviceId = "dev-S";
  next.items = {CartItem(CartProduct{"green", "Green Tea", 2000})};
  next.subtotal = next.grandTotal = 2000;
  next.payment = {"cash", 2000, 0};
  const std::string nextId = runUntilDone(senderChain.createAndSaveTransaction(next));
  // The callback reports a connection at all times, so the sender's push does not depend on the
  // app's online state.
  SyncService senderSync(ApiClient(), senderDb, "dev-S", [] { return true; }, clock_);
  runUntilDone(senderSync.pushTransactions());
  // The server now has two sales: one from the receiver and this one. The transferred order was
  // not sent a second time by its first terminal.
  ASSERT_EQ(backend->sales.size(), 2u);
  EXPECT_EQ(backend->sales[1]["client_uuid"], nextId);
  // The inner query sorts by seq_no, so the transferred order comes first in the joined text. Its
  // sync status is still pending, and yet it was left out of the push.
  EXPECT_EQ(senderText("SELECT group_concat(status || ':' || sync_status, ' ') FROM "
                       "(SELECT * FROM transactions ORDER BY seq_no)"),
            "transferred:pending completed:synced");
}

// The manager's PIN pad is laid clear of "Accept (Manager PIN)": a manager whose PIN starts with
// 0, or who clears first, has the bottom row's key taken as soon as the pad is there.
TEST_F(QrTransferScreensTest, TheManagerPinPadsBottomRowTakesAKeyRightAfterAccept) {
  // No manager is added: each round presses at most two keys and then cancels, so no PIN is ever
  // completed.
  addOrder("order-p", 4);
  addProducts(3);
  exec("INSERT INTO transaction_payments (id, transaction_id, payment_method, amount, "
       "change_amount) VALUES ('pay-1', 'order-p', 'cash', 5000.0, 500.0)");
  auto service = container_.read(qrTransferServiceProvider);
  const std::vector<std::string> codes =
      runUntilDone(service->generateTransferPayload("b1", "dev-7", "order-p"));
  ASSERT_EQ(codes.size(), 1u);
  exec("DELETE FROM transaction_payments");
  exec("DELETE FROM transaction_items");
  exec("DELETE FROM transactions");
  open("/qr-transfer/receive", "qr-receive-screen");
  detect(codes[0]);
  auto shownView = [&] {
    return findAs<Gtk::Stack>(*app_, "qr-receive-body")->get_visible_child_name();
  };
  ASSERT_TRUE(waitFor([&] { return shownView() == "payments"; })) << shownView();
  Gtk::Widget& window = *app_->get_toplevel();
  // The place of Accept is measured once, before any dialog is up, and serves all rounds, both as
  // the spot to press and as the area the pad has to keep clear of.
  const Gdk::Rectangle accept = spotOf("qr-payments-accept", window);
  // False as well when the dot does not exist, so a missing dialog reads as not filled instead of
  // crashing.
  auto filled = [&](int dot) {
    auto* shown = findByName(*app_, "manager-pin-dot-" + std::to_string(dot));
    return shown != nullptr && shown->get_style_context()->has_class("filled");
  };
  // Three keys of the bottom row with three gaps each make nine rounds, every one with a freshly
  // opened pad.
  for (const char* key : {"pin-key-0", "pin-key-clear", "pin-key-backspace"}) {
    for (const std::chrono::milliseconds gap : {300ms, 600ms, 900ms}) {
      SCOPED_TRACE(std::string(key) + " " + std::to_string(gap.count()) + " ms");
      moveOn();
      // The press goes to a place in the window, not to a named widget, so it lands on whatever
      // lies there, as a finger would.
      testing::pressAt(window, accept, "Accept (Manager PIN)");
      ASSERT_TRUE(shows("manager-pin-dialog"));
      testing::waitNextFrame(*app_);
      const Gdk::Rectangle zero = spotOf("pin-key-0", window);
      EXPECT_FALSE(zero.intersects(accept)) << "the pad's bottom row lies on Accept";
      // Clear and backspace change nothing on an empty pad, so a 5 is entered first and the first
      // dot must be filled before the key is tried.
      if (std::string(key) != "pin-key-0") {
        // A digit first, which the key then takes back.
        clickOn("pin-key-5");
        ASSERT_TRUE(filled(0));
      }
      // One of the nine rounds is enough for the layout check, as the pad looks the same in each.
      if (gap == 600ms && std::string(key) == "pin-key-0") expectLaidOut("the PIN pad at once");
      // The gap passes on the test clock, so the rounds take no real waiting.
      clock_->advance(gap);
      testing::pump();
      testing::pressAt(window, spotOf(key, window), key);
      testing::pump();
      // After 0 the first dot is filled; after clear or backspace it is empty again. In either
      // case a press that was not taken would leave the opposite.
      EXPECT_EQ(filled(0), std::string(key) == "pin-key-0");
      // Cancelling drops the entered digit and returns to the approval page, where the next round
      // presses Accept again.
      clickOn("manager-pin-cancel");
      ASSERT_TRUE(gone("manager-pin-dialog"));
    }
  }
  EXPECT_EQ(text("SELECT COUNT(*) FROM transactions"), "0");
}

}  // namespace
}  // namespace morvane

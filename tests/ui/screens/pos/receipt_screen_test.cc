// The receipt of a paid sale in the running app: what it shows, printing to a capture printer,
// the cash drawer, and a void approved by a manager's PIN.
#include "app/ui/screens/pos/receipt_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/event_loop.h"
#include "app/database/app_database.h"
#include "app/database/daos/transaction_dao.h"
#include "app/database/relational/connection.h"
#include "app/printing/print_bytes.h"
#include "app/printing/print_service.h"
#include "app/providers/printing/printing_providers.h"
#include "tests/support/printing_doubles.h"
#include "tests/ui/support/terminal_fixture.h"

namespace morvane {
namespace {

using testing::findAs;
using testing::findByName;
using testing::pump;
using Row = ReceiptScreen::Row;

void mappedNamed(Gtk::Widget& widget, const char* name, std::vector<Gtk::Widget*>& found) {
  if (widget.get_name() == name && widget.get_mapped()) found.push_back(&widget);
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
    for (Gtk::Widget* child : container->get_children()) mappedNamed(*child, name, found);
  }
}

class ReceiptScreenTest : public testing::TerminalFixture {
 protected:
  void SetUp() override {
    TerminalFixture::SetUp();
    registerDevice(std::nullopt);
  }
  void exec(std::string sql) {
    runUntilDone(db_->run([sql](Connection& c) { c.execute(sql, {}); }));
  }
  // A paid sale of 2 lattes and a cake: subtotal 9000, service tax 450, voucher V10 taking 1000.
  void storeSale(const std::string& id, const std::string& status = "completed",
                 const std::string& extra = "NULL, NULL") {
    exec(
        "INSERT INTO \"transactions\" (\"id\", \"business_id\", \"user_id\", \"device_id\", "
        "\"status\", \"created_at\", \"completed_at\", \"seq_no\", \"checksum\", \"sync_status\", "
        "\"subtotal\", \"service_tax_total\", \"discount_total\", \"voucher_discount\", "
        "\"voucher_code\", \"grand_total\", \"table_id\", \"tab_name\") VALUES ('" +
        id + "', 'b1', 'u1', 'dev-7', '" + status +
        "', 1772330400, 1772330460, 42, 'c', 'synced', 9000, 450, 1000, 1000, "
        "'V10', 8450, " +
        extra + ")");
    exec(
        "INSERT INTO \"transaction_items\" (\"id\", \"transaction_id\", \"product_id\", "
        "\"product_name\", \"quantity\", \"unit_price\", \"line_total\") VALUES "
        "('" + id + "-1', '" + id + "', 'latte', 'Latte', 2, 3500, 7000), "
        "('" + id + "-2', '" + id + "', 'cake', 'Cake', 1, 2000, 2000)");
    exec(
        "INSERT INTO \"transaction_payments\" (\"id\", \"transaction_id\", \"payment_method\", "
        "\"amount\", \"change_amount\") VALUES ('" + id + "-p', '" + id + "', 'cash', 10000, 1550)");
  }
  ReceiptScreen& open(const std::string& location) {
    app_->router().go(location);
    pump();
    auto* s = dynamic_cast<ReceiptScreen*>(&screen());
    EXPECT_NE(s, nullptr) << "shown: " << screenName();
    EXPECT_TRUE(waitFor([s] { return !s->loading(); }));
    return *s;
  }
  bool toastSays(const std::string& text) {
    return waitFor([&] { return app_->toastShown() && app_->toastText() == text; });
  }
  bool shown(const char* name) {
    auto* widget = findByName(*app_, name);
    return widget != nullptr && widget->get_is_drawable();
  }
  void typePin(const std::string& pin) {
    for (char digit : pin) clickOn(std::string("pin-key-") + digit);
  }
  std::string column(const std::string& id, const std::string& name) {
    return runUntilDone(db_->run([id, name](Connection& c) {
      auto row = c.selectFirst("SELECT \"" + name + "\" FROM \"transactions\" WHERE id = ?", {id});
      return row && !row->at(0).isNull() ? row->at(0).text() : std::string("NULL");
    }));
  }
  // The shift opened before the stored sales were made (a void of a sale of an earlier shift is
  // a refund of the open one).
  void signInAndOpenShift(const std::string& role) {
    signIn("fnb", role);
    openShift("2026-02-28T12:00:00.000", "50000.0");
  }
  std::shared_ptr<PrintService> printer() { return container_.read(printServiceProvider); }
};

TEST_F(ReceiptScreenTest, TheSaleShowsItsTotalsAndPaymentsAndPrintsOnceOnTwoQuickPresses) {
  storeSale("s1", "completed", "NULL, 'Window 3'");
  signInAndOpenShift("owner");
  testing::LoopbackPrinter capture;
  printer()->configurePrinter(capture.address());
  ReceiptScreen& s = open("/pos/receipt?txn_id=s1");

  EXPECT_EQ(labelText("receipt-status"), "Payment Complete");
  EXPECT_EQ(labelText("receipt-table"), "Table: Window 3");
  EXPECT_EQ(labelText("receipt-seq-no"), "#42");
  EXPECT_FALSE(shown("receipt-voided-badge"));
  // No govt tax row; the voucher as a negative amount; the rows add up to TOTAL.
  EXPECT_EQ(s.rows(), (std::vector<Row>{{"Subtotal", "9,000 K"},
                                        {"Service Tax", "450 K"},
                                        {"Discount (voucher V10)", "-1,000 K", false, true},
                                        {"TOTAL", "8,450 K", true},
                                        {"CASH", "10,000 K"},
                                        {"Change", "1,550 K", false, true}}));
  expectLaidOut("a paid sale's receipt");

  // What reached the printer: receipts (a whole page), apart from probes and the drawer pulse.
  auto receipts = [&capture] {
    std::size_t count = 0;
    for (const PrintBytes& bytes : capture.closedConnections()) count += bytes.size() > 100;
    return count;
  };
  // Two presses within one frame: a print that ends before the second press would make any
  // later press a new print, rightly.
  auto* print = findAs<Gtk::Button>(*app_, "receipt-print");
  ASSERT_NE(print, nullptr);
  print->clicked();
  print->clicked();
  if (s.printing()) expectLaidOut("printing");
  EXPECT_TRUE(waitFor([&] { return !s.printing(); }));
  ASSERT_TRUE(waitFor([&] { return receipts() >= 1; }));
  // The second press sent nothing: one receipt reached the printer.
  EXPECT_EQ(receipts(), 1u);
  EXPECT_FALSE(app_->toastShown());

  const int connections = capture.accepted();
  clickOn("receipt-drawer");
  EXPECT_TRUE(toastSays(ReceiptScreen::kDrawerOpened));
  expectLaidOut("the drawer opened");
  EXPECT_GT(capture.accepted(), connections);
  EXPECT_EQ(receipts(), 1u);

  clickOn("receipt-new-sale");
  EXPECT_TRUE(waitFor([&] { return location() == "/pos"; }));
}

// A sale is headed by its order's number; a received order keeps sequence 0, which is no number
// in this terminal's chain.
TEST_F(ReceiptScreenTest, AReceivedOrderIsHeadedByTheServersNumberOrWhereItCameFrom) {
  struct Case {
    const char* id;
    const char* row;  // what the order keeps of its place in a chain and the server's number
    const char* header;
  };
  const std::vector<Case> cases = {
      {"own", "seq_no = 42, prev_hash = 'h0', server_txn_number = NULL, held_number = NULL", "#42"},
      // Known by the number it was held under, which no other order of the day shows.
      {"held", "seq_no = 11, prev_hash = 'h0', server_txn_number = NULL, held_number = 12", "#12"},
      {"received", "seq_no = 0, prev_hash = 'qr-transfer', server_txn_number = NULL",
       "(received order)"},
      {"received-pushed", "seq_no = 0, prev_hash = 'qr-transfer', server_txn_number = 'BR-0107'",
       "#BR-0107"},
  };
  signInAndOpenShift("owner");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    storeSale(c.id);
    exec(std::string("UPDATE transactions SET ") + c.row + " WHERE id = '" + c.id + "'");
    open(std::string("/pos/receipt?txn_id=") + c.id);
    EXPECT_EQ(labelText("receipt-seq-no"), c.header);
    expectLaidOut(c.id);
  }
}

// With a voucher row the side panel was pinned to its width and its content laid out wider: the
// window cut every amount, the change to hand back included. The scrolled panel hides that from
// the layout check, so each amount's place is checked against the window here.
TEST_F(ReceiptScreenTest, EveryAmountLiesInsideTheWindowWithAVoucherRow) {
  for (const char* code : {"WELCOME1000", "BIRTHDAY-FAMILY-2026-XL"}) {
    const std::string id = std::string("s-") + code;
    storeSale(id);
    exec(std::string("UPDATE \"transactions\" SET \"voucher_code\" = '") + code +
         "' WHERE \"id\" = '" + id + "'");
  }
  signInAndOpenShift("owner");
  for (const char* code : {"WELCOME1000", "BIRTHDAY-FAMILY-2026-XL"}) {
    open(std::string("/pos/receipt?txn_id=s-") + code);
    expectLaidOut(std::string("a receipt with the voucher ") + code);
    Gtk::Widget& window = *app_->get_toplevel();
    const int windowWidth = window.get_allocated_width();
    std::vector<Gtk::Widget*> amounts;
    mappedNamed(*app_, "receipt-row-amount", amounts);
    ASSERT_EQ(amounts.size(), 6u) << code;
    for (Gtk::Widget* amount : amounts) {
      int x = 0;
      int y = 0;
      ASSERT_TRUE(amount->translate_coordinates(window, 0, 0, x, y));
      int minimum = 0;
      int natural = 0;
      amount->get_preferred_width(minimum, natural);
      const auto text = dynamic_cast<Gtk::Label*>(amount)->get_text();
      EXPECT_GE(x, 0) << code << " " << text;
      EXPECT_LE(x + amount->get_allocated_width(), windowWidth) << code << " " << text;
      EXPECT_GE(amount->get_allocated_width(), natural) << code << " " << text;
    }
  }
}

// A sale paid in parts has more payment rows; the buttons stay where they are on every receipt, so
// "New Sale" pressed where it always is never reaches "Void Transaction". The rows scroll instead.
TEST_F(ReceiptScreenTest, TheButtonsKeepTheirPlaceWhateverThePaymentRows) {
  struct Case {
    const char* id;
    const char* payments;  // the payment rows' values besides the sale's own cash row
  };
  const std::vector<Case> cases = {
      {"one-part", ""},
      {"wallet-and-cash", "('wallet-and-cash-q', 'wallet-and-cash', 'mmqr', 5000, 0), "
                          "('wallet-and-cash-r', 'wallet-and-cash', 'cash', 0, 200)"},
      {"many-parts", "('many-parts-q', 'many-parts', 'mmqr', 2000, 0), "
                     "('many-parts-k', 'many-parts', 'kbzpay', 1000, 0), "
                     "('many-parts-c', 'many-parts', 'card', 1000, 0), "
                     "('many-parts-v', 'many-parts', 'cash', 500, 50), "
                     "('many-parts-r', 'many-parts', 'cash', 0, 200)"},
  };
  for (const Case& c : cases) {
    storeSale(c.id, "completed", "NULL, 'Window 3'");
    if (*c.payments != '\0') {
      exec(std::string("INSERT INTO \"transaction_payments\" (\"id\", \"transaction_id\", "
                       "\"payment_method\", \"amount\", \"change_amount\") VALUES ") +
           c.payments);
    }
  }
  signInAndOpenShift("owner");
  const char* buttons[] = {"receipt-print", "receipt-drawer", "receipt-void", "receipt-new-sale"};
  std::vector<Gdk::Rectangle> first;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    open(std::string("/pos/receipt?txn_id=") + c.id);
    expectLaidOut(std::string("a receipt paid as ") + c.id);
    Gtk::Widget& window = *app_->get_toplevel();
    std::vector<Gdk::Rectangle> places;
    for (const char* name : buttons) {
      Gtk::Widget* button = findByName(*app_, name);
      ASSERT_NE(button, nullptr) << name;
      int x = 0;
      int y = 0;
      ASSERT_TRUE(button->translate_coordinates(window, 0, 0, x, y)) << name;
      places.emplace_back(x, y, button->get_allocated_width(), button->get_allocated_height());
    }
    if (first.empty()) {
      first = places;
      continue;
    }
    for (std::size_t i = 0; i < places.size(); ++i) {
      EXPECT_EQ(places[i].get_y(), first[i].get_y()) << buttons[i];
      EXPECT_EQ(places[i].get_x(), first[i].get_x()) << buttons[i];
      EXPECT_EQ(places[i].get_height(), first[i].get_height()) << buttons[i];
    }
  }
  clickOn("receipt-new-sale");
  EXPECT_TRUE(waitFor([&] { return location() == "/pos"; }));
}

// The receipt reads the stored sale, and follows it: a void stored by another route shows here.
TEST_F(ReceiptScreenTest, AVoidStoredElsewhereShowsOnTheOpenReceipt) {
  storeSale("s1");
  signInAndOpenShift("owner");
  ReceiptScreen& s = open("/pos/receipt?txn_id=s1");
  EXPECT_EQ(labelText("receipt-status"), "Payment Complete");
  runUntilDone(db_->transactionDao().voidTransaction("s1", std::string("wrong table")));
  EXPECT_TRUE(waitFor([&] { return labelText("receipt-status") == "Transaction Voided"; }));
  EXPECT_EQ(s.sale()->status, "voided");
}

TEST_F(ReceiptScreenTest, AMissingSaleShowsReceiptNotFoundAndNoButtons) {
  signInAndOpenShift("owner");
  for (const char* location : {"/pos/receipt", "/pos/receipt?txn_id=nope"}) {
    ReceiptScreen& s = open(location);
    EXPECT_TRUE(s.notFound()) << location;
    EXPECT_TRUE(shown("receipt-not-found")) << location;
    for (const char* button :
         {"receipt-print", "receipt-drawer", "receipt-void", "receipt-new-sale"}) {
      EXPECT_FALSE(shown(button)) << location << " " << button;
    }
  }
  expectLaidOut("receipt not found");
}

TEST_F(ReceiptScreenTest, PrinterProblemsAreToldInTheOperatorsWords) {
  storeSale("s1");
  signInAndOpenShift("owner");
  open("/pos/receipt?txn_id=s1");
  clickOn("receipt-print");
  EXPECT_TRUE(toastSays(ReceiptScreen::kNoPrinter));
  clickOn("receipt-drawer");
  EXPECT_TRUE(toastSays(ReceiptScreen::kNoPrinter));

  printer()->configurePrinter("127.0.0.1:" + std::to_string(testing::closedPort()));
  clickOn("receipt-print");
  EXPECT_TRUE(toastSays(ReceiptScreen::kPrintFailed));
  clickOn("receipt-drawer");
  EXPECT_TRUE(toastSays(ReceiptScreen::kDrawerFailed));
}

TEST_F(ReceiptScreenTest, ATableOrderLeadsBackToTheFloorAndAnUnfinishedSaleCannotBeVoided) {
  storeSale("table", "completed", "'t1', NULL");
  storeSale("open", "open");
  signInAndOpenShift("owner");
  open("/pos/receipt?txn_id=open");
  auto* voidButton = findAs<Gtk::Button>(*app_, "receipt-void");
  ASSERT_NE(voidButton, nullptr);
  EXPECT_TRUE(voidButton->get_is_drawable());
  EXPECT_FALSE(voidButton->get_sensitive());
  EXPECT_FALSE(shown("receipt-table"));
  expectLaidOut("an unfinished sale, its void disabled");

  open("/pos/receipt?txn_id=table");
  clickOn("receipt-new-sale");
  EXPECT_TRUE(waitFor([&] { return location() == "/tables"; }));
}

// A sale of a shift that has closed keeps what that shift counted: its void, pressed on its
// receipt, refunds its cash from this drawer as a record of the open shift, and the sale stands.
// It used to be voided, taking its cash out of the closed shift after its count.
TEST_F(ReceiptScreenTest, AVoidOfAClosedShiftsSaleIsARefundOfThisShift) {
  storeSale("s1");
  signIn("fnb", "owner");
  openShift("2026-03-01T08:00:00.000", "50000.0");  // after the sale was made
  open("/pos/receipt?txn_id=s1");
  clickOn("receipt-void");
  ASSERT_TRUE(waitFor([&] { return findByName(*app_, "void-dialog") != nullptr; }));
  clickOn("void-reason-0");
  clickOn("void-next");
  ASSERT_TRUE(waitFor([&] { return labelText("void-title") == "Confirm Void"; }));
  clickOn("void-confirm");
  EXPECT_TRUE(toastSays("8,450 K refunded from this drawer: the sale stays in its closed shift, "
                        "and the refund is recorded in this one"));
  EXPECT_EQ(column("s1", "status"), "completed");
  EXPECT_EQ(column("s1", "sync_status"), "synced") << "no void of it is queued";
  EXPECT_EQ(runUntilDone(db_->run([](Connection& c) {
              return c
                  .selectFirst("SELECT p.change_amount FROM transactions t JOIN "
                               "transaction_payments p ON p.transaction_id = t.id WHERE "
                               "t.txn_type = 'refund'",
                               {})
                  ->at(0)
                  .real();
            })),
            8450.0);
  expectLaidOut("a closed shift's sale refunded");
  // Pressed again, it is refused before any question: the money went back once.
  clickOn("receipt-void");
  EXPECT_TRUE(toastSays("This sale of a closed shift was refunded already."));
  EXPECT_EQ(findByName(*app_, "void-dialog"), nullptr);
}

TEST_F(ReceiptScreenTest, ACashierVoidsWithAManagersPin) {
  storeSale("s1");
  addUser("boss", "manager", "4321");
  addUser("cash", "cashier", "1111");
  signInAndOpenShift("cashier");
  ReceiptScreen& s = open("/pos/receipt?txn_id=s1");

  clickOn("receipt-void");
  ASSERT_TRUE(waitFor([&] { return findByName(*app_, "void-dialog") != nullptr; }));
  EXPECT_EQ(labelText("void-title"), "Void Transaction");
  expectLaidOut("the void's reasons");
  clickOn("void-reason-0");
  clickOn("void-next");
  EXPECT_EQ(labelText("void-title"), "Manager Authorization Required");
  typePin("1111");  // the cashier's own PIN does not approve
  clickOn("void-authorize");
  EXPECT_TRUE(waitFor([&] { return labelText("manager-pin-error") == "Invalid PIN"; }));
  expectLaidOut("the manager's PIN refused");
  typePin("4321");
  clickOn("void-authorize");
  ASSERT_TRUE(waitFor([&] { return labelText("void-title") == "Confirm Void"; }));
  EXPECT_EQ(labelText("void-confirm-reason"), "Reason: Wrong order");
  expectLaidOut("the void to confirm");
  clickOn("void-confirm");

  EXPECT_TRUE(toastSays(ReceiptScreen::kVoided));
  EXPECT_EQ(findByName(*app_, "void-dialog"), nullptr);
  EXPECT_EQ(labelText("receipt-status"), "Transaction Voided");
  EXPECT_TRUE(shown("receipt-voided-badge"));
  EXPECT_FALSE(shown("receipt-void"));
  expectLaidOut("a voided sale's receipt");
  EXPECT_EQ(s.sale()->status, "voided");
  EXPECT_EQ(column("s1", "sync_status"), "void_pending");
  EXPECT_EQ(column("s1", "void_reason"), "Wrong order");
}

}  // namespace
}  // namespace morvane

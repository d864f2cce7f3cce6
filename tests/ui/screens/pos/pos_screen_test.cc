// The sale screen in the running app over a signed-in terminal with a shift open.
#include "app/ui/screens/pos/pos_screen.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>

#include "app/core/event_loop.h"
#include "app/database/app_database.h"
#include "app/database/relational/connection.h"
#include "app/providers/sales/cart_provider.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/press_settle.h"
#include "app/ui/widgets/pos/cart_item_row.h"
#include "tests/ui/support/layout_check.h"
#include "tests/ui/support/terminal_fixture.h"

namespace morvane {
namespace {

using testing::findAs;
using testing::findByName;
using testing::pump;

class PosScreenTest : public testing::TerminalFixture {
 protected:
  void SetUp() override {
    TerminalFixture::SetUp();
    exec("INSERT INTO \"categories\" (\"id\", \"business_id\", \"name\", \"position\") VALUES "
         "('c-coffee', 'b1', 'Coffee', 1), ('c-tea', 'b1', 'Tea', 2)");
    exec("INSERT INTO \"products\" (\"id\", \"business_id\", \"category_id\", \"name\", "
         "\"barcode\", \"price\", \"position\", \"custom_data\") VALUES "
         "('latte', 'b1', 'c-coffee', 'Latte', '8850000000028', 3500, 1, "
         "'{\"modifier_group_ids\":[\"mg-size\",\"mg-milk\",\"mg-extra\"]}'), "
         "('green', 'b1', 'c-tea', 'Green Tea', '8850000000042', 2000, 2, 'not json'), "
         "('milk-tea', 'b1', 'c-tea', 'Milk Tea', NULL, 2200, 3, "
         "'{\"modifier_group_ids\":[\"mg-retired\"]}')");
    exec("INSERT INTO \"modifier_groups\" (\"id\", \"business_id\", \"name\", \"min_selections\", "
         "\"max_selections\", \"is_active\") VALUES ('mg-size', 'b1', 'Size', 1, 1, 1), "
         "('mg-milk', 'b1', 'Milk', 0, 1, 1), ('mg-retired', 'b1', 'Old', 0, NULL, 0), "
         "('mg-extra', 'b1', 'Extras', 0, NULL, 1)");
    exec("INSERT INTO \"modifiers\" (\"id\", \"business_id\", \"modifier_group_id\", \"name\", "
         "\"price_adjustment\") VALUES ('mod-small', 'b1', 'mg-size', 'Small', 0), "
         "('mod-large', 'b1', 'mg-size', 'Large', 500), ('mod-oat', 'b1', 'mg-milk', 'Oat', 300), "
         "('mod-shot', 'b1', 'mg-extra', 'Extra shot', 800)");
    registerDevice(std::nullopt);
    storeSignedInUser("owner", "{}");
    signIn();
    openShift("2026-03-01T08:00:00.000", "50000.0");
  }
  void exec(std::string sql) {
    runUntilDone(db_->run([sql](Connection& c) { c.execute(sql, {}); }));
  }
  PosScreen& open(const std::string& location) {
    app_->router().go(location);
    pump();
    auto* s = dynamic_cast<PosScreen*>(&screen());
    EXPECT_NE(s, nullptr) << "shown: " << screenName();
    EXPECT_TRUE(waitFor([&] { return findByName(*app_, "product-tile-green") != nullptr; }));
    return *s;
  }
  const CartState& cart() { return container_.read(cartProvider)->state(); }
  bool dialogShows(const char* action) {
    return waitFor([&] { return findByName(*app_, action) != nullptr; });
  }
  static bool hasLabel(Gtk::Widget& root, const Glib::ustring& text) {
    if (auto* label = dynamic_cast<Gtk::Label*>(&root); label && label->get_text() == text) {
      return true;
    }
    if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
      for (Gtk::Widget* child : container->get_children()) {
        if (hasLabel(*child, text)) return true;
      }
    }
    return false;
  }
};

TEST_F(PosScreenTest, TableOrderFromGridAndScanToKitchenRoundsAndBill) {
  container_.read(cartProvider)->addItem({"stale", "Left over", 1});
  open("/pos?table_id=t1&table_name=Table%201");
  ASSERT_TRUE(waitFor([&] { return cart().tableId == "t1"; }));
  EXPECT_TRUE(cart().isEmpty());  // the first frame starts a fresh order at the table
  EXPECT_EQ(labelText("pos-business-name"), "Harbour Cafe");

  // A category narrows the grid; selecting it (drawn semi-bold) moves no tab nor anything else
  // but the grid it fills anew.
  auto select = [&](const char* name) {
    Gtk::Widget& tab = *findByName(*app_, name);
    testing::expectStillAround(tab, std::string("selected ") + name,
                               [&tab] { testing::pointerTap(tab); },
                               {findByName(*app_, "product-grid-scroll")});
  };
  select("category-tab-c-tea");
  ASSERT_TRUE(waitFor([&] { return findByName(*app_, "product-tile-latte") == nullptr; }));
  clickOn("product-tile-green");      // custom data that is no JSON: added at once
  clickOn("product-tile-milk-tea");   // only an inactive group: added at once
  ASSERT_TRUE(waitFor([&] { return cart().items.size() == 2; }));

  // A product with modifiers goes through the sheet; dismissing it adds nothing.
  expectLaidOut("a category chosen, two lines in the cart");
  select("category-tab-all");
  ASSERT_TRUE(waitFor([&] { return findByName(*app_, "product-tile-latte") != nullptr; }));
  clickOn("product-tile-latte");
  ASSERT_TRUE(waitFor([&] { return findByName(*app_, "modifier-add") != nullptr; }));
  EXPECT_FALSE(findByName(*app_, "modifier-add")->get_sensitive());
  EXPECT_EQ(labelText("modifier-hint-mg-size"), "Choose 1");
  expectLaidOut("the modifier sheet");
  tapOutside();
  pump();
  EXPECT_EQ(cart().items.size(), 2u);
  clickOn("product-tile-latte");
  ASSERT_TRUE(waitFor([&] { return findByName(*app_, "modifier-mod-large") != nullptr; }));
  clickOn("modifier-mod-large");
  clickOn("modifier-add");
  ASSERT_TRUE(waitFor([&] { return cart().items.size() == 3; }));
  EXPECT_EQ(cart().items[2].selectedModifiers().at(0)["name"], "Large");
  expectLaidOut("a coffee with its choice in the cart");

  // A wedge scan adds without the sheet.
  ASSERT_TRUE(testing::typeKeys(window_.window(), "8850000000028", true));
  ASSERT_TRUE(waitFor([&] { return cart().items.size() == 4; }));
  EXPECT_TRUE(cart().items[3].selectedModifiers().empty());
  EXPECT_EQ(dynamic_cast<OverlayHost&>(*app_).toastText(), "Added: Latte");
  expectLaidOut("four lines after a scan");

  // Send: 4 units.
  clickOn("cart-send");
  ASSERT_TRUE(dialogShows("dialog-action-tables"));
  ASSERT_TRUE(cart().heldTxnId);
  const std::string txn = *cart().heldTxnId;
  EXPECT_TRUE(hasLabel(*app_, "4 items are being prepared"));
  expectLaidOut("the kitchen send dialog");
  clickOn("dialog-action-tables");
  ASSERT_TRUE(waitFor([&] { return location() == "/tables"; }));

  // Back at the table: a second round with a discounted line.
  open("/pos?table_id=t1&table_name=Table%201&txn_id=" + txn);
  ASSERT_TRUE(waitFor([&] { return cart().heldTxnId == txn && cart().isEmpty(); }));
  EXPECT_EQ(labelText("cart-empty-title"), "Orders sent to kitchen");
  expectLaidOut("a bound table order with nothing new");
  clickOn("product-tile-green");
  ASSERT_TRUE(waitFor([&] { return findByName(*app_, "cart-row-0") != nullptr; }));
  testing::pointerLongPress(*findByName(*app_, "cart-row-0"));
  ASSERT_TRUE(waitFor([&] { return findByName(*app_, "line-discount-value") != nullptr; }));
  expectLaidOut("the line editor");
  auto* notes = findAs<Gtk::TextView>(*app_, "line-notes");
  ASSERT_NE(notes, nullptr);
  int lineWidth = 0, twoLines = 0;
  notes->create_pango_layout("1\n2")->get_pixel_size(lineWidth, twoLines);
  EXPECT_GE(notes->get_allocated_height(), twoLines) << "the notes field holds two lines";
  clickOn("line-discount-fixed");
  findAs<Gtk::Entry>(*app_, "line-discount-value")->set_text("100");
  clickOn("line-edit-apply");
  ASSERT_TRUE(waitFor([&] { return cart().items.at(0).discountValue() == 100.0; }));
  clickOn("cart-send");
  ASSERT_TRUE(dialogShows("dialog-action-tables"));
  EXPECT_TRUE(hasLabel(*app_, "1 item are being prepared"));
  clickOn("dialog-action-tables");
  ASSERT_TRUE(waitFor([&] { return location() == "/tables"; }));

  // Bill: the stored lines, with their discounts, go to payment.
  open("/pos?table_id=t1&table_name=Table%201&txn_id=" + txn);
  ASSERT_TRUE(waitFor([&] { return cart().heldTxnId == txn; }));
  ASSERT_TRUE(waitFor([&] {
    auto* bill = findAs<Gtk::Button>(*app_, "cart-pay");
    return bill != nullptr && bill->get_label() == "Bill" && bill->get_sensitive();
  }));
  clickOn("cart-pay");
  ASSERT_TRUE(waitFor([&] { return location() == "/pos/payment"; }));
  ASSERT_EQ(cart().items.size(), 5u);
  EXPECT_EQ(cart().items[4].product().id, "green");
  EXPECT_EQ(cart().items[4].discountType(), "fixed");
  EXPECT_EQ(cart().items[4].discountValue(), 100);
  EXPECT_EQ(cart().totalItems(), 5);
}

// After Bill and the back arrow the cart shows the table's stored lines: they went to the kitchen
// already, so Send is not offered for them, and "+" on one raises that line in the order (the
// unit goes to the kitchen) rather than making a line of its own.
// A sale left waiting widens the sync pill ("1 pending since …"); the header gives it the room
// after it, so the camera button beside it stays where a finger may be going.
TEST_F(PosScreenTest, ASaleWaitingToBeSentMovesNoHeaderButton) {
  online(true);
  open("/pos");
  Gtk::Widget* pill = nullptr;
  ASSERT_TRUE(waitFor([&] { return (pill = findByName(*app_, "sync-indicator")) != nullptr; }));
  Gtk::Widget& shown = *pill;
  const int before = shown.get_allocated_width();
  testing::expectStillAround(shown, "a sale left waiting to be sent", [&] {
    exec("INSERT INTO \"transactions\" (\"id\", \"business_id\", \"user_id\", \"device_id\", "
         "\"status\", \"created_at\", \"completed_at\", \"seq_no\", \"checksum\", "
         "\"sync_status\", \"prev_hash\", \"subtotal\", \"grand_total\") VALUES ('waiting', "
         "'b1', 'u1', 'd1', 'completed', 0, 0, 1, 'c', 'pending', 'genesis', 2000, 2000)");
    ASSERT_TRUE(waitFor([&] { return shown.get_allocated_width() > before; }))
        << labelText("sync-indicator-text");
  });
  expectLaidOut("a sale waiting to be sent");
}

// The offline banner goes above the grid while the cashier aims at a tile: the grid does not lift
// under the finger for the still time, and the tile tapped 1.4 s after the banner went is the one
// aimed at; the room then goes only once nobody has pressed for the still time.
TEST_F(PosScreenTest, TheOfflineBannerGoingLiftsNoTileUnderTheFinger) {
  online(false);
  open("/pos");
  ASSERT_TRUE(shows("offline-banner"));
  EXPECT_TRUE(shows("offline-banner-text"));
  EXPECT_EQ(labelText("offline-banner-text"), "Offline \u2014 Cash Only");
  expectLaidOut("offline, the banner over the grid");
  const Gdk::Rectangle aimed = spotOf("product-tile-green", *app_->get_toplevel());
  // The header's sync pill says the terminal is online again: the grid is what the finger aims at.
  testing::expectStillWhile(
      *findByName(*app_, "product-grid"), "the offline banner went above the grid",
      [&] {
        online(true);
        ASSERT_TRUE(
            waitFor([&] { return !findByName(*app_, "offline-banner")->get_child_visible(); }));
      },
      *clock_, std::chrono::milliseconds(1400));
  expectLaidOut("back online, the banner's room kept for a moment");
  testing::pressAt(*app_->get_toplevel(), aimed, "the tile aimed at");
  ASSERT_TRUE(waitFor([&] { return cart().totalItems() == 1; }));
  EXPECT_EQ(cart().items.at(0).product().name, "Green Tea");
  // Past the still time since the banner went, but the cashier pressed 0.6 s ago: kept.
  clock_->advance(std::chrono::milliseconds(600));
  pump();
  EXPECT_TRUE(findByName(*app_, "offline-banner")->get_visible());
  // Nobody has pressed for the still time: the room closes.
  clock_->advance(PressSettle::kStill - std::chrono::milliseconds(600));
  pump();
  EXPECT_FALSE(findByName(*app_, "offline-banner")->get_visible());
  expectLaidOut("back online");
}

TEST_F(PosScreenTest, AfterBillAndBackTheStoredLinesAreNeitherSentAgainNorSplitByPlus) {
  open("/pos?table_id=t1&table_name=Table%201");
  ASSERT_TRUE(waitFor([&] { return cart().tableId == "t1"; }));
  clickOn("product-tile-green");
  ASSERT_TRUE(waitFor([&] { return cart().items.size() == 1; }));
  clickOn("cart-send");
  ASSERT_TRUE(dialogShows("dialog-action-tables"));
  const std::string txn = *cart().heldTxnId;
  clickOn("dialog-action-tables");
  ASSERT_TRUE(waitFor([&] { return location() == "/tables"; }));
  const auto stored = [&](const std::string& sql) {
    std::string value;
    runUntilDone(db_->run([&](Connection& c) {
      auto row = c.selectFirst("SELECT CAST((" + sql + ") AS TEXT)", {txn});
      value = row && !row->at(0).isNull() ? row->at(0).text() : "";
    }));
    return value;
  };

  const auto sensitive = [&](const char* name) {
    Gtk::Widget* widget = findByName(*app_, name);
    return widget != nullptr && widget->get_sensitive();
  };
  const auto quantityOf = [&](const char* row) {
    auto* line = dynamic_cast<CartItemRow*>(findByName(*app_, row));
    return line != nullptr ? line->quantityText() : std::string();
  };

  open("/pos?table_id=t1&table_name=Table%201&txn_id=" + txn);
  ASSERT_TRUE(waitFor([&] { return cart().heldTxnId == txn; }));
  ASSERT_TRUE(waitFor([&] { return sensitive("cart-pay"); }));
  clickOn("cart-pay");
  ASSERT_TRUE(waitFor([&] { return location() == "/pos/payment"; }));
  clickOn("back-button");
  ASSERT_TRUE(waitFor([&] { return location().starts_with("/pos?"); })) << location();
  ASSERT_TRUE(waitFor([&] { return shows("cart-row-0"); }));
  EXPECT_FALSE(sensitive("cart-send"));
  EXPECT_TRUE(sensitive("cart-pay"));
  expectLaidOut("the table's stored lines after Bill and back");

  clickOn("cart-row-plus-0");
  ASSERT_TRUE(waitFor([&] { return quantityOf("cart-row-0") == "2"; })) << quantityOf("cart-row-0");
  EXPECT_EQ(cart().items.size(), 1u);
  EXPECT_EQ(stored("SELECT group_concat(quantity) FROM transaction_items WHERE transaction_id = ?"),
            "2");
  EXPECT_EQ(stored("SELECT count(*) FROM kitchen_orders WHERE transaction_id = ?"), "2");
  EXPECT_FALSE(sensitive("cart-send"));
  expectLaidOut("the stored line raised in the order");

  // A new line is sent, and only it.
  clickOn("product-tile-milk-tea");
  ASSERT_TRUE(waitFor([&] { return sensitive("cart-send"); }));
  clickOn("cart-send");
  ASSERT_TRUE(dialogShows("dialog-action-tables"));
  EXPECT_TRUE(hasLabel(*app_, "1 item are being prepared"));
  EXPECT_EQ(stored("SELECT count(*) FROM kitchen_orders WHERE transaction_id = ?"), "3");
}

TEST_F(PosScreenTest, PreparedCartSurvivesOneArrivalAndEmptyDashboardOrder) {
  exec("INSERT INTO \"business_settings\" (\"key\", \"value\") VALUES ('tax_class', "
       "'govt_tax'), ('govt_tax_rate', '5')");
  auto cartNotifier = container_.read(cartProvider);
  cartNotifier->handOverPrepared({}, {.tabName = "Lee"});
  open("/pos");
  pump();
  EXPECT_EQ(cart().tabName, "Lee");
  EXPECT_EQ(labelText("cart-badge-tab"), "Lee");
  app_->router().go("/dashboard");
  pump();
  open("/pos");
  ASSERT_TRUE(waitFor([&] { return !cart().tabName; }));
  EXPECT_TRUE(cart().isEmpty());
  EXPECT_EQ(cart().taxConfig, (TaxConfig{"govt_tax", 5, 0}));
}

TEST_F(PosScreenTest, ScanMessagesAndAFailedSend) {
  open("/pos");
  ASSERT_TRUE(testing::typeKeys(window_.window(), "4006000000001", true));
  ASSERT_TRUE(waitFor([&] {
    return dynamic_cast<OverlayHost&>(*app_).toastText() == "Product not found: 4006000000001";
  }));
  expectLaidOut("a scan of an unknown code");

  // A bound order that is gone: the lines stay and sending ends.
  auto cartNotifier = container_.read(cartProvider);
  cartNotifier->setTable("t9", "Table 9");
  cartNotifier->setOpenTransaction("gone");
  clickOn("product-tile-green");
  ASSERT_TRUE(waitFor([&] { return cart().items.size() == 1; }));
  clickOn("cart-send");
  ASSERT_TRUE(dialogShows("dialog-action-dismiss"));
  EXPECT_TRUE(hasLabel(*app_, "Failed to Send Order"));
  expectLaidOut("the kitchen send failed");
  clickOn("dialog-action-dismiss");
  auto& pos = dynamic_cast<PosScreen&>(screen());
  ASSERT_TRUE(waitFor([&] { return !pos.sending(); }));
  EXPECT_EQ(cart().items.size(), 1u);
}

// The selling path of a walk-in coffee: a choice in each of two modifier groups, then Pay, the
// cash keypad and the receipt, with one sale stored holding both choices.
TEST_F(PosScreenTest, WalkInCoffeeWithTwoChoicesIsPaidThroughPay) {
  // Before any payment screen of this terminal: the panel's colours are the theme's own.
  open("/pos");
  testing::pointerTap(*findByName(*app_, "product-tile-latte"));
  ASSERT_TRUE(waitFor([&] { return findByName(*app_, "modifier-mod-oat") != nullptr; }));
  auto colourOf = [](Gtk::Widget& widget) {
    const Gdk::RGBA c = widget.get_style_context()->get_color(widget.get_state_flags());
    return fmt::format("{:02X}{:02X}{:02X}", c.get_red_u() >> 8, c.get_green_u() >> 8,
                       c.get_blue_u() >> 8);
  };
  auto* required = findByName(*app_, "modifier-required-mg-size");
  ASSERT_NE(required, nullptr) << "a group with a minimum is marked Required";
  EXPECT_EQ(colourOf(*required), "F59E0B") << "Required is amber";
  EXPECT_EQ(findByName(*app_, "modifier-required-mg-milk"), nullptr);
  // A radio mark for a single choice, a check box for several; a chosen tile filled in.
  auto mark = [&](const char* id) {
    const auto* image = findAs<Gtk::Image>(*app_, std::string("modifier-mark-") + id);
    return image != nullptr ? image->property_icon_name().get_value() : Glib::ustring();
  };
  EXPECT_EQ(mark("mod-large"), "radio-symbolic");
  EXPECT_EQ(mark("mod-shot"), "checkbox-symbolic");
  expectLaidOut("the modifier panel, nothing chosen");
  auto& large = *findByName(*app_, "modifier-mod-large");
  auto& small = *findByName(*app_, "modifier-mod-small");
  testing::pointerTap(large);
  testing::pointerTap(*findByName(*app_, "modifier-mod-oat"));
  testing::pointerTap(*findByName(*app_, "modifier-mod-shot"));
  EXPECT_EQ(mark("mod-large"), "radio-checked-symbolic");
  EXPECT_EQ(mark("mod-small"), "radio-symbolic");
  EXPECT_EQ(mark("mod-shot"), "checkbox-checked-symbolic");
  // Tinted inside, edged in the accent: the background and the top edge both stand apart.
  for (const int y : {6, 0}) {
    const int x = large.get_allocated_width() / 2;
    const Color picked = testing::pixelAt(window_.window(), large, x, y);
    const Color left = testing::pixelAt(window_.window(), small, x, y);
    EXPECT_FALSE(testing::near(picked, left, y == 0 ? 48 : 8))
        << "a chosen tile is drawn like the others at y " << y << ": " << testing::hex(picked)
        << " beside " << testing::hex(left);
  }
  EXPECT_EQ(labelText("modifier-total"), "5,100 K");
  expectLaidOut("the modifier panel, three chosen");
  testing::pointerTap(*findByName(*app_, "modifier-mod-shot"));  // a check box unticks
  EXPECT_EQ(mark("mod-shot"), "checkbox-symbolic");
  testing::pointerTap(*findByName(*app_, "modifier-add"));
  ASSERT_TRUE(waitFor([&] { return cart().items.size() == 1; }));
  std::set<std::string> chosen;
  for (const auto& m : cart().items[0].selectedModifiers()) chosen.insert(m["name"]);
  EXPECT_EQ(chosen, (std::set<std::string>{"Large", "Oat"}));

  clickOn("cart-pay");
  ASSERT_TRUE(waitFor([&] { return location() == "/pos/payment"; }));
  ASSERT_TRUE(waitFor([&] { return findByName(*app_, "cash-key-5") != nullptr; }));
  expectLaidOut("the payment screen on arrival");
  for (const char* key : {"cash-key-5", "cash-key-0", "cash-key-0", "cash-key-0"}) clickOn(key);
  expectLaidOut("5,000 tendered in cash");
  clickOn("payment-complete");
  ASSERT_TRUE(waitFor([&] { return location().rfind("/pos/receipt?txn_id=", 0) == 0; }));
  const std::string stored = runUntilDone(db_->run([](Connection& c) {
    std::string out;
    for (const auto& row : c.select("SELECT \"i\".\"line_total\", \"i\".\"modifiers\" FROM "
                                    "\"transactions\" \"t\" JOIN \"transaction_items\" \"i\" "
                                    "ON \"i\".\"transaction_id\" = \"t\".\"id\"",
                                    {})) {
      out += fmt::format("{} {};", row.at(std::size_t{0}).real(), row.at(std::size_t{1}).text());
    }
    return out;
  }));
  EXPECT_NE(stored.find("4300 "), std::string::npos) << stored;  // 3,500 + 500 + 300
  EXPECT_NE(stored.find("Large"), std::string::npos) << stored;
  EXPECT_NE(stored.find("Oat"), std::string::npos) << stored;
  EXPECT_EQ(stored.find(';'), stored.size() - 1) << stored;  // one sale of one line
  EXPECT_TRUE(cart().isEmpty());
}

// What the shelf looks like to a cashier: stock badges, a tile out of ingredients sold with its
// warning, the keypad's answers, and a category with nothing in it.
TEST_F(PosScreenTest, StockBadgesTheKeypadAndAnEmptyCategory) {
  exec("INSERT INTO \"categories\" (\"id\", \"business_id\", \"name\", \"position\") VALUES "
       "('c-cake', 'b1', 'Cakes', 3)");
  exec("INSERT INTO \"ingredients\" (\"id\", \"business_id\", \"name\", \"unit\", "
       "\"base_unit\", \"dimension\", \"current_stock\") VALUES "
       "('leaf', 'b1', 'Tea leaf', 'g', 'g', 'mass', 0), "
       "('milk', 'b1', 'Milk', 'ml', 'ml', 'volume', 300)");
  exec("INSERT INTO \"recipes\" (\"id\", \"business_id\", \"product_id\", \"yield_qty\") "
       "VALUES ('r-green', 'b1', 'green', 1), ('r-milk-tea', 'b1', 'milk-tea', 1)");
  exec("INSERT INTO \"recipe_items\" (\"id\", \"business_id\", \"recipe_id\", "
       "\"ingredient_id\", \"quantity\", \"unit\", \"waste_pct\") VALUES "
       "('i-green', 'b1', 'r-green', 'leaf', 5, 'g', 0), "
       "('i-milk-tea', 'b1', 'r-milk-tea', 'milk', 100, 'ml', 0)");
  open("/pos");
  auto badge = [&](const char* product) {
    auto* label = findAs<Gtk::Label>(*app_, std::string("product-badge-") + product);
    return label != nullptr && label->get_mapped() ? label->get_text() : Glib::ustring();
  };
  ASSERT_TRUE(waitFor([&] { return badge("green") == "86'd" && badge("milk-tea") == "3 left"; }));
  EXPECT_TRUE(findByName(*app_, "product-tile-green")
                  ->get_style_context()
                  ->has_class("out-of-stock"));
  expectLaidOut("an 86'd tile and one with 3 left");
  clickOn("product-tile-green");
  ASSERT_TRUE(waitFor([&] { return cart().items.size() == 1; }));
  EXPECT_EQ(dynamic_cast<OverlayHost&>(*app_).toastText(),
            "Green Tea is out of ingredients — selling anyway");
  expectLaidOut("an out-of-stock tea sold with its warning");

  clickOn("pos-mode-toggle");
  ASSERT_TRUE(waitFor([&] { return findByName(*app_, "keypad-input") != nullptr; }));
  expectLaidOut("the keypad, nothing typed");
  testing::typeKeys(window_.window(), "tea");
  ASSERT_TRUE(waitFor([&] { return findByName(*app_, "keypad-result-milk-tea") != nullptr; }));
  expectLaidOut("the keypad, two teas found");
  clickOn("keypad-key-clear");
  testing::typeKeys(window_.window(), "zzz");
  ASSERT_TRUE(waitFor([&] {
    auto* none = findByName(*app_, "keypad-not-found");
    return none != nullptr && none->get_mapped();
  }));
  expectLaidOut("the keypad, nothing found");
  clickOn("pos-mode-toggle");
  ASSERT_TRUE(waitFor([&] { return findByName(*app_, "category-tab-c-cake") != nullptr; }));
  clickOn("category-tab-c-cake");
  ASSERT_TRUE(waitFor([&] {
    auto* empty = findByName(*app_, "product-grid-empty");
    return empty != nullptr && empty->get_mapped();
  }));
  expectLaidOut("a category without products");
}

// A shelf that cannot be read says so where the products would be; the cart stays usable.
TEST_F(PosScreenTest, AShelfThatCannotBeReadSaysSoAndTheCartStays) {
  exec("ALTER TABLE \"products\" RENAME TO \"products_gone\"");
  app_->router().go("/pos");
  ASSERT_TRUE(waitFor([&] {
    auto* error = findByName(*app_, "pos-products-error");
    return error != nullptr && error->get_mapped();
  }));
  EXPECT_EQ(labelText("pos-products-error").find("Error: "), 0u);
  EXPECT_TRUE(findByName(*app_, "cart-action-recall")->get_sensitive());
  expectLaidOut("the products not read");
  // The shelf and the cart share the row 3 : 2, drawn so, whatever the shelf shows.
  Gtk::Widget* cartPanel = findByName(*app_, "cart-panel");
  int x = 0;
  int y = 0;
  ASSERT_TRUE(cartPanel->translate_coordinates(window_.window(), 0, 0, x, y));
  EXPECT_NEAR(x, 1280 * 3 / 5, 12);
}

// A screen that asks for more height than the display has grows the window past the display's
// edge (the payment screen once made it 1280×751) and leaves it so on every later screen.
TEST_F(PosScreenTest, TheWindowStaysAtTheDisplaysSizeOnEveryScreen) {
  Gtk::Window& window = window_.window();
  GdkRectangle display{};
  gdk_monitor_get_geometry(
      gdk_display_get_monitor_at_window(window.get_display()->gobj(), window.get_window()->gobj()),
      &display);
  ASSERT_EQ(display.width, 1280);
  ASSERT_EQ(display.height, 720);
  for (const char* route :
       {"/dashboard", "/pos", "/pos/payment", "/pos/tabs", "/pos/failed-sales", "/shift/close",
        "/shift/history", "/settings", "/settings/printers", "/products", "/stock",
        "/stock/receiving", "/stock/counting", "/stock/transfers", "/stock/lookup",
        "/inventory/waste", "/tables", "/kitchen", "/dashboard"}) {
    SCOPED_TRACE(route);
    app_->router().go(route);
    pump();
    testing::waitNextFrame(*app_);
    EXPECT_EQ(location(), route);
    if (location() == "/pos") {
      // The sale screen starts each visit with a fresh cart: a line for the payment screen.
      ASSERT_TRUE(waitFor([&] { return findByName(*app_, "product-tile-green") != nullptr; }));
      clickOn("product-tile-green");
      ASSERT_TRUE(waitFor([&] { return cart().items.size() == 1; }));
    }
    EXPECT_EQ(window.get_allocated_width(), 1280);
    EXPECT_EQ(window.get_allocated_height(), 720);
    EXPECT_EQ(window.get_window()->get_width(), 1280);
    EXPECT_EQ(window.get_window()->get_height(), 720);
    // Every control on the display (and the rest of what the check holds to).
    expectLaidOut(std::string("the window on ") + route);
  }
}

TEST_F(PosScreenTest, TheSaleAndPaymentScreensAtAPhonesWidth) {
  // Under 600 wide the cart folds under the grid and the payment screen stacks its columns.
  open("/pos");
  window_.resize(560, 720);
  clickOn("product-tile-green");
  ASSERT_TRUE(waitFor([&] { return cart().items.size() == 1; }));
  testing::waitNextFrame(*app_);
  EXPECT_EQ(window_.window().get_allocated_width(), 560);
  expectLaidOut("a line in the cart, 560 wide");
  clickOn("cart-pay");
  ASSERT_TRUE(waitFor([&] { return location() == "/pos/payment"; }));
  ASSERT_TRUE(waitFor([&] { return findByName(*app_, "cash-key-5") != nullptr; }));
  testing::waitNextFrame(*app_);
  EXPECT_EQ(window_.window().get_allocated_width(), 560);
  expectLaidOut("the payment screen, 560 wide");
}

}  // namespace
}  // namespace morvane

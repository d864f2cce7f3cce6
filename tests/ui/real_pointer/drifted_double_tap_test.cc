// A finger's double tap on the café's buttons, its second tap drifted 30-60 px along the button and
// 0.12-0.8 s after the first, through the display: the first tap acts once, and what it brought
// under the finger (the payment page, the receipt's New Sale, the table's sheet, the sale screen's
// tiles, the ticket's next step, the product list) is left alone.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "tests/ui/real_pointer/real_pointer_fixture.h"

namespace morvane {
namespace {

using std::chrono::milliseconds;
using testing::describe;
using testing::kDriftedTaps;

class DriftedDoubleTapTest : public testing::RealPointerFixture {
 protected:
  void SetUp() override {
    PressedAsStaff::SetUp();
    storeSignedInUser("owner", "{}");  // the catalog's rights are read from it
    signIn();
  }
  // The sale screen with Green Tea in an otherwise empty cart.
  void oneTeaInTheCart() {
    closeSheets();
    container_.read(cartProvider)->clear();
    app_->router().go("/pos");
    ASSERT_TRUE(on("pos-screen"));
    tap("category-tab-all");
    tap("product-tile-prod-green-tea");
    ASSERT_TRUE(waitFor([&] { return cart().totalItems() == 1; }));
  }
  // Table 2 holds an order sent to the kitchen with a croissant; the floor is shown again.
  void sendAnOrderForTable2() {
    open("/tables", "table-grid-screen");
    tap("table-card-table-2");
    ASSERT_TRUE(on("pos-screen"));
    tap("product-tile-prod-croissant");
    tap("cart-send");
    tap("dialog-action-tables");
    ASSERT_TRUE(on("table-grid-screen"));
  }
  int count(const std::string& sql) { return std::stoi(text(sql)); }
  int completedSales() {
    return count("SELECT count(*) FROM transactions WHERE status = 'completed'");
  }
  std::string kitchenStatus(const std::string& id) {
    return text("SELECT status FROM kitchen_orders WHERE id = '" + id + "'");
  }
};

TEST_F(DriftedDoubleTapTest, PayAndCompleteSaleActOnceAndLeaveWhatTheyBroughtAlone) {
  for (const testing::DriftedTap& drifted : kDriftedTaps) {
    SCOPED_TRACE(describe(drifted));
    oneTeaInTheCart();
    const int sales = completedSales();
    // Pay: the payment page is read before anything on it is pressed.
    doubleTapDrifted("cart-pay", drifted.drift, drifted.gap, "payment-screen");
    EXPECT_TRUE(on("payment-screen"));
    EXPECT_EQ(modals(), 0u);
    EXPECT_EQ(drawnBelow(*app_, "card-payment-screen"), nullptr);
    EXPECT_EQ(completedSales(), sales);
    // Complete Sale: the receipt's New Sale, drawn where the finger is, waits to be read.
    tap("payment-chip-due");
    doubleTapDrifted("payment-complete", drifted.drift, drifted.gap, "receipt-new-sale");
    EXPECT_TRUE(waitFor([&] { return completedSales() == sales + 1; }));
    testing::waitNextFrame(*app_);
    EXPECT_NE(drawnBelow(*app_, "receipt-new-sale"), nullptr)
        << "the receipt was left: " << screenName();
    EXPECT_EQ(completedSales(), sales + 1);
    if (drifted.gap == milliseconds(450)) expectLaidOut("the receipt after a drifted double tap");
  }
}

// The floor: a table's card opens its sheet, whose New Order lies under the finger; New Order opens
// the sale screen, whose tiles lie under it. A tile edits the cart on screen and takes every press,
// so the second tap may put one line in the cart; nothing reaches the table's stored order.
TEST_F(DriftedDoubleTapTest, ATablesCardAndNewOrderActOnceAndStoreNothing) {
  ASSERT_NO_FATAL_FAILURE(sendAnOrderForTable2());
  const std::string order =
      text("SELECT id FROM transactions WHERE status = 'open' AND table_id = 'table-2'");
  ASSERT_FALSE(order.empty());
  auto lines = [&] {
    return count("SELECT count(*) FROM transaction_items WHERE transaction_id = '" + order + "'");
  };
  const int linesBefore = lines();
  for (const testing::DriftedTap& drifted : kDriftedTaps) {
    SCOPED_TRACE(describe(drifted));
    open("/tables", "table-grid-screen");
    doubleTapDrifted("table-card-table-2", drifted.drift, drifted.gap, "table-sheet");
    EXPECT_EQ(modals(), 1u);
    EXPECT_NE(drawn("table-new-order"), nullptr);
    doubleTapDrifted("table-new-order", drifted.drift, drifted.gap, "pos-screen");
    EXPECT_TRUE(on("pos-screen"));
    testing::waitNextFrame(*app_);
    EXPECT_LE(cart().totalItems(), 1) << "more than the tile under the finger was added";
    EXPECT_EQ(lines(), linesBefore);
    if (drifted.gap == milliseconds(120)) expectLaidOut("a table's order opened by a double tap");
    closeSheets();
    container_.read(cartProvider)->clear();  // the stray line taken off before leaving
  }
}

// A free table opens its new sale at once, its tiles where the card was: the tail of a double tap
// lands on a tile nobody aimed at, up to half a second after the first tap. It adds no line, and
// leaving the sale holds no order.
TEST_F(DriftedDoubleTapTest, AFreeTablesDoubleTapAddsNoLineAndHoldsNoOrder) {
  const testing::DriftedTap tails[] = {
      {45, milliseconds(120)}, {-30, milliseconds(200)}, {45, milliseconds(450)},
      {-60, milliseconds(450)}};
  for (const testing::DriftedTap& drifted : tails) {
    SCOPED_TRACE(describe(drifted));
    container_.read(cartProvider)->clear();
    open("/tables", "table-grid-screen");
    doubleTapDrifted("table-card-table-2", drifted.drift, drifted.gap, "pos-screen");
    EXPECT_TRUE(on("pos-screen"));
    EXPECT_EQ(cart().totalItems(), 0) << "the tile under the second tap was added";
    closeSheets();  // a tile with options opens its sheet, which adds nothing
    open("/tables", "table-grid-screen");
    app_->router().go("/pos");
    ASSERT_TRUE(on("pos-screen"));
    testing::waitNextFrame(*app_);
    EXPECT_EQ(count("SELECT count(*) FROM transactions WHERE status = 'held'"), 0);
  }
}

// A table's New Order opens the sale screen bound to its order, its tiles under the finger: the
// second tap of a double tap half a second later, a finger's drift along, adds nothing to it.
TEST_F(DriftedDoubleTapTest, NewOrderDoubleTappedAddsNoLineToTheTablesOrder) {
  ASSERT_NO_FATAL_FAILURE(sendAnOrderForTable2());
  for (const testing::DriftedTap drifted :
       {testing::DriftedTap{45, milliseconds(450)}, testing::DriftedTap{-45, milliseconds(450)}}) {
    SCOPED_TRACE(describe(drifted));
    open("/tables", "table-grid-screen");
    tap("table-card-table-2");
    ASSERT_NE(drawn("table-new-order"), nullptr);
    doubleTapDrifted("table-new-order", drifted.drift, drifted.gap, "pos-screen");
    EXPECT_TRUE(on("pos-screen"));
    testing::waitNextFrame(*app_);
    EXPECT_EQ(cart().totalItems(), 0) << "the tile under the second tap was added";
    closeSheets();
    container_.read(cartProvider)->clear();
  }
  EXPECT_EQ(count("SELECT count(*) FROM transactions WHERE status = 'held'"), 0);
}

// "Add to Cart" closes the size sheet over the cart's Pay: a double tap's second tap 150 ms later
// opens no payment page.
TEST_F(DriftedDoubleTapTest, AddToCartsDoubleTapOpensNoPaymentPage) {
  for (const int drift : {0, 30}) {
    SCOPED_TRACE(drift);
    closeSheets();
    container_.read(cartProvider)->clear();
    app_->router().go("/pos");
    ASSERT_TRUE(on("pos-screen"));
    tap("category-tab-all");
    tap("product-tile-prod-latte");
    tap("modifier-mod-large");
    doubleTapDrifted("modifier-add", drift, milliseconds(150),
                     [&] { return cart().totalItems() == 1; });
    EXPECT_TRUE(on("pos-screen"));
    EXPECT_EQ(drawnBelow(*app_, "payment-screen"), nullptr) << screenName();
    EXPECT_EQ(cart().totalItems(), 1);
  }
}

// The kitchen: Accept brings Fire and Complete where it was, Fire brings Complete.
TEST_F(DriftedDoubleTapTest, AcceptAndFireActOnceAndNeverCompleteTheTicket) {
  const std::string sale = "9d1e7a00-0000-4000-8000-abc4f9c2d";
  addSale(sale, "", 600);
  open("/kitchen", "kitchen-display-screen");
  int round = 0;
  for (const testing::DriftedTap& drifted : kDriftedTaps) {
    SCOPED_TRACE(describe(drifted));
    const std::string id = "k" + std::to_string(++round);
    exec("DELETE FROM kitchen_orders");
    addRound(id, sale, 1, R"([{"name":"Soup","qty":1}])", "pending", 100);
    moveOn();  // a new ticket joins the board once nobody presses
    ASSERT_NE(drawn("kitchen-accept-" + id), nullptr);
    doubleTapDrifted("kitchen-accept-" + id, drifted.drift, drifted.gap, "kitchen-fire-" + id);
    EXPECT_TRUE(waitFor([&] { return kitchenStatus(id) == "accepted"; })) << kitchenStatus(id);
    doubleTapDrifted("kitchen-fire-" + id, drifted.drift, drifted.gap, "kitchen-complete-" + id);
    EXPECT_TRUE(waitFor([&] { return kitchenStatus(id) == "fired"; })) << kitchenStatus(id);
    testing::waitNextFrame(*app_);
    EXPECT_NE(drawnBelow(*app_, "kitchen-complete-" + id), nullptr) << kitchenStatus(id);
    if (round == 1) expectLaidOut("a ticket fired by a double tap");
  }
}

// The product wizard closes on Create or Save, uncovering the product list: the second tap stores
// nothing more; at most it opens the row beneath, which stores nothing.
TEST_F(DriftedDoubleTapTest, CreateStoresOnce) {
  open("/products", "products-screen");
  auto products = [&] { return count("SELECT count(*) FROM products"); };
  int run = 0;
  for (const testing::DriftedTap& drifted : kDriftedTaps) {
    SCOPED_TRACE(describe(drifted));
    ++run;
    const int before = products();
    tap("products-new");
    tap("wizard-continue");
    tap("wizard-name");
    typeAt("Drift " + std::to_string(run), kKey);
    tap("wizard-price");
    typeAt("1500", kKey);
    doubleTapDrifted("wizard-create", drifted.drift, drifted.gap, [&] { return modals() == 0; });
    EXPECT_TRUE(waitFor([&] { return products() == before + 1; }));
    testing::waitNextFrame(*app_);
    EXPECT_LE(modals(), 1u);
    EXPECT_EQ(products(), before + 1);
    if (run == 1) expectLaidOut("the list after a drifted double tap on Create");
    closeSheets();
  }
}

TEST_F(DriftedDoubleTapTest, SaveStoresOnce) {
  open("/products", "products-screen");
  auto price = [&] { return text("SELECT price FROM products WHERE id = 'prod-latte'"); };
  int run = 0;
  for (const testing::DriftedTap& drifted : kDriftedTaps) {
    SCOPED_TRACE(describe(drifted));
    ++run;
    // Found by its name, as staff find a product in a long list.
    testing::findAs<Gtk::Entry>(*app_, "products-search")->set_text("");
    tap("products-search");
    typeAt("cafe", kKey);
    ASSERT_TRUE(gone("products-open-prod-green-tea"));
    tap("products-open-prod-latte");
    tap("wizard-continue");
    ASSERT_NE(drawn("wizard-name"), nullptr);
    ASSERT_EQ(testing::findAs<Gtk::Entry>(*app_, "wizard-name")->get_text(), "Cafe Latte");
    tap("wizard-price");
    testing::findAs<Gtk::Entry>(*app_, "wizard-price")->set_text("");
    typeAt(std::to_string(4000 + run * 100), kKey);
    const std::string before = price();
    // The whole list again beneath the page, so that rows lie under the finger once it closes.
    testing::findAs<Gtk::Entry>(*app_, "products-search")->set_text("");
    ASSERT_NE(drawn("products-open-prod-green-tea"), nullptr);
    doubleTapDrifted("wizard-save", drifted.drift, drifted.gap, [&] { return modals() == 0; });
    EXPECT_TRUE(waitFor([&] { return price() != before; })) << price();
    testing::waitNextFrame(*app_);
    EXPECT_LE(modals(), 1u);
    if (run == 1) expectLaidOut("the list after a drifted double tap on Save");
    closeSheets();
  }
}

}  // namespace
}  // namespace morvane

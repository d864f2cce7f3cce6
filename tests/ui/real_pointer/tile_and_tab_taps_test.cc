// The sale screen's tiles and tabs tapped the way staff tap them: through the display, with the
// pointer's own moves, crossings and grabs. After the terminal restarted while a table's payment
// page was open and that order was paid, every tap on a tile adds its product and every tap on a
// tab shows its category, 1.2 s or 0.3 s apart; and a catalog read again while a finger is down
// (a pull landing) leaves the tap to what the finger is on.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/database/daos/sync_dao.h"
#include "app/providers/sales/cart_provider.h"
#include "app/services/api/api_client.h"
#include "app/services/sync/initial_sync_service.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/press_settle.h"
#include "app/ui/widgets/floor/table_detail_sheet.h"
#include "tests/ui/real_pointer/real_pointer_fixture.h"
#include "tools/dev_server/demo_business.h"

namespace morvane {
namespace {

using std::chrono::milliseconds;

class TileAndTabTapsTest : public testing::RealPointerFixture {
 protected:
  // The table's card opens its sheet, which reads the order before it offers "New Order".
  void openSheetOf(const std::string& table) {
    tap("table-card-" + table);
    ASSERT_TRUE(drawn("table-sheet"));
    auto* sheet = testing::findAs<TableDetailSheet>(*app_, "table-sheet");
    ASSERT_TRUE(waitFor([&] { return !sheet->loading(); }));
  }
  int items() { return cart().totalItems(); }
  std::vector<std::string> lineProducts() {
    std::vector<std::string> ids;
    for (const auto& item : cart().items) ids.push_back(item.product().id);
    return ids;
  }
};

TEST_F(TileAndTabTapsTest, AfterARestartOnATablesPaymentPageEachTapIsTaken) {
  // An order sent from T2, then taken up again and billed: its payment page is open.
  open("/tables", "table-grid-screen");
  tap("table-card-table-2");
  ASSERT_TRUE(on("pos-screen"));
  ASSERT_TRUE(waitFor([&] { return cart().tableId == "table-2"; }));
  tap("product-tile-prod-green-tea");
  tap("product-tile-prod-croissant");
  ASSERT_TRUE(waitFor([&] { return items() == 2; })) << items();
  tap("cart-send");
  tap("dialog-action-tables");
  ASSERT_TRUE(on("table-grid-screen"));
  openSheetOf("table-2");
  tap("table-new-order");
  ASSERT_TRUE(waitFor([&] { return cart().heldTxnId.has_value(); }));
  const std::string order = *cart().heldTxnId;
  tap("cart-pay");
  ASSERT_TRUE(on("payment-screen"));
  expectLaidOut("the table's payment page before the restart");

  restartTerminal();
  // The terminal comes back as it does after any restart, signed out; staff sign in again.
  ASSERT_TRUE(on("pin-login-screen")) << screenName() << " " << location();
  signIn();
  ASSERT_TRUE(on("dashboard-screen")) << screenName();

  // The same order is paid from its table.
  tap("action-card-tables");
  ASSERT_TRUE(on("table-grid-screen"));
  openSheetOf("table-2");
  tap("table-new-order");
  ASSERT_TRUE(waitFor([&] { return cart().heldTxnId == order; }))
      << screenName() << " " << cart().heldTxnId.value_or("(none)") << " " << order;
  tap("cart-pay");
  ASSERT_TRUE(on("payment-screen"));
  tap("payment-chip-due");
  tap("payment-complete");
  ASSERT_TRUE(waitFor([&] { return location().rfind("/pos/receipt", 0) == 0; })) << location();
  EXPECT_EQ(text("SELECT status FROM transactions WHERE id = '" + order + "'"), "completed");
  tap("receipt-new-sale");
  ASSERT_TRUE(on("table-grid-screen"));
  tap("back-button");
  ASSERT_TRUE(on("dashboard-screen"));
  tap("action-card-pos");
  ASSERT_TRUE(on("pos-screen"));
  ASSERT_TRUE(drawn("product-tile-prod-green-tea"));
  expectLaidOut("the sale screen after the restart and the payment");

  // Taps 1.2 s apart, as a cashier reads each tile: each adds its product.
  const milliseconds deliberate(1200);
  const std::vector<std::string> first = {"prod-green-tea", "prod-croissant", "prod-milk-tea"};
  for (std::size_t i = 0; i < first.size(); ++i) {
    SCOPED_TRACE(first[i]);
    tapAfter("product-tile-" + first[i], deliberate);
    EXPECT_TRUE(waitFor([&] { return items() == static_cast<int>(i) + 1; })) << items();
  }
  EXPECT_EQ(lineProducts(), first);

  // Each tab shows its category.
  for (const char* category : {"cat-tea", "cat-bakery", "cat-food"}) {
    SCOPED_TRACE(category);
    tapAfter(std::string("category-tab-") + category, deliberate);
    EXPECT_TRUE(waitFor([&] { return tabSelected(std::string("category-tab-") + category); }));
  }
  // Food shows the club sandwich and not the tea. Once it has been read, its tiles 0.3 s apart,
  // as they are marked to repeat: three taps on one and one on the next are four more.
  EXPECT_TRUE(gone("product-tile-prod-green-tea"));
  testing::letItBeRead(*app_);
  const int before = items();
  for (int i = 0; i < 3; ++i) tapAfter("product-tile-prod-sandwich", milliseconds(300));
  tapAfter("product-tile-prod-croissant", milliseconds(300));
  EXPECT_TRUE(waitFor([&] { return items() == before + 4; })) << items();
  tapAfter("category-tab-all", deliberate);
  EXPECT_TRUE(waitFor([&] { return tabSelected("category-tab-all"); }));
  EXPECT_TRUE(drawn("product-tile-prod-green-tea"));
  expectLaidOut("the sale screen after the taps");
}

// What a pull stores again while a finger rests on a tile or a tab: the row the finger is on,
// unchanged. The tap lands on what the finger is on, and the grid stays where it was scrolled.
TEST_F(TileAndTabTapsTest, ACatalogReadAgainWhileAFingerIsDownLeavesTheTapWhereItWas) {
  signIn();
  app_->router().go("/pos");
  ASSERT_TRUE(on("pos-screen"));
  auto storeAgain = [&](const std::string& table, const std::string& id) {
    // The row as the pull brings it: every column the terminal keeps, as it is now.
    const std::string row = text(
        "SELECT json_object('id', id, 'business_id', business_id, "
        "'name', name, 'position', position, 'is_active', is_active" +
        std::string(table == "products" ? ", 'category_id', category_id, 'price', price" : "") +
        ") FROM " + table + " WHERE id = '" + id + "'");
    runUntilDone(db_->syncDao().upsertMasterRecord(table, nlohmann::ordered_json::parse(row)));
    testing::waitNextFrame(*app_);
  };
  auto* scroll = testing::findAs<Gtk::ScrolledWindow>(*app_, "product-grid-scroll");
  ASSERT_NE(scroll, nullptr);

  // A tile of the sixth row, scrolled to as staff scroll to it.
  const std::string far =
      text("SELECT id FROM products WHERE is_active = 1 ORDER BY position LIMIT 1 OFFSET 20");
  Gtk::Widget* tile = drawn("product-tile-" + far);
  ASSERT_NE(tile, nullptr);
  testing::scrollIntoView(*tile);
  testing::letItBeRead(*tile);
  testing::displayPress(*tile);
  const double scrolled = scroll->get_vadjustment()->get_value();
  EXPECT_GT(scrolled, 0);
  storeAgain("products", far);
  storeAgain("products", "prod-green-tea");
  testing::displayRelease();
  EXPECT_TRUE(waitFor([&] { return items() == 1; })) << items();
  EXPECT_EQ(lineProducts(), std::vector<std::string>{far});
  EXPECT_EQ(scroll->get_vadjustment()->get_value(), scrolled);

  Gtk::Widget* tab = drawn("category-tab-cat-tea");
  ASSERT_NE(tab, nullptr);
  testing::letItBeRead(*tab);
  testing::displayPress(*tab);
  storeAgain("categories", "cat-tea");
  testing::displayRelease();
  EXPECT_TRUE(waitFor([&] { return tabSelected("category-tab-cat-tea"); }));
  EXPECT_TRUE(gone("product-tile-prod-croissant"));
  expectLaidOut("the tea tab taken while the catalog was read again");
}

}  // namespace
}  // namespace morvane

// A shift on the floor against the fake server: the demo floor arrives with the first load, an
// order is sent from a table, the kitchen works its round, the order moves to another table and
// is paid, and a dirty table is cleaned.
#include <gtest/gtest.h>

#include <string>

#include "app/providers/sales/cart_provider.h"
#include "app/services/api/api_client.h"
#include "app/services/sync/initial_sync_service.h"
#include "app/ui/widgets/common/press_settle.h"
#include "app/ui/widgets/floor/table_detail_sheet.h"
#include "tests/ui/screens/floor/floor_fixture.h"
#include "tests/ui/support/layout_check.h"
#include "tools/dev_server/demo_business.h"

namespace morvane {
namespace {

using testing::findAs;
using testing::findByName;

class FloorWalkthroughTest : public testing::DemoCafeFloorFixture {
 protected:
  void openSheetOf(const std::string& id) {
    clickWhenShown("table-card-" + id);
    ASSERT_TRUE(shows("table-sheet"));
    auto* sheet = findAs<TableDetailSheet>(*app_, "table-sheet");
    ASSERT_TRUE(waitFor([&] { return !sheet->loading(); }));
  }
};

TEST_F(FloorWalkthroughTest, AnOrderGoesFromItsTableThroughTheKitchenToAnotherTableAndIsPaid) {
  open("/tables", "table-grid-screen");
  ASSERT_TRUE(shows("table-card-table-1"));
  EXPECT_EQ(labelText("table-status-table-7"), "Reserved (2p)");
  EXPECT_EQ(labelText("table-status-table-8"), "Dirty (2p)");
  EXPECT_EQ(labelText("table-status-table-9"), "Available (2p)");
  EXPECT_TRUE(shows("zone-section-Main"));  // the table without a zone
  expectLaidOut("walkthrough-floor");

  // A free table starts its order on the sale screen; the send goes back to the floor.
  clickOn("table-card-table-1");
  ASSERT_TRUE(waitFor([&] { return screenName() == "pos-screen"; })) << screenName();
  ASSERT_TRUE(waitFor([&] { return cart().tableId == "table-1"; }));
  clickWhenShown("product-tile-prod-green-tea");
  clickOn("product-tile-prod-green-tea");
  ASSERT_TRUE(waitFor([&] { return cart().totalItems() == 2; }));
  clickOn("cart-send");
  clickWhenShown("dialog-action-tables");
  ASSERT_TRUE(waitFor([&] { return screenName() == "table-grid-screen"; })) << screenName();
  const std::string order = text("SELECT id FROM transactions WHERE table_id = 'table-1'");
  ASSERT_FALSE(order.empty());
  EXPECT_TRUE(waitFor([&] { return labelText("table-status-table-1") == "Occupied (4p)"; }));
  EXPECT_TRUE(findByName(*app_, "table-age-table-1")->get_visible());

  // The kitchen sees the round and works it off the board.
  open("/kitchen", "kitchen-display-screen");
  const std::string round =
      text("SELECT id FROM kitchen_orders WHERE transaction_id = '" + order + "'");
  ASSERT_TRUE(shows("kitchen-card-" + round));
  EXPECT_EQ(labelText("kitchen-course-" + round), "Course 1");
  expectLaidOut("walkthrough-kitchen");
  clickOn("kitchen-accept-" + round);
  clickWhenShown("kitchen-fire-" + round);
  ASSERT_TRUE(waitFor([&] { return labelText("kitchen-status-" + round) == "FIRED"; }));
  clickOn("kitchen-complete-" + round);
  ASSERT_TRUE(shows("kitchen-empty"));

  // The order moves from T1 to T2.
  open("/tables", "table-grid-screen");
  openSheetOf("table-1");
  EXPECT_EQ(labelText("table-round-state-1"), "Done");
  EXPECT_EQ(labelText("table-sheet-items"), "2 items total");
  expectLaidOut("walkthrough-sheet");
  clickOn("table-move");
  EXPECT_EQ(findByName(*app_, "move-tile-table-7"), nullptr);  // reserved
  EXPECT_EQ(findByName(*app_, "move-tile-table-9"), nullptr);  // "cleaning"
  // The table chosen is edged inside its border: no tile, nor "Move", moves under the next tap.
  ASSERT_TRUE(waitFor([&] { return findByName(*app_, "move-tile-table-2") != nullptr; }));
  Gtk::Widget& target = *findByName(*app_, "move-tile-table-2");
  testing::expectStillAround(target, "chose table 2", [&] { clickWhenShown("move-tile-table-2"); });
  clickOn("move-confirm");
  ASSERT_TRUE(waitFor([&] { return modals() == 0; }));
  EXPECT_TRUE(waitFor([&] { return labelText("table-status-table-2") == "Occupied (4p)"; }));
  EXPECT_EQ(labelText("table-status-table-1"), "Available (4p)");
  EXPECT_EQ(text("SELECT table_id FROM transactions WHERE id = '" + order + "'"), "table-2");

  // "New Order" takes the order up again on the sale screen, and it is paid there.
  openSheetOf("table-2");
  clickOn("table-new-order");
  ASSERT_TRUE(waitFor([&] { return cart().heldTxnId == order; }));
  EXPECT_EQ(cart().tableId, "table-2");
  payDueAmount();
  if (HasFatalFailure()) return;
  EXPECT_EQ(text("SELECT status FROM transactions WHERE id = '" + order + "'"), "completed");
  EXPECT_EQ(text("SELECT status || IFNULL(active_transaction_id, '-') FROM assets "
                 "WHERE id = 'table-2'"),
            "available-");

  // A dirty table is cleaned and shows free.
  open("/tables", "table-grid-screen");
  openSheetOf("table-8");
  EXPECT_EQ(labelText("table-sheet-message"), "This table needs cleaning.");
  clickOn("table-mark-clean");
  ASSERT_TRUE(waitFor([&] { return modals() == 0; }));
  EXPECT_TRUE(waitFor([&] { return labelText("table-status-table-8") == "Available (2p)"; }));
}

using std::chrono::milliseconds;
const milliseconds kGaps[] = {milliseconds(120), milliseconds(450), milliseconds(800),
                              milliseconds(1200)};

// A hurried double tap on the floor commits once: a move or a clean is made once, whatever the
// second tap reaches (the table drawn under the button opens its sale, which commits nothing). A
// free table's sale opens once; the second tap is at most one tap on that sale, a product in the
// cart on screen. Taps 1.2 s apart are a second, deliberate press on what is drawn there by then.
TEST_F(FloorWalkthroughTest, ADoubleTapOnTheFloorCommitsOnce) {
  addSale("order-1", "table-1", 600, 5250);
  open("/tables", "table-grid-screen");
  ASSERT_TRUE(shows("table-card-table-2"));
  for (const milliseconds gap : kGaps) {
    SCOPED_TRACE(std::to_string(gap.count()) + " ms");
    const bool hurried = gap < PressSettle::kSettle;
    // A free table: its sale opens, empty.
    moveOn();
    tapTwice("table-card-table-2", gap, [&] { return screenName() == "pos-screen"; });
    ASSERT_TRUE(waitFor([&] { return screenName() == "pos-screen"; })) << screenName();
    ASSERT_TRUE(waitFor([&] { return cart().tableId == "table-2"; }));
    testing::waitNextFrame(*app_);
    if (hurried) {
      EXPECT_LE(cart().totalItems(), 1);
    } else {
      EXPECT_EQ(cart().totalItems(), 1);
    }
    if (gap == milliseconds(800)) expectLaidOut("a free table tapped twice");
    container_.read(cartProvider)->clear();
    open("/tables", "table-grid-screen");

    // The order of T1 moves to T5; the button lies over the floor.
    exec(
        "UPDATE assets SET status = 'occupied', active_transaction_id = 'order-1' "
        "WHERE id = 'table-1'");
    exec(
        "UPDATE assets SET status = 'available', active_transaction_id = NULL "
        "WHERE id = 'table-5'");
    exec("UPDATE transactions SET table_id = 'table-1' WHERE id = 'order-1'");
    ASSERT_TRUE(waitFor([&] { return labelText("table-status-table-1") == "Occupied (4p)"; }));
    moveOn();
    openSheetOf("table-1");
    clickOn("table-move");
    clickWhenShown("move-tile-table-5");
    pressOver();
    tapTwice("move-confirm", gap, [&] { return modals() == 0; });
    EXPECT_TRUE(waitFor([&] {
      return text("SELECT table_id FROM transactions WHERE id = 'order-1'") == "table-5";
    }));
    EXPECT_EQ(text("SELECT group_concat(id || ' ' || status || ' ' || "
                   "IFNULL(active_transaction_id, '-'), ', ') FROM assets "
                   "WHERE id IN ('table-1', 'table-5') ORDER BY id"),
              "table-1 available -, table-5 occupied order-1");
    if (gap == milliseconds(800)) expectLaidOut("moved with a double tap");
    container_.read(cartProvider)->clear();
    open("/tables", "table-grid-screen");
    while (modals() > 0) dynamic_cast<OverlayHost&>(*app_).closeTop(std::nullopt);

    // A dirty table is cleaned.
    exec("UPDATE assets SET status = 'dirty', active_transaction_id = NULL WHERE id = 'table-8'");
    ASSERT_TRUE(waitFor([&] { return labelText("table-status-table-8") == "Dirty (2p)"; }));
    moveOn();
    openSheetOf("table-8");
    pressOver();
    tapTwice("table-mark-clean", gap, [&] { return modals() == 0; });
    EXPECT_TRUE(waitFor(
        [&] { return text("SELECT status FROM assets WHERE id = 'table-8'") == "available"; }));
    if (gap == milliseconds(800)) expectLaidOut("cleaned with a double tap");
    container_.read(cartProvider)->clear();
    open("/tables", "table-grid-screen");
    while (modals() > 0) dynamic_cast<OverlayHost&>(*app_).closeTop(std::nullopt);
  }
}

// Staff came to a free table three times, the last with a hurried double tap whose second tap
// added a product, left the sale screen with Back and opened the table again: the order left in
// the cart was held twice, listed twice among the tabs, and each copy could be paid.
TEST_F(FloorWalkthroughTest, ATableOrderLeftInTheCartIsHeldOnceAndPaidOnce) {
  open("/tables", "table-grid-screen");
  ASSERT_TRUE(shows("table-card-table-3"));
  for (const milliseconds gap : {milliseconds(200), milliseconds(120), milliseconds(800)}) {
    SCOPED_TRACE(std::to_string(gap.count()) + " ms");
    moveOn();
    tapTwice("table-card-table-3", gap, [&] { return screenName() == "pos-screen"; });
    ASSERT_TRUE(waitFor([&] { return screenName() == "pos-screen"; })) << screenName();
    ASSERT_TRUE(waitFor([&] { return cart().tableId == "table-3"; }));
    testing::waitNextFrame(*app_);
    moveOn();
    clickWhenShown("pos-back");
    ASSERT_TRUE(waitFor([&] { return location() == "/dashboard"; })) << location();
    open("/tables", "table-grid-screen");
  }
  ASSERT_EQ(cart().totalItems(), 1);  // the last double tap's second tap
  const double total = cart().grandTotal();
  moveOn();
  clickWhenShown("table-card-table-3");
  ASSERT_TRUE(waitFor([&] { return screenName() == "pos-screen"; })) << screenName();
  ASSERT_TRUE(waitFor([&] { return toast() == "T3 held"; })) << toast().raw();
  testing::pump();
  EXPECT_EQ(text("SELECT COUNT(*) FROM transactions WHERE status = 'held'"), "1") << text(
      "SELECT group_concat(id || ' ' || tab_name || ' ' || sync_status || ' ' || seq_no || ' ' || "
      "IFNULL(table_id, '-') || ' ' || grand_total, '; ') FROM transactions");

  // Open Tabs lists it once; closed and paid, nothing is left to pay again.
  open("/pos/tabs", "tabs-screen");
  const std::string held = text("SELECT id FROM transactions WHERE status = 'held'");
  ASSERT_TRUE(shows("tab-close-" + held));
  expectLaidOut("a table's order held once, among the tabs");
  moveOn();
  clickOn("tab-close-" + held);
  ASSERT_TRUE(waitFor([&] { return location() == "/pos/payment"; })) << location();
  EXPECT_EQ(cart().heldTxnId, held);
  EXPECT_DOUBLE_EQ(cart().grandTotal(), total);
  clickWhenShown("payment-chip-due");
  clickOn("payment-complete");
  ASSERT_TRUE(waitFor([&] { return location().rfind("/pos/receipt", 0) == 0; })) << location();
  EXPECT_EQ(text("SELECT group_concat(status) FROM transactions"), "completed");
}

// A long press opens a free table's sheet; once it is closed, the next tap on that card opens the
// table's sale, as any tap does.
TEST_F(FloorWalkthroughTest, ATapAfterALongPressOnACardIsTaken) {
  open("/tables", "table-grid-screen");
  ASSERT_TRUE(shows("table-card-table-3"));
  testing::pointerLongPress(*findByName(*app_, "table-card-table-3"));
  ASSERT_TRUE(shows("table-sheet"));
  EXPECT_EQ(labelText("table-sheet-name"), "T3");
  expectLaidOut("the sheet of a long-pressed free table");
  pressOver();
  testing::pointerTap(*findByName(*app_, "table-sheet-close"));
  ASSERT_TRUE(waitFor([&] { return modals() == 0; }));
  pressOver();
  testing::pointerTap(*findByName(*app_, "table-card-table-3"));
  ASSERT_TRUE(waitFor([&] { return screenName() == "pos-screen"; })) << screenName();
  EXPECT_EQ(cart().tableId, "table-3");
}

}  // namespace
}  // namespace morvane

// Room service on a terminal of the demo hotel: an order is built, placed and pushed, and open
// orders are delivered.
#include "app/ui/screens/hotel/room_service_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/utils/formatters.h"

#include "tests/ui/widgets/hotel/hotel_fixture.h"

namespace morvane::testing {
namespace {

// Drives the room service page through its named widgets and checks the outcome in up to three
// places: what is drawn, the row in room_service_orders, and what the hotel server received after
// syncNow(). SetUp leaves the page open with the guest picker and the menu shown, so a test starts
// from an empty order. The helpers look their widget up by name on each call and dereference the
// result, so they may be used only while it is on the page.
class RoomServiceScreenTest : public HotelFixture {
 protected:
  void SetUp() override {
    HotelFixture::SetUp();
    open("/hotel/room-service", "room-service-screen");
    ASSERT_TRUE(shows("rs-guests"));
    ASSERT_TRUE(shows("product-tile-prod-green-tea"));
  }
  RoomServiceScreen& screenShown() { return dynamic_cast<RoomServiceScreen&>(screen()); }
  Gtk::Button& placeButton() { return *findAs<Gtk::Button>(*app_, "rs-place-order"); }
  void chooseGuest(const std::string& id) {
    findAs<Gtk::ComboBoxText>(*app_, "rs-guests")->set_active_id(id);
    pump();
  }
  // Where a widget's top is drawn in the page's one column.
  int topInColumn(const std::string& name) {
    int x = 0, y = 0;
    // Both tops are measured from the column's own origin, which is what makes two results
    // comparable; x is filled in but not used.
    findByName(*app_, name)->translate_coordinates(*findByName(*app_, "rs-column"), 0, 0, x, y);
    return y;
  }
};

TEST_F(RoomServiceScreenTest, AnOrderIsBuiltPlacedDeliveredAndPushed) {
  EXPECT_EQ(labelText("rs-no-orders"), "No active orders");
  EXPECT_FALSE(findAs<Gtk::Revealer>(*app_, "rs-summary")->get_reveal_child());
  expectLaidOut("no guest, empty order");

  // The same product twice is one line of two; a line at one goes on minus.
  clickOn("product-tile-prod-green-tea");
  clickOn("product-tile-prod-green-tea");
  clickOn("product-tile-prod-latte");
  ASSERT_TRUE(shows("rs-line-prod-green-tea"));
  EXPECT_EQ(labelText("rs-line-qty-prod-green-tea"), "2");
  // Three taps make two lines: green tea at 2 and latte at 1, so one minus is enough to remove the
  // latte.
  EXPECT_EQ(screenShown().cart().lines().size(), 2u);
  clickOn("rs-minus-prod-latte");
  EXPECT_TRUE(gone("rs-line-prod-latte"));
  EXPECT_FALSE(placeButton().get_sensitive());  // no guest yet
  expectLaidOut("order without a guest");
  // Top to bottom: the guest, the menu, the order, the open orders; the tiles three to a row,
  // each with its name, its price and an add mark.
  testing::waitNextFrame(*app_);
  EXPECT_LT(topInColumn("rs-guests"), topInColumn("product-tile-prod-green-tea"));
  EXPECT_LT(topInColumn("product-tile-prod-green-tea"), topInColumn("rs-line-prod-green-tea"));
  EXPECT_LT(topInColumn("rs-place-order"), topInColumn("rs-no-orders"));
  Gtk::Widget& tile = *findByName(*app_, "product-tile-prod-green-tea");
  // Three tiles plus 16 pixels for the gaps between them must fill the grid, give or take 3 for
  // rounding: tiles of 200 need a grid of 613 to 619.
  EXPECT_NEAR(tile.get_allocated_width() * 3 + 16,
              findByName(*app_, "product-grid")->get_allocated_width(), 3);
  const std::vector<std::string> tileTexts = shownLabels(tile);
  EXPECT_NE(std::find(tileTexts.begin(), tileTexts.end(), "Green Tea"), tileTexts.end());
  EXPECT_NE(std::find(tileTexts.begin(), tileTexts.end(), Formatters::currency(2000)),
            tileTexts.end());
  bool addMark = false;
  std::vector<GtkWidget*> parts{tile.gobj()};
  // Walks the tile's widget tree breadth first. The loop goes by index because push_back may
  // reallocate the vector, which would invalidate iterators.
  for (std::size_t i = 0; i < parts.size(); ++i) {
    addMark = addMark || (GTK_IS_IMAGE(parts[i]) && gtk_widget_get_mapped(parts[i]));
    for (GtkWidget* child : allChildren(parts[i])) parts.push_back(child);
  }
  EXPECT_TRUE(addMark);

  chooseGuest("res-101");
  EXPECT_TRUE(placeButton().get_sensitive());
  findAs<Gtk::Switch>(*app_, "rs-charge-to-room")->set_active(false);
  findAs<Gtk::TextView>(*app_, "rs-instructions")->get_buffer()->set_text("No ice");
  expectLaidOut("order ready");
  clickOn("rs-place-order");
  ASSERT_TRUE(waitFor([&] { return toast() == "Order placed for Room 101"; }));
  // Placing clears the cart and the instructions, while the guest and the charge switch keep their
  // values for the next order.
  EXPECT_TRUE(screenShown().cart().empty());
  EXPECT_EQ(findAs<Gtk::TextView>(*app_, "rs-instructions")->get_buffer()->get_text(), "");
  EXPECT_EQ(screenShown().guest()->id, "res-101");
  EXPECT_FALSE(findAs<Gtk::Switch>(*app_, "rs-charge-to-room")->get_active());
  // There is no WHERE, so this relies on the order just placed being the table's only row.
  const std::string id = text("SELECT id FROM room_service_orders");
  // In SQL a NULL operand makes the whole concatenation NULL, so a match also shows that no column
  // here is NULL. The items are compared as text, so key order and "2000.0" count.
  EXPECT_EQ(text("SELECT items || '|' || charge_to_room || '|' || notes || '|' || status || '|' "
                 "|| sync_status FROM room_service_orders"),
            R"([{"product_id":"prod-green-tea","name":"Green Tea","quantity":2,)"
            R"("unit_price":2000.0}]|0|No ice|ordered|pending)");
  ASSERT_TRUE(shows("rs-order-" + id));
  EXPECT_EQ(labelText("rs-order-title-" + id), "Room 101 \u2014 Aung Min");
  EXPECT_EQ(labelText("rs-order-status-" + id), "ORDERED");
  expectLaidOut("one active order");

  syncNow();
  ASSERT_EQ(hotel_->roomServiceOrders.size(), 1u);
  // The local row's id travels as client_uuid, and the stored 0 for charge_to_room arrives as a
  // JSON false.
  EXPECT_EQ(hotel_->roomServiceOrders[0]["client_uuid"], id);
  EXPECT_EQ(hotel_->roomServiceOrders[0]["charge_to_room"], false);

  clickOn("rs-delivered-" + id);
  EXPECT_TRUE(gone("rs-order-" + id));
  // No second syncNow() comes before this check: delivering must not leave the row pending.
  EXPECT_EQ(text("SELECT status || '|' || sync_status FROM room_service_orders"),
            "delivered|synced");
}

TEST_F(RoomServiceScreenTest, AGuestWhoLeavesIsNoLongerChosenAndARoomlessStayReadsQuestionMark) {
  chooseGuest("res-walkin");
  ASSERT_TRUE(screenShown().guest().has_value());
  clickOn("product-tile-prod-green-tea");
  clickOn("rs-place-order");
  ASSERT_TRUE(waitFor([&] { return toast() == "Order placed for Room ?"; }));
  // room_name needs IFNULL or its NULL would swallow the result; room_id is an empty string, hence
  // nothing before the bar.
  EXPECT_EQ(text("SELECT room_id || '|' || IFNULL(room_name, 'NULL') FROM room_service_orders"),
            "|NULL");

  // Refills the cart, so that the button going insensitive below can only come from the lost
  // guest.
  clickOn("product-tile-prod-green-tea");
  // Changes the reservation behind the screen's back; the screen has to notice by itself, hence
  // the wait.
  exec("UPDATE hotel_reservations SET status = 'checked_out' WHERE id = 'res-walkin'");
  ASSERT_TRUE(waitFor([&] { return !screenShown().guest().has_value(); }));
  EXPECT_FALSE(placeButton().get_sensitive());
  EXPECT_EQ(screenShown().cart().lines().size(), 1u);  // the order being built stays
}

}  // namespace
}  // namespace morvane::testing

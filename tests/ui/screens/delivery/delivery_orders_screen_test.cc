// The delivery screen in the running app against the fake server: the café's orders by section and
// platform, an order taken from the channel through every step, a cancel kept and one confirmed, a
// refused step, and one socket however often the screen opens.
#include "app/ui/screens/delivery/delivery_orders_screen.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/providers/delivery/delivery_provider.h"
#include "app/ui/screens/delivery/delivery_order_card.h"
#include "tests/ui/screens/floor/floor_fixture.h"
#include "tools/dev_server/demo_delivery.h"

namespace morvane {
namespace {

using dev::DevReply;
using nlohmann::json;
using testing::findByName;

// Builds on the signed-in terminal with an open shift and puts demo delivery orders on the fake
// server. demo_ is the state the server answers from: a test that edits demo_->orders sees the
// change the next time the screen loads, while announce() also pushes the order over the open
// socket.
class DeliveryOrdersScreenTest : public testing::FloorFixture {
 protected:
  // The base set-up has to run first, as it signs the terminal in. The demo orders are dated from
  // the test clock, not the machine's, so the section for today does not depend on when the test
  // runs.
  void SetUp() override {
    FloorFixture::SetUp();
    storeIssuedTokens("u1");
    demo_ = dev::installDemoDelivery(server_, clock_->now());
  }
  // Waits for the channel as well as the screen, because a broadcast sent before the socket has
  // connected would reach nobody and the announced card would never show.
  void openDelivery() {
    open("/delivery", "delivery-orders-screen");
    ASSERT_TRUE(waitFor([&] { return container_.read(deliveryProvider)->connected(); }));
  }
  // The cast is to a reference, so it throws std::bad_cast if another screen is open.
  DeliveryOrdersScreen& delivery() { return dynamic_cast<DeliveryOrdersScreen&>(screen()); }
  // The section titles and card ids as listed, top to bottom.
  std::vector<std::string> listed() {
    std::vector<std::string> lines;
    for (Gtk::Widget* child : testing::findAs<Gtk::Box>(*app_, "delivery-list")->get_children()) {
      // Children that are not on screen are skipped, so the result is what a cashier would see.
      if (!child->get_mapped()) continue;
      if (auto* card = dynamic_cast<DeliveryOrderCard*>(child)) {
        // The two-space indent tells a card from a section title in the expected lists: "INCOMING"
        // is a title, "  dlv-101" a card.
        lines.push_back("  " + deliveryOrderId(card->order()));
      } else if (auto* label = dynamic_cast<Gtk::Label*>(child)) {
        lines.push_back(label->get_text());
      }
    }
    return lines;
  }
  // Gives the body of the latest POST to the path. With no such request it gives a marker text, so
  // a test can assert that nothing was sent without calling back() on an empty list.
  std::string body(const std::string& path) {
    const auto requests = server_.received("POST", "/api/v1" + path);
    return requests.empty() ? "(not sent)" : requests.back().body;
  }
  // A platform brings an order to the server, which announces it.
  void announce(const json& order) {
    // Kept at the front of the server's list too, so a later load still has the order. An id
    // announced twice is inserted twice here; nothing is replaced.
    demo_->orders.insert(demo_->orders.begin(), order);
    server_.broadcast("DeliveryOrderChannel",
                      {{"type", "new_delivery_order"}, {"delivery_order", order}});
  }

  std::shared_ptr<dev::DemoDelivery> demo_;
};

TEST_F(DeliveryOrdersScreenTest, TheCafesOrdersBySectionAndPlatform) {
  openDelivery();
  ASSERT_TRUE(shows("delivery-card-dlv-101"));
  EXPECT_EQ(listed(), (std::vector<std::string>{"INCOMING", "  dlv-101", "  dlv-102", "IN KITCHEN",
                                                "  dlv-103", "  dlv-104", "  dlv-105", "  dlv-106",
                                                "COMPLETED TODAY", "  dlv-107"}));
  EXPECT_EQ(labelText("delivery-badge-dlv-101"), "Grab");
  EXPECT_EQ(labelText("delivery-number-dlv-101"), "GR-5521");
  EXPECT_EQ(labelText("delivery-phone-dlv-101"), "09 420 111 222");
  EXPECT_EQ(labelText("delivery-fee-dlv-101"), "Delivery fee: 2500 MMK");
  EXPECT_EQ(dynamic_cast<Gtk::Button*>(findByName(*app_, "delivery-action-dlv-101"))->get_label(),
            "Confirm Order");
  EXPECT_EQ(dynamic_cast<Gtk::Button*>(findByName(*app_, "delivery-action-dlv-103"))->get_label(),
            "Start Preparing");
  EXPECT_EQ(labelText("delivery-badge-dlv-106"), "Custom");  // no platform
  EXPECT_EQ(findByName(*app_, "delivery-fee-dlv-103"), nullptr);  // fee 0
  // A completed order offers neither a next step nor a cancel, so both lookups must find nothing.
  EXPECT_EQ(findByName(*app_, "delivery-action-dlv-107"), nullptr);
  EXPECT_EQ(findByName(*app_, "delivery-cancel-dlv-107"), nullptr);
  expectLaidOut("orders");

  clickOn("delivery-chip-grab");
  // A section left without a matching order loses its title as well: no Grab order is in the
  // kitchen, so "IN KITCHEN" goes.
  EXPECT_EQ(listed(), (std::vector<std::string>{"INCOMING", "  dlv-101", "COMPLETED TODAY",
                                                "  dlv-107"}));
  clickOn("delivery-chip-custom");
  // An order without a platform wears the "Custom" badge, but the chip matches only orders whose
  // platform really is custom.
  EXPECT_EQ(listed(), (std::vector<std::string>{"IN KITCHEN", "  dlv-105"}));  // not dlv-106
  clickOn("delivery-chip-morvane_online");
  EXPECT_EQ(listed(), (std::vector<std::string>{"IN KITCHEN", "  dlv-104"}));
  // The selected chip's label is white on the accent.
  auto* chip = dynamic_cast<Gtk::Button*>(findByName(*app_, "delivery-chip-morvane_online"));
  const Gdk::RGBA label = chip->get_child()->get_style_context()->get_color(chip->get_state_flags());
  EXPECT_EQ(label.to_string(), "rgb(255,255,255)");
  expectLaidOut("one platform");
}

TEST_F(DeliveryOrdersScreenTest, AnOrderFromTheChannelGoesThroughEveryStep) {
  openDelivery();
  // The name and notes hold characters that Pango markup would interpret. The labels must show
  // them literally, tags and ampersand included.
  announce({{"id", "dlv-500"},
            {"status", "pending"},
            {"platform", "foodpanda"},
            {"customer_info", {{"name", "<i>Tom</i> & Jerry"}, {"phone", "09 1"}}},
            {"delivery_fee", 2500.6},
            {"notes", "Gate <code> is 4#21"}});
  ASSERT_TRUE(shows("delivery-card-dlv-500"));
  // Index 0 is the "INCOMING" title, so index 1 is the top card: the new order goes above those
  // already waiting.
  EXPECT_EQ(listed()[1], "  dlv-500");
  EXPECT_EQ(labelText("delivery-customer-dlv-500"), "<i>Tom</i> & Jerry");
  EXPECT_EQ(labelText("delivery-notes-dlv-500"), "Gate <code> is 4#21");
  // 2500.6 is rounded to 2501; dropping the fraction would give 2500.
  EXPECT_EQ(labelText("delivery-fee-dlv-500"), "Delivery fee: 2501 MMK");
  expectLaidOut("new order");

  // One press of the main button: the last part of the path it must post to, and the label the
  // button must carry afterwards.
  struct Step {
    const char* path;
    const char* next;  // the main button afterwards; empty: none
  };
  const Step steps[] = {{"confirm", "Start Preparing"},
                        {"prepare", "Mark Ready"},
                        {"ready", "Mark Picked Up"},
                        {"pick_up", ""}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.path);
    clickOn("delivery-action-dlv-500");
    ASSERT_TRUE(waitFor([&] {
      return server_.count("POST", std::string("/api/v1/delivery_orders/dlv-500/") + step.path) == 1;
    }));
    // Waits for the new label before the next round, since a click on a card not yet updated would
    // repeat the old step. After pick_up no button is left, which is checked below the loop.
    if (*step.next) {
      ASSERT_TRUE(waitFor([&] {
        auto* button = dynamic_cast<Gtk::Button*>(findByName(*app_, "delivery-action-dlv-500"));
        return button != nullptr && button->get_label() == step.next;
      }));
    }
  }
  // With no driver entered, driver_info is still sent, as an empty object.
  EXPECT_EQ(body("/delivery_orders/dlv-500/pick_up"), R"({"driver_info":{}})");
  ASSERT_TRUE(gone("delivery-action-dlv-500"));
  // Created without a date: counted as today's, first as it came first.
  const auto lines = listed();
  // Guards the iterator arithmetic below, which needs at least three lines.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
            (std::vector<std::string>{"COMPLETED TODAY", "  dlv-500", "  dlv-107"}));
  expectLaidOut("picked up");
}

TEST_F(DeliveryOrdersScreenTest, CancellingAsksFirstAndARefusalKeepsTheCard) {
  openDelivery();
  clickWhenShown("delivery-cancel-dlv-102");
  ASSERT_TRUE(shows("dialog-action-keep"));
  EXPECT_EQ(labelText("dialog-title"), "Cancel Order");
  expectLaidOut("cancel dialog");
  clickOn("dialog-action-keep");
  // The dialog must be closed before the check that nothing was sent, so that the answer "keep"
  // has been handled.
  ASSERT_TRUE(waitFor([&] { return modals() == 0; }));
  EXPECT_EQ(body("/delivery_orders/dlv-102/cancel"), "(not sent)");
  EXPECT_TRUE(shows("delivery-card-dlv-102"));

  clickOn("delivery-cancel-dlv-102");
  clickWhenShown("dialog-action-cancel");
  ASSERT_TRUE(gone("delivery-card-dlv-102"));
  EXPECT_EQ(body("/delivery_orders/dlv-102/cancel"), R"({"reason":"Cancelled by staff"})");

  // Scripts a refusal for this one path; the toast must carry the server's own words and the card
  // must keep its button and place.
  server_.script("POST", "/api/v1/delivery_orders/dlv-101/confirm",
                 {DevReply::error(422, "Grab already reassigned this order")});
  clickOn("delivery-action-dlv-101");
  ASSERT_TRUE(waitFor([&] { return !toast().empty(); }));
  EXPECT_EQ(toast(), "Action failed: Grab already reassigned this order");
  EXPECT_EQ(dynamic_cast<Gtk::Button*>(findByName(*app_, "delivery-action-dlv-101"))->get_label(),
            "Confirm Order");
  EXPECT_EQ(listed()[1], "  dlv-101");
  expectLaidOut("refused");

  // A captive portal's page answering 200 is not the server's word: the order stays as it was.
  server_.script("POST", "/api/v1/delivery_orders/dlv-101/confirm",
                 {DevReply::text(200, "<html>Sign in to the Wi-Fi</html>", "text/html")});
  clickOn("delivery-action-dlv-101");
  // The toast of the earlier refusal may still be up, so waiting for any text would prove nothing;
  // this waits for the new wording.
  ASSERT_TRUE(waitFor([&] { return toast().find("not confirmed") != std::string::npos; }))
      << toast();
  EXPECT_EQ(toast(),
            "Action failed: not confirmed by the server (its answer did not name this order as "
            "confirmed). Nothing was changed on this terminal.");
  EXPECT_EQ(dynamic_cast<Gtk::Button*>(findByName(*app_, "delivery-action-dlv-101"))->get_label(),
            "Confirm Order");
  expectLaidOut("not confirmed");
}

// A busy day's list opens with the cards that fit and the rest follow as it is scrolled down, each
// order once and in its section's order.
TEST_F(DeliveryOrdersScreenTest, ALongListIsBuiltAsItIsScrolled) {
  // The orders are replaced before the screen opens, because it reads them as it loads.
  demo_->orders.clear();
  // Orders 0 to 29 are pending and 30 to 49 ready, which gives two sections. Padded ids keep the
  // names regular, from bulk-00 to bulk-49.
  for (int i = 0; i < 50; ++i) {
    demo_->orders.push_back({{"id", fmt::format("bulk-{:02d}", i)},
                             {"status", i < 30 ? "pending" : "ready"},
                             {"platform", "grab"},
                             {"customer_info", {{"name", fmt::format("Guest {}", i)}}}});
  }
  openDelivery();
  ASSERT_TRUE(shows("delivery-card-bulk-00"));
  // Fewer than 50 cards shows that the list was not built in one go.
  EXPECT_LT(delivery().cards().size(), 50u);
  EXPECT_EQ(findByName(*app_, "delivery-card-bulk-49"), nullptr);
  expectLaidOut("the first cards of a long list");

  auto* scroll = dynamic_cast<Gtk::ScrolledWindow*>(findByName(*app_, "delivery-list")->get_ancestor(
      Gtk::ScrolledWindow::get_type()));
  ASSERT_NE(scroll, nullptr);
  // Each poll scrolls to the bottom again, as the height grows with every batch of cards; a single
  // jump would stop at the end of those built so far. Upper less page size is the furthest the
  // view can scroll.
  const bool allBuilt = waitFor([&] {
    const auto shown = scroll->get_vadjustment();
    shown->set_value(shown->get_upper() - shown->get_page_size());
    return findByName(*app_, "delivery-card-bulk-49") != nullptr;
  });
  ASSERT_TRUE(allBuilt);
  std::vector<std::string> expected{"INCOMING"};
  for (int i = 0; i < 50; ++i) {
    // The second title comes just before bulk-30, making 52 lines in all: 50 cards and two titles.
    if (i == 30) expected.push_back("IN KITCHEN");
    expected.push_back(fmt::format("  bulk-{:02d}", i));
  }
  EXPECT_EQ(listed(), expected);
  expectLaidOut("the end of a long list");
}

TEST_F(DeliveryOrdersScreenTest, FiveVisitsLeaveOneSocketAndAnOrderListedOnce) {
  // Leaves for the dashboard after each visit, so every round opens the screen afresh.
  for (int visit = 0; visit < 5; ++visit) {
    openDelivery();
    open("/dashboard", "dashboard-screen");
  }
  openDelivery();
  EXPECT_EQ(server_.cableClientCount(), 1u);
  announce({{"id", "dlv-600"}, {"status", "pending"}});
  ASSERT_TRUE(shows("delivery-card-dlv-600"));
  // Announced again: the card listed stays as it is, once.
  announce({{"id", "dlv-600"}, {"status", "pending"}, {"notes", "second"}});
  // A later order serves as a marker: once its card shows, the repeated dlv-600 sent before it has
  // had its turn, and the checks below are not made too early.
  announce({{"id", "dlv-601"}, {"status", "pending"}});
  ASSERT_TRUE(shows("delivery-card-dlv-601"));
  // The repeat carried notes and the first did not, so a notes label would mean that the listed
  // card had been replaced.
  EXPECT_EQ(findByName(*app_, "delivery-notes-dlv-600"), nullptr);
  const auto lines = listed();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "  dlv-600"), 1);

  // A list of nothing: the empty page.
  demo_->orders.clear();
  // The screen is left and opened again so that it loads the emptied list.
  open("/dashboard", "dashboard-screen");
  open("/delivery", "delivery-orders-screen");
  ASSERT_TRUE(shows("delivery-empty"));
  expectLaidOut("no orders");
}

}  // namespace
}  // namespace morvane

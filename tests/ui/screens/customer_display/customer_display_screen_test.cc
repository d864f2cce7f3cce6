// The customer display in the running app, fed through the fake server's realtime channel under
// the fake clock: the welcome and its clock, a cart, a payment and the return to the welcome, the
// connection dot, and one socket however often the display is opened.
#include "app/ui/screens/customer_display/customer_display_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/providers/auth/auth_provider.h"
#include "app/providers/customer_display/customer_display_provider.h"
#include "app/utils/app_colors.h"
#include "app/utils/formatters.h"
#include "tests/ui/screens/floor/floor_fixture.h"
#include "tools/dev_server/demo_display.h"

namespace morvane {
namespace {

using nlohmann::json;
using std::chrono::seconds;
using testing::findByName;

// The helpers join both ends of the display: `say` broadcasts as the server would, while
// `display`, `dot` and the label checks read what the screen made of it. A broadcast is handled
// only once the loop runs, so the tests wait for its effect instead of asserting straight after
// sending.
class CustomerDisplayScreenTest : public testing::FloorFixture {
 protected:
  // The base set-up is called by hand because this override replaces it; without the call nothing
  // the fixture builds would be there for the tokens.
  void SetUp() override {
    FloorFixture::SetUp();
    storeIssuedTokens("u1");
  }
  void openDisplay() { open("/customer-display", "customer-display-screen"); }
  // The cast is to a reference, so it throws if another screen is shown and the test ends there
  // instead of reading the wrong screen.
  CustomerDisplayScreen& display() { return dynamic_cast<CustomerDisplayScreen&>(screen()); }
  bool confirmed() {
    return waitFor([&] { return container_.read(customerDisplayProvider)->connected(); });
  }
  // The dot as drawn: its centre pixel.
  Color dot() {
    // A change of state reaches the pixels only with the next frame, so the helper waits for one
    // before it samples the dot; otherwise it could read the old colour.
    auto& widget = *findByName(*app_, "customer-display-dot");
    testing::waitNextFrame(widget);
    return testing::pixelAt(*app_, widget, 5, 5);
  }
  void say(const json& message) { server_.broadcast("CustomerDisplayChannel", message); }
};

TEST_F(CustomerDisplayScreenTest, TheWelcomeShowsTheBusinessAndAClockThatTicks) {
  openDisplay();
  EXPECT_EQ(display().shownView(), "idle");
  EXPECT_EQ(labelText("customer-display-business"), "Harbour Cafe");
  EXPECT_EQ(labelText("customer-display-clock"), displayClockText(clock_->now()));
  const Glib::ustring before = labelText("customer-display-clock");
  // The displayed time follows the fake clock, so one second passes without real waiting, and the
  // label must already have changed when `advance` returns.
  clock_->advance(seconds(1));
  EXPECT_NE(labelText("customer-display-clock"), before);
  EXPECT_EQ(labelText("customer-display-clock"), displayClockText(clock_->now()));
  EXPECT_EQ(labelText("customer-display-clock").size(), 8u);  // HH:mm:ss
  ASSERT_TRUE(confirmed());
  EXPECT_TRUE(testing::near(dot(), AppColors::success, 40)) << testing::hex(dot());
  expectLaidOut("welcome");

  // No business name signed in: the product's own name.
  container_.read(authProvider)->setAuthenticated("b1", "", "harbour", "u1", "Mina", "owner", "fnb");
  // The display is left and opened again after the sign-in state changes, so the empty business
  // name is checked on a new opening, not as a live update.
  open("/dashboard", "dashboard-screen");
  openDisplay();
  EXPECT_EQ(labelText("customer-display-business"), "Morvane");
}

TEST_F(CustomerDisplayScreenTest, ACartThenAPaymentThenTheWelcomeAgain) {
  openDisplay();
  ASSERT_TRUE(confirmed());
  // The sums agree with the lines as shown: 2 x 3,500 is 7,000, the second line counts as 2 x
  // 2,000, which makes 11,000, and the 500 discount leaves 10,500. The tags and ampersand in the
  // first name must appear as plain text, not be taken as markup.
  say({{"type", "cart_update"},
       {"transaction",
        {{"items",
          {{{"name", "Iced <b>Latte</b> & cream"}, {"quantity", 2}, {"unit_price", 3500}},
           {{"name", "Croissant"}, {"quantity", 2.7}, {"unit_price", 2000}}}},
         {"subtotal", 11000},
         {"tax_total", 0},
         {"discount_total", 500},
         {"total", 10500}}}});
  ASSERT_TRUE(waitFor([&] { return display().shownView() == "order"; }));
  EXPECT_EQ(labelText("customer-display-name-0"), "Iced <b>Latte</b> & cream");
  EXPECT_EQ(labelText("customer-display-qty-0"), "2");
  EXPECT_EQ(labelText("customer-display-line-0"), "7,000 K");
  // A quantity of 2.7 is cut to 2, not rounded to 3, and the line total uses the cut value: 4,000
  // and not 5,400.
  EXPECT_EQ(labelText("customer-display-qty-1"), "2");
  EXPECT_EQ(labelText("customer-display-unit-1"), "2,000 K");
  EXPECT_EQ(labelText("customer-display-line-1"), "4,000 K");
  EXPECT_EQ(labelText("customer-display-subtotal"), "11,000 K");
  // A row with nothing to say stays in the widget tree and can still be found by name, so being
  // mapped is what tells whether the customer sees it.
  EXPECT_FALSE(findByName(*app_, "customer-display-tax-row")->get_mapped());
  EXPECT_TRUE(findByName(*app_, "customer-display-discount-row")->get_mapped());
  // The message carries the discount as a positive 500; the display turns it into a deduction.
  EXPECT_EQ(labelText("customer-display-discount"), Formatters::currency(-500));
  EXPECT_EQ(labelText("customer-display-total"), "10,500 K");
  expectLaidOut("order");

  // A shorter cart with no discount: the rows that are left, Subtotal and Total only.
  say({{"type", "cart_update"},
       {"transaction", {{"items", {{{"name", "Tea"}, {"unit_price", 1500}}}}, {"subtotal", 1500},
                        {"total", 1500}}}});
  // The view is already "order" from the first cart, so waiting for the view would pass before the
  // new message is handled. The new total is what proves it arrived.
  ASSERT_TRUE(waitFor([&] { return labelText("customer-display-total") == "1,500 K"; }));
  EXPECT_FALSE(findByName(*app_, "customer-display-discount-row")->get_mapped());
  EXPECT_FALSE(findByName(*app_, "customer-display-qty-1")->get_mapped());

  // The payment carries no total of its own, so the thanks must show the one kept from the last
  // cart, 1,500.
  say({{"type", "payment_complete"}, {"transaction", json::object()}});
  ASSERT_TRUE(waitFor([&] { return display().shownView() == "thankYou"; }));
  EXPECT_EQ(labelText("customer-display-thanks-total"), "1,500 K");
  // A green check-circle: its ring is drawn left of the tick, where a plain tick leaves the
  // background.
  auto& icon = *findByName(*app_, "customer-display-thanks-icon");
  testing::waitNextFrame(icon);
  const Color ring = testing::pixelAt(*app_, icon, icon.get_allocated_width() / 2 - 39,
                                      icon.get_allocated_height() / 2);
  EXPECT_TRUE(testing::near(ring, AppColors::success, 60)) << testing::hex(ring);
  expectLaidOut("thank you");
  // The thanks last five seconds of the fake clock: still there after four, gone with the fifth.
  // Both sides are checked so that neither a shorter nor a longer stay passes.
  clock_->advance(seconds(4));
  EXPECT_EQ(display().shownView(), "thankYou");
  clock_->advance(seconds(1));
  EXPECT_EQ(display().shownView(), "idle");
}

// The demo server's own scene, as a newcomer's display shows it under the demo server.
TEST_F(CustomerDisplayScreenTest, TheDemoSceneGrowsAnOrderThenThanksForItsPayment) {
  openDisplay();
  ASSERT_TRUE(confirmed());
  dev::DemoDisplayScene scene;
  int lines = 0;
  // `message` gives what the current step will send without sending it; `advance` sends it and
  // moves on. Reading comes first so that the expected values belong to the message about to go
  // out.
  while (auto message = dev::DemoDisplayScene::message(scene.step())) {
    // Leaving before `advance` keeps the scene on its payment step, which is read and sent after
    // the loop.
    if ((*message)["type"] != "cart_update") break;
    const json& order = (*message)["transaction"];
    scene.advance(server_);
    ++lines;
    const std::string total = Formatters::currency(order["total"].get<double>());
    // The new total marks this step's message as shown, so the checks below do not read the order
    // of the step before.
    ASSERT_TRUE(waitFor([&] { return labelText("customer-display-total") == total; })) << lines;
    EXPECT_EQ(display().shownView(), "order");
    // Each message adds one item at the end and rows count from 0, so after the third message the
    // newest name is in row 2.
    const std::string last = "customer-display-name-" + std::to_string(lines - 1);
    EXPECT_EQ(labelText(last), order["items"].back()["name"].get<std::string>());
    EXPECT_TRUE(findByName(*app_, last)->get_mapped());
  }
  // At least two carts are needed to see the order grow; this also catches a scene whose first
  // message is no cart, where the loop would check nothing.
  ASSERT_GE(lines, 2);
  expectLaidOut("the demo order");
  const auto payment = dev::DemoDisplayScene::message(scene.step());
  ASSERT_TRUE(payment);
  scene.advance(server_);
  ASSERT_TRUE(waitFor([&] { return display().shownView() == "thankYou"; }));
  EXPECT_EQ(labelText("customer-display-thanks-total"),
            Formatters::currency((*payment)["transaction"]["total"].get<double>()));
  expectLaidOut("the demo order paid");
}

TEST_F(CustomerDisplayScreenTest, ReopeningShowsTheWelcomeWithARedDotAndKeepsOneSocket) {
  for (int visit = 0; visit < 5; ++visit) {
    SCOPED_TRACE(visit);
    // As the screen is built, before the loop has read the server's confirmation.
    app_->router().go("/customer-display");
    ASSERT_EQ(screenName(), "customer-display-screen");
    auto& built = dynamic_cast<CustomerDisplayScreen&>(*app_->routerView().currentScreen());
    EXPECT_EQ(built.shownView(), "idle");
    EXPECT_FALSE(findByName(*app_, "customer-display-dot")->get_style_context()->has_class("connected"));
    ASSERT_TRUE(confirmed());
    EXPECT_TRUE(testing::near(dot(), AppColors::success, 40)) << testing::hex(dot());
    // The totals run 100, 200 and so on to 500, so the amount on show at the end tells which
    // visit's cart it is.
    say({{"type", "cart_update"}, {"transaction", {{"total", 100 * (visit + 1)}}}});
    ASSERT_TRUE(waitFor([&] { return display().shownView() == "order"; }));
    // The fifth visit stays on the display, as the checks after the loop need it open and
    // connected.
    if (visit < 4) open("/dashboard", "dashboard-screen");
  }
  // Each visit opens a socket of its own, and the server may notice the closing of an earlier one
  // a little later, so the count is waited for.
  ASSERT_TRUE(waitFor([&] { return server_.cableClientCount() == 1; }));
  EXPECT_EQ(labelText("customer-display-total"), "500 K");

  // The server closes the socket: red, and nothing reconnects.
  server_.closeCableClients();
  ASSERT_TRUE(waitFor([&] { return !container_.read(customerDisplayProvider)->connected(); }));
  EXPECT_TRUE(testing::near(dot(), AppColors::error, 40)) << testing::hex(dot());
  // Five requests are one for each visit; a sixth would be a reconnect after the server closed the
  // socket.
  EXPECT_EQ(server_.count("GET", "/cable"), 5u);
  expectLaidOut("connection lost");
}

}  // namespace
}  // namespace morvane

// The customer display's state against the fake server's realtime channel, under the fake clock:
// the messages it applies and refuses, the thank-you's return to idle, and one subscription however
// often the screen opens.
#include "app/providers/customer_display/customer_display_provider.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/core/event_loop.h"
#include "app/services/api/api_client.h"
#include "app/utils/formatters.h"
#include "tests/support/fake_clock.h"
#include "tests/support/realtime_test_support.h"

namespace morvane {
namespace {

using nlohmann::json;
using std::chrono::seconds;

json cart(json transaction) { return {{"type", "cart_update"}, {"transaction", transaction}}; }
json paid(json transaction) { return {{"type", "payment_complete"}, {"transaction", transaction}}; }

// Drives a CustomerDisplayNotifier either over the fake server's socket or by calling
// handleMessage directly, which needs no connection. The published counter tells a message that
// was ignored from one that was applied without a visible difference.
class CustomerDisplayProviderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    display = std::make_unique<CustomerDisplayNotifier>(CustomerDisplayNotifier::Dependencies{
        .clock = &clock,
        .makeClient = [this] { return realtime.client(); },
        .wsUrl = [this] { return realtime.server.cableUrl(); }});
    changes = display->listen([this](const CustomerDisplayData&) { ++published; });
  }
  void TearDown() override {
    // The listener is cancelled before dispose(), so nothing published during shutdown reaches the
    // fixture's counter.
    changes.cancel();
    display->dispose();
  }

  void open() { runUntilDone(display->connect()); }
  bool green() {
    return pumpUntil([&] { return display->connected(); });
  }
  // Broadcasts and waits until the display published something.
  void say(const json& message) {
    // The count is taken before the broadcast; taken after it, an update that had already arrived
    // would be missed and the wait would run out.
    const int before = published;
    realtime.server.broadcast("CustomerDisplayChannel", message);
    ASSERT_TRUE(pumpUntil([&] { return published > before; }));
  }

  // The display holds a pointer to the clock and callbacks that use this server, so both are
  // declared before it and destroyed after it.
  testing::RealtimeServer realtime;
  testing::FakeClock clock;
  std::unique_ptr<CustomerDisplayNotifier> display;
  Subscription changes;
  int published = 0;
};

TEST_F(CustomerDisplayProviderTest, SubscribesWithTheTokenAndShowsTheCartItIsSent) {
  open();
  ASSERT_TRUE(green());
  EXPECT_EQ(realtime.subscriptions(), std::vector<std::string>{R"({"channel":"CustomerDisplayChannel"})"});
  const auto handshake = realtime.server.received("GET", "/cable");
  ASSERT_EQ(handshake.size(), 1u);
  // The token in the socket's query is the stored "jwt" value, so opening the display depends on
  // the store having one.
  EXPECT_EQ(handshake[0].query.at("token"), realtime.store->values.at("jwt"));

  say(cart({{"items", {{{"name", "Latte"}, {"quantity", 2}, {"unit_price", 3500}}}},
            {"subtotal", 7000},
            {"tax_total", 350},
            {"discount_total", 500},
            {"total", 6850}}));
  const CustomerDisplayData& data = display->state();
  EXPECT_EQ(data.state, DisplayState::order);
  ASSERT_EQ(data.items.size(), 1u);
  EXPECT_EQ(data.subtotal, 7000);
  EXPECT_EQ(data.taxTotal, 350);
  EXPECT_EQ(data.discountTotal, 500);
  EXPECT_EQ(data.total, 6850);

  // Leaving the screen: the welcome again, a red dot, no socket.
  display->disconnect();
  EXPECT_EQ(display->state().state, DisplayState::idle);
  EXPECT_TRUE(display->state().items.empty());
  EXPECT_FALSE(display->connected());
  EXPECT_TRUE(realtime.settled(0));
}

TEST_F(CustomerDisplayProviderTest, MessagesOfAnotherShapeChangeNothing) {
  // Starts from a visible order with a total of 100, so a refused message that cleared or replaced
  // anything would show.
  display->handleMessage(cart({{"items", {{{"name", "Tea"}}}}, {"subtotal", 100}, {"total", 100}}));
  const CustomerDisplayData before = display->state();
  const int publishedBefore = published;
  // One member of the wrong type refuses the whole message: a total sent as the text "1000" isn't
  // converted, and the rest of the cart isn't applied without it.
  const json refused[] = {
      {{"type", 5}, {"transaction", {{"total", 1}}}},
      {{"type", "price_check"}, {"transaction", {{"total", 1}}}},
      {{"type", "cart_update"}, {"transaction", "not an object"}},
      {{"type", "cart_update"}, {"transaction", json::array()}},
      cart({{"total", "1000"}}),
      cart({{"subtotal", true}}),
      cart({{"tax_total", json::object()}}),
      cart({{"items", "Tea"}}),
      {{"type", "payment_complete"}, {"transaction", 12}},
      paid({{"total", "12"}}),
  };
  for (const json& message : refused) {
    display->handleMessage(message);
    EXPECT_EQ(display->state().state, DisplayState::order) << message.dump();
  }
  // A refused message doesn't even notify the listeners, so the screen isn't redrawn with the same
  // data.
  EXPECT_EQ(published, publishedBefore);
  EXPECT_EQ(display->state().total, before.total);
  EXPECT_EQ(display->state().items, before.items);

  // Absent members read as nothing: an empty order of 0.
  display->handleMessage({{"type", "cart_update"}});
  EXPECT_EQ(display->state().state, DisplayState::order);
  EXPECT_TRUE(display->state().items.empty());
  EXPECT_EQ(display->state().total, 0);
}

TEST_F(CustomerDisplayProviderTest, ALineShowsItsTruncatedQuantityAndItsTotal) {
  struct Case {
    json item;
    std::string name;
    long long quantity;
    double unit;
    double total;
  };
  // Without a total, the line multiplies the truncated quantity by the unit price: 2.7 becomes 2,
  // and 2 × 1500 = 3000. A total that was sent wins, so 4000 stands although 3 × 1500 is 4500.
  // Within an item a member of the wrong type falls back to its default instead of refusing the
  // message: the quantity "2" counts as 1, giving 1 × 500 = 500.
  const Case cases[] = {
      {{{"name", "Cake"}, {"quantity", 2.7}, {"unit_price", 1500}}, "Cake", 2, 1500, 3000},
      {{{"name", "Cake"}, {"quantity", 3}, {"unit_price", 1500}, {"total", 4000}}, "Cake", 3, 1500,
       4000},
      {json::object(), "", 1, 0, 0},
      {{{"name", 7}, {"quantity", "2"}, {"unit_price", 500}}, "", 1, 500, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item.dump());
    const CustomerDisplayLine line = customerDisplayLine(c.item);
    EXPECT_EQ(line.name, c.name);
    EXPECT_EQ(line.quantity, c.quantity);
    EXPECT_EQ(line.unitPrice, c.unit);
    EXPECT_EQ(line.lineTotal, c.total);
  }
}

TEST_F(CustomerDisplayProviderTest, TheThankYouStaysFiveSecondsAfterTheLastPayment) {
  display->handleMessage(cart({{"subtotal", 9000}, {"total", 9000}}));
  display->handleMessage({{"type", "payment_complete"}});  // no transaction: the last total
  EXPECT_EQ(display->state().state, DisplayState::thankYou);
  EXPECT_EQ(display->state().total, 9000);
  clock.advance(seconds(2));
  // The second payment at 2 s starts the five seconds again, so the thank-you ends at 7 s. Had the
  // first timer kept running, it would have ended at 5 s, before the check at 6 s.
  display->handleMessage(paid({{"total", 9500}}));
  clock.advance(seconds(4));  // 6 s after the first, 4 s after the second
  EXPECT_EQ(display->state().state, DisplayState::thankYou);
  EXPECT_EQ(display->state().total, 9500);
  clock.advance(seconds(1));
  EXPECT_EQ(display->state().state, DisplayState::idle);
  EXPECT_EQ(display->state().total, 0);

  // The next customer's cart during the thank-you stays on screen.
  display->handleMessage(paid({{"total", 100}}));
  clock.advance(seconds(3));
  // The cart arrives 3 s into the thank-you and cancels its timer. A timer left running would put
  // the display back to idle 2 s later and wipe the new order; the zero pending timers below
  // confirm that it is gone.
  display->handleMessage(cart({{"total", 2500}}));
  clock.advance(seconds(10));
  EXPECT_EQ(display->state().state, DisplayState::order);
  EXPECT_EQ(display->state().total, 2500);
  EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_F(CustomerDisplayProviderTest, ReopeningFiveTimesLeavesOneSocketAndOneListener) {
  for (int visit = 0; visit < 5; ++visit) {
    open();
    ASSERT_TRUE(green());
    // The last visit stays open, so one socket is expected to remain for the broadcast below.
    if (visit < 4) display->disconnect();
  }
  ASSERT_TRUE(realtime.settled(1));
  const int before = published;
  // A second listener would publish within the same delivery; a second socket is closed.
  say(cart({{"total", 1200}}));
  // One message raises the counter by exactly one; a listener left over from an earlier visit
  // would raise it further.
  EXPECT_EQ(published, before + 1);

  // Connecting again while subscribed keeps the socket.
  open();
  EXPECT_TRUE(display->connected());
  // The five visits made five handshakes, and the extra open() on a live subscription added none.
  EXPECT_EQ(realtime.server.count("GET", "/cable"), 5u);
}

TEST_F(CustomerDisplayProviderTest, ARefusedOrClosedChannelLeavesTheDotRed) {
  realtime.server.rejectChannel("CustomerDisplayChannel");
  open();
  // Waits until the server has seen the subscribe command, so the display is known to have asked
  // before its staying disconnected is checked.
  ASSERT_TRUE(pumpUntil([&] {
    for (const auto& frame : realtime.server.cableFrames()) {
      if (frame.value("command", "") == "subscribe") return true;
    }
    return false;
  }));
  // This wait is expected to run out, so it gets a limit of its own instead of the default.
  EXPECT_FALSE(pumpUntil([&] { return display->connected(); }, 200));
  EXPECT_EQ(display->state().state, DisplayState::idle);

  // The first server goes on rejecting the channel, so the closing case needs one that accepts it.
  testing::RealtimeServer other;
  CustomerDisplayNotifier second({.clock = &clock,
                                  .makeClient = [&] { return other.client(); },
                                  .wsUrl = [&] { return other.server.cableUrl(); }});
  runUntilDone(second.connect());
  ASSERT_TRUE(pumpUntil([&] { return second.connected(); }));
  other.server.closeCableClients();
  EXPECT_TRUE(pumpUntil([&] { return !second.connected(); }));
  // TearDown disposes only the fixture's display, so this one is disposed here, while the server
  // and clock it uses still exist.
  second.dispose();
}

}  // namespace
}  // namespace morvane

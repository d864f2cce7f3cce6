// The delivery orders' state against the fake server: the load, the channel's events, the staff's
// actions and what the server said about them, one subscription however often the screen opens,
// and the rules that place an order in a section.
#include "app/providers/delivery/delivery_provider.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/date_time.h"
#include "app/core/event_loop.h"
#include "app/core/log.h"
#include "tests/support/realtime_test_support.h"
#include "tests/support/started_task.h"
#include "tools/dev_server/demo_delivery.h"

namespace morvane {
namespace {

using dev::DevReply;
using nlohmann::json;

// Runs a DeliveryNotifier against a fake server that holds demo orders, and checks the list it
// publishes after loads, channel events and staff actions. The fixture's tests call init(), which
// loads the orders and waits for the subscription; only after that can say() broadcast an event
// and expect it to arrive. A listener counts the publications, and the tests use that count both
// to wait for a change and to show that a message changed nothing. The last two tests need no
// server and call the section and fee rules on plain JSON.
class DeliveryProviderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The sink is shared by the whole process, so the old one is kept and must be put back in
    // TearDown, or later tests would log nothing.
    previousSink = setLogSink([](const std::string&) {});
    demo = dev::installDemoDelivery(realtime.server);
    // The callables capture the fixture, so the notifier must not be used after the fixture is
    // gone; TearDown disposes it first.
    delivery = std::make_unique<DeliveryNotifier>(DeliveryNotifier::Dependencies{
        .makeClient = [this] { return realtime.client(); },
        .wsUrl = [this] { return realtime.server.cableUrl(); },
        .businessId = [] { return std::optional<std::string>("biz-demo"); }});
    changes = delivery->listen([this](const DeliveryState&) { ++published; });
  }
  void TearDown() override {
    // The listener goes first, so nothing published during dispose() reaches the counter. The sink
    // is restored last, so what dispose() logs is still swallowed.
    changes.cancel();
    delivery->dispose();
    setLogSink(previousSink);
  }

  // Opens the screen's state and waits for the subscription's confirmation.
  void init() {
    runUntilDone(delivery->init());
    // The load being done does not prove that the channel is up, so the connection is waited for
    // separately. A failed ASSERT leaves only this helper, not the test that called it, so later
    // failures in the same test may merely follow from it.
    ASSERT_TRUE(pumpUntil([&] { return delivery->connected(); }));
    ASSERT_TRUE(realtime.settled(1));
  }
  // Fits only messages that change the state: a dropped one would never raise the count and the
  // wait would fail. Such messages are given straight to handleMessage() instead. The count is
  // taken before the broadcast so that the publication cannot be missed.
  void say(const json& message) {
    const int before = published;
    realtime.server.broadcast("DeliveryOrderChannel", message);
    ASSERT_TRUE(pumpUntil([&] { return published > before; }));
  }
  std::vector<std::string> ids() const {
    std::vector<std::string> listed;
    for (const json& order : delivery->state().orders) listed.push_back(deliveryOrderId(order));
    return listed;
  }
  std::string statusOf(const std::string& id) const {
    for (const json& order : delivery->state().orders) {
      if (deliveryOrderId(order) == id) return deliveryOrderStatus(order);
    }
    // A readable marker sets an order missing from the list apart from one whose status is empty.
    return "(not listed)";
  }

  testing::RealtimeServer realtime;
  std::shared_ptr<dev::DemoDelivery> demo;
  std::unique_ptr<DeliveryNotifier> delivery;
  Subscription changes;
  int published = 0;
  LogSink previousSink;
};

TEST_F(DeliveryProviderTest, LoadsTheActiveOrdersAndFollowsTheChannel) {
  init();
  EXPECT_FALSE(delivery->state().loading);
  EXPECT_EQ(ids().size(), 7u);
  // The identifier is compared as exact text, so the order of its keys is part of what is
  // expected.
  EXPECT_EQ(realtime.subscriptions(),
            std::vector<std::string>{R"({"channel":"DeliveryOrderChannel","business_id":"biz-demo"})"});

  say({{"type", "new_delivery_order"},
       {"delivery_order", {{"id", "dlv-200"}, {"status", "pending"}, {"platform", "grab"}}}});
  // A new order goes to the front of the list, which grows from 7 to 8.
  EXPECT_EQ(ids().front(), "dlv-200");
  EXPECT_EQ(ids().size(), 8u);
  // Staff confirm it; the same order announced again is still one card, not reset to pending.
  say({{"type", "delivery_status_changed"}, {"id", "dlv-200"}, {"status", "confirmed"}});
  // Taken once for both messages that follow: the count being the same after them shows that
  // neither the repeated order nor the one with a numeric id published anything.
  const int confirmed = published;
  delivery->handleMessage(
      {{"type", "new_delivery_order"},
       {"delivery_order", {{"id", "dlv-200"}, {"status", "pending"}, {"platform", "grab"}}}});
  EXPECT_EQ(ids().size(), 8u);
  EXPECT_EQ(statusOf("dlv-200"), "confirmed");
  // An id that is not a text addresses no order: not listed, so never acted on.
  delivery->handleMessage(
      {{"type", "new_delivery_order"},
       {"delivery_order", {{"id", 77}, {"status", "pending"}, {"platform", "grab"}}}});
  EXPECT_EQ(ids().size(), 8u);
  EXPECT_EQ(published, confirmed);

  say({{"type", "delivery_status_changed"}, {"id", "dlv-101"}, {"status", "cancelled"}});
  EXPECT_EQ(statusOf("dlv-101"), "cancelled");

  // Events of another shape are dropped; the next one still applies.
  const int before = published;
  // In turn: an order that is text, an id that is a number, a listed id without a status, and a
  // type that is not handled. The third shows that a known id alone is not enough to touch an
  // order.
  for (const json& odd : {json{{"type", "new_delivery_order"}, {"delivery_order", "x"}},
                          json{{"type", "delivery_status_changed"}, {"id", 101}, {"status", "x"}},
                          json{{"type", "delivery_status_changed"}, {"id", "dlv-102"}},
                          json{{"type", "menu_changed"}}}) {
    delivery->handleMessage(odd);
  }
  EXPECT_EQ(published, before);
  say({{"type", "delivery_status_changed"}, {"id", "dlv-102"}, {"status", "confirmed"}});
  EXPECT_EQ(statusOf("dlv-102"), "confirmed");
}

TEST_F(DeliveryProviderTest, FiveOpeningsLeaveOneSocketAndEachEventIsAppliedOnce) {
  for (int visit = 0; visit < 5; ++visit) init();
  EXPECT_EQ(realtime.server.cableClientCount(), 1u);
  // Each opening reads the list again, five reads for five visits, while the socket is kept.
  EXPECT_EQ(realtime.server.count("GET", "/api/v1/delivery_orders"), 5u);
  const int before = published;
  say({{"type", "new_delivery_order"}, {"delivery_order", {{"id", "dlv-300"}, {"status", "pending"}}}});
  // say() waits only for the count to rise; that it rose by exactly one is checked here.
  EXPECT_EQ(published, before + 1);
  EXPECT_EQ(ids().size(), 8u);
}

TEST_F(DeliveryProviderTest, AnActionChangesTheStatusOnlyWhenTheServerTookIt) {
  init();
  // An empty result means the step was taken; otherwise run() returns the text for staff.
  EXPECT_EQ(runUntilDone(delivery->run("dlv-101", DeliveryAction::confirm)), std::nullopt);
  EXPECT_EQ(statusOf("dlv-101"), "confirmed");

  realtime.server.script("POST", "/api/v1/delivery_orders/dlv-101/prepare",
                         {DevReply::error(409, "Order was cancelled by the customer")});
  EXPECT_EQ(runUntilDone(delivery->run("dlv-101", DeliveryAction::prepare)),
            "Order was cancelled by the customer");
  EXPECT_EQ(statusOf("dlv-101"), "confirmed");

  // A page that is not the server's answer changes nothing.
  realtime.server.script("POST", "/api/v1/delivery_orders/dlv-101/prepare",
                         {DevReply::text(200, "<html>Sign in</html>", "text/html")});
  // Status 200 is not enough: the answer has to name this order with the status the step leads to,
  // here preparing.
  EXPECT_EQ(runUntilDone(delivery->run("dlv-101", DeliveryAction::prepare)),
            "not confirmed by the server (its answer did not name this order as preparing). "
            "Nothing was changed on this terminal.");
  EXPECT_EQ(statusOf("dlv-101"), "confirmed");

  // A lost answer reads the orders again: the server still has it confirmed.
  realtime.server.script("POST", "/api/v1/delivery_orders/dlv-101/prepare", {DevReply::drop()});
  // The scripted drop answers in place of the demo handler, so the server's order never moved on
  // from the confirm above. The message takes its "confirmed" from the list read again, not from
  // the step that was sent.
  EXPECT_EQ(runUntilDone(delivery->run("dlv-101", DeliveryAction::prepare)),
            "no answer from the server, which still lists this order as confirmed. Try again.");
  EXPECT_EQ(statusOf("dlv-101"), "confirmed");

  EXPECT_EQ(runUntilDone(delivery->run("dlv-105", DeliveryAction::pickup)), std::nullopt);
  EXPECT_EQ(statusOf("dlv-105"), "picked_up");
}

// A step pressed again while it is out sends nothing more (the first press tells the outcome),
// and once the server took it, pressing it again sends nothing either. The step goes under a key
// the server can take it once by.
TEST_F(DeliveryProviderTest, AStepPressedTwiceIsSentOnce) {
  init();
  const std::string path = "/api/v1/delivery_orders/dlv-101/confirm";
  // The answer is held far longer than the test runs, so the second press surely falls while the
  // first is still out. answerDelayedNow() later lets it go.
  realtime.server.delayAnswers("POST", path, std::chrono::minutes(10), 1);
  testing::StartedTask<std::optional<std::string>> first(
      delivery->run("dlv-101", DeliveryAction::confirm));
  testing::StartedTask<std::optional<std::string>> second(
      delivery->run("dlv-101", DeliveryAction::confirm));
  // The second press finishes while the first is still held, so it does not wait for the first
  // one's answer. Its empty result therefore means only that it has nothing to report, not that
  // the server took the step.
  ASSERT_TRUE(pumpUntil([&] { return second.done(); }));
  EXPECT_EQ(second.get(), std::nullopt);
  ASSERT_TRUE(realtime.server.answerDelayedNow());
  ASSERT_TRUE(pumpUntil([&] { return first.done(); }));
  EXPECT_EQ(first.get(), std::nullopt);
  EXPECT_EQ(statusOf("dlv-101"), "confirmed");
  // By now the order is listed as confirmed, so this third press succeeds without a request; the
  // count of one below covers all three presses.
  EXPECT_EQ(runUntilDone(delivery->run("dlv-101", DeliveryAction::confirm)), std::nullopt);
  const auto sent = realtime.server.received("POST", path);
  ASSERT_EQ(sent.size(), 1u);
  // rfind() from position 0 can match only at the start. The key begins with the order's id and
  // the status aimed at; what follows is left unchecked.
  EXPECT_EQ(sent[0].headers.at("idempotency-key").rfind("dlv-101.confirmed.", 0), 0u);
}

TEST_F(DeliveryProviderTest, AListThatIsNotAListIsAnErrorAndKeepsTheOrders) {
  init();
  // The inner braces build the object {"id":"x"}, because nlohmann turns a list of pairs with text
  // keys into an object, not an array.
  realtime.server.script("GET", "/api/v1/delivery_orders",
                         {DevReply::json({{"delivery_orders", {{"id", "x"}}}})});
  runUntilDone(delivery->init());
  EXPECT_FALSE(delivery->state().loading);
  ASSERT_TRUE(delivery->state().error.has_value());
  // The seven orders of the first load stay listed beside the error.
  EXPECT_EQ(ids().size(), 7u);
}

TEST_F(DeliveryProviderTest, AnOrderThatIsNotAnObjectCostsOnlyItself) {
  // Scripted before init(), so that the very first load receives it. The number, the text and the
  // null are skipped, even though "dlv-x" looks like an id, and the two objects keep their order.
  realtime.server.script(
      "GET", "/api/v1/delivery_orders",
      {DevReply::json({{"delivery_orders", json::array({{{"id", "dlv-1"}, {"status", "pending"}},
                                                        5, "dlv-x", nullptr,
                                                        {{"id", "dlv-2"}, {"status", "ready"}}})}})});
  init();
  EXPECT_FALSE(delivery->state().error.has_value());
  EXPECT_EQ(ids(), (std::vector<std::string>{"dlv-1", "dlv-2"}));
}

TEST(DeliverySectionsTest, OrdersAreSectionedByStatusPlatformAndDay) {
  // The clock is fixed at 14:00 on 15 March. The order of 23:59 the day before is only 14 hours
  // and 1 minute old and still not today's, so the calendar day decides, not an age of 24 hours.
  // The one of 15 February shares the day number but not the month. The one whose date cannot be
  // read counts as today's, and the cancelled one appears in no section.
  const auto now = DateTime::local(2026, 3, 15, 14).toTimePoint();
  const std::vector<json> orders = {
      {{"id", "p"}, {"status", "pending"}, {"platform", "grab"}},
      {{"id", "c"}, {"status", "confirmed"}, {"platform", "foodpanda"}},
      {{"id", "n"}, {"status", "ready"}},
      {{"id", "today"}, {"status", "picked_up"}, {"platform", "grab"}, {"created_at", "2026-03-15T09:00:00"}},
      {{"id", "yesterday"}, {"status", "picked_up"}, {"created_at", "2026-03-14T23:59:00"}},
      {{"id", "month"}, {"status", "delivered"}, {"created_at", "2026-02-15T10:00:00"}},
      {{"id", "undated"}, {"status", "delivered"}, {"created_at", "soon"}},
      {{"id", "gone"}, {"status", "cancelled"}},
  };
  auto shown = [&](const std::string& platform) {
    std::vector<std::string> lines;
    for (const auto& section : deliverySections(orders, platform, now)) {
      std::string line = deliverySectionTitle(section.section);
      // A section holds pointers to orders, not copies, so the vector must stay alive and
      // unchanged while the sections are read.
      for (const json* order : section.orders) line += " " + deliveryOrderId(*order);
      lines.push_back(line);
    }
    return lines;
  };
  EXPECT_EQ(shown("all"), (std::vector<std::string>{"INCOMING p", "IN KITCHEN c n",
                                                    "COMPLETED TODAY today undated"}));
  // A section left without orders is omitted, as IN KITCHEN is here. The undated order has no
  // platform, so the filter drops it too.
  EXPECT_EQ(shown("grab"), (std::vector<std::string>{"INCOMING p", "COMPLETED TODAY today"}));
  EXPECT_TRUE(shown("custom").empty());
  // An order without a platform gets the Custom badge, yet the filter "custom" just above does not
  // select it: the badge is a fallback for display.
  EXPECT_EQ(deliveryPlatformOf(orders[2]).badge, std::string("Custom"));
  EXPECT_EQ(deliveryPlatformOf({{"platform", "shopee_food"}}).badge, std::string("Shopee"));
}

TEST(DeliveryFeeTest, TheFeeIsReadFromANumberOrItsText) {
  // "Infinity" is text that a number parser may accept, but it must give 0, so that no endless
  // amount enters a sum.
  const std::pair<json, double> cases[] = {{2500.6, 2500.6}, {"1800", 1800}, {"free", 0},
                                           {nullptr, 0},     {0, 0},          {"Infinity", 0}};
  for (const auto& [fee, expected] : cases) {
    EXPECT_EQ(deliveryFee({{"delivery_fee", fee}}), expected) << fee.dump();
  }
  // A missing fee reads the same as a null one.
  EXPECT_EQ(deliveryFee(json::object()), 0);
}

}  // namespace
}  // namespace morvane

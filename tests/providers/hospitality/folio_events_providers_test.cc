// The chosen stay's folio and the events lists, fetched from the fake server's demo hotel.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/core/event_loop.h"
#include "app/core/log.h"
#include "app/providers/hospitality/event_providers.h"
#include "app/providers/hospitality/folio_providers.h"
#include "app/services/hospitality/vertical_api_service.h"
#include "tests/support/api_test_support.h"
#include "tools/dev_server/demo_business.h"
#include "tools/dev_server/demo_payments.h"
#include "tools/dev_server/dev_server.h"

namespace morvane {
namespace {

using dev::DevReply;
using nlohmann::json;

// Each test gets its own server and demo hotel, and requests need no login because requireAuth is
// off. The tests build their notifiers on this fixture, so a notifier must not outlive the test
// that made it.
class FolioEventsProvidersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // setLogSink swaps the one sink in use and hands back the old one, which TearDown must put
    // back or later tests would log nothing.
    previousSink = setLogSink([](const std::string&) {});
    server.start();
    world = dev::installDemoBusiness(server);
  }
  void TearDown() override { setLogSink(previousSink); }

  // The callbacks capture the fixture, not a copy of the flag, so a test can change `online` after
  // the notifier is built and its next load sees the new value.
  std::shared_ptr<FolioNotifier> folioOf(std::shared_ptr<SelectedFolioReservation> selected) {
    return std::make_shared<FolioNotifier>(FolioNotifier::Dependencies{
        .selected = std::move(selected),
        .isOnline = [this] { return online; },
        .makeClient = [this] { return testing::oneAttemptClient(server.apiUrl()); }});
  }
  // A template because the folio and the events lists have different notifier types. ASSERT_TRUE
  // returns only from this helper: on a timeout the test is marked failed, but the caller's next
  // lines still run.
  template <typename N>
  void settle(N& notifier) {
    ASSERT_TRUE(pumpUntil([&] { return !notifier.state().isLoading; }));
  }
  std::size_t folioCalls(const std::string& id) {
    return server.count("GET", "/api/v1/hotel_reservations/" + id + "/folio");
  }

  LogSink previousSink;
  dev::DevServer server{{.requireAuth = false}};
  dev::DemoWorld world;
  bool online = true;
};

TEST_F(FolioEventsProvidersTest, TheChosenStaysFolioWithTheChargesPostedToIt) {
  auto selected = std::make_shared<SelectedFolioReservation>();
  auto folio = folioOf(selected);
  settle(*folio);
  // The value has two levels: the outer one says that a load has finished, the inner one whether
  // it found a folio. With no stay chosen the load finishes with the inner one empty.
  ASSERT_TRUE(folio->state().value);
  EXPECT_FALSE(*folio->state().value);
  EXPECT_EQ(server.received().size(), 0u);  // nothing chosen: nothing asked

  // Posted before the stay is chosen, so the single fetch below already carries it.
  world.payments->roomCharges.push_back(json::parse(R"({"reservation_id": "res-101",
      "outlet_type": "events", "items": [{"description": "Extra drinks", "quantity": 1,
      "unit_price": 25000, "tax": 0.0}]})"));
  selected->toggle("res-101");
  settle(*folio);
  ASSERT_TRUE(folio->state().value && *folio->state().value);
  const FolioData& read = **folio->state().value;
  EXPECT_EQ(read.guestName, "Aung Min");
  EXPECT_EQ(read.roomName, "101");
  ASSERT_EQ(read.lines.size(), 5u);
  EXPECT_EQ(read.lines.back(), (FolioLineItem{"events", "Extra drinks", 1, 25000}));
  // The demo stay's four amounts plus the posted 1 x 25000 come to 178500.
  EXPECT_EQ(read.totalAmount, 50000 + 18500 + 50000 + 35000 + 25000);
  EXPECT_EQ(read.amountPaid, 50000);

  selected->toggle("res-101");  // the same stay again: none chosen
  settle(*folio);
  EXPECT_FALSE(*folio->state().value);
  // Still one request after the second toggle: clearing the choice empties the folio without
  // asking the server.
  EXPECT_EQ(folioCalls("res-101"), 1u);
}

TEST_F(FolioEventsProvidersTest, OfflineFailedOrMalformedIsNoFolio) {
  auto selected = std::make_shared<SelectedFolioReservation>();
  // Chosen before the notifier exists, so its very first load already has a stay to ask for.
  selected->select("res-120");
  online = false;
  auto folio = folioOf(selected);
  settle(*folio);
  EXPECT_FALSE(*folio->state().value);
  // An empty folio alone would not tell an offline stop from a failed request; the count of 0
  // shows that nothing was sent.
  EXPECT_EQ(folioCalls("res-120"), 0u);

  online = true;
  // A server fault, charges that are a text and an array in place of the object all end the same
  // way: no error in the state and no folio.
  for (const DevReply& reply : {DevReply::error(500, "boom"), DevReply::json({{"charges", "none"}}),
                                DevReply::json(json::array())}) {
    server.script("GET", "/api/v1/hotel_reservations/res-120/folio", {reply});
    folio->reload();
    settle(*folio);
    EXPECT_FALSE(folio->state().hasError());
    EXPECT_FALSE(*folio->state().value);
  }
  // One charge that is not an object costs only itself.
  server.script("GET", "/api/v1/hotel_reservations/res-120/folio",
                {DevReply::json({{"charges", {1, {{"description", "Minibar"}, {"amount", 12}}}}})});
  folio->reload();
  settle(*folio);
  ASSERT_TRUE(*folio->state().value);
  // Of the two charges sent, the bare 1 is dropped and the Minibar map is kept.
  ASSERT_EQ((*folio->state().value)->lines.size(), 1u);
  EXPECT_EQ((*folio->state().value)->lines[0].description, "Minibar");

  // The scripted replies are used up by now, so this reload gets the demo hotel's own folio for
  // the stay.
  folio->reload();
  settle(*folio);
  ASSERT_TRUE(*folio->state().value);
  EXPECT_LT((*folio->state().value)->balance, 0);  // paid ahead: settled with a credit
}

TEST_F(FolioEventsProvidersTest, TodaysAndUpcomingEvents) {
  auto api = std::make_shared<VerticalApiService>(testing::oneAttemptClient(server.apiUrl()));
  auto today = fetchEvents(api, "today");
  auto upcoming = fetchEvents(api, "upcoming");
  settle(*today);
  settle(*upcoming);
  ASSERT_EQ(today->state().value->size(), 3u);
  // The link to a stay is optional: the second event carries one, the first does not.
  EXPECT_EQ(today->state().value->at(1).reservationId, "res-101");
  EXPECT_FALSE(today->state().value->at(0).reservationId);
  EXPECT_EQ(today->state().value->at(2).name, "Wedding Rehearsal Dinner");
  EXPECT_EQ(upcoming->state().value->size(), 3u);

  // Elements that are not objects are dropped; a failed request is an empty list; an answer of
  // another shape is an error.
  server.script("GET", "/api/v1/event_bookings",
                {DevReply::json({{"data", json::array({1, {{"name", "Tea"}}, "x"})}}),
                 DevReply::error(503, "busy"), DevReply::json({{"data", 5}})});
  // The three scripted replies are handed out in order, one for each reload below, so the order of
  // the reloads matters.
  today->reload();
  settle(*today);
  ASSERT_EQ(today->state().value->size(), 1u);
  EXPECT_EQ(today->state().value->at(0).name, "Tea");
  today->reload();
  settle(*today);
  EXPECT_TRUE(today->state().value->empty());
  // The 503 leaves an empty list and no error, while the 5 under "data" in the next reply does set
  // one.
  EXPECT_FALSE(today->state().hasError());
  today->reload();
  settle(*today);
  EXPECT_TRUE(today->state().hasError());
}

}  // namespace
}  // namespace morvane

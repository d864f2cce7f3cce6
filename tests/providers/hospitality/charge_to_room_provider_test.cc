// Posting a charge to a checked-in guest's room: online, queued offline, refused, and the guest
// chosen following the checked-in list.
#include "app/providers/hospitality/charge_to_room_provider.h"

#include <gtest/gtest.h>

#include <memory>

#include "app/core/event_loop.h"
#include "app/core/log.h"
#include "app/database/app_database.h"
#include "app/database/daos/reservation_dao.h"
#include "app/models/folio_outlets.h"
#include "app/services/api/api_client.h"
#include "tests/services/sales/chain_test_support.h"
#include "tests/support/fake_secure_store.h"
#include "tools/dev_server/demo_payments.h"
#include "tools/dev_server/dev_server.h"

namespace morvane {
namespace {

using dev::DevReply;
using nlohmann::ordered_json;

class ChargeToRoomTest : public ::testing::Test {
 protected:
  ChargeToRoomTest() {
    previousSink = setLogSink([](const std::string&) {});
    dev::DevServer::Options options;
    options.requireAuth = false;
    server = std::make_unique<dev::DevServer>(options);
    demo = dev::installDemoPayments(*server);
    server->start();
    for (const char* id : {"r1", "r2"}) {
      s.exec(
          "INSERT INTO \"hotel_reservations\" (\"id\", \"business_id\", \"room_name\", "
          "\"guest_name\", \"check_in_date\", \"check_out_date\", \"status\") "
          "VALUES (?, 'b1', ?, ?, 0, 86400, 'checked_in')",
          {std::string(id), std::string("10") + id[1], std::string("Guest ") + id});
    }
    checkedIn = s.db.reservationDao().watchCheckedInReservations();
    notifier = std::make_unique<ChargeToRoomNotifier>(ChargeToRoomNotifier::Dependencies{
        .db = std::shared_ptr<AppDatabase>(std::shared_ptr<void>(), &s.db),
        .isOnline = [this] { return online; },
        .makeClient =
            [this] {
              ApiClientOptions o;
              o.baseUrl = server->apiUrl();
              o.store = std::make_shared<testing::FakeSecureStore>();
              return ApiClient(o);
            },
        .checkedIn = checkedIn});
    EXPECT_TRUE(pumpUntil([&] { return checkedIn->state().value.has_value(); }));
  }
  ~ChargeToRoomTest() override { setLogSink(previousSink); }

  bool post(double total = 4500) {
    return runUntilDone(notifier->postCharge(
        {ordered_json{{"description", "Tea"}, {"quantity", 2}, {"unit_price", 2250.0},
                      {"tax", 0.0}}},
        "minimart", total));
  }

  testing::ChainDatabase s;
  std::unique_ptr<dev::DevServer> server;
  std::shared_ptr<dev::DemoPayments> demo;
  std::shared_ptr<CheckedInReservations> checkedIn;
  std::unique_ptr<ChargeToRoomNotifier> notifier;
  bool online = true;
  LogSink previousSink;
};

TEST_F(ChargeToRoomTest, NoGuestChosenPostsNothing) {
  EXPECT_FALSE(post());
  EXPECT_EQ(notifier->state().error, "No guest selected");
  EXPECT_EQ(server->count("POST", "/api/v1/accounts/charge_to_room"), 0u);
  notifier->selectGuest("Guest r1", "r1", "101");
  EXPECT_EQ(notifier->state().error, std::nullopt);  // a choice clears the error
}

TEST_F(ChargeToRoomTest, OnlineChargeIsPostedAndNothingQueued) {
  notifier->selectGuest("Guest r1", "r1", "101");
  EXPECT_TRUE(post());
  const auto sent = server->received("POST", "/api/v1/accounts/charge_to_room");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body,
            R"({"reservation_id":"r1","outlet_type":"minimart","items":[{"description":"Tea",)"
            R"("quantity":2,"unit_price":2250.0,"tax":0.0}]})");
  EXPECT_EQ(s.count("pending_room_charges"), 0);
  EXPECT_FALSE(notifier->state().isProcessing);
  EXPECT_EQ(notifier->state().reservationId, "r1");  // stays chosen for the next sale
}

TEST_F(ChargeToRoomTest, RefusalsGiveTheOperatorText) {
  notifier->selectGuest("Guest r1", "r1", "101");
  const struct {
    DevReply reply;
    const char* error;
  } cases[] = {
      {DevReply::json(500, nlohmann::json::object()), "Charge failed (500)"},
      {DevReply::error(422, "Folio is closed", "folio_closed"), "Folio is closed"},
      {DevReply::drop(), "Charge failed (null)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    server->answerAlways("POST", "/api/v1/accounts/charge_to_room", c.reply);
    EXPECT_FALSE(post());
    EXPECT_EQ(notifier->state().error, c.error);
    EXPECT_FALSE(notifier->state().isProcessing);
  }
  EXPECT_EQ(s.count("pending_room_charges"), 0);  // a refused online charge is not queued
}

TEST_F(ChargeToRoomTest, OfflineChargeIsQueuedWithItsTotal) {
  online = false;
  notifier->selectGuest("Guest r2", "r2", "102");
  EXPECT_TRUE(post(4500));
  EXPECT_EQ(server->count("POST", "/api/v1/accounts/charge_to_room"), 0u);
  EXPECT_EQ(s.text("SELECT reservation_id || '|' || guest_name || '|' || room_name || '|' || "
                   "outlet_type || '|' || total_amount || '|' || sync_status || '|' || "
                   "ifnull(transaction_id, 'none') FROM pending_room_charges"),
            "r2|Guest r2|102|minimart|4500.0|pending|none");
  EXPECT_EQ(s.text("SELECT items FROM pending_room_charges"),
            R"([{"description":"Tea","quantity":2,"unit_price":2250.0,"tax":0.0}])");
  EXPECT_EQ(s.text("SELECT length(id) FROM pending_room_charges"), "36");
}

TEST_F(ChargeToRoomTest, AGuestWhoLeavesIsNoLongerChosen) {
  notifier->selectGuest("Guest r1", "r1", "101");
  runUntilDone(s.db.reservationDao().updateReservationStatus("r2", "checked_out"));
  ASSERT_TRUE(pumpUntil([&] { return checkedIn->state().value->size() == 1; }));
  EXPECT_EQ(notifier->state().reservationId, "r1");  // another guest left: the choice stands
  runUntilDone(s.db.reservationDao().updateReservationStatus("r1", "checked_out"));
  ASSERT_TRUE(pumpUntil([&] { return !notifier->state().reservationId.has_value(); }));
  EXPECT_EQ(notifier->state().guestName, std::nullopt);
  EXPECT_FALSE(post());
  EXPECT_EQ(notifier->state().error, "No guest selected");
}

TEST(FolioOutletsTest, LabelsAndColours) {
  EXPECT_EQ(outletLabel("minimart"), "Mini Mart");
  EXPECT_EQ(outletLabel("pool_bar"), "Pool Bar");
  EXPECT_EQ(outletLabel("gift_shop"), "gift shop");
  EXPECT_EQ(outletColor("minimart"), Color{0xFFF97316});
  EXPECT_EQ(outletColor("gift_shop"), outletColor("pos"));
}

}  // namespace
}  // namespace morvane

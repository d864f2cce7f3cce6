// Posting a charge to a checked-in guest's room: online, queued offline, refused, and the guest
// chosen following the checked-in list.
#include "app/providers/hospitality/charge_to_room_provider.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/core/event_loop.h"
#include "app/core/log.h"
#include "app/database/app_database.h"
#include "app/database/daos/reservation_dao.h"
#include "app/models/folio_outlets.h"
#include "app/services/api/api_client.h"
#include "tests/support/api_test_support.h"
#include "tests/services/sales/chain_test_support.h"
#include "tests/support/fake_secure_store.h"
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
    options.honourIdempotencyKeys = false;
    server = std::make_unique<dev::DevServer>(options);
    // The folio as the server keeps it: one charge per "transaction_id" of the body.
    server->api("POST", "/accounts/charge_to_room", [folio = folio](dev::DevRequest& r) {
      const nlohmann::json body = r.json();
      const std::string key = body.value("transaction_id", "");
      auto known = folio->byKey.find(key);
      if (key.empty() || known == folio->byKey.end()) {
        folio->charges.push_back(r.json());
        known = folio->byKey.emplace(key, "charge-" + std::to_string(folio->charges.size())).first;
      }
      if (folio->answersToLose > 0) {
        --folio->answersToLose;
        return DevReply::drop();  // stored, and the answer lost on its way back
      }
      return DevReply::json(201, {{"id", known->second}});
    });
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
            [this] { return testing::oneAttemptClient(server->apiUrl()); },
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

  std::vector<dev::DevRequest> sent() const {
    return server->received("POST", "/api/v1/accounts/charge_to_room");
  }
  // The charge's id as the post carried it, in the body and as the idempotency key alike.
  std::string keyOf(std::size_t attempt) const {
    const dev::DevRequest request = sent().at(attempt);
    const std::string inBody = request.json().value("transaction_id", "");
    EXPECT_EQ(request.header("idempotency-key").value_or(""), inBody);
    return inBody;
  }

  testing::ChainDatabase s;
  std::unique_ptr<dev::DevServer> server;
  struct Folio {
    std::vector<nlohmann::json> charges;
    std::map<std::string, std::string> byKey;  // transaction id -> charge id
    int answersToLose = 0;
  };
  std::shared_ptr<Folio> folio = std::make_shared<Folio>();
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

// Written under its id before it is sent, the charge is kept confirmed with the server's id.
TEST_F(ChargeToRoomTest, OnlineChargeIsPostedUnderItsIdAndKeptConfirmed) {
  notifier->selectGuest("Guest r1", "r1", "101");
  EXPECT_TRUE(post());
  const auto sent = server->received("POST", "/api/v1/accounts/charge_to_room");
  ASSERT_EQ(sent.size(), 1u);
  const std::string id = s.text("SELECT id FROM pending_room_charges");
  EXPECT_EQ(sent[0].body,
            R"({"reservation_id":"r1","outlet_type":"minimart","items":[{"description":"Tea",)"
            R"("quantity":2,"unit_price":2250.0,"tax":0.0}],"transaction_id":")" +
                id + R"("})");
  EXPECT_EQ(sent[0].header("idempotency-key"), id);
  EXPECT_EQ(s.text("SELECT sync_status || ' ' || transaction_id || ' ' || server_charge_id FROM "
                   "pending_room_charges"),
            "synced " + id + " charge-1");
  EXPECT_FALSE(notifier->state().isProcessing);
  EXPECT_EQ(notifier->state().reservationId, "r1");  // stays chosen for the next sale
}

TEST_F(ChargeToRoomTest, OnlyAnAnswerNamingTheChargePostsIt) {
  notifier->selectGuest("Guest r1", "r1", "101");
  constexpr char kRetry[] =
      ". Retry sends this same charge again, so the room is charged once; until the server "
      "confirms it, the sync keeps sending it.";
  const struct {
    const char* name;
    DevReply reply;
    bool unconfirmed;  // else refused: the next post is a new charge
    std::string error;
  } cases[] = {
      {"refused with words", DevReply::error(422, "Folio is closed", "folio_closed"), false,
       "Folio is closed"},
      {"refused bare", DevReply::json(409, nlohmann::json::object()), false,
       "Charge failed (409)"},
      {"a server fault", DevReply::json(500, nlohmann::json::object()), true,
       std::string("Charge not confirmed: Charge failed (500)") + kRetry},
      {"no answer", DevReply::drop(), true,
       std::string("Charge not confirmed: no answer from the server") + kRetry},
      {"a web page", DevReply::text(200, "<html>OK</html>", "text/html"), true,
       std::string("Charge not confirmed: the answer did not confirm it") + kRetry},
      {"an object naming nothing", DevReply::json(200, {{"error", "maintenance"}}), true,
       std::string("Charge not confirmed: the answer did not confirm it") + kRetry},
      {"another charge", DevReply::json(201, {{"id", "c9"}, {"client_uuid", "other"}}), true,
       std::string("Charge not confirmed: the answer did not confirm it") + kRetry},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server->clearReceived();
    server->script("POST", "/api/v1/accounts/charge_to_room", {c.reply});
    EXPECT_FALSE(post());
    EXPECT_EQ(notifier->state().error, c.error);
    EXPECT_EQ(notifier->state().unconfirmed, c.unconfirmed);
    EXPECT_FALSE(notifier->state().isProcessing);
    // Until then the charge waits in the queue, where a restart or the sync finds it; a refused
    // one is gone.
    EXPECT_EQ(s.text("SELECT count(*) FROM pending_room_charges WHERE sync_status = 'pending'"),
              c.unconfirmed ? "1" : "0");
    // The next post of the same charge: the same key after no confirmation, a new one after a
    // refusal; the server's own answer then settles it.
    EXPECT_TRUE(post());
    ASSERT_EQ(sent().size(), 2u);
    EXPECT_FALSE(keyOf(0).empty());
    EXPECT_EQ(keyOf(0) == keyOf(1), c.unconfirmed);
    EXPECT_FALSE(notifier->state().unconfirmed);
  }
  EXPECT_EQ(s.text("SELECT count(*) FROM pending_room_charges WHERE sync_status <> 'synced'"),
            "0");
}

// The server stored the charge but its answer never came back: the retry under the same key
// gets the server's answer to the first post, and the folio holds one charge.
TEST_F(ChargeToRoomTest, ALostAnswerIsRetriedUnderTheSameKeyAndChargesTheRoomOnce) {
  notifier->selectGuest("Guest r1", "r1", "101");
  folio->answersToLose = 1;
  EXPECT_FALSE(post());
  EXPECT_TRUE(notifier->state().unconfirmed);
  EXPECT_EQ(folio->charges.size(), 1u);
  EXPECT_TRUE(post());
  ASSERT_EQ(sent().size(), 2u);
  EXPECT_EQ(keyOf(0), keyOf(1));
  EXPECT_EQ(folio->charges.size(), 1u);
  // Another charge (another total) is a charge of its own.
  EXPECT_TRUE(post(1000));
  EXPECT_NE(keyOf(2), keyOf(0));
  EXPECT_EQ(folio->charges.size(), 2u);
}

// With the network gone after an unconfirmed post, the same charge is queued under its id: the
// sync sends that id as its key, which the server knows if the first post reached it.
TEST_F(ChargeToRoomTest, AnUnconfirmedChargeIsQueuedUnderItsOwnId) {
  notifier->selectGuest("Guest r1", "r1", "101");
  server->script("POST", "/api/v1/accounts/charge_to_room", {DevReply::drop()});
  EXPECT_FALSE(post());
  online = false;
  EXPECT_TRUE(post());
  EXPECT_EQ(s.text("SELECT id FROM pending_room_charges"), keyOf(0));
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

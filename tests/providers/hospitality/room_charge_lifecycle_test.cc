// A room charge that left the terminal is money on a folio until the server says otherwise.
// Posted online for a held order and left unconfirmed, it then meets "Cancel charge" during the
// sync's resend, the guest's check-out, or ten refusals of its resends; after that the server
// answers that it holds the charge, that it does not, or not at all. In every case the server's
// charges equal the charges the terminal keeps, and the order is paid once: by the charge or by
// the till, never by both.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/database/daos/room_charge_dao.h"
#include "app/models/bill_totals.h"
#include "app/providers/hospitality/charge_to_room_provider.h"
#include "app/providers/sales/room_charge_lines.h"
#include "app/services/hospitality/room_charge_order.h"
#include "app/services/sales/transaction_chain.h"
#include "tests/providers/hospitality/room_charge_terminal.h"
#include "tests/services/sales/chain_test_support.h"
#include "tests/support/api_test_support.h"
#include "tools/dev_server/demo_hotel.h"
#include "tools/dev_server/demo_hotel_folio.h"

namespace morvane {
namespace {

using nlohmann::ordered_json;
using testing::StartedTask;

using testing::kChargePath;
using testing::kFolioPath;
using testing::kTotal;
constexpr char kOrder[] = "order-1";

enum class Event { cancelDuringResend, checkOut, tenRefusals };
// What the server says after the event: it holds the charge (a 201 or its folio), it refuses it
// (a 422, and its folio lacks it), or nothing reaches the terminal.
enum class After { holds, refuses, lost };

struct LifecycleCase {
  const char* name;
  Event event;
  After after;
};

class RoomChargeFolioTest : public testing::RoomChargeTerminalTest {
 protected:
  RoomChargeFolioTest() : RoomChargeTerminalTest(false) {
    auto desk = std::make_shared<dev::DemoHotelDesk>();
    desk->reservations["r1"] = {{"id", "r1"}, {"guest_name", "Ana"}, {"room_name", "120"}};
    dev::installDemoHotelFolio(*server, desk, payments, clock->now());
  }

  static std::string api(const char* path) { return std::string(dev::DevServer::kApi) + path; }

  // The held order of two lines charged to Ana's room, its answer lost: booked by the server or
  // not, as `booked` says.
  void postUnconfirmed(bool booked) {
    if (booked) {
      server->loseAnswers("POST", api(kChargePath), 1);
    } else {
      answer("POST", kChargePath, {DevReply::drop()});
    }
    NewOpenOrder order;
    order.businessId = "b1";
    order.userId = "u1";
    order.deviceId = "d-1";
    order.items = {testing::line("p1", 3500, 2), testing::line("p2", 3000, 1)};
    StartedTask<bool> posting(notifier->postCharge(
        roomChargeLines({{"Latte", 2, 3500}, {"Croissant", 1, 3000}}, BillTotals{}, false, kTotal),
        "minimart", kTotal, saleRoomChargeWrite(*db, kOrder, order, kTotal)));
    ASSERT_TRUE(testing::driveWithClock(posting, *clock));
    ASSERT_FALSE(posting.get());
    chargeId = scalar(
        "SELECT reference FROM transaction_payments WHERE transaction_id = ? AND "
        "payment_method = 'charge_to_room'",
        {kOrder});
    ASSERT_EQ(status(), "pending");
  }

  std::string status() {
    return scalar("SELECT sync_status FROM pending_room_charges WHERE id = ?", {chargeId});
  }
  int pushCharges() {
    StartedTask<int> pushing(sync->pushRoomCharges());
    EXPECT_TRUE(testing::driveWithClock(pushing, *clock));
    return pushing.get();
  }
  ChargeToRoomNotifier::Cancelled cancel() {
    StartedTask<ChargeToRoomNotifier::Cancelled> cancelling(notifier->cancelCharge(chargeId));
    EXPECT_TRUE(testing::driveWithClock(cancelling, *clock));
    return cancelling.get();
  }
  // While it is unconfirmed the order takes no cash.
  void expectCashRefused() {
    ASSERT_EQ(status(), "pending");
    TransactionChain chain(*db);
    OrderCompletion cash{.transactionId = kOrder,
                         .payment = {.paymentMethod = "cash", .amount = kTotal}};
    EXPECT_THROW(await(chain.completeOpenTransaction(cash)), UnconfirmedRoomChargeError);
  }

  // "Cancel charge" pressed while the sync's resend of the charge waits for its answer.
  void cancelDuringResend(After after) {
    const std::size_t before = server->count("POST", api(kChargePath));
    switch (after) {
      case After::holds:
        server->delayAnswers("POST", api(kChargePath), std::chrono::minutes(10), 1);
        break;
      case After::refuses:
        answer("POST", kChargePath, {DevReply::error(422, "Reservation is not checked in").held()});
        break;
      case After::lost:
        server->delayAnswers("POST", api(kChargePath), std::chrono::minutes(10), 1);
        server->loseAnswers("POST", api(kChargePath), 1);
        break;
    }
    StartedTask<int> pushing(sync->pushRoomCharges());
    ASSERT_TRUE(pumpUntil([&] { return server->count("POST", api(kChargePath)) > before; }));
    EXPECT_EQ(cancel(), ChargeToRoomNotifier::Cancelled::busy);
    EXPECT_EQ(status(), "pending");
    ASSERT_TRUE(server->answerDelayedNow());
    ASSERT_TRUE(testing::driveWithClock(pushing, *clock));
    EXPECT_EQ(pushing.get(), after == After::holds ? 1 : 0);
  }

  // The guest checked out here; the sync sends the charge again under its own id, which the
  // server answers with the charge it holds, or refuses (its folio then lacks it), or nothing of
  // either reaches the terminal.
  void checkOut(After after) {
    sql("UPDATE hotel_reservations SET status = 'checked_out' WHERE id = 'r1'");
    if (after == After::refuses) {
      answerAlways("POST", kChargePath, DevReply::error(422, "Guest is not checked in"));
    }
    if (after == After::lost) {
      answerAlways("POST", kChargePath, DevReply::drop());
      answerAlways("GET", kFolioPath, DevReply::drop());
    }
    pushCharges();
    EXPECT_EQ(server->count("POST", api(kChargePath)), 2u);  // the first post and its resend
  }

  // The stay was checked out at the desk: every resend is refused, and the folio is out of reach
  // for ten runs; then it answers.
  void tenRefusals(After after) {
    answerAlways("POST", kChargePath, DevReply::error(422, "Reservation is not checked in"));
    answerAlways("GET", kFolioPath, DevReply::drop());
    for (int run = 0; run < 10; ++run) {
      pushCharges();
      advanceMinutes(120);
    }
    EXPECT_EQ(scalar("SELECT sync_attempts FROM pending_room_charges WHERE id = ?", {chargeId}),
              "10");
    expectCashRefused();
    // The resends stay refused (the stay is over); the folio comes within reach, or not.
    if (after != After::lost) {
      server->clearScripts();
      answerAlways("POST", kChargePath, DevReply::error(422, "Reservation is not checked in"));
    }
    pushCharges();
  }

  std::string chargeId;
};

class RoomChargeLifecycleTest : public RoomChargeFolioTest,
                                public ::testing::WithParamInterface<LifecycleCase> {};

TEST_P(RoomChargeLifecycleTest, TheFolioAndTheTerminalKeepTheSameChargesAndTheOrderIsPaidOnce) {
  const LifecycleCase& c = GetParam();
  // Before "Cancel charge" the post never reached the folio: the resend in flight is what books
  // it (201) or is refused. Before the others the lost post was booked, unless the server
  // refuses it.
  postUnconfirmed(c.event != Event::cancelDuringResend && c.after != After::refuses);
  switch (c.event) {
    case Event::cancelDuringResend:
      cancelDuringResend(c.after);
      break;
    case Event::checkOut:
      checkOut(c.after);
      break;
    case Event::tenRefusals:
      tenRefusals(c.after);
      break;
  }
  if (c.after == After::lost) {
    // Still nothing from the server: the charge waits, unconfirmed, and so does the order.
    expectCashRefused();
    server->clearScripts();
    advanceMinutes(120);
    pushCharges();
  }
  // What staff do next: a charge still waiting is cancelled, which asks the folio first.
  if (status() == "pending") cancel();

  const std::string kept = status();
  const std::size_t keptCharges = kept == "synced" ? 1 : 0;
  EXPECT_EQ(payments->roomCharges.size(), keptCharges) << "terminal: " << kept;
  EXPECT_EQ(keptCharges, c.after == After::refuses ? 0u : 1u);

  // The order is collected once: by its charge when that stands, else at the till.
  TransactionChain chain(*db);
  OrderCompletion completion{.transactionId = kOrder};
  completion.payment = keptCharges == 1
                           ? PaymentInput{.paymentMethod = "charge_to_room", .amount = 0}
                           : PaymentInput{.paymentMethod = "cash", .amount = kTotal};
  await(chain.completeOpenTransaction(completion));
  EXPECT_EQ(scalar("SELECT status FROM transactions WHERE id = ?", {kOrder}), "completed");
  EXPECT_EQ(scalar("SELECT group_concat(payment_method || ' ' || (amount - change_amount)) FROM "
                   "transaction_payments WHERE transaction_id = ?",
                   {kOrder}),
            keptCharges == 1 ? "charge_to_room 10000.0" : "cash 10000.0");
}

// Staff's Retry of the charge after the stay was checked out at the desk: the refusal of the resend
// says nothing of the first post, so the folio decides whether the charge stands.
TEST_F(RoomChargeFolioTest, ARetryRefusedAfterTheCheckOutIsSettledByTheFolio) {
  struct Case {
    const char* name;
    bool booked;     // the first post reached the folio
    bool folioRead;  // the folio answers
    const char* status;
  } cases[] = {
      {"on the folio", true, true, "synced"},
      {"not on the folio", false, true, "cancelled"},
      {"folio out of reach", true, false, "pending"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    payments->roomCharges.clear();
    payments->chargeByTransaction.clear();
    sql("DELETE FROM pending_room_charges");
    sql("DELETE FROM transaction_payments");
    sql("DELETE FROM transaction_items");
    sql("DELETE FROM transactions");
    postUnconfirmed(c.booked);
    answer("POST", kChargePath, {DevReply::error(422, "Reservation is not checked in")});
    if (!c.folioRead) answerAlways("GET", kFolioPath, DevReply::drop());
    StartedTask<bool> retrying(notifier->retryCharge(chargeId));
    ASSERT_TRUE(testing::driveWithClock(retrying, *clock));
    server->clearScripts();
    EXPECT_EQ(retrying.get(), c.booked && c.folioRead);
    EXPECT_EQ(status(), c.status);
    EXPECT_EQ(payments->roomCharges.size(), c.booked ? 1u : 0u);
    if (!c.folioRead) expectCashRefused();
  }
}

INSTANTIATE_TEST_SUITE_P(
    EveryEventAndAnswer, RoomChargeLifecycleTest,
    ::testing::Values(LifecycleCase{"CancelThenHeld", Event::cancelDuringResend, After::holds},
                      LifecycleCase{"CancelThenRefused", Event::cancelDuringResend, After::refuses},
                      LifecycleCase{"CancelThenLost", Event::cancelDuringResend, After::lost},
                      LifecycleCase{"CheckOutThenHeld", Event::checkOut, After::holds},
                      LifecycleCase{"CheckOutThenRefused", Event::checkOut, After::refuses},
                      LifecycleCase{"CheckOutThenLost", Event::checkOut, After::lost},
                      LifecycleCase{"TenRefusalsThenHeld", Event::tenRefusals, After::holds},
                      LifecycleCase{"TenRefusalsThenRefused", Event::tenRefusals, After::refuses},
                      LifecycleCase{"TenRefusalsThenLost", Event::tenRefusals, After::lost}),
    [](const ::testing::TestParamInfo<LifecycleCase>& info) { return info.param.name; });

}  // namespace
}  // namespace morvane

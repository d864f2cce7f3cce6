// Money outside the till is written ahead: a charge to a guest's room is stored with what it pays
// for (a sale's order with its lines, a KTV session's bill) in one transaction before the request
// leaves. The terminal is stopped at each named point of the post and started again from its
// database file alone: the order or bill still holds its charge, nothing else settles it while
// the server has not confirmed it, and the server ends up with exactly one charge.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/database/daos/ktv_dao.h"
#include "app/database/daos/room_charge_dao.h"
#include "app/models/bill_totals.h"
#include "app/providers/hospitality/charge_to_room_provider.h"
#include "app/providers/hospitality/ktv_providers.h"
#include "app/providers/sales/room_charge_lines.h"
#include "app/services/hospitality/ktv_session_service.h"
#include "app/services/hospitality/room_charge_order.h"
#include "app/services/sales/transaction_chain.h"
#include "tests/providers/hospitality/room_charge_terminal.h"
#include "tests/services/sales/chain_test_support.h"
#include "tests/support/api_test_support.h"

namespace morvane {
namespace {

using nlohmann::ordered_json;
using testing::StartedTask;

constexpr char kWriteAheadChargePath[] = "/accounts/charge_to_room";

// Where the terminal stops.
enum class StopAt {
  beforeTheSend,     // the charge and its order are stored; nothing reached the server
  afterTheSend,      // the server booked it; its answer never came
  afterTheAnswer,    // the answer came; the terminal stopped before it was written down
  beforeCompletion,  // the charge is confirmed; the sale or bill was not completed
};

struct WriteAheadStop {
  const char* name;
  StopAt point;
};

const WriteAheadStop kWriteAheadStops[] = {
    {"before the send", StopAt::beforeTheSend},
    {"after the send", StopAt::afterTheSend},
    {"after the answer", StopAt::afterTheAnswer},
    {"before completion", StopAt::beforeCompletion},
};

class RoomChargeWriteAheadTest : public testing::RoomChargeTerminalTest {
 protected:
  // One send: the point decides what became of it.
  RoomChargeWriteAheadTest() : RoomChargeTerminalTest(false) {}

  // As the terminal starts: the database file opened again, nothing of the last run in memory.
  void restart() {
    notifier.reset();
    sync.reset();
    db->close();
    db = std::make_shared<AppDatabase>(std::make_shared<FixedDocumentsDir>(dir.path()), *clock);
    ApiClientOptions o = options();
    sync = std::make_shared<SyncService>(
        ApiClient(o), db, "dev-1", [] { return true; }, clock);
    startTerminal();
  }

  // Posts a charge written ahead with `ahead`, the terminal stopping at `point`.
  void postStoppingAt(StopAt point, std::vector<ordered_json> lines, std::string outlet,
                      double total, RoomChargeWriteAhead ahead) {
    switch (point) {
      case StopAt::beforeTheSend:
        answer("POST", kWriteAheadChargePath, {DevReply{.status = 503, .body = "{}"}});
        break;
      case StopAt::afterTheSend:
        server->loseAnswers("POST", std::string(dev::DevServer::kApi) + kWriteAheadChargePath, 1);
        break;
      case StopAt::afterTheAnswer:
        // The write of the answer fails as a stop there would leave it: not written.
        sql("CREATE TRIGGER stop_here BEFORE UPDATE ON pending_room_charges "
            "BEGIN SELECT RAISE(FAIL, 'stopped'); END");
        break;
      case StopAt::beforeCompletion:
        break;
    }
    StartedTask<bool> posting(
        notifier->postCharge(std::move(lines), std::move(outlet), total, std::move(ahead)));
    ASSERT_TRUE(testing::driveWithClock(posting, *clock));
    EXPECT_EQ(posting.get(), point == StopAt::beforeCompletion);
    if (point == StopAt::afterTheAnswer) sql("DROP TRIGGER stop_here");
  }

  std::size_t charged() const { return payments->roomCharges.size(); }
  std::string chargeOf(const std::string& orderId) {
    return scalar(
        "SELECT reference FROM transaction_payments WHERE transaction_id = ? AND "
        "payment_method = 'charge_to_room'",
        {orderId});
  }
};

NewOpenOrder writtenAheadOrder() {
  NewOpenOrder order;
  order.businessId = "b1";
  order.userId = "u1";
  order.deviceId = "d-1";
  order.items = {testing::line("p1", 3500, 2), testing::line("p2", 3000, 1)};
  return order;
}

TEST_F(RoomChargeWriteAheadTest, ASaleKeepsItsOrderAndChargeWhereverTheTerminalStops) {
  const std::vector<ordered_json> lines =
      roomChargeLines({{"Latte", 2, 3500}, {"Croissant", 1, 3000}}, BillTotals{}, false, 10000);
  for (const WriteAheadStop& crash : kWriteAheadStops) {
    SCOPED_TRACE(crash.name);
    const std::size_t before = charged();
    const std::string orderId = "order-" + std::string(crash.name);
    postStoppingAt(crash.point, lines, "minimart", 10000,
                   saleRoomChargeWrite(*db, orderId, writtenAheadOrder(), 10000));
    restart();

    // The order holds its lines and the charge among its payments.
    EXPECT_EQ(
        scalar("SELECT status || ' ' || grand_total FROM transactions WHERE id = ?", {orderId}),
        "held 10000.0");
    EXPECT_EQ(scalar("SELECT count(*) FROM transaction_items WHERE transaction_id = ?", {orderId}),
              "2");
    const std::string chargeId = chargeOf(orderId);
    const auto charge = await(db->roomChargeDao().getCharge(chargeId));
    ASSERT_TRUE(charge);
    EXPECT_EQ(charge->totalAmount, 10000);

    TransactionChain chain(*db);
    OrderCompletion cash{.transactionId = orderId,
                         .payment = {.paymentMethod = "cash", .amount = 10000}};
    if (crash.point != StopAt::beforeCompletion) {
      // Unconfirmed: the guest may have been charged, so cash is refused and nothing changes.
      EXPECT_EQ(standingOf(charge), ChargeStanding::unconfirmed);
      EXPECT_THROW(await(chain.completeOpenTransaction(cash)), UnconfirmedRoomChargeError);
      EXPECT_EQ(scalar("SELECT status FROM transactions WHERE id = ?", {orderId}), "held");
      EXPECT_EQ(await(sync->pushRoomCharges()), 1);  // the sync books it, or finds it booked
    }
    EXPECT_EQ(charged(), before + 1);
    EXPECT_EQ(scalar("SELECT sync_status FROM pending_room_charges WHERE id = ?", {chargeId}),
              "synced");

    // Collected: the charge pays the order, nothing more is asked, and one sale is stored.
    OrderCompletion byCharge{.transactionId = orderId,
                             .payment = {.paymentMethod = "charge_to_room", .amount = 0}};
    await(chain.completeOpenTransaction(byCharge));
    EXPECT_EQ(scalar("SELECT status FROM transactions WHERE id = ?", {orderId}), "completed");
    EXPECT_EQ(scalar("SELECT group_concat(payment_method || ' ' || amount) FROM "
                     "transaction_payments WHERE transaction_id = ?",
                     {orderId}),
              "charge_to_room 10000.0");
    EXPECT_EQ(await(sync->pushRoomCharges()), 0);
    EXPECT_EQ(charged(), before + 1);
  }
}

TEST_F(RoomChargeWriteAheadTest, AKtvBillKeepsItsChargeWhereverTheTerminalStops) {
  for (const WriteAheadStop& crash : kWriteAheadStops) {
    SCOPED_TRACE(crash.name);
    const std::size_t before = charged();
    KtvSessionService service({.db = db,
                               .clock = clock,
                               .isOnline = [] { return false; },
                               .makeClient = [this] { return ApiClient(options()); }});
    const KtvSession session = await(service.startSession(
        KtvSessionStart{.roomId = "ktv-1", .roomName = "Ruby", .ratePerHour = 12000}));
    advanceMinutes(65);
    const KtvBillingBreakdown bill = await(service.endSessionOf(session));
    postStoppingAt(crash.point, ktvRoomChargeLines(bill, "Ruby"), "ktv", bill.grandTotal,
                   ktvBillRoomChargeWrite(*db, session.id));
    restart();

    // The session names its bill's charge; a bill it does not settle yet is shown again.
    const KtvStoredBill stored = await(db->ktvDao().getBill(session.id));
    ASSERT_TRUE(stored.charge);
    EXPECT_EQ(stored.charge->totalAmount, 12000);
    KtvSessionService again({.db = db,
                             .clock = clock,
                             .isOnline = [] { return false; },
                             .makeClient = [this] { return ApiClient(options()); }});
    const std::vector<KtvKeptBill> open = await(again.openBills());
    if (crash.point != StopAt::beforeCompletion) {
      EXPECT_EQ(standingOf(stored.charge), ChargeStanding::unconfirmed);
      ASSERT_EQ(open.size(), 1u);
      EXPECT_EQ(open[0].sessionId, session.id);
      EXPECT_EQ(open[0].bill, bill);
      EXPECT_EQ(open[0].roomName, "Ruby");
      EXPECT_EQ(await(sync->pushRoomCharges()), 1);
    }
    // Confirmed, the charge settles the bill: it is not offered again.
    EXPECT_TRUE(await(again.openBills()).empty());
    EXPECT_EQ(charged(), before + 1);
    EXPECT_EQ(await(sync->pushRoomCharges()), 0);
  }
}

// A refused post leaves the order stored without a charge that pays it; the next post of the same
// order adds its charge to it rather than storing the order twice.
TEST_F(RoomChargeWriteAheadTest, ARefusedPostLeavesOneOrderForTheNext) {
  const std::vector<ordered_json> lines =
      roomChargeLines({{"Latte", 2, 3500}, {"Croissant", 1, 3000}}, BillTotals{}, false, 10000);
  answer("POST", kWriteAheadChargePath,
         {DevReply{.status = 422, .body = R"({"error": "Reservation is not checked in"})"}});
  StartedTask<bool> refused(notifier->postCharge(
      lines, "minimart", 10000, saleRoomChargeWrite(*db, "o1", writtenAheadOrder(), 10000)));
  ASSERT_TRUE(testing::driveWithClock(refused, *clock));
  EXPECT_FALSE(refused.get());
  EXPECT_EQ(scalar("SELECT count(*) FROM pending_room_charges"), "0");
  StartedTask<bool> posted(notifier->postCharge(
      lines, "minimart", 10000, saleRoomChargeWrite(*db, "o1", writtenAheadOrder(), 10000)));
  ASSERT_TRUE(testing::driveWithClock(posted, *clock));
  EXPECT_TRUE(posted.get());
  EXPECT_EQ(scalar("SELECT count(*) FROM transactions"), "1");
  EXPECT_EQ(scalar("SELECT count(*) FROM transaction_items WHERE transaction_id = 'o1'"), "2");
  // Its payments: the refused charge's (which pays nothing and goes at completion) and this one.
  EXPECT_EQ(scalar("SELECT count(*) FROM transaction_payments p JOIN pending_room_charges c ON "
                   "c.id = p.reference WHERE p.transaction_id = 'o1' AND c.sync_status = 'synced'"),
            "1");
  EXPECT_EQ(charged(), 1u);
}

}  // namespace
}  // namespace morvane

// A charge to a room whose answer is lost, against a server that knows a charge again only by the
// "transaction_id" of its body: the client's own resends, the staff's Retry, a restart and the
// sync all settle the one charge, for a sale, an event's extras and a KTV bill alike.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/models/bill_totals.h"
#include "app/providers/hospitality/charge_to_room_provider.h"
#include "app/providers/hospitality/ktv_providers.h"
#include "app/providers/sales/room_charge_lines.h"
#include "app/services/hospitality/ktv_session_service.h"
#include "tests/providers/hospitality/room_charge_terminal.h"
#include "tests/support/api_test_support.h"

namespace morvane {
namespace {

using nlohmann::ordered_json;
using testing::StartedTask;

constexpr char kCharges[] = "/api/v1/accounts/charge_to_room";

struct Charge {
  std::string name;
  std::string outlet;
  std::vector<ordered_json> lines;
  double total;
};

std::vector<Charge> charges() {
  KtvBillingBreakdown bill;
  bill.timeCharge = 11250;
  bill.fbItems = {{"Beer", 2, 3500}, {"Fruit platter", 1, 8500.5}};
  bill.fbTotal = 15500.5;
  bill.grandTotal = 26750.5;
  return {
      {"sale", "minimart",
       roomChargeLines({{"Latte", 2, 3500}, {"Croissant", 1, 3000}}, BillTotals{}, false, 10000),
       10000},
      {"event", "events", roomChargeLines({{"Champagne", 1, 1000}}, BillTotals{}, false, 1000),
       1000},
      {"KTV bill", "ktv", ktvRoomChargeLines(bill, "Ruby"), 26750.5},
  };
}

// With the client's own resends of a request that got no answer.
class RoomChargeLostAnswerTest : public testing::RoomChargeTerminalTest {
 protected:
  RoomChargeLostAnswerTest() : RoomChargeTerminalTest(true) {}
  bool post(const Charge& c) {
    StartedTask<bool> posting(notifier->postCharge(c.lines, c.outlet, c.total));
    EXPECT_TRUE(testing::driveWithClock(posting, *clock));
    return posting.get();
  }
  // What the server took for this outlet, and the transaction ids its posts carried.
  std::size_t taken(const Charge& c) const {
    std::size_t n = 0;
    for (const auto& charge : payments->roomCharges) n += charge.value("outlet_type", "") == c.outlet;
    return n;
  }
  std::set<std::string> transactionIds(const Charge& c) const {
    std::set<std::string> ids;
    for (const auto& request : server->received("POST", kCharges)) {
      const Json body = request.json();
      if (body.value("outlet_type", "") == c.outlet) {
        ids.insert(body.value("transaction_id", "(none)"));
      }
    }
    return ids;
  }
};

TEST_F(RoomChargeLostAnswerTest, EveryResendOfALostAnswerSettlesTheOneCharge) {
  for (const Charge& c : charges()) {
    SCOPED_TRACE(c.name);
    // Taken by the server; the answer to the post and to both of the client's resends is lost.
    server->loseAnswers("POST", kCharges, 3);
    EXPECT_FALSE(post(c));
    EXPECT_TRUE(notifier->state().unconfirmed);
    ASSERT_TRUE(notifier->unconfirmedCharge());
    const std::string id = *notifier->unconfirmedCharge();
    EXPECT_EQ(transactionIds(c), std::set<std::string>{id});
    EXPECT_EQ(taken(c), 1u);
    EXPECT_EQ(scalar("SELECT sync_status || ' ' || transaction_id FROM pending_room_charges "
                     "WHERE id = ?",
                     {id}),
              "pending " + id);

    // Retry, lost again; then the terminal restarts and the staff post the same charge.
    server->loseAnswers("POST", kCharges, 3);
    EXPECT_FALSE(post(c));
    startTerminal();
    server->loseAnswers("POST", kCharges, 1);
    StartedTask<bool> again(notifier->postCharge(c.lines, c.outlet, c.total));
    ASSERT_TRUE(pumpUntil([&] { return testing::waitsOnClock(*clock); }));  // its answer lost
    // The sync runs meanwhile: it sends nothing of a charge whose post is still out. The post's
    // own resend then settles the row under the same id.
    const std::size_t sentBefore = server->received("POST", kCharges).size();
    EXPECT_EQ(await(sync->pushRoomCharges()), 0);
    EXPECT_EQ(server->received("POST", kCharges).size(), sentBefore);
    ASSERT_TRUE(testing::driveWithClock(again, *clock));
    EXPECT_TRUE(again.get());
    EXPECT_FALSE(notifier->unconfirmedCharge());
    EXPECT_EQ(scalar("SELECT sync_status FROM pending_room_charges WHERE id = ?", {id}), "synced");
    EXPECT_EQ(transactionIds(c), std::set<std::string>{id});
    EXPECT_EQ(taken(c), 1u);
  }
  EXPECT_EQ(scalar("SELECT count(*) FROM pending_room_charges"), "3");
}

// The same lines posted once the first charge is confirmed are a charge of their own.
TEST_F(RoomChargeLostAnswerTest, AConfirmedChargeIsNotReusedForTheNextOne) {
  const Charge c = charges()[0];
  EXPECT_TRUE(post(c));
  EXPECT_TRUE(post(c));
  EXPECT_EQ(taken(c), 2u);
  EXPECT_EQ(transactionIds(c).size(), 2u);
}

}  // namespace
}  // namespace morvane

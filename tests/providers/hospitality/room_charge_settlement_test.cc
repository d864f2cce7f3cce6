// A room charge is settled by its own key. Against a folio whose lines name no transaction, as
// some servers write them, identical charges look alike, whichever till or desk posted them: a
// count of the lines can say that the folio lacks a charge, never that it holds it. Cancel,
// check-out and ten refused resends never confirm a charge by a look-alike line; a manager's word
// settles what no answer can; a charge cancelled while a sync run works on another is never sent; a
// charge cancelled after it went out and then booked late is a double payment held for review;
// and a charge queued offline whose answer was lost is asked of the folio, never given up blind.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/database/daos/ktv_dao.h"
#include "app/database/daos/room_charge_dao.h"
#include "app/database/daos/transaction_dao.h"
#include "app/models/bill_totals.h"
#include "app/providers/hospitality/charge_to_room_provider.h"
#include "app/providers/sales/room_charge_lines.h"
#include "app/services/hospitality/room_charge_order.h"
#include "app/services/hospitality/room_charge_review.h"
#include "app/services/sales/sale_void.h"
#include "app/services/sales/transaction_chain.h"
#include "app/services/shifts/shift_close_summary.h"
#include "app/services/sync/rejection_error.h"
#include "tests/providers/hospitality/room_charge_terminal.h"
#include "tests/services/sales/chain_test_support.h"
#include "tests/support/api_test_support.h"
#include "tools/dev_server/demo_hotel.h"
#include "tools/dev_server/demo_hotel_folio.h"
#include "tools/dev_server/demo_shifts.h"
#include "tools/dev_server/sync_backend.h"

namespace morvane {
namespace {

using nlohmann::ordered_json;
using testing::StartedTask;

using testing::kChargePath;
using testing::kFolioPath;
using testing::kTotal;

class RoomChargeSettlementTest : public testing::RoomChargeTerminalTest {
 protected:
  RoomChargeSettlementTest() : RoomChargeTerminalTest(false) {
    auto desk = std::make_shared<dev::DemoHotelDesk>();
    desk->reservations["r1"] = {{"id", "r1"}, {"guest_name", "Ana"}, {"room_name", "120"}};
    folio = dev::installDemoHotelFolio(*server, desk, payments, clock->now());
    folio->namesTransactions = false;
  }

  static std::string api(const char* path) { return std::string(dev::DevServer::kApi) + path; }
  static std::vector<ordered_json> lines() {
    return roomChargeLines({{"Latte", 2, 3500}, {"Croissant", 1, 3000}}, BillTotals{}, false,
                           kTotal);
  }

  enum class Post { confirmed, lost, dropped };
  // The held order `orderId` of two lines (the same two unless told) charged to Ana's room:
  // answered, booked with its answer lost, or never booked. The charge's id.
  std::string charge(const std::string& orderId, Post post,
                     std::vector<ordered_json> charged = lines()) {
    if (post == Post::lost) server->loseAnswers("POST", api(kChargePath), 1);
    if (post == Post::dropped) answer("POST", kChargePath, {DevReply::drop()});
    NewOpenOrder order;
    order.businessId = "b1";
    order.userId = "u1";
    order.deviceId = "d-1";
    order.items = {testing::line("p1", 3500, 2), testing::line("p2", 3000, 1)};
    StartedTask<bool> posting(notifier->postCharge(
        std::move(charged), "minimart", kTotal, saleRoomChargeWrite(*db, orderId, order, kTotal)));
    EXPECT_TRUE(testing::driveWithClock(posting, *clock));
    EXPECT_EQ(posting.get(), post == Post::confirmed);
    return scalar(
        "SELECT reference FROM transaction_payments WHERE transaction_id = ? AND "
        "payment_method = 'charge_to_room'",
        {orderId});
  }

  std::string status(const std::string& id) {
    return scalar("SELECT sync_status FROM pending_room_charges WHERE id = ?", {id});
  }
  std::size_t confirmedHere() {
    return std::stoul(
        scalar("SELECT count(*) FROM pending_room_charges WHERE sync_status = "
               "'synced'"));
  }
  int pushCharges() {
    StartedTask<int> pushing(sync->pushRoomCharges());
    EXPECT_TRUE(testing::driveWithClock(pushing, *clock));
    return pushing.get();
  }
  ChargeToRoomNotifier::Cancelled cancel(const std::string& id) {
    StartedTask<ChargeToRoomNotifier::Cancelled> cancelling(notifier->cancelCharge(id));
    EXPECT_TRUE(testing::driveWithClock(cancelling, *clock));
    return cancelling.get();
  }
  void payInCash(const std::string& orderId) {
    TransactionChain chain(*db);
    OrderCompletion cash{.transactionId = orderId,
                         .payment = {.paymentMethod = "cash", .amount = kTotal}};
    await(chain.completeOpenTransaction(std::move(cash)));
  }
  bool cashRefused(const std::string& orderId) {
    try {
      payInCash(orderId);
    } catch (const UnconfirmedRoomChargeError&) {
      return true;
    }
    return false;
  }

  // The request of `chargeId` that the server held is processed now: it books the charge.
  void bookNow(const std::string& chargeId) {
    payments->roomCharges.push_back({{"reservation_id", "r1"},
                                     {"outlet_type", "minimart"},
                                     {"items", Json::parse(ordered_json(lines()).dump())},
                                     {"transaction_id", chargeId}});
  }

  // The held order `order` charged to the room, the charge dropped and cancelled, the order paid in
  // cash, and the charge then booked by the server and seen by the terminal's watch. Its id.
  std::string cashSaleChargedLate(const std::string& order) {
    const std::string id = charge(order, Post::dropped);
    EXPECT_EQ(cancel(id), ChargeToRoomNotifier::Cancelled::removed);
    payInCash(order);
    bookNow(id);
    advanceMinutes(11);
    pushCharges();
    return id;
  }

  std::shared_ptr<dev::DemoHotelFolio> folio;
};

enum class LookAlikeEvent { cancel, checkOut, tenRefusals };
struct LookAlikeCase {
  const char* name;
  LookAlikeEvent event;
  bool secondBooked;   // the second post reached the folio, its answer lost
  const char* status;  // of the second charge at the end
};

class RoomChargeLookAlikeTest : public RoomChargeSettlementTest,
                                public ::testing::WithParamInterface<LookAlikeCase> {};

// The first order is confirmed; the second, of the same lines, goes unanswered. A line like it on
// the folio never confirms it: only its own key does (a resend the server answers with the charge
// it holds), and a folio with too few such lines says it lacks it.
TEST_P(RoomChargeLookAlikeTest, OnlyTheChargesOwnKeyConfirmsIt) {
  const LookAlikeCase& c = GetParam();
  charge("order-1", Post::confirmed);
  const std::string second = charge("order-2", c.secondBooked ? Post::lost : Post::dropped);
  ASSERT_EQ(status(second), "pending");
  switch (c.event) {
    case LookAlikeEvent::cancel:
      EXPECT_EQ(cancel(second), c.secondBooked ? ChargeToRoomNotifier::Cancelled::indistinct
                                               : ChargeToRoomNotifier::Cancelled::removed);
      break;
    case LookAlikeEvent::checkOut:
      // The resend goes under the charge's own transaction id: the server answers with the one
      // charge it holds, or books it once.
      sql("UPDATE hotel_reservations SET status = 'checked_out' WHERE id = 'r1'");
      pushCharges();
      break;
    case LookAlikeEvent::tenRefusals:
      answerAlways("POST", kChargePath, DevReply::error(422, "Reservation is not checked in"));
      for (int run = 0; run < 10 && status(second) == "pending"; ++run) {
        pushCharges();
        advanceMinutes(120);
      }
      break;
  }
  EXPECT_EQ(status(second), std::string(c.status));
  EXPECT_LE(confirmedHere(), payments->roomCharges.size());
  if (std::string(c.status) == "pending") EXPECT_TRUE(cashRefused("order-2"));
  if (std::string(c.status) != "pending" && std::string(c.status) != "synced") {
    payInCash("order-2");  // not on the folio: paid at the till, once
  }
}

INSTANTIATE_TEST_SUITE_P(
    EveryDoor, RoomChargeLookAlikeTest,
    ::testing::Values(
        LookAlikeCase{"CancelNeverBooked", LookAlikeEvent::cancel, false, "cancelled"},
        LookAlikeCase{"CancelBooked", LookAlikeEvent::cancel, true, "pending"},
        LookAlikeCase{"CheckOutNeverBooked", LookAlikeEvent::checkOut, false, "synced"},
        LookAlikeCase{"CheckOutBooked", LookAlikeEvent::checkOut, true, "synced"},
        LookAlikeCase{"TenRefusalsNeverBooked", LookAlikeEvent::tenRefusals, false, "failed"},
        LookAlikeCase{"TenRefusalsBooked", LookAlikeEvent::tenRefusals, true, "pending"}),
    [](const ::testing::TestParamInfo<LookAlikeCase>& info) { return info.param.name; });

// Two tills of one outlet: the other till's identical charge to Ana is on the folio, a line
// without a transaction id. This till's charge of the same lines never reached the server. No
// door confirms it by that line, and its order takes no other payment; a resend under its own id
// then settles it.
TEST_F(RoomChargeSettlementTest, AnotherTillsLookAlikeLineNeverConfirmsACharge) {
  for (const LookAlikeEvent event :
       {LookAlikeEvent::cancel, LookAlikeEvent::checkOut, LookAlikeEvent::tenRefusals}) {
    const std::string order = "order-" + std::to_string(static_cast<int>(event));
    SCOPED_TRACE(order);
    sql("UPDATE hotel_reservations SET status = 'checked_in' WHERE id = 'r1'");
    payments->roomCharges.clear();
    payments->roomCharges.push_back({{"reservation_id", "r1"},
                                     {"outlet_type", "minimart"},
                                     {"items", Json::parse(ordered_json(lines()).dump())},
                                     {"transaction_id", "other-till-" + order}});
    const std::string id = charge(order, Post::dropped);
    switch (event) {
      case LookAlikeEvent::cancel:
        EXPECT_EQ(cancel(id), ChargeToRoomNotifier::Cancelled::indistinct);
        break;
      case LookAlikeEvent::checkOut:
        sql("UPDATE hotel_reservations SET status = 'checked_out' WHERE id = 'r1'");
        answerAlways("POST", kChargePath, DevReply::error(422, "Guest is not checked in"));
        pushCharges();
        break;
      case LookAlikeEvent::tenRefusals:
        answerAlways("POST", kChargePath, DevReply::error(422, "Guest is not checked in"));
        for (int run = 0; run < 10; ++run) {
          pushCharges();
          advanceMinutes(120);
        }
        break;
    }
    EXPECT_EQ(status(id), "pending");
    EXPECT_EQ(scalar("SELECT count(*) FROM pending_room_charges WHERE sync_status = 'synced' AND "
                     "reservation_id = 'r1'"),
              "0");
    EXPECT_TRUE(cashRefused(order));
    EXPECT_NE(scalar("SELECT status FROM transactions WHERE id = ?", {order}), "completed");

    server->clearScripts();
    sql("UPDATE hotel_reservations SET status = 'checked_in' WHERE id = 'r1'");
    StartedTask<bool> retrying(notifier->retryCharge(id));
    ASSERT_TRUE(testing::driveWithClock(retrying, *clock));
    EXPECT_TRUE(retrying.get());
    EXPECT_EQ(status(id), "synced");
    EXPECT_EQ(payments->roomCharges.size(), 2u) << "booked once, under its own id";
    // Out of the next case's way: a confirmed charge of these lines would take the folio's line.
    sql("UPDATE pending_room_charges SET reservation_id = 'done' WHERE id = ?", {id});
  }
}

// Two unconfirmed charges of the same lines and one more line on the folio than the confirmed
// one: either may be the booked one. Neither is settled on a guess; staff are sent to the front
// desk, and a Retry under the charge's own key settles it.
TEST_F(RoomChargeSettlementTest, ChargesTheFolioCannotTellApartWaitForTheirOwnKey) {
  charge("order-1", Post::confirmed);
  const std::string booked = charge("order-2", Post::lost);
  const std::string dropped = charge("order-3", Post::dropped);
  for (const std::string& id : {booked, dropped}) {
    SCOPED_TRACE(id == booked ? "booked" : "never booked");
    EXPECT_EQ(cancel(id), ChargeToRoomNotifier::Cancelled::indistinct);
    EXPECT_EQ(status(id), "pending");
  }
  EXPECT_TRUE(cashRefused("order-2"));
  EXPECT_TRUE(cashRefused("order-3"));
  sql("UPDATE hotel_reservations SET status = 'checked_out' WHERE id = 'r1'");
  answerAlways("POST", kChargePath, DevReply::error(422, "Guest is not checked in"));
  pushCharges();
  EXPECT_EQ(status(booked), "pending");
  EXPECT_EQ(status(dropped), "pending");
  EXPECT_NE(scalar("SELECT last_sync_error FROM pending_room_charges WHERE id = ?", {booked})
                .find("check the folio at the front desk"),
            std::string::npos);

  // The stay is still open at the desk: the Retry goes under the charge's key, and the server
  // answers with the charge it booked; then the other one is known not to be there.
  server->clearScripts();
  sql("UPDATE hotel_reservations SET status = 'checked_in' WHERE id = 'r1'");
  StartedTask<bool> retrying(notifier->retryCharge(booked));
  ASSERT_TRUE(testing::driveWithClock(retrying, *clock));
  EXPECT_TRUE(retrying.get());
  EXPECT_EQ(cancel(dropped), ChargeToRoomNotifier::Cancelled::removed);
  EXPECT_EQ(payments->roomCharges.size(), 2u);
  EXPECT_EQ(confirmedHere(), 2u);
}

// The guest has checked out and the server refuses every resend: two identical charges, one
// booked, stay unsettled until a manager, having looked at the folio, says which is on it. The
// word is stored with who gave it and when, and decides what each order may do next.
TEST_F(RoomChargeSettlementTest, AManagersWordSettlesWhatNoAnswerCan) {
  charge("order-1", Post::confirmed);
  const std::string booked = charge("order-2", Post::lost);
  const std::string dropped = charge("order-3", Post::dropped);
  sql("UPDATE hotel_reservations SET status = 'checked_out' WHERE id = 'r1'");
  answerAlways("POST", kChargePath, DevReply::error(422, "Guest is not checked in"));
  for (int run = 0; run < 3; ++run) {
    pushCharges();
    advanceMinutes(60);
  }
  ASSERT_EQ(status(booked), "pending");
  ASSERT_EQ(status(dropped), "pending");

  const auto settle = [&](const std::string& id, bool onFolio) {
    StartedTask<bool> settling(notifier->settleCharge(id, onFolio, "mgr-7"));
    EXPECT_TRUE(testing::driveWithClock(settling, *clock));
    return settling.get();
  };
  EXPECT_TRUE(settle(booked, true));
  EXPECT_TRUE(settle(dropped, false));
  EXPECT_FALSE(settle(dropped, true)) << "settled once";
  EXPECT_EQ(status(booked), "synced");
  EXPECT_EQ(status(dropped), "cancelled");
  EXPECT_EQ(scalar("SELECT verdict || ' ' || settled_by FROM room_charge_settlements WHERE "
                   "charge_id = ?",
                   {booked}),
            "on_folio mgr-7");
  EXPECT_EQ(scalar("SELECT verdict || ' ' || settled_by FROM room_charge_settlements WHERE "
                   "charge_id = ?",
                   {dropped}),
            "not_on_folio mgr-7");
  EXPECT_NE(scalar("SELECT settled_at FROM room_charge_settlements WHERE charge_id = ?", {booked}),
            "<null>");
  EXPECT_EQ(scalar("SELECT count(*) FROM room_charge_settlements"), "2");
  // The one not on the folio is paid at the till; the one on it is not given up by a cancel.
  payInCash("order-3");
  EXPECT_EQ(cancel(booked), ChargeToRoomNotifier::Cancelled::alreadyPosted);
  EXPECT_EQ(status(booked), "synced");
}

// A charge that went out cannot be cancelled while its folio cannot be read: it may be booked.
TEST_F(RoomChargeSettlementTest, ACancelWaitsForAnAnswerItCannotRead) {
  const std::string id = charge("order-1", Post::lost);
  answerAlways("GET", kFolioPath, DevReply::error(503, "Unavailable"));
  EXPECT_EQ(cancel(id), ChargeToRoomNotifier::Cancelled::unknown);
  EXPECT_EQ(status(id), "pending");
  EXPECT_TRUE(cashRefused("order-1"));
}

// The sync run reads its list once; a charge staff cancel while the run waits on another is read
// again before it would go, and never sent.
TEST_F(RoomChargeSettlementTest, AChargeCancelledDuringARunIsNeverSent) {
  const std::string first = charge(
      "order-1", Post::dropped,
      roomChargeLines({{"Mocha", 2, 3500}, {"Croissant", 1, 3000}}, BillTotals{}, false, kTotal));
  const std::string second = charge("order-2", Post::dropped);
  const std::size_t before = server->count("POST", api(kChargePath));
  server->delayAnswers("POST", api(kChargePath), std::chrono::minutes(10), 1);
  StartedTask<int> pushing(sync->pushRoomCharges());
  ASSERT_TRUE(pumpUntil([&] { return server->count("POST", api(kChargePath)) > before; }));
  EXPECT_EQ(cancel(second), ChargeToRoomNotifier::Cancelled::removed);
  payInCash("order-2");
  ASSERT_TRUE(server->answerDelayedNow());
  ASSERT_TRUE(testing::driveWithClock(pushing, *clock));
  EXPECT_EQ(pushing.get(), 1);
  EXPECT_EQ(server->count("POST", api(kChargePath)), before + 1);
  EXPECT_EQ(status(first), "synced");
  EXPECT_EQ(status(second), "cancelled");
  EXPECT_EQ(payments->roomCharges.size(), 1u);
  EXPECT_EQ(confirmedHere(), 1u);
}

// Nor is a charge sent by the run while the post of it is still out.
TEST_F(RoomChargeSettlementTest, ARunSendsNothingOfAChargeWhosePostIsOut) {
  server->delayAnswers("POST", api(kChargePath), std::chrono::minutes(10), 1);
  StartedTask<bool> posting(notifier->postCharge(lines(), "minimart", kTotal));
  ASSERT_TRUE(pumpUntil([&] { return server->count("POST", api(kChargePath)) == 1; }));
  EXPECT_EQ(pushCharges(), 0);
  EXPECT_EQ(server->count("POST", api(kChargePath)), 1u);
  ASSERT_TRUE(server->answerDelayedNow());
  ASSERT_TRUE(testing::driveWithClock(posting, *clock));
  EXPECT_TRUE(posting.get());
}

// Cancelled after it went out, the charge is kept. Once no request of it can still be waiting,
// the folio is asked: booked late, its order paid in cash comes before a manager as paid twice, a
// review this terminal writes from its own rows (the sale's own sync is left as it was); not
// booked, it stays cancelled and is not asked again.
TEST_F(RoomChargeSettlementTest, ALateBookingAfterACancelIsADoublePayment) {
  // Only a folio that names the charge can say it was booked after all.
  folio->namesTransactions = true;
  for (const bool bookedLate : {true, false}) {
    SCOPED_TRACE(bookedLate ? "booked late" : "never booked");
    const std::string order = bookedLate ? "order-late" : "order-never";
    const std::string id = charge(order, Post::dropped);
    EXPECT_EQ(cancel(id), ChargeToRoomNotifier::Cancelled::removed);
    EXPECT_EQ(status(id), "cancelled");
    payInCash(order);
    if (bookedLate) bookNow(id);
    const std::size_t reads = server->count("GET", api(kFolioPath));
    pushCharges();
    EXPECT_EQ(server->count("GET", api(kFolioPath)), reads) << "asked within the window";
    advanceMinutes(11);
    pushCharges();
    EXPECT_EQ(server->count("GET", api(kFolioPath)), reads + 1);
    EXPECT_EQ(status(id), bookedLate ? "synced" : "cancelled");
    EXPECT_EQ(scalar("SELECT sync_status FROM transactions WHERE id = ?", {order}), "pending");
    const std::string review = scalar(
        "SELECT kind || ' ' || charge_id || ' ' || amount FROM room_charge_reviews WHERE "
        "transaction_id = ? AND settled_at IS NULL",
        {order});
    if (bookedLate) {
      EXPECT_EQ(scalar("SELECT last_sync_error FROM pending_room_charges WHERE id = ?", {id}),
                kConfirmedAfterGivenUp);  // the bell's item
      EXPECT_EQ(review, "booked_late " + id + " 10000.0");
      EXPECT_TRUE(await(db->transactionDao().getFailedTransactions()).size() == 1u)
          << "listed for staff beside the refused sales";
    } else {
      EXPECT_EQ(review, "");
      advanceMinutes(60);
      pushCharges();
      EXPECT_EQ(server->count("GET", api(kFolioPath)), reads + 1) << "asked after it was settled";
    }
  }
}

// The guest paid twice: the charge was booked after it was cancelled here and the order paid in
// cash, which the server took as a cash sale. "Give back" never sends that sale again under its
// id: it is voided with a reason that names the hand-back, and its lines go as a new sale paid by
// the charge. The server's report and the till's close then agree on the drawer to the kyat, and
// both name the hand-back. "Taken off the folio" leaves the sale as the server holds it.
TEST_F(RoomChargeSettlementTest, AGiveBackReachesTheServerAsAVoidAndASale) {
  folio->namesTransactions = true;
  const std::shared_ptr<dev::SyncBackend> backend = dev::SyncBackend::install(*server);
  const std::shared_ptr<dev::DemoShifts> shifts = dev::installDemoShifts(*server, backend);
  const ApiResponse opened = await(ApiClient(options()).postResult(
      "/shifts/open",
      JsonBody{{"opening_balance", 5000}, {"denomination_counts", JsonBody::object()}}));
  ASSERT_TRUE(opened.isSuccess());
  const std::string shiftId = opened.data.at("shift").at("id").get<std::string>();
  const DateTime shiftOpened = now();
  const auto tillExpects = [&] {
    const SalesSummary summary = await(db->transactionDao().getSalesSummarySince(shiftOpened));
    return summaryExpectedCash(5000.0, &summary);
  };
  const auto serverReport = [&] {
    const ApiResponse report =
        await(ApiClient(options()).getResult("/shifts/" + shiftId + "/report", {{"kind", "x"}}));
    EXPECT_TRUE(report.isSuccess());
    return report.data;
  };
  for (const bool handBack : {true, false}) {
    SCOPED_TRACE(handBack ? "given back" : "taken off the folio");
    const std::string order = handBack ? "order-back" : "order-off";
    const std::string id = charge(order, Post::dropped);
    EXPECT_EQ(cancel(id), ChargeToRoomNotifier::Cancelled::removed);
    payInCash(order);
    await(sync->pushTransactions());
    ASSERT_EQ(scalar("SELECT sync_status FROM transactions WHERE id = ?", {order}), "synced");
    bookNow(id);
    advanceMinutes(11);
    pushCharges();
    ASSERT_EQ(status(id), "synced");

    const ReviewAnswer answer = handBack ? ReviewAnswer::giveBack : ReviewAnswer::takenOffFolio;
    const ReviewSettled settled =
        await(settleRoomChargeReview(*db, order, answer, "mgr-2", shiftOpened));
    ASSERT_TRUE(settled.settled) << settled.refusal;
    EXPECT_EQ(settled.givenBack, handBack ? kTotal : 0);
    EXPECT_FALSE(await(settleRoomChargeReview(*db, order, answer, "mgr-2", shiftOpened)).settled)
        << "recorded once";
    EXPECT_EQ(scalar("SELECT verdict || ' ' || settled_by || ' ' || amount FROM "
                     "room_charge_settlements WHERE transaction_id = ?",
                     {order}),
              handBack ? "handed_back mgr-2 10000.0" : "taken_off_folio mgr-2 0.0");
    EXPECT_EQ(scalar("SELECT count(*) FROM room_charge_reviews WHERE settled_at IS NULL"), "0");

    const std::size_t sent = backend->sales.size();
    await(sync->pushTransactions());
    await(sync->pushVoids());
    await(sync->pushTransactions());
    await(sync->pushVoids());
    if (handBack) {
      // The cash sale is voided on the server with its reason; the new sale is paid by the charge.
      ASSERT_EQ(backend->sales.size(), sent + 1) << "one new sale, the old one never resent";
      ASSERT_FALSE(backend->voids.empty());
      EXPECT_EQ(backend->voids.back().value("client_uuid", ""), order);
      EXPECT_NE(backend->voids.back().value("reason", "").find("10,000 K given back"),
                std::string::npos);
      const Json& reissued = backend->sales.back();
      EXPECT_NE(reissued.value("client_uuid", ""), order);
      ASSERT_EQ(reissued.at("payments").size(), 1u);
      EXPECT_EQ(reissued.at("payments")[0].at("payment_method"), "charge_to_room");
      EXPECT_EQ(reissued.at("payments")[0].at("amount"), kTotal);
      EXPECT_EQ(reissued.at("grand_total"), kTotal);
      EXPECT_EQ(scalar("SELECT paid_for FROM pending_room_charges WHERE id = ?", {id}),
                "order " + reissued.value("client_uuid", ""));
    } else {
      EXPECT_EQ(backend->sales.size(), sent) << "the server holds it as it was paid";
    }
    // The drawer the server expects is the one the till expects, and each names the hand-back.
    const Json report = serverReport();
    EXPECT_DOUBLE_EQ(report.at("cash").at("expected_cash").get<double>(), tillExpects());
    const SalesSummary summary = await(db->transactionDao().getSalesSummarySince(shiftOpened));
    EXPECT_EQ(summary.paidOut, 0.0);
    EXPECT_EQ(summary.givenBack, kTotal);  // the first case's, within this shift
    bool named = false;
    for (const Json& voided : report.at("voids").at("transactions")) {
      named = named || voided.value("reason", "").find("given back") != std::string::npos;
    }
    EXPECT_EQ(named, true) << report.dump();
  }
  EXPECT_DOUBLE_EQ(tillExpects(), 5000.0 + kTotal);  // the cash sale taken off the folio
}

// The money of a give-back leaves the drawer open when the manager answers. For a sale of that
// same shift the sale is voided and issued again; for a sale of a shift already counted and closed
// the sale is left as that shift counted it, and the hand-back is a refund of the open shift (the
// cash out of its drawer, the room charge in). Either way the cashier who counts the drawer right
// closes balanced on the till and on the server, and a closed shift's report reads as at its close.
TEST_F(RoomChargeSettlementTest, AGiveBackIsCountedInTheShiftItIsPaidFrom) {
  folio->namesTransactions = true;
  const std::shared_ptr<dev::SyncBackend> backend = dev::SyncBackend::install(*server);
  const std::shared_ptr<dev::DemoShifts> shifts = dev::installDemoShifts(*server, backend);
  ApiClient client(options());
  constexpr double kFloat = 50000;
  const JsonBody float50000{{"opening_balance", kFloat},
                            {"denomination_counts", JsonBody::object()}};
  const auto openShift = [&] {
    const ApiResponse opened = await(client.postResult("/shifts/open", float50000));
    EXPECT_TRUE(opened.isSuccess());
    return opened.data.at("shift").at("id").get<std::string>();
  };
  const auto report = [&](const std::string& shiftId, const char* kind) {
    const ApiResponse read =
        await(client.getResult("/shifts/" + shiftId + "/report", {{"kind", kind}}));
    EXPECT_TRUE(read.isSuccess());
    return read.data;
  };
  const auto closeShift = [&](const std::string& shiftId, double counted) {
    const ApiResponse closed = await(client.putResult(
        "/shifts/" + shiftId + "/close",
        JsonBody{{"closing_balance", counted}, {"denomination_counts", JsonBody::object()}}));
    EXPECT_TRUE(closed.isSuccess())
        << closed.statusCode.value_or(0) << " " << closed.message.value_or("") << closed.rawBody;
  };
  const auto syncAll = [&] {
    for (int i = 0; i < 2; ++i) {
      await(sync->pushTransactions());
      await(sync->pushVoids());
    }
  };
  struct Row {
    const char* name;
    bool earlierShift;
  } rows[] = {{"a sale of this shift", false}, {"a sale of the shift before, closed", true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string order = row.earlierShift ? "order-before" : "order-now";
    // Shift 1: the order is charged to the room, the charge dropped and cancelled, paid in cash.
    const std::string first = openShift();
    const DateTime firstOpened = now();
    const std::string id = charge(order, Post::dropped);
    EXPECT_EQ(cancel(id), ChargeToRoomNotifier::Cancelled::removed);
    payInCash(order);
    syncAll();
    std::string current = first;
    DateTime currentOpened = firstOpened;
    Json closedReport;
    if (row.earlierShift) {
      // Counted right, shift 1 closes balanced; shift 2 opens with the same float.
      closeShift(first, kFloat + kTotal);
      closedReport = report(first, "z");
      EXPECT_DOUBLE_EQ(closedReport.at("counted").at("variance").get<double>(), 0.0);
      advanceMinutes(1);
      current = openShift();
      currentOpened = now();
    }
    bookNow(id);
    advanceMinutes(11);
    pushCharges();
    ASSERT_EQ(status(id), "synced");

    const ReviewSettled settled =
        await(settleRoomChargeReview(*db, order, ReviewAnswer::giveBack, "mgr-2", currentOpened));
    ASSERT_TRUE(settled.settled) << settled.refusal;
    EXPECT_EQ(settled.earlierShift, row.earlierShift);
    EXPECT_EQ(scalar("SELECT status FROM transactions WHERE id = ?", {order}),
              row.earlierShift ? "completed" : "voided")
        << "a counted shift's sale is never changed";
    syncAll();

    // The drawer of the open shift holds its float, plus the sale's cash when it was taken in
    // this shift, less what was handed back from it.
    const double drawer = kFloat + (row.earlierShift ? 0.0 : kTotal) - kTotal;
    const SalesSummary summary = await(db->transactionDao().getSalesSummarySince(currentOpened));
    EXPECT_DOUBLE_EQ(summaryExpectedCash(kFloat, &summary), drawer) << "the till's Close Shift";
    EXPECT_EQ(summary.totalTransactions, row.earlierShift ? 0 : 1) << "a refund sells nothing";
    EXPECT_EQ(summary.paidOutSales, row.earlierShift ? 1 : 0);
    // The room charge pays the sale sold again here, or, for an earlier shift's sale, a sale
    // counted in that shift: the refund that records the hand-back is in no method of this one.
    const auto byRoom = summary.paymentBreakdown.find("charge_to_room");
    EXPECT_DOUBLE_EQ(byRoom == summary.paymentBreakdown.end() ? 0.0 : byRoom->second,
                     row.earlierShift ? 0.0 : kTotal);
    const Json live = report(current, "x");
    EXPECT_DOUBLE_EQ(live.at("cash").at("expected_cash").get<double>(), drawer) << live.dump();
    const Json& named = row.earlierShift ? live.at("refunds") : live.at("voids");
    ASSERT_EQ(named.at("transactions").size(), 1u) << live.dump();
    EXPECT_NE(named.at("transactions")[0].value("reason", "").find("given back"),
              std::string::npos);
    if (row.earlierShift) {
      EXPECT_EQ(live.at("cash").at("movements").size(), 1u);
      Json again = report(first, "z");
      again.erase("generated_at");
      closedReport.erase("generated_at");
      EXPECT_EQ(again, closedReport) << "the closed shift reads as at its close";
      const Json& refund = backend->sales.back();
      EXPECT_EQ(refund.value("txn_type", ""), "refund");
      EXPECT_EQ(refund.value("refund_of", ""), order);
      EXPECT_EQ(scalar("SELECT paid_for FROM pending_room_charges WHERE id = ?", {id}),
                "order " + refund.value("client_uuid", ""));
    }
    // Counted right, the open shift closes balanced on the server too.
    closeShift(current, drawer);
    EXPECT_DOUBLE_EQ(report(current, "z").at("counted").at("variance").get<double>(), 0.0);
    advanceMinutes(1);
  }
}

// Any later correction of a sale is recorded in the shift where its money moves. A void of a sale
// of this shift takes it out of this shift, as it always did. A void of a sale of the shift before,
// closed and counted, used to take its cash out of that shift too: the closed shift's report turned
// "over" and the open drawer, which paid the customer, was expected to hold the money still. It is
// now a refund of the open shift (the sale stays as its shift counted it), and a sale of a closed
// shift paid by card is refused with words, as that money never was in this drawer.
TEST_F(RoomChargeSettlementTest, AVoidOfAClosedShiftsSaleIsARefundOfTheOpenShift) {
  const std::shared_ptr<dev::SyncBackend> backend = dev::SyncBackend::install(*server);
  const std::shared_ptr<dev::DemoShifts> shifts = dev::installDemoShifts(*server, backend);
  ApiClient client(options());
  constexpr double kFloat = 50000;
  constexpr double kSale = 5000;
  const auto openShift = [&] {
    const ApiResponse opened = await(client.postResult(
        "/shifts/open",
        JsonBody{{"opening_balance", kFloat}, {"denomination_counts", JsonBody::object()}}));
    EXPECT_TRUE(opened.isSuccess());
    return opened.data.at("shift").at("id").get<std::string>();
  };
  const auto report = [&](const std::string& shiftId, const char* kind) {
    const ApiResponse read =
        await(client.getResult("/shifts/" + shiftId + "/report", {{"kind", kind}}));
    EXPECT_TRUE(read.isSuccess());
    Json body = read.data;
    body.erase("generated_at");
    return body;
  };
  const auto closeShift = [&](const std::string& shiftId, double counted) {
    const ApiResponse closed = await(client.putResult(
        "/shifts/" + shiftId + "/close",
        JsonBody{{"closing_balance", counted}, {"denomination_counts", JsonBody::object()}}));
    EXPECT_TRUE(closed.isSuccess()) << closed.rawBody;
  };
  const auto syncAll = [&] {
    for (int i = 0; i < 2; ++i) {
      await(sync->pushTransactions());
      await(sync->pushVoids());
    }
  };
  const auto sell = [&](const char* method) {
    NewSale sale;
    sale.businessId = "b1";
    sale.userId = "u1";
    sale.deviceId = "d-1";
    sale.items = {testing::line("p1", kSale, 1)};
    sale.subtotal = kSale;
    sale.grandTotal = kSale;
    sale.payment = {.paymentMethod = method, .amount = kSale};
    TransactionChain chain(*db);
    return await(chain.createAndSaveTransaction(sale));
  };
  struct Row {
    const char* name;
    bool earlierShift;
    const char* method;
    SaleVoid::Outcome outcome;
    double drawerAfter;  // the open drawer after the correction (float 50,000)
  } rows[] = {
      {"a cash sale of this shift", false, "cash", SaleVoid::Outcome::voided, kFloat},
      {"a cash sale of the shift before, closed", true, "cash", SaleVoid::Outcome::refunded,
       kFloat - kSale},
      {"a card sale of the shift before, closed", true, "card", SaleVoid::Outcome::refused, kFloat},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string first = openShift();
    const std::string sale = sell(row.method);
    syncAll();
    std::string current = first;
    DateTime currentOpened = now();
    Json closedZ;
    const double firstDrawer = kFloat + (std::string(row.method) == "cash" ? kSale : 0);
    if (row.earlierShift) {
      advanceMinutes(1);
      closeShift(first, firstDrawer);
      closedZ = report(first, "z");
      advanceMinutes(1);
      current = openShift();
      currentOpened = now();
    }
    // What a cashier of the open shift holds in the drawer before the correction.
    const double before = row.earlierShift ? kFloat : firstDrawer;
    const SaleVoid judged = await(judgeVoid(*db, sale, currentOpened));
    EXPECT_EQ(judged.outcome, row.outcome) << judged.refusal;
    const SaleVoid done = await(voidSale(*db, sale, "Wrong item", currentOpened));
    ASSERT_EQ(done.outcome, row.outcome) << done.refusal;
    if (row.outcome == SaleVoid::Outcome::refused) {
      EXPECT_NE(done.refusal.find("paid by card"), std::string::npos) << done.refusal;
    }
    EXPECT_EQ(scalar("SELECT status FROM transactions WHERE id = ?", {sale}),
              row.outcome == SaleVoid::Outcome::voided ? "voided" : "completed")
        << "a counted shift's sale is never changed";
    syncAll();
    // Asked again, the same correction is refused: the money went back once.
    EXPECT_FALSE(await(voidSale(*db, sale, "Wrong item", currentOpened)).done());

    const double drawer = before - (row.outcome == SaleVoid::Outcome::refused ? 0.0
                                    : std::string(row.method) == "cash" ? kSale
                                                                        : 0.0);
    EXPECT_DOUBLE_EQ(drawer, row.drawerAfter);
    const SalesSummary summary = await(db->transactionDao().getSalesSummarySince(currentOpened));
    EXPECT_DOUBLE_EQ(summaryExpectedCash(kFloat, &summary), drawer) << "the till's Close Shift";
    EXPECT_DOUBLE_EQ(summary.refunded, row.outcome == SaleVoid::Outcome::refunded ? kSale : 0);
    const Json live = report(current, "x");
    EXPECT_DOUBLE_EQ(live.at("cash").at("expected_cash").get<double>(), drawer) << live.dump();
    if (row.earlierShift) {
      EXPECT_EQ(report(first, "z"), closedZ) << "the closed shift reads as at its close";
    }
    if (row.outcome == SaleVoid::Outcome::refunded) {
      const Json& refund = backend->sales.back();
      EXPECT_EQ(refund.value("txn_type", ""), "refund");
      EXPECT_EQ(refund.value("refund_of", ""), sale);
      EXPECT_NE(refund.value("reason", "").find("Wrong item"), std::string::npos);
      EXPECT_EQ(live.at("refunds").at("count").get<long long>(), 1);
    }
    // Counted right, the open shift closes balanced on the server too.
    closeShift(current, drawer);
    EXPECT_DOUBLE_EQ(report(current, "z").at("counted").at("variance").get<double>(), 0.0);
    advanceMinutes(1);
  }
  EXPECT_EQ(backend->voids.size(), 1u) << "one void in all: the sale of its own shift";
}

// "It is another till's" is a word about a line the folio could not tell apart. When the folio
// later names this very charge, the word is overtaken: a review offering the give-back opens
// again, and the earlier answer stays on record beside it.
TEST_F(RoomChargeSettlementTest, AFolioNamingTheChargeOutranksAManagersWord) {
  struct Row {
    const char* name;
    ReviewAnswer earlier;
  } rows[] = {{"another till's", ReviewAnswer::otherTill},
              {"taken off the folio", ReviewAnswer::takenOffFolio}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    folio->namesTransactions = false;
    const std::string order = row.earlier == ReviewAnswer::otherTill ? "order-a" : "order-b";
    const std::string id = cashSaleChargedLate(order);
    ASSERT_TRUE(await(db->roomChargeDao().openReviewOfSale(order)).has_value());
    ASSERT_TRUE(await(settleRoomChargeReview(*db, order, row.earlier, "mgr-3", now())).settled);
    EXPECT_FALSE(await(db->roomChargeDao().openReviewOfSale(order)).has_value());

    // The folio now names the charge by its own id.
    folio->namesTransactions = true;
    advanceMinutes(5);
    pushCharges();
    EXPECT_EQ(status(id), "synced");
    const std::optional<ReviewCase> reopened = await(db->roomChargeDao().openReviewOfSale(order));
    ASSERT_TRUE(reopened.has_value()) << "the folio's word comes before a manager again";
    EXPECT_EQ(reopened->review.kind, kReviewBookedLate);
    EXPECT_EQ(giveBackOf(*reopened), kTotal) << "Give back is offered";
    EXPECT_EQ(scalar("SELECT count(*) FROM room_charge_settlements WHERE charge_id = ?", {id}), "1")
        << "the earlier answer is kept";
    const ReviewSettled back =
        await(settleRoomChargeReview(*db, order, ReviewAnswer::giveBack, "mgr-3", now()));
    ASSERT_TRUE(back.settled) << back.refusal;
    EXPECT_EQ(
        scalar("SELECT group_concat(verdict, ' then ') FROM (SELECT verdict FROM "
               "room_charge_settlements WHERE charge_id = ? ORDER BY rowid)",
               {id}),
        std::string(row.earlier == ReviewAnswer::otherTill ? "other_till" : "taken_off_folio") +
            " then handed_back");
    advanceMinutes(60);
  }
}

// A server's refusal is its own words, never this terminal's review: one whose code reads
// "paid twice" and names another sale's confirmed charge offers no "Give back" and pays nothing
// out. "Give back" holds only for the sale's own charge, cancelled here and then seen booked, at
// the charge's own amount and no more than the sale took in cash.
TEST_F(RoomChargeSettlementTest, AForgedPaidTwiceReviewPaysNothingOut) {
  folio->namesTransactions = true;
  const std::shared_ptr<dev::SyncBackend> backend = dev::SyncBackend::install(*server);
  const std::string confirmed = charge("order-a", Post::confirmed);
  ASSERT_EQ(status(confirmed), "synced");
  NewOpenOrder cashSale;
  cashSale.businessId = "b1";
  cashSale.userId = "u1";
  cashSale.deviceId = "d-1";
  cashSale.items = {testing::line("p1", 3500, 1)};
  TransactionChain chain(*db);
  const std::string x = await(chain.createOpenTransaction(cashSale));
  OrderCompletion paidInCash{.transactionId = x,
                             .payment = {.paymentMethod = "cash", .amount = 3500}};
  await(chain.completeOpenTransaction(std::move(paidInCash)));
  backend->refused[x] = Json{{"code", "room_charge_paid_twice"},
                             {"error", "Paid twice: give the guest back 10,000 K from the drawer."},
                             {"payload", {{"room_charge_id", confirmed}, {"room_charge", 15000}}}}
                            .dump();
  await(sync->pushTransactions());
  sql("UPDATE transactions SET sync_attempts = 9, last_attempt_at = NULL WHERE id = ?", {x});
  await(sync->pushTransactions());
  ASSERT_EQ(scalar("SELECT sync_status FROM transactions WHERE id = ?", {x}), "failed");
  EXPECT_FALSE(await(db->roomChargeDao().openReviewOfSale(x)).has_value());
  for (const ReviewAnswer answer : {ReviewAnswer::giveBack, ReviewAnswer::takenOffFolio}) {
    const ReviewSettled settled = await(settleRoomChargeReview(*db, x, answer, "mgr-1", now()));
    EXPECT_FALSE(settled.settled);
  }
  EXPECT_EQ(scalar("SELECT count(*) FROM room_charge_settlements"), "0");
  EXPECT_EQ(scalar("SELECT group_concat(payment_method || ' ' || amount || ' ' || change_amount) "
                   "FROM transaction_payments WHERE transaction_id = ?",
                   {x}),
            "cash 3500.0 0.0");
  EXPECT_EQ(scalar("SELECT status FROM transactions WHERE id = ?", {x}), "completed");

  // Reviews of the terminal's own shape, each with one condition broken, offer nothing either.
  const PendingRoomCharge charged = *await(db->roomChargeDao().getCharge(confirmed));
  const Transaction sale = *await(db->transactionDao().getTransaction(x));
  const std::vector<TransactionPayment> paid =
      await(db->transactionDao().getPaymentsForTransaction(x));
  PendingRoomCharge own = charged;
  own.paidFor = "order " + x;
  own.cancelledAt = now();
  own.totalAmount = 3500;
  const RoomChargeReview review{.id = "rv",
                                .chargeId = own.id,
                                .transactionId = x,
                                .kind = kReviewBookedLate,
                                .amount = 3500,
                                .raisedAt = now()};
  struct Row {
    const char* name;
    std::function<void(ReviewCase&)> change;
    std::optional<double> offered;
  } rows[] = {
      {"the sale's own charge, cancelled and booked", [](ReviewCase&) {}, 3500.0},
      {"a charge of another order", [](ReviewCase& r) { r.charge.paidFor = "order order-a"; },
       std::nullopt},
      {"never cancelled here", [](ReviewCase& r) { r.charge.cancelledAt.reset(); }, std::nullopt},
      {"not seen booked", [](ReviewCase& r) { r.charge.syncStatus = "cancelled"; }, std::nullopt},
      {"more than the sale took", [](ReviewCase& r) { r.charge.totalAmount = 15000; },
       std::nullopt},
      {"already answered", [&](ReviewCase& r) { r.review.settledAt = now(); }, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ReviewCase open{review, own, sale, paid};
    row.change(open);
    EXPECT_EQ(giveBackOf(open), row.offered);
  }
}

// A resend answered 2xx about another charge (another transaction id, stay or amount) settles
// nothing: the charge stays unconfirmed for its next resend or a manager. Only an answer about
// its own transaction, stay and amount confirms it.
TEST_F(RoomChargeSettlementTest, AResendAnsweredAboutAnotherChargeLeavesItUnknown) {
  const std::string id = charge("order-1", Post::dropped);
  ASSERT_EQ(status(id), "pending");
  const struct {
    const char* name;
    Json answer;
    const char* status;
  } rows[] = {
      {"another transaction",
       {{"id", 777}, {"transaction_id", "someone-else"}, {"reservation_id", "r1"}},
       "pending"},
      {"another stay",
       {{"id", 778}, {"transaction_id", id}, {"reservation_id", "res-9999"}},
       "pending"},
      {"another amount", {{"id", 779}, {"transaction_id", id}, {"amount", 1}}, "pending"},
      {"an amount that is no number",
       {{"id", 780}, {"transaction_id", id}, {"amount", "ten"}},
       "pending"},
      {"its own",
       {{"id", 781}, {"transaction_id", id}, {"reservation_id", "r1"}, {"amount", kTotal}},
       "synced"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    answer("POST", kChargePath, {DevReply::json(200, row.answer)});
    pushCharges();
    EXPECT_EQ(status(id), row.status);
    advanceMinutes(60);
  }
  EXPECT_EQ(scalar("SELECT server_charge_id FROM pending_room_charges WHERE id = ?", {id}), "781");
}

// On a folio whose lines name no transaction, a charge cancelled here (the folio then lacked it)
// and booked late shows only as one more line like it. That is never silence: the sale it was
// posted for comes before a manager, who answers "Give back", "Taken off the folio" or "It is
// another till's", stored with who and when.
TEST_F(RoomChargeSettlementTest, ALateBookingOnAFolioWithoutIdsReachesAManager) {
  const std::string id = charge("order-late", Post::dropped);
  EXPECT_EQ(cancel(id), ChargeToRoomNotifier::Cancelled::removed);
  payInCash("order-late");
  bookNow(id);
  advanceMinutes(11);
  pushCharges();
  EXPECT_EQ(status(id), "cancelled") << "a line like it confirms nothing";
  const std::optional<ReviewCase> open = await(db->roomChargeDao().openReviewOfSale("order-late"));
  ASSERT_TRUE(open.has_value());
  EXPECT_EQ(open->review.kind, kReviewFolioUnclear);
  EXPECT_EQ(giveBackOf(*open), kTotal) << "the manager may say it is there";
  advanceMinutes(30);
  pushCharges();
  EXPECT_EQ(scalar("SELECT count(*) FROM room_charge_reviews"), "1") << "raised once";

  const ReviewSettled settled =
      await(settleRoomChargeReview(*db, "order-late", ReviewAnswer::otherTill, "mgr-3", now()));
  ASSERT_TRUE(settled.settled) << settled.refusal;
  EXPECT_EQ(scalar("SELECT verdict || ' ' || settled_by || ' ' || (settled_at IS NOT NULL) FROM "
                   "room_charge_settlements WHERE transaction_id = 'order-late'"),
            "other_till mgr-3 1");
  EXPECT_EQ(scalar("SELECT status FROM transactions WHERE id = 'order-late'"), "completed");
  EXPECT_FALSE(await(db->roomChargeDao().openReviewOfSale("order-late")).has_value());
}

// A charge booked late for a sale voided before or after the booking still comes before a
// manager: the guest is charged on the folio for a sale that was given back. What leaves the drawer
// for the sale is the cash it took, once: a void that handed that cash back leaves nothing to give
// back (the front desk takes the line off the folio), and a give-back leaves nothing to void. A
// void of this shift's sale hands its cash back in place; one of a closed shift's sale, as a
// refund of the open shift.
TEST_F(RoomChargeSettlementTest, AVoidedSalesLateBookingIsReviewedAndItsCashGoesBackOnce) {
  folio->namesTransactions = true;
  enum class Step { seeBooking, voidIt, giveBack };
  struct Row {
    const char* name;
    bool earlierShift;
    std::vector<Step> steps;
    bool givenBack;  // by the review, rather than by the void
  } rows[] = {
      {"this shift: the void, then the late booking", false,
       {Step::voidIt, Step::seeBooking, Step::giveBack}, false},
      {"a closed shift: the void, then the late booking", true,
       {Step::voidIt, Step::seeBooking, Step::giveBack}, false},
      {"a closed shift: the late booking, the void, then Give back", true,
       {Step::seeBooking, Step::voidIt, Step::giveBack}, false},
      {"a closed shift: the late booking, Give back, then the void", true,
       {Step::seeBooking, Step::giveBack, Step::voidIt}, true},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string order = "order-v" + std::to_string(++n);
    const DateTime sold = now();
    const std::string id = charge(order, Post::dropped);
    EXPECT_EQ(cancel(id), ChargeToRoomNotifier::Cancelled::removed);
    payInCash(order);
    bookNow(id);  // the server books the held request; the terminal learns it from the folio
    advanceMinutes(1);
    const DateTime opened = row.earlierShift ? now() : sold;  // the shift open at the correction
    double voided = 0;
    double givenBack = 0;
    for (const Step step : row.steps) {
      if (step == Step::seeBooking) {
        advanceMinutes(11);
        pushCharges();
        ASSERT_EQ(status(id), "synced");
      } else if (step == Step::voidIt) {
        const SaleVoid done = await(voidSale(*db, order, "Wrong item", opened));
        if (done.outcome == SaleVoid::Outcome::voided) voided += kTotal;
        if (done.outcome == SaleVoid::Outcome::refunded) voided += done.refunded;
      } else {
        const ReviewSettled settled =
            await(settleRoomChargeReview(*db, order, ReviewAnswer::giveBack, "mgr-4", opened));
        givenBack += settled.givenBack;
      }
    }
    EXPECT_EQ(scalar("SELECT count(*) FROM room_charge_reviews WHERE charge_id = ?", {id}), "1")
        << "the late booking comes before a manager";
    EXPECT_DOUBLE_EQ(voided + givenBack, kTotal) << "the sale's cash goes back once";
    EXPECT_DOUBLE_EQ(givenBack, row.givenBack ? kTotal : 0.0);
    const SalesSummary summary = await(db->transactionDao().getSalesSummarySince(opened));
    EXPECT_DOUBLE_EQ(summaryExpectedCash(0, &summary), (row.earlierShift ? 0 : kTotal) - kTotal)
        << "the drawer of the shift open at the correction";
    if (!row.givenBack) {
      // Nothing is offered from the drawer; the front desk takes the line off the folio.
      const std::optional<ReviewCase> open = await(db->roomChargeDao().openReviewOfSale(order));
      ASSERT_TRUE(open.has_value());
      EXPECT_EQ(giveBackOf(*open), std::nullopt);
      EXPECT_TRUE(
          await(settleRoomChargeReview(*db, order, ReviewAnswer::takenOffFolio, "mgr-4", opened))
              .settled);
    }
    advanceMinutes(60);
  }
}

// A KTV bill's charge is watched by the same rule as a sale's. Posted with its answer lost, then
// settled "not on the folio" by a manager while the folio could not be read, and the bill paid at
// the till ("Pay Now"): a folio that then shows the charge puts the bill before a manager, who can
// give the guest the bill's cash back, once. "Pay Now" recorded no sale, so neither does the
// hand-back.
TEST_F(RoomChargeSettlementTest, AKtvBillChargedLateAfterNotOnTheFolioComesBeforeAManager) {
  struct Row {
    const char* name;
    bool namesTransactions;
    const char* kind;
  } rows[] = {{"the folio names the charge", true, kReviewBookedLate},
              {"the folio shows a line like it", false, kReviewFolioUnclear}};
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    folio->namesTransactions = row.namesTransactions;
    const std::string session = "ktv-s" + std::to_string(++n);
    sql("INSERT INTO ktv_sessions (id, room_id, room_name, started_at, ended_at, grand_total, "
        "status) VALUES (?, 'kr-1', 'Ruby', 0, 60, ?, 'ended')",
        {session, kTotal});
    server->loseAnswers("POST", api(kChargePath), 1);
    StartedTask<bool> posting(notifier->postCharge(lines(), "minimart", kTotal,
                                                   ktvBillRoomChargeWrite(*db, session)));
    EXPECT_TRUE(testing::driveWithClock(posting, *clock));
    EXPECT_FALSE(posting.get());
    const std::string id =
        scalar("SELECT room_charge_id FROM ktv_sessions WHERE id = ?", {session});
    answerAlways("GET", kFolioPath, DevReply::error(503, "Unavailable"));
    EXPECT_EQ(cancel(id), ChargeToRoomNotifier::Cancelled::unknown);
    StartedTask<bool> settling(notifier->settleCharge(id, false, "mgr-5"));
    EXPECT_TRUE(testing::driveWithClock(settling, *clock));
    ASSERT_TRUE(settling.get()) << "the manager's \"not on the folio\"";
    await(db->ktvDao().closeBill(session, now()));  // "Pay Now": the bill's cash at the till
    server->clearScripts();
    const std::string salesBefore = scalar("SELECT count(*) FROM transactions");

    advanceMinutes(11);
    pushCharges();
    const std::string bill = "ktv " + session;
    const std::optional<ReviewCase> open = await(db->roomChargeDao().openReviewOfSale(bill));
    ASSERT_TRUE(open.has_value()) << "the bill comes before a manager";
    EXPECT_EQ(open->review.kind, row.kind);
    EXPECT_EQ(giveBackOf(*open), kTotal);
    const ReviewSettled back =
        await(settleRoomChargeReview(*db, bill, ReviewAnswer::giveBack, "mgr-5", now()));
    ASSERT_TRUE(back.settled) << back.refusal;
    EXPECT_DOUBLE_EQ(back.givenBack, kTotal);
    EXPECT_FALSE(
        await(settleRoomChargeReview(*db, bill, ReviewAnswer::giveBack, "mgr-5", now())).settled);
    for (int run = 0; run < 3; ++run) {
      advanceMinutes(30);
      pushCharges();
    }
    EXPECT_FALSE(await(db->roomChargeDao().openReviewOfSale(bill)).has_value())
        << "given back once, never asked again";
    EXPECT_EQ(scalar("SELECT group_concat(verdict || ' ' || amount, ', ') FROM "
                     "room_charge_settlements WHERE charge_id = ?",
                     {id}),
              "not_on_folio 0.0, handed_back 10000.0");
    EXPECT_EQ(scalar("SELECT count(*) FROM transactions"), salesBefore);
    advanceMinutes(60);
  }
}

// The folio outranks a manager's word at the moment it is given, too: "Taken off the folio" while
// the folio still names the charge is refused with the folio's own line, and so is "Give back"
// once the folio no longer holds it. A word on a charge the folio named needs the folio read.
TEST_F(RoomChargeSettlementTest, AnAnswerTheFolioContradictsIsRefusedWithItsLine) {
  folio->namesTransactions = true;
  const std::string order = "order-word";
  const std::string id = cashSaleChargedLate(order);
  ASSERT_EQ(status(id), "synced");
  const auto removeFromFolio = [&] {
    std::erase_if(payments->roomCharges,
                  [&](const Json& posted) { return posted.value("transaction_id", "") == id; });
  };
  struct Row {
    const char* name;
    std::function<void()> before;
    ReviewAnswer answer;
    const char* refusal;  // words of the refusal; none when the answer is taken
  } rows[] = {
      {"taken off, while the folio names it", [] {}, ReviewAnswer::takenOffFolio,
       "still holds this charge: Latte \u00d72 \u00b7 "},
      {"taken off, while the folio cannot be read",
       [&] { answerAlways("GET", kFolioPath, DevReply::error(503, "Unavailable")); },
       ReviewAnswer::takenOffFolio, "could not be read"},
      {"given back, once the line is off the folio",
       [&] {
         server->clearScripts();
         removeFromFolio();
       },
       ReviewAnswer::giveBack, "no longer holds this charge"},
      {"taken off, once the line is off the folio", [] {}, ReviewAnswer::takenOffFolio, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    row.before();
    const ReviewSettled settled = await(answerRoomChargeReviewOnFolio(
        *db, ApiClient(options()), order, row.answer, "mgr-6", now()));
    EXPECT_EQ(settled.settled, row.refusal == nullptr);
    if (row.refusal) {
      EXPECT_NE(settled.refusal.find(row.refusal), std::string::npos) << settled.refusal;
      EXPECT_TRUE(await(db->roomChargeDao().openReviewOfSale(order)).has_value());
    }
  }
  EXPECT_EQ(scalar("SELECT group_concat(verdict) FROM room_charge_settlements WHERE charge_id = ?",
                   {id}),
            "taken_off_folio");
  EXPECT_EQ(scalar("SELECT status FROM transactions WHERE id = ?", {order}), "completed");
}

// A sale the server took, changed here since (a hand-back written into it, as an earlier version
// did) and sent again: "duplicates" says the server keeps its first copy, not these payments, so
// the sale is put before staff instead of being called synced.
TEST_F(RoomChargeSettlementTest, ADuplicateOfAChangedSaleIsNotTakenAsHeld) {
  const std::shared_ptr<dev::SyncBackend> backend = dev::SyncBackend::install(*server);
  const std::string id = charge("order-1", Post::dropped);
  EXPECT_EQ(cancel(id), ChargeToRoomNotifier::Cancelled::removed);
  payInCash("order-1");
  await(sync->pushTransactions());
  ASSERT_EQ(scalar("SELECT sync_status FROM transactions WHERE id = 'order-1'"), "synced");
  sql("INSERT INTO transaction_payments (id, transaction_id, payment_method, amount, "
      "change_amount, gateway_status) VALUES ('hb', 'order-1', 'cash', 0, 10000, 'handed_back')");
  sql("UPDATE transactions SET sync_status = 'pending' WHERE id = 'order-1'");
  await(sync->pushTransactions());
  EXPECT_EQ(scalar("SELECT sync_status FROM transactions WHERE id = 'order-1'"), "failed");
  EXPECT_EQ(RejectionError::parse(scalar("SELECT last_sync_error FROM transactions WHERE id = "
                                         "'order-1'"))
                .code(),
            "changed_since_accepted");
}

// A charge queued offline paid its sale at once. Sent later with its answer lost, it is known to
// have gone out: at check-out it is sent again under its own id, and when the server refuses that
// the folio is asked for it; lines like it on a folio without ids leave it to staff. One that
// never went out is given up with no question.
TEST_F(RoomChargeSettlementTest, AQueuedChargeWhoseAnswerWasLostIsAskedOfTheFolio) {
  struct Case {
    const char* name;
    Post send;  // lost: booked, answer lost; dropped: never booked
    bool sent;
    const char* status;
  } cases[] = {
      {"booked, answer lost", Post::lost, true, "pending"},
      {"never booked", Post::dropped, true, "failed"},
      {"never sent", Post::dropped, false, "failed"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = "queued-" + std::to_string(++n);
    sql("UPDATE hotel_reservations SET status = 'checked_in' WHERE id = 'r1'");
    sql("INSERT INTO pending_room_charges (id, reservation_id, guest_name, room_name, "
        "outlet_type, items, total_amount, created_at) VALUES (?, 'r1', 'Ana', '120', "
        "'minimart', ?, ?, 0)",
        {id, ordered_json(lines()).dump(), kTotal});
    if (c.sent) {
      if (c.send == Post::lost) server->loseAnswers("POST", api(kChargePath), 1);
      if (c.send == Post::dropped) answer("POST", kChargePath, {DevReply::drop()});
      pushCharges();
      EXPECT_EQ(status(id), "pending");
      EXPECT_NE(scalar("SELECT sent_at FROM pending_room_charges WHERE id = ?", {id}), "<null>");
    }
    sql("UPDATE hotel_reservations SET status = 'checked_out' WHERE id = 'r1'");
    answerAlways("POST", kChargePath, DevReply::error(422, "Guest is not checked in"));
    const std::size_t reads = server->count("GET", api(kFolioPath));
    pushCharges();
    server->clearScripts();
    EXPECT_EQ(status(id), c.status);
    if (std::string(c.status) == "pending") {
      // Left for staff: settled so that the next case starts from a folio it accounts for.
      StartedTask<bool> settling(notifier->settleCharge(id, true, "mgr-1"));
      ASSERT_TRUE(testing::driveWithClock(settling, *clock));
      EXPECT_TRUE(settling.get());
    }
    EXPECT_EQ(server->count("GET", api(kFolioPath)), reads + (c.sent ? 1 : 0));
    EXPECT_EQ(confirmedHere(), payments->roomCharges.size());
  }
}

}  // namespace
}  // namespace morvane

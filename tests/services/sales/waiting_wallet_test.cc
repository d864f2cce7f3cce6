// A wallet payment still waiting for the gateway when the till stops is kept with the order it was
// opened for. The next start asks the gateway: paid, the payment joins its order, whose sale staff
// then complete (or they refund it); not paid once its code has run out, it is cancelled with the
// gateway's word. A till killed here is the database opened again on the same file.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/database/app_database.h"
#include "app/services/sales/transaction_chain.h"
#include "app/services/sales/waiting_wallet.h"
#include "tests/services/sales/chain_test_support.h"
#include "tests/services/stock/outbox_fixture.h"
#include "tools/dev_server/demo_gateway.h"

namespace morvane {
namespace {

constexpr double kAmount = 3150;

class WaitingWalletTest : public testing::OutboxTest {
 protected:
  WaitingWalletTest() : gateway(dev::installDemoGateway(*server)) {}

  // The cart's order held, and its KBZPay payment kept waiting, as the wallet page does once the
  // gateway names the payment. The order's id.
  std::string startPayment(const std::string& reference) {
    NewOpenOrder order;
    order.businessId = "b1";
    order.userId = "u1";
    order.deviceId = "dev-1";
    order.items = {testing::line("p1", kAmount, 1)};
    const std::string id = "order-" + reference;
    const DateTime at = now();
    auto chain = std::make_shared<TransactionChain>(*db);
    exec([this, chain, order, id, reference, at](Connection& c) {
      chain->holdPaidOrder(c, order, {}, id, {}, at);
      keepWaitingWallet(c, *db,
                        {.provider = "kbzpay",
                         .reference = reference,
                         .referenceNumber = "RN-" + reference,
                         .amount = kAmount,
                         .orderId = id},
                        at);
    });
    return id;
  }
  // The till is killed and started again on the same file.
  void restart() {
    db->close();
    db = std::make_shared<AppDatabase>(std::make_shared<FixedDocumentsDir>(dir.path()),
                                       *clock);
  }
  std::vector<WalletPayment> askAtStart() {
    ApiClientOptions o;
    o.baseUrl = server->apiUrl();
    o.store = std::make_shared<testing::FakeSecureStore>();
    o.clock = clock.get();
    o.retryDelays = {};
    return await(askAfterWaitingWallets(*db, ApiClient(o), now()));
  }
  std::string payments(const std::string& order) {
    return scalar(
        "SELECT group_concat(payment_method || ' ' || amount) FROM transaction_payments WHERE "
        "transaction_id = ?",
        {order});
  }
  std::string wallet(const std::string& reference) {
    return scalar("SELECT status FROM wallet_payments WHERE reference = ?", {reference});
  }

  std::shared_ptr<dev::DemoGateway> gateway;
};

// Whatever the gateway says after the restart, the payment is never lost nor taken twice: paid,
// it pays its held order, whose sale is then completed with it; not paid once its code has run
// out, it is cancelled with words; no answer, or a code still running, it waits for the next ask.
TEST_F(WaitingWalletTest, APaymentWaitingWhenTheTillStopsIsAskedAfterAtTheNextStart) {
  struct Row {
    const char* name;
    const char* outcome;       // "confirmed", "pending", or "" for no answer
    int minutesBeforeRestart;  // since the payment started
    const char* status;        // of the kept payment after the ask
    const char* orderPayments;
    const char* words;  // in what staff are told, when settled
  } rows[] = {
      {"paid while the till was down", "confirmed", 1, "paid", "kbzpay 3150.0",
       "was paid after the till stopped: kept with its order"},
      {"not paid, its code run out", "pending", 6, "cancelled", "<null>",
       "was not paid (the gateway says \"pending\"): cancelled"},
      {"not paid yet, its code still running", "pending", 1, "waiting", "<null>", nullptr},
      {"no answer from the gateway", "", 6, "waiting", "<null>", nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string reference = std::string("REF-") + row.name;
    const std::string order = startPayment(reference);
    advanceMinutes(row.minutesBeforeRestart);
    restart();
    server->clearScripts();
    if (std::string(row.outcome).empty()) {
      answerAlways("POST", "/gateway/check_status", DevReply::error(503, "Gateway down"));
    } else {
      gateway->confirmOnPoll = std::string(row.outcome) == "confirmed" ? 1 : 0;
    }
    const std::vector<WalletPayment> settled = askAtStart();
    EXPECT_EQ(wallet(reference), row.status);
    EXPECT_EQ(payments(order), row.orderPayments);
    EXPECT_EQ(scalar("SELECT status FROM transactions WHERE id = ?", {order}), "held")
        << "the order stays, for staff";
    if (row.words) {
      ASSERT_EQ(settled.size(), 1u);
      EXPECT_NE(walletSettledWords(settled[0]).find(row.words), std::string::npos)
          << walletSettledWords(settled[0]);
    } else {
      EXPECT_TRUE(settled.empty());
    }
    EXPECT_TRUE(askAtStart().empty()) << "settled once";
    EXPECT_EQ(payments(order), row.orderPayments) << "kept once";
    // Settled for good before the next row.
    sql("UPDATE wallet_payments SET status = 'left' WHERE status = 'waiting'");
    advanceMinutes(60);
  }
}

// A paid payment kept with its order completes the order's sale with nothing more to take; one
// whose order was paid another way meanwhile is to be refunded, and pays nothing here; one whose
// sale was stored just before the till stopped is settled without a word.
TEST_F(WaitingWalletTest, APaidPaymentCompletesItsOrderOrIsToBeRefunded) {
  gateway->confirmOnPoll = 1;
  const std::string kept = startPayment("REF-kept");
  const std::string paidInCash = startPayment("REF-cash");
  const std::string stored = startPayment("REF-stored");
  TransactionChain chain(*db);
  OrderCompletion cash{.transactionId = paidInCash,
                       .payment = {.paymentMethod = "cash", .amount = kAmount}};
  await(chain.completeOpenTransaction(std::move(cash)));
  OrderCompletion byWallet{.transactionId = stored,
                           .payment = {.paymentMethod = "kbzpay", .amount = kAmount}};
  await(chain.completeOpenTransaction(std::move(byWallet)));
  advanceMinutes(1);
  restart();
  const std::vector<WalletPayment> settled = askAtStart();
  ASSERT_EQ(settled.size(), 2u);
  EXPECT_EQ(wallet("REF-kept"), "paid");
  EXPECT_EQ(wallet("REF-cash"), "paid");
  EXPECT_NE(walletSettledWords(settled[1]).find("Refund the payment"), std::string::npos);
  EXPECT_EQ(payments(paidInCash), "cash 3150.0") << "nothing here is paid twice";
  EXPECT_EQ(wallet("REF-stored"), "stored");
  EXPECT_EQ(payments(stored), "kbzpay 3150.0");

  // Staff recall the kept order and complete its sale: the wallet pays it, nothing more is taken.
  TransactionChain again(*db);
  OrderCompletion rest{.transactionId = kept, .payment = {.paymentMethod = "cash", .amount = 0}};
  await(again.completeOpenTransaction(std::move(rest)));
  EXPECT_EQ(scalar("SELECT status FROM transactions WHERE id = ?", {kept}), "completed");
  EXPECT_EQ(payments(kept), "kbzpay 3150.0");
}

}  // namespace
}  // namespace morvane

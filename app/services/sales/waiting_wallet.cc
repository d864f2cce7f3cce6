/*
 * Keeps a record of wallet payments whose outcome is not known yet, and settles the ones a stopped
 * terminal left waiting. A row is written when a payment starts and is settled by its reference in
 * the normal course. After a restart the remaining rows are put to the gateway one by one: a
 * confirmed payment is kept with its order through the transaction chain, an unpaid one is
 * cancelled once its code has run out, and an unanswered one stays waiting. Each update first
 * makes sure that the row is still waiting, so a payment is settled once even when two paths reach
 * it.
 */
#include "app/services/sales/waiting_wallet.h"

#include <cmath>
#include <exception>
#include <utility>

#include "app/core/error_text.h"
#include "app/core/log.h"
#include "app/database/app_database.h"
#include "app/database/daos/transaction_dao.h"
#include "app/models/payment_state.h"
#include "app/services/sales/transaction_chain.h"
#include "app/utils/formatters.h"
#include "app/utils/uuid.h"
#include "database/tables/transaction_payments.h"
#include "database/tables/transactions.h"

namespace morvane {
namespace {

// The one status that leaves a payment unsettled; the queries and guards below all select by it.
constexpr const char* kWaiting = "waiting";

// Falls back to the provider's own text when the method is not in the known list, so the message
// to staff still names something.
std::string methodLabel(const std::string& provider) {
  const PaymentMethodInfo* method = paymentMethodInfo(provider);
  return method ? std::string(method->label) : provider;
}

// The gateway's status of one payment, or nothing when no answer came.
Task<std::optional<std::string>> gatewayStatus(ApiClient client, WalletPayment payment) {
  JsonBody body = JsonBody::object();
  body["provider"] = payment.provider;
  body["reference"] = payment.reference;
  body["reference_number"] = payment.referenceNumber;
  auto asking = client.post("/gateway/check_status", std::move(body));
  const std::optional<nlohmann::json> answer = co_await std::move(asking);
  // An answer without a textual "status" counts as no answer, not as a refusal, so the payment is
  // left waiting. A thrown request error passes through to the caller, which logs it.
  if (!answer || !answer->is_object()) co_return std::nullopt;
  const auto status = answer->find("status");
  if (status == answer->end() || !status->is_string()) co_return std::nullopt;
  co_return status->get<std::string>();
}

// A payment the gateway confirmed after the terminal stopped: kept with its order, as money taken
// outside the till, unless the order was paid or voided meanwhile. In one transaction with its
// row, so that it is kept once.
std::optional<WalletPayment> keepPaid(Connection& c, AppDatabase& db,
                                     const TransactionChain& chain, const std::string& id,
                                     DateTime at) {
  // The row is read again inside the transaction, since the caller's list was read before the
  // gateway was asked. One settled in between gives nothing back and is not reported twice.
  std::optional<WalletPayment> row = c.selectFirstRow(db.walletPayments(), "\"id\" = ?", {id});
  if (!row || row->status != kWaiting) return std::nullopt;
  std::string note;
  const std::optional<Transaction> order =
      row->orderId ? db.transactionDao().getTransaction(c, *row->orderId) : std::nullopt;
  // Stored with its sale just before the terminal stopped, the row left unsettled: nothing to do.
  if (order && order->status == "completed") {
    for (const TransactionPayment& p : db.transactionDao().getPaymentsForTransaction(c, order->id)) {
      // Matches by method and by amount to within half a cent, as the amounts are floating point:
      // 12.50 against 12.504 is the same payment, 12.50 against 12.51 is not.
      if (p.paymentMethod != row->provider || std::abs(p.amount - row->amount) > 0.005) continue;
      c.update(db.walletPayments(),
               WalletPaymentsCompanion{.status = std::string("stored"),
                                       .settledAt = at,
                                       .note = std::string("its sale is stored")},
               "\"id\" = ?", {id});
      return std::nullopt;
    }
  }
  // Without an order, or with one that was transferred, voided or completed without this payment,
  // the money has nowhere to go here. The row then becomes "paid" with a note asking for a refund.
  const bool open = order && !order->transferredAt &&
                    (order->status == "held" || order->status == "open" ||
                     order->status == "recalled");
  if (open) {
    // Joins the transaction that also marks the row "paid". If either write fails, neither stays,
    // and the row is still waiting for the next ask.
    chain.addTakenPayments(c, order->id, {{.method = row->provider, .amount = row->amount}},
                           {newUuidV4()});
    note = "paid after the till stopped: kept with its order, which is held. Recall it and "
           "complete the sale, or refund the payment";
  } else {
    note = "paid after the till stopped, but its order was " +
           (order ? order->status : std::string("not kept")) +
           ": nothing here is paid by it. Refund the payment";
  }
  c.update(db.walletPayments(),
           WalletPaymentsCompanion{.status = std::string("paid"), .settledAt = at, .note = note},
           "\"id\" = ?", {id});
  // The copy read earlier is brought in line with the stored row, because the caller builds its
  // log line and message from it.
  row->status = "paid";
  row->settledAt = at;
  row->note = note;
  return row;
}

}  // namespace

// Writes on the caller's connection, so the row stands or falls with whatever else that
// transaction stores.
std::string keepWaitingWallet(Connection& c, AppDatabase& db, const WaitingWallet& wallet,
                              DateTime at) {
  const std::string id = newUuidV4();
  c.insert(db.walletPayments(),
           WalletPaymentsCompanion::insert(id, wallet.provider, wallet.reference,
                                           wallet.referenceNumber, wallet.amount, at,
                                           {.orderId = wallet.orderId}));
  return id;
}

Task<void> settleWaitingWallet(AppDatabase& db, std::string reference, std::string status,
                               std::string note) {
  const DateTime at = DateTime::fromTimePoint(db.clock().now());
  auto settling = db.run([&db, reference = std::move(reference), status = std::move(status),
                          note = std::move(note), at](Connection& c) {
    // The status condition keeps a late call from overwriting a payment already settled. When no
    // row matches, nothing changes and no error is raised.
    c.update(db.walletPayments(),
             WalletPaymentsCompanion{.status = status, .settledAt = at, .note = note},
             "\"reference\" = ? AND \"status\" = ?", {reference, std::string(kWaiting)});
  });
  co_await std::move(settling);
}

Task<std::vector<WalletPayment>> askAfterWaitingWallets(AppDatabase& db, ApiClient client,
                                                        DateTime startedBefore) {
  // The time limit leaves out payments started at or after `startedBefore`, which may still be in
  // progress on this terminal. The oldest come first, with rowid deciding between equal times.
  auto listing = db.run([&db, startedBefore](Connection& c) {
    return c.selectRows(db.walletPayments(), "\"status\" = ? AND \"started_at\" < ?",
                        {std::string(kWaiting), startedBefore}, "\"started_at\", rowid");
  });
  const std::vector<WalletPayment> waiting = co_await std::move(listing);
  std::vector<WalletPayment> settled;
  // Made here, on the main loop: the chain makes the stores it writes through.
  auto chain = std::make_shared<TransactionChain>(db);
  for (const WalletPayment& payment : waiting) {
    std::optional<std::string> status;
    // Only the question to the gateway is guarded: one failed request is logged and the loop goes
    // on to the next payment. A database error further down ends the whole call.
    try {
      auto asking = gatewayStatus(client, payment);
      status = co_await std::move(asking);
    } catch (...) {
      logf("GATEWAY", "payment {} not asked after: {}", payment.reference,
           errorText(std::current_exception()));
    }
    if (!status) continue;  // asked again at the next ask
    // Taken afresh for each payment, since waiting for the gateway's answers takes time.
    const DateTime at = DateTime::fromTimePoint(db.clock().now());
    if (*status == "confirmed") {
      // The lambda shares ownership of the chain and copies the id, so it does not depend on the
      // loop's variables.
      auto keeping = db.transaction([&db, chain, id = payment.id, at](Connection& c) {
        return keepPaid(c, db, *chain, id, at);
      });
      std::optional<WalletPayment> kept = co_await std::move(keeping);
      if (!kept) continue;
      logf("GATEWAY", "payment {} of {} was paid after the till stopped", kept->reference,
           kept->amount);
      settled.push_back(std::move(*kept));
      continue;
    }
    // The gateway may still take a payment whose code runs: it is asked again later.
    if (!payment.startedAt.plusMicroseconds(kWalletCodeMicros).isBefore(at)) continue;
    const std::string note = "not paid (the gateway says \"" + *status +
                             "\"): cancelled when the till started again";
    // The wait for the gateway leaves room for another path to settle the row, so the update
    // repeats the status check. A count of 0 means that happened, and the payment is not reported
    // as cancelled.
    auto cancelling = db.run([&db, id = payment.id, note, at](Connection& c) {
      return c.update(db.walletPayments(),
                      WalletPaymentsCompanion{
                          .status = std::string("cancelled"), .settledAt = at, .note = note},
                      "\"id\" = ? AND \"status\" = ?", {id, std::string(kWaiting)});
    });
    const std::int64_t changed = co_await std::move(cancelling);
    if (changed == 0) continue;
    WalletPayment cancelled = payment;
    cancelled.status = "cancelled";
    cancelled.settledAt = at;
    cancelled.note = note;
    logf("GATEWAY", "payment {} {}", payment.reference, note);
    settled.push_back(std::move(cancelled));
  }
  co_return settled;
}

// The note continues the sentence after "was", which is why the notes above begin with "paid
// after" or "not paid". A payment without a note ends with its bare status, as in "was cancelled."
std::string walletSettledWords(const WalletPayment& payment) {
  return "The " + methodLabel(payment.provider) + " payment of " +
         Formatters::currency(payment.amount) + " (" + payment.reference +
         ") that was waiting when the till stopped was " + payment.note.value_or(payment.status) +
         ".";
}

}  // namespace morvane

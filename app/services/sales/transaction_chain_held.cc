/*
 * Writes orders that are not paid yet, together with money already taken for them, into the
 * device's hash chain. The coroutine methods fix ids and time first and then run one database
 * transaction; the overloads taking a Connection do the work, so that a caller can join it to
 * writes of its own. Where an order takes a new link, the link is read first, the order and its
 * lines are stored next, and the day's number is written back last. Adding payments to a stored
 * order takes no link and leaves the sequence row alone.
 */
#include "app/services/sales/transaction_chain.h"

#include <string>
#include <utility>
#include <vector>

#include "app/database/app_database.h"
#include "app/database/daos/asset_dao.h"
#include "app/database/daos/sync_dao.h"

// The held orders of the chain: a held order brought into it, and money taken outside the till
// kept with an order that is not paid yet.

namespace morvane {
namespace {

// Money taken outside the till, as a payment row of `transactionId`.
TransactionPaymentsCompanion takenPaymentRow(std::string id, const std::string& transactionId,
                                             const TakenPayment& payment) {
  // The room charge id goes into the payment's reference, which ties the row to its queued charge;
  // a wallet payment leaves it empty.
  return TransactionPaymentsCompanion::insert(
      std::move(id), transactionId, payment.method, payment.amount,
      {.changeAmount = payment.change, .reference = payment.roomChargeId});
}

}  // namespace

Task<std::string> TransactionChain::chainHeldOrder(std::string heldId, std::vector<CartItem> items,
                                                   TaxConfig taxConfig) {
  // One instant serves as the new row's creation time and picks the day whose chain the link is
  // read from, so the two cannot fall on different sides of midnight.
  const DateTime at = now();
  // The order keeps its id: a code shown of it, and the answer staff gave about that showing,
  // still name it once it is in the chain.
  const std::string id = heldId;
  // The job captures the coroutine's own variables by reference; they stay alive because the
  // coroutine waits for the job below before it ends.
  auto job = db_.transaction([this, &heldId, &items, &taxConfig, at, &id](Connection& c) {
    const TransactionDao& sales = db_.transactionDao();
    const std::optional<Transaction> held = sales.getTransaction(c, heldId);
    if (!held) throw TransactionNotFoundError(heldId);
    if (held->transferredAt) throw TransferredOrderError();
    // Both conditions matter: the row written below is "held" too, but with sync status "pending".
    // A second call for the same order therefore throws here and takes no second number.
    if (held->status != "held" || held->syncStatus != "local") {
      throw OrderStateError("Transaction " + heldId + " is no longer held outside the chain");
    }
    const auto registration = db_.syncDao().getDeviceRegistration(c);
    // The registration of now wins over the device id stored with the hold. The link, the new row
    // and the sequence row must all use this one id, or the number would be counted in another
    // device's chain.
    const std::string deviceId = registration ? registration->deviceId : held->deviceId;
    const Link link = nextLink(c, deviceId, at, id);
    // The old row has to go before the insert because the new one reuses its id. Its fields are
    // still at hand in `held`, read above.
    sales.deleteTransaction(c, heldId);
    // Discount, voucher and stamp card fields are copied across, but no totals: those are worked
    // out below from the new lines.
    sales.insertTransaction(
        c, TransactionsCompanion::insert(id, held->businessId, held->userId, deviceId, at,
                                         link.seqNo, link.checksum,
                                         {.tableId = held->tableId,
                                          .customerId = held->customerId,
                                          .txnType = "sale",
                                          .status = "held",
                                          .discountType = held->discountType,
                                          .discountValue = held->discountValue,
                                          .discountReason = held->discountReason,
                                          .voucherCode = held->voucherCode,
                                          .stampCardId = held->stampCardId,
                                          .voucherDiscount = held->voucherDiscount,
                                          .tabName = held->tabName,
                                          .syncStatus = "pending",
                                          .prevHash = link.prevHash,
                                          .stampDiscount = held->stampDiscount,
                                          .heldNumber = held->heldNumber}));
    insertItems(c, id, items, taxConfig);
    // Runs after the lines are inserted, since the totals come from the stored lines.
    recalculate(c, id, taxConfig);
    // Uses the day kept in the link, not a fresh reading of the clock. If the link took number 8,
    // the day's row now holds 8 and this checksum, which the device's next order that day
    // continues from.
    db_.syncDao().updateDaySequence(c, deviceId, link.day, link.seqNo, link.checksum);
  });
  co_await std::move(job);
  co_return id;
}

Task<std::string> TransactionChain::holdPaidOrder(NewOpenOrder order,
                                                  std::vector<TakenPayment> payments) {
  const DateTime at = now();
  std::string id = newId_();
  std::vector<std::string> paymentIds;
  // One id per payment, in the same order: two payments give two ids besides the order's own.
  for (std::size_t i = 0; i < payments.size(); ++i) paymentIds.push_back(newId_());
  auto job = db_.transaction([this, &order, &payments, at, &id, &paymentIds](Connection& c) {
    holdPaidOrder(c, order, payments, id, paymentIds, at);
  });
  co_await std::move(job);
  co_return id;
}

// `paymentIds` must hold at least as many entries as `payments`, because they are paired by index
// without a check. The caller owns the transaction, and a throw from here must undo all of it.
void TransactionChain::holdPaidOrder(Connection& c, const NewOpenOrder& order,
                                     const std::vector<TakenPayment>& payments,
                                     const std::string& id,
                                     const std::vector<std::string>& paymentIds,
                                     DateTime at) const {
  const Link link = insertChainedOrder(c, order, id, at, "held");
  db_.transactionDao().numberHeldOrder(c, id, at);
  for (std::size_t i = 0; i < payments.size(); ++i) {
    db_.transactionDao().insertTransactionPayment(c,
                                                  takenPaymentRow(paymentIds[i], id, payments[i]));
  }
  if (order.tableId) db_.assetDao().setTableOccupied(c, *order.tableId, id, at);
  db_.syncDao().updateDaySequence(c, order.deviceId, link.day, link.seqNo, link.checksum);
}

Task<void> TransactionChain::addTakenPayments(std::string transactionId,
                                              std::vector<TakenPayment> payments) {
  std::vector<std::string> paymentIds;
  for (std::size_t i = 0; i < payments.size(); ++i) paymentIds.push_back(newId_());
  auto job = db_.transaction([this, &transactionId, &payments, &paymentIds](Connection& c) {
    addTakenPayments(c, transactionId, payments, paymentIds);
  });
  co_await std::move(job);
}

void TransactionChain::addTakenPayments(Connection& c, const std::string& transactionId,
                                        const std::vector<TakenPayment>& payments,
                                        const std::vector<std::string>& paymentIds) const {
  const TransactionDao& sales = db_.transactionDao();
  const std::optional<Transaction> order = sales.getTransaction(c, transactionId);
  if (!order) throw TransactionNotFoundError(transactionId);
  if (order->transferredAt) throw TransferredOrderError();
  // A sale the server refused is "completed" yet still open to correction, so it may take money. A
  // completed sale with another sync status, such as "pending", throws below.
  const bool refused = order->status == "completed" && order->syncStatus == "failed";
  if (!takesChanges(*order) && !refused) {
    throw OrderStateError("Transaction " + transactionId + " is " + order->status +
                          " and can no longer be paid");
  }
  // Reached only after every check has passed, so a refused order gets none of the payments. Rows
  // are added beside those already there; the order's totals and link stay as they are.
  for (std::size_t i = 0; i < payments.size(); ++i) {
    sales.insertTransactionPayment(c, takenPaymentRow(paymentIds[i], transactionId, payments[i]));
  }
}

}  // namespace morvane

/*
 * Decides from the stored rows whether a sale is voided, refunded from the open shift's drawer or
 * refused, and carries the decision out. judge reads the sale and its payments and writes nothing;
 * judgeVoid runs it alone, and voidSale runs it again inside the writing transaction, so it acts
 * on the rows as they are then and not on an earlier answer. A voided sale changes status before
 * its stock is restored; a refunded one keeps its status and stock and gets a refund record
 * through the chain.
 */
#include "app/services/sales/sale_void.h"

#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "app/database/app_database.h"
#include "app/database/daos/transaction_dao.h"
#include "app/models/payment_state.h"
#include "app/models/shift_span.h"
#include "app/services/sales/material_service.h"
#include "app/services/sales/transaction_chain.h"
#include "app/utils/formatters.h"
#include "app/utils/uuid.h"

namespace morvane {
namespace {

SaleVoid refusedWith(std::string words) {
  return {.outcome = SaleVoid::Outcome::refused, .refunded = 0, .refusal = std::move(words)};
}

// The verdict from the stored rows, inside the caller's transaction.
SaleVoid judge(Connection& c, AppDatabase& db, const std::string& id,
               const std::optional<DateTime>& shiftOpenedAt) {
  const TransactionDao& sales = db.transactionDao();
  const std::optional<Transaction> sale = sales.getTransaction(c, id);
  if (!sale || sale->status != "completed" || sale->transferredAt) {
    return refusedWith("Only a completed sale can be voided.");
  }
  if (sale->txnType == kRefundTxnType) return refusedWith("A refund is not voided.");
  // Without an opening time no sale counts as one of a closed shift, so the refund and payment
  // checks below are skipped.
  const bool ofClosedShift =
      shiftOpenedAt && completedBeforeShift(sale->completedAt, *shiftOpenedAt);
  if (!ofClosedShift) return {.outcome = SaleVoid::Outcome::voided};
  // A refund of it, recorded in a later shift, comes after it: read by the index of paid sales.
  if (c.selectFirst("SELECT 1 FROM \"transactions\" WHERE \"status\" = 'completed' AND "
                    "\"completed_at\" >= ? AND \"txn_type\" = ? AND "
                    "json_extract(\"custom_data\", '$.refund_of') = ? LIMIT 1",
                    {*sale->completedAt, std::string(kRefundTxnType), id})) {
    return refusedWith("This sale of a closed shift was refunded already.");
  }
  // Sums what the drawer kept: a cash payment with amount 50.00 and change 12.50 adds 37.50.
  double kept = 0;
  // A set, so each method is named once and in sorted order: two card payments and a room charge
  // read "card, room charge".
  std::set<std::string> elsewhere;
  for (const TransactionPayment& p : sales.getPaymentsForTransaction(c, id)) {
    if (p.gatewayStatus == kHandedBackFromDrawer) {
      return refusedWith("Money of this sale was handed back already.");
    }
    // Cash taken on another terminal is not own cash, so it falls to the branch below and leads to
    // a refusal.
    const bool ownCash = p.paymentMethod == "cash" && p.gatewayStatus != kTakenOnOtherTerminal;
    if (ownCash) {
      kept += p.amount - p.changeAmount;
    } else if (p.amount > 0.005) {
      elsewhere.insert(p.paymentMethod == "charge_to_room" ? std::string("room charge")
                       : p.gatewayStatus == kTakenOnOtherTerminal
                           ? std::string("another terminal's cash")
                           : p.paymentMethod);
    }
  }
  // One such payment refuses the whole sale: 20 in own cash and 30 by card is not refunded in
  // part.
  if (!elsewhere.empty()) {
    std::string methods;
    for (const std::string& method : elsewhere) {
      methods += (methods.empty() ? "" : ", ") + method;
    }
    return refusedWith("This sale belongs to a shift that has closed and was paid by " + methods +
                       ": that money did not come from this drawer, so it is not voided here. "
                       "Refund it where it was paid, through the back office.");
  }
  return {.outcome = SaleVoid::Outcome::refunded, .refunded = kept};
}

}  // namespace

Task<SaleVoid> judgeVoid(AppDatabase& db, std::string transactionId,
                         std::optional<DateTime> shiftOpenedAt) {
  auto job = db.run([&db, id = std::move(transactionId), shiftOpenedAt](Connection& c) {
    return judge(c, db, id, shiftOpenedAt);
  });
  co_return co_await std::move(job);
}

Task<SaleVoid> voidSale(AppDatabase& db, std::string transactionId, std::string reason,
                        std::optional<DateTime> shiftOpenedAt, std::function<std::string()> newId) {
  const DateTime now = DateTime::fromTimePoint(db.clock().now());
  // Made before the transaction because its constructor creates the stores, which must not happen
  // on the worker. The lambda shares ownership, so it lives until the job has run.
  auto material = std::make_shared<MaterialService>(db);
  // Must be given newId before the next line moves from it; in the other order the chain would
  // receive a moved-from function.
  auto chain = std::make_shared<TransactionChain>(db, newId);
  std::function<std::string()> makeId = newId ? std::move(newId) : [] { return newUuidV4(); };
  auto job = db.transaction([&db, material, chain, makeId, id = std::move(transactionId),
                             reason = std::move(reason), shiftOpenedAt, now](Connection& c) {
    // Judged afresh, so a sale voided or refunded since the receipt asked is refused here.
    SaleVoid verdict = judge(c, db, id, shiftOpenedAt);
    if (verdict.outcome == SaleVoid::Outcome::voided) {
      // A synced sale has its void queued with the reason; any other keeps its sync state.
      db.transactionDao().voidTransaction(c, id, reason);
      // After the status: the restore reads the sync state the void left.
      material->restoreForVoid(c, id, now);
    } else if (verdict.outcome == SaleVoid::Outcome::refunded) {
      // The goods left with the sale, which stands: its stock stays as it was taken.
      std::vector<TransactionPaymentsCompanion> out;
      // With nothing to hand back no payment row is made, but the refund is still recorded, with
      // an empty list.
      if (verdict.refunded > 0.005) {
        // Cash going out is an amount of 0 with the refund as change, so amount minus change gives
        // the drawer effect: 0 - 37.50 = -37.50.
        out.push_back(TransactionPaymentsCompanion::insert(
            makeId(), "", "cash", 0.0,
            {.changeAmount = verdict.refunded, .gatewayStatus = std::string(kRefundedFromDrawer)}));
      }
      chain->recordRefund(c, id, makeId(), std::move(out),
                          "Voided after its shift closed: " + reason + "; " +
                              Formatters::currency(verdict.refunded) + " refunded from this drawer",
                          now);
    }
    return verdict;
  });
  co_return co_await std::move(job);
}

}  // namespace morvane

#include "app/database/daos/transaction_dao.h"

#include <fmt/format.h>

#include "app/database/app_database.h"
#include "app/database/daos/room_charge_dao.h"
#include "app/database/daos/sync_dao.h"
#include "app/database/daos/sync_retry_policy.h"
#include "app/models/payment_state.h"

namespace morvane {

namespace {

// A sale that was paid and so took its place in the server's chain: completed, or voided after
// payment (an order voided unpaid never had a completion time).
// The sales staff must look at: refused by the server, held by this terminal's own review of a
// room charge (room_charge_reviews), which leaves the sale's sync as it is, or an order still
// unpaid whose room charge will not be booked (refused for good, kRefusedChargeOrders). The
// failed-sales review lists exactly these, and the sync pill counts exactly these (with the open
// reviews of KTV bills, kOpenBillReviews, listed beside them): one clause, so the two never
// disagree.
const std::string& beforeStaff() {
  static const std::string clause =
      std::string("(\"sync_status\" = 'failed' OR \"id\" IN (SELECT \"transaction_id\" FROM "
                  "\"room_charge_reviews\" WHERE \"settled_at\" IS NULL) OR (\"status\" IN "
                  "('held', 'open', 'recalled') AND \"id\" IN ") +
      kRefusedChargeOrders + "))";
  return clause;
}

constexpr std::string_view kPaidSale =
    "(\"status\" = 'completed' OR (\"status\" = 'voided' AND \"completed_at\" IS NOT NULL))";

// A sale naming a product this terminal created and the server has not taken yet (its create
// still waits in the catalog outbox): sent now, it would name an id the server never had. It waits
// until the create is adopted, which moves its lines to the server's id.
constexpr std::string_view kNamesUnsentProduct =
    "EXISTS (SELECT 1 FROM \"transaction_items\" AS i JOIN \"pending_catalog_ops\" AS o ON "
    "o.\"entity_type\" = 'product' AND o.\"op\" = 'create' AND o.\"entity_id\" IS NULL AND "
    "o.\"client_uuid\" = i.\"product_id\" WHERE i.\"transaction_id\" = \"transactions\".\"id\")";

std::int64_t countOf(Connection& c, std::string_view sql) {
  auto row = c.selectFirst(sql);
  return row && !row->at(0).isNull() ? row->at(0).integer() : 0;
}

}  // namespace

DateTime TransactionDao::now() const { return DateTime::fromTimePoint(db_.clock().now()); }

// --- Inserts and reads --------------------------------------------------------------------------

Task<void> TransactionDao::insertTransaction(TransactionsCompanion row) {
  return db_.run([this, row = std::move(row)](Connection& c) { insertTransaction(c, row); });
}

void TransactionDao::insertTransaction(Connection& c, const TransactionsCompanion& row) const {
  c.insert(db_.transactions(), row);
}

Task<void> TransactionDao::insertTransactionItem(TransactionItemsCompanion row) {
  return db_.run([this, row = std::move(row)](Connection& c) { insertTransactionItem(c, row); });
}

void TransactionDao::insertTransactionItem(Connection& c,
                                           const TransactionItemsCompanion& row) const {
  c.insert(db_.transactionItems(), row);
}

Task<void> TransactionDao::insertTransactionPayment(TransactionPaymentsCompanion row) {
  return db_.run([this, row = std::move(row)](Connection& c) { insertTransactionPayment(c, row); });
}

void TransactionDao::insertTransactionPayment(Connection& c,
                                              const TransactionPaymentsCompanion& row) const {
  c.insert(db_.transactionPayments(), row);
}

Task<std::optional<Transaction>> TransactionDao::getTransaction(std::string id) {
  return db_.run([this, id = std::move(id)](Connection& c) { return getTransaction(c, id); });
}

std::optional<Transaction> TransactionDao::getTransaction(Connection& c,
                                                          const std::string& id) const {
  return c.selectFirstRow(db_.transactions(), kById, {id});
}

Task<std::vector<TransactionItem>> TransactionDao::getItemsForTransaction(
    std::string transactionId) {
  return db_.run([this, id = std::move(transactionId)](Connection& c) {
    return getItemsForTransaction(c, id);
  });
}

std::vector<TransactionItem> TransactionDao::getItemsForTransaction(
    Connection& c, const std::string& transactionId) const {
  return c.selectRows(db_.transactionItems(), "\"transaction_id\" = ?", {transactionId});
}

Task<std::vector<TransactionPayment>> TransactionDao::getPaymentsForTransaction(
    std::string transactionId) {
  return db_.run([this, id = std::move(transactionId)](Connection& c) {
    return getPaymentsForTransaction(c, id);
  });
}

std::vector<TransactionPayment> TransactionDao::getPaymentsForTransaction(
    Connection& c, const std::string& transactionId) const {
  return c.selectRows(db_.transactionPayments(), "\"transaction_id\" = ?", {transactionId});
}

Task<SalesSummary> TransactionDao::getSalesSummarySince(DateTime since) {
  return db_.run([this, since](Connection& c) { return getSalesSummarySince(c, since); });
}

SalesSummary TransactionDao::getSalesSummarySince(Connection& c, const DateTime& since) const {
  static constexpr std::string_view kCounted =
      "t.\"status\" = 'completed' AND t.\"completed_at\" IS NOT NULL AND t.\"completed_at\" >= ?";
  SalesSummary summary;
  // A refund of a closed shift's sale sold nothing: it is no order of this shift.
  auto totals = c.selectFirst(
      fmt::format("SELECT COUNT(*), TOTAL(t.\"grand_total\") FROM \"transactions\" t WHERE {} "
                  "AND t.\"txn_type\" <> ?",
                  kCounted),
      {since, std::string(kRefundTxnType)});
  if (totals) {
    summary.totalTransactions = totals->at(0).integer();
    summary.totalSales = totals->at(1).real();
  }
  // Money another terminal took for an order received from it is in that terminal's drawer. A
  // refund is in no method either: the room charge that pays a hand-back paid a sale counted in its
  // own shift, and the cash it hands back is a row of the reconciliation.
  const auto methods = c.select(
      fmt::format("SELECT LOWER(p.\"payment_method\") AS method, TOTAL(p.\"amount\" - CASE WHEN "
                  "LOWER(p.\"payment_method\") = 'cash' THEN p.\"change_amount\" ELSE 0 END) "
                  "FROM \"transaction_payments\" p JOIN \"transactions\" t ON t.\"id\" = "
                  "p.\"transaction_id\" WHERE {} AND t.\"txn_type\" <> ? AND "
                  "p.\"gateway_status\" NOT IN (?, ?, ?) GROUP BY method",
                  kCounted),
      {since, std::string(kRefundTxnType), std::string(kTakenOnOtherTerminal),
       std::string(kHandedBackFromDrawer), std::string(kRefundedFromDrawer)});
  for (const auto& row : methods) {
    if (row.at(0).isNull()) continue;  // a payment without a method counts in no row
    summary.paymentBreakdown[row.at(0).text()] = row.at(1).real();
  }
  const auto elsewhere = c.selectFirst(
      fmt::format("SELECT TOTAL(p.\"amount\" - CASE WHEN LOWER(p.\"payment_method\") = 'cash' "
                  "THEN p.\"change_amount\" ELSE 0 END) FROM \"transaction_payments\" p JOIN "
                  "\"transactions\" t ON t.\"id\" = p.\"transaction_id\" WHERE {} AND "
                  "p.\"gateway_status\" = ?",
                  kCounted),
      {since, std::string(kTakenOnOtherTerminal)});
  if (elsewhere) summary.paidOnOtherTerminals = elsewhere->at(0).real();
  // A hand-back whose sale still stands (a sale of an earlier shift, or one written into the sale
  // by an earlier version) leaves this drawer now: a pay-out. One whose sale was voided for it is
  // out of the cash sales already and is only named.
  const auto handedBack = c.selectFirst(
      "SELECT TOTAL(CASE WHEN t.\"status\" = 'voided' THEN 0 ELSE s.\"amount\" END), "
      "TOTAL(CASE WHEN t.\"status\" = 'voided' THEN s.\"amount\" ELSE 0 END), "
      "TOTAL(t.\"status\" = 'voided'), TOTAL(t.\"status\" IS NOT 'voided') "
      "FROM \"room_charge_settlements\" s LEFT JOIN "
      "\"transactions\" t ON t.\"id\" = s.\"transaction_id\" WHERE s.\"verdict\" = "
      "'handed_back' AND s.\"settled_at\" >= ?",
      {since});
  const auto refunded = c.selectFirst(
      fmt::format("SELECT TOTAL(p.\"change_amount\" - p.\"amount\"), COUNT(DISTINCT t.\"id\") "
                  "FROM \"transaction_payments\" p JOIN \"transactions\" t ON t.\"id\" = "
                  "p.\"transaction_id\" WHERE {} AND p.\"gateway_status\" = ?",
                  kCounted),
      {since, std::string(kRefundedFromDrawer)});
  if (refunded) {
    summary.refunded = refunded->at(0).real();
    summary.refundedSales = refunded->at(1).integer();
  }
  if (handedBack) {
    summary.paidOut = handedBack->at(0).real();
    summary.givenBack = handedBack->at(1).real();
    summary.givenBackSales = static_cast<std::int64_t>(handedBack->at(2).real());
    summary.paidOutSales = static_cast<std::int64_t>(handedBack->at(3).real());
  }
  return summary;
}

Task<bool> TransactionDao::isTransactionTransferred(std::string id) {
  return db_.run(
      [this, id = std::move(id)](Connection& c) { return isTransactionTransferred(c, id); });
}

bool TransactionDao::isTransactionTransferred(Connection& c, const std::string& id) const {
  return c
      .selectFirst(
          "SELECT 1 FROM \"transactions\" WHERE \"id\" = ? AND \"transferred_at\" IS NOT NULL",
          {id})
      .has_value();
}

// --- Rewrites of an unfinished sale -------------------------------------------------------------

Task<std::int64_t> TransactionDao::updateTransactionTotals(std::string id,
                                                           TransactionTotals totals) {
  return db_.run([this, id = std::move(id), totals](Connection& c) {
    return updateTransactionTotals(c, id, totals);
  });
}

std::int64_t TransactionDao::updateTransactionTotals(Connection& c, const std::string& id,
                                                     const TransactionTotals& totals) const {
  return c.update(db_.transactions(),
                  TransactionsCompanion{.subtotal = totals.subtotal,
                                        .taxTotal = totals.taxTotal,
                                        .govtTaxTotal = totals.govtTaxTotal,
                                        .serviceTaxTotal = totals.serviceTaxTotal,
                                        .discountTotal = totals.discountTotal,
                                        .grandTotal = totals.grandTotal},
                  kById, {id});
}

Task<std::int64_t> TransactionDao::updateBillDiscounts(std::string id, BillDiscounts discounts) {
  return db_.run([this, id = std::move(id), discounts = std::move(discounts)](Connection& c) {
    return updateBillDiscounts(c, id, discounts);
  });
}

std::int64_t TransactionDao::updateBillDiscounts(Connection& c, const std::string& id,
                                                 const BillDiscounts& d) const {
  return c.update(db_.transactions(),
                  TransactionsCompanion{.discountType = d.discountType,
                                        .discountValue = d.discountValue,
                                        .discountReason = d.discountReason,
                                        .voucherCode = d.voucherCode,
                                        .stampCardId = d.stampCardId,
                                        .voucherDiscount = d.voucherDiscount,
                                        .stampDiscount = d.stampDiscount},
                  kById, {id});
}

Task<std::int64_t> TransactionDao::updateMembershipPricing(std::string id, bool priced,
                                                           double membershipDiscount,
                                                           std::optional<std::string> tierName) {
  return db_.run([this, id = std::move(id), priced, membershipDiscount,
                  tierName = std::move(tierName)](Connection& c) {
    return updateMembershipPricing(c, id, priced, membershipDiscount, tierName);
  });
}

std::int64_t TransactionDao::updateMembershipPricing(
    Connection& c, const std::string& id, bool priced, double membershipDiscount,
    const std::optional<std::string>& tierName) const {
  return c.update(db_.transactions(),
                  TransactionsCompanion{.membershipPriced = priced,
                                        .membershipDiscount = membershipDiscount,
                                        .membershipTierName = tierName},
                  kById, {id});
}

// --- Life cycle ---------------------------------------------------------------------------------

Task<void> TransactionDao::markTransactionCompleted(std::string id) {
  return db_.run([this, id = std::move(id), now = now()](Connection& c) {
    markTransactionCompleted(c, id, now);
  });
}

void TransactionDao::markTransactionCompleted(Connection& c, const std::string& id,
                                              DateTime now) const {
  c.transaction([&](Connection& t) {
    if (isTransactionTransferred(t, id)) throw TransferredOrderError();
    t.update(db_.transactions(), TransactionsCompanion{.status = "completed", .completedAt = now},
             kById, {id});
    numberSale(t, id, now);
    t.execute(
        "UPDATE \"transactions\" SET \"sync_status\" = 'pending' "
        "WHERE \"id\" = ? AND \"sync_status\" = 'local'",
        {id});
  });
}

Task<std::int64_t> TransactionDao::voidTransaction(std::string id,
                                                   std::optional<std::string> reason) {
  return db_.run([this, id = std::move(id), reason = std::move(reason)](Connection& c) {
    return voidTransaction(c, id, reason);
  });
}

std::int64_t TransactionDao::voidTransaction(Connection& c, const std::string& id,
                                             const std::optional<std::string>& reason) const {
  // A sale the push marked synced between the caller's read and this write would otherwise keep
  // "synced" and its void would never reach the server.
  return c.execute(
      "UPDATE \"transactions\" SET \"status\" = 'voided', "
      "\"void_reason\" = COALESCE(?, \"void_reason\"), "
      "\"sync_status\" = CASE WHEN \"sync_status\" = 'synced' THEN 'void_pending' "
      "ELSE \"sync_status\" END, "
      "\"sync_attempts\" = CASE WHEN \"sync_status\" = 'synced' THEN 0 ELSE \"sync_attempts\" END, "
      "\"last_attempt_at\" = CASE WHEN \"sync_status\" = 'synced' THEN NULL "
      "ELSE \"last_attempt_at\" END "
      "WHERE \"id\" = ?",
      {reason, id});
}

Task<std::int64_t> TransactionDao::queueVoidForSync(std::string id,
                                                    std::optional<std::string> reason) {
  return db_.run([this, id = std::move(id), reason = std::move(reason)](Connection& c) {
    return queueVoidForSync(c, id, reason);
  });
}

std::int64_t TransactionDao::queueVoidForSync(Connection& c, const std::string& id,
                                              const std::optional<std::string>& reason) const {
  // The void starts its own count: the sale's attempts would otherwise hold it back or give it
  // up before it was ever sent.
  return c.execute(
      "UPDATE \"transactions\" SET \"status\" = 'voided', \"sync_status\" = 'void_pending', "
      "\"void_reason\" = ?, \"sync_attempts\" = 0, \"last_attempt_at\" = NULL "
      "WHERE \"id\" = ? AND \"sync_status\" NOT IN ('void_pending', 'void_synced')",
      {reason, id});
}

Task<std::int64_t> TransactionDao::markTransactionTransferred(std::string id) {
  return db_.run([this, id = std::move(id), now = now()](Connection& c) {
    return markTransactionTransferred(c, id, now);
  });
}

std::int64_t TransactionDao::markTransactionTransferred(Connection& c, const std::string& id,
                                                        DateTime now) const {
  return c.update(db_.transactions(),
                  TransactionsCompanion{.status = "transferred", .transferredAt = now}, kById,
                  {id});
}

// --- Sync bookkeeping ---------------------------------------------------------------------------

Task<TransactionDao::TransactionList> TransactionDao::getUnsyncedTransactions() {
  return db_.run([this, now = now()](Connection& c) { return getUnsyncedTransactions(c, now); });
}

TransactionDao::TransactionList TransactionDao::getUnsyncedTransactions(Connection& c,
                                                                        DateTime now) const {
  const auto due = SyncRetryPolicy::dueCondition(now);
  return c.selectRows(db_.transactions(),
                      "\"sync_status\" = 'pending' AND " + std::string(kPaidSale) + " AND NOT " +
                          std::string(kNamesUnsentProduct) + " AND (" + due.sql + ")",
                      due.args, "\"seq_no\", \"created_at\"", kBatchSize);
}

Task<std::int64_t> TransactionDao::getUnsyncedCount() {
  return db_.run([this](Connection& c) { return getUnsyncedCount(c); });
}

std::int64_t TransactionDao::getUnsyncedCount(Connection& c) const {
  return countOf(c, "SELECT COUNT(*) FROM \"transactions\" WHERE \"sync_status\" = 'pending' AND " +
                        std::string(kPaidSale));
}

Task<std::int64_t> TransactionDao::markTransactionSynced(
    std::string id, std::optional<std::string> serverId,
    std::optional<std::string> serverTxnNumber) {
  return db_.run([this, id = std::move(id), serverId = std::move(serverId),
                  serverTxnNumber = std::move(serverTxnNumber), now = now()](Connection& c) {
    return markTransactionSynced(c, id, serverId, serverTxnNumber, now);
  });
}

std::int64_t TransactionDao::markTransactionSynced(
    Connection& c, const std::string& id, const std::optional<std::string>& serverId,
    const std::optional<std::string>& serverTxnNumber, DateTime now) const {
  // A void queued while the request was out keeps its own state and count, but learns that the
  // server holds the sale: a retry after the void was given up must queue the void again.
  return c.execute(
      "UPDATE \"transactions\" SET "
      "\"sync_status\" = CASE WHEN \"status\" = 'voided' THEN 'void_pending' ELSE 'synced' END, "
      "\"sync_attempts\" = CASE WHEN \"status\" = 'voided' AND \"sync_status\" = 'pending' "
      "THEN 0 ELSE \"sync_attempts\" END, "
      "\"last_attempt_at\" = CASE WHEN \"status\" = 'voided' AND \"sync_status\" = 'pending' "
      "THEN NULL ELSE \"last_attempt_at\" END, "
      "\"server_txn_id\" = ?, \"server_txn_number\" = ?, \"synced_at\" = ? "
      "WHERE \"id\" = ? AND (\"sync_status\" = 'pending' OR "
      "(\"sync_status\" = 'void_pending' AND \"synced_at\" IS NULL))",
      {serverId, serverTxnNumber, now, id});
}

Task<std::int64_t> TransactionDao::recordSyncWarning(std::string id, std::string warning) {
  return db_.run([this, id = std::move(id), warning = std::move(warning)](Connection& c) {
    return recordSyncWarning(c, id, warning);
  });
}

std::int64_t TransactionDao::recordSyncWarning(Connection& c, const std::string& id,
                                               const std::string& warning) const {
  return c.execute("UPDATE transactions SET last_sync_error = ? WHERE id = ?", {warning, id});
}

std::int64_t TransactionDao::holdSyncedForReview(Connection& c, const std::string& id,
                                                 const std::string& refusal) const {
  return c.execute(
      "UPDATE transactions SET sync_status = 'failed', last_sync_error = ? "
      "WHERE id = ? AND sync_status = 'synced'",
      {refusal, id});
}

Task<TransactionDao::TransactionList> TransactionDao::getFailedTransactions() {
  return db_.run([this](Connection& c) { return getFailedTransactions(c); });
}

TransactionDao::TransactionList TransactionDao::getFailedTransactions(Connection& c) const {
  return c.selectRows(db_.transactions(), beforeStaff(), {}, "\"created_at\", rowid");
}

std::shared_ptr<WatchedQuery<TransactionDao::TransactionList>>
TransactionDao::watchFailedTransactions() {
  return db_.watch<TransactionList>([this](Connection& c) { return getFailedTransactions(c); });
}

Task<std::int64_t> TransactionDao::getFailedCount() {
  return db_.run([this](Connection& c) { return getFailedCount(c); });
}

std::int64_t TransactionDao::getFailedCount(Connection& c) const {
  // A KTV bill's review is listed beside the sales, and counted with them.
  return countOf(c, "SELECT COUNT(*) FROM \"transactions\" WHERE " + beforeStaff()) +
         countOf(c, std::string("SELECT COUNT(*) FROM \"room_charge_reviews\" WHERE ") +
                        kOpenBillReviews);
}

std::shared_ptr<WatchedQuery<std::int64_t>> TransactionDao::watchFailedCount() {
  return db_.watch<std::int64_t>([this](Connection& c) { return getFailedCount(c); });
}

Task<std::int64_t> TransactionDao::resetForRetry(std::string id) {
  return db_.run([this, id = std::move(id)](Connection& c) { return resetForRetry(c, id); });
}

std::int64_t TransactionDao::resetForRetry(Connection& c, const std::string& id) const {
  // A voided sale that the server never had goes as a sale first; its void follows once it is in.
  return c.execute(
      "UPDATE \"transactions\" SET "
      "\"sync_status\" = CASE WHEN \"status\" = 'voided' AND \"synced_at\" IS NOT NULL "
      "THEN 'void_pending' ELSE 'pending' END, "
      "\"sync_attempts\" = 0, \"last_attempt_at\" = NULL WHERE \"id\" = ?",
      {id});
}

Task<std::int64_t> TransactionDao::markReconciled(std::string id) {
  return db_.run([this, id = std::move(id)](Connection& c) { return markReconciled(c, id); });
}

std::int64_t TransactionDao::markReconciled(Connection& c, const std::string& id) const {
  return c.update(db_.transactions(), TransactionsCompanion{.syncStatus = "reconciled"}, kById,
                  {id});
}

Task<TransactionDao::TransactionList> TransactionDao::getVoidPendingTransactions() {
  return db_.run([this, now = now()](Connection& c) { return getVoidPendingTransactions(c, now); });
}

TransactionDao::TransactionList TransactionDao::getVoidPendingTransactions(Connection& c,
                                                                           DateTime now) const {
  const auto due = SyncRetryPolicy::dueCondition(now);
  return c.selectRows(
      db_.transactions(),
      "\"status\" = 'voided' AND \"sync_status\" = 'void_pending' AND (" + due.sql + ")", due.args,
      "\"created_at\", rowid", kBatchSize);
}

Task<std::int64_t> TransactionDao::markVoidSynced(std::string id) {
  return db_.run([this, id = std::move(id)](Connection& c) { return markVoidSynced(c, id); });
}

std::int64_t TransactionDao::markVoidSynced(Connection& c, const std::string& id) const {
  return c.execute(
      "UPDATE \"transactions\" SET \"sync_status\" = 'void_synced' "
      "WHERE \"id\" = ? AND \"sync_status\" = 'void_pending'",
      {id});
}

}  // namespace morvane

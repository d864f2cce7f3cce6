// The sales tables: a sale with its lines and payments from insertion through completion, void
// and transfer to every sync state on its way to the server; open, held and kitchen orders.
//
// Every operation that is not watched comes in two forms: the awaitable one runs on the database
// worker; the one that takes a Connection runs inside a job or transaction of the caller (the sale
// chain writes a whole sale in one transaction through these) and takes the time from the caller.
// Updates return the number of rows they changed.
//
// Sync states ("local", "pending", "synced", "failed", "reconciled", "void_pending",
// "void_synced") are changed so that no void is lost and no change made while a push was in
// flight is overwritten by its outcome:
// - a sale marked synced that was voided meanwhile becomes "void_pending";
// - voiding a sale that is already synced queues its void;
// - a queued void starts with no attempts;
// - the marks after a push only apply to a row still in the state that was sent.
#ifndef MORVANE_APP_DATABASE_DAOS_TRANSACTION_DAO_H_
#define MORVANE_APP_DATABASE_DAOS_TRANSACTION_DAO_H_

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/core/date_time.h"
#include "app/core/task.h"
#include "app/database/relational/database.h"
#include "app/models/sales_summary.h"
#include "database/tables/kitchen_orders.h"
#include "database/tables/transaction_items.h"
#include "database/tables/transaction_payments.h"
#include "database/tables/transactions.h"

namespace morvane {

class AppDatabase;

// Refusal to complete an order that was moved to another terminal.
class TransferredOrderError : public std::runtime_error {
 public:
  TransferredOrderError()
      : std::runtime_error(
            "This order was transferred to another device and can no longer be paid here.") {}
};

// The six amounts of a sale that a recalculation rewrites.
struct TransactionTotals {
  double subtotal = 0.0;
  double taxTotal = 0.0;
  double govtTaxTotal = 0.0;
  double serviceTaxTotal = 0.0;
  double discountTotal = 0.0;
  double grandTotal = 0.0;
};

// The bill discount, voucher and stamp card of a sale; empty members clear the stored ones.
struct BillDiscounts {
  std::optional<std::string> discountType;
  std::optional<double> discountValue;
  std::optional<std::string> discountReason;
  std::optional<std::string> voucherCode;
  std::optional<std::string> stampCardId;
  double voucherDiscount = 0.0;
  double stampDiscount = 0.0;  // the stamp card's reward, as priced when it was applied
};

// A stored line's new quantity and the amounts that follow from it.
struct ItemQuantityChange {
  std::int64_t quantity = 0;
  double lineTotal = 0.0;
  double tax = 0.0;
  double govtTax = 0.0;
  double serviceTax = 0.0;
  double discount = 0.0;
};

class TransactionDao {
 public:
  static constexpr std::int64_t kBatchSize = 50;

  using TransactionList = std::vector<Transaction>;
  using KitchenOrderList = std::vector<KitchenOrder>;

  explicit TransactionDao(AppDatabase& db) : db_(db) {}
  TransactionDao(const TransactionDao&) = delete;
  TransactionDao& operator=(const TransactionDao&) = delete;

  // --- Inserts and reads ----------------------------------------------------------------------

  // Plain inserts: a duplicate id fails.
  Task<void> insertTransaction(TransactionsCompanion row);
  void insertTransaction(Connection& c, const TransactionsCompanion& row) const;
  Task<void> insertTransactionItem(TransactionItemsCompanion row);
  void insertTransactionItem(Connection& c, const TransactionItemsCompanion& row) const;
  Task<void> insertTransactionPayment(TransactionPaymentsCompanion row);
  void insertTransactionPayment(Connection& c, const TransactionPaymentsCompanion& row) const;

  Task<std::optional<Transaction>> getTransaction(std::string id);
  std::optional<Transaction> getTransaction(Connection& c, const std::string& id) const;
  // In the order the database keeps them.
  Task<std::vector<TransactionItem>> getItemsForTransaction(std::string transactionId);
  std::vector<TransactionItem> getItemsForTransaction(Connection& c,
                                                      const std::string& transactionId) const;
  Task<std::vector<TransactionPayment>> getPaymentsForTransaction(std::string transactionId);
  std::vector<TransactionPayment> getPaymentsForTransaction(Connection& c,
                                                            const std::string& transactionId) const;
  // True when the row exists and its transferred_at is set.
  Task<bool> isTransactionTransferred(std::string id);
  bool isTransactionTransferred(Connection& c, const std::string& id) const;

  // The completed sales whose completed_at is at `since` or later (sales without one are left
  // out), with their payments grouped by method; two statements whatever the number of sales.
  Task<SalesSummary> getSalesSummarySince(DateTime since);
  SalesSummary getSalesSummarySince(Connection& c, const DateTime& since) const;

  // --- Rewrites of an unfinished sale -----------------------------------------------------------

  Task<std::int64_t> updateTransactionTotals(std::string id, TransactionTotals totals);
  std::int64_t updateTransactionTotals(Connection& c, const std::string& id,
                                       const TransactionTotals& totals) const;
  Task<std::int64_t> updateBillDiscounts(std::string id, BillDiscounts discounts);
  std::int64_t updateBillDiscounts(Connection& c, const std::string& id,
                                   const BillDiscounts& discounts) const;
  Task<std::int64_t> updateMembershipPricing(std::string id, bool priced, double membershipDiscount,
                                             std::optional<std::string> tierName);
  std::int64_t updateMembershipPricing(Connection& c, const std::string& id, bool priced,
                                       double membershipDiscount,
                                       const std::optional<std::string>& tierName) const;

  // --- Life cycle -------------------------------------------------------------------------------

  // Status "completed" and completed_at now; a "local" sync state becomes "pending". The check
  // and the writes run in one transaction. Throws TransferredOrderError, writing nothing, for an
  // order moved to another terminal.
  Task<void> markTransactionCompleted(std::string id);
  void markTransactionCompleted(Connection& c, const std::string& id, DateTime now) const;
  // Status "voided" and, when given, the reason; a sale already synced has its void queued
  // ("void_pending", no attempts), so the server hears of it. A sale still "pending" keeps that
  // state: the push sends it as the sale it was, and its void follows (markTransactionSynced).
  Task<std::int64_t> voidTransaction(std::string id,
                                     std::optional<std::string> reason = std::nullopt);
  std::int64_t voidTransaction(Connection& c, const std::string& id,
                               const std::optional<std::string>& reason = std::nullopt) const;
  // Status "voided", sync "void_pending", the reason, attempts and last attempt cleared; nothing
  // when the void is already queued or sent ("void_pending", "void_synced"). One statement.
  Task<std::int64_t> queueVoidForSync(std::string id, std::optional<std::string> reason);
  std::int64_t queueVoidForSync(Connection& c, const std::string& id,
                                const std::optional<std::string>& reason) const;
  Task<std::int64_t> markTransactionTransferred(std::string id);
  std::int64_t markTransactionTransferred(Connection& c, const std::string& id, DateTime now) const;

  // --- Sync bookkeeping -------------------------------------------------------------------------

  // The push batch: "pending" sales that were paid (completed, or voided since: the server must
  // still hold every sale that took a sequence number, or its chain has a hole), due by the retry
  // policy now; lowest seq_no first; 50. A sale naming a product whose create has not reached the
  // server yet waits for it.
  Task<TransactionList> getUnsyncedTransactions();
  TransactionList getUnsyncedTransactions(Connection& c, DateTime now) const;
  // The same sales, due or not.
  Task<std::int64_t> getUnsyncedCount();
  std::int64_t getUnsyncedCount(Connection& c) const;
  // After the server accepted (or already had) the sale: "synced" with the server's id and
  // number (both written, so none clears them) and synced_at now; a sale voided meanwhile becomes
  // "void_pending" with no attempts instead. Only a row still "pending" is marked, or one whose
  // void was queued while the request was out (it keeps its void state and count and takes the
  // server's id, number and synced_at).
  Task<std::int64_t> markTransactionSynced(
      std::string id, std::optional<std::string> serverId = std::nullopt,
      std::optional<std::string> serverTxnNumber = std::nullopt);
  std::int64_t markTransactionSynced(Connection& c, const std::string& id,
                                     const std::optional<std::string>& serverId,
                                     const std::optional<std::string>& serverTxnNumber,
                                     DateTime now) const;
  Task<std::int64_t> recordSyncWarning(std::string id, std::string warning);
  std::int64_t recordSyncWarning(Connection& c, const std::string& id,
                                 const std::string& warning) const;
  // A sale the server accepted with another total than this till took: "failed" with the refusal
  // text, so the failed-sales review shows it; its server id stays. Only a "synced" row changes
  // (one voided meanwhile keeps its void to send).
  std::int64_t holdSyncedForReview(Connection& c, const std::string& id,
                                   const std::string& refusal) const;
  // "failed" rows, oldest created_at first.
  Task<TransactionList> getFailedTransactions();
  TransactionList getFailedTransactions(Connection& c) const;
  std::shared_ptr<WatchedQuery<TransactionList>> watchFailedTransactions();
  Task<std::int64_t> getFailedCount();
  std::int64_t getFailedCount(Connection& c) const;
  std::shared_ptr<WatchedQuery<std::int64_t>> watchFailedCount();
  // Due at once again: no attempts, no last attempt; the last error stays. A voided sale that the
  // server holds (synced_at set) is queued as a void ("void_pending"), any other as "pending"
  // (a voided one is then sent as a sale first).
  Task<std::int64_t> resetForRetry(std::string id);
  std::int64_t resetForRetry(Connection& c, const std::string& id) const;
  Task<std::int64_t> markReconciled(std::string id);
  std::int64_t markReconciled(Connection& c, const std::string& id) const;
  // The void batch: voided, "void_pending", due now; oldest created_at first; 50.
  Task<TransactionList> getVoidPendingTransactions();
  TransactionList getVoidPendingTransactions(Connection& c, DateTime now) const;
  // After the server accepted the void; only a row still "void_pending" is marked.
  Task<std::int64_t> markVoidSynced(std::string id);
  std::int64_t markVoidSynced(Connection& c, const std::string& id) const;

  // --- Held and open orders ---------------------------------------------------------------------

  // Marks a stored order held, numbered as numberHeldOrder gives it.
  Task<std::int64_t> holdTransaction(std::string id);
  std::int64_t holdTransaction(Connection& c, const std::string& id) const;
  // A held order taken up again becomes "open"; only a row that is still "held" changes.
  std::int64_t reopenHeldTransaction(Connection& c, const std::string& id) const;
  // A held order kept outside the chain whose lines a recall took back into the cart stays stored,
  // "recalled", until the cart's order is stored in its place (held again, paid, sent, kept with
  // money taken) or staff clear the cart: the cart lives in memory only, and a crash meanwhile must
  // not lose the order. Only a row still "held" and "local" changes.
  std::int64_t markRecalled(Connection& c, const std::string& id) const;
  // The recalled order `id` with its lines and payments, when it is still "recalled": the order
  // that replaces it is written in the same transaction. Gives whether it went.
  bool dropRecalled(Connection& c, const std::string& id) const;
  Task<bool> dropRecalled(std::string id);
  // Every recalled order back to "held", listed to be recalled again: at the database's opening
  // no cart holds one any more (the process that recalled it has ended).
  static std::int64_t returnRecalledOrders(Connection& c);
  // The number a held order is listed under ("Order #") and a paid one's receipt shows ("#"): one
  // past every number an order still held, recalled or open shows, and every number given on the
  // local day of `at`, so that no two orders share one. Writes nothing.
  std::int64_t nextHeldNumber(Connection& c, DateTime at) const;
  // The open transaction gave `number`, nextHeldNumber's for the day of `at`, to a sale of that
  // day that is not listed, kept it as the day's last number, and gave no other order a number,
  // a listed status or a day: the next nextHeldNumber after its commit follows `number` without
  // reading the orders again.
  void keepNumberGiven(Connection& c, DateTime at, std::int64_t number) const;
  // The number order `id` is listed under; none for no such order or an order listed by name.
  std::optional<std::int64_t> heldNumberOf(Connection& c, const std::string& id) const;
  // nextHeldNumber, kept as given on the day of `at` for the device `deviceId`.
  std::int64_t takeHeldNumber(Connection& c, const std::string& deviceId, DateTime at) const;
  // Gives the order `id` its held number when it has none (it is held for the first time); a
  // number once given is kept until the order is paid or voided. Nothing for an order gone.
  void numberHeldOrder(Connection& c, const std::string& id, DateTime at) const;
  // A paid sale is known by the number of the order it was, or by the next number when it was
  // never held, so that its receipt's number names no other order of the day.
  void numberSale(Connection& c, const std::string& id, DateTime at) const;
  // The order `from`'s held number, when it has one, goes with it to `to`, the order stored in
  // its place: the same order, under the same number.
  void keepHeldNumber(Connection& c, const std::string& from, const std::string& to) const;
  // Held orders, newest first.
  std::shared_ptr<WatchedQuery<TransactionList>> watchHeldTransactions();
  // Open and held orders with a tab name, newest first.
  std::shared_ptr<WatchedQuery<TransactionList>> watchOpenTabs();
  // The sale's payments and lines, in one transaction; the row stays.
  void deleteLinesAndPayments(Connection& c, const std::string& id) const;
  // The sale's lines only; its payments and row stay.
  void deleteLines(Connection& c, const std::string& id) const;
  // The order's payments, lines and row, in one transaction; its kitchen orders stay.
  Task<void> deleteTransaction(std::string id);
  void deleteTransaction(Connection& c, const std::string& id) const;
  Task<std::int64_t> deleteTransactionItem(std::string itemId);
  std::int64_t deleteTransactionItem(Connection& c, const std::string& itemId) const;
  // Only the quantity and the five amounts; price, modifiers, notes and the line's discount type
  // and value stay.
  Task<std::int64_t> updateTransactionItemQuantity(std::string itemId, ItemQuantityChange change);
  std::int64_t updateTransactionItemQuantity(Connection& c, const std::string& itemId,
                                             const ItemQuantityChange& change) const;

  // --- Kitchen orders ---------------------------------------------------------------------------

  Task<void> insertKitchenOrder(KitchenOrdersCompanion row);
  void insertKitchenOrder(Connection& c, const KitchenOrdersCompanion& row) const;
  Task<KitchenOrderList> getKitchenOrdersForTransaction(std::string transactionId);
  KitchenOrderList getKitchenOrdersForTransaction(Connection& c,
                                                  const std::string& transactionId) const;
  // Pending, accepted and fired tickets, oldest first; optionally of one station.
  std::shared_ptr<WatchedQuery<KitchenOrderList>> watchKitchenOrders();
  std::shared_ptr<WatchedQuery<KitchenOrderList>> watchKitchenOrdersByStation(std::string station);
  // The kitchen display's moves, each only from the states it leaves (Accept from "pending", Fire
  // from "accepted", Complete from "accepted" or "fired"), so a tap on a card drawn before the
  // ticket moved on never sends it back. The number of rows changed: 0 for a stale tap.
  Task<std::int64_t> acceptKitchenOrder(std::string id);
  std::int64_t acceptKitchenOrder(Connection& c, const std::string& id, DateTime now) const;
  Task<std::int64_t> fireCourse(std::string id);
  std::int64_t fireCourse(Connection& c, const std::string& id) const;
  Task<std::int64_t> completeKitchenOrder(std::string id);
  std::int64_t completeKitchenOrder(Connection& c, const std::string& id, DateTime now) const;

 private:
  DateTime now() const;

  AppDatabase& db_;
};

}  // namespace morvane

#endif  // MORVANE_APP_DATABASE_DAOS_TRANSACTION_DAO_H_

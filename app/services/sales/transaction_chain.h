// The writer of this terminal's stored sales and open orders, and of their hash chain.
//
// Every sale or open order it creates takes its device's next sequence number for the local day
// and carries the checksum of the device's previous chained sale of that day, so that one
// device's sales of one day form a chain. Completing, appending to or recalculating an order
// never changes its link.
//
// Method: each operation is ONE database transaction on the worker. The next number and the last
// hash are read inside the transaction that writes the sale, its lines, payments, kitchen ticket,
// table mark, recipe consumption and the device's sequence row, so two chain writes can never
// take the same number, and a failure at any statement leaves nothing of the call behind (the
// counter included). The steps run in their fixed order inside that transaction.
//
// A caller makes a chain object over the shared database for each action; it holds nothing else.
#ifndef MORVANE_APP_SERVICES_SALES_TRANSACTION_CHAIN_H_
#define MORVANE_APP_SERVICES_SALES_TRANSACTION_CHAIN_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/core/date_time.h"
#include "app/core/task.h"
#include "app/database/daos/transaction_dao.h"
#include "app/models/bill_totals.h"
#include "app/models/cart_item.h"
#include "app/models/membership_pricing.h"
#include "app/models/tax_config.h"

namespace morvane {

class AppDatabase;
class Connection;
class MaterialService;

// One entry of a split payment as the payment screens build it: "method" (text), "amount" and
// "change" (numbers or numeric texts).
using SplitPayment = nlohmann::ordered_json;

// How a sale is paid: one payment from method, amount and change, unless `splitPayments` holds
// entries, which then give one payment each.
struct PaymentInput {
  std::string paymentMethod;
  double amount = 0;
  double change = 0;
  std::optional<std::vector<SplitPayment>> splitPayments;
};

// A sale paid at once.
struct NewSale {
  std::string businessId;
  std::string userId;
  std::string deviceId;  // the registered id, or "unregistered"
  std::optional<std::string> tableId;
  std::optional<std::string> customerId;
  std::vector<CartItem> items;
  // Stored as given.
  double subtotal = 0;
  double taxTotal = 0;
  double govtTaxTotal = 0;
  double serviceTaxTotal = 0;
  double discountTotal = 0;
  double grandTotal = 0;
  BillDiscounts discounts;
  bool membershipPriced = true;
  double membershipDiscount = 0;
  std::optional<std::string> membershipTierName;
  TaxConfig taxConfig;
  PaymentInput payment;
  std::optional<std::string> tabName;
  // The held order whose lines a recall took back into the cart (TransactionDao::markRecalled):
  // it goes in the transaction that stores this one.
  std::optional<std::string> recalledOrderId;
  // The id the cart's order went by (held, recalled or shown by code under it): the sale is
  // stored under it, and a row of that order still held outside the chain gives way to it, in
  // the same transaction. None: a new id.
  std::optional<std::string> orderId;
};

// An order sent to the kitchen before payment.
struct NewOpenOrder {
  std::string businessId;
  std::string userId;
  std::string deviceId;
  std::optional<std::string> tableId;
  std::optional<std::string> customerId;
  std::optional<std::string> tabName;
  std::vector<CartItem> items;
  TaxConfig taxConfig;
  BillDiscounts discounts;
  std::optional<std::string> recalledOrderId;  // as NewSale's
};

// The payment of a stored open order: the cart's current bill discount, voucher and stamp card
// replace the stored ones.
struct OrderCompletion {
  std::string transactionId;
  TaxConfig taxConfig;
  BillDiscounts discounts;
  PaymentInput payment;
};

// Money taken outside the till for an order (a confirmed wallet payment, a charge to a guest's
// room), kept with the order as one of its payments once the sale could not be stored at once.
struct TakenPayment {
  std::string method;
  double amount = 0;
  // The queued charge (pending_room_charges) of a room charge: until the server confirms it the
  // order's other tenders wait, and a charge that never reached the folio pays nothing.
  std::optional<std::string> roomChargeId;
  double change = 0;  // handed back from it (a cash part paid before, when paying in parts)
};

// The order still has a room charge that the server has not confirmed: it may be on the folio.
class UnconfirmedRoomChargeError : public std::runtime_error {
 public:
  UnconfirmedRoomChargeError(std::string chargeId, double amount, std::string roomName);
  std::string chargeId;
  double amount = 0;
  std::string roomName;
};

// An order holding a room charge was to come to less than the charge: the folio keeps the charge,
// so the difference cannot be handed back from the drawer.
class RoomChargeLockedError : public std::runtime_error {
 public:
  explicit RoomChargeLockedError(double charged);
};

// A stored order was asked for that does not exist.
class TransactionNotFoundError : public std::runtime_error {
 public:
  explicit TransactionNotFoundError(const std::string& id)
      : std::runtime_error("Transaction " + id + " not found") {}
};

// A stored order in a state that does not take the change (lines appended to an order that is
// no longer open, or a second payment of an order already paid).
class OrderStateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Held outside the chain (a hold of an unbound cart) and still this terminal's: not handed to
// another terminal, nor received from one.
bool isHeldOutsideChain(const Transaction& order);

class TransactionChain {
 public:
  // `newId` makes the ids of new rows (random version-4 UUIDs unless given).
  explicit TransactionChain(AppDatabase& db, std::function<std::string()> newId = {});
  ~TransactionChain();
  TransactionChain(const TransactionChain&) = delete;
  TransactionChain& operator=(const TransactionChain&) = delete;

  // Stores a completed sale with its lines and payments and its recipe consumption; gives its id.
  Task<std::string> createAndSaveTransaction(NewSale sale);
  // Stores an open order with its lines, totals and first kitchen ticket, and seats it at its
  // table; gives its id.
  Task<std::string> createOpenTransaction(NewOpenOrder order);
  // Gives an order held outside the chain (a tab held from an unbound cart) its place in the
  // chain, so the cart can be bound to it: a new "held" order with the next link, the held
  // order's id, number, user, table, customer and tab name, and `items` as its lines, with its
  // totals worked out again; no kitchen ticket, since its lines were served without one. The held
  // row and its lines are replaced in one transaction. Gives the order's id (unchanged). Throws
  // TransactionNotFoundError, TransferredOrderError or OrderStateError (no longer a held order
  // outside the chain), writing nothing.
  Task<std::string> chainHeldOrder(std::string heldId, std::vector<CartItem> items,
                                   TaxConfig taxConfig);
  // Keeps money taken outside the till with an unbound cart's order: the order is stored as a
  // "held" order with its link, lines, totals and `payments` (no kitchen ticket; seated at its
  // table when it has one), so that a hold, a recall, leaving the sale screen and a restart all
  // keep them, and paying the order asks only the rest. Gives the order's id.
  Task<std::string> holdPaidOrder(NewOpenOrder order, std::vector<TakenPayment> payments);
  // The same for an order already stored and not yet paid, or a refused sale being corrected: the
  // payments join its own. Throws TransactionNotFoundError, TransferredOrderError or
  // OrderStateError (paid or voided), writing nothing.
  Task<void> addTakenPayments(std::string transactionId, std::vector<TakenPayment> payments);
  // Both inside the caller's transaction, under ids made beforehand (one per payment): what the
  // payments stand for, such as a queued room charge, is then written with them.
  void holdPaidOrder(Connection& c, const NewOpenOrder& order,
                     const std::vector<TakenPayment>& payments, const std::string& id,
                     const std::vector<std::string>& paymentIds, DateTime at) const;
  void addTakenPayments(Connection& c, const std::string& transactionId,
                        const std::vector<TakenPayment>& payments,
                        const std::vector<std::string>& paymentIds) const;
  // Adds lines to an unpaid order ("open", or a "held" tab taken up again) and, when the order is
  // seated at a table, sends only them to the kitchen as the next course (a walk-in or a tab
  // without a table is served at the counter: no ticket). Throws TransactionNotFoundError,
  // TransferredOrderError or OrderStateError (paid or voided), writing nothing.
  Task<void> appendItemsAndFire(std::vector<CartItem> items, TaxConfig taxConfig,
                                std::string transactionId);
  // Pays a stored order ("open", or "held" when a held tab is paid) and records its recipe
  // consumption. Payments it holds already stay, and a payment of nothing is not added to them;
  // a room charge among them that never reached the folio (refused, or cancelled by staff) is
  // dropped, and one the server has not confirmed refuses the payment
  // (UnconfirmedRoomChargeError). Throws TransactionNotFoundError, TransferredOrderError or
  // OrderStateError (any other status: an order is paid once), writing nothing.
  Task<void> completeOpenTransaction(OrderCompletion completion);
  // Stores the corrected version of a sale the server refused ("failed"): `items` (the whole
  // corrected sale) replace its lines and the totals are worked out again, with its recipe
  // consumption; its id, seq_no, prev_hash, checksum and created_at stay, so it keeps its place in
  // the chain. Its payments stay as they were taken: the money is in the drawer already. The
  // payment is added after them only when it takes money (the difference the correction asks
  // for). A correction below what was paid gives the rest back as change (giveBackOverpayment).
  // Only then is it queued to be sent again. Throws
  // TransactionNotFoundError, or OrderStateError for a sale that is not a refused completed one,
  // writing nothing.
  Task<void> completeFailedTransaction(OrderCompletion completion, std::vector<CartItem> items);
  // Recomputes and stores an order's totals and membership pricing from its stored lines.
  Task<BillTotals> recalculateOpenTransaction(std::string transactionId, TaxConfig taxConfig);
  // Stores the bill discount (type, value and reason; none clears it) on an unpaid order and its
  // totals with it, in one transaction; its voucher and stamp card stay. Refused as removeLine.
  Task<BillTotals> setBillDiscount(std::string transactionId, std::optional<std::string> type,
                                   std::optional<double> value, std::optional<std::string> reason,
                                   TaxConfig taxConfig);
  // Takes one unit off a stored order's line (the whole line when `wholeLine`, or when it holds
  // one), and stores the order's new totals in the same transaction, so its totals never
  // disagree with its lines. A line already gone changes nothing but the totals. A paid, voided
  // or transferred order is refused (OrderStateError, TransferredOrderError), unchanged.
  Task<BillTotals> removeLine(std::string transactionId, std::string itemId, bool wholeLine,
                              TaxConfig taxConfig);
  // Adds one unit to a stored order's line and stores its new totals in the same transaction; an
  // order with a table sends that unit to the kitchen as the next course. Refused as removeLine
  // is; a line already gone is refused too (TransactionNotFoundError), writing nothing.
  Task<BillTotals> addOneToLine(std::string transactionId, std::string itemId, TaxConfig taxConfig);
  // A stored order that still takes lines and its one payment: sent to the kitchen ("open"), or a
  // tab put on hold and taken up again ("held"). Paid, voided and transferred orders take neither
  // (a transferred one is refused on its own).
  // A completed sale issued again as a new sale of the chain, for a correction the server takes
  // as a record of its own: the same lines, totals, discounts and customer under `newId`, completed
  // `at`, with `payments` (their transaction id is set here). The sale it corrects is left to the
  // caller (voided, with its reason, in the same transaction). Stock is not moved: the goods left
  // once. Throws TransactionNotFoundError for an unknown sale.
  void reissueSale(Connection& c, const std::string& saleId, const std::string& newId,
                   std::vector<TransactionPaymentsCompanion> payments, DateTime at) const;
  // Money of a completed sale handed back after the shift that counted it has closed, as a record
  // of the chain in the shift open now (txn_type kRefundTxnType): nothing sold, a grand total of
  // 0, `payments` for what moves now (the cash out of this drawer and what pays instead), and the
  // sale it answers for and why in its custom data ("refund_of", "reason"). The sale itself is
  // left as it was: the closed shift keeps what it counted. Throws TransactionNotFoundError for an
  // unknown sale.
  void recordRefund(Connection& c, const std::string& saleId, const std::string& newId,
                    std::vector<TransactionPaymentsCompanion> payments, const std::string& reason,
                    DateTime at) const;

  static bool takesChanges(const Transaction& order);
  // One unit less: each amount loses its per-unit share, unrounded.
  static ItemQuantityChange oneLess(const TransactionItem& item);
  // One unit more: each amount gains its per-unit share.
  static ItemQuantityChange oneMore(const TransactionItem& item);
  // What completing the order with `discounts` would store as its totals, read without writing:
  // the stored lines and customer's membership with the given bill discount and voucher. Throws
  // TransactionNotFoundError.
  Task<BillTotals> openTransactionTotals(std::string transactionId, TaxConfig taxConfig,
                                         BillDiscounts discounts);
  // A stamp card's reward is taken once: the sale `saleId` paid with its card's reward takes it
  // off every other order not paid yet that holds the same card, whose totals are worked out
  // again, so that no cart shows a reward its payment would not give.
  void spendStampCard(Connection& c, const std::string& saleId, const TaxConfig& taxConfig) const;
  // Works out and stores a stored order's totals and membership pricing from its lines, inside
  // the caller's transaction (an imported order is priced in the one that writes it).
  BillTotals recalculate(Connection& c, const std::string& transactionId,
                         const TaxConfig& taxConfig) const;

 private:
  DateTime now() const;
  MaterialService& material();

  struct Link {
    DateTime day;  // the day key the link was read for, where its number is written back
    std::int64_t seqNo = 0;
    std::optional<std::string> prevHash;
    std::string checksum;
  };
  // The next link of the device's chain for the day of `at`, read on the transaction (a held
  // order outside the chain that showed its number is moved off it there).
  Link nextLink(Connection& c, const std::string& deviceId, DateTime at,
                const std::string& id) const;
  static std::string calculateChecksum(DateTime createdAt, const std::string& deviceId,
                                       const std::string& id,
                                       const std::optional<std::string>& previousHash,
                                       std::int64_t sequenceNumber);
  MembershipPricing membershipFor(Connection& c,
                                  const std::optional<std::string>& customerId) const;

  void insertItems(Connection& c, const std::string& transactionId,
                   const std::vector<CartItem>& items, const TaxConfig& taxConfig) const;
  // Stores `order` as the next link of its device's chain, in `status` ("open" or "held"), with
  // its lines and the totals they come to, in place of the recalled order it names; the caller
  // writes the link's number back once the rest of the order is stored.
  Link insertChainedOrder(Connection& c, const NewOpenOrder& order, const std::string& id,
                          DateTime at, const char* status) const;
  // A corrected sale that now costs less than was paid for it records the difference as change
  // given back, so that its payments less their change come to its total.
  void giveBackOverpayment(Connection& c, const std::string& transactionId,
                           double grandTotal) const;
  void insertPayments(Connection& c, const std::string& transactionId,
                      const PaymentInput& payment) const;
  void insertKitchenOrder(Connection& c, const std::string& transactionId,
                          const std::vector<CartItem>& items, std::int64_t courseNumber,
                          DateTime at) const;
  struct PricedOrder {
    BillTotals totals;
    MembershipPricing pricing;
  };
  // The totals of a stored order's lines under `discounts`; reads only.
  PricedOrder price(Connection& c, const std::string& transactionId,
                    const std::optional<std::string>& customerId, const BillDiscounts& discounts,
                    const TaxConfig& taxConfig) const;

  AppDatabase& db_;
  std::function<std::string()> newId_;
  std::unique_ptr<MaterialService> material_;
};

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_SALES_TRANSACTION_CHAIN_H_

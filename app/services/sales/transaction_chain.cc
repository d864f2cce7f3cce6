/*
 * Stores sales, open orders, corrections and refunds in the local database. Each new order row
 * takes a link in its device's chain for the day: nextLink reads the head of the chain, the row is
 * inserted with the sequence number and checksum that gives, and updateDaySequence then moves the
 * head. These three steps belong in one database transaction, or two rows could take the same
 * place. The bill of an order that is still being changed is worked out from its stored lines and
 * discounts, so lines and discounts are written first and recalculate runs after them. Paying adds
 * payments, returns any excess, spends the stamp card and deducts materials.
 */
#include "app/services/sales/transaction_chain.h"

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/core/log.h"
#include "app/database/app_database.h"
#include "app/database/daos/asset_dao.h"
#include "app/database/daos/local_membership_source.h"
#include "app/database/daos/material_dao.h"
#include "app/database/daos/room_charge_dao.h"
#include "app/database/daos/sync_dao.h"
#include "app/models/payment_state.h"
#include "app/models/tax_calculator.h"
#include "app/services/sales/material_service.h"
#include "app/services/transfer/qr_transfer_service.h"
#include "app/utils/formatters.h"
#include "app/utils/number_text.h"
#include "app/utils/sha256.h"
#include "app/utils/uuid.h"

namespace morvane {
namespace {

using Json = nlohmann::ordered_json;

// A split entry's amount or change: its text form read as a decimal number, 0 when it is missing
// or does not read.
double entryNumber(const Json& entry, const char* key) {
  // Anything that gives no number counts as 0, so a caller cannot tell a real zero from a bad
  // entry. insertPayments therefore refuses an entry without a usable method itself before it asks
  // for the numbers.
  if (!entry.is_object()) return 0;
  const auto value = entry.find(key);
  if (value == entry.end() || value->is_null()) return 0;
  return parseNumberText(jsonValueText(*value)).value_or(0);
}

// A text as a JSON string: printable ASCII without quotes or backslashes as it is; anything else
// through the JSON writer, which escapes it (and refuses text that is not UTF-8).
void appendJsonText(std::string& out, const std::string& text) {
  // Nothing is appended until the whole text has been looked at, so a late special character never
  // leaves half a string in `out`. For example, till-1 is copied between quotes, while a"b goes
  // through the writer and comes out as "a\"b".
  for (const char c : text) {
    // Plain char may be signed; the cast makes the bytes of a multi-byte UTF-8 character compare
    // as 0x80 to 0xff, which sends the text to the JSON writer on every platform.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7f || c == '"' || c == '\\') {
      out += Json(text).dump();
      return;
    }
  }
  out += '"';
  out += text;
  out += '"';
}

// The kitchen ticket's lines: name, quantity and notes of each cart line, in cart order.
std::string kitchenItemsText(const std::vector<CartItem>& items) {
  // Started as an explicit array so that an empty list is written as [] and not as null. The
  // ordered JSON type keeps the keys as inserted: name, qty, notes.
  Json lines = Json::array();
  for (const CartItem& item : items) {
    Json line = Json::object();
    line["name"] = item.product().name;
    line["qty"] = item.quantity();
    // The key is written even without notes, with null as its value, so each line has the same
    // three keys.
    line["notes"] = item.notes() ? Json(*item.notes()) : Json(nullptr);
    lines.push_back(std::move(line));
  }
  return lines.dump();
}

// The order `id` as stored now, while it still takes changes; refused when it is gone, was handed
// to another terminal, or is paid or voided (`refusal` says what can no longer be done).
Transaction unpaidOrder(const TransactionDao& sales, Connection& c, const std::string& id,
                        const std::string& refusal) {
  // Called inside the job that goes on to change the order, so that the check and the change see
  // the same state. A transferred order is refused before its status is looked at, because the
  // status alone may still read open or held. `refusal` is joined straight onto the status and so
  // brings its own leading space or punctuation, as in "Transaction a1 is completed and can no
  // longer be paid".
  std::optional<Transaction> order = sales.getTransaction(c, id);
  if (!order) throw TransactionNotFoundError(id);
  if (order->transferredAt) throw TransferredOrderError();
  if (!TransactionChain::takesChanges(*order)) {
    throw OrderStateError("Transaction " + id + " is " + order->status + refusal);
  }
  // The local is an optional and not the returned type, so without the move the whole order would
  // be copied.
  return std::move(*order);
}

// The course the kitchen is sent next for a table's order: one past its last ticket's.
std::int64_t nextCourse(const TransactionDao& sales, Connection& c, const std::string& id) {
  // Uses the highest course and not the number of tickets, so a gap does no harm: courses 1 and 3
  // give 4. An order without tickets gives 1.
  std::int64_t course = 0;
  for (const KitchenOrder& ticket : sales.getKitchenOrdersForTransaction(c, id)) {
    course = std::max(course, ticket.courseNumber);
  }
  return course + 1;
}

// Before an order is paid: a room charge among its payments that never reached the folio pays
// nothing and goes; one the server has not confirmed holds the payment back.
void settleRoomCharges(AppDatabase& db, Connection& c, const std::string& transactionId) {
  // Has to run before the order's payments are counted or summed: an order whose only payment is a
  // charge that was never booked must be seen as unpaid afterwards. The exception for an
  // unconfirmed charge leaves through the caller's job, so the order is not completed.
  for (const TransactionPayment& p :
       db.transactionDao().getPaymentsForTransaction(c, transactionId)) {
    // A charge received with the order stands on the folio of the terminal that made it.
    if (p.paymentMethod != "charge_to_room" || !p.reference ||
        p.gatewayStatus == kTakenOnOtherTerminal) {
      continue;
    }
    const std::optional<PendingRoomCharge> charge = db.roomChargeDao().getCharge(c, *p.reference);
    // The unconfirmed case reads `charge` without testing it, so standingOf must not give that
    // answer for a charge that was not found.
    switch (standingOf(charge)) {
      case ChargeStanding::posted:
        break;
      case ChargeStanding::unconfirmed:
        throw UnconfirmedRoomChargeError(charge->id, p.amount, charge->roomName.value_or("---"));
      case ChargeStanding::none:
        c.deleteWhere(db.transactionPayments(), "\"id\" = ?", {p.id});
        break;
    }
  }
}

// Tells a payment that moves money from an empty one. Change on its own counts too: amount 0 with
// change 5 is money leaving the drawer. For a split payment the presence of entries is enough, and
// their amounts are not looked at.
bool takesMoney(const PaymentInput& payment) {
  return payment.amount > 0 || payment.change > 0 ||
         (payment.splitPayments && !payment.splitPayments->empty());
}

}  // namespace

// The base class is initialised before the members, so the message is built from `room` while it
// still holds its text; only then is it moved into roomName. The charge id is not part of the
// message and is kept for the code that catches the error.
UnconfirmedRoomChargeError::UnconfirmedRoomChargeError(std::string id, double charged,
                                                       std::string room)
    : std::runtime_error("The charge of " + Formatters::currency(charged) + " to Room " + room +
                         " is not confirmed: the server may have booked it. Retry it, or cancel "
                         "it before taking another payment."),
      chargeId(std::move(id)),
      amount(charged),
      roomName(std::move(room)) {}

// Thrown by giveBackOverpayment when the corrected bill falls below what was charged to a room.
// `charged` is the sum of the order's room charges, not the amount that would have been handed
// back.
RoomChargeLockedError::RoomChargeLockedError(double charged)
    : std::runtime_error("The order holds a room charge of " + Formatters::currency(charged) +
                         ": it stays on the guest's folio, so the order cannot come to less and "
                         "nothing of it is handed back from this drawer") {}

// An empty `newId` falls back to random UUIDs. The same source is handed to MaterialService, so
// the ids made there come from it as well.
TransactionChain::TransactionChain(AppDatabase& db, std::function<std::string()> newId)
    : db_(db), newId_(newId ? std::move(newId) : std::function<std::string()>(newUuidV4)) {
  // The stores are made on first use; make them here, on the main loop, not on the worker.
  db_.syncDao();
  db_.transactionDao();
  db_.assetDao();
  db_.roomChargeDao();
}

// Defined here, where MaterialService is a complete type, which destroying the owned material_
// requires.
TransactionChain::~TransactionChain() = default;

// The status test only: recalled, completed and other orders are refused. It does not look at
// transferredAt, which unpaidOrder checks separately.
bool TransactionChain::takesChanges(const Transaction& order) {
  return order.status == "open" || order.status == "held";
}

// Read once at the start of an operation and passed down as `at`, so that the creation time, the
// day key, the checksum and the completion time of one sale agree, even when the job runs just
// after midnight.
DateTime TransactionChain::now() const { return DateTime::fromTimePoint(db_.clock().now()); }

// Creation on first use has no lock, so the operations call this before they start their job and
// hand the pointer to it, rather than calling it from inside the job.
MaterialService& TransactionChain::material() {
  if (!material_) material_ = std::make_unique<MaterialService>(db_, newId_);
  return *material_;
}

// --- Chain ---------------------------------------------------------------------------------------

std::string TransactionChain::calculateChecksum(DateTime createdAt, const std::string& deviceId,
                                                const std::string& id,
                                                const std::optional<std::string>& previousHash,
                                                std::int64_t sequenceNumber) {
  // A JSON object: keys in ascending order, compact, UTF-8; the time in full precision, local,
  // without a zone. Written straight into one text (every sale makes one).
  std::string text;
  // The same row must give the same text byte for byte, so a change to key order, spacing or time
  // format changes every checksum. An example text is
  // {"created_at":"...","device_id":"till-1","id":"a1","prev_hash":null,"seq_no":1}. Totals,
  // status and payments are not part of it, which is why an open order can be changed and paid
  // later without a new link.
  text.reserve(160 + deviceId.size() + id.size());
  text += R"({"created_at":)";
  // The text holds local wall time, so working out the checksum again needs the same time zone
  // setting as when the row was written.
  appendJsonText(text, createdAt.toLocal().toIso8601String());
  text += R"(,"device_id":)";
  appendJsonText(text, deviceId);
  text += R"(,"id":)";
  appendJsonText(text, id);
  text += R"(,"prev_hash":)";
  // A missing previous hash is written as a bare null, which hashes differently from an empty
  // string in quotes.
  if (previousHash) {
    appendJsonText(text, *previousHash);
  } else {
    text += "null";
  }
  text += R"(,"seq_no":)";
  text += std::to_string(sequenceNumber);
  text += '}';
  return sha256Hex(text);
}

// Only reads the chain. The caller inserts the row and then passes the link to updateDaySequence
// on the same connection; a second call before that would hand out the same number again. With 8
// as the next sequence and H7 as the last hash, the row gets seqNo 8 and prevHash H7, and its own
// checksum becomes the last hash for the row after it.
TransactionChain::Link TransactionChain::nextLink(Connection& c, const std::string& deviceId,
                                                  DateTime at, const std::string& id) const {
  const SyncDao& sequence = db_.syncDao();
  Link link;
  link.day = SyncDao::dayKey(at);
  SyncDao::DayChain head = sequence.readDayChain(c, deviceId, link.day);
  link.seqNo = head.nextSequence;
  link.prevHash = std::move(head.lastHash);
  // Comes last because it covers the sequence number and the previous hash, and it reads the
  // latter from `link`, since the copy in `head` has been moved out.
  link.checksum = calculateChecksum(at, deviceId, id, link.prevHash, link.seqNo);
  return link;
}

MembershipPricing TransactionChain::membershipFor(
    Connection& c, const std::optional<std::string>& customerId) const {
  return LocalMembershipSource::lookup(c, db_, customerId);
}

// --- Rows ----------------------------------------------------------------------------------------

void TransactionChain::insertItems(Connection& c, const std::string& transactionId,
                                   const std::vector<CartItem>& items,
                                   const TaxConfig& taxConfig) const {
  // Writes one row with a fresh id for each cart line and leaves the order's own totals alone.
  // Callers either run recalculate afterwards or, for a sale paid at once, store the totals that
  // came with it.
  const TaxCalculator calculator(taxConfig);
  for (const CartItem& item : items) {
    // Tax is taken on the line before its discount.
    const TaxResult tax = calculator.calculate(item.gross());
    const double discount = item.itemDiscount();
    db_.transactionDao().insertTransactionItem(
        c, TransactionItemsCompanion::insert(
               newId_(), transactionId, item.product().id, item.product().name, item.quantity(),
               item.unitPrice(), item.gross() - discount,
               {.tax = tax.totalTax,
                .govtTax = tax.govtTax,
                .serviceTax = tax.serviceTax,
                .taxIncluded = tax.isInclusive,
                .discount = discount,
                .discountType = item.discountType(),
                .discountValue = item.discountValue(),
                .modifiers = selectedModifiersText(item.selectedModifiers()),
                .notes = item.notes()}));
  }
}

// Stores an unpaid order with its lines and its bill, and returns the link instead of moving the
// chain head itself, so the caller must still call updateDaySequence in the same transaction.
TransactionChain::Link TransactionChain::insertChainedOrder(Connection& c,
                                                            const NewOpenOrder& order,
                                                            const std::string& id, DateTime at,
                                                            const char* status) const {
  const Link link = nextLink(c, order.deviceId, at, id);
  const BillDiscounts& d = order.discounts;
  // The totals are left out here; recalculate fills them in from the lines, so it has to run after
  // insertItems.
  db_.transactionDao().insertTransaction(
      c, TransactionsCompanion::insert(id, order.businessId, order.userId, order.deviceId, at,
                                       link.seqNo, link.checksum,
                                       {.tableId = order.tableId,
                                        .customerId = order.customerId,
                                        .txnType = "sale",
                                        .status = status,
                                        .discountType = d.discountType,
                                        .discountValue = d.discountValue,
                                        .discountReason = d.discountReason,
                                        .voucherCode = d.voucherCode,
                                        .stampCardId = d.stampCardId,
                                        .voucherDiscount = d.voucherDiscount,
                                        .tabName = order.tabName,
                                        .syncStatus = "pending",
                                        .prevHash = link.prevHash,
                                        .stampDiscount = d.stampDiscount}));
  insertItems(c, id, order.items, order.taxConfig);
  recalculate(c, id, order.taxConfig);
  // The recalled order's number is passed to the new order before the recalled one is dropped, as
  // it could not be looked up afterwards.
  if (order.recalledOrderId) {
    db_.transactionDao().keepHeldNumber(c, *order.recalledOrderId, id);
    db_.transactionDao().dropRecalled(c, *order.recalledOrderId);
  }
  return link;
}

void TransactionChain::insertPayments(Connection& c, const std::string& transactionId,
                                      const PaymentInput& payment) const {
  const TransactionDao& sales = db_.transactionDao();
  // An absent or empty split list means one payment row, written even when its amount is 0. Once
  // there are entries, the payment's own method, amount and change are ignored and each entry gets
  // its row.
  if (!payment.splitPayments || payment.splitPayments->empty()) {
    sales.insertTransactionPayment(
        c, TransactionPaymentsCompanion::insert(newId_(), transactionId, payment.paymentMethod,
                                                payment.amount, {.changeAmount = payment.change}));
    return;
  }
  for (const SplitPayment& entry : *payment.splitPayments) {
    // The end iterator stands in for the method when the entry is not an object, and the test
    // below stops before it is dereferenced. A missing amount reads as 0, but a missing or
    // non-text method is an error; the rows already written for earlier entries then depend on the
    // surrounding transaction being rolled back.
    const auto method = entry.is_object() ? entry.find("method") : entry.end();
    if (!entry.is_object() || method == entry.end() || !method->is_string()) {
      throw std::invalid_argument("A split payment entry has no payment method");
    }
    sales.insertTransactionPayment(
        c, TransactionPaymentsCompanion::insert(newId_(), transactionId, method->get<std::string>(),
                                                entryNumber(entry, "amount"),
                                                {.changeAmount = entryNumber(entry, "change")}));
  }
}

void TransactionChain::insertKitchenOrder(Connection& c, const std::string& transactionId,
                                          const std::vector<CartItem>& items,
                                          std::int64_t courseNumber, DateTime at) const {
  // The ticket keeps its own text copy of the lines it was sent, so later changes to the order's
  // lines do not alter it. `items` is therefore only what the kitchen has to make now, not the
  // whole order.
  db_.transactionDao().insertKitchenOrder(
      c, KitchenOrdersCompanion::insert(
             newId_(), transactionId, kitchenItemsText(items), at,
             {.station = "Kitchen", .status = "pending", .courseNumber = courseNumber}));
}

TransactionChain::PricedOrder TransactionChain::price(Connection& c,
                                                      const std::string& transactionId,
                                                      const std::optional<std::string>& customerId,
                                                      const BillDiscounts& discounts,
                                                      const TaxConfig& taxConfig) const {
  // Works out a bill without storing anything. Lines come from the database, but customer and
  // discounts come from the arguments, so recalculate can pass the stored discounts and
  // openTransactionTotals ones that are not saved yet.
  std::vector<BillLine> lines;
  for (const TransactionItem& item :
       db_.transactionDao().getItemsForTransaction(c, transactionId)) {
    lines.push_back(BillLine::fromTransactionItem(item));
  }
  PricedOrder priced;
  // Membership is looked up first because its percentage goes into the totals. It is returned with
  // them so that recalculate can store the tier and the amount from the same lookup.
  priced.pricing = membershipFor(c, customerId);
  priced.totals =
      BillTotals::of(discounts.discountType, discounts.discountValue, lines, priced.pricing.percent,
                     taxConfig, discounts.voucherDiscount, discounts.stampDiscount);
  return priced;
}

// Reads the order row afresh, so updateBillDiscounts and any change to lines must already have
// been written on this connection. The whole bill is worked out again, because a bill discount or
// membership percentage depends on all lines together. It does not check the status:
// completeFailedTransaction uses it on a completed sale, and callers that need an unpaid order ask
// unpaidOrder first.
BillTotals TransactionChain::recalculate(Connection& c, const std::string& transactionId,
                                         const TaxConfig& taxConfig) const {
  const TransactionDao& sales = db_.transactionDao();
  const std::optional<Transaction> order = sales.getTransaction(c, transactionId);
  if (!order) throw TransactionNotFoundError(transactionId);
  // Values go to the fields by position, so this order must follow the declaration of
  // BillDiscounts; two swapped fields of the same type would still compile.
  const BillDiscounts stored{order->discountType, order->discountValue, order->discountReason,
                             order->voucherCode,  order->stampCardId,   order->voucherDiscount,
                             order->stampDiscount};
  const auto [totals, pricing] = price(c, transactionId, order->customerId, stored, taxConfig);
  sales.updateTransactionTotals(c, transactionId,
                                {totals.subtotal, totals.taxTotal, totals.govtTaxTotal,
                                 totals.serviceTaxTotal, totals.totalDiscount, totals.grandTotal});
  sales.updateMembershipPricing(c, transactionId, pricing.priced, totals.membershipDiscount,
                                pricing.tierName);
  return totals;
}

void TransactionChain::reissueSale(Connection& c, const std::string& saleId,
                                   const std::string& newId,
                                   std::vector<TransactionPaymentsCompanion> payments,
                                   DateTime at) const {
  // Writes a second, completed sale with the content of `saleId` under a new id, a new time and
  // its own place in today's chain. The source sale is only read. Works on the caller's
  // connection, which must have a transaction open so that row, lines, payments and chain head are
  // stored together.
  const TransactionDao& sales = db_.transactionDao();
  const std::optional<Transaction> sale = sales.getTransaction(c, saleId);
  if (!sale) throw TransactionNotFoundError(saleId);
  const Link link = nextLink(c, sale->deviceId, at, newId);
  // Totals, tax and membership figures are copied and not worked out again; the lines below are
  // copied with their own amounts, so both still agree even if tax settings or the customer's tier
  // have changed since.
  sales.insertTransaction(
      c, TransactionsCompanion::insert(newId, sale->businessId, sale->userId, sale->deviceId, at,
                                       link.seqNo, link.checksum,
                                       {.tableId = sale->tableId,
                                        .customerId = sale->customerId,
                                        .txnType = sale->txnType,
                                        .status = "completed",
                                        .subtotal = sale->subtotal,
                                        .taxTotal = sale->taxTotal,
                                        .govtTaxTotal = sale->govtTaxTotal,
                                        .serviceTaxTotal = sale->serviceTaxTotal,
                                        .discountTotal = sale->discountTotal,
                                        .grandTotal = sale->grandTotal,
                                        .discountType = sale->discountType,
                                        .discountValue = sale->discountValue,
                                        .discountReason = sale->discountReason,
                                        .voucherCode = sale->voucherCode,
                                        .stampCardId = sale->stampCardId,
                                        .membershipPriced = sale->membershipPriced,
                                        .membershipDiscount = sale->membershipDiscount,
                                        .membershipTierName = sale->membershipTierName,
                                        .voucherDiscount = sale->voucherDiscount,
                                        .tabName = sale->tabName,
                                        .completedAt = at,
                                        .syncStatus = "pending",
                                        .prevHash = link.prevHash,
                                        .stampDiscount = sale->stampDiscount}));
  for (const TransactionItem& item : sales.getItemsForTransaction(c, saleId)) {
    sales.insertTransactionItem(
        c, TransactionItemsCompanion::insert(newId_(), newId, item.productId, item.productName,
                                             item.quantity, item.unitPrice, item.lineTotal,
                                             {.tax = item.tax,
                                              .govtTax = item.govtTax,
                                              .serviceTax = item.serviceTax,
                                              .taxIncluded = item.taxIncluded,
                                              .discount = item.discount,
                                              .discountType = item.discountType,
                                              .discountValue = item.discountValue,
                                              .modifiers = item.modifiers,
                                              .notes = item.notes,
                                              .customData = item.customData}));
  }
  // The caller cannot be relied on to have set the order id on these payments, so it is
  // overwritten with the new sale's id before each insert.
  for (TransactionPaymentsCompanion& payment : payments) {
    payment.transactionId = newId;
    sales.insertTransactionPayment(c, payment);
  }
  // A new sale for staff too: its receipt takes the day's next order number.
  sales.numberSale(c, newId, at);
  db_.syncDao().updateDaySequence(c, sale->deviceId, link.day, link.seqNo, link.checksum);
}

void TransactionChain::recordRefund(Connection& c, const std::string& saleId,
                                    const std::string& newId,
                                    std::vector<TransactionPaymentsCompanion> payments,
                                    const std::string& reason, DateTime at) const {
  // A refund is a row of its own in the chain, with payments but no lines and no totals. The
  // refunded sale is not changed here, and the payments are stored with the amounts the caller
  // gave them. As in reissueSale, the caller's transaction has to cover all of it.
  const TransactionDao& sales = db_.transactionDao();
  const std::optional<Transaction> sale = sales.getTransaction(c, saleId);
  if (!sale) throw TransactionNotFoundError(saleId);
  const Link link = nextLink(c, sale->deviceId, at, newId);
  // The link back to the sale exists only in this note. The plain JSON type sorts its keys, giving
  // for example {"reason":"cold","refund_of":"a1"}. A reason that is not valid UTF-8 makes dump
  // throw, before anything has been inserted.
  const std::string note = nlohmann::json{{"refund_of", saleId}, {"reason", reason}}.dump();
  sales.insertTransaction(
      c, TransactionsCompanion::insert(newId, sale->businessId, sale->userId, sale->deviceId, at,
                                       link.seqNo, link.checksum,
                                       {.customerId = sale->customerId,
                                        .txnType = std::string(kRefundTxnType),
                                        .status = "completed",
                                        .customData = note,
                                        .completedAt = at,
                                        .syncStatus = "pending",
                                        .prevHash = link.prevHash}));
  for (TransactionPaymentsCompanion& payment : payments) {
    payment.transactionId = newId;
    sales.insertTransactionPayment(c, payment);
  }
  db_.syncDao().updateDaySequence(c, sale->deviceId, link.day, link.seqNo, link.checksum);
}

void TransactionChain::spendStampCard(Connection& c, const std::string& saleId,
                                      const TaxConfig& taxConfig) const {
  // Reads the card from the stored sale, so the sale must have been written with its final
  // discounts. A sale without a card, or with a card but no reward taken, leaves the other orders
  // as they are.
  const TransactionDao& sales = db_.transactionDao();
  const std::optional<Transaction> sale = sales.getTransaction(c, saleId);
  if (!sale || !sale->stampCardId || sale->stampDiscount <= 0) return;
  // Other unpaid orders may have been priced with the same card's reward, which can be used only
  // once. The sale itself is excluded by id, so it keeps its reward.
  for (const Transaction& other : c.selectRows(
           db_.transactions(),
           "\"stamp_card_id\" = ? AND \"id\" <> ? AND \"status\" IN ('held', 'open', 'recalled')",
           {*sale->stampCardId, saleId})) {
    // Only the card and its reward are cleared. An order with a voucher of 5 and a stamp reward of
    // 8 keeps the 5 and loses the 8, and recalculate then raises its total accordingly.
    sales.updateBillDiscounts(c, other.id,
                              {other.discountType, other.discountValue, other.discountReason,
                               other.voucherCode, std::nullopt, other.voucherDiscount, 0.0});
    recalculate(c, other.id, taxConfig);
    logf("SALE", "stamp card {} redeemed by sale {}: its reward is taken off order {}",
         *sale->stampCardId, saleId, other.id);
  }
}

// --- Operations ----------------------------------------------------------------------------------

Task<std::string> TransactionChain::createAndSaveTransaction(NewSale sale) {
  // Takes a cart that is paid at once and stores it as a completed sale in a single job. The job's
  // lambda holds references to `sale` and `id`; both live in the coroutine's frame, which stays
  // alive until the awaited job is done. The other operations here rely on the same thing.
  const DateTime at = now();
  // value_or evaluates its argument in any case, so an id is drawn from newId_ even when the sale
  // brings its own.
  const std::string id = sale.orderId.value_or(newId_());
  MaterialService* materials = &material();
  auto job = db_.transaction([this, &sale, at, &id, materials](Connection& c) {
    const TransactionDao& sales = db_.transactionDao();
    // The receipt's order number: the recalled order's, else the day's next, which is kept in the
    // chain's own row below, so that the sale is written once and that row once.
    std::optional<std::int64_t> number;
    if (sale.recalledOrderId) number = sales.heldNumberOf(c, *sale.recalledOrderId);
    if (const std::optional<Transaction> earlier = sales.getTransaction(c, id)) {
      // The order as it stood before it was paid: recalled into the cart, or held meanwhile from
      // the same cart by another screen. Anything else under the id is an order paid, sent or
      // handed on already, which is not paid again.
      if (earlier->status != "recalled" && !isHeldOutsideChain(*earlier)) {
        throw OrderStateError("Transaction " + id + " is " + earlier->status +
                              " and can no longer be paid");
      }
      // A number from the recalled order wins over the one on this row. It has to be read before
      // the row is deleted in the next step, which frees the id for the completed sale.
      if (!number) number = earlier->heldNumber;
      sales.deleteTransaction(c, id);
    }
    const Link link = nextLink(c, sale.deviceId, at, id);
    const BillDiscounts& d = sale.discounts;
    // `taken` is set only when a number is drawn from the day's count. A recalled order numbered
    // 14 gives number 14 and an empty `taken`; with no earlier number and 15 next, both become 15.
    // The steps after the insert use `taken` to record the number as given, so a reused number
    // does not move the count.
    const std::optional<std::int64_t> taken =
        number ? std::nullopt : std::optional<std::int64_t>(sales.nextHeldNumber(c, at));
    if (taken) number = taken;
    // The totals are those the cart was paid with and are not recalculated, so the stored bill is
    // what the customer was asked for.
    sales.insertTransaction(
        c, TransactionsCompanion::insert(id, sale.businessId, sale.userId, sale.deviceId, at,
                                         link.seqNo, link.checksum,
                                         {.tableId = sale.tableId,
                                          .customerId = sale.customerId,
                                          .txnType = "sale",
                                          .status = "completed",
                                          .subtotal = sale.subtotal,
                                          .taxTotal = sale.taxTotal,
                                          .govtTaxTotal = sale.govtTaxTotal,
                                          .serviceTaxTotal = sale.serviceTaxTotal,
                                          .discountTotal = sale.discountTotal,
                                          .grandTotal = sale.grandTotal,
                                          .discountType = d.discountType,
                                          .discountValue = d.discountValue,
                                          .discountReason = d.discountReason,
                                          .voucherCode = d.voucherCode,
                                          .stampCardId = d.stampCardId,
                                          .membershipPriced = sale.membershipPriced,
                                          .membershipDiscount = sale.membershipDiscount,
                                          .membershipTierName = sale.membershipTierName,
                                          .voucherDiscount = d.voucherDiscount,
                                          .tabName = sale.tabName,
                                          .completedAt = at,
                                          .syncStatus = "pending",
                                          .prevHash = link.prevHash,
                                          .stampDiscount = d.stampDiscount,
                                          .heldNumber = number}));
    insertItems(c, id, sale.items, sale.taxConfig);
    insertPayments(c, id, sale.payment);
    if (sale.recalledOrderId) sales.dropRecalled(c, *sale.recalledOrderId);
    if (d.stampCardId && d.stampDiscount > 0) spendStampCard(c, id, sale.taxConfig);
    db_.syncDao().updateDaySequence(c, sale.deviceId, link.day, link.seqNo, link.checksum, taken);
    if (taken) sales.keepNumberGiven(c, at, *taken);
    materials->deductForNewSale(c, sale.businessId, sale.items, id, at);
  });
  co_await std::move(job);
  co_return id;
}

bool isHeldOutsideChain(const Transaction& order) {
  // Orders stored by insertChainedOrder carry the sync status "pending" and so fail the "local"
  // test. An imported order is told apart by its marker in prevHash; an order with no previous
  // hash at all passes that test, since an empty optional differs from the marker.
  return order.status == "held" && order.syncStatus == "local" && !order.transferredAt &&
         order.prevHash != kImportedOrderPrevHash;
}

Task<std::string> TransactionChain::createOpenTransaction(NewOpenOrder order) {
  const DateTime at = now();
  std::string id = newId_();
  auto job = db_.transaction([this, &order, at, &id](Connection& c) {
    const Link link = insertChainedOrder(c, order, id, at, "open");
    // The first ticket is course 1, so nextCourse gives 2 for the first lines added later.
    insertKitchenOrder(c, id, order.items, 1, at);
    // Comes after the order is inserted, since the table is given the order's id.
    if (order.tableId) db_.assetDao().setTableOccupied(c, *order.tableId, id, at);
    db_.syncDao().updateDaySequence(c, order.deviceId, link.day, link.seqNo, link.checksum);
  });
  co_await std::move(job);
  co_return id;
}

Task<void> TransactionChain::appendItemsAndFire(std::vector<CartItem> items, TaxConfig taxConfig,
                                                std::string transactionId) {
  const DateTime at = now();
  auto job = db_.transaction([this, &items, &taxConfig, &transactionId, at](Connection& c) {
    const TransactionDao& sales = db_.transactionDao();
    const Transaction order =
        unpaidOrder(sales, c, transactionId, "; lines can only be added to an open order");
    insertItems(c, transactionId, items, taxConfig);
    recalculate(c, transactionId, taxConfig);
    // Only a table's order is cooked to order: a walk-in or a tab is served at the counter.
    if (!order.tableId) return;
    // Only the new lines go to the kitchen, as the next course.
    insertKitchenOrder(c, transactionId, items, nextCourse(sales, c, transactionId), at);
  });
  co_await std::move(job);
}

Task<void> TransactionChain::completeOpenTransaction(OrderCompletion completion) {
  const DateTime at = now();
  MaterialService* materials = &material();
  auto job = db_.transaction([this, &completion, at, materials](Connection& c) {
    const TransactionDao& sales = db_.transactionDao();
    const std::string& id = completion.transactionId;
    // Called only for its refusals; the order is read again by recalculate after the discounts
    // have changed.
    unpaidOrder(sales, c, id, " and can no longer be paid");
    // The order of the next steps matters: charges that never reached the folio go first, because
    // paidBefore looks at what payments remain, and discounts are stored before recalculate reads
    // them.
    settleRoomCharges(db_, c, id);
    sales.updateBillDiscounts(c, id, completion.discounts);
    const BillTotals totals = recalculate(c, id, completion.taxConfig);
    // Paid in full before (outside the till, or on the terminal that sent it): nothing is added.
    const bool paidBefore = !sales.getPaymentsForTransaction(c, id).empty();
    // An unpaid order gets a payment row even for a total of 0, so it too has a payment on record.
    // An order paid before gets another row only if money moves now.
    if (takesMoney(completion.payment) || !paidBefore) insertPayments(c, id, completion.payment);
    // Paid more before than the order now comes to (lines taken off after a wallet payment):
    // the rest is handed back from this drawer and stored so.
    if (paidBefore) giveBackOverpayment(c, id, totals.grandTotal);
    sales.markTransactionCompleted(c, id, at);
    spendStampCard(c, id, completion.taxConfig);
    materials->deductForPersistedTransaction(c, id, at);
  });
  co_await std::move(job);
}

Task<void> TransactionChain::completeFailedTransaction(OrderCompletion completion,
                                                       std::vector<CartItem> items) {
  const DateTime at = now();
  MaterialService* materials = &material();
  auto job = db_.transaction([this, &completion, &items, at, materials](Connection& c) {
    const TransactionDao& sales = db_.transactionDao();
    const std::string& id = completion.transactionId;
    const std::optional<Transaction> sale = sales.getTransaction(c, id);
    if (!sale) throw TransactionNotFoundError(id);
    // Only a sale that was completed here and then refused by the server may be rewritten. It
    // keeps its id and its link in the chain, because the checksum does not cover lines, totals or
    // payments.
    if (sale->status != "completed" || sale->syncStatus != "failed") {
      throw OrderStateError("Transaction " + id + " is " + sale->status + " (" + sale->syncStatus +
                            ") and is not a refused sale to correct");
    }
    settleRoomCharges(db_, c, id);
    // The old lines go before the corrected ones are inserted; otherwise recalculate would add up
    // both sets.
    sales.deleteLines(c, id);
    sales.updateBillDiscounts(c, id, completion.discounts);
    insertItems(c, id, items, completion.taxConfig);
    const BillTotals corrected = recalculate(c, id, completion.taxConfig);
    const PaymentInput& added = completion.payment;
    // The payments already on the sale stay, and only what is collected on top is added. With an
    // amount of 0 and no split entries, no row is written.
    if (added.amount > 0 || (added.splitPayments && !added.splitPayments->empty())) {
      insertPayments(c, id, added);
    }
    giveBackOverpayment(c, id, corrected.grandTotal);
    // The server never took the sale, so neither did its stock count: the corrected lines'
    // consumption replaces the first version's.
    db_.materialDao().deleteDeltasForTransaction(c, id);
    materials->deductForPersistedTransaction(c, id, at);
    sales.resetForRetry(c, id);
  });
  co_await std::move(job);
}

void TransactionChain::giveBackOverpayment(Connection& c, const std::string& transactionId,
                                           double grandTotal) const {
  // Compares what was really kept with the bill and stores the difference as change. If 100 was
  // paid with 20 change, 80 was kept; a bill of 65 gives 15 back. After the row added below, the
  // kept sum is 65, so running this again returns nothing.
  const TransactionDao& sales = db_.transactionDao();
  const std::vector<TransactionPayment> payments =
      sales.getPaymentsForTransaction(c, transactionId);
  double paid = 0;
  double charged = 0;  // to a room: on a folio, which this till cannot hand back
  for (const TransactionPayment& p : payments) {
    paid += p.amount - p.changeAmount;
    if (p.paymentMethod == "charge_to_room") charged += p.amount - p.changeAmount;
  }
  // Rounded to cents, because sums of binary fractions can be off by a tiny amount that would
  // otherwise show up as change. A negative result, meaning the order is not fully paid, leaves at
  // the next line as well and is not reported here.
  const double back = std::round((paid - grandTotal) * 100) / 100;
  if (back < 0.005) return;
  // Money charged to a room stays on the guest's folio whatever the order comes to now: handing
  // it back from this drawer would pay the guest cash for a charge the folio still holds.
  if (grandTotal < charged - 0.005) throw RoomChargeLockedError(charged);
  // Handed back from this drawer now: a cash payment of nothing gives it, apart from the change
  // of any earlier payment, so that the receipt says what is handed over now.
  sales.insertTransactionPayment(
      c, TransactionPaymentsCompanion::insert(newId_(), transactionId, "cash", 0.0,
                                              {.changeAmount = back}));
}

Task<BillTotals> TransactionChain::recalculateOpenTransaction(std::string transactionId,
                                                              TaxConfig taxConfig) {
  auto job = db_.transaction([this, &transactionId, &taxConfig](Connection& c) {
    return recalculate(c, transactionId, taxConfig);
  });
  co_return co_await std::move(job);
}

Task<BillTotals> TransactionChain::setBillDiscount(std::string transactionId,
                                                   std::optional<std::string> type,
                                                   std::optional<double> value,
                                                   std::optional<std::string> reason,
                                                   TaxConfig taxConfig) {
  // Replaces type, value and reason together; passing them empty takes the bill discount off.
  auto job = db_.transaction([&](Connection& c) {
    const TransactionDao& sales = db_.transactionDao();
    const Transaction order =
        unpaidOrder(sales, c, transactionId, " and its bill can no longer change");
    // updateBillDiscounts takes the full set, so the stored voucher and stamp values are passed
    // back unchanged; leaving them out would clear them.
    sales.updateBillDiscounts(c, transactionId,
                              {type, value, reason, order.voucherCode, order.stampCardId,
                               order.voucherDiscount, order.stampDiscount});
    return recalculate(c, transactionId, taxConfig);
  });
  co_return co_await std::move(job);
}

// Takes one unit's equal share off every amount instead of pricing the line again, so the tax and
// discount it was sold with stay in proportion: 3 units at 30 with tax 3 become 2 units at 20 with
// tax 2. The quantity must not be 0, which would divide by zero; removeLine calls this only above
// 1.
ItemQuantityChange TransactionChain::oneLess(const TransactionItem& item) {
  const double q = static_cast<double>(item.quantity);
  auto less = [q](double amount) { return amount - amount / q; };
  return {item.quantity - 1,  less(item.lineTotal),  less(item.tax),
          less(item.govtTax), less(item.serviceTax), less(item.discount)};
}

// The reverse of oneLess: 2 units at 20 with a discount of 4 become 3 at 30 with a discount of 6,
// so a fixed discount grows with the quantity too. A quantity of 0 has no unit share to add, so
// the amounts stay as they are while the quantity becomes 1.
ItemQuantityChange TransactionChain::oneMore(const TransactionItem& item) {
  const double q = static_cast<double>(item.quantity);
  auto more = [q](double amount) { return q > 0 ? amount + amount / q : amount; };
  return {item.quantity + 1,  more(item.lineTotal),  more(item.tax),
          more(item.govtTax), more(item.serviceTax), more(item.discount)};
}

Task<BillTotals> TransactionChain::addOneToLine(std::string transactionId, std::string itemId,
                                                TaxConfig taxConfig) {
  const DateTime at = now();
  auto job = db_.transaction([this, &transactionId, &itemId, &taxConfig, at](Connection& c) {
    const TransactionDao& sales = db_.transactionDao();
    const Transaction order =
        unpaidOrder(sales, c, transactionId, " and its lines can no longer change");
    // Matching on both ids keeps an item of another order from being changed through this one.
    // Here a line that is gone is an error, since there is nothing left to add to.
    const std::optional<TransactionItem> item = c.selectFirstRow(
        db_.transactionItems(), "\"id\" = ? AND \"transaction_id\" = ?", {itemId, transactionId});
    if (!item) throw TransactionNotFoundError(itemId);
    sales.updateTransactionItemQuantity(c, itemId, oneMore(*item));
    const BillTotals totals = recalculate(c, transactionId, taxConfig);
    if (order.tableId) {
      // The kitchen is sent the one extra unit, not the line's new quantity. A bare product with
      // its notes is enough, because kitchenItemsText reads only name, quantity and notes.
      const CartItem unit(CartProduct{item->productId, item->productName, item->unitPrice},
                          CartItemOptions{.quantity = 1, .notes = item->notes});
      insertKitchenOrder(c, transactionId, {unit}, nextCourse(sales, c, transactionId), at);
    }
    return totals;
  });
  co_return co_await std::move(job);
}

Task<BillTotals> TransactionChain::removeLine(std::string transactionId, std::string itemId,
                                              bool wholeLine, TaxConfig taxConfig) {
  auto job = db_.transaction([this, &transactionId, &itemId, wholeLine, &taxConfig](Connection& c) {
    unpaidOrder(db_.transactionDao(), c, transactionId, " and its lines can no longer change");
    // The line as stored now, not as the screen last read it.
    const std::optional<TransactionItem> item = c.selectFirstRow(
        db_.transactionItems(), "\"id\" = ? AND \"transaction_id\" = ?", {itemId, transactionId});
    // A line that is already gone, for instance removed on another screen, is not an error: the
    // bill is worked out and returned as usual.
    if (item) {
      // A line of one unit is deleted instead of being left in the order with quantity 0.
      if (!wholeLine && item->quantity > 1) {
        db_.transactionDao().updateTransactionItemQuantity(c, itemId, oneLess(*item));
      } else {
        db_.transactionDao().deleteTransactionItem(c, itemId);
      }
    }
    return recalculate(c, transactionId, taxConfig);
  });
  co_return co_await std::move(job);
}

Task<BillTotals> TransactionChain::openTransactionTotals(std::string transactionId,
                                                         TaxConfig taxConfig,
                                                         BillDiscounts discounts) {
  // Shows what the order would cost with discounts that are not stored yet. Only price is used, so
  // nothing is written and no write transaction is asked for; the order is read just for its
  // customer, and its own stored discounts are ignored.
  auto job = db_.run([this, &transactionId, &taxConfig, &discounts](Connection& c) {
    const std::optional<Transaction> order = db_.transactionDao().getTransaction(c, transactionId);
    if (!order) throw TransactionNotFoundError(transactionId);
    return price(c, transactionId, order->customerId, discounts, taxConfig).totals;
  });
  co_return co_await std::move(job);
}

}  // namespace morvane

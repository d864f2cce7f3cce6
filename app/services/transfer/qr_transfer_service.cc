#include "app/services/transfer/qr_transfer_service.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <utility>

#include "app/core/date_time.h"
#include "app/core/log.h"
#include "app/database/app_database.h"
#include "app/database/daos/asset_dao.h"
#include "app/database/daos/product_dao.h"
#include "app/database/daos/room_charge_dao.h"
#include "app/database/daos/sync_dao.h"
#include "app/database/daos/transaction_dao.h"
#include "app/models/bill_totals.h"
#include "app/models/discount_ceiling.h"
#include "app/models/payment_state.h"
#include "app/models/tax_calculator.h"
#include "app/models/tax_config.h"
#include "app/services/sales/transaction_chain.h"
#include "app/services/transfer/qr_transfer_order.h"
#include "app/services/transfer/qr_transfer_payload.h"
#include "app/utils/bounded_json.h"
#include "app/utils/formatters.h"
#include "app/utils/input_bounds.h"
#include "app/utils/sha256.h"
#include "app/utils/uuid.h"
#include "database/tables/entities.h"
#include "database/tables/transaction_items.h"
#include "database/tables/transfer_revisions.h"

namespace morvane {
namespace {

using Json = nlohmann::ordered_json;

inline constexpr char kSentAwayMessage[] =
    "This terminal sent this order to another terminal, which holds it now. To bring it back, "
    "show the order's code on that terminal.";
inline constexpr char kChangedSinceShownMessage[] =
    "The order changed after its code was shown, so the other terminal does not hold it as it "
    "is here. Go back and show its code again.";

std::optional<TransferRevision> revisionOf(Connection& c, AppDatabase& db, const std::string& id) {
  return c.selectFirstRow(db.transferRevisions(), "\"transaction_id\" = ?", {id});
}

// `shownAt`: when this terminal showed it (nothing for a revision received).
void keepRevision(Connection& c, AppDatabase& db, const std::string& id, std::int64_t revision,
                  std::string digest, const char* origin,
                  std::optional<DateTime> shownAt = std::nullopt) {
  c.upsert(
      db.transferRevisions(),
      TransferRevisionsCompanion::insert(
          id, std::move(digest), {.revision = revision, .origin = origin, .shownAt = shownAt}));
}

// The cashier's kind of money off the order as stored now (line discounts by product, the bill
// discount), kept as accepted by `manager`; without a manager, any acceptance of an earlier
// version is dropped: this version's money off was not looked at.
void keepAcceptedDiscounts(Connection& c, AppDatabase& db, const std::string& id,
                           const std::optional<std::string>& manager, const BillTotals& totals) {
  std::optional<std::string> accepted;
  if (manager) {
    AcceptedDiscounts record;
    record.bill = totals.cartDiscount;
    for (const TransactionItem& item :
         c.selectRows(db.transactionItems(), "\"transaction_id\" = ?", {id})) {
      if (item.discount > 0) record.lines[item.productId] += item.discount;
    }
    accepted = record.toJsonText();
  }
  c.update(db.transferRevisions(),
           TransferRevisionsCompanion{.discountsAcceptedBy = manager,
                                      .acceptedDiscounts = std::move(accepted)},
           "\"transaction_id\" = ?", {id});
}

// What a code does to an order this terminal already holds under its id.
enum class HeldCopy { same, replaced };

// Method: the copy here is taken as the same order when it stands at the code's revision with the
// same lines, payments and bill. A newer revision replaces a copy still in progress only when the
// copy is as it arrived: a copy changed here, paid, newer than the code, or this terminal's own
// (shown from here and not sent away: a code proves nothing of who made it) is refused with the
// reason, so that no line is dropped in silence. A copy this terminal sent away comes back with
// any later revision (the terminal that held it numbers the next revision when it shows the
// order on).
HeldCopy judgeHeldCopy(const CodedOrder& held, const std::optional<TransferRevision>& record,
                       std::int64_t revision, const std::string& digest) {
  const std::int64_t ours = record ? record->revision : 1;
  if (held.row.transferredAt || held.row.status == "transferred") {
    if (revision > ours) return HeldCopy::replaced;
    throw TransferRefusal(kSentAwayMessage);
  }
  const std::string heldDigest = orderDigest(transactionObject(held));
  if (revision == ours && digest == heldDigest) return HeldCopy::same;
  if (held.row.status != "held" && held.row.status != "open") {
    throw TransferRefusal("This order is " + held.row.status +
                          " on this terminal already, so the code's version is not taken.");
  }
  if (revision < ours) {
    throw TransferRefusal(fmt::format(
        "This terminal holds a newer version of this order (revision {}) than the code's "
        "(revision {}). Show the order's newest code.",
        ours, revision));
  }
  if (revision == ours) {
    throw TransferRefusal(fmt::format(
        "This terminal holds revision {} of this order with other lines or payments than the "
        "code's. Compare the order on both terminals before taking either.",
        ours));
  }
  if (record && record->origin == kRevisionShown) {
    throw TransferRefusal(
        "This terminal's own order is not replaced from a code while it holds it. If the other "
        "terminal holds the order now, confirm the transfer here first, then show its code "
        "again there.");
  }
  if (!record) {
    throw TransferRefusal(
        "This terminal holds another version of this order and cannot tell whether it was "
        "changed here, so the code's version is not taken in its place. Compare the order on "
        "both terminals.");
  }
  if (record->digest != heldDigest) {
    throw TransferRefusal(
        "This order was changed on this terminal after it arrived, so the code's newer version "
        "is not taken in its place. Compare the order on both terminals.");
  }
  return HeldCopy::replaced;
}

// The code's payments that the copy here does not hold yet. Every payment of the copy must be one
// the code carries: money held here is never dropped by a replacement.
std::vector<TransferPayment> paymentsToAdd(const CodedOrder& held,
                                           std::vector<TransferPayment> carried) {
  for (const TransactionPayment& payment : held.payments) {
    const std::string method =
        knownPaymentMethod(payment.paymentMethod).value_or(payment.paymentMethod);
    const auto match = std::find_if(carried.begin(), carried.end(), [&](const auto& sent) {
      return sent.method == method && std::abs(sent.amount - payment.amount) < 0.005 &&
             std::abs(sent.change - payment.changeAmount) < 0.005;
    });
    if (match == carried.end()) {
      throw TransferRefusal(fmt::format(
          "The order holds a payment of {} by {} on this terminal that the code does not carry, "
          "so the code's version is not taken in its place.",
          Formatters::currency(payment.amount), paymentMethodName(payment.paymentMethod)));
    }
    carried.erase(match);
  }
  return carried;
}

// The money off an order a code brought, as the totals worked out here take it: its lines' own
// discounts, the bill discount, the voucher, the stamp card's reward and the price of the member it
// links at that member's tier here; and, for a copy held here, a total lower than the copy's. Each
// lowers what this terminal collects below its lines, as a payment does, so a manager accepts it.
std::vector<std::string> discountsOf(Connection& c, AppDatabase& db, const ImportRows& rows,
                                     const BillTotals& totals,
                                     const std::optional<CodedOrder>& held) {
  const TransactionsCompanion& order = rows.transaction;
  std::vector<std::string> discounts;
  for (const ImportRows::LineDiscount& line : rows.lineDiscounts) {
    const std::string rate = line.type == "percentage" && line.value
                                 ? " (" + boundsNumberText(*line.value) + "%)"
                                 : std::string();
    discounts.push_back(fmt::format("{}: line discount{} -{}", line.productName, rate,
                                    Formatters::currency(line.amount)));
  }
  if (totals.cartDiscount > 0) {
    const std::optional<std::string> type = order.discountType.value();
    const double value = order.discountValue.value().value_or(0);
    std::string text = type == "percentage"
                           ? fmt::format("Bill discount ({}%) -{}", boundsNumberText(value),
                                         Formatters::currency(totals.cartDiscount))
                           : "Bill discount -" + Formatters::currency(totals.cartDiscount);
    if (const auto reason = order.discountReason.value()) text += " · " + *reason;
    discounts.push_back(std::move(text));
  }
  if (totals.voucherDiscount > 0) {
    const std::optional<std::string> code = order.voucherCode.value();
    discounts.push_back("Voucher " + code.value_or("") + (code ? " -" : "-") +
                        Formatters::currency(totals.voucherDiscount));
  }
  if (totals.stampDiscount > 0) {
    discounts.push_back("Stamp card reward -" + Formatters::currency(totals.stampDiscount));
  }
  if (totals.membershipDiscount > 0) {
    // Named with the member and the tier this terminal prices them at: a code can link anyone.
    const std::optional<std::string> customerId = order.customerId.value();
    std::optional<Entity> member;
    if (customerId) member = c.selectFirstRow(db.entities(), "\"id\" = ?", {*customerId});
    const std::optional<Transaction> stored =
        db.transactionDao().getTransaction(c, order.id.value().value_or(""));
    const std::optional<std::string> tier = stored ? stored->membershipTierName : std::nullopt;
    std::string text = "Member price";
    if (member) text += " for " + member->name;
    if (tier) text += " (" + *tier + ")";
    discounts.push_back(text + " -" + Formatters::currency(totals.membershipDiscount));
  }
  if (held && totals.grandTotal < held->row.grandTotal - 0.005) {
    discounts.push_back("Total lowered from " + Formatters::currency(held->row.grandTotal) +
                        " to " + Formatters::currency(totals.grandTotal));
  }
  return discounts;
}

}  // namespace

QrTransferService::QrTransferService(std::shared_ptr<AppDatabase> db,
                                     std::function<TransferReceiver()> receiver)
    : db_(std::move(db)), receiver_(std::move(receiver)) {
  // The stores are made on first use; make them here, on the main loop, not on the worker.
  db_->transactionDao();
  db_->assetDao();
  db_->syncDao();
  db_->productDao();
  db_->roomChargeDao();
  db_->transferRevisions();
}

Task<std::vector<std::string>> QrTransferService::generateTransferPayload(
    std::string businessId, std::string deviceId, std::string transactionId) {
  auto making = generateTransferCodes(std::move(businessId), std::move(deviceId),
                                      std::move(transactionId));
  TransferCodes made = co_await std::move(making);
  co_return std::move(made.codes);
}

Task<TransferCodes> QrTransferService::generateTransferCodes(std::string businessId,
                                                             std::string deviceId,
                                                             std::string transactionId) {
  AppDatabase& db = *db_;
  // Written as well as read: a changed order takes its next revision here, before its code is
  // shown, so that the code and the record name the same one.
  const DateTime now = DateTime::fromTimePoint(db.clock().now());
  auto job = db.transaction([&db, transactionId, now](Connection& c) -> std::optional<Json> {
    const std::optional<CodedOrder> order = readCodedOrder(c, db, transactionId);
    if (!order) return std::nullopt;
    Json txn = transactionObject(*order);
    std::string digest = orderDigest(txn);
    const std::optional<TransferRevision> record = revisionOf(c, db, transactionId);
    std::int64_t revision = 1;
    if (record) {
      const bool asShown = record->origin == kRevisionShown && record->digest == digest;
      revision = asShown ? record->revision : record->revision + 1;
    }
    // Every showing is kept with its time: until the transfer is confirmed here, staff are told
    // the order may be on another terminal too.
    keepRevision(c, db, transactionId, revision, std::move(digest), kRevisionShown, now);
    txn[kTransferRevisionKey] = revision;
    return txn;
  });
  const std::optional<Json> txn = co_await std::move(job);
  if (!txn) throw std::runtime_error(kTransferOrderNotFound);
  Json source = Json::object();
  source["device_id"] = deviceId;
  source["business_id"] = businessId;
  source["timestamp"] = now.toIso8601String();
  Json payload = Json::object();
  payload["protocol"] = kQrTransferProtocol;
  payload["type"] = "transaction";
  payload["source"] = std::move(source);
  payload["transaction"] = *txn;
  payload["checksum"] = sha256Hex(transferJsonText(*txn));
  co_return TransferCodes{cutIntoCodes(transferJsonText(payload)),
                          (*txn)[kTransferRevisionKey].get<std::int64_t>()};
}

Task<QrTransferResult> QrTransferService::importTransaction(std::string payload,
                                                            std::optional<std::string> acceptedBy,
                                                            bool replaceConfirmed) {
  const Json decoded = parseBoundedOrderedJsonOrThrow(payload);
  if (!decoded.is_object()) throw std::runtime_error("The code does not hold an order");
  const Json& txn = transferField(decoded, "transaction");
  if (!txn.is_object()) throw std::runtime_error("The code does not hold an order");
  const std::string id = requiredTransferText(txn, "client_uuid", "The order");
  // Checked first: a copy held here may be replaced by what the code carries.
  if (auto refused = parseTransferPayload(payload)) co_return *refused;
  AppDatabase& db = *db_;
  const TransferReceiver receiver = receiver_ ? receiver_() : TransferReceiver{};
  if (requiredTransferText(txn, "business_id", "The order") != receiver.businessId) {
    co_return QrTransferInvalidProtocol{kOtherBusinessMessage};
  }
  if (receiver.userId.empty()) co_return QrTransferInvalidProtocol{"Sign in to receive an order."};
  const DateTime now = DateTime::fromTimePoint(db.clock().now());
  std::optional<ImportRows> read;
  std::string digest;
  try {
    read = importRows(txn, id, receiver, now);
    digest = orderDigest(txn);
  } catch (const TransferRefusal& refusal) {
    co_return QrTransferInvalidProtocol{refusal.what()};
  }
  auto chain = std::make_shared<TransactionChain>(db);
  // Method: the order is written whole and checked as written, against this terminal's catalog,
  // tables and tax; what needs a manager, or a payment above the total worked out here, undoes
  // the whole write by throwing, so nothing is left of it. A copy held here is judged inside the
  // same write, so a second screen importing meanwhile is seen.
  struct Written {
    bool duplicate = false;
    bool replaced = false;
    int unknownProducts = 0;
    bool seated = false;
  };
  auto job = db.transaction([&db, &rows = *read, id, digest, chain, acceptedBy, replaceConfirmed,
                             now](Connection& c) {
    const TransactionDao& sales = db.transactionDao();
    const std::optional<CodedOrder> held = readOrderAsStored(c, db, id);
    std::vector<TransferPayment> added = rows.payments;
    Written written;
    if (held) {
      if (judgeHeldCopy(*held, revisionOf(c, db, id), rows.revision, digest) == HeldCopy::same) {
        written.duplicate = true;
        return written;
      }
      added = paymentsToAdd(*held, rows.payments);
      written.replaced = true;
    }
    // Staff are asked before a copy held here is replaced, with the changes as this terminal
    // stores them: the replacement is written, read back and undone by the question.
    const bool sentAway = held && (held->row.transferredAt || held->row.status == "transferred");
    const bool toAsk = held && !sentAway && !replaceConfirmed;
    QrTransferToApprove approval{id, added, {}};
    for (std::size_t i = 0; i < rows.items.size(); ++i) {
      if (checkLine(c, db, rows.items[i], rows.lineNames[i])) continue;
      ++written.unknownProducts;
      const TransactionItemsCompanion& line = rows.items[i];
      approval.unknownLines.push_back({line.productName.value().value_or(""),
                                       line.quantity.value().value_or(0),
                                       line.unitPrice.value().value_or(0)});
    }
    if (!held || sentAway) written.seated = placeOnTable(c, db, rows.transaction);
    if (!held) {
      sales.insertTransaction(c, rows.transaction);
    } else {
      c.deleteWhere(db.transactionItems(), "\"transaction_id\" = ?", {id});
      // The customer and money off the bill are the code's, as its lines are.
      const TransactionsCompanion& sent = rows.transaction;
      c.update(db.transactions(),
               TransactionsCompanion{.customerId = sent.customerId.value(),
                                     .discountType = sent.discountType.value(),
                                     .discountValue = sent.discountValue.value(),
                                     .discountReason = sent.discountReason.value(),
                                     .voucherCode = sent.voucherCode.value(),
                                     .stampCardId = sent.stampCardId.value(),
                                     .voucherDiscount = sent.voucherDiscount.value().value_or(0),
                                     .stampDiscount = sent.stampDiscount.value().value_or(0)},
               "\"id\" = ?", {id});
      if (sentAway) {
        // Back on this terminal: in its lists again, as the code carries it.
        TransactionsCompanion back;
        back.status = rows.transaction.status;
        back.tableId = rows.transaction.tableId;
        back.tabName = rows.transaction.tabName;
        back.transferredAt = std::nullopt;
        // Listed again under a number of its own: the one it left with may be another's now.
        back.heldNumber = std::nullopt;
        c.update(db.transactions(), back, "\"id\" = ?", {id});
      }
    }
    if (rows.transaction.status.value() == "held") sales.numberHeldOrder(c, id, now);
    if (written.seated)
      db.assetDao().setTableOccupied(c, *rows.transaction.tableId.value(), id, now);
    const TaxConfig taxConfig = TaxConfig::fromSettings(db.syncDao().getAllBusinessSettings(c));
    const TaxCalculator taxes(taxConfig);
    for (auto item : rows.items) {
      const double gross = item.unitPrice.value().value_or(0) *
                           static_cast<double>(item.quantity.value().value_or(0));
      const TaxResult tax = taxes.calculate(gross);
      item.tax = tax.totalTax;
      item.govtTax = tax.govtTax;
      item.serviceTax = tax.serviceTax;
      item.taxIncluded = tax.isInclusive;
      sales.insertTransactionItem(c, item);
    }
    const BillTotals totals = chain->recalculate(c, id, taxConfig);
    double paid = 0;
    for (const TransferPayment& payment : rows.payments) paid += payment.amount - payment.change;
    if (paid > totals.grandTotal + 0.005) {
      throw TransferRefusal(fmt::format(
          "The payments of {} are more than the order's total of {} worked out here.",
          boundsNumberText(paid), boundsNumberText(totals.grandTotal)));
    }
    if (toAsk) {
      const std::optional<CodedOrder> replacement = readOrderAsStored(c, db, id);
      throw QrTransferToReplace{id, rows.revision,
                                orderChanges(*held, transactionObject(*replacement))};
    }
    approval.discounts = discountsOf(c, db, rows, totals, held);
    if (!acceptedBy && (!approval.payments.empty() || !approval.unknownLines.empty() ||
                        !approval.discounts.empty())) {
      throw approval;
    }
    // Taken on the sending terminal: kept apart from this terminal's own takings, with the
    // terminal that took it and the manager who accepted it.
    for (const TransferPayment& payment : added) {
      sales.insertTransactionPayment(
          c, TransactionPaymentsCompanion::insert(
                 newUuidV4(), id, payment.method, payment.amount,
                 {.changeAmount = payment.change,
                  .tipAmount = payment.tip,
                  .reference = payment.roomChargeId,
                  .gatewayStatus = std::string(kTakenOnOtherTerminal),
                  .gatewayReference = rows.transaction.deviceId.value(),
                  .acceptedBy = acceptedBy}));
    }
    const std::optional<CodedOrder> stored = readOrderAsStored(c, db, id);
    keepRevision(c, db, id, rows.revision, orderDigest(transactionObject(*stored)),
                 kRevisionReceived);
    keepAcceptedDiscounts(c, db, id, approval.discounts.empty() ? std::nullopt : acceptedBy,
                          totals);
    return written;
  });
  std::optional<Written> written;
  try {
    written = co_await std::move(job);
  } catch (const TransferRefusal& refusal) {
    co_return QrTransferInvalidProtocol{refusal.what()};
  } catch (const QrTransferToApprove& waiting) {
    co_return waiting;
  } catch (const QrTransferToReplace& asking) {
    co_return asking;
  }
  if (written->duplicate) co_return QrTransferDuplicate{id};
  if (acceptedBy) {
    logf("TRANSFER", "order {} received with its payments and products accepted by {}", id,
         *acceptedBy);
  }
  if (written->replaced) logf("TRANSFER", "order {} replaced by its revision {}", id, read->revision);
  co_return QrTransferSuccess{id, written->unknownProducts, written->seated, written->replaced};
}

Task<void> QrTransferService::markAsTransferred(std::string transactionId,
                                                std::optional<std::int64_t> revision) {
  AppDatabase& db = *db_;
  auto job = db.transaction([&db, transactionId, revision,
                             now = DateTime::fromTimePoint(db.clock().now())](Connection& c) {
    const TransactionDao& sales = db.transactionDao();
    const auto order = sales.getTransaction(c, transactionId);
    if (!order) throw std::runtime_error(kTransferOrderNotFound);
    // A paid order stays this terminal's sale: marking it would keep it from the server.
    if (order->transferredAt || (order->status != "open" && order->status != "held")) {
      throw std::runtime_error("The order is " + order->status + " and can no longer be moved");
    }
    // The receiver took the revision shown last: an order changed since stays here.
    const std::optional<TransferRevision> record = revisionOf(c, db, transactionId);
    if (record || revision) {
      const std::optional<CodedOrder> coded = readCodedOrder(c, db, transactionId);
      const bool asShown = record && record->origin == kRevisionShown &&
                           (!revision || *revision == record->revision) &&
                           orderDigest(transactionObject(*coded)) == record->digest;
      if (!asShown) throw OrderChangedSinceShownError(kChangedSinceShownMessage);
    }
    sales.markTransactionTransferred(c, transactionId, now);
    db.assetDao().freeTablesOfOrder(c, transactionId);
  });
  co_await std::move(job);
}

}  // namespace morvane

// The order inside a transfer code: written from this terminal's stored rows, read back into rows
// of this terminal, and known by its revision.
//
// A code names an order and its revision. The sender numbers the revisions: a code made again
// for an order whose lines and payments are as the last code showed keeps that code's number; a
// changed order, or one this terminal received and now shows on, gets the next. What the lines
// and payments were is kept as a digest that both terminals work out alike from the code's
// order, so the receiver can tell the same revision from another version under the same number.
// A code without a revision (from a terminal older than revisions) counts as revision 1.
#ifndef MORVANE_APP_SERVICES_TRANSFER_QR_TRANSFER_ORDER_H_
#define MORVANE_APP_SERVICES_TRANSFER_QR_TRANSFER_ORDER_H_

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/date_time.h"
#include "app/services/transfer/qr_transfer_codes.h"
#include "app/services/transfer/qr_transfer_service.h"
#include "database/tables/transaction_items.h"
#include "database/tables/transaction_payments.h"
#include "database/tables/transactions.h"

namespace morvane {

class AppDatabase;
class Connection;

// The key under which the transaction object carries its revision.
inline constexpr char kTransferRevisionKey[] = "revision";
// The keys under which the transaction object carries what else sets its total, after its
// payments and only where the order has them.
inline constexpr char kBillDiscountTypeKey[] = "discount_type";
inline constexpr char kBillDiscountValueKey[] = "discount_value";
inline constexpr char kBillDiscountReasonKey[] = "discount_reason";
inline constexpr char kVoucherCodeKey[] = "voucher_code";
inline constexpr char kVoucherDiscountKey[] = "voucher_discount";
inline constexpr char kStampCardIdKey[] = "stamp_card_id";
inline constexpr char kStampDiscountKey[] = "stamp_discount";
// Where a revision record came from: a code this terminal made, or one it took.
inline constexpr char kRevisionShown[] = "shown";
inline constexpr char kRevisionReceived[] = "received";

// What no till makes, or what this terminal cannot take: the import is refused with this text,
// and nothing is written.
class TransferRefusal : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The rows of one import, all read and checked before the first is written.
struct ImportRows {
  TransactionsCompanion transaction;
  std::vector<TransactionItemsCompanion> items;
  std::vector<std::string> productIds;
  std::vector<std::string> lineNames;  // "Line 1 (Tea)", for refusals
  std::vector<TransferPayment> payments;
  // The lines' own discounts, in line order: money off that a manager of this terminal accepts.
  struct LineDiscount {
    std::string productName;
    std::optional<std::string> type;
    std::optional<double> value;
    double amount = 0;
  };
  std::vector<LineDiscount> lineDiscounts;
  std::int64_t revision = 1;
  // It carries a line or bill discount, a voucher or a stamp card reward: money off that a
  // manager of this terminal accepts, as payments are.
  bool discounted = false;
};

// The text member `key` of `object`; throws naming `where` when it is not a text.
std::string requiredTransferText(const nlohmann::ordered_json& object, const char* key,
                                 const std::string& where);

// Reads and checks the code's transaction object `txn` of the order `id` for `receiver`. Throws
// TransferRefusal for what no till makes, and another error for a field of the wrong shape.
ImportRows importRows(const nlohmann::ordered_json& txn, const std::string& id,
                      const TransferReceiver& receiver, DateTime now);

// Checks one line against this terminal's catalog and gives it this terminal's modifiers. False
// for a product this terminal does not know. Throws TransferRefusal.
bool checkLine(Connection& c, AppDatabase& db, TransactionItemsCompanion& item,
               const std::string& at);

// Seats an imported order on its table when that table is free here, else keeps it among held
// orders under the table's name. True when it was seated.
bool placeOnTable(Connection& c, AppDatabase& db, TransactionsCompanion& order);

// A stored order with the lines and payments a code carries of it.
struct CodedOrder {
  Transaction row;
  std::vector<TransactionItem> items;
  std::vector<TransactionPayment> payments;
};

// The order `id` as a code would carry it; nothing when there is none. Throws
// UnconfirmedChargeTransferError while one of its own room charges waits for the server.
std::optional<CodedOrder> readCodedOrder(Connection& c, AppDatabase& db, const std::string& id);

// Every line and payment of the order `id` as stored here, for telling whether it changed.
std::optional<CodedOrder> readOrderAsStored(Connection& c, AppDatabase& db, const std::string& id);

// The transaction object of a code, keys in the payload's order; the revision last, when given.
// The one writer of an order's code and of its revision's digest: each line is its stored row,
// every column that holds more than its default carried under the column's name after the keys
// every receiver reads.
nlohmann::ordered_json transactionObject(const CodedOrder& order,
                                         std::optional<std::int64_t> revision = std::nullopt);

// What a code's version of an order changes of the copy `held` holds, one sentence a change:
// lines added, taken off or changed, the lines' discounts, the bill discount, voucher, customer and
// total. Given the order as this terminal would store it, it names what would be stored.
std::vector<std::string> orderChanges(const CodedOrder& held, const nlohmann::ordered_json& txn);

// The digest of everything a transaction object says is owed, alike on every terminal for the
// same order: product, quantity, price, modifiers and notes of each line and every other field a
// line carries (its discount with its type and value among them), method and amounts of each
// payment, in no particular order; and the customer, bill discount, voucher and stamp card reward
// where it has them.
std::string orderDigest(const nlohmann::ordered_json& txn);

// The method id this terminal knows `method` by, whatever its case, blanks, hyphens or
// underscores ("Charge_To_Room ", "kbz-pay"); nothing for a method it does not know.
std::optional<std::string> knownPaymentMethod(std::string_view method);

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_TRANSFER_QR_TRANSFER_ORDER_H_

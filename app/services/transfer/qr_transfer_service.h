// Moving a stored order from one terminal to another without the server: the sender writes the
// order as one JSON text (the payload), shown as one QR code or as a cycle of chunk codes; the
// receiver joins the chunks, checks the text and stores the order as a held order of its own.
// The codes' text form and chunks are in qr_transfer_codes.h, the order inside them and its
// revisions in qr_transfer_order.h.
//
// An import is checked whole before anything is written, then written in one database
// transaction: a refused payload writes nothing. An order is known by its id and its revision:
// the same revision imported twice is found, a newer one replaces a copy held here that has not
// changed since it arrived once staff saw what it changes and said yes, and an order this
// terminal sent away comes back to it. This terminal's own order is never replaced from a code
// while it holds it: anyone can show a code. The imported order stays outside this terminal's
// sequence and hash chain (seq_no 0, prev_hash "qr-transfer") and is pushed once it is paid here.
//
// The checksum proves only that the text arrived whole, not who wrote it: anyone can show a code.
// So an import takes only what a till could have made (whole quantities, prices and payments
// that are finite, not negative and under a ceiling, no price below this terminal's catalog, no
// modifier that is not this terminal's or is listed twice, no payment above the order's total),
// works the totals out again from the lines, makes the order the signed-in user's, and takes no
// payment, nor a line for a product this terminal does not know, that a manager of this terminal
// has not accepted.
//
// Accepted payments were taken on the sending terminal: they count toward the order's total, but
// they are kept out of this terminal's drawer and shift figures, and the manager who accepted them
// is stored with them, apart from their reference. A room charge travels only once the server has
// confirmed it on the sender, with the id of its charge, which it keeps here: it stays paid, and
// this terminal never asks for it again nor drops it. A charge the server has not confirmed keeps
// the order on the sender (the receiver could not follow it), and one that never reached the folio
// paid nothing and is left out.
#ifndef MORVANE_APP_SERVICES_TRANSFER_QR_TRANSFER_SERVICE_H_
#define MORVANE_APP_SERVICES_TRANSFER_QR_TRANSFER_SERVICE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/core/task.h"
#include "app/services/transfer/qr_transfer_codes.h"

namespace morvane {

class AppDatabase;

// The prev_hash of an imported order: it has no link in this terminal's chain.
inline constexpr char kImportedOrderPrevHash[] = "qr-transfer";
inline constexpr char kOtherBusinessMessage[] = "This order belongs to another business.";
inline constexpr char kTransferOrderNotFound[] = "Bad state: Transaction not found";
inline constexpr char kAssembleFailedMessage[] = "Failed to assemble chunks";

// Who receives: the business and user signed in on this terminal (empty when nobody is).
struct TransferReceiver {
  std::string businessId;
  std::string userId;
};

// The key under which a room charge's payment carries its charge's id.
inline constexpr char kRoomChargeIdKey[] = "room_charge_id";

// The order holds a room charge that the server has not confirmed: it cannot move yet.
class UnconfirmedChargeTransferError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The codes of one order and the revision they name.
struct TransferCodes {
  std::vector<std::string> codes;
  std::int64_t revision = 1;
};

// The order changed after its code was shown: the other terminal does not hold it as it is.
class OrderChangedSinceShownError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class QrTransferService {
 public:
  // `receiver` gives who is signed in here: an order of another business is refused, and an
  // imported order becomes the signed-in user's.
  QrTransferService(std::shared_ptr<AppDatabase> db, std::function<TransferReceiver()> receiver);

  // The code texts of the stored order `transactionId`; throws kTransferOrderNotFound when there
  // is none, and UnconfirmedChargeTransferError while one of its room charges waits for the
  // server.
  Task<std::vector<std::string>> generateTransferPayload(std::string businessId,
                                                         std::string deviceId,
                                                         std::string transactionId);
  // The same, with the revision the codes name: the order's last revision when its lines and
  // payments are as that code showed them, else the next one, which is kept.
  Task<TransferCodes> generateTransferCodes(std::string businessId, std::string deviceId,
                                            std::string transactionId);
  std::optional<QrTransferResult> parsePayload(std::string_view payload) const {
    return parseTransferPayload(payload);
  }
  std::optional<std::string> assembleChunks(const std::vector<std::string>& chunks) const {
    return assembleTransferChunks(chunks);
  }
  // Stores the payload's order on this terminal: on its table when that table is free here, else
  // as a held order under the table's name. Throws, writing nothing, for a text that is not a
  // payload or a field that is missing or of the wrong type; what no till makes is refused
  // (QrTransferInvalidProtocol). An order with payments, unknown products or money off its bill
  // is written only when `acceptedBy` names the manager who accepted them, else
  // QrTransferToApprove lists them. A newer version of a copy held here replaces it only when
  // `replaceConfirmed` (staff were shown what it changes), else QrTransferToReplace lists that.
  Task<QrTransferResult> importTransaction(std::string payload,
                                           std::optional<std::string> acceptedBy = std::nullopt,
                                           bool replaceConfirmed = false);
  // The sender's copy leaves its lists and can no longer be paid here: "transferred", and the
  // table it held is free. Throws for an order that is gone, paid or already transferred, and
  // (OrderChangedSinceShownError) for one whose lines or payments changed since the last code
  // made of it, or whose last code is not of `revision` when that is given: the receiver holds
  // another version.
  Task<void> markAsTransferred(std::string transactionId,
                               std::optional<std::int64_t> revision = std::nullopt);

 private:
  std::shared_ptr<AppDatabase> db_;
  std::function<TransferReceiver()> receiver_;
};

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_TRANSFER_QR_TRANSFER_SERVICE_H_

// Moving a stored order from one terminal to another without the server: the sender writes the
// order as one JSON text (the payload), shown as one QR code or as a cycle of chunk codes; the
// receiver joins the chunks, checks the text and stores the order as a held order of its own.
//
// The payload is hashed as written, so its text form is fixed here rather than left to a JSON
// library: reals in their shortest round-trip form with a fraction or exponent (4500.0, 1e-7),
// strings escaping only what JSON requires, times in local ISO-8601 without a zone. The check on
// the receiver writes the decoded object again with the same writer, keeping the key order.
//
// An import is checked whole before anything is written, then written in one database
// transaction: a refused payload writes nothing, and the same payload imported twice is found by
// its id. The imported order stays outside this terminal's sequence and hash chain (seq_no 0,
// prev_hash "qr-transfer") and is pushed once it is paid here.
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

namespace morvane {

class AppDatabase;

// Bytes one QR code carries (version 40, byte mode): at error-correction level M, which the
// transfer codes are drawn at when their text fits, and at level L, which a longer one needs.
inline constexpr std::size_t kQrCodeCapacity = 2331;
inline constexpr std::size_t kQrCodeCapacityLow = 2953;
// The most payload text one chunk carries, in UTF-16 code units.
inline constexpr std::size_t kChunkUnits = 2500;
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

// A payment that a code carries, taken on the sending terminal.
struct TransferPayment {
  std::string method;
  double amount = 0;
  double change = 0;
  double tip = 0;
  // A room charge's charge, as the sender queued it (and the server confirmed it).
  std::optional<std::string> roomChargeId;
};

// The key under which a room charge's payment carries its charge's id.
inline constexpr char kRoomChargeIdKey[] = "room_charge_id";

// The order holds a room charge that the server has not confirmed: it cannot move yet.
class UnconfirmedChargeTransferError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A line whose product this terminal does not know: it keeps the sender's name and price, once a
// manager accepted it.
struct TransferUnknownLine {
  std::string name;
  std::int64_t quantity = 0;
  double unitPrice = 0;
};

struct QrTransferSuccess {
  std::string clientUuid;
  // Lines whose product this terminal does not know (a manager accepted them).
  int unknownProductLines = 0;
  // The order went on its table here (false: none, or kept among held orders under its name).
  bool seated = false;
};
struct QrTransferDuplicate {
  std::string clientUuid;
};
struct QrTransferChecksumMismatch {};
struct QrTransferInvalidProtocol {
  std::string message;
};
// A sound code whose order carries payments, or lines for products this terminal does not know:
// nothing was written. A manager of this terminal accepts them (the import is run again with the
// manager named), or they are refused.
struct QrTransferToApprove {
  std::string clientUuid;
  std::vector<TransferPayment> payments;
  std::vector<TransferUnknownLine> unknownLines;
};
using QrTransferResult =
    std::variant<QrTransferSuccess, QrTransferDuplicate, QrTransferChecksumMismatch,
                 QrTransferInvalidProtocol, QrTransferToApprove>;

// The fixed text form of `value`, without white space, keys in their order.
std::string transferJsonText(const nlohmann::ordered_json& value);

// The texts of the codes that carry `payload`: the payload itself when it is at most kChunkUnits
// long, else chunks in index order, each holding the next kChunkUnits of the payload. A cut never
// splits a character (it moves back to the character's start), and a piece whose chunk text
// would not fit one code even at level L (a text of many-byte letters or of quotes) ends early.
std::vector<std::string> cutIntoCodes(const std::string& payload);

// Nothing when protocol and checksum are valid; otherwise the refusal. Never throws.
std::optional<QrTransferResult> parseTransferPayload(std::string_view payload);

// The payload joined from chunk texts (one per index, in any order): nothing for fewer texts than
// the first one's "total_chunks". Throws for a text that is not a chunk.
std::optional<std::string> assembleTransferChunks(const std::vector<std::string>& chunks);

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
  std::optional<QrTransferResult> parsePayload(std::string_view payload) const {
    return parseTransferPayload(payload);
  }
  std::optional<std::string> assembleChunks(const std::vector<std::string>& chunks) const {
    return assembleTransferChunks(chunks);
  }
  // Stores the payload's order on this terminal: on its table when that table is free here, else
  // as a held order under the table's name. Throws, writing nothing, for a text that is not a
  // payload or a field that is missing or of the wrong type; what no till makes is refused
  // (QrTransferInvalidProtocol). An order with payments or unknown products is written only when
  // `acceptedBy` names the manager who accepted them, else QrTransferToApprove lists them.
  Task<QrTransferResult> importTransaction(std::string payload,
                                           std::optional<std::string> acceptedBy = std::nullopt);
  // The sender's copy leaves its lists and can no longer be paid here: "transferred", and the
  // table it held is free. Throws for an order that is gone, paid or already transferred.
  Task<void> markAsTransferred(std::string transactionId);

 private:
  std::shared_ptr<AppDatabase> db_;
  std::function<TransferReceiver()> receiver_;
};

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_TRANSFER_QR_TRANSFER_SERVICE_H_

// The codes that carry an order from one terminal to another: the fixed text form the payload is
// hashed in, the cut into chunk codes, the check of a payload and the joining of its chunks, and
// what an import can answer. Nothing here reads or writes the database.
//
// The payload is hashed as written, so its text form is fixed here rather than left to a JSON
// library: reals in their shortest round-trip form with a fraction or exponent (4500.0, 1e-7),
// strings escaping only what JSON requires, times in local ISO-8601 without a zone. The check on
// the receiver writes the decoded object again with the same writer, keeping the key order, so a
// key it does not know (a newer sender's) is hashed as it arrived.
#ifndef MORVANE_APP_SERVICES_TRANSFER_QR_TRANSFER_CODES_H_
#define MORVANE_APP_SERVICES_TRANSFER_QR_TRANSFER_CODES_H_

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace morvane {

// Bytes one QR code carries (version 40, byte mode): at error-correction level M, which the
// transfer codes are drawn at when their text fits, and at level L, which a longer one needs.
inline constexpr std::size_t kQrCodeCapacity = 2331;
inline constexpr std::size_t kQrCodeCapacityLow = 2953;
// The most payload text one chunk carries, in UTF-16 code units.
inline constexpr std::size_t kChunkUnits = 2500;

// A payment that a code carries, taken on the sending terminal.
struct TransferPayment {
  std::string method;
  double amount = 0;
  double change = 0;
  double tip = 0;
  // A room charge's charge, as the sender queued it (and the server confirmed it).
  std::optional<std::string> roomChargeId;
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
  // An order held here already was brought up to the code's newer revision, or an order this
  // terminal had sent away came back to it.
  bool replaced = false;
};
// This terminal holds the order at the code's revision, with the same lines and payments.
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
  // Money off the order the code brings (a line or bill discount, a voucher, a stamp card reward,
  // the price of a member it links, or a total below the copy held here), one sentence each: it
  // lowers what this terminal collects below its lines, as a payment does.
  std::vector<std::string> discounts;
};
// A sound code of a newer version of an order this terminal holds as it arrived: nothing was
// written. Staff see what the code changes and say whether it replaces the copy held here (the
// import is run again, told so).
struct QrTransferToReplace {
  std::string clientUuid;
  std::int64_t revision = 1;
  std::vector<std::string> changes;
};
using QrTransferResult =
    std::variant<QrTransferSuccess, QrTransferDuplicate, QrTransferChecksumMismatch,
                 QrTransferInvalidProtocol, QrTransferToApprove, QrTransferToReplace>;

// The fixed text form of `value`, without white space, keys in their order.
std::string transferJsonText(const nlohmann::ordered_json& value);

// The member `key` of `object`, null when it is absent.
const nlohmann::ordered_json& transferField(const nlohmann::ordered_json& object, const char* key);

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

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_TRANSFER_QR_TRANSFER_CODES_H_

// Recognising the payload of an order handed from one terminal to another by QR codes. Scanners
// and the keypad ask this before they treat a text as a product code.
#ifndef MORVANE_APP_SERVICES_TRANSFER_QR_TRANSFER_PAYLOAD_H_
#define MORVANE_APP_SERVICES_TRANSFER_QR_TRANSFER_PAYLOAD_H_

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace morvane {

inline constexpr const char* kQrTransferProtocol = "morvane-txn-v1";

// The decoded object when `text` begins with "{" (its very first character: nothing is trimmed),
// decodes as a JSON object and its "protocol" is kQrTransferProtocol; nothing otherwise, malformed
// JSON included. Never throws. A whole transfer and each of its chunks both qualify.
std::optional<nlohmann::json> parseQrTransferPayload(std::string_view text);

// Whether `text` is a transfer by its protocol but holds a value no reader takes (a number past a
// double's range, such as 1e309; bytes that are not UTF-8), so that parseQrTransferPayload gives
// nothing for it. Such a code is refused with a word, not taken for a product code in silence.
bool isUnreadableQrTransfer(std::string_view text);

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_TRANSFER_QR_TRANSFER_PAYLOAD_H_

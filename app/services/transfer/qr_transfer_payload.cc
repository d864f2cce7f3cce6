/*
 * Recognises a transfer code by parsing the text and comparing its protocol; the second check
 * repeats that parse on marked text, only after the plain text gave nothing.
 */
#include "app/services/transfer/qr_transfer_payload.h"

#include "app/utils/bounded_json.h"

namespace morvane {

std::optional<nlohmann::json> parseQrTransferPayload(std::string_view text) {
  // The cheap test first: most scans are product codes.
  if (text.empty() || text.front() != '{') return std::nullopt;
  nlohmann::json decoded = parseBoundedJson(text);
  if (decoded.is_discarded() || !decoded.is_object()) return std::nullopt;
  auto protocol = decoded.find("protocol");
  // The string test must precede get_ref, which throws on another type: {"protocol": 1} stops here
  // and gives nothing.
  if (protocol == decoded.end() || !protocol->is_string() ||
      protocol->get_ref<const std::string&>() != kQrTransferProtocol) {
    return std::nullopt;
  }
  return decoded;
}

bool isUnreadableQrTransfer(std::string_view text) {
  if (text.empty() || text.front() != '{' || parseQrTransferPayload(text)) return false;
  return parseQrTransferPayload(markUnreadableValues(text)).has_value();
}

}  // namespace morvane

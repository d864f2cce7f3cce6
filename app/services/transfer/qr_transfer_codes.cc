/*
 * Turns a transfer payload into the texts of one or more QR codes, joins scanned chunks back into
 * the payload, and checks what arrived. Sending measures the text character by character, cuts it
 * into pieces that fit a code and wraps each in a small JSON object. Receiving runs the other way:
 * the chunks are joined first, then the joined text is checked for its protocol and checksum. Both
 * directions rest on one JSON writer, because chunk sizes and the checksum depend on its exact
 * bytes.
 */
#include "app/services/transfer/qr_transfer_codes.h"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "app/services/transfer/qr_transfer_payload.h"
#include "app/utils/bounded_json.h"
#include "app/utils/number_text.h"
#include "app/utils/sha256.h"

namespace morvane {
namespace {

using Json = nlohmann::ordered_json;

void writeString(std::string& out, const std::string& text) {
  out += '"';
  for (const char ch : text) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be -61, pass the test for control
    // characters and be escaped; unsigned, it is copied as it is.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20) {
          out += fmt::format("\\u{:04x}", c);
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

// Writes compact JSON, with no spaces and with members in the order they were inserted. Reordering
// members changes the text and so its checksum.
void writeValue(std::string& out, const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: out += "null"; break;
    case Json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; break;
    case Json::value_t::number_integer: out += std::to_string(value.get<std::int64_t>()); break;
    case Json::value_t::number_unsigned: out += std::to_string(value.get<std::uint64_t>()); break;
    case Json::value_t::number_float: out += realText(value.get<double>()); break;
    case Json::value_t::string: writeString(out, value.get_ref<const std::string&>()); break;
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const Json& element : value) {
        if (!first) out += ',';
        first = false;
        writeValue(out, element);
      }
      out += ']';
      break;
    }
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, element] : value.items()) {
        if (!first) out += ',';
        first = false;
        writeString(out, key);
        out += ':';
        writeValue(out, element);
      }
      out += '}';
      break;
    }
    // Binary and discarded values end here; JSON text has no form for them.
    default: throw std::invalid_argument("a value JSON cannot carry");
  }
}

// One character of a UTF-8 text: its bytes, UTF-16 units and bytes once written in a JSON string.
struct Character {
  std::size_t bytes = 1;
  std::size_t units = 1;
  std::size_t written = 1;
};

// Measures the character that starts at `at`, which must lie inside the text. The escape sizes
// have to match writeString, or a chunk would outgrow its code. A euro sign gives 3 bytes, 1 unit,
// 3 written; a newline gives 1, 1, 2; byte 0x01 gives 1, 1, 6.
Character characterAt(const std::string& text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  Character ch;
  if (lead >= 0xF0) {
    // Beyond U+FFFF a character takes a surrogate pair in UTF-16, hence two units.
    ch.bytes = 4;
    ch.units = 2;
  } else if (lead >= 0xE0) {
    ch.bytes = 3;
  } else if (lead >= 0xC0) {
    ch.bytes = 2;
  }
  // A character cut off by the end of the text counts only the bytes present, so the cursor never
  // passes the end.
  ch.bytes = std::min(ch.bytes, text.size() - at);
  ch.written = ch.bytes;
  if (lead == '"' || lead == '\\' || lead == '\b' || lead == '\t' || lead == '\n' ||
      lead == '\f' || lead == '\r') {
    ch.written = 2;
  } else if (lead < 0x20) {
    ch.written = 6;
  }
  return ch;
}

Json chunkObject(std::size_t index, std::size_t total, std::string data) {
  Json chunk = Json::object();
  chunk["protocol"] = kQrTransferProtocol;
  chunk["type"] = "chunk";
  chunk["chunk_index"] = index;
  chunk["total_chunks"] = total;
  chunk["data"] = std::move(data);
  return chunk;
}

// The pieces of `payload` when it travels in `total` chunks: each as long as both its share of
// payload text and its own chunk text allow.
std::vector<std::string> cutPieces(const std::string& payload, std::size_t total) {
  std::vector<std::string> pieces;
  std::size_t at = 0;
  while (at < payload.size()) {
    // The chunk is written with empty data, quotes included, so what remains of the capacity is
    // exactly the space for escaped data. It is measured anew for each piece because the index
    // gains digits: 10 takes one byte more than 9.
    const std::size_t room =
        kQrCodeCapacityLow - transferJsonText(chunkObject(pieces.size(), total, "")).size();
    std::size_t end = at;
    std::size_t units = 0;
    std::size_t written = 0;
    while (end < payload.size()) {
      const Character ch = characterAt(payload, end);
      // Stops before the character that would break either limit, so a multi-byte character is
      // never split between two codes.
      if (units + ch.units > kChunkUnits || written + ch.written > room) break;
      units += ch.units;
      written += ch.written;
      end += ch.bytes;
    }
    pieces.push_back(payload.substr(at, end - at));
    at = end;
  }
  return pieces;
}

}  // namespace

const Json& transferField(const Json& object, const char* key) {
  // Static, so the returned reference stays valid after the call. An absent member and an explicit
  // null look the same to callers.
  static const Json kNull;
  const auto found = object.find(key);
  return found == object.end() ? kNull : *found;
}

std::string transferJsonText(const nlohmann::ordered_json& value) {
  std::string out;
  writeValue(out, value);
  return out;
}

std::vector<std::string> cutIntoCodes(const std::string& payload) {
  std::size_t units = 0;
  for (std::size_t at = 0; at < payload.size();) {
    const Character ch = characterAt(payload, at);
    units += ch.units;
    at += ch.bytes;
  }
  // A payload that fits one code travels bare, without the chunk wrapper, so its raw byte size is
  // compared, not its escaped size. An empty payload also gives one code.
  if (units <= kChunkUnits && payload.size() <= kQrCodeCapacityLow) return {payload};
  // The chunk texts grow with the digits of their count: cut again until the count holds.
  std::size_t total = (units + kChunkUnits - 1) / kChunkUnits;
  // The rounded-up count is only a first guess, since escapes and multi-byte characters can fill a
  // code before the unit limit does. If a guess of 9 yields 10 pieces, each wrapper grows by a
  // digit and the cut is repeated with 10.
  std::vector<std::string> pieces = cutPieces(payload, total);
  while (pieces.size() != total) {
    total = pieces.size();
    pieces = cutPieces(payload, total);
  }
  std::vector<std::string> codes;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    codes.push_back(transferJsonText(chunkObject(i, total, std::move(pieces[i]))));
  }
  return codes;
}

// An empty result means the payload passed every check. Parse failures and wrong field types are
// caught below and returned as an invalid protocol, not thrown.
std::optional<QrTransferResult> parseTransferPayload(std::string_view payload) {
  try {
    const Json decoded = parseBoundedOrderedJsonOrThrow(payload);
    if (!decoded.is_object()) throw std::runtime_error("the payload is not an object");
    const Json& protocol = transferField(decoded, "protocol");
    // A missing protocol reads as null and is refused here too, reported as "Unknown protocol:
    // null".
    if (protocol != kQrTransferProtocol) {
      return QrTransferInvalidProtocol{"Unknown protocol: " +
                                       (protocol.is_string() ? protocol.get<std::string>()
                                                             : transferJsonText(protocol))};
    }
    const Json& txn = transferField(decoded, "transaction");
    if (!txn.is_object()) throw std::runtime_error("\"transaction\" must be an object");
    const Json& checksum = transferField(decoded, "checksum");
    if (!checksum.is_string()) throw std::runtime_error("\"checksum\" must be text");
    // The hash covers the transaction as rewritten by transferJsonText, not the bytes received.
    // Spacing in the payload therefore doesn't matter, but member order and number formatting do.
    if (sha256Hex(transferJsonText(txn)) != checksum.get<std::string>()) {
      return QrTransferChecksumMismatch{};
    }
    return std::nullopt;
  } catch (const std::exception& error) {
    return QrTransferInvalidProtocol{std::string("Parse error: ") + error.what()};
  }
}

// Returns nothing while there are fewer chunks than announced, so the caller can go on scanning.
// Unlike parseTransferPayload, it lets errors from a malformed chunk reach the caller.
std::optional<std::string> assembleTransferChunks(const std::vector<std::string>& chunks) {
  if (chunks.empty()) return std::nullopt;
  std::vector<std::pair<std::int64_t, std::string>> pieces;
  std::int64_t total = 0;
  for (const std::string& text : chunks) {
    const Json chunk = parseBoundedOrderedJsonOrThrow(text);
    const Json& index = chunk.is_object() ? transferField(chunk, "chunk_index") : Json();
    const Json& count = chunk.is_object() ? transferField(chunk, "total_chunks") : Json();
    const Json& data = chunk.is_object() ? transferField(chunk, "data") : Json();
    if (!index.is_number_integer() || !count.is_number_integer() || !data.is_string()) {
      throw std::runtime_error("Not a transfer chunk");
    }
    // The first chunk in the list sets the expected total.
    if (pieces.empty()) total = count.get<std::int64_t>();
    pieces.emplace_back(index.get<std::int64_t>(), data.get<std::string>());
  }
  if (static_cast<std::int64_t>(pieces.size()) < total) return std::nullopt;
  // Codes may be scanned in any order: indexes 2, 0, 1 are joined as 0, 1, 2.
  std::stable_sort(pieces.begin(), pieces.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string payload;
  for (const auto& piece : pieces) payload += piece.second;
  return payload;
}

}  // namespace morvane

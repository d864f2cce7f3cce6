/*
 * Splits a route into a decoded path and query map, and escapes text for building one. Parsing
 * cuts the raw text at its delimiters first and decodes each piece afterwards, so an escaped "%26"
 * stays inside a value instead of ending it.
 */
#include "app/utils/location.h"

#include <fmt/format.h>

namespace morvane {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string lowerAscii(std::string_view text) {
  std::string out(text);
  for (auto& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string percentDecode(std::string_view text, bool plusIsSpace) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Both digits must lie within the text: in a closing "%4", i + 2 equals the size and the "%"
    // is copied as it stands.
    if (c == '%' && i + 2 < text.size()) {
      const int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        // "%2F" gives 2 * 16 + 15 = 47, a "/". Output is not scanned again, so "%2541" becomes
        // "%41", not "A".
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += (plusIsSpace && c == '+') ? ' ' : c;
  }
  return out;
}

std::string percentEncode(std::string_view text) {
  std::string out;
  // Unsigned, so that a UTF-8 byte such as 0xC3 formats as "%C3" and not as a negative number.
  for (unsigned char c : text) {
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                            (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == '~';
    if (unreserved) {
      out += static_cast<char>(c);
    } else {
      out += fmt::format("%{:02X}", c);
    }
  }
  return out;
}

Location Location::parse(std::string_view location) {
  Location result;
  // The fragment goes first, or a "?" inside it would start a query.
  if (auto hash = location.find('#'); hash != std::string_view::npos) {
    location = location.substr(0, hash);
  }
  const auto question = location.find('?');
  result.path = percentDecode(location.substr(0, question), false);
  if (question == std::string_view::npos) return result;
  std::string_view query = location.substr(question + 1);
  while (!query.empty()) {
    const auto amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    if (!pair.empty()) {
      const auto eq = pair.find('=');
      // Only the first "=" splits: "a=b=c" gives "b=c", and a bare "a" gives an empty value.
      const auto key = percentDecode(pair.substr(0, eq), true);
      const auto value =
          eq == std::string_view::npos ? std::string() : percentDecode(pair.substr(eq + 1), true);
      result.query[key] = value;
    }
    if (amp == std::string_view::npos) break;
    query = query.substr(amp + 1);
  }
  return result;
}

}  // namespace morvane

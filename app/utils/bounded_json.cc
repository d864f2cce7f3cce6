/*
 * Guards the JSON parser with two passes over the raw text: one measures nesting, the other swaps
 * values the parser would refuse for a marker string. The three parse functions run the first pass
 * themselves but not the second. A caller that wants one bad value to cost only its own record
 * calls markUnreadableValues first, parses the result, then asks holdsUnreadableValue about each
 * record.
 */
#include "app/utils/bounded_json.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace morvane {
namespace {

// kUnreadableValue as a JSON string.
constexpr std::string_view kUnreadableLiteral = "\"\\u0000unreadable value\\u0000\"";

// The four hexadecimal digits at `at`, or nothing.
std::optional<unsigned> hex4(std::string_view text, std::size_t at) {
  // Checked before reading, so an escape cut off by the end of the text gives nothing instead of a
  // read past it.
  if (at + 4 > text.size()) return std::nullopt;
  unsigned value = 0;
  for (std::size_t k = at; k < at + 4; ++k) {
    const char c = text[k];
    value <<= 4;
    if (c >= '0' && c <= '9') {
      value |= static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      value |= static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      value |= static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
  }
  return value;
}

// The length of the well-formed UTF-8 sequence that starts at `at` (a byte of 0x80 or above), or
// 0 when there is none.
std::size_t utf8Length(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  // The lead byte fixes the length and may narrow the range of the second byte; later bytes take
  // the full 0x80 to 0xBF. E2 82 AC gives 3, while C0 and C1, which could only start overlong
  // forms, give 0.
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t k = at + 2; k < at + length; ++k) {
    if (byte(k) < 0x80 || byte(k) > 0xBF) return 0;
  }
  return length;
}

// Where the string that opens at `at` closes (the index of its closing quote, or the text's
// size when it never closes), and whether the parser takes what is between.
std::pair<std::size_t, bool> scanString(std::string_view text, std::size_t at) {
  bool readable = true;
  std::size_t k = at + 1;
  while (k < text.size() && text[k] != '"') {
    const auto c = static_cast<unsigned char>(text[k]);
    if (c == '\\') {
      if (k + 1 < text.size() && text[k + 1] == 'u') {
        const std::optional<unsigned> unit = hex4(text, k + 2);
        if (!unit) {
          readable = false;
          k += 2;
          continue;
        }
        if (*unit >= 0xD800 && *unit <= 0xDBFF) {
          const bool paired = k + 7 < text.size() && text[k + 6] == '\\' && text[k + 7] == 'u';
          const std::optional<unsigned> next = paired ? hex4(text, k + 8) : std::nullopt;
          if (next && *next >= 0xDC00 && *next <= 0xDFFF) {
            k += 12;
            continue;
          }
          readable = false;
        } else if (*unit >= 0xDC00 && *unit <= 0xDFFF) {
          readable = false;
        }
        // A lone surrogate is passed by itself, so the escape after it is judged on its own.
        k += 6;
        continue;
      }
      // Skipping both characters keeps an escaped quote from closing the string.
      k += 2;  // the other escapes are the parser's to judge
      continue;
    }
    if (c < 0x20) {
      readable = false;
      ++k;
    } else if (c < 0x80) {
      ++k;
    } else if (const std::size_t length = utf8Length(text, k); length > 0) {
      k += length;
    } else {
      readable = false;
      ++k;
    }
  }
  // Skipping an escape can carry k past the end; capped to the size, it tells the caller that the
  // string never closed.
  return {std::min(k, text.size()), readable};
}

// Whether a number token is one the parser refuses for its size: past a double's range (a value
// too small for one reads as 0, as the parser reads it).
bool overflows(std::string_view token) {
  double value = 0;
  const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
  // A token read only in part, such as 1-2, is not judged here and stays for the parser to refuse.
  if (end != token.data() + token.size() || error != std::errc::result_out_of_range) return false;
  // from_chars gives the same error for too large and too small, so the exponent's sign decides:
  // 1e999 counts as overflowing, 1e-999 does not.
  const auto exponent = token.find_first_of("eE");
  return exponent == std::string_view::npos || exponent + 1 >= token.size() ||
         token[exponent + 1] != '-';
}

}  // namespace

bool jsonNestingWithin(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool inString = false;
  bool escaped = false;
  for (const char c : text) {
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        inString = true;
        break;
      case '[':
      case '{':
        // Arrays and objects share one depth, and the walk stops at the first bracket past the
        // limit: with a limit of 2, [[]] passes and [[[ fails at its third.
        if (++depth > limit) return false;
        break;
      case ']':
      case '}':
        // A stray closing bracket must not wrap the unsigned depth round to a huge value.
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return true;
}

nlohmann::json parseBoundedJson(std::string_view text) {
  // Too deep and malformed give the same discarded value, so a caller tests is_discarded() before
  // using the result.
  if (!jsonNestingWithin(text)) return nlohmann::json(nlohmann::json::value_t::discarded);
  return nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
}

nlohmann::ordered_json parseBoundedOrderedJson(std::string_view text) {
  if (!jsonNestingWithin(text)) {
    return nlohmann::ordered_json(nlohmann::ordered_json::value_t::discarded);
  }
  return nlohmann::ordered_json::parse(text, nullptr, /*allow_exceptions=*/false);
}

nlohmann::ordered_json parseBoundedOrderedJsonOrThrow(std::string_view text) {
  // The parser's exceptions do not derive from std::invalid_argument, so a handler for that type
  // alone misses malformed text.
  if (!jsonNestingWithin(text)) {
    throw std::invalid_argument("the JSON text nests deeper than " + std::to_string(kMaxJsonDepth) +
                                " levels");
  }
  return nlohmann::ordered_json::parse(text);
}

}  // namespace morvane

namespace morvane {

std::string markUnreadableValues(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const char c = text[at];
    // Keys are strings too and get the same treatment, so two unreadable keys in one object become
    // equal.
    if (c == '"') {
      const auto [close, readable] = scanString(text, at);
      if (close >= text.size()) {  // never closes: the parser's fault to report
        out.append(text.substr(at));
        break;
      }
      if (readable) {
        out.append(text.substr(at, close + 1 - at));
      } else {
        out.append(kUnreadableLiteral);
      }
      at = close + 1;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      std::size_t end = at + 1;
      while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) ||
                                   text[end] == '.' || text[end] == 'e' || text[end] == 'E' ||
                                   text[end] == '+' || text[end] == '-')) {
        ++end;
      }
      const std::string_view token = text.substr(at, end - at);
      if (overflows(token)) {
        out.append(kUnreadableLiteral);
      } else {
        out.append(token);
      }
      at = end;
    } else {
      out.push_back(c);
      ++at;
    }
  }
  return out;
}

// Recurses once per level, so the value should come from a bounded parse. The match is on the
// whole string, both zero characters included.
bool holdsUnreadableValue(const nlohmann::json& value) {
  if (value.is_string()) return value.get_ref<const std::string&>() == kUnreadableValue;
  if (value.is_object()) {
    for (const auto& [key, element] : value.items()) {
      if (key == kUnreadableValue || holdsUnreadableValue(element)) return true;
    }
  } else if (value.is_array()) {
    for (const auto& element : value) {
      if (holdsUnreadableValue(element)) return true;
    }
  }
  return false;
}

}  // namespace morvane

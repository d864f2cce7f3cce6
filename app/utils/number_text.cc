#include "app/utils/number_text.h"

#include <glib.h>

#include <charconv>
#include <cmath>
#include <limits>

#include "app/utils/text.h"

namespace morvane {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Whether `body` (its sign already taken off) is digits with an optional fraction and an optional
// exponent, with at least one digit of mantissa. from_chars and g_ascii_strtod alone would also
// take hexadecimal, "inf" and a trailing remainder.
bool isDecimalShape(std::string_view body) {
  std::size_t i = 0;
  std::size_t mantissaDigits = 0;
  while (i < body.size() && isDigit(body[i])) ++i, ++mantissaDigits;
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && isDigit(body[i])) ++i, ++mantissaDigits;
  }
  if (mantissaDigits == 0) return false;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
    std::size_t exponentDigits = 0;
    while (i < body.size() && isDigit(body[i])) ++i, ++exponentDigits;
    if (exponentDigits == 0) return false;
  }
  return i == body.size();
}

// "1e-07" -> "1e-7", "1e21" -> "1e+21": the exponent without padding, always signed.
std::string normaliseExponent(std::string text) {
  const auto e = text.find('e');
  if (e == std::string::npos) return text;
  std::string mantissa = text.substr(0, e);
  std::string exponent = text.substr(e + 1);
  char sign = '+';
  if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) {
    sign = exponent[0];
    exponent.erase(0, 1);
  }
  while (exponent.size() > 1 && exponent[0] == '0') exponent.erase(0, 1);
  return mantissa + "e" + sign + exponent;
}

// The separators a grouped figure may use between its groups of three: a comma, a space, and the
// no-break and narrow no-break spaces (UTF-8) that formatted text copied from elsewhere carries.
constexpr std::string_view kGroupSeparators[] = {",", " ", "\xC2\xA0", "\xE2\x80\xAF"};

// The separator `text` holds at `at`, or an empty view.
std::string_view groupSeparatorAt(std::string_view text, std::size_t at) {
  for (std::string_view separator : kGroupSeparators) {
    if (text.substr(at, separator.size()) == separator) return separator;
  }
  return {};
}

// `body` (sign taken off) with the separators of a grouped whole part taken out: one to three
// digits, then groups of exactly three after one kind of separator, then what follows the whole
// part untouched. Nothing when a separator stands anywhere else; `body` itself when it has none.
std::optional<std::string> ungrouped(std::string_view body) {
  std::size_t end = 0;
  while (end < body.size() && (isDigit(body[end]) || !groupSeparatorAt(body, end).empty())) {
    end += isDigit(body[end]) ? 1 : groupSeparatorAt(body, end).size();
  }
  std::string_view whole = body.substr(0, end);
  std::string digits;
  std::string_view kind;
  std::size_t group = 0;
  bool grouped = false;
  for (std::size_t i = 0; i < whole.size();) {
    const std::string_view separator = groupSeparatorAt(whole, i);
    if (separator.empty()) {
      digits.push_back(whole[i++]);
      ++group;
      continue;
    }
    const bool firstGroupFits = !grouped && group >= 1 && group <= 3;
    if (!(firstGroupFits || (grouped && group == 3)) || (!kind.empty() && separator != kind)) {
      return std::nullopt;
    }
    kind = separator;
    grouped = true;
    group = 0;
    i += separator.size();
  }
  if (grouped && group != 3) return std::nullopt;
  // A separator after the whole part ("1,500,", "1 500 x") is no grouping either.
  if (end < body.size() && !groupSeparatorAt(body, end).empty()) return std::nullopt;
  return digits + std::string(body.substr(end));
}

}  // namespace

std::optional<double> parseTypedNumber(std::string_view text) {
  text = trimmed(text);
  std::string_view body = text;
  std::string sign;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    sign = std::string(1, body[0]);
    body.remove_prefix(1);
  }
  const std::optional<std::string> plain = ungrouped(body);
  if (!plain) return std::nullopt;
  // Nobody types an exponent into a till: "1e9" is a slip of "1" and "9" around a letter, never
  // a billion.
  if (plain->find_first_of("eE") != std::string::npos) return std::nullopt;
  // parseReal takes the decimal shapes only, and finite figures only.
  return parseReal(sign + *plain);
}

std::optional<double> TypedField::orDefault(double fallback) const {
  switch (state) {
    case State::empty:
      return fallback;
    case State::number:
      return value;
    case State::refused:
      break;
  }
  return std::nullopt;
}

std::optional<std::int64_t> TypedField::wholeOrDefault(std::int64_t fallback) const {
  if (state == State::empty) return fallback;
  if (state == State::refused || value != std::floor(value)) return std::nullopt;
  return truncateToInteger(value);
}

TypedField readTypedField(std::string_view text) {
  if (trimmed(text).empty()) return {};
  const std::optional<double> number = parseTypedNumber(text);
  if (!number) return {TypedField::State::refused, 0};
  return {TypedField::State::number, *number};
}

std::optional<double> parseNumberText(std::string_view text) {
  text = trimmed(text);
  std::string_view body = text;
  bool negative = false;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  if (body == "NaN") return std::numeric_limits<double>::quiet_NaN();
  if (body == "Infinity") {
    return negative ? -std::numeric_limits<double>::infinity()
                    : std::numeric_limits<double>::infinity();
  }
  if (!isDecimalShape(body)) return std::nullopt;
  const std::string copy(body);
  const double magnitude = g_ascii_strtod(copy.c_str(), nullptr);  // ±HUGE_VAL on overflow
  return negative ? -magnitude : magnitude;
}

std::optional<double> parseReal(std::string_view text) {
  text = trimmed(text);
  std::string_view body = text;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) body.remove_prefix(1);
  if (!isDecimalShape(body)) return std::nullopt;
  // from_chars takes no leading '+'.
  const std::string_view parsed = text[0] == '+' ? text.substr(1) : text;
  double value = 0;
  const auto [ptr, ec] = std::from_chars(parsed.data(), parsed.data() + parsed.size(), value);
  if (ec != std::errc() || ptr != parsed.data() + parsed.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

std::optional<std::int64_t> parseInteger(std::string_view text, bool allowHex) {
  text = trimmed(text);
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  if (allowHex && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return std::nullopt;
  // Parse the magnitude unsigned so that the most negative value still fits.
  std::uint64_t magnitude = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  if (negative) {
    if (magnitude > std::uint64_t{1} << 63) return std::nullopt;
    return static_cast<std::int64_t>(~magnitude + 1);
  }
  if (magnitude > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
  return static_cast<std::int64_t>(magnitude);
}

std::optional<std::int64_t> truncateToInteger(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  const double truncated = std::trunc(value);
  if (truncated >= 9223372036854775808.0 || truncated < -9223372036854775808.0) return std::nullopt;
  return static_cast<std::int64_t>(truncated);
}

std::string realText(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
  char buffer[64];
  const double magnitude = std::fabs(value);
  if (magnitude >= 1e21 || magnitude < 1e-6) {
    auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    return normaliseExponent(std::string(buffer, result.ptr));
  }
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  std::string text(buffer, result.ptr);
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

std::string jsonValueText(const nlohmann::ordered_json& value) {
  if (value.is_string()) return value.get<std::string>();
  return value.dump();
}

std::optional<double> jsonNumberValue(const nlohmann::ordered_json& value) {
  if (value.is_number()) return value.get<double>();
  return parseNumberText(jsonValueText(value));
}

}  // namespace morvane

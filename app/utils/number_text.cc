#include "app/utils/number_text.h"

#include <glib.h>

#include <cmath>
#include <limits>

#include "app/utils/text.h"

namespace morvane {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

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
  // Check the shape first: g_ascii_strtod alone would also take hexadecimal and "inf".
  std::size_t i = 0;
  std::size_t mantissaDigits = 0;
  while (i < body.size() && isDigit(body[i])) ++i, ++mantissaDigits;
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && isDigit(body[i])) ++i, ++mantissaDigits;
  }
  if (mantissaDigits == 0) return std::nullopt;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
    std::size_t exponentDigits = 0;
    while (i < body.size() && isDigit(body[i])) ++i, ++exponentDigits;
    if (exponentDigits == 0) return std::nullopt;
  }
  if (i != body.size()) return std::nullopt;
  const std::string copy(body);
  const double magnitude = g_ascii_strtod(copy.c_str(), nullptr);  // ±HUGE_VAL on overflow
  return negative ? -magnitude : magnitude;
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

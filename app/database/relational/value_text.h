// Text forms of numbers shared by the record machinery and the server record readers.
#ifndef MORVANE_APP_DATABASE_RELATIONAL_VALUE_TEXT_H_
#define MORVANE_APP_DATABASE_RELATIONAL_VALUE_TEXT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace morvane {

// The shortest decimal that reads back as the same double, always with a fraction or an exponent:
// 0.0, 12.5, 1e+21, 1e-7; "NaN", "Infinity" and "-Infinity" for the rest.
std::string realText(double value);

// An optional sign and decimal digits (or, with `allowHex`, hexadecimal digits after "0x"), white
// space around it ignored. Nothing when the text is not that or does not fit 64 bits.
std::optional<std::int64_t> parseInteger(std::string_view text, bool allowHex = false);

// An optional sign, digits with an optional fraction and an optional exponent, white space around
// it ignored. Thousands separators, currency signs and non-finite words do not read.
std::optional<double> parseReal(std::string_view text);

// Truncation toward zero; nothing for NaN, infinities and values beyond 64 bits.
std::optional<std::int64_t> truncateToInteger(double value);

}  // namespace morvane

#endif  // MORVANE_APP_DATABASE_RELATIONAL_VALUE_TEXT_H_

// Numbers written as text: by people, by settings and stored JSON, and by the record machinery
// that keeps numbers as text columns. Every reader of a number from text is here, each with its
// own accepted forms, so that a caller picks the form it needs rather than writing another.
#ifndef MORVANE_APP_UTILS_NUMBER_TEXT_H_
#define MORVANE_APP_UTILS_NUMBER_TEXT_H_

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace morvane {

// An optional sign, then digits with an optional fraction (".5" and "5." read) and an optional
// exponent, or the words "NaN" and "Infinity"; white space around it is ignored. Values too large
// for a double read as infinity. Nothing for any other text (thousands separators, currency signs,
// hexadecimal, empty text). Independent of the process locale.
std::optional<double> parseNumberText(std::string_view text);

// What staff type into an amount, price or quantity field: an optional sign, digits with an
// optional fraction (".5" and "5." read), and a whole part grouped in threes the way the screens
// write amounts, by commas or by spaces ("1,500", "1 500", "12,345.50"; a no-break space counts
// as a space). No exponent: "1e9" and "1e999" are a letter typed between digits, as "5oo" and
// "15O0" are, and the words "NaN" and "Infinity" are no amount anyone sells at. A grouping that is
// not in threes ("2,5", "2,5oo", "1,50", "1,5000", ",500"), two kinds of separator in one number,
// and any other text read as nothing: a field that holds them is refused, never read as 0 or as
// the digits around the letter.
std::optional<double> parseTypedNumber(std::string_view text);

// The one rule of every field staff type a number into (a quantity, minutes, guests, a count, a
// price, a discount, a keypad's amount): a field left empty (or blank) takes its default, a
// number read by parseTypedNumber is that number, and any other text is refused: never the
// default, never part of the figure. A field's own bounds are checked on what this gives.
struct TypedField {
  enum class State { empty, number, refused };
  State state = State::empty;
  double value = 0;  // the number typed, when state is number

  bool refused() const { return state == State::refused; }
  // The field's figure: `fallback` when empty, the number typed, nothing when refused.
  std::optional<double> orDefault(double fallback) const;
  // The same for a whole-number field (minutes, guests, pieces): a number with a fraction, or
  // beyond 64 bits, is refused too.
  std::optional<std::int64_t> wholeOrDefault(std::int64_t fallback) const;
};
TypedField readTypedField(std::string_view text);

// The same decimal forms as parseNumberText, but finite only: the words "NaN" and "Infinity" and
// values beyond a double's range do not read. What stored real columns are read with.
std::optional<double> parseReal(std::string_view text);

// An optional sign and decimal digits (or, with `allowHex`, hexadecimal digits after "0x"), white
// space around it ignored. Nothing when the text is not that or does not fit 64 bits.
std::optional<std::int64_t> parseInteger(std::string_view text, bool allowHex = false);

// Truncation toward zero; nothing for NaN, infinities and values beyond 64 bits.
std::optional<std::int64_t> truncateToInteger(double value);

// The shortest decimal that reads back as the same double, always with a fraction or an exponent:
// 0.0, 12.5, 1e+21, 1e-7; "NaN", "Infinity" and "-Infinity" for the rest.
std::string realText(double value);

// The text form of a JSON value as the readers of settings and stored maps see it: a text as it
// is, a number in its shortest form, anything else (true, null, a list) as its JSON text.
std::string jsonValueText(const nlohmann::ordered_json& value);

// A JSON value read as a number: a number as it is, anything else through its text form; nothing
// when that does not read.
std::optional<double> jsonNumberValue(const nlohmann::ordered_json& value);

}  // namespace morvane

#endif  // MORVANE_APP_UTILS_NUMBER_TEXT_H_

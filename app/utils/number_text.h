// Numbers written as text by people, settings and stored JSON.
#ifndef MORVANE_APP_UTILS_NUMBER_TEXT_H_
#define MORVANE_APP_UTILS_NUMBER_TEXT_H_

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

// The text form of a JSON value as the readers of settings and stored maps see it: a text as it
// is, a number in its shortest form, anything else (true, null, a list) as its JSON text.
std::string jsonValueText(const nlohmann::ordered_json& value);

// A JSON value read as a number: a number as it is, anything else through its text form; nothing
// when that does not read.
std::optional<double> jsonNumberValue(const nlohmann::ordered_json& value);

}  // namespace morvane

#endif  // MORVANE_APP_UTILS_NUMBER_TEXT_H_

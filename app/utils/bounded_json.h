// Parsing JSON that comes from outside the terminal. The parser recurses once per level of
// nesting, so a few hundred kilobytes of brackets would exhaust the stack; every text from the
// network is measured first and refused when it nests deeper than any answer of the server does.
// So is every JSON text kept in the database and parsed again: the server's texts are stored
// verbatim (a failed sale's error, a user's permissions, custom data), and a text nested inside a
// JSON string passes the measure of the answer that carried it.
#ifndef MORVANE_APP_UTILS_BOUNDED_JSON_H_
#define MORVANE_APP_UTILS_BOUNDED_JSON_H_

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace morvane {

inline constexpr std::size_t kMaxJsonDepth = 256;

// Whether no array or object in `text` nests deeper than `limit` (brackets inside strings do not
// count). Linear, and needs no memory of its own.
bool jsonNestingWithin(std::string_view text, std::size_t limit = kMaxJsonDepth);

// The parsed value; a discarded value when the text is not JSON or nests too deep.
nlohmann::json parseBoundedJson(std::string_view text);
nlohmann::ordered_json parseBoundedOrderedJson(std::string_view text);
// The parsed value; throws std::invalid_argument when the text nests too deep, and the parser's
// own error when it is not JSON.
nlohmann::ordered_json parseBoundedOrderedJsonOrThrow(std::string_view text);

// What a value reads as once markUnreadableValues replaced it.
inline constexpr std::string_view kUnreadableValue{"\0unreadable value\0", 18};

// `text` with every value the strict parser refuses on its own replaced by the string
// kUnreadableValue: a string holding bytes that are not UTF-8, a lone surrogate escape or a raw
// control character, and a number past a double's range. One such value then costs only the
// record that holds it, not the whole answer. Everything else, faults of the structure included,
// is left as it is.
std::string markUnreadableValues(std::string_view text);
// Whether `value` is, or holds at any depth, kUnreadableValue.
bool holdsUnreadableValue(const nlohmann::json& value);

}  // namespace morvane

#endif  // MORVANE_APP_UTILS_BOUNDED_JSON_H_
